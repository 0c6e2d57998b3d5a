// engine_bench: the component's search against other regular-expression
// libraries on ordinary workloads, cold and warm, in one run.
//
// Every workload is a pattern, a text made here from a fixed seed (see
// texts.h), and the engines: the component searching the text as a string
// («rx») and as a TMemoryStream through SearchStream («rx stream»), the
// peer libraries with the pattern translated faithfully (same bytes, same
// case rule, "." matching every byte), memmem for a case-sensitive literal,
// and memchr for a byte that the text lacks (the speed of reading the
// bytes, shown for scale).  Before anything is kept, each engine's answer
// (the 1-based start of the leftmost match, or 0) is checked against the
// component's; an engine that answers otherwise is left out and named.
//
// Two figures per engine:
//   cold  a fresh compile and the first search after it, timed apart
//         (compile, first search) and together;
//   warm  the steady search of one compiled object, after 64 searches (or
//         0.3 s) of warm-up; one sample is the mean of a batch of at least
//         25 ms.
// The repetitions are interleaved: each round takes one cold and one warm
// sample of every engine of the workload, in a shuffled order, so that a
// slow spell of the shared machine falls on all of them alike.  Medians
// and extremes are computed by report.py.
//
// Series of growing size (long patterns, the periodic literal) stop an
// engine when one size took more than 1.5 s to compile and search once:
// the next size (10 times larger) is skipped with a note.
//
//   engine_bench [--out=results.json] [--reps=N] [--filter=SUBSTRING] [--only=NAME,...]
//                [--engines=rx,RE2,...] (only these engines, e.g. to profile)
//                [--small]            (texts of 4 MiB instead of 64, to try it)
//   engine_bench --generate=prose|log|csv|novel|access|json|source|mail|journal|docs
//                --size-mib=N --out=PATH (writes a text for the process benchmark)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "peers.h"
#include "texts.h"

namespace {

using classlib::AnsiString;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---------------------------------------------------------------------------
// Workloads

struct Workload {
  std::string name;
  std::string klass;    // the class of workload, for the tables
  std::string pattern;  // the component's syntax, default metacharacters
  std::string shown;    // the pattern as shown in the tables
  bool case_sensitive = true;
  bench::PeerPattern peer;  // ecmascript empty: std::regex not run
  std::shared_ptr<const std::string> text;
  std::string text_name;
  bool warm = true;
  bool stream = true;
  std::string literal;  // for memmem (case-sensitive literals only)
  std::string series;   // growing sizes of one kind, for the skip rule
  std::size_t n = 0;    // the size within the series
  // The answer when known from the construction (the series, whose largest
  // sizes the component may not be run on); else the component's.
  std::optional<std::int64_t> expected;
};

// A pattern literal for the component: its metacharacters quoted.
std::string QuoteRx(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (std::strchr(".[]~-\\*+^$", c) != nullptr && c != '\0') out += '\\';
    out += c;
  }
  return out;
}

// The same literal for the Perl-like peers.
std::string QuotePerl(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (std::strchr(".[]{}()*+?^$|\\/", c) != nullptr && c != '\0') out += '\\';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Engines: something compiled for one workload that searches its text.

class Subject {
 public:
  virtual ~Subject() = default;
  virtual std::optional<std::int64_t> Search() = 0;
};

class RxString final : public Subject {
 public:
  RxString(const Workload& w, const AnsiString& text) : text_(text) {
    re_.SetRegularExpression(AnsiString(w.pattern));
    re_.SetCaseSensitive(w.case_sensitive);
    re_.BuildTokenList();
  }
  std::optional<std::int64_t> Search() override { return re_.SearchString(text_); }

 private:
  rx::TRegularExpression re_{nullptr};
  const AnsiString& text_;
};

class RxStream final : public Subject {
 public:
  RxStream(const Workload& w, classlib::TMemoryStream& stream) : stream_(stream) {
    re_.SetRegularExpression(AnsiString(w.pattern));
    re_.SetCaseSensitive(w.case_sensitive);
    re_.BuildTokenList();
  }
  std::optional<std::int64_t> Search() override { return re_.SearchStream(stream_); }

 private:
  rx::TRegularExpression re_{nullptr};
  classlib::TMemoryStream& stream_;
};

class PeerSubject final : public Subject {
 public:
  PeerSubject(std::unique_ptr<bench::Peer> peer, std::string_view text)
      : peer_(std::move(peer)), text_(text) {}
  std::optional<std::int64_t> Search() override { return peer_->Search(text_); }

 private:
  std::unique_ptr<bench::Peer> peer_;
  std::string_view text_;
};

class MemmemSubject final : public Subject {
 public:
  MemmemSubject(std::string needle, std::string_view text)
      : needle_(std::move(needle)), text_(text) {}
  std::optional<std::int64_t> Search() override {
    const void* p = ::memmem(text_.data(), text_.size(), needle_.data(), needle_.size());
    return p == nullptr ? 0 : static_cast<const char*>(p) - text_.data() + 1;
  }

 private:
  std::string needle_;
  std::string_view text_;
};

class MemchrSubject final : public Subject {
 public:
  MemchrSubject(std::string_view text, int absent) : text_(text), byte_(absent) {}
  std::optional<std::int64_t> Search() override {
    return std::memchr(text_.data(), byte_, text_.size()) == nullptr ? 0 : 1;
  }

 private:
  std::string_view text_;
  int byte_;
};

// A byte value that `text` lacks (0xFF when it has every one), for memchr.
int AbsentByte(std::string_view text) {
  bool seen[256] = {};
  for (const char c : text) seen[static_cast<unsigned char>(c)] = true;
  for (int b = 255; b >= 0; --b)
    if (!seen[b]) return b;
  return 0xFF;
}

enum class Kind { kRx, kStream, kPeer, kLiteral, kReference };
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kRx:
      return "rx";
    case Kind::kStream:
      return "stream";
    case Kind::kPeer:
      return "peer";
    case Kind::kLiteral:
      return "literal";
    case Kind::kReference:
      return "reference";
  }
  return "?";
}

struct Engine {
  Engine(std::string n, Kind k, std::function<std::unique_ptr<Subject>()> m)
      : name(std::move(n)), kind(k), make(std::move(m)) {}
  std::string name;
  Kind kind;
  std::function<std::unique_ptr<Subject>()> make;
  // Results.
  std::vector<double> compile, first, warm;
  std::string error;
  std::unique_ptr<Subject> steady;
  std::size_t batch = 0;
  double cold_spent = 0;
};

// ---------------------------------------------------------------------------
// Measuring

struct Options {
  int reps = 7;
  std::string filter;
  std::string only;     // a comma-separated list of workload names; empty: all
  std::string engines;  // a comma-separated list of engine names; empty: all
  bool small = false;
  std::string out = "bench/out/results.json";
};

constexpr double kBatchSeconds = 0.025;
constexpr double kColdBudget = 8.0;   // seconds of cold samples per engine and workload
constexpr double kWarmBudget = 12.0;  // seconds of warm samples per engine and workload
constexpr double kSeriesLimit = 1.5;  // a series' next size is skipped past this

// A fresh compiled object, or none when the library rejects the pattern.
std::unique_ptr<Subject> Make(Engine& e) {
  try {
    return e.make();
  } catch (const std::exception& ex) {
    e.error = std::string("rejects the pattern: ") + ex.what();
    return nullptr;
  }
}

void ColdSample(Engine& e, std::int64_t expected) {
  const auto t0 = Clock::now();
  std::unique_ptr<Subject> s = Make(e);
  const double compile = Since(t0);
  if (!s) return;
  const auto t1 = Clock::now();
  const std::optional<std::int64_t> answer = s->Search();
  const double first = Since(t1);
  if (!answer) {
    e.error = "gave up (a backtracking or memory limit)";
    return;
  }
  if (*answer != expected && e.kind != Kind::kReference) {
    e.error = "answers " + std::to_string(*answer) + ", the component " + std::to_string(expected);
    return;
  }
  e.compile.push_back(compile);
  e.first.push_back(first);
  e.cold_spent += compile + first;
}

void WarmSample(Engine& e, std::int64_t expected) {
  if (!e.steady) {
    e.steady = Make(e);
    if (!e.steady) return;
    const auto t = Clock::now();
    for (int i = 0; i < 64 && (i < 2 || Since(t) < 0.3); ++i) {
      const std::optional<std::int64_t> a = e.steady->Search();
      if (!a || (*a != expected && e.kind != Kind::kReference)) {
        e.error = a ? "answers " + std::to_string(*a) + " after warm-up, the component " +
                          std::to_string(expected)
                    : "gave up (a backtracking or memory limit)";
        return;
      }
    }
    const auto c = Clock::now();
    e.steady->Search();
    const double one = std::max(Since(c), 1e-9);
    e.batch = static_cast<std::size_t>(std::max(1.0, kBatchSeconds / one));
  }
  const auto t = Clock::now();
  for (std::size_t i = 0; i < e.batch; ++i) {
    const std::optional<std::int64_t> a = e.steady->Search();
    if (!a) {
      e.error = "gave up (a backtracking or memory limit)";
      return;
    }
  }
  e.warm.push_back(Since(t) / static_cast<double>(e.batch));
}

// ---------------------------------------------------------------------------
// JSON

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      if (c >= 0x80) {  // keep UTF-8 (the «» of the names) as it is
        out += static_cast<char>(c);
        continue;
      }
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Json(const std::vector<double>& v) {
  std::ostringstream o;
  o.precision(6);
  o << "[";
  for (std::size_t i = 0; i < v.size(); ++i) o << (i ? ", " : "") << v[i];
  return o.str() + "]";
}

struct Done {
  const Workload* w;
  std::int64_t answer;
  std::vector<Engine> engines;
};

void Write(const Options& opt, const std::vector<std::string>& peers_built,
           const std::vector<std::unique_ptr<Done>>& done, const std::vector<std::string>& notes) {
  std::ofstream o(opt.out, std::ios::trunc);
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  o << "{\n  \"context\": {\"date\": " << Json(date)
    << ", \"cpus\": " << std::thread::hardware_concurrency() << ", \"reps\": " << opt.reps
    << ", \"small\": " << (opt.small ? "true" : "false") << ", \"peers\": [";
  for (std::size_t i = 0; i < peers_built.size(); ++i) o << (i ? ", " : "") << Json(peers_built[i]);
  o << "]},\n  \"workloads\": [\n";
  for (std::size_t i = 0; i < done.size(); ++i) {
    const Done& d = *done[i];
    o << "    {\"name\": " << Json(d.w->name) << ", \"class\": " << Json(d.w->klass)
      << ", \"pattern\": " << Json(d.w->shown)
      << ", \"case_sensitive\": " << (d.w->case_sensitive ? "true" : "false")
      << ", \"text\": " << Json(d.w->text_name) << ", \"text_bytes\": " << d.w->text->size()
      << ", \"answer\": " << d.answer << ", \"series\": " << Json(d.w->series)
      << ", \"n\": " << d.w->n << ", \"warm\": " << (d.w->warm ? "true" : "false")
      << ",\n     \"engines\": [\n";
    for (std::size_t j = 0; j < d.engines.size(); ++j) {
      const Engine& e = d.engines[j];
      o << "       {\"name\": " << Json(e.name) << ", \"kind\": " << Json(KindName(e.kind))
        << ", \"error\": " << Json(e.error) << ", \"compile\": " << Json(e.compile)
        << ", \"first\": " << Json(e.first) << ", \"warm\": " << Json(e.warm) << "}"
        << (j + 1 < d.engines.size() ? "," : "") << "\n";
    }
    o << "     ]}" << (i + 1 < done.size() ? "," : "") << "\n";
  }
  o << "  ],\n  \"notes\": [";
  for (std::size_t i = 0; i < notes.size(); ++i) o << (i ? ",\n    " : "\n    ") << Json(notes[i]);
  o << "\n  ]\n}\n";
}

// ---------------------------------------------------------------------------
// The run of one workload

std::unique_ptr<Done> Run(const Workload& w, const Options& opt,
                          std::map<std::string, std::string>& series_stop,
                          std::vector<std::string>& notes) {
  auto done = std::make_unique<Done>();
  done->w = &w;
  const auto text = std::make_shared<AnsiString>(*w.text);
  const std::string_view bytes(*w.text);
  std::unique_ptr<classlib::TMemoryStream> stream;
  if (w.stream) {
    stream = std::make_unique<classlib::TMemoryStream>();
    stream->Write(w.text->data(), static_cast<std::int64_t>(w.text->size()));
  }
  if (w.expected) {
    done->answer = *w.expected;
  } else {
    RxString probe(w, *text);
    done->answer = *probe.Search();
  }
  std::vector<Engine>& engines = done->engines;
  engines.push_back({"rx", Kind::kRx, [&w, text] { return std::make_unique<RxString>(w, *text); }});
  if (stream)
    engines.push_back({"rx stream", Kind::kStream,
                       [&w, s = stream.get()] { return std::make_unique<RxStream>(w, *s); }});
  for (const bench::PeerLibrary& lib : bench::PeerLibraries()) {
    if (lib.name == "std::regex" && w.peer.ecmascript.empty()) continue;
    engines.push_back({lib.name, Kind::kPeer, [&w, lib, bytes] {
                         return std::make_unique<PeerSubject>(lib.compile(w.peer), bytes);
                       }});
  }
  if (!w.literal.empty())
    engines.push_back({"memmem", Kind::kLiteral,
                       [&w, bytes] { return std::make_unique<MemmemSubject>(w.literal, bytes); }});
  if (w.warm)
    engines.push_back({"memchr", Kind::kReference, [bytes, absent = AbsentByte(bytes)] {
                         return std::make_unique<MemchrSubject>(bytes, absent);
                       }});

  if (!opt.engines.empty()) {
    const std::string list = "," + opt.engines + ",";
    std::erase_if(engines, [&](const Engine& e) {
      return list.find("," + e.name + ",") == std::string::npos;
    });
  }
  // A series' engine that was too slow at the previous size is skipped.
  for (Engine& e : engines) {
    const auto stop = series_stop.find(w.series + "/" + e.name);
    if (!w.series.empty() && stop != series_stop.end()) e.error = stop->second;
  }
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(w.name)));
  std::vector<std::size_t> order(engines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int rep = 0; rep < opt.reps; ++rep) {
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::size_t i : order) {
      Engine& e = engines[i];
      if (!e.error.empty()) continue;
      if (rep == 0 || e.cold_spent < kColdBudget) ColdSample(e, done->answer);
      if (!e.error.empty() || !w.warm) continue;
      double spent = 0;
      for (const double x : e.warm) spent += x * static_cast<double>(e.batch);
      if (rep == 0 || spent < kWarmBudget) WarmSample(e, done->answer);
    }
  }
  for (Engine& e : engines) {
    e.steady.reset();
    if (!e.error.empty()) notes.push_back(w.name + ": " + e.name + " " + e.error);
    if (!w.series.empty() && !e.compile.empty() && e.compile[0] + e.first[0] > kSeriesLimit) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "skipped: at n = %zu one compile and search took %.1f s", w.n,
                    e.compile[0] + e.first[0]);
      series_stop[w.series + "/" + e.name] = buf;
    }
  }
  return done;
}

// ---------------------------------------------------------------------------
// The workloads

std::vector<Workload> Workloads(bool small) {
  const std::size_t big = (small ? std::size_t{4} : std::size_t{64}) << 20;
  auto prose = std::make_shared<std::string>(bench::Prose(big, 7));
  // A few rare words near the end, so that every engine reads nearly all.
  prose->replace(prose->size() - 3000, 9, " SHERLOCK");
  prose->replace(prose->size() - 2000, 17, " Connection Reset");
  auto log = std::make_shared<std::string>(bench::Log(big, 8));
  auto as = std::make_shared<std::string>(std::size_t{1} << 20, 'a');
  auto as_big = std::make_shared<std::string>(big, 'a');
  auto zeros = std::make_shared<std::string>(big, '\0');
  zeros->replace(zeros->size() - 3, 3, std::string("\0\0\1", 3));

  std::vector<Workload> out;
  auto add = [&](std::string name, std::string klass, std::string pattern, bool cs,
                 std::string perl, std::shared_ptr<std::string> text, std::string text_name) {
    Workload w;
    w.name = std::move(name);
    w.klass = std::move(klass);
    w.pattern = pattern;
    w.shown = pattern;
    w.case_sensitive = cs;
    w.peer = {std::move(perl), "", cs};
    w.text = std::move(text);
    w.text_name = std::move(text_name);
    out.push_back(std::move(w));
    return &out.back();
  };
  const std::string mib = std::to_string(big >> 20) + " MiB ";
  // Common English words, with and without a match.
  add("mathematics", "common word", "mathematics", true, "mathematics", prose, mib + "prose")
      ->literal = "mathematics";
  {
    Workload* w = add("the", "common word", "the", true, "the", prose, mib + "prose");
    w->literal = "the";
    w->peer.ecmascript = "the";
  }
  {
    Workload* w = add("people", "common word", "people", true, "people", prose, mib + "prose");
    w->literal = "people";
    w->peer.ecmascript = "people";
  }
  // Words and phrases ignoring case.
  add("sherlock_i", "ignoring case", "sherlock", false, "sherlock", prose, mib + "prose");
  add("connection_reset_i", "ignoring case", "connection reset", false, "connection reset", prose,
      mib + "prose");
  // Words of common letters ignoring case, and long phrases of common
  // words: every byte pair of them is frequent in the prose, so the
  // literal finder's choice of offsets and its candidate check decide the
  // speed.  A copy of the prose holds a few of them near its end (the
  // prose itself stays as the rows above know it); the rest are absent.
  {
    auto late = std::make_shared<std::string>(*prose);
    late->replace(late->size() - 6000, 9, " However ");
    late->replace(late->size() - 5000, 8, " WATSON ");
    late->replace(late->size() - 4000, 55,
                  " the people of the world could not find their way home ");
    const std::string late_name = mib + "prose, a few words near the end";
    add("caseless_however", "ignoring case", "however", false, "however", late, late_name);
    add("caseless_information", "ignoring case", "information", false, "information", prose,
        mib + "prose");
    add("caseless_error", "ignoring case", "error", false, "error", prose, mib + "prose");
    add("caseless_watson", "ignoring case", "watson", false, "watson", late, late_name);
    // «there» is one of the prose's most common words: many starts pass
    // five of its seven bytes.
    add("caseless_thereof", "ignoring case", "thereof", false, "thereof", prose, mib + "prose");
    add("caseless_log_deprecated", "ignoring case", "deprecated", false, "deprecated", log,
        mib + "log");
    add("caseless_log_timeout", "ignoring case", "upstream timeout", false, "upstream timeout", log,
        mib + "log");
    const std::string home = "the people of the world could not find their way home";
    add("phrase_late", "long literals", home, true, home, late, late_name)->literal = home;
    const std::string water = "and then they went to the water and found that it was";
    add("phrase_absent", "long literals", water, true, water, prose, mib + "prose")->literal =
        water;
    const std::string river =
        "when the first people came to the land they found water and a great river";
    add("phrase_long_absent", "long literals", river, true, river, prose, mib + "prose")->literal =
        river;
    add("phrase_home_i", "long literals", home, false, home, late, late_name);
    add("phrase_log_quota", "log literals", "msg=\"quota exceeded for [a-z]+ entry\"", true,
        "msg=\"quota exceeded for [a-z]+ entry\"", log, mib + "log");
    add("phrase_log_put_img", "log literals", "method=PUT path=/static/img/[0-9]+ status=503", true,
        "method=PUT path=/static/img/[0-9]+ status=503", log, mib + "log");
  }
  // The application log.
  add("log_error_dotstar", "log", "ERROR.*timeout", true, "ERROR.*timeout", log, mib + "log");
  add("log_ipv4", "log", "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+", true,
      "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+", log, mib + "log");
  add("log_status_5xx", "log", "status=5[0-9][0-9]", true, "status=5[0-9][0-9]", log, mib + "log");
  add("log_connection_reset_i", "log", "connection reset", false, "connection reset", log,
      mib + "log");
  add("log_exception", "log", "Exception", true, "Exception", log, mib + "log")->literal =
      "Exception";
  // A match that runs to the last of many occurrences of its tail, a few
  // KiB before the end of the text (not on the last line): the string's
  // answer needs only the tail after the first head, a measured stream
  // needs the last tail too.
  add("log_warn_dotstar_last", "log", "WARN.*quota", true, "WARN.*quota", log, mib + "log");
  // Several «.*» in a row, as typed on logs: a level, a word, a word.  The
  // log's only «timeout», «payments» and «status=5…» are on its last line;
  // «deadline» is nowhere, «user» on about a line in six.
  //   early    the first ERROR starts the match (its last word on the
  //            last line);
  //   end      the first word only on the last line;
  //   none     the first two words everywhere, the last one nowhere;
  //   classes  a run of classes between the stars;
  //   three    three stars;
  //   _i       ignoring case.
  add("log_early_two_stars", "several stars", "ERROR.*user.*timeout", true, "ERROR.*user.*timeout",
      log, mib + "log");
  add("log_end_two_stars", "several stars", "payments.*POST.*timeout", true,
      "payments.*POST.*timeout", log, mib + "log");
  add("log_none_two_stars", "several stars", "ERROR.*user.*deadline", true, "ERROR.*user.*deadline",
      log, mib + "log");
  add("log_classes_two_stars", "several stars", "ERROR.*status=5[0-9]+.*timeout", true,
      "ERROR.*status=5[0-9]+.*timeout", log, mib + "log");
  add("dotstar_log_three", "several stars", "GET.*/api.*status=4[0-9][0-9].*timeout", true,
      "GET.*/api.*status=4[0-9][0-9].*timeout", log, mib + "log");
  add("log_early_two_stars_i", "several stars", "error.*USER.*Timeout", false,
      "error.*USER.*Timeout", log, mib + "log");
  // On prose, with the rare words planted near its end.
  add("dotstar_prose_early", "several stars", "the.*SHERLOCK.*Reset", true, "the.*SHERLOCK.*Reset",
      prose, mib + "prose");
  add("dotstar_prose_none", "several stars", "people.*would.*mathematics", true,
      "people.*would.*mathematics", prose, mib + "prose");
  add("dotstar_prose_end_i", "several stars", "sherlock.*connection.*reset", false,
      "sherlock.*connection.*reset", prose, mib + "prose");
  // End-anchored, on a text with no line break at its end (the prose is
  // cut inside a line).
  add("prose_last_word", "end-anchored", "[a-z]+$", true, R"([a-z]+\z)", prose, mib + "prose");
  // Literals of the log's own bytes: a timestamp or date prefix, a version,
  // a key and value, an address prefix.  Every pair of their bytes occurs
  // on every line; the match is late or absent, but for one early one.
  add("log_lit_date_space", "log literals", "2024-03-05 10:1", true, "2024-03-05 10:1", log,
      mib + "log")
      ->literal = "2024-03-05 10:1";
  add("log_lit_minute_late", "log literals", "2024-03-05T00:2[4-6]:", true,
      "2024-03-05T00:2[4-6]:", log, mib + "log");
  add("log_lit_version", "log literals", R"(ver=2\.18\.)", true, R"(ver=2\.18\.)", log, mib + "log")
      ->literal = "ver=2.18.";
  add("log_lit_status_302", "log literals", "status=302 ", true, "status=302 ", log, mib + "log")
      ->literal = "status=302 ";
  add("log_lit_addr", "log literals", R"(10\.0\.0\.)", true, R"(10\.0\.0\.)", log, mib + "log")
      ->literal = "10.0.0.";
  add("log_lit_status_early", "log literals", "status=200 ", true, "status=200 ", log, mib + "log")
      ->literal = "status=200 ";
  // Inner literals of common letters only, after a run of letters: every
  // pair of their bytes is frequent in prose, and none of them is there.
  add("common_tion", "common-letter literals", "[a-z]+tion", true, "[a-z]+tion", prose,
      mib + "prose");
  add("common_ness", "common-letter literals", "[a-z]+ness", true, "[a-z]+ness", prose,
      mib + "prose");
  add("common_cap_ings", "common-letter literals", "[A-Z][a-z]+ings", true, "[A-Z][a-z]+ings",
      prose, mib + "prose");
  // Letter-dense and digit-dense sets.
  add("letters_ingq", "sets", "[a-z]+ingq", true, "[a-z]+ingq", prose, mib + "prose");
  add("digits_dash_q_prose", "sets", "[0-9][0-9]*-[0-9]+q", true, "[0-9][0-9]*-[0-9]+q", prose,
      mib + "prose");
  add("digits_dash_q_log", "sets", "[0-9][0-9]*-[0-9]+q", true, "[0-9][0-9]*-[0-9]+q", log,
      mib + "log");
  // Log patterns led by sets, whose first-end automata have 17 to 32
  // states, on a log where digits and their separators are everywhere: a
  // date in a form the log does not use, a level it does not hold, and
  // fields that only its last line has.
  add("dense_date_space", "dense states",
      "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]", true,
      "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]", log, mib + "log");
  add("dense_time_fatal", "dense states",
      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]Z FATAL", true,
      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]Z FATAL", log, mib + "log");
  add("dense_took_client", "dense states", "[0-9]+\\.[0-9]+s ver=[0-9]+\\.[0-9]+\\.[0-9]+ client",
      true, "[0-9]+\\.[0-9]+s ver=[0-9]+\\.[0-9]+\\.[0-9]+ client", log, mib + "log");
  // Sets around a short literal, the literal frequent or leading: a word
  // suffix after letters (a capital first, or a suffix whose bytes are
  // all common), an e-mail shape whose «@» and «.» are on every line, a
  // key that every line holds followed by digits, and a hex literal
  // written as repeated sets after a «0x» that every line holds.  No
  // match, or one near the end.
  add("common_cap_tion", "common-letter literals", "[A-Z][a-z]+tion", true, "[A-Z][a-z]+tion",
      prose, mib + "prose");
  add("common_ful", "common-letter literals", "[a-z]+ful", true, "[a-z]+ful", prose, mib + "prose");
  add("common_cap_ness", "common-letter literals", "[A-Z][a-z]+ness", true, "[A-Z][a-z]+ness",
      prose, mib + "prose");
  auto orders = std::make_shared<std::string>(bench::Csv(big, 9));
  add("common_email_net", "common-letter literals", R"([a-z]+\.[a-z]+@[a-z]+\.net)", true,
      R"([a-z]+\.[a-z]+@[a-z]+\.net)", orders, mib + "csv");
  add("common_at_net", "common-letter literals", R"(@[a-z]+\.net)", true, R"(@[a-z]+\.net)", orders,
      mib + "csv");
  add("dense_took_ver3", "dense states", R"(took=[0-9]+\.[0-9]+s ver=3\.)", true,
      R"(took=[0-9]+\.[0-9]+s ver=3\.)", log, mib + "log");
  add("dense_took_two_digits", "dense states", R"(took=[0-9][0-9]\.[0-9]+s)", true,
      R"(took=[0-9][0-9]\.[0-9]+s)", log, mib + "log");
  add("dense_worker_payments", "dense states", R"(worker-[0-9]+\] svc=payments)", true,
      R"(worker-[0-9]+\] svc=payments)", log, mib + "log");
  {
    // A trace of register reads, every value in lower-case hex with a
    // letter in it, and one in capitals at 90 % of the text.
    auto trace = std::make_shared<std::string>();
    std::mt19937 rng(41);
    std::uniform_int_distribution<std::uint32_t> word;
    char line[128];
    trace->reserve(big + 128);
    double t = 0;
    while (trace->size() < big) {
      t += 0.000137;
      std::uint32_t value = word(rng);
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08x", value);
      if (std::strpbrk(hex, "abcdef") == nullptr)
        hex[value % 8] = static_cast<char>('a' + value % 6);
      const int n = std::snprintf(line, sizeof line, "[%12.6f] dev 0x%04x: reg 0x%03x = 0x%s\n", t,
                                  word(rng) % 0x10000, word(rng) % 0x1000, hex);
      trace->append(line, static_cast<std::size_t>(n));
    }
    trace->resize(big);
    trace->replace(big / 10 * 9, 11, "0x7FFE0A3C\n");
    const std::string hex8 = "0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]";
    add("dense_hex_upper", "dense states", hex8, true, hex8, trace, mib + "register trace");
  }
  // Pathological.
  add("pathological", "pathological", "a*a*a*a*a*a*b", true, "a*a*a*a*a*a*b", as, "1 MiB of «a»");
  // Adversarial block boundaries: stream blocks that hold no candidate.
  add("blocks_abc", "block boundaries", "abc", true, "abc", as_big, mib + "of «a»")->literal =
      "abc";
  {
    Workload* w = add("blocks_001", "block boundaries", std::string("\0\0\1", 3), true,
                      "\\x00\\x00\\x01", zeros, mib + "of zero bytes, 00 00 01 at the end");
    w->shown = "00 00 01";
    w->literal = std::string("\0\0\1", 3);
  }

  // Held out: ordinary searches written after the engine was tuned, on
  // texts of other seeds, and never used to tune it.  They show whether
  // the figures above carry over to patterns the engine was not shaped by.
  // (A year in prose was one of them, until it was named as an example in
  // the brief of the work on early matches: it is tuned now, with them.)
  auto prose2 = std::make_shared<std::string>(bench::Prose(big, 29));
  auto log2 = std::make_shared<std::string>(bench::Log(big, 31));
  const std::string other = mib + "prose (other seed)";
  const std::string other_log = mib + "log (other seed)";
  {
    Workload* w = add("held_would_not", "held out", "would not", true, "would not", prose2, other);
    w->literal = "would not";
  }
  add("held_range", "held out", "[0-9]+-[0-9]+", true, "[0-9]+-[0-9]+", prose2, other);
  add("held_capital_ment", "held out", "[A-Z][a-z]+ment", true, "[A-Z][a-z]+ment", prose2, other);
  add("held_quick_fox_i", "held out", "the quick brown fox", false, "the quick brown fox", prose2,
      other);
  add("held_outside_alphabet", "held out", "[~a-zA-Z0-9 .,?!\n\\-]", true,
      "[^a-zA-Z0-9 .,?!\\n\\-]", prose2, other)
      ->shown = "[~a-zA-Z0-9 .,?!⏎\\-] (a byte outside the prose alphabet)";
  add("held_took_9xx", "held out", "took=[0-9]+\\.9[0-9][0-9]s", true, "took=[0-9]+\\.9[0-9][0-9]s",
      log2, other_log);
  add("held_billing_404", "held out", "svc=billing.*status=404", true, "svc=billing.*status=404",
      log2, other_log);
  add("held_warn_checksum", "held out", "WARN.*checksum", true, "WARN.*checksum", log2, other_log);
  add("held_key_ms", "held out", "[a-z]+=[0-9]+ms", true, "[a-z]+=[0-9]+ms", log2, other_log);
  add("held_two_dots_s", "held out", "[0-9]+\\.[0-9]+\\.[0-9]+s", true, "[0-9]+\\.[0-9]+\\.[0-9]+s",
      log2, other_log);
  add("held_timeout_i", "held out", "TIMEOUT", false, "TIMEOUT", log2, other_log);
  {
    Workload* w = add("held_charge_path", "held out", "method=POST path=/api/v1/charge", true,
                      "method=POST path=/api/v1/charge", log2, other_log);
    w->literal = "method=POST path=/api/v1/charge";
  }

  // Unseen: searches written by someone who never read the engine, as a
  // user of a grep-like tool would type them, on texts of seeds nothing
  // else uses (and a table of orders); the first figures are kept in
  // bench/UNSEEN_FIRST_RUN.md, so later runs show whether tuning carried
  // over to searches it was not shaped by.
  auto prose3 = std::make_shared<std::string>(bench::Prose(big, 41));
  // One rare phrase in the middle, between spaces so that it joins no word.
  prose3->replace(prose3->size() / 2, 23, " the Lighthouse Keeper ");
  auto log3 = std::make_shared<std::string>(bench::Log(big, 43));
  auto csv = std::make_shared<std::string>(bench::Csv(big, 47));
  const std::string prose3_name = mib + "prose (unseen seed)";
  const std::string log3_name = mib + "log (unseen seed)";
  const std::string csv_name = mib + "CSV of orders";
  {
    Workload* w = add("unseen_water", "unseen", "water", true, "water", prose3, prose3_name);
    w->literal = "water";
    w->peer.ecmascript = "water";
  }
  add("unseen_yesterday", "unseen", "yesterday", true, "yesterday", prose3, prose3_name)->literal =
      "yesterday";
  add("unseen_question_i", "unseen", "QUESTION", false, "QUESTION", prose3, prose3_name);
  add("unseen_lighthouse_keeper_i", "unseen", "lighthouse keeper", false, "lighthouse keeper",
      prose3, prose3_name);
  add("unseen_ten_letters", "unseen", "[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z]", true,
      "[a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z][a-z]", prose3, prose3_name);
  add("unseen_error_deadlock", "unseen", "ERROR.*deadlock", true, "ERROR.*deadlock", log3,
      log3_name);
  // (Not std::regex: its «.*» recurses once per byte, to the end of the text.)
  add("unseen_warn_quota", "unseen", "WARN.*quota", true, "WARN.*quota", log3, log3_name);
  add("unseen_ip_port", "unseen", "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+:[0-9]+", true,
      "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+:[0-9]+", log3, log3_name);
  add("unseen_req_zeros", "unseen", "req=0000[0-9a-f]+", true, "req=0000[0-9a-f]+", log3,
      log3_name);
  add("unseen_quoted_timeout", "unseen", "msg=\"[~\"]*timeout\"", true, "msg=\"[^\"]*timeout\"",
      log3, log3_name);
  add("unseen_date_range", "unseen", "2024-03-05T00:1[4-6]:", true, "2024-03-05T00:1[4-6]:", log3,
      log3_name);
  {
    Workload* w = add("unseen_delete_orders_404", "unseen",
                      "method=DELETE path=/api/v1/orders/[0-9]+ status=404", true,
                      "method=DELETE path=/api/v1/orders/[0-9]+ status=404", log3, log3_name);
    w->peer.ecmascript = w->peer.perl;
  }
  add("unseen_csv_phone", "unseen", "[0-9][0-9][0-9]-[0-9][0-9][0-9][0-9]", true,
      "[0-9][0-9][0-9]-[0-9][0-9][0-9][0-9]", csv, csv_name);
  add("unseen_csv_email_net", "unseen", "[a-z]+\\.[a-z]+@example\\.net", true,
      "[a-z]+\\.[a-z]+@example\\.net", csv, csv_name);
  // «^» and «$» are the start and the end of the whole text: \A and \z for
  // the Perl-like peers (Boost.Regex's «^» also matches after every line
  // break, and their «$» before a last one).
  add("unseen_csv_start_digits", "unseen", "^[0-9]+,", true, "\\A[0-9]+,", csv, csv_name);
  add("unseen_csv_total_end", "unseen", ",[0-9]+\\.[0-9][0-9]$", true, ",[0-9]+\\.[0-9][0-9]\\z",
      csv, csv_name);

  add("early_year", "early match", "1[0-9][0-9][0-9]", true, "1[0-9][0-9][0-9]", prose2, other);
  // More searches whose match comes within the first lines, on patterns
  // whose start candidates are frequent: the cost of one call dominates.
  add("early_clock", "early match", "[0-9]+:[0-9]+", true, "[0-9]+:[0-9]+", log2, other_log);
  add("early_key_digits", "early match", "[a-z]+=[0-9]+", true, "[a-z]+=[0-9]+", log2, other_log);
  add("early_capital_words", "early match", "[A-Z][a-z]+ [a-z]+", true, "[A-Z][a-z]+ [a-z]+",
      prose2, other);
  add("early_warn_error", "early match", "WARN.*ERROR", true, "WARN.*ERROR", log2, other_log);

  // Fresh: a second outside set, written from the pattern syntax and the
  // public interface alone, on four texts of other kinds (a novel's
  // dialogue with Latin-1 bytes, an access log, a JSON-lines log, C
  // source) and of seeds nothing else uses.  Early matches (the cost of a
  // call), matches part-way and late (see texts.h for where the rare lines
  // are) and scans that find nothing.  The first figures are kept in
  // bench/FRESH_FIRST_RUN.md.  std::regex is run on the early matches only
  // (its «.» stops at a line break, so patterns with «.» are not given to it).
  auto novel = std::make_shared<std::string>(bench::Novel(big, 53));
  auto access = std::make_shared<std::string>(bench::AccessLog(big, 59));
  auto json = std::make_shared<std::string>(bench::JsonLog(big, 61));
  auto source = std::make_shared<std::string>(bench::CSource(big, 67));
  const std::string novel_name = mib + "novel (dialogue, Latin-1)";
  const std::string access_name = mib + "access log";
  const std::string json_name = mib + "JSON-lines log";
  const std::string source_name = mib + "C source";
  auto fresh = [&](std::string name, std::string pattern, bool cs, std::string perl,
                   std::shared_ptr<std::string> text, const std::string& text_name) {
    return add("fresh_" + std::move(name), "fresh", std::move(pattern), cs, std::move(perl),
               std::move(text), text_name);
  };
  // The novel.
  {
    Workload* w = fresh("said", "said", true, "said", novel, novel_name);
    w->literal = "said";
    w->peer.ecmascript = "said";
  }
  fresh("xylophone", "xylophone", true, "xylophone", novel, novel_name)->literal = "xylophone";
  fresh("pemberton", "Pemberton", true, "Pemberton", novel, novel_name)->literal = "Pemberton";
  fresh("harbour_master_i", "harbour master", false, "harbour master", novel, novel_name);
  fresh("ously", "[A-Z][a-z]+ously", true, "[A-Z][a-z]+ously", novel, novel_name);
  fresh("hundred_and", "[a-z]+ hundred and [a-z]+", true, "[a-z]+ hundred and [a-z]+", novel,
        novel_name);
  {
    Workload* w =
        fresh("quoted_question", R"("[A-Z][~"]*\?")", true, R"("[A-Z][^"]*\?")", novel, novel_name);
    w->peer.ecmascript = w->peer.perl;
  }
  {
    // «déjà vu» in Latin-1 bytes (shown here in UTF-8).
    const std::string deja = "d\xE9j\xE0 vu";
    Workload* w = fresh("deja_vu", deja, true, deja, novel, novel_name);
    w->shown = "déjà vu";
    w->literal = deja;
  }
  // The access log.
  fresh("private_ip", R"(192\.168\.[0-9]+\.[0-9]+)", true, R"(192\.168\.[0-9]+\.[0-9]+)", access,
        access_name);
  fresh("status_5xx", R"(" 5[0-9][0-9] [0-9]+ ")", true, R"(" 5[0-9][0-9] [0-9]+ ")", access,
        access_name);
  fresh("date_hour", R"(\[0[5-6]/Nov/2025:1[2-3]:)", true, R"(\[0[5-6]/Nov/2025:1[2-3]:)", access,
        access_name);
  fresh("admin_login", R"("POST /admin/login\.php)", true, R"("POST /admin/login\.php)", access,
        access_name)
      ->literal = R"("POST /admin/login.php)";
  {
    Workload* w = fresh("spider_i", "searchspider", false, "searchspider", access, access_name);
    w->peer.ecmascript = "searchspider";
  }
  {
    Workload* w = fresh("query_id", R"(\?id=[0-9]+&lang=)", true, R"(\?id=[0-9]+&lang=)", access,
                        access_name);
    w->peer.ecmascript = w->peer.perl;
  }
  // The JSON-lines log.
  fresh("error_deadline", R"("level":"error".*deadline exceeded)", true,
        R"("level":"error".*deadline exceeded)", json, json_name);
  fresh("duration_5_digits", R"("duration_ms":[0-9][0-9][0-9][0-9][0-9])", true,
        R"("duration_ms":[0-9][0-9][0-9][0-9][0-9])", json, json_name);
  {
    Workload* w = fresh("email", R"([a-z0-9.]+@[a-z]+\.[a-z]+)", true,
                        R"([a-z0-9.]+@[a-z]+\.[a-z]+)", json, json_name);
    w->peer.ecmascript = w->peer.perl;
  }
  fresh("level_fatal_i", R"("level":"fatal")", false, R"("level":"fatal")", json, json_name);
  // The C source.  «(» is no metacharacter here; for the peers it is quoted.
  // «^» and «$» are the start and the end of the whole text: \A and \z.
  {
    Workload* w =
        fresh("file_header", R"(^/\* file: )", true, R"(\A/\* file: )", source, source_name);
    w->peer.ecmascript = R"(^/\* file: )";
  }
  fresh("parse_header_call", "parse_header(", true, R"(parse_header\()", source, source_name)
      ->literal = "parse_header(";
  {
    Workload* w = fresh("callback_ident", "[a-z_]+_callback(", true, R"([a-z_]+_callback\()",
                        source, source_name);
    w->peer.ecmascript = w->peer.perl;
  }
  fresh("hex_upper_8", "0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]", true,
        "0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]", source, source_name);
  fresh("main_to_end", "int main(.*$", true, R"(int main\(.*\z)", source, source_name);
  fresh("longjmp", "longjmp(", true, R"(longjmp\()", source, source_name)->literal = "longjmp(";

  // Blind: a third outside set, written from the pattern syntax and the
  // public interface alone, by someone who never read the engine, as a
  // user would search a mailing-list archive, a system journal and
  // Markdown documentation (texts of their own, seeds nothing else uses;
  // see texts.h for where the rare lines are).  Early matches, matches
  // part-way and late, and scans that find nothing.  The first figures are
  // kept in bench/BLIND_FIRST_RUN.md.  std::regex is run on the early
  // matches without «.» only.  «^» and «$» are the start and the end of the
  // whole text (\A and \z for the peers); a header at the start of a line
  // is found through the line break before it.
  auto mail = std::make_shared<std::string>(bench::MailArchive(big, 71));
  auto journal = std::make_shared<std::string>(bench::Journal(big, 73));
  auto docs = std::make_shared<std::string>(bench::Docs(big, 79));
  const std::string mail_name = mib + "mail archive";
  const std::string journal_name = mib + "system journal";
  const std::string docs_name = mib + "Markdown documentation";
  auto blind = [&](std::string name, std::string pattern, bool cs, std::string perl,
                   std::shared_ptr<std::string> text, const std::string& text_name) {
    return add("blind_" + std::move(name), "blind", std::move(pattern), cs, std::move(perl),
               std::move(text), text_name);
  };
  // The mail archive.
  {
    Workload* w =
        blind("mail_from_start", "^From [a-z.]+@", true, R"(\AFrom [a-z.]+@)", mail, mail_name);
    w->peer.ecmascript = "^From [a-z.]+@";
  }
  {
    Workload* w =
        blind("mail_subject_re", "\nSubject: Re: ", true, R"(\nSubject: Re: )", mail, mail_name);
    w->shown = R"(\nSubject: Re: )";
    w->peer.ecmascript = w->peer.perl;
  }
  blind("mail_password_reset_i", "password reset", false, "password reset", mail, mail_name);
  blind("mail_no_address", R"([a-z.]+@[a-z]+\.example\.no)", true, R"([a-z.]+@[a-z]+\.example\.no)",
        mail, mail_name);
  blind("mail_date_2019", "Date: [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] 2019 ", true,
        "Date: [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] 2019 ", mail, mail_name);
  blind("mail_pdf_attachment", R"(filename="[~"]*\.pdf")", true, R"(filename="[^"]*\.pdf")", mail,
        mail_name);
  blind("mail_revert_phrase", "we should revert the change before the release", true,
        "we should revert the change before the release", mail, mail_name)
      ->literal = "we should revert the change before the release";
  blind("mail_budget_approved", "Halvorsen.*budget.*approved", true, "Halvorsen.*budget.*approved",
        mail, mail_name);
  blind("mail_invoice", "invoice", true, "invoice", mail, mail_name)->literal = "invoice";
  // The system journal.
  {
    Workload* w = blind("sys_accepted", R"(sshd\[[0-9]+\]: Accepted publickey)", true,
                        R"(sshd\[[0-9]+\]: Accepted publickey)", journal, journal_name);
    w->peer.ecmascript = w->peer.perl;
  }
  blind("sys_invalid_user", "Failed password for invalid user [a-z]+ from", true,
        "Failed password for invalid user [a-z]+ from", journal, journal_name);
  blind("sys_unit_failed", R"([a-z-]+\.service: Failed with result)", true,
        R"([a-z-]+\.service: Failed with result)", journal, journal_name);
  blind("sys_error_quota", "level=error.*quota exceeded", true, "level=error.*quota exceeded",
        journal, journal_name);
  blind("sys_attempt_2_digits", "attempt=[0-9][0-9]", true, "attempt=[0-9][0-9]", journal,
        journal_name);
  blind("sys_time_late", "Mar  5 23:5[0-9]:[0-9][0-9] ", true, "Mar  5 23:5[0-9]:[0-9][0-9] ",
        journal, journal_name);
  blind("sys_segfault_i", "segfault", false, "segfault", journal, journal_name);
  blind("sys_last_target", "Reached target [A-Za-z-]+$", true, R"(Reached target [A-Za-z-]+\z)",
        journal, journal_name);
  // The Markdown documentation.  «(», «)» and «|» are no metacharacters
  // here; for the peers they are quoted.
  {
    Workload* w = blind("doc_code_call", "`[a-z_]+()`", true, R"(`[a-z_]+\(\)`)", docs, docs_name);
    w->peer.ecmascript = w->peer.perl;
  }
  blind("doc_http_url", "http://[a-z.]+/", true, "http://[a-z.]+/", docs, docs_name);
  blind("doc_deprecated_i", "deprecated", false, "deprecated", docs, docs_name);
  blind("doc_rc_version", R"(v[0-9]+\.[0-9]+\.[0-9]+-rc[0-9]+)", true,
        R"(v[0-9]+\.[0-9]+\.[0-9]+-rc[0-9]+)", docs, docs_name);
  blind("doc_three_decimals", R"(| [0-9]+\.[0-9][0-9][0-9] ms |)", true,
        R"(\| [0-9]+\.[0-9][0-9][0-9] ms \|)", docs, docs_name);
  blind("doc_left_blank", "This section is intentionally left blank until the next major release",
        true, "This section is intentionally left blank until the next major release", docs,
        docs_name)
      ->literal = "This section is intentionally left blank until the next major release";
  blind("doc_kubernetes", "Kubernetes", true, "Kubernetes", docs, docs_name)->literal =
      "Kubernetes";
  blind("doc_updated_end", "updated [0-9-]+$", true, R"(updated [0-9-]+\z)", docs, docs_name);

  // Long patterns over 8 MiB of prose: a literal (found at the end) and a
  // chain of «[a-z]+ » items (no match), compile and first search.
  const std::size_t long_text = (small ? std::size_t{2} : std::size_t{8}) << 20;
  for (const std::size_t n :
       {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
    const std::string piece = bench::Prose(n, 12);
    auto text = std::make_shared<std::string>(bench::Prose(long_text - n, 11) + piece);
    Workload* w = add("long_literal_" + std::to_string(n), "long pattern", QuoteRx(piece), true,
                      QuotePerl(piece), text, std::to_string(long_text >> 20) + " MiB prose");
    w->shown = std::to_string(n) + " characters of prose";
    w->warm = false;
    w->stream = false;
    w->literal = piece;
    w->series = "long_literal";
    w->n = n;
    w->expected = static_cast<std::int64_t>(long_text - n + 1);
  }
  auto chain_text = std::make_shared<std::string>(bench::Prose(long_text, 13));
  for (const std::size_t n :
       {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
    std::string chain;
    while (chain.size() + 7 <= n) chain += "[a-z]+ ";
    Workload* w = add("long_chain_" + std::to_string(n), "long pattern", chain, true, chain,
                      chain_text, std::to_string(long_text >> 20) + " MiB prose");
    w->shown = std::to_string(chain.size() / 7) + " × «[a-z]+ »";
    w->warm = false;
    w->stream = false;
    w->series = "long_chain";
    w->n = n;
  }
  // The periodic literal: n «x» then «y», in n «x» then «y» (matches at 1).
  for (const std::size_t n :
       {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
    const std::string p = std::string(n, 'x') + "y";
    Workload* w = add("periodic_" + std::to_string(n), "periodic", p, true, p,
                      std::make_shared<std::string>(p), std::to_string(n + 1) + " bytes");
    w->shown = "«x»×" + std::to_string(n) + " «y»";
    w->literal = p;
    w->warm = false;
    w->stream = false;
    w->series = "periodic";
    w->n = n;
    w->expected = 1;
  }
  return out;
}

int Generate(const std::string& kind, std::size_t mib, const std::string& path) {
  const std::size_t size = mib << 20;
  const std::string text = kind == "log"       ? bench::Log(size, 21)
                           : kind == "csv"     ? bench::Csv(size, 21)
                           : kind == "novel"   ? bench::Novel(size, 21)
                           : kind == "access"  ? bench::AccessLog(size, 21)
                           : kind == "json"    ? bench::JsonLog(size, 21)
                           : kind == "source"  ? bench::CSource(size, 21)
                           : kind == "mail"    ? bench::MailArchive(size, 21)
                           : kind == "journal" ? bench::Journal(size, 21)
                           : kind == "docs"    ? bench::Docs(size, 21)
                                               : bench::Prose(size, 21);
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!o) {
    std::cerr << "engine_bench: cannot write " << path << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::string generate;
  std::size_t size_mib = 1024;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* prefix) -> std::optional<std::string> {
      const std::size_t n = std::strlen(prefix);
      if (a.compare(0, n, prefix) == 0) return a.substr(n);
      return std::nullopt;
    };
    if (auto v = value("--out=")) {
      opt.out = *v;
    } else if (auto r = value("--reps=")) {
      opt.reps = std::max(1, std::stoi(*r));
    } else if (auto f = value("--filter=")) {
      opt.filter = *f;
    } else if (auto o = value("--only=")) {
      opt.only = *o;
    } else if (auto e = value("--engines=")) {
      opt.engines = *e;
    } else if (a == "--small") {
      opt.small = true;
    } else if (auto g = value("--generate=")) {
      generate = *g;
    } else if (auto s = value("--size-mib=")) {
      size_mib = std::stoull(*s);
    } else {
      std::cerr << "usage: engine_bench [--out=FILE] [--reps=N] [--filter=TEXT] [--only=A,B]"
                   " [--engines=A,B]"
                   " [--small]\n"
                   "       engine_bench "
                   "--generate=prose|log|csv|novel|access|json|source|mail|journal|docs"
                   " --size-mib=N --out=FILE\n";
      return a == "--help" ? 0 : 2;
    }
  }
  if (!generate.empty()) return Generate(generate, size_mib, opt.out);

  std::vector<std::string> peers_built;
  for (const bench::PeerLibrary& lib : bench::PeerLibraries()) peers_built.push_back(lib.name);
  std::vector<std::string> notes;
  notes.push_back(
      "std::regex is run only where a search takes well under a second (it reads about 70 MB/s "
      "and recurses once per repetition)");
  const std::vector<Workload> workloads = Workloads(opt.small);
  std::map<std::string, std::string> series_stop;
  std::vector<std::unique_ptr<Done>> done;
  for (const Workload& w : workloads) {
    if (!opt.filter.empty() && w.name.find(opt.filter) == std::string::npos) continue;
    if (!opt.only.empty() && ("," + opt.only + ",").find("," + w.name + ",") == std::string::npos)
      continue;
    const auto t = Clock::now();
    done.push_back(Run(w, opt, series_stop, notes));
    std::cerr << "engine_bench: " << w.name << " (answer " << done.back()->answer << ") in "
              << Since(t) << " s\n";
    Write(opt, peers_built, done, notes);
  }
  for (const auto& [key, why] : series_stop) notes.push_back(key + ": larger sizes " + why);
  Write(opt, peers_built, done, notes);
  return 0;
}

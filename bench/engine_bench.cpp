// engine_bench: the component's search against other regular-expression
// libraries, and against memchr as the speed limit, on the same bytes.
//
// Workloads (prose: 32 MiB of generated English-like text, the targets
// planted near its end so that every engine reads nearly all of it):
//   literal          «Xylophonist», case-sensitive
//   literal_nocase   «xylophonist», ignoring case (finds «xYLOPHONIST»)
//   set_repeat       «[A-Z][a-z]+[0-9][0-9]+» (finds «Agent0042»)
//   set_repeat_dense the same on the prose with a digit after one word in
//                    four (digits everywhere, near misses such as «River7»)
//   dotstar          «.*Xylophonist» (matches at 1 once the literal is seen)
//   pathological     «a*a*a*a*a*a*b» on 1 MiB of «a» (no match), and
//                    pathological_4m on 4 MiB, to show the time is linear
//   start_anchored   «^[A-Za-z ,.\n]*Xylophonist» (the set runs to the
//                    first digit; no match)
//   end_anchored     «Xylophonist\.$» (the text ends with it)
//   progress         set_repeat with a progress handler set: one Step
//                    report per start position
//   stream_1g        «Xylophonist» over a 1 GiB file read as a stream, next
//                    to reading the same file in the same blocks
// Before measuring, every peer's answer is checked against the
// component's; the program aborts when one differs.  A peer that gives up
// (a backtracking limit) or that cannot take a workload (std::regex
// recurses once per repetition and would overflow the stack) is listed as
// such instead of being timed.
//
//   engine_bench [--stream-file=PATH] [--stream-mib=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "peers.h"

namespace {

using classlib::AnsiString;

// Prose from a fixed vocabulary: lower-case words, a capital after each
// full stop, commas, a line break every dozen words or so.  No digits.
std::string Prose(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {
      "the",    "of",      "and",     "to",      "in",       "a",        "is",      "that",
      "for",    "it",      "as",      "was",     "with",     "be",       "by",      "on",
      "not",    "he",      "this",    "are",     "or",       "his",      "from",    "at",
      "which",  "but",     "have",    "an",      "had",      "they",     "you",     "were",
      "their",  "one",     "all",     "we",      "can",      "her",      "has",     "there",
      "been",   "if",      "more",    "when",    "will",     "would",    "who",     "so",
      "no",     "river",   "morning", "letters", "station",  "garden",   "quietly", "window",
      "bright", "harbour", "evening", "number",  "lantern",  "merchant", "silver",  "journey",
      "clock",  "meadow",  "answer",  "distant", "carriage", "weather",  "figure",  "engine"};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> die(0, 99);
  std::string out;
  out.reserve(size + 16);
  bool capital = true;
  int on_line = 0;
  while (out.size() < size) {
    std::string w = kWords[word(rng)];
    if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    out += w;
    const int d = die(rng);
    capital = d < 8;
    out += capital ? ". " : d < 14 ? ", " : " ";
    if (++on_line > 11 && d % 3 == 0) {
      out.back() = '\n';
      on_line = 0;
    }
  }
  out.resize(size);
  return out;
}

// The prose with a digit after about one word in four («river7»), so that
// digits, which the prose lacks, are everywhere and one-digit near misses
// of «[A-Z][a-z]+[0-9][0-9]+» are common.
std::string Numbered(const std::string& prose, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 39);
  std::string out;
  out.reserve(prose.size() + prose.size() / 16);
  for (std::size_t i = 0; i < prose.size(); ++i) {
    const char c = prose[i];
    const bool word_ends = c >= 'a' && c <= 'z' && (i + 1 == prose.size() || prose[i + 1] < 'a');
    out += c;
    if (word_ends) {
      const int d = die(rng);
      if (d < 10) out += static_cast<char>('0' + d);
    }
  }
  out.resize(prose.size());
  return out;
}

void Plant(std::string& text, std::size_t from_end, const std::string& word) {
  text.replace(text.size() - from_end, word.size(), word);
}

struct Workload {
  std::string name;
  std::string pattern;  // the component's syntax, default metacharacters
  bool case_sensitive;
  bench::PeerPattern peer;
  const std::string* text;
  bool progress = false;
};

// The component, set up for one workload; the plan is made at the first
// search and kept, as in an application.
struct Rx {
  explicit Rx(const Workload& w) {
    re.SetRegularExpression(AnsiString(w.pattern));
    re.SetCaseSensitive(w.case_sensitive);
  }
  bool OnProgress(classlib::TObject*, rx::TRegExprStage, std::uint8_t percent) {
    last_percent = percent;
    ++reports;
    return true;
  }
  rx::TRegularExpression re{nullptr};
  std::uint64_t reports = 0;
  std::uint8_t last_percent = 0;
};

void Fail(const std::string& message) {
  std::cerr << "engine_bench: " << message << "\n";
  std::exit(2);
}

void Register(const Workload& w) {
  auto rx = std::make_shared<Rx>(w);
  if (w.progress) rx->re.SetOnProgress(rx::TRegExprProgressEvent::Bind<&Rx::OnProgress>(*rx));
  const AnsiString text(*w.text);
  const std::int64_t expected = rx->re.SearchString(text);
  const auto bytes = static_cast<std::int64_t>(w.text->size());

  benchmark::RegisterBenchmark((w.name + "/rx").c_str(), [rx, text, expected,
                                                          bytes](benchmark::State& st) {
    for (auto _ : st) {
      const std::int64_t r = rx->re.SearchString(text);
      if (r != expected) st.SkipWithError("changed answer");
      benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(st.iterations() * bytes);
    st.counters["answer"] = static_cast<double>(expected);
  })->Unit(benchmark::kMillisecond);

  std::vector<std::string> rejected;
  std::vector<std::unique_ptr<bench::Peer>> peers = MakePeers(w.peer, rejected);
  for (const std::string& r : rejected)
    std::cerr << "engine_bench: " << w.name << ": rejected by " << r << "\n";
  for (std::unique_ptr<bench::Peer>& owned : peers) {
    std::shared_ptr<bench::Peer> peer(std::move(owned));
    const std::optional<std::int64_t> answer = peer->Search(*w.text);
    const std::string name = w.name + "/" + peer->Name();
    if (answer && *answer != expected)
      Fail(w.name + ": " + peer->Name() + " answers " + std::to_string(*answer) +
           ", the component " + std::to_string(expected));
    const std::string* data = w.text;
    benchmark::RegisterBenchmark(name.c_str(), [peer, data, answer, bytes](benchmark::State& st) {
      if (!answer) {
        st.SkipWithError("gave up (backtracking limit)");
        for (auto _ : st) {
        }
        return;
      }
      for (auto _ : st) benchmark::DoNotOptimize(peer->Search(*data));
      st.SetBytesProcessed(st.iterations() * bytes);
    })->Unit(benchmark::kMillisecond);
  }
  if (w.peer.ecmascript.empty())
    std::cerr << "engine_bench: " << w.name
              << ": std::regex not run (its recursion would overflow the stack)\n";

  if (!w.progress) {
    const std::string* data = w.text;
    benchmark::RegisterBenchmark((w.name + "/memchr").c_str(), [data, bytes](benchmark::State& st) {
      for (auto _ : st) benchmark::DoNotOptimize(std::memchr(data->data(), 1, data->size()));
      st.SetBytesProcessed(st.iterations() * bytes);
    })->Unit(benchmark::kMillisecond);
  }
}

void MakeStreamFile(const std::string& path, std::uint64_t size) {
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size) return;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string chunk = Prose(std::size_t{32} << 20, 99);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t written = 0; written < size;) {
    const std::uint64_t n = std::min<std::uint64_t>(chunk.size(), size - written);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  out.seekp(static_cast<std::streamoff>(size - 100));
  out.write("Xylophonist", 11);
  if (!out) Fail("cannot write " + path);
}

constexpr std::size_t kPage = 4096;
struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kPage}); }
};

void RegisterStream(const std::string& path, std::uint64_t size) {
  MakeStreamFile(path, size);
  auto rx = std::make_shared<rx::TRegularExpression>(nullptr);
  rx->SetRegularExpression("Xylophonist");
  rx->SetCaseSensitive(true);
  const auto bytes = static_cast<std::int64_t>(size);
  const auto expected = static_cast<std::int64_t>(size - 100 + 1);
  {
    classlib::TFileStream f(path, classlib::fmOpenRead);
    if (rx->SearchStream(f) != expected) Fail("stream: wrong answer");
  }
  benchmark::RegisterBenchmark("stream_1g/rx",
                               [rx, path, bytes, expected](benchmark::State& st) {
                                 for (auto _ : st) {
                                   classlib::TFileStream f(path, classlib::fmOpenRead);
                                   if (rx->SearchStream(f) != expected)
                                     st.SkipWithError("changed answer");
                                 }
                                 st.SetBytesProcessed(st.iterations() * bytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark(
      "stream_1g/read",
      [rx, path, bytes](benchmark::State& st) {
        // Page-aligned, as the component's block: the
        // kernel copies into such a buffer fastest.
        const std::size_t block_size = rx->StreamBlockSize();
        const std::unique_ptr<char[], AlignedDelete> block(
            static_cast<char*>(::operator new[](block_size, std::align_val_t{kPage})));
        for (auto _ : st) {
          classlib::TFileStream f(path, classlib::fmOpenRead);
          for (std::int64_t left = bytes; left > 0;) {
            const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block_size));
            f.ReadBuffer(block.get(), n);
            left -= n;
          }
          benchmark::DoNotOptimize(block.get());
        }
        st.SetBytesProcessed(st.iterations() * bytes);
      })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
  std::string stream_file = "bench/out/stream.bin";
  std::uint64_t stream_mib = 1024;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--stream-file=", 0) == 0) {
      stream_file = a.substr(14);
    } else if (a.rfind("--stream-mib=", 0) == 0) {
      stream_mib = std::stoull(a.substr(13));
    } else if (a == "--help") {
      std::cout << "usage: engine_bench [--stream-file=PATH] [--stream-mib=N] [benchmark flags]\n"
                   "  --stream-file  the file searched as a stream (made if missing; default "
                   "bench/out/stream.bin)\n"
                   "  --stream-mib   its size in MiB (default 1024; 0 leaves the stream out)\n";
      benchmark::PrintDefaultHelp();
      return 0;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  static std::string prose = Prose(std::size_t{32} << 20, 7);
  Plant(prose, 4096, "Agent0042x ");
  Plant(prose, 2048, "xYLOPHONIST ");
  Plant(prose, 1024, "Xylophonist ");
  Plant(prose, 12, "Xylophonist.");
  static std::string numbered = Numbered(prose, 9);
  Plant(numbered, 4096, "Agent0042x ");
  static const std::string as(std::size_t{1} << 20, 'a');
  static const std::string as4(std::size_t{4} << 20, 'a');

  const std::vector<Workload> workloads = {
      {"literal", "Xylophonist", true, {"Xylophonist", "Xylophonist", true}, &prose},
      {"literal_nocase", "xylophonist", false, {"xylophonist", "xylophonist", false}, &prose},
      {"set_repeat",
       "[A-Z][a-z]+[0-9][0-9]+",
       true,
       {"[A-Z][a-z]+[0-9][0-9]+", "[A-Z][a-z]+[0-9][0-9]+", true},
       &prose},
      {"set_repeat_dense",
       "[A-Z][a-z]+[0-9][0-9]+",
       true,
       {"[A-Z][a-z]+[0-9][0-9]+", "[A-Z][a-z]+[0-9][0-9]+", true},
       &numbered},
      {"dotstar", ".*Xylophonist", true, {".*Xylophonist", "", true}, &prose},
      {"pathological", "a*a*a*a*a*a*b", true, {"a*a*a*a*a*a*b", "", true}, &as},
      {"pathological_4m", "a*a*a*a*a*a*b", true, {"a*a*a*a*a*a*b", "", true}, &as4},
      {"start_anchored",
       "^[A-Za-z ,.\n]*Xylophonist",
       true,
       {"\\A[A-Za-z ,.\\n]*Xylophonist", "", true},
       &prose},
      {"end_anchored",
       "Xylophonist\\.$",
       true,
       {"Xylophonist\\.\\z", "Xylophonist\\.$", true},
       &prose},
      {"progress",
       "[A-Z][a-z]+[0-9][0-9]+",
       true,
       {"[A-Z][a-z]+[0-9][0-9]+", "[A-Z][a-z]+[0-9][0-9]+", true},
       &prose,
       true},
  };
  for (const Workload& w : workloads) Register(w);
  if (stream_mib > 0) RegisterStream(stream_file, stream_mib << 20);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

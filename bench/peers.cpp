// The peer libraries of the benchmark.  See peers.h.
#include "peers.h"

#include <regex>
#include <stdexcept>

#ifdef RX_BENCH_RE2
#include <re2/re2.h>
#endif
#ifdef RX_BENCH_PCRE2
// Must come before the include: pcre2.h uses it to map the unsuffixed names such as pcre2_compile
// to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef RX_BENCH_HYPERSCAN
#include <hs/hs.h>
#endif
#ifdef RX_BENCH_BOOST
#include <boost/regex.hpp>
#endif

namespace bench {

namespace {

#ifdef RX_BENCH_RE2
// As in the other peers, the constructor throws when the pattern cannot be used, and Search
// returns the match start counted from 1, 0 for no match, or nullopt where the engine can report
// that it gave up.
class Re2Peer final : public Peer {
 public:
  explicit Re2Peer(const PeerPattern& p) : re_(p.perl, Options(p)) {
    if (!re_.ok()) throw std::runtime_error(re_.error());
  }
  std::string Name() const override { return "RE2"; }
  std::optional<std::int64_t> Search(std::string_view text) override {
    re2::StringPiece match;
    if (!re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                   &match, 1))
      return 0;
    // The match points into text, so the pointer difference is the byte offset: "ab" found in
    // "xxab" gives 2 + 1 = 3.
    return match.data() - text.data() + 1;
  }

 private:
  static RE2::Options Options(const PeerPattern& p) {
    RE2::Options o;
    // Latin-1 makes each byte one character, so bytes that are not valid UTF-8 can still match.
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_case_sensitive(p.case_sensitive);
    o.set_dot_nl(true);
    // The constructor passes the error text on in its exception, so RE2 need not log it too.
    o.set_log_errors(false);
    // 256 << 20 is 268435456 bytes, the memory budget for the compiled program and its automata
    // caches.
    o.set_max_mem(std::int64_t{256} << 20);
    return o;
  }
  RE2 re_;
};
#endif

#ifdef RX_BENCH_PCRE2
class Pcre2Peer final : public Peer {
 public:
  explicit Pcre2Peer(const PeerPattern& p) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::uint32_t options = PCRE2_DOTALL | (p.case_sensitive ? 0 : PCRE2_CASELESS);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.perl.data()), p.perl.size(), options,
                          &error, &offset, nullptr);
    if (code_ == nullptr) throw std::runtime_error("pcre2 does not compile the pattern");
    // Search calls the JIT entry point directly, so a pattern without JIT code is refused here.
    if (pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0)
      throw std::runtime_error("pcre2 JIT unavailable");
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    // The stack starts at 32 KiB and may grow to 64 MiB; a match that needs more ends in an error,
    // which Search turns into nullopt.
    stack_ = pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    // With a null callback the last argument is taken as the stack itself. The context only refers
    // to it, so stack_ must live as long as matches run.
    pcre2_jit_stack_assign(context_, nullptr, stack_);
  }
  ~Pcre2Peer() override {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  // The object owns raw handles, and a copy would free them a second time.
  Pcre2Peer(const Pcre2Peer&) = delete;
  Pcre2Peer& operator=(const Pcre2Peer&) = delete;
  std::string Name() const override { return "PCRE2-JIT"; }
  std::optional<std::int64_t> Search(std::string_view text) override {
    const int rc = pcre2_jit_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   0, data_, context_);
    // PCRE2_ERROR_NOMATCH is itself negative, so it has to be tested before the general error
    // check.
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc < 0) return std::nullopt;  // a match or stack limit
    return static_cast<std::int64_t>(pcre2_get_ovector_pointer(data_)[0]) + 1;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  pcre2_match_context* context_ = nullptr;
};
#endif

#ifdef RX_BENCH_HYPERSCAN
class HyperscanPeer final : public Peer {
 public:
  explicit HyperscanPeer(const PeerPattern& p) {
    hs_compile_error_t* error = nullptr;
    // Without HS_FLAG_SOM_LEFTMOST the callback would not receive a usable start offset.
    const unsigned flags =
        HS_FLAG_SOM_LEFTMOST | HS_FLAG_DOTALL | (p.case_sensitive ? 0U : HS_FLAG_CASELESS);
    if (hs_compile(p.perl.c_str(), flags, HS_MODE_BLOCK, nullptr, &db_, &error) != HS_SUCCESS) {
      // The message is copied because the next call frees the structure that holds it.
      const std::string message = error != nullptr ? error->message : "hs_compile failed";
      hs_free_compile_error(error);
      throw std::runtime_error(message);
    }
    if (hs_alloc_scratch(db_, &scratch_) != HS_SUCCESS) {
      // A destructor does not run when its constructor throws, so the database is released by
      // hand.
      hs_free_database(db_);
      throw std::runtime_error("hs_alloc_scratch failed");
    }
  }
  ~HyperscanPeer() override {
    hs_free_scratch(scratch_);
    hs_free_database(db_);
  }
  HyperscanPeer(const HyperscanPeer&) = delete;
  HyperscanPeer& operator=(const HyperscanPeer&) = delete;
  std::string Name() const override { return "Hyperscan"; }
  std::optional<std::int64_t> Search(std::string_view text) override {
    // Matches come in order of their end; for these patterns the first
    // one's leftmost start is the leftmost start of all.
    std::int64_t start = 0;
    // Having no captures, the lambda converts to the C callback type; the result travels through
    // the context pointer to start, which stays 0 if nothing matches.
    auto on_match = [](unsigned, unsigned long long from, unsigned long long, unsigned,
                       void* context) -> int {
      *static_cast<std::int64_t*>(context) = static_cast<std::int64_t>(from) + 1;
      return 1;  // stop
    };
    const hs_error_t rc = hs_scan(db_, text.data(), static_cast<unsigned>(text.size()), 0, scratch_,
                                  on_match, &start);
    // Stopping from the callback makes hs_scan return HS_SCAN_TERMINATED, which here means a match
    // was found.
    if (rc != HS_SUCCESS && rc != HS_SCAN_TERMINATED) return std::nullopt;
    return start;
  }

 private:
  hs_database_t* db_ = nullptr;
  hs_scratch_t* scratch_ = nullptr;
};
#endif

#ifdef RX_BENCH_BOOST
class BoostPeer final : public Peer {
 public:
  // The (?s) prefix lets a dot match a newline, in line with the dot-all options of the peers
  // above.
  explicit BoostPeer(const PeerPattern& p)
      : re_("(?s)" + p.perl,
            boost::regex::perl | (p.case_sensitive ? boost::regex::normal : boost::regex::icase)) {}
  std::string Name() const override { return "Boost.Regex"; }
  std::optional<std::int64_t> Search(std::string_view text) override {
    try {
      boost::cmatch m;
      if (!boost::regex_search(text.data(), text.data() + text.size(), m, re_)) return 0;
      // The cast selects the overload taking an index; a plain 0 could also convert to a null
      // group name.
      return m.position(static_cast<boost::cmatch::size_type>(0)) + 1;
    } catch (const std::runtime_error&) {
      return std::nullopt;  // "complexity exceeded" and the like
    }
  }

 private:
  boost::regex re_;
};
#endif

class StdRegexPeer final : public Peer {
 public:
  explicit StdRegexPeer(const PeerPattern& p)
      : re_(Checked(p.ecmascript), p.case_sensitive ? std::regex::ECMAScript
                                                    : std::regex::ECMAScript | std::regex::icase) {}
  std::string Name() const override { return "std::regex"; }
  std::optional<std::int64_t> Search(std::string_view text) override {
    try {
      std::cmatch m;
      if (!std::regex_search(text.data(), text.data() + text.size(), m, re_)) return 0;
      return m.position(0) + 1;
    } catch (const std::regex_error&) {
      return std::nullopt;  // error_complexity, error_stack
    }
  }

 private:
  // Runs inside the initialiser of re_, before the regex is built. An empty string would otherwise
  // compile and match at once at offset 0, so it is used to mean that this workload has no
  // ECMAScript form.
  static const std::string& Checked(const std::string& pattern) {
    if (pattern.empty()) throw std::runtime_error("not run on this workload");
    return pattern;
  }
  std::regex re_;
};

// Gives every peer class the same plain function signature, so its address can go in the table
// below. Exceptions from the constructor pass through to the caller.
template <class P>
std::unique_ptr<Peer> Compile(const PeerPattern& pattern) {
  return std::make_unique<P>(pattern);
}

}  // namespace

// Lists the peers enabled at build time in a fixed order. No pattern is compiled here; that
// happens when an entry's function is called.
std::vector<PeerLibrary> PeerLibraries() {
  std::vector<PeerLibrary> out;
#ifdef RX_BENCH_RE2
  out.push_back({"RE2", &Compile<Re2Peer>});
#endif
#ifdef RX_BENCH_PCRE2
  out.push_back({"PCRE2-JIT", &Compile<Pcre2Peer>});
#endif
#ifdef RX_BENCH_HYPERSCAN
  out.push_back({"Hyperscan", &Compile<HyperscanPeer>});
#endif
#ifdef RX_BENCH_BOOST
  out.push_back({"Boost.Regex", &Compile<BoostPeer>});
#endif
  // Needs no build switch, so the list has at least this entry.
  out.push_back({"std::regex", &Compile<StdRegexPeer>});
  return out;
}

}  // namespace bench

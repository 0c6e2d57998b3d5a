// Runs the built rxsearch as a process and checks what it prints on standard
// output and standard error and the status it exits with: results for files,
// standard input, texts and several inputs; case modes and code pages; moved
// metacharacters; pattern files; stored forms; the progress trace; every
// error with its message; -j keeping the input order; Ctrl-C.
//
// Process runs the tool with posix_spawn: standard input from a pipe the
// test writes (or from a file), standard output and standard error into
// pipes that it drains with poll until both close, so that no amount of
// output can block either side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "RegularExpressionVersion.h"

extern char** environ;  // NOLINT: POSIX declares it nowhere else

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTool = RXSEARCH_PATH;
#ifdef RXSEARCH_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// How a run ended.
struct Result {
  int status = -1;  ///< the exit status, or -1 when it did not exit normally
  int signal = 0;   ///< the signal that ended it, or 0
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// One running rxsearch.
class Process {
 public:
  /// Starts the tool with `args`.  Standard input is a pipe that Finish
  /// writes and closes, or the file `stdin_path` when that is given.  The
  /// tool runs under the locale `locale` (LC_ALL), so that its default
  /// code page does not depend on the caller's environment.  With a
  /// `shell_prefix` the tool is started by /bin/sh after those commands
  /// (a ulimit, say).
  explicit Process(const std::vector<std::string>& args, const std::string& stdin_path = "",
                   const std::string& locale = "C", const std::string& shell_prefix = "") {
    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    if (stdin_path.empty()) Check(::pipe2(in, O_CLOEXEC));
    Check(::pipe2(out, O_CLOEXEC));
    Check(::pipe2(err, O_CLOEXEC));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_path.empty()) {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child starts with the default action for the signals the test
    // plays with, whatever this process does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_text{kTool};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const char* program = kTool;
    if (!shell_prefix.empty()) {
      // sh -c 'PREFIX; exec "$0" "$@"' TOOL ARGS...
      argv_text.insert(argv_text.begin(), {"/bin/sh", "-c", shell_prefix + "; exec \"$0\" \"$@\""});
      program = "/bin/sh";
    }
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("LC_") || entry.starts_with("LANG=")) continue;
      env_text.emplace_back(entry);
    }
    env_text.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (stdin_path.empty()) ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << kTool << ": " << std::strerror(spawned);
      pid_ = -1;
    }
    if (in_ >= 0) ::fcntl(in_, F_SETFL, O_NONBLOCK);
  }

  ~Process() {
    CloseAll();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  /// Writes `input` to standard input and closes it, collects both outputs
  /// until they close, and waits for the exit.  Past `timeout` the process
  /// is killed and the test fails.
  Result Finish(std::string_view input = {}, std::chrono::seconds timeout = 300s) {
    const auto deadline = Clock::now() + timeout;
    if (in_ >= 0 && input.empty()) CloseFd(in_);
    while ((out_ >= 0 || err_ >= 0) && Clock::now() < deadline) Pump(input, 100);
    Result result;
    result.out = std::move(out_text_);
    result.err = std::move(err_text_);
    if (out_ >= 0 || err_ >= 0) {
      ADD_FAILURE() << "rxsearch did not finish in time; stderr so far: " << result.err;
      return result;
    }
    CloseAll();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
  }

  /// Collects standard error until `done(stderr so far)` holds; false when
  /// the timeout passed or the process closed its outputs first.
  bool WaitForStderr(const std::function<bool(const std::string&)>& done,
                     std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done(err_text_)) {
      if (Clock::now() >= deadline || (out_ < 0 && err_ < 0)) return false;
      Pump({}, 50);
    }
    return true;
  }

  /// Waits until the process has a handler for SIGINT installed and, with
  /// `asleep`, is waiting (for input, say); false after `timeout`.
  bool WaitUntilCatching(std::chrono::seconds timeout, bool asleep = false) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (CatchesInterrupt() && (!asleep || Asleep())) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  /// Sends `signal`.
  void Signal(int signal) const { ::kill(pid_, signal); }

  /// Closes the reading end of the process's standard output, as a reader
  /// that stops early does.
  void CloseStdout() { CloseFd(out_); }

 private:
  static void Check(int rc) {
    if (rc != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  }

  static void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void CloseAll() {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
  }

  std::string Proc(const char* what) const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/" + what);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  bool CatchesInterrupt() const {
    const std::string status = Proc("status");
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    const std::uint64_t mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (mask >> (SIGINT - 1)) & 1U;
  }

  bool Asleep() const {
    const std::string stat = Proc("stat");  // "pid (name) S ..."
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
  }

  // One round of poll: writes what standard input takes, reads what the
  // outputs have.
  void Pump(std::string_view input, int timeout_ms) {
    pollfd fds[3];
    nfds_t count = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = {fd, events, 0};
    };
    add(out_, POLLIN);
    add(err_, POLLIN);
    if (written_ < input.size()) add(in_, POLLOUT);
    if (::poll(fds, count, timeout_ms) <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_) {
        const ssize_t n = ::write(in_, input.data() + written_, input.size() - written_);
        if (n > 0) written_ += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) written_ = input.size();
        if (written_ >= input.size()) CloseFd(in_);
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      std::string& text = fds[i].fd == out_ ? out_text_ : err_text_;
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else {
        CloseFd(fds[i].fd == out_ ? out_ : err_);
      }
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::size_t written_ = 0;
  std::string out_text_;
  std::string err_text_;
};

std::string Describe(const std::vector<std::string>& args) {
  std::string text = "rxsearch";
  for (const std::string& arg : args) text += " '" + arg + "'";
  return text;
}

class RxsearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string_view(kTool).empty()) GTEST_SKIP() << "rxsearch is not built (RX_BUILD_TOOLS)";
    // A tool that ends before reading all its input must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rxsearch_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  /// Writes a file in the scratch folder; returns its path.
  std::string File(const std::string& name, std::string_view content) const {
    const std::string path = (std::filesystem::path(dir_) / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  /// The path of a name in the scratch folder (the file need not exist).
  std::string Path(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
  }

  static Result Run(const std::vector<std::string>& args, std::string_view input = {}) {
    return Process(args).Finish(input);
  }

  std::string dir_;
};

// --- Results -----------------------------------------------------------------

struct MatchCase {
  std::string pattern;
  std::string text;
  std::string position;
};

// Each case through all three roads: a --text, a file (searched as a
// stream) and standard input (a pipe, searched forward-only).
TEST_F(RxsearchTest, PrintsTheFirstMatchPositionForTextsFilesAndStandardInput) {
  const std::vector<MatchCase> cases = {
      {"a+b", "xaab", "2"},
      {"c", "abc", "3"},
      {"x", "ab", "0"},
      {"", "abc", "1"},
      {"", "", "0"},
      {"$", "abc", "0"},
      {"^b", "ab", "0"},
      {"^a", "ab", "1"},
      {"b$", "abab", "4"},
      {"ab*c", "xac", "2"},
      {"a.c", "xxabc", "3"},
      {"\\.", "a.b", "2"},
      {"[0-9]+", "abc123", "4"},
      {"[~a-z]", "abcD1", "5"},
      {"x*y", "aaay", "4"},
      {"b+", "aaa", "0"},
      {"[a-c-e]e", "zzde", "3"},
      {"a\\*", "a*", "1"},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern «" + c.pattern + "» on «" + c.text + "»");
    const int status = c.position == "0" ? 1 : 0;
    const std::string file = File("input", c.text);
    for (const Result& r :
         {Run({"-t", c.text, c.pattern}), Run({c.pattern, file}), Run({c.pattern}, c.text)}) {
      EXPECT_EQ(r.out, c.position + "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, status);
    }
  }
}

TEST_F(RxsearchTest, ReadsStandardInputFromAPipeARedirectedFileOrADash) {
  const std::string file = File("input", "one two three");
  EXPECT_EQ(Run({"two"}, "one two three").out, "5\n");
  EXPECT_EQ(Run({"two", "-"}, "one two three").out, "5\n");
  // A regular file as standard input is streamed from its start.
  const Result redirected = Process({"t.o"}, file).Finish();
  EXPECT_EQ(redirected.out, "5\n");
  EXPECT_EQ(redirected.status, 0);
  const Result dash = Process({"three", "-"}, file).Finish();
  EXPECT_EQ(dash.out, "9\n");
}

// A pipe is searched forward-only, block by block as it arrives: a match
// that spans two reads, or lies blocks further on, is found at its place;
// the component's reports on a stream of unknown length carry 0 until
// Finish 100.
TEST_F(RxsearchTest, StandardInputFromAPipeIsSearchedAcrossItsBlocks) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string text(3 * kBlock + 123, 'x');
  text.replace(kBlock - 3, 6, "needle");  // 3 bytes in each of the first two
  EXPECT_EQ(Run({"-c", "needle"}, text).out, std::to_string(kBlock - 2) + "\n");
  EXPECT_EQ(Run({"-c", "ne+dle$"}, text).out, "0\n");
  text.replace(text.size() - 6, 6, "needle");
  EXPECT_EQ(Run({"-c", "ne+dle$"}, text).out, std::to_string(text.size() - 5) + "\n");
  const Result traced = Run({"--trace-progress", "-c", "x$"}, std::string(kBlock + 1, 'x'));
  EXPECT_EQ(traced.out, std::to_string(kBlock + 1) + "\n");
  EXPECT_TRUE(traced.err.starts_with("Start 0\nStep 0\n")) << traced.err.substr(0, 100);
  EXPECT_TRUE(traced.err.ends_with("Step 0\nFinish 100\n"));
}

// As grep does: no message, and the end by SIGPIPE that a shell shows as 141.
TEST_F(RxsearchTest, AReaderThatClosesTheOutputEarlyEndsTheToolQuietlyBySigpipe) {
  // The output pipe is closed before the tool writes anything: the search
  // waits for its standard input, and --help (which reads none) starts only
  // after the shell before it has read standard input to its end.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"two"}, std::vector<std::string>{"--help", "-"}}) {
    SCOPED_TRACE(Describe(args));
    Process p(args, "", "C", args[0] == "--help" ? "cat >/dev/null" : "");
    p.CloseStdout();
    const Result r = p.Finish("one two three");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.signal, SIGPIPE);
  }
}

TEST_F(RxsearchTest, SeveralInputsGiveOneNameColonPositionLinePerInputInOrder) {
  const std::string a = File("a.txt", "xxab");
  const std::string b = File("b.txt", "nothing here");
  const Result r = Run({"-t", "zzzab", "a+b", a, "-", b, "-t", "ab"}, "--ab");
  EXPECT_EQ(r.out, "text:4\n" + a + ":3\n-:3\n" + b + ":0\ntext:1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  const Result none = Run({"q", a, b});
  EXPECT_EQ(none.out, a + ":0\n" + b + ":0\n");
  EXPECT_EQ(none.status, 1);
}

TEST_F(RxsearchTest, OptionsMayFollowThePatternAndTheFiles) {
  const std::string a = File("a.txt", "xAb");
  EXPECT_EQ(Run({"ab", a, "-c"}).out, "0\n");
  EXPECT_EQ(Run({"Ab", "-c", a}).out, "2\n");
  EXPECT_EQ(Run({"-ct", "xAb", "Ab"}).out, "2\n");  // bundled flags, attached argument
  EXPECT_EQ(Run({"--text=xAb", "ab"}).out, "2\n");
}

TEST_F(RxsearchTest, DoubleDashEndsTheOptions) {
  const std::string file = File("input", "a-xb");
  const Result r = Run({"--", "-x", file});
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.status, 0);
  // After "--" even "-t" is a file name.
  const Result named = Run({"--", "x", "-t"});
  EXPECT_EQ(named.err, "rxsearch: -t: No such file or directory\n");
  EXPECT_EQ(named.status, 2);
}

// --- Case and code pages -----------------------------------------------------

struct OptionCase {
  std::vector<std::string> options;
  std::string pattern;
  std::string text;
  std::string position;
};

void ExpectOptionCases(const std::vector<OptionCase>& cases) {
  for (const OptionCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-t", c.text, "-e", c.pattern});
    SCOPED_TRACE(Describe(args));
    const Result r = Process(args).Finish();
    EXPECT_EQ(r.out, c.position + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.position == "0" ? 1 : 0);
  }
}

TEST_F(RxsearchTest, CaseIsIgnoredByDefaultAndMatchedExactlyWithDashC) {
  ExpectOptionCases({
      {{}, "ABC", "xabc", "2"},
      {{"-c"}, "ABC", "xabc", "0"},
      {{"--case-sensitive"}, "abc", "xabc", "2"},
      {{"-c", "-i"}, "ABC", "xabc", "2"},  // the later option wins
      {{"-i", "-c"}, "ABC", "xabc", "0"},
      {{}, "[A-C]+d", "xbcD", "2"},
      {{"-c"}, "[A-C]+d", "xbcD", "0"},
      {{}, "[~a]", "Ab", "2"},  // the complement excludes both cases
      {{}, "\\A", "a", "0"},    // a quoted character is always exact
      {{}, "\\A", "aA", "2"},
  });
}

TEST_F(RxsearchTest, CodePageDecidesWhichBytesHaveCaseForms) {
  const std::string e_acute = "\xE9";  // é in both Latin code pages
  const std::string E_acute = "\xC9";  // É
  const std::string s_caron = "\x9A";  // š in 1252 only
  const std::string S_caron = "\x8A";  // Š in 1252 only
  ExpectOptionCases({
      {{}, E_acute, "caf" + e_acute, "4"},
      {{"--code-page", "1252"}, E_acute, "caf" + e_acute, "4"},
      {{"--code-page", "8859-1"}, E_acute, "caf" + e_acute, "4"},
      {{"--code-page", "ascii"}, E_acute, "caf" + e_acute, "0"},
      {{"--code-page=ascii"}, "CAF", "caf", "1"},
      {{}, S_caron, s_caron, "1"},
      {{"--code-page", "8859-1"}, S_caron, s_caron, "0"},
  });
}

// --- Metacharacters ----------------------------------------------------------

TEST_F(RxsearchTest, MovedMetacharactersAreAppliedInTheOrderGiven) {
  ExpectOptionCases({
      {{"-m", "QuoteChar=#"}, "a#.b", "axb a.b", "5"},
      {{"-m", "QuoteChar=#"}, "a\\b", "xa\\b", "2"},  // \ is an ordinary character now
      {{"-m", "QuoteChar=0x23"}, "a#.b", "axb a.b", "5"},
      {{"--meta=QuoteChar=0X23"}, "a#.b", "axb a.b", "5"},
      {{"-m", "quotechar=#"}, "a#.b", "axb a.b", "5"},  // role names ignore case
      {{"-m", "AnyChar=?"}, "a?c", "abc", "1"},
      {{"-m", "AnyChar=?"}, "a.c", "abc a.c", "5"},
      {{"-m", "EndOfLine=!"}, "c!", "abcc", "4"},
      {{"-m", "EndOfLine=!"}, "c$", "c$c", "1"},
      {{"-m", "StartOfLine=0x01"}, "^a", "x^a", "2"},  // ^ is an ordinary character now
      {{"-m", "StartOfLine=0x01"},
       "\x01"
       "a",
       "ba",
       "0"},
      {{"-m", "CharSetComplement=!", "-m", "Repeat1OrMoreTimes=0x7E"}, "a~b", "xaaab", "2"},
      {{"-m", "CharSetComplement=!", "-m", "Repeat1OrMoreTimes=0x7E"}, "[!a]~", "aab", "3"},
      {{"-m", "CharSetOpen=(", "-m", "CharSetClose=)"}, "(0-9)", "ab7", "3"},
      {{"-m", "CharSetRange=:"}, "[a:c]", "-b", "2"},
      {{"-m", "Repeat0OrMoreTimes=0x40"}, "ab@c", "xac", "2"},
      // Exchanging two roles takes three writes through a free character.
      {{"-m", "QuoteChar=#", "-m", "AnyChar=\\", "-m", "QuoteChar=."}, "a\\c", "xabc", "2"},
      {{"-m", "QuoteChar=#", "-m", "AnyChar=\\", "-m", "QuoteChar=."}, ".\\", "a\\b", "2"},
      // Writing a role's own character changes nothing and is no error.
      {{"-m", "AnyChar=."}, "a.c", "abc", "1"},
  });
}

// --- Pattern files -----------------------------------------------------------

TEST_F(RxsearchTest, PatternFileHoldsEveryByteOfThePatternButOneTrailingNewline) {
  const std::string text = File("text", std::string("x\x01y\nab\n\nz", 9));
  struct Case {
    std::string pattern_bytes;
    std::string position;
  };
  const std::vector<Case> cases = {
      {"a+b\n", "5"},                    // one newline dropped
      {"a+b", "5"},                      // none to drop
      {"b\n\n", "6"},                    // only one dropped: «b» and a newline
      {std::string("\x01y\n", 3), "2"},  // bytes a command line cannot easily hold
      {std::string("x\x01y\na", 5) + "\n", "1"},
      {"\n", "1"},  // the empty pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern file bytes «" + c.pattern_bytes + "»");
    const std::string pattern = File("pattern", c.pattern_bytes);
    const Result r = Run({"--pattern-file", pattern, text});
    EXPECT_EQ(r.out, c.position + "\n");
    EXPECT_EQ(r.err, "");
  }
  // With --pattern-file every word is an input.
  const std::string pattern = File("pattern", "z\n");
  const Result two = Run({text, "--pattern-file", pattern, "-"}, "zz");
  EXPECT_EQ(two.out, text + ":9\n-:1\n");
}

// --- Stored forms ------------------------------------------------------------

TEST_F(RxsearchTest, FormLoadsTheComponentAndLaterOptionsChangeItFurther) {
  const std::string form = File("finder.txt",
                                "object Finder: TRegularExpression\n"
                                "  CaseSensitive = True\n"
                                "  MetaCharacters.QuoteChar = '#'\n"
                                "  RegularExpression = 'stored'\n"
                                "end\n");
  ExpectOptionCases({
      {{"--form", form}, "A#.", "a.A.", "3"},        // case-sensitive, # quotes
      {{"-f", form, "-i"}, "A#.", "a.A.", "1"},      // -i after the form wins
      {{"-i", "--form", form}, "A#.", "a.A.", "3"},  // the form wins over -i before it
      {{"--form", form}, "a\\.", "xa\\b", "2"},      // \ is ordinary after the form
      {{"--form", form, "-m", "QuoteChar=%"}, "a%.", "ab a.", "4"},
  });
  // The form's stored pattern is replaced by -e PATTERN, which is set last;
  // without one the form's pattern is searched and every word is a FILE.
  EXPECT_EQ(Run({"--form", form, "-t", "stored x", "-e", "x"}).out, "8\n");
  const std::string file = File("stored.txt", "is it stored?");
  EXPECT_EQ(Run({"-f", form, file}).out, "7\n");
  EXPECT_EQ(Run({"-f", form, "-i", file, "-t", "STORED"}).out, file + ":7\ntext:1\n");
  EXPECT_EQ(Run({"-f", form}, "not Stored but stored").out, "16\n");

  const Result taken = Run({"--form", form, "-m", "AnyChar=#", "-e", "x", "-t", "x"});
  EXPECT_EQ(taken.err, "rxsearch: AnyChar=#: MetaCharacter '#' is already in use\n");
  EXPECT_EQ(taken.status, 2);

  const std::string refused = File("refused.txt",
                                   "object Finder: TRegularExpression\n"
                                   "  MetaCharacters.QuoteChar = '.'\n"
                                   "end\n");
  const Result bad = Run({"--form", refused, "-e", "x", "-t", "x"});
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("rxsearch: " + refused + ": line 2: ", 0), 0U) << bad.err;
  EXPECT_NE(bad.err.find("MetaCharacter '.' is already in use"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "one line: " << bad.err;

  // The tool publishes no handlers, so a form that names one is refused.
  const std::string handler = File("handler.txt",
                                   "object Finder: TRegularExpression\n"
                                   "  OnBuildTokenList = FinderBuildTokenList\n"
                                   "end\n");
  const Result named = Run({"--form", handler, "-e", "x", "-t", "x"});
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err.rfind("rxsearch: " + handler + ": line 2: ", 0), 0U) << named.err;

  const Result missing = Run({"--form", Path("none.txt"), "-e", "x", "-t", "x"});
  EXPECT_EQ(missing.err, "rxsearch: " + Path("none.txt") + ": No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
}

// --- Progress trace ----------------------------------------------------------

struct TraceCase {
  std::string pattern;
  std::string text;
  std::string trace;
};

// Step after a failed attempt at p reports p + 1, after a match at p
// reports p; the percentage is position × 100 / length, at most 100; an
// empty input reports Start 0 and Finish 100.  A pipe has no known length:
// the same reports, each Step carrying 0 and Finish 100.
TEST_F(RxsearchTest, TraceProgressWritesEveryReportInOrder) {
  const std::vector<TraceCase> cases = {
      {"a+b", "xaab", "Start 0\nStep 50\nStep 50\nFinish 50\n"},
      {"c", "abc", "Start 0\nStep 66\nStep 100\nStep 100\nFinish 100\n"},
      {"x", "ab", "Start 0\nStep 100\nStep 100\nFinish 100\n"},
      {"a", "a", "Start 0\nStep 100\nFinish 100\n"},
      {"b", "abcd", "Start 0\nStep 50\nStep 50\nFinish 50\n"},
      {"x", "", "Start 0\nFinish 100\n"},
      {"", "", "Start 0\nFinish 100\n"},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE("pattern «" + c.pattern + "» on «" + c.text + "»");
    const std::string file = File("input", c.text);
    for (const Result& r : {Run({"--trace-progress", "-t", c.text, c.pattern}),
                            Run({"--trace-progress", c.pattern, file})}) {
      EXPECT_EQ(r.err, c.trace);
      EXPECT_EQ(r.out.empty(), false);
    }
    std::string unknown_length;
    std::istringstream lines(c.trace);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Step")) line = "Step 0";
      if (line.starts_with("Finish")) line = "Finish 100";
      unknown_length += line + "\n";
    }
    EXPECT_EQ(Run({"--trace-progress", c.pattern}, c.text).err, unknown_length);
  }
}

TEST_F(RxsearchTest, TraceOfSeveralInputsNamesEachLineAndKeepsSearchesApart) {
  const std::string a = File("a", "ab");
  const std::string b = File("b", "xb");
  const Result r = Run({"--trace-progress", "-j", "4", "b", a, b});
  EXPECT_EQ(r.err, a + ":Start 0\n" + a + ":Step 100\n" + a + ":Step 100\n" + a + ":Finish 100\n" +
                       b + ":Start 0\n" + b + ":Step 100\n" + b + ":Step 100\n" + b +
                       ":Finish 100\n");
  EXPECT_EQ(r.out, a + ":2\n" + b + ":2\n");
}

// --- Errors ------------------------------------------------------------------

struct ErrorCase {
  std::vector<std::string> args;
  std::string message;  // the whole of standard error
};

TEST_F(RxsearchTest, EveryErrorExitsWithTwoAndOneLineNamingTheProblem) {
  const std::string dir = dir_;
  const std::string missing = Path("missing.txt");
  const std::string roles =
      "AnyChar, CharSetClose, CharSetComplement, CharSetOpen, CharSetRange, EndOfLine, QuoteChar, "
      "Repeat0OrMoreTimes, Repeat1OrMoreTimes, StartOfLine";
  const std::vector<ErrorCase> cases = {
      {{"--bogus", "x"}, "unknown option '--bogus' (see rxsearch --help)"},
      {{"-Z", "x"}, "unknown option '-Z' (see rxsearch --help)"},
      {{"-cZ", "x"}, "unknown option '-Z' (see rxsearch --help)"},
      {{"x", "-t"}, "option '-t' needs an argument"},
      {{"x", "--jobs"}, "option '--jobs' needs an argument"},
      {{"--quiet=yes", "x"}, "option '--quiet' takes no argument"},
      {{}, "missing PATTERN (see rxsearch --help)"},
      {{"-t", "abc"}, "missing PATTERN (see rxsearch --help)"},
      {{"-m", "Colour=x", "a"}, "unknown metacharacter role 'Colour' (roles: " + roles + ")"},
      {{"-m", "AnyChar", "a"}, "--meta 'AnyChar': ROLE=CHAR expected"},
      {{"-m", "AnyChar=ab", "a"},
       "--meta 'AnyChar=ab': CHAR must be one character or a byte code 0xNN"},
      {{"-m", "AnyChar=", "a"},
       "--meta 'AnyChar=': CHAR must be one character or a byte code 0xNN"},
      {{"-m", "AnyChar=0xZZ", "a"},
       "--meta 'AnyChar=0xZZ': CHAR must be one character or a byte code 0xNN"},
      {{"-m", "AnyChar=0x123", "a"},
       "--meta 'AnyChar=0x123': CHAR must be one character or a byte code 0xNN"},
      {{"-m", "AnyChar=*", "a", "-t", "x"}, "AnyChar=*: MetaCharacter '*' is already in use"},
      {{"-m", "AnyChar=0x2a", "a", "-t", "x"}, "AnyChar=0x2a: MetaCharacter '*' is already in use"},
      // An exchange in the wrong order is refused at the first taken character.
      {{"-m", "AnyChar=\\", "-m", "QuoteChar=.", "a", "-t", "x"},
       "AnyChar=\\: MetaCharacter '\\' is already in use"},
      // A refused control character is written so that the message stays one line.
      {{"-m", "QuoteChar=0x0A", "-m", "AnyChar=0x0a", "a", "-t", "x"},
       "AnyChar=0x0a: MetaCharacter '\\x0A' is already in use"},
      {{"--code-page", "koi8-r", "a"}, "unknown code page 'koi8-r' (1252, 8859-1 or ascii)"},
      {{"-j", "0", "a"}, "-j: '0' is not a number from 1 to 1024"},
      {{"--jobs=many", "a"}, "--jobs: 'many' is not a number from 1 to 1024"},
      {{"-j", "2000", "a"}, "-j: '2000' is not a number from 1 to 1024"},
      {{"a", missing}, missing + ": No such file or directory"},
      {{"a", dir}, dir + ": Is a directory"},
      {{"--pattern-file", missing, "-t", "x"}, missing + ": No such file or directory"},
      {{"--pattern-file", dir, "-t", "x"}, dir + ": Is a directory"},
      {{"--pattern-file", "", "-t", "x"}, "option '--pattern-file' needs a file name, not ''"},
      {{"--pattern-file=", "-t", "x"}, "option '--pattern-file' needs a file name, not ''"},
      {{"--form", "", "-t", "x"}, "option '--form' needs a file name, not ''"},
      {{"-e", "a", "-e", "b"}, "only one pattern: -e after -e or --pattern-file"},
      {{"-e", "a", "--pattern-file", missing},
       "only one pattern: --pattern-file after -e or --pattern-file"},
      {{"--no", "a"}, "option '--no' is ambiguous (--no-filename, --no-progress)"},
      {{"--line-number=3", "a"}, "option '--line-number' takes no argument"},
      // Every byte of a message is kept: a NUL is shown escaped, not cut.
      {{"-m", "StartOfLine=0x00", "-m", "EndOfLine=0x00", "a", "-t", "x"},
       "EndOfLine=0x00: MetaCharacter '\\x00' is already in use"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(Describe(c.args));
    const Result r = Run(c.args);
    EXPECT_EQ(r.err, "rxsearch: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// --- Forward-only inputs --------------------------------------------------------

// What a run fed by a generator gave, and the tool's own peak memory.
struct FedResult {
  Result result;
  long peak_kib = 0;  ///< the tool's largest resident set (wait4), in KiB
};

// Runs the tool with `args`, its standard input a pipe from the shell
// command `generator` (which may never end), and waits for the tool alone:
// its standard output, status and peak memory.  The generator's process
// group is then killed.  Past `timeout` the tool is killed and the test
// fails; once `enough(output so far)` holds, the tool is killed at once.
FedResult RunFedBy(const std::string& generator, const std::vector<std::string>& args,
                   std::chrono::seconds timeout = 300s,
                   const std::function<bool(const std::string&)>& enough = {}) {
  FedResult fed;
  int feed[2];
  int out[2];
  if (::pipe2(feed, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return fed;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const auto spawn = [&](std::vector<std::string> argv_text, int in, int to) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, to, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const pid_t source = spawn({"/bin/sh", "-c", generator}, -1, feed[1]);
  std::vector<std::string> tool{kTool};
  tool.insert(tool.end(), args.begin(), args.end());
  const pid_t searcher = spawn(tool, feed[0], out[1]);
  posix_spawnattr_destroy(&attributes);
  ::close(feed[0]);
  ::close(feed[1]);
  ::close(out[1]);
  if (source < 0 || searcher < 0) ADD_FAILURE() << "cannot start the generator or the tool";

  const auto deadline = Clock::now() + timeout;
  for (char buffer[4096];;) {
    pollfd ready{out[0], POLLIN, 0};
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "rxsearch did not answer in time";
      if (searcher > 0) ::kill(searcher, SIGKILL);
      break;
    }
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    fed.result.out.append(buffer, static_cast<std::size_t>(n));
    if (enough && enough(fed.result.out)) {
      if (searcher > 0) ::kill(searcher, SIGKILL);
      break;
    }
  }
  ::close(out[0]);
  if (searcher > 0) {
    int status = 0;
    rusage usage{};
    while (::wait4(searcher, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    fed.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fed.peak_kib = usage.ru_maxrss;
  }
  if (source > 0) {
    ::kill(-source, SIGKILL);
    ::waitpid(source, nullptr, 0);
  }
  return fed;
}

// An endless input answers as soon as its first bytes decide: `yes |
// rxsearch y` prints 1 and exits while yes still writes.
TEST_F(RxsearchTest, AnEndlessPipeIsAnsweredAsSoonAsItsBytesDecide) {
  const FedResult yes = RunFedBy("exec yes", {"y"}, 120s);
  EXPECT_EQ(yes.result.out, "1\n");
  EXPECT_EQ(yes.result.status, 0);
  const FedResult later = RunFedBy("printf 'ab\\ncd\\n'; exec yes", {"-n", "y"}, 120s);
  EXPECT_EQ(later.result.out, "3:1\n");
  // A match that never ends («y.*» on yes) is answered all the same: the
  // search does not read on to the end of the match.
  const FedResult endless = RunFedBy("exec yes", {"y.*"}, 120s);
  EXPECT_EQ(endless.result.out, "1\n");
  EXPECT_EQ(endless.result.status, 0);
}

// --all on a pipe that stays open writes each match as it is found: the
// lines come while the writer still holds the pipe open.
TEST_F(RxsearchTest, AllOnAnOpenPipeWritesTheMatchesFoundSoFar) {
  const auto listed = [](const std::string& out) { return out == "2:ab\n5:ab\n"; };
  const FedResult r =
      RunFedBy("printf 'xab ab\\n'; exec sleep 600", {"--all", "-o", "ab"}, 60s, listed);
  EXPECT_EQ(r.result.out, "2:ab\n5:ab\n");
}

// A pipe of 1 GiB from a generator, the match near its end, is searched in
// constant memory (the peak is a figure checked, not a time), plain and
// with -n (which spools the pipe to a temporary file, not to memory).
TEST_F(RxsearchTest, AGibibytePipeIsSearchedInBoundedMemory) {
  const std::string generator =
      "{ yes 'the quick brown fox jumps over the lazy dog' | head -c 1073741824; echo needle; }";
  const FedResult plain = RunFedBy(generator, {"needle"});
  EXPECT_EQ(plain.result.out, "1073741825\n");
  EXPECT_EQ(plain.result.status, 0);
  EXPECT_LT(plain.peak_kib, 64 * 1024) << "peak resident memory in KiB";
  const FedResult lines = RunFedBy(generator, {"-n", "needle"});
  EXPECT_EQ(lines.result.out, std::to_string((std::int64_t{1} << 30) / 44 + 1) + ":" +
                                  std::to_string((std::int64_t{1} << 30) % 44 + 1) + "\n");
  EXPECT_LT(lines.peak_kib, 64 * 1024) << "peak resident memory in KiB";
}

// procfs and sysfs files give a size of 0 or 4096 whatever they hold: they
// are read forward to their end.  The answers agree with the content the
// test reads itself (for files whose content does not depend on the reader).
TEST_F(RxsearchTest, ProcAndSysFilesAreSearchedWhateverTheirSizeSays) {
  const Result maps = Run({"-c", "rxsearch", "/proc/self/maps"});  // the tool maps itself
  EXPECT_EQ(maps.status, 0) << maps.err;
  EXPECT_GT(std::atoll(maps.out.c_str()), 0) << maps.out;
  EXPECT_EQ(Run({"-n", "^[0-9a-f]+-", "/proc/self/maps"}).out, "1:1\n");
  for (const std::string path :
       {"/proc/version", "/proc/self/cmdline", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    if (content.size() < 4 || path.find("self") != std::string::npos) continue;
    SCOPED_TRACE(path);
    std::string tail;  // the last four bytes, each quoted
    for (const char ch : content.substr(content.size() - 4)) tail += std::string("\\") + ch;
    const Result r = Run({"-c", "--", tail + "$", path});
    EXPECT_EQ(r.out, std::to_string(content.size() - 3) + "\n") << r.err;
  }
}

// A FIFO is searched as it arrives: the answer comes while the writer
// still holds the FIFO open, and with -n the line is counted from the spool.
TEST_F(RxsearchTest, ANamedPipeIsAnsweredBeforeItsWriterCloses) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  for (const bool lines : {false, true}) {
    SCOPED_TRACE(lines ? "-n" : "positions");
    std::promise<void> answered;
    std::future<void> answer = answered.get_future();
    std::atomic<bool> waited_out{false};
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the tool
      if (fd < 0) return;
      const std::string bytes = std::string(70000, 'x') + "\nneedle" + std::string(10, 'x');
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      waited_out = answer.wait_for(60s) != std::future_status::ready;
      ::close(fd);
    });
    const Result r = lines ? Run({"-c", "-n", "needle", fifo}) : Run({"-c", "needle", fifo});
    answered.set_value();
    writer.join();
    EXPECT_EQ(r.out, lines ? "2:1\n" : "70002\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(waited_out) << "the tool waited for the writer to close the FIFO";
  }
}

TEST_F(RxsearchTest, AFileThatCannotBeReadIsReportedAndTheOthersAreStillSearched) {
  const std::string a = File("a", "xab");
  const std::string b = File("b", "ab");
  const std::string missing = Path("missing");
  const Result r = Run({"ab", a, missing, dir_, b});
  EXPECT_EQ(r.out, a + ":2\n" + b + ":1\n");
  EXPECT_EQ(r.err, "rxsearch: " + missing + ": No such file or directory\nrxsearch: " + dir_ +
                       ": Is a directory\n");
  EXPECT_EQ(r.status, 2);  // an error outweighs the matches
  EXPECT_EQ(Run({"zz", a, missing}).status, 2);
}

TEST_F(RxsearchTest, AFileWithoutReadPermissionIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string locked = File("locked", "ab");
  ::chmod(locked.c_str(), 0);
  const Result r = Run({"ab", locked});
  EXPECT_EQ(r.err, "rxsearch: " + locked + ": Permission denied\n");
  EXPECT_EQ(r.status, 2);
}

// --- Quiet, jobs, help -------------------------------------------------------

TEST_F(RxsearchTest, QuietPrintsNothingAndTheStatusTells) {
  const std::string a = File("a", "xab");
  for (const std::string& flag : {std::string("-q"), std::string("--quiet")}) {
    const Result match = Run({flag, "ab", a});
    EXPECT_EQ(match.out, "");
    EXPECT_EQ(match.err, "");
    EXPECT_EQ(match.status, 0);
    const Result none = Run({flag, "zz", a, a});
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.status, 1);
  }
  // Errors are still told on standard error.
  const Result error = Run({"-q", "ab", Path("missing")});
  EXPECT_EQ(error.err, "rxsearch: " + Path("missing") + ": No such file or directory\n");
  EXPECT_EQ(error.status, 2);
}

// The first files are the largest, so that with several threads later files
// finish first; the listing must still follow the command line.
TEST_F(RxsearchTest, JobsKeepTheOutputInTheOrderGiven) {
  constexpr int kFiles = 24;
  std::vector<std::string> args = {"ne+dle"};
  std::string expected;
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t size = static_cast<std::size_t>(kFiles - i) * 3000;
    std::string content(size, '.');
    const std::size_t at = (static_cast<std::size_t>(i) * 7919) % (size - 10);
    if (i % 5 != 4) content.replace(at, 6, "needle");
    std::string name = "f";  // appended: GCC 12 at -O3 warns falsely on «"f" + std::string&&»
    name += std::to_string(i);
    const std::string path = File(name, content);
    args.push_back(path);
    expected += path + ":" + (i % 5 != 4 ? std::to_string(at + 1) : "0") + "\n";
  }
  for (const char* jobs : {"1", "3", "8", "64"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> with_jobs = {"-j", jobs};
    with_jobs.insert(with_jobs.end(), args.begin(), args.end());
    const Result r = Run(with_jobs);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(RxsearchTest, HelpDescribesThePatternLanguageAndVersionNamesBothVersions) {
  for (const std::string& flag : {std::string("-h"), std::string("--help")}) {
    const Result help = Run({flag});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: rxsearch [OPTIONS] PATTERN [FILE...]\n", 0), 0U);
    for (const char* role :
         {"AnyChar", "CharSetOpen", "CharSetClose", "CharSetRange", "CharSetComplement",
          "QuoteChar", "Repeat0OrMoreTimes", "Repeat1OrMoreTimes", "StartOfLine", "EndOfLine"})
      EXPECT_NE(help.out.find(role), std::string::npos) << role;
  }
  // --help wins over the rest of the line, even an error after it.
  EXPECT_EQ(Run({"--help", "--bogus"}).status, 0);

  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("rxsearch " RX_PROJECT_VERSION "\n", 0), 0U) << version.out;
  EXPECT_NE(version.out.find("\nTRegularExpression 1.1\n"), std::string::npos) << version.out;
}

// --- grep habits ---------------------------------------------------------------

struct HabitCase {
  std::vector<std::string> args;  // FILE names a.txt, b.txt, empty.txt stand for the fixtures
  std::string out;                // with the fixtures' paths written as a.txt, ...
  int status;
};

// -n, -l, -L, -H, --no-filename, -e over files, standard input and texts.
TEST_F(RxsearchTest, LineNumbersNameListsAndNamePrefixesFollowGrep) {
  const std::string a = File("a.txt", "first line\nsecond needle\n\nneedle again\n");
  const std::string b = File("b.txt", "no match here\n");
  const std::string empty = File("empty.txt", "");
  const std::vector<HabitCase> cases = {
      {{"-n", "needle", "a.txt"}, "2:8\n", 0},
      {{"--line-number", "needle", "a.txt", "b.txt"}, "a.txt:2:8\nb.txt:0\n", 0},
      {{"-n", "^first", "a.txt"}, "1:1\n", 0},
      {{"-n", "again$", "a.txt"}, "0\n", 1},  // $ ends the input, and a newline follows
      {{"-n", "again\n$", "a.txt"}, "4:8\n", 0},
      {{"-n", "\n\nn", "a.txt"}, "2:14\n", 0},  // a match that starts at a line's newline
      {{"-n", "x", "empty.txt"}, "0\n", 1},
      {{"-n", "-t", "ab\ncd", "-e", "d"}, "2:2\n", 0},
      {{"-nH", "-t", "ab", "b"}, "text:1:2\n", 0},
      {{"-l", "needle", "a.txt", "b.txt", "empty.txt"}, "a.txt\n", 0},
      {{"--files-with-matches", "zzz", "a.txt", "b.txt"}, "", 1},
      {{"-L", "needle", "a.txt", "b.txt", "empty.txt"}, "b.txt\nempty.txt\n", 0},
      {{"--files-without-match", "line", "a.txt"}, "", 0},  // the status tells a match, as grep's
      {{"-ln", "needle", "a.txt"}, "a.txt\n", 0},           // -l prints names only
      {{"-H", "needle", "a.txt"}, "a.txt:19\n", 0},
      {{"--with-filename", "-n", "needle", "a.txt"}, "a.txt:2:8\n", 0},
      {{"--no-filename", "needle", "a.txt", "b.txt"}, "19\n0\n", 0},
      {{"--no-filename", "-H", "needle", "a.txt", "b.txt"},
       "a.txt:19\nb.txt:0\n",
       0},  // the last wins
      {{"-e", "needle", "a.txt", "b.txt"}, "a.txt:19\nb.txt:0\n", 0},
      {{"-e", "-x", "-t", "a-x"}, "2\n", 0},  // -e takes a PATTERN that starts with -
      {{"b.txt", "-e", "match"}, "4\n", 0},   // with -e the first word is a FILE
      {{"--regexp=needle", "-n", "-j", "2", "b.txt", "a.txt"}, "b.txt:0\na.txt:2:8\n", 0},
      {{"-qn", "needle", "a.txt"}, "", 0},
  };
  for (const HabitCase& c : cases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg.ends_with(".txt") ? Path(arg) : arg);
    SCOPED_TRACE(Describe(args));
    std::string out = c.out;
    for (const std::string name : {"a.txt", "b.txt", "empty.txt"})
      for (std::size_t at = out.find(name); at != std::string::npos;
           at = out.find(name, at + Path(name).size()))
        out.replace(at, name.size(), Path(name));
    const Result r = Run(args);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  // Standard input from a pipe counts lines the same way.
  EXPECT_EQ(Run({"-n", "needle"}, "x\nyy\nzzz needle").out, "3:5\n");
}

// The line is counted as the blocks of 1 MiB stream by: a match in a later
// block, one that spans two, and one whose start lies blocks before the
// byte that decides it (the start of «a[~q]*z» is known only at the z).
TEST_F(RxsearchTest, LineNumbersOfLargeInputsAreCountedAcrossBlocks) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string text;
  for (std::size_t line = 0; text.size() < 3 * kBlock; ++line)
    text += "line " + std::to_string(line) + "\n";
  const auto expect_at = [&](const std::string& content, std::size_t offset,
                             const std::vector<std::string>& pattern) {
    const std::size_t line_start = content.rfind('\n', offset - 1);
    const std::string lines =
        std::to_string(std::count(content.begin(), content.begin() + offset, '\n') + 1);
    const std::string column =
        std::to_string(line_start == std::string::npos ? offset + 1 : offset - line_start);
    const std::string file = File("large", content);
    std::vector<std::string> args = {"-n", "-c"};
    args.insert(args.end(), pattern.begin(), pattern.end());
    for (const Result& r : {Process([&] {
                              auto a = args;
                              a.push_back(file);
                              return a;
                            }())
                                .Finish(),
                            Process(args).Finish(content)}) {
      EXPECT_EQ(r.out, lines + ":" + column + "\n");
      EXPECT_EQ(r.status, 0);
    }
  };
  std::string spans = text;
  spans.replace(kBlock - 3, 6, "NEEDLE");
  expect_at(spans, kBlock - 3, {"NEEDLE"});
  std::string later = text;
  later.replace(2 * kBlock + 100, 6, "NEEDLE");
  expect_at(later, 2 * kBlock + 100, {"NEEDLE"});
  std::string far = text;
  far.replace(1000, 1, "a");
  far += "z";
  expect_at(far, 1000, {"a[~q]*z"});
}

// --- Match listings: -o, --all, --count ----------------------------------------

struct ListingCase {
  std::vector<std::string> options;
  std::string pattern;
  std::string text;
  std::string out;
};

// Each case on the three roads: a --text (SearchStringFrom), a file
// (SearchStreamFrom on a seekable stream) and a pipe (forward-only, from
// the spool).  Each match is searched from the end of the one before; a
// match of no bytes moves one position on.
TEST_F(RxsearchTest, OnlyMatchingAllAndCountListTheMatchesOnEveryRoad) {
  const std::vector<ListingCase> cases = {
      {{"-o"}, "a+b", "xaab", "2:aab\n"},
      {{"-o"}, "a+b", "xyz", "0\n"},
      {{"--all"}, "a*b", "xaab aab b", "2\n6\n10\n"},
      {{"--all", "-o"}, "a*b", "xaab aab b", "2:aab\n6:aab\n10:b\n"},
      {{"--count"}, "a*b", "xaab aab b", "3\n"},
      {{"--all", "-o"}, "a*", "baab", "1:\n2:aa\n4:\n"},
      {{"--count"}, "a*", "baab", "3\n"},
      {{"--all", "-o"}, "", "abc", "1:\n2:\n3:\n"},
      {{"--all"}, "q", "abc", ""},
      {{"--count"}, "q", "abc", "0\n"},
      {{"--all", "-o"}, "^a+", "aaba", "1:aa\n"},
      {{"--all", "-o"}, "a$", "aaba", "4:a\n"},
      {{"--all", "-o"}, "[ab]*b", "abab", "1:abab\n"},
      {{"--all", "-o", "-n"}, "b+", "ab\nabb\n\nb", "1:2:b\n2:2:bb\n4:1:b\n"},
      {{"-o"}, "x.y", std::string("x\x01y"), "1:x\\x01y\n"},
  };
  for (const ListingCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("--");
    args.push_back(c.pattern);
    SCOPED_TRACE(Describe(args) + " on «" + c.text + "»");
    const int status = c.out.empty() || c.out == "0\n" ? 1 : 0;
    std::vector<std::string> text_args = c.options;
    text_args.insert(text_args.end(), {"-t", c.text, "--", c.pattern});
    std::vector<std::string> file_args = args;
    file_args.push_back(File("input", c.text));
    for (const Result& r : {Run(text_args), Run(file_args), Run(args, c.text)}) {
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, status);
    }
  }
}

// Several inputs: NAME:POSITION:TEXT lines, in input order, also with -j.
TEST_F(RxsearchTest, ListingsOfSeveralInputsNameEachLine) {
  const std::string a = File("a", "ab ab");
  const std::string b = File("b", "none");
  const std::string c = File("c", "xab");
  for (const std::string jobs : {"1", "4"}) {
    const Result all = Run({"-j", jobs, "--all", "-o", "ab", a, b, c});
    EXPECT_EQ(all.out, a + ":1:ab\n" + a + ":4:ab\n" + c + ":2:ab\n");
    EXPECT_EQ(all.status, 0);
    const Result count = Run({"-j", jobs, "--count", "ab", a, b, c});
    EXPECT_EQ(count.out, a + ":2\n" + b + ":0\n" + c + ":1\n");
  }
  EXPECT_EQ(Run({"--all", "--no-filename", "ab", a, c}).out, "1\n4\n2\n");
  EXPECT_EQ(Run({"-l", "--all", "ab", a, b}).out, a + "\n");  // -l needs the first match only
}

// Many matches over several blocks, close together and far apart, and a
// match longer than a block: the file and the pipe give the same listing,
// which the test derives from the text itself.
TEST_F(RxsearchTest, ListingsOfLargeInputsAgreeOnFilesAndPipes) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string text;
  std::string expected_all;
  std::size_t count = 0;
  for (std::size_t i = 0; text.size() < 3 * kBlock; ++i) {
    text += std::string(i % 7 == 0 ? 20000 : 37, 'x');
    expected_all += std::to_string(text.size() + 1) + "\n";
    text += "ab";
    ++count;
  }
  const std::string long_run(kBlock + 12345, 'a');
  text += long_run + "b";
  expected_all += std::to_string(text.size() - long_run.size()) + "\n";
  ++count;
  const std::string file = File("large", text);
  for (const Result& r : {Run({"--all", "a+b", file}), Run({"--all", "a+b"}, text)})
    EXPECT_TRUE(r.out == expected_all) << "listings differ; first line " << r.out.substr(0, 20);
  for (const Result& r : {Run({"--count", "a+b", file}), Run({"--count", "a+b"}, text)})
    EXPECT_EQ(r.out, std::to_string(count) + "\n");
  const std::string last = std::to_string(text.size() - long_run.size()) + ":" + long_run + "b\n";
  for (const Result& r : {Run({"--all", "-o", "a+b", file}), Run({"--all", "-o", "a+b"}, text)})
    EXPECT_TRUE(r.out.ends_with(last)) << "the long match is not listed whole";
}

// -r over a small tree: sorted, depth first, links skipped or followed.
TEST_F(RxsearchTest, RecursiveSearchListsTheRegularFilesOfATreeInSortedOrder) {
  std::filesystem::create_directories(Path("tree/b/deep"));
  std::filesystem::create_directories(Path("tree/a"));
  File("tree/b/deep/x.txt", "..needle");
  File("tree/a/2", "needle");
  File("tree/a/10", "nothing");
  File("tree/c", "-needle");
  File("outside", "needle outside");
  ASSERT_EQ(::symlink("../outside", Path("tree/link").c_str()), 0);
  ASSERT_EQ(::symlink("b", Path("tree/dirlink").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("tree/fifo").c_str(), 0600), 0);  // skipped: would wait for a writer
  const std::string t = Path("tree");
  const Result r = Run({"-r", "needle", t});
  EXPECT_EQ(r.out, t + "/a/10:0\n" + t + "/a/2:1\n" + t + "/b/deep/x.txt:3\n" + t + "/c:2\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Result follow = Run({"-R", "-l", "needle", t + "/"});
  // (dirlink leads to b, listed already: a directory is listed once.)
  EXPECT_EQ(follow.out, t + "/a/2\n" + t + "/b/deep/x.txt\n" + t + "/c\n" + t + "/link\n");
  // A link named on the command line is followed; a single file keeps its
  // bare result, as grep's.
  EXPECT_EQ(Run({"-r", "needle", Path("tree/link")}).out, "1\n");
  EXPECT_EQ(Run({"-rn", "needle", Path("tree/c")}).out, "1:2\n");
  // Without FILE: the working directory, its files named without "./".
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(Path("tree/a"));
  const Result working = Run({"-r", "needle"});
  std::filesystem::current_path(here);
  EXPECT_EQ(working.out, "10:0\n2:1\n");
  // Without -r a directory stays an error, and the other inputs are searched.
  const Result plain = Run({"needle", t, Path("outside")});
  EXPECT_EQ(plain.err, "rxsearch: " + t + ": Is a directory\n");
  EXPECT_EQ(plain.out, Path("outside") + ":1\n");
  EXPECT_EQ(plain.status, 2);
  if (::geteuid() != 0) {
    ::chmod(Path("tree/b").c_str(), 0);
    const Result locked = Run({"-rl", "needle", t});
    ::chmod(Path("tree/b").c_str(), 0755);
    EXPECT_EQ(locked.err, "rxsearch: " + t + "/b: Permission denied\n");
    EXPECT_EQ(locked.out, t + "/a/2\n" + t + "/c\n");
    EXPECT_EQ(locked.status, 2);
  }
}

// On UTF-8 text (a UTF-8 locale, no --code-page) only ASCII letters fold:
// «é» (C3 A9) must not match the CJK bytes E3 A9 80, which code page 1252
// folds together.
TEST_F(RxsearchTest, UnderAUtf8LocaleOnlyAsciiLettersHaveCase) {
  struct Case {
    std::string locale;
    std::vector<std::string> options;
    std::string pattern;
    std::string text;
    std::string position;
  };
  const std::string e_acute = "\xC3\xA9";
  const std::string E_acute = "\xC3\x89";
  const std::string cjk = "\xE3\xA9\x80";  // U+3A40
  const std::vector<Case> cases = {
      {"C.UTF-8", {}, e_acute, "x" + cjk, "0"},
      {"C", {}, e_acute, "x" + cjk, "2"},
      {"C.UTF-8", {"--code-page", "1252"}, e_acute, "x" + cjk, "2"},
      {"C.UTF-8", {}, "CAF" + e_acute, "caf" + e_acute, "1"},  // ASCII letters still fold
      {"C.UTF-8", {}, E_acute, e_acute, "0"},                  // no case beyond ASCII
      {"C", {}, "\xC9", "\xE9", "1"},                          // 1252: É and é
      {"C.UTF-8", {}, "\xC9", "\xE9", "0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-t", c.text, "-e", c.pattern});
    SCOPED_TRACE("LC_ALL=" + c.locale + " " + Describe(args));
    const Result r = Process(args, "", c.locale).Finish();
    EXPECT_EQ(r.out, c.position + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// --- Resources -----------------------------------------------------------------

// A pipe of 256 MiB is searched under a 192 MiB address-space limit: it is
// never held.  A resource failure on one input (here the temporary file
// that -n spools a pipe to, in a folder that does not exist) names that
// input, and the others are still searched.
TEST_F(RxsearchTest, APipeNeedsNoMemoryAndAResourceFailureNamesItsInput) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit and the sanitizers do not mix";
  const std::string a = File("a", "xab");
  Process limited({"-j", "1", "ab", "-", a, "-t", "zab"}, "", "C", "ulimit -v 196608");
  const Result r = limited.Finish(std::string(std::size_t{256} << 20, 'x') + "ab");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "-:268435457\n" + a + ":2\ntext:2\n");
  EXPECT_EQ(r.status, 0);

  const std::string missing = Path("missing");
  Process spooled({"-n", "-j", "1", "ab", "-", a}, "", "C", "export TMPDIR='" + missing + "'");
  const Result s = spooled.Finish("xab");
  EXPECT_EQ(s.err, "rxsearch: -: cannot create a temporary file in " + missing +
                       ": No such file or directory\n");
  EXPECT_EQ(s.out, a + ":1:2\n");
  EXPECT_EQ(s.status, 2);
}

// Under an address-space limit that leaves room for a few thread stacks
// only, -j 1024 runs on the threads that could be started.
TEST_F(RxsearchTest, WhenThreadsCannotBeCreatedFewerAreUsed) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit and the sanitizers do not mix";
  std::vector<std::string> args = {"-j", "1024", "needle"};
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string path =
        File("f" + std::to_string(i), std::string(static_cast<std::size_t>(i), '.') + "needle");
    args.push_back(path);
    expected += path + ":" + std::to_string(i + 1) + "\n";
  }
  const Result r = Process(args, "", "C", "ulimit -v 262144").Finish();
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// --- Large files, searched in place in segments ------------------------------

// Writes a sparse file of `size` bytes, zeros but for `writes`.
void WriteSparse(const std::string& path, std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& writes) {
  std::filesystem::remove(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  for (const auto& [offset, bytes] : writes)
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Reads a file through, so that it is in the page cache: a large file is
// cut among threads only then (a file on the disk is read in order).
void ReadThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(std::size_t{1} << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

struct SegmentCase {
  std::string pattern;
  std::vector<std::pair<std::int64_t, std::string>> writes;  // offset, bytes
  std::int64_t position;                                     // 1-based, or 0
};

// A sparse file of 128 MiB (zeros but for a few bytes) is mapped and cut
// into four segments of 32 MiB under -j 4: matches across a cut, a match
// from an earlier segment that ends in a later one, «^» and «$» in later
// segments, a rare literal after a star (the inner literal road) whose
// letters before it cross a cut, and none at all give the answer of the
// whole text, with the bar drawn too, and the same as one thread (-j 1)
// gives.
TEST_F(RxsearchTest, ALargeFileSearchedInSegmentsAnswersAsOneText) {
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  constexpr std::int64_t kSize = 128 * kMiB;
  constexpr std::int64_t kCut = 32 * kMiB;
  const std::string letters(100, 'q');
  const std::vector<SegmentCase> cases = {
      {"[a-z]+ingq", {{kCut - 50, letters + "ingq"}, {3 * kCut, "xingq"}}, kCut - 49},
      {"[a-z]+ingq", {{5, "ingq"}, {2 * kCut - 2, "abingq"}}, 2 * kCut - 1},
      {"[a-z]+ingq", {{5, "ingq"}, {kSize - 4, "ingq"}}, 0},
      {"needle", {{kCut - 3, "needle"}}, kCut - 2},
      {"needle", {{3 * kCut - 1, "needle"}}, 3 * kCut},
      {"needle", {{100 * kMiB, "needle"}, {70 * kMiB, "needle"}}, 70 * kMiB + 1},
      {"x.*y", {{kMiB, "x"}, {40 * kMiB, "xy"}, {90 * kMiB, "y"}}, kMiB + 1},
      {"x.*y", {{kCut + 5, "x"}, {3 * kCut + 7, "y"}, {3 * kCut + 9, "xy"}}, kCut + 6},
      {"^needle", {{64 * kMiB, "needle"}}, 0},
      {"^needle", {{0, "needle"}, {64 * kMiB, "needle"}}, 1},
      {"needle$", {{64 * kMiB, "needle"}}, 0},
      {"needle$", {{kSize - 6, "needle"}}, kSize - 5},
      {"needle", {}, 0},
  };
  for (const SegmentCase& c : cases) {
    const std::string path = Path("large");
    WriteSparse(path, kSize, c.writes);
    ReadThrough(path);
    const std::string expected = std::to_string(c.position) + "\n";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-j", "4"}, {"-j", "1"}, {"-j", "4", "--progress"}}) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-c", c.pattern, path});
      const Result r = Run(args);
      EXPECT_EQ(r.out, expected) << Describe(args) << " with " << c.writes.size() << " writes";
      EXPECT_EQ(r.status, c.position > 0 ? 0 : 1) << Describe(args) << " " << r.err;
    }
  }
}

// --count of the same kind of file cut among four threads: runs of
// letters and a match of «x.*y» across the cuts, pairs of x whose pairing
// a segment that starts inside them gets wrong, and none at all count what
// one thread counts.
TEST_F(RxsearchTest, ACountOfALargeFileCutAmongThreadsIsTheCountOfOneSearch) {
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  constexpr std::int64_t kSize = 128 * kMiB;
  constexpr std::int64_t kCut = 32 * kMiB;
  const std::string letters(100, 'q');
  const std::vector<SegmentCase> cases = {
      {"needle",
       {{kCut - 3, "needle"}, {5, "needle"}, {70 * kMiB, "needle"}, {kSize - 6, "needle"}},
       4},
      {"[a-z]+", {{kCut - 50, letters}, {2 * kCut - 1, "ab"}, {100 * kMiB, "word"}}, 3},
      {"x.*y", {{kMiB, "x"}, {40 * kMiB, "y"}, {90 * kMiB, "xy"}}, 1},
      {"xx", {{kCut - 3, "xxxxxx"}, {3 * kCut - 1, "xxx"}}, 4},
      {"needle", {}, 0},
  };
  for (const SegmentCase& c : cases) {
    const std::string path = Path("large");
    WriteSparse(path, kSize, c.writes);
    for (const char* jobs : {"4", "1"}) {
      const std::vector<std::string> args = {"-j", jobs, "-c", "--count", c.pattern, path};
      const Result r = Run(args);
      EXPECT_EQ(r.out, std::to_string(c.position) + "\n") << Describe(args);
      EXPECT_EQ(r.status, c.position > 0 ? 0 : 1) << Describe(args) << " " << r.err;
    }
  }
}

// --- Ctrl-C ------------------------------------------------------------------

// A sparse file of 1 TiB: no search reads it through in the time a test
// allows, so a search of it that ends was ended by Ctrl-C.
class RxsearchInterruptTest : public RxsearchTest {
 protected:
  void SetUp() override {
    RxsearchTest::SetUp();
    if (IsSkipped()) return;
    big_ = Path("sparse");
    std::ofstream(big_, std::ios::binary).flush();
    if (::truncate(big_.c_str(), std::int64_t{1} << 40) != 0)
      GTEST_SKIP() << "cannot make a sparse file of 1 TiB: " << std::strerror(errno);
    struct stat info {};
    ASSERT_EQ(::stat(big_.c_str(), &info), 0);
    if (info.st_blocks * 512 > (std::int64_t{1} << 20)) GTEST_SKIP() << "no sparse files here";
  }

  std::string big_;
};

// With a progress bar the search runs with a progress handler, which
// refuses the next report once Ctrl-C is pressed.
TEST_F(RxsearchInterruptTest, StopsASearchShowingProgressThroughItsHandler) {
  Process p({"--progress", "x", big_});
  ASSERT_TRUE(
      p.WaitForStderr([](const std::string& err) { return err.find('%') != err.npos; }, 120s))
      << "no progress bar appeared";
  p.Signal(SIGINT);
  const Result r = p.Finish({}, 30s);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find('['), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << "the bar is cleared at the end";
}

// The same with a trace: the search that was refused ends its trace with a
// Step report (a refused Step gets no abort notice), and no other search
// starts.
TEST_F(RxsearchInterruptTest, StopsATracedSearchAfterTheRefusedReport) {
  const std::string small = File("small", "xyz");
  Process p({"--trace-progress", "q", big_, small});
  ASSERT_TRUE(
      p.WaitForStderr([](const std::string& err) { return err.find("Step") != err.npos; }, 120s));
  p.Signal(SIGINT);
  const Result r = p.Finish({}, 120s);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find(small), std::string::npos) << "the second input was searched";
  EXPECT_EQ(r.err.find("Finish"), std::string::npos);
  const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
  EXPECT_EQ(last_line.rfind(big_ + ":Step ", 0), 0U) << last_line;
}

// Without progress shown the search runs without a handler, and Ctrl-C
// ends the process at once.
TEST_F(RxsearchInterruptTest, EndsASearchWithoutProgressAtOnce) {
  Process p({"x", big_, big_});
  ASSERT_TRUE(p.WaitUntilCatching(60s));
  std::this_thread::sleep_for(200ms);
  p.Signal(SIGINT);
  const Result r = p.Finish({}, 30s);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// A file that shrinks while it is searched in place: the reads past its
// new end are answered with zeros, the search stops, and the file is
// reported as not wholly read, as a short read reports it.
TEST_F(RxsearchInterruptTest, AFileThatShrinksWhileSearchedIsReported) {
  // Mapped in place and cut among threads when the pages by which the tool
  // judges a file cached (at every 32nd of it) are in the page cache,
  // mapped and searched by one thread when not, and read as a stream when
  // not and the plan samples the text (the inner literal road).
  struct Case {
    bool cached;
    const char* pattern;
  };
  for (const auto& [cached, pattern] :
       {Case{true, "needle"}, Case{false, "needle"}, Case{false, "[a-z]+ingq"}}) {
    if (::truncate(big_.c_str(), std::int64_t{1} << 40) != 0) FAIL() << std::strerror(errno);
    if (cached) {
      std::ifstream in(big_, std::ios::binary);
      char byte = 0;
      for (int i = 0; i < 32; ++i) {
        in.seekg((std::int64_t{1} << 40) / 32 * i);
        in.read(&byte, 1);
      }
    }
    Process p({"--no-progress", pattern, big_});
    ASSERT_TRUE(p.WaitUntilCatching(60s));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(::truncate(big_.c_str(), std::int64_t{1} << 20), 0);
    const Result r = p.Finish({}, 60s);
    EXPECT_EQ(r.err, "rxsearch: " + big_ + ": Stream read error\n")
        << pattern << (cached ? ", cached" : "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// What a shell command prints on standard output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The bar as a terminal shows it: tmux runs the tool in a pane 100 columns
// wide, where standard error is a terminal and the input is large, so the
// bar is drawn without -p.  The screen holds one line "PCT% [....] NAME";
// after Ctrl-C the line is cleared and the tool has exited with 130.  The
// screen is kept in rxsearch_bar_screen.txt (the test's working folder).
// The exit status comes from the exit_status helper: tmux may mark the pane
// dead before it has collected the status, and then never shows one.
TEST_F(RxsearchInterruptTest, TheBarDrawsOneTerminalLineAndCtrlCClearsIt) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  const std::string tmux = "tmux -f /dev/null -L rxsearch_test_" + std::to_string(::getpid()) + " ";
  const std::string status_file = Path("bar_status");
  std::system((tmux + "new-session -d -x 100 -y 5 -s bar \"exec env LC_ALL=C '" + EXIT_STATUS_PATH +
               "' '" + status_file + "' '" + kTool + "' x '" + big_ +
               "'\" \\; set-option -t bar remain-on-exit on")
                  .c_str());
  const auto screen = [&] { return Shell(tmux + "capture-pane -p -t bar"); };
  std::string shown;
  for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
    shown = screen();
    if (shown.find("% [") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  std::ofstream("rxsearch_bar_screen.txt") << shown;
  // The percentage is that of the bytes read when the screen was taken: a
  // busy machine may take it a little late.
  const std::string first_line = shown.substr(0, shown.find('\n'));
  EXPECT_TRUE(std::regex_match(first_line, std::regex(R"( {0,2}[0-9]{1,3}% \[#*\.*\] .*)")))
      << shown;
  EXPECT_EQ(first_line.size(), std::string("  0% [] ").size() + 33 + big_.size()) << shown;
  EXPECT_TRUE(first_line.ends_with("] " + big_)) << shown;
  Shell(tmux + "send-keys -t bar C-c");
  std::string ended;
  for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
    std::getline(std::ifstream(status_file), ended);
    if (!ended.empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(ended, "exited 130");
  // The screen is read once tmux has read all the pane's output.
  for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
    if (Shell(tmux + "display-message -p -t bar '#{pane_dead}'") == "1\n") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(screen().find('%'), std::string::npos) << "the bar was not cleared: " << screen();
  Shell(tmux + "kill-server");
}

TEST_F(RxsearchTest, InterruptWhileWaitingForStandardInputExitsWith130) {
  Process p({"x"});  // standard input stays open and empty
  ASSERT_TRUE(p.WaitUntilCatching(60s, /*asleep=*/true));
  p.Signal(SIGINT);
  const Result r = p.Finish({}, 60s);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace

// Fuzz target: the rxsearch command line, run in process.  The input is
// the words of a command line and the bytes of standard input, separated
// by NUL bytes (the last part is standard input).  The tool must answer
// with a status from its list and never crash, leak or hang.
//
// The run is sandboxed: it works in a scratch folder holding a text file,
// a stored form and a subfolder, and any word holding "/" or ".." is
// dropped, so no file outside the folder is named, and -r walks only the
// folder (a word ".." once let -r walk the whole temporary folder, large
// files and all, past the run's time limit).
// Standard input is a memory file (streamed) or, when the first byte is
// odd, a pipe (searched forward-only, spooled for -n, -o, --all and
// --count); both are small.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Run.h"

namespace {

constexpr std::size_t kMaxWords = 16;
constexpr std::size_t kMaxInput = 4096;  // fits a pipe's buffer: written before the run

void MakeSandbox() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fuzz_rxsearch." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "first line\nsecond needle\n";
  std::ofstream(dir / "sub" / "b.txt") << "xaab";
  std::ofstream(dir / "f.form") << "object F: TRegularExpression\n"
                                   "  CaseSensitive = True\n"
                                   "  RegularExpression = 'a+b'\n"
                                   "end\n";
  std::filesystem::current_path(dir);
}

// An fd holding `bytes` for standard input.
int StandardInput(std::string_view bytes, bool pipe) {
  if (pipe) {
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    ::close(ends[1]);
    return ends[0];
  }
  const int fd = ::memfd_create("stdin", 0);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    MakeSandbox();
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words;
  std::size_t at = 0;
  for (std::size_t nul = text.find('\0'); nul != std::string_view::npos && words.size() < kMaxWords;
       nul = text.find('\0', at)) {
    words.emplace_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  const std::string_view input = text.substr(std::min(at, text.size())).substr(0, kMaxInput);
  std::vector<const char*> args;
  for (const std::string& word : words)
    if (word.find('/') == std::string::npos && word.find("..") == std::string::npos)
      args.push_back(word.c_str());

  rxsearch::StringSink out(1 << 16);
  rxsearch::StringSink err(1 << 16);
  const int fd = StandardInput(input, size > 0 && (data[0] & 1) != 0);
  const rxsearch::RunContext context{out, err, fd, size > 1 && (data[1] & 1) != 0, false};
  const int status = rxsearch::Run(args, context);
  ::close(fd);
  if (status != 0 && status != 1 && status != 2) std::abort();
  if (status == 2 && err.Text().find("rxsearch: ") == std::string::npos) std::abort();  // told
  return 0;
}

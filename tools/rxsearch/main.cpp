// rxsearch: prints where a pattern first matches in files, standard input
// or texts, searching with the TRegularExpression component.
//
// main sets up the process around Run (Run.h): the locale's character set
// (for case on UTF-8 text), SIGPIPE, and the quiet end when standard output
// is closed by its reader.  Exit status: 0 when some input matched, 1 when
// none did, 2 after any error, 130 after Ctrl-C; killed by SIGPIPE when
// the output's reader went away.
#include <langinfo.h>
#include <malloc.h>

#include <unistd.h>
#include <clocale>
#include <csignal>
#include <cstring>
#include <span>

#include "Run.h"

int main(int argc, char** argv) {
  // Only the character set of the locale matters (nothing else is
  // localised), and only to tell UTF-8 text.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // A write to a closed pipe fails with EPIPE instead of killing the tool
  // mid-line; Run then stops and main ends the process by SIGPIPE below.
  std::signal(SIGPIPE, SIG_IGN);

  // The component takes a block buffer of up to 1 MiB for every stream it
  // searches.  Above glibc's mmap threshold each would be a fresh mapping,
  // faulted in page by page for every file (2 000 files of 512 KiB: 258 000
  // page faults); from the heap, the pages freed by one search serve the
  // next.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);

  rxsearch::FdSink out(STDOUT_FILENO);
  rxsearch::FdSink err(STDERR_FILENO);
  const rxsearch::RunContext context{out, err, STDIN_FILENO, utf8, true};
  const std::span<const char* const> all(argv, static_cast<std::size_t>(argc));
  const int status = rxsearch::Run(all.subspan(1), context);
  if (status == rxsearch::kOutputClosed) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  return status;
}

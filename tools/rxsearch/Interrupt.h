// Ctrl-C: how SIGINT stops the tool.
//
// A progress handler is called for every start position the component
// tries, which costs several times the search itself once the search is
// fast (a 256 MiB file: 0.4 s without a handler, 2.1 s with one that only
// reads an atomic flag).  So the tool installs a progress handler only when
// it shows progress (bar or trace), and Ctrl-C works in one of two ways:
//
// - kRefuse, when searches run with a progress handler: the SIGINT handler
//   only sets a lock-free atomic flag; every progress handler answers false
//   once it is set, so the component itself ends each search at its next
//   report and returns normally, and the tool exits with status 130.
// - kExit, when searches run without a handler (the fast path): nothing in
//   the search looks at a flag, so the SIGINT handler ends the process at
//   once with _exit(130).  That is safe here: the tool holds nothing that
//   the system does not release, writes no files, and writes its output
//   with write(2) a whole line at a time, so no buffered output is lost.
//
// The handler is installed with SA_RESETHAND, so a second Ctrl-C ends the
// process at once should something not come back, and without SA_RESTART,
// so a read of standard input that waits for data returns EINTR and the
// reader can give up.  Only the main thread takes the signal: the worker
// threads are started with SIGINT blocked (BlockInterruptInThisThread
// around their creation).
#pragma once

#include <csignal>

namespace rxsearch {

/// What SIGINT does.
enum class InterruptMode { kRefuse, kExit };

/// Installs the SIGINT handler.
void InstallInterruptHandler(InterruptMode mode);
/// True once SIGINT has arrived (kRefuse).
bool InterruptRequested();
/// The exit status after an interruption (128 + SIGINT).
inline constexpr int kInterruptedStatus = 130;

/// Blocks SIGINT in the calling thread for its lifetime; threads created
/// meanwhile inherit the blocked mask.  The destructor restores the mask.
class BlockInterruptInThisThread {
 public:
  BlockInterruptInThisThread();
  ~BlockInterruptInThisThread();
  BlockInterruptInThisThread(const BlockInterruptInThisThread&) = delete;
  BlockInterruptInThisThread& operator=(const BlockInterruptInThisThread&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace rxsearch

// Ctrl-C: a flag set by the SIGINT handler and read by the progress handlers.
//
// The signal handler only stores into a lock-free atomic, which is safe in
// a signal handler.  Every search runs with a progress handler that answers
// false once the flag is set, so the component itself ends the search at
// its next report, releasing everything on its ordinary return path; the
// tool then exits with status 130.  The handler is installed with
// SA_RESETHAND, so a second Ctrl-C ends the process at once in case
// something does not come back.  It is installed without SA_RESTART, so a
// read of standard input that waits for data returns EINTR and the reader
// can give up.  Only the main thread takes the signal: the worker threads
// are started with SIGINT blocked (BlockInterruptInThisThread around
// their creation).
#pragma once

#include <signal.h>

namespace rxsearch {

/// Installs the SIGINT handler.
void InstallInterruptHandler();
/// True once SIGINT has arrived.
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

// The SIGINT flag and its two handlers.
#include "Interrupt.h"

#include <unistd.h>

#include <atomic>

namespace rxsearch {
namespace {

// SIGINT either sets a flag that searches poll or ends the process, depending on the mode last
// installed.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void SetInterruptFlag(int /*signal*/) { g_interrupted.store(true); }

// _exit may be called from a signal handler; exit would run atexit handlers and static destructors
// there.
extern "C" void ExitInterrupted(int /*signal*/) { _exit(kInterruptedStatus); }

}  // namespace

void InstallInterruptHandler(InterruptMode mode) {
  struct sigaction action {};
  action.sa_handler = mode == InterruptMode::kExit ? ExitInterrupted : SetInterruptFlag;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting read returns EINTR
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() { return g_interrupted.load(std::memory_order_relaxed); }

BlockInterruptInThisThread::BlockInterruptInThisThread() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

BlockInterruptInThisThread::~BlockInterruptInThisThread() {
  // Restoring the whole mask, not just unblocking, keeps SIGINT blocked if it was so before.
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace rxsearch

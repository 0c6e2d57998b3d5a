// The SIGINT flag and its handler.
#include "Interrupt.h"

#include <atomic>

namespace rxsearch {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted.store(true); }

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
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
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace rxsearch

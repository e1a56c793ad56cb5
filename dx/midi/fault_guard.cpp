// The fault guard: a SIGSEGV or SIGBUS inside a guarded call jumps back out of it.
#include "dx/midi/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <mutex>

namespace dx {
namespace {

thread_local sigjmp_buf* guardedJump = nullptr;
struct sigaction previousSegv {
}, previousBus{};

void onFault(int signal, siginfo_t* info, void* context) {
  // The handler does not block the fault (SA_NODEFER), so the jump leaves the mask as it was.
  if (sigjmp_buf* jump = guardedJump) siglongjmp(*jump, 1);
  // Not a guarded call: whatever handled the fault before us (the sanitizer's report, or the
  // default end of the process, once the faulting instruction runs again).
  const struct sigaction& previous = signal == SIGSEGV ? previousSegv : previousBus;
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    sigaction(signal, &previous, nullptr);
  }
}

void installOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
  });
}

}  // namespace

bool dxrunguarded(void (*work)(void*), void* data) {
  installOnce();
  sigjmp_buf* const outer = guardedJump;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {  // no signal mask saved: cheap enough for every MIDI message
    guardedJump = outer;
    return false;
  }
  guardedJump = &jump;
  work(data);
  guardedJump = outer;
  return true;
}

}  // namespace dx

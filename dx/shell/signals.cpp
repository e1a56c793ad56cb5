// The quit signals: a flag for the pump, and a deadline after which the process ends by itself.
#include "dx/shell/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace dx {
namespace {

constexpr unsigned graceSeconds = 2;

volatile sig_atomic_t received = 0;  // the first quit signal's number
std::atomic<bool> pumpAlive{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

// Ends the process as the signal's default action does, so the parent sees what ended it.
// Nothing else runs: a record being written keeps its old file (its new one is put in place by
// a rename).
[[noreturn]] void endBy(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void onQuitSignal(int signal) {
  // A second signal, or nobody to ask: at once.
  if (received != 0 || !pumpAlive.load()) endBy(signal);
  received = signal;
  alarm(graceSeconds);
}

void onGraceOver(int) { endBy(received != 0 ? received : SIGTERM); }

void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void dxcatchquitsignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  handle(SIGINT, onQuitSignal);
  handle(SIGTERM, onQuitSignal);
  handle(SIGALRM, onGraceOver);
}

bool dxquitsignalled() { return received != 0; }

void dxsetpumpalive(bool alive) { pumpAlive.store(alive); }

}  // namespace dx

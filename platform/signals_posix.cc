// Interrupts and the other signals on POSIX.
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

// The interrupts that end a run.
static const int INTERRUPTS[] = { SIGINT, SIGTERM, SIGHUP };

static sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : INTERRUPTS) {
    sigaddset(&set, signal_number);
  }
  return set;
}

void catch_interrupts(void (*on_interrupt)(int)) {
  for (int signal_number : INTERRUPTS) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the run (nohup, a background job)
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();  // one interrupt at a time
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

void hold_interrupts() {
  sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts() {
  sigset_t set = interrupt_set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The signal's default action, taken as soon as it is no longer blocked.
void end_by_interrupt(int interrupt) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(interrupt, &action, nullptr);
  raise(interrupt);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, interrupt);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + interrupt);  // not reached: the signal ends the process
}

static void (*arithmetic_signal_handler)() = nullptr;

static void on_arithmetic_signal(int, siginfo_t*, void*) {
  arithmetic_signal_handler();
}

void catch_arithmetic_signal(void (*on_signal)()) {
  arithmetic_signal_handler = on_signal;
  struct sigaction action {};
  action.sa_sigaction = on_arithmetic_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

static struct sigaction saved_file_size_action {};

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved_file_size_action);
}

void restore_file_size_signal() {
  sigaction(SIGXFSZ, &saved_file_size_action, nullptr);
}

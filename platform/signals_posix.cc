// Interrupts and the other signals on POSIX. The masks are those of the
// calling thread (pthread_sigmask): the process has threads.
#include "platform/platform.h"
#include "platform/signal_list_posix.h"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

// The interrupts: the terminating signals that a shell, a terminal or a
// supervisor sends (SIGQUIT, which would dump a core, included), and
// SIGPIPE (a reader that left, or kill). The one list of them.
static const int INTERRUPTS[] = { SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE };

sigset_t abnormal_end_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : INTERRUPTS) {
    sigaddset(&set, signal_number);
  }
  sigaddset(&set, SIGFPE);
  return set;
}

// No SA_RESTART: a write that blocks when the signal comes returns (EINTR,
// or the bytes it wrote), so that the interrupted thread learns at once
// that the run ends.
static void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = abnormal_end_signals();  // one end at a time
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

void catch_interrupts(void (*on_interrupt)(int)) {
  for (int signal_number : INTERRUPTS) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the run (nohup, a background job)
    }
    install(signal_number, on_interrupt);
  }
}

static thread_local int hold_depth = 0;

void hold_interrupts() {
  if (hold_depth++ == 0) {
    sigset_t set = abnormal_end_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
}

void release_interrupts() {
  if (--hold_depth == 0) {
    sigset_t set = abnormal_end_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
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
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + interrupt);  // not reached: the signal ends the process
}

static void (*arithmetic_signal_handler)() = nullptr;

static void on_arithmetic_signal(int) {
  arithmetic_signal_handler();
}

void catch_arithmetic_signal(void (*on_signal)()) {
  arithmetic_signal_handler = on_signal;
  install(SIGFPE, on_arithmetic_signal);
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

static volatile sig_atomic_t writes_expired = 0;

// SIGALRM is the timer's from here: the run is ending already.
static void on_write_limit(int) {
  writes_expired = 1;
}

void limit_blocking_writes(int milliseconds) {
  struct sigaction action {};
  action.sa_handler = on_write_limit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // the blocked write returns
  sigaction(SIGALRM, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Again every few milliseconds after the first time, so that a write
  // that starts after it still returns.
  struct itimerval timer {};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  timer.it_interval.tv_usec = 5000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

bool blocking_writes_expired() {
  return writes_expired != 0;
}

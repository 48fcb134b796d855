// The abnormal ends: the arithmetic exception report and the immediate exit
// with status 3, and the end by an interrupt. Both save the kept output's
// complete lines first. Everything here runs from a signal handler, so it
// uses only async-signal-safe calls (write, ftruncate, sigaction,
// sigprocmask, raise, _exit).
#include "arith/arith.h"

#include <signal.h>
#include <unistd.h>

static int kept_fd = -1;
static const char* kept_bytes = nullptr;
static const std::atomic<std::size_t>* kept_length = nullptr;

void keep_on_abnormal_end(int fd, const char* bytes,
                          const std::atomic<std::size_t>* length) {
  hold_interrupts();  // an interrupt sees the registration whole
  kept_fd = fd;
  kept_bytes = bytes;
  kept_length = length;
  release_interrupts();
}

// Returns false when the system took only part of the bytes (or none).
static bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes the kept bytes; when the system refuses part of them (a full
// disk), cuts the file back to where they began, so that it never ends in
// a partial record.
static void write_kept() {
  off_t start = lseek(kept_fd, 0, SEEK_CUR);
  if (!write_all(kept_fd, kept_bytes,
                 kept_length->load(std::memory_order_acquire)) &&
      start >= 0) {
    if (ftruncate(kept_fd, start) != 0) {
      // the report still follows
    }
  }
}

template <std::size_t N>
static void write_literal(const char (&text)[N]) {
  if (!write_all(STDERR_FILENO, text, N - 1)) {
    // standard error is gone: the exit status still tells
  }
}

void report_arithmetic_exception(exception_kind kind) {
  if (in_trial()) {
    abandon_trial();  // done again in order, where it reports
  }
  if (kept_bytes != nullptr) {
    write_kept();
  }
  switch (kind) {
  case EXC_ZERO_DIVIDE:
    write_literal("Floating point error: Divide by 0.\r\n");
    break;
  case EXC_OVERFLOW:
    write_literal("Floating point error: Overflow.\r\n");
    break;
  default:
    write_literal("Floating point error: Domain.\r\n");
    break;
  }
  terminate_abnormally();
}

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

// Saves the complete lines, then ends the process by the same signal: its
// default action, taken as soon as it is no longer blocked.
static void on_interrupt(int signal_number) {
  if (kept_bytes != nullptr) {
    write_kept();
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal_number);  // not reached: the signal ends the process
}

void end_on_interrupts() {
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

void terminate_abnormally() {
  write_literal("Abnormal program termination\r\n");
  _exit(STATUS_ABNORMAL);
}

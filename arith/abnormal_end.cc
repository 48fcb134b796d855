// The abnormal ends: the arithmetic exception report and the immediate exit
// with status 3, and the end by an interrupt. Each first has the kept
// output saved by its owner. Whatever starts an end (an exception found
// by the program, a SIGFPE sent from outside, an interrupt; on Windows a
// console event on a thread of its own) claims it with one atomic
// exchange, so that exactly one end runs and saves the output exactly
// once. While the owner of that output changes or writes it, an end that
// comes waits: it is recorded, and the owner carries it out as soon as its
// output is whole again. Everything here may run from a signal handler, so
// it uses only calls that are safe there (the platform's writes, cuts,
// timers and ends: write, ftruncate, setitimer, sigaction, sigprocmask,
// raise, _exit on POSIX).
#include "arith/abnormal_end.h"

#include <atomic>

#include "arith/arith.h"
#include "platform/exit_status.h"
#include "platform/platform.h"

namespace {

// Who has the kept output: nobody, its owner (changing or writing it), or
// the one end that runs.
enum output_owner : int {
  OUTPUT_FREE = 0,
  OUTPUT_OWNER = 1,
  OUTPUT_ENDING = 2,
};

// An end recorded while the owner had the output: NO_END, an interrupt's
// number (on Windows the console event's, from 0), or ENDING_BY_SIGFPE.
constexpr int NO_END = -2;
constexpr int ENDING_BY_SIGFPE = -1;

}  // namespace

static void (*save_kept_output)(end_cause cause) = nullptr;
static std::atomic<int> output_claim{ OUTPUT_FREE };
static std::atomic<int> waiting_end{ NO_END };
// How deep the owner is in its output sections (its thread only).
static int owner_depth = 0;

void keep_on_abnormal_end(void (*save)(end_cause cause)) {
  save_kept_output = save;
  if (save == nullptr) {
    // A run that is over (or, in the fuzzer, the next run in the same
    // process) starts with nothing claimed.
    owner_depth = 0;
    waiting_end.store(NO_END);
    output_claim.store(OUTPUT_FREE);
  }
}

// Another thread ends the process (Windows' console event): this one only
// waits for that.
[[noreturn]] static void wait_for_the_end() {
  for (;;) {
    pause_briefly();
  }
}

[[noreturn]] static void carry_out(int ending);

void enter_output_section() {
  if (owner_depth++ > 0) {
    return;
  }
  int expected = OUTPUT_FREE;
  if (!output_claim.compare_exchange_strong(expected, OUTPUT_OWNER)) {
    wait_for_the_end();
  }
}

void leave_output_section() {
  if (--owner_depth > 0) {
    return;
  }
  output_claim.store(OUTPUT_FREE);
  int ending = waiting_end.load();
  if (ending != NO_END) {
    int expected = OUTPUT_FREE;
    if (!output_claim.compare_exchange_strong(expected, OUTPUT_ENDING)) {
      wait_for_the_end();
    }
    carry_out(ending);
  }
}

bool abnormal_end_waiting() {
  return waiting_end.load() != NO_END;
}

// Claims the end; false when another one has it.
static bool claim_end() {
  int expected = OUTPUT_FREE;
  return output_claim.compare_exchange_strong(expected, OUTPUT_ENDING);
}

// Returns false when the system took only part of the bytes (or none).
static bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    long written = write_bytes(fd, bytes, count);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

template <std::size_t N>
static void write_literal(const char (&text)[N]) {
  if (!write_all(STANDARD_ERROR, text, N - 1)) {
    // standard error is gone: the exit status still tells
  }
}

[[noreturn]] static void report_and_terminate(exception_kind kind) {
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

// The claimed end: the kept output saved, then the report and status 3, or
// the end by the interrupt.
[[noreturn]] static void carry_out(int ending) {
  hold_interrupts();  // never released: nothing comes after this end
  if (ending == ENDING_BY_SIGFPE) {
    if (save_kept_output != nullptr) {
      save_kept_output(END_BY_EXCEPTION);
    }
    report_and_terminate(EXC_INVALID);
  }
  if (save_kept_output != nullptr) {
    save_kept_output(END_BY_INTERRUPT);
  }
  end_by_interrupt(ending);
}

void report_arithmetic_exception(exception_kind kind) {
  if (in_trial()) {
    abandon_trial();  // done again in order, where it reports
  }
  hold_interrupts();  // an interrupt must not cut the report short
  // Claimed already: by another thread's end (a console event on Windows),
  // which this one waits for; or by this thread in an output section,
  // where nothing computes, so that it cannot happen.
  if (!claim_end() && output_claim.exchange(OUTPUT_ENDING) == OUTPUT_ENDING) {
    wait_for_the_end();
  }
  if (save_kept_output != nullptr) {
    save_kept_output(END_BY_EXCEPTION);
  }
  report_and_terminate(kind);
}

// An interrupt or an outside SIGFPE: ends the run now, or, while the owner
// has the output, is recorded for the owner to carry out (the first one
// wins) and returns.
static void on_abnormal_signal(int ending) {
  if (claim_end()) {
    carry_out(ending);
  }
  int none = NO_END;
  if (!waiting_end.compare_exchange_strong(none, ending)) {
    // one is recorded already
  }
  // The owner may have left its section meanwhile (another thread).
  if (claim_end()) {
    carry_out(waiting_end.load());
  }
}

static void on_interrupt(int interrupt) {
  on_abnormal_signal(interrupt);
}

void end_on_interrupts() {
  catch_interrupts(on_interrupt);
}

void end_on_outside_sigfpe() {
  on_abnormal_signal(ENDING_BY_SIGFPE);
}

void terminate_abnormally() {
  write_literal("Abnormal program termination\r\n");
  end_process_now(STATUS_ABNORMAL);
}

// The abnormal ends: the arithmetic exception report and the immediate exit
// with status 3, and the end by an interrupt. Each first has the kept
// output saved by its owner.
//
// One atomic word says everything the ends share. A signal's handler (on
// Windows the console's thread) only records its end in it and returns;
// the owner of the kept output (the thread that writes the data file)
// carries the end out at its next safe point, where the output is whole.
// The owner never competes with a handler for the output, as a handler
// never touches it. What starts an end marks the word ENDING in the same
// atomic step, so that exactly one end runs and saves the output once.
// Only while nothing is kept does a handler end the run itself; what it
// then calls is safe there (write, sigaction, pthread_sigmask, raise,
// _exit on POSIX).
#include "arith/abnormal_end.h"

#include <atomic>

#include "arith/arith.h"
#include "platform/exit_status.h"
#include "platform/platform.h"

namespace {

// The word's parts. The low byte is the recorded end: none, an interrupt's
// number + 1 (on Windows the console event's, from 0), or the outside
// SIGFPE.
constexpr int RECORDED_MASK = 0xFF;
constexpr int RECORDED_SIGFPE = 0xFF;
// An owner keeps output and carries recorded ends out.
constexpr int DEFERRED = 0x100;
// An end runs: nothing else may start one.
constexpr int ENDING = 0x200;

}  // namespace

// Written by the handlers and by the owner, always with one atomic step.
static std::atomic<int> end_word{ 0 };
static_assert(std::atomic<int>::is_always_lock_free,
              "the handlers change the word");
// The owner's; a handler never calls it.
static void (*save_kept_output)(end_cause cause) = nullptr;

// Another thread ends the process (Windows' console event): this one only
// waits for that.
[[noreturn]] static void wait_for_the_end() {
  for (;;) {
    pause_briefly();
  }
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

// The end that the word marks ENDING for: the kept output saved (by its
// owner only), then the report and status 3, or the end by the interrupt.
[[noreturn]] static void carry_out(int recorded, bool save) {
  hold_interrupts();  // never released: nothing comes after this end
  save = save && save_kept_output != nullptr;
  if (recorded == RECORDED_SIGFPE) {
    if (save) {
      save_kept_output(END_BY_EXCEPTION);
    }
    report_and_terminate(EXC_INVALID);
  }
  if (save) {
    save_kept_output(END_BY_INTERRUPT);
  }
  end_by_interrupt(recorded - 1);
}

void keep_on_abnormal_end(void (*save)(end_cause cause)) {
  if (save != nullptr) {
    save_kept_output = save;
    int word = end_word.fetch_or(DEFERRED);
    if ((word & ENDING) != 0) {
      wait_for_the_end();  // a handler's end, begun before (Windows)
    }
    return;
  }
  int word = end_word.load();
  int next = 0;
  do {
    // A recorded end that no one carries out yet is this thread's.
    bool waiting = (word & RECORDED_MASK) != 0 && (word & ENDING) == 0;
    next = waiting ? (word | ENDING) & ~DEFERRED : 0;
  } while (!end_word.compare_exchange_weak(word, next));
  if (next != 0) {
    carry_out(word & RECORDED_MASK, false);  // the output is closed
  }
  save_kept_output = nullptr;
}

bool abnormal_end_recorded() {
  return (end_word.load(std::memory_order_relaxed) & RECORDED_MASK) != 0;
}

void carry_out_recorded_end() {
  int word = end_word.fetch_or(ENDING);
  // Only the owner marks an end recorded while it keeps output.
  carry_out(word & RECORDED_MASK, true);
}

void report_arithmetic_exception(exception_kind kind) {
  if (in_trial()) {
    abandon_trial();  // done again in order, where it reports
  }
  hold_interrupts();  // an interrupt must not cut the report short
  int word = end_word.load();
  do {
    if ((word & ENDING) != 0) {
      wait_for_the_end();  // another thread's end (a console event)
    }
  } while (!end_word.compare_exchange_weak(word, word | ENDING));
  if ((word & RECORDED_MASK) != 0) {
    carry_out(word & RECORDED_MASK, true);  // the recorded end came first
  }
  if (save_kept_output != nullptr) {
    save_kept_output(END_BY_EXCEPTION);
  }
  report_and_terminate(kind);
}

// A signal's end: recorded for the owner (the first one stands; one that
// comes while an end runs is dropped), or, while nothing is kept, carried
// out here and now.
static void on_abnormal_signal(int recorded) {
  int word = end_word.load();
  int next = 0;
  do {
    if ((word & (RECORDED_MASK | ENDING)) != 0) {
      return;
    }
    next = word | recorded | ((word & DEFERRED) != 0 ? 0 : ENDING);
  } while (!end_word.compare_exchange_weak(word, next));
  if ((next & ENDING) != 0) {
    carry_out(recorded, false);
  }
}

static void on_interrupt(int interrupt) {
  on_abnormal_signal(interrupt + 1);
}

void end_on_interrupts() {
  catch_interrupts(on_interrupt);
}

void end_on_outside_sigfpe() {
  on_abnormal_signal(RECORDED_SIGFPE);
}

void terminate_abnormally() {
  write_literal("Abnormal program termination\r\n");
  end_process_now(STATUS_ABNORMAL);
}

// The abnormal ends: the arithmetic exception report and the immediate exit
// with status 3, and the end by an interrupt. Both save the kept output's
// complete lines first. Everything here runs from a signal handler, so it
// uses only calls that are safe there (the platform's writes, cuts and
// ends: write, ftruncate, sigaction, sigprocmask, raise, _exit on POSIX).
#include "arith/arith.h"

#include "platform/platform.h"

static int kept_fd = -1;
static const kept_run* kept_runs = nullptr;
static const std::atomic<int>* kept_count = nullptr;

void keep_on_abnormal_end(int fd, const kept_run* runs,
                          const std::atomic<int>* count) {
  hold_interrupts();  // an interrupt sees the registration whole
  kept_fd = fd;
  kept_runs = runs;
  kept_count = count;
  release_interrupts();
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

// Writes the kept runs; when the system refuses part of them (a full
// disk), cuts the file back to where they began, so that it never ends in
// a partial record.
static void write_kept() {
  std::int64_t start = file_offset(kept_fd);
  int count = kept_count->load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    const kept_run& run = kept_runs[i];
    if (!write_all(kept_fd, run.bytes.load(std::memory_order_acquire),
                   run.length.load(std::memory_order_acquire))) {
      if (start >= 0 && !cut_file(kept_fd, start)) {
        // the report still follows
      }
      return;
    }
  }
}

template <std::size_t N>
static void write_literal(const char (&text)[N]) {
  if (!write_all(STANDARD_ERROR, text, N - 1)) {
    // standard error is gone: the exit status still tells
  }
}

void report_arithmetic_exception(exception_kind kind) {
  if (in_trial()) {
    abandon_trial();  // done again in order, where it reports
  }
  if (kept_runs != nullptr) {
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

// Saves the complete lines, then ends the process as the interrupt does.
static void on_interrupt(int interrupt) {
  if (kept_runs != nullptr) {
    write_kept();
  }
  end_by_interrupt(interrupt);
}

void end_on_interrupts() {
  catch_interrupts(on_interrupt);
}

void terminate_abnormally() {
  write_literal("Abnormal program termination\r\n");
  end_process_now(STATUS_ABNORMAL);
}

// The abnormal end: the arithmetic exception report and the immediate exit
// with status 3. Everything here runs from the SIGFPE handler, so it uses
// write(2) and _exit(2) only.
#include "arith/arith.h"

#include <unistd.h>

static int kept_fd = -1;
static const char* kept_bytes = nullptr;
static const std::atomic<std::size_t>* kept_length = nullptr;

void keep_on_abnormal_end(int fd, const char* bytes,
                          const std::atomic<std::size_t>* length) {
  kept_fd = fd;
  kept_bytes = bytes;
  kept_length = length;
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

void terminate_abnormally() {
  write_literal("Abnormal program termination\r\n");
  _exit(STATUS_ABNORMAL);
}

// Data file writer: the program's own buffer over the system's writes.
// Lines go into the buffer whole, with their CR LF, and the buffer is
// registered with the abnormal end, so that an arithmetic exception still
// saves every complete line and never a partial one.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>

#include "arith/arith.h"
#include "messages/messages.h"
#include "platform/platform.h"

// Large enough that the writes cost little per line.
static constexpr std::size_t DATA_BUFFER_SIZE = 65536;

static char data_buffer[DATA_BUFFER_SIZE];
// End of the last complete line in data_buffer; read by the abnormal end.
static std::atomic<std::size_t> data_length{ 0 };
static int data_fd = -1;
// Bytes of the data file written out so far, all of them complete lines.
static std::int64_t data_written = 0;
static bool data_is_device = false;
static const char* data_name = "";

[[noreturn]] static void refuse_write() {
  refuse_with_text(MSG_CANNOT_WRITE, data_name);
}

// A write the system refused part of would leave a partial line at the
// end of the file: cut the file back to the last complete line before
// reporting the failure.
[[noreturn]] static void refuse_after_partial_write(std::size_t done) {
  std::size_t complete = done;
  while (complete > 0 && data_buffer[complete - 1] != '\n') {
    --complete;
  }
  if (!data_is_device) {
    if (!cut_file(data_fd,
                  data_written + static_cast<std::int64_t>(complete))) {
      // nothing more can be done; the failure is reported either way
    }
  }
  data_length.store(0, std::memory_order_release);
  release_interrupts();  // held by write_out() until the file is cut back
  refuse_write();
}

// An interrupt waits until the buffer is out and emptied: it would
// otherwise cut the write short, or write the same lines again.
static void write_out() {
  const std::size_t length = data_length.load(std::memory_order_relaxed);
  std::size_t done = 0;
  hold_interrupts();
  while (done < length) {
    long written = write_bytes(data_fd, data_buffer + done, length - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      refuse_after_partial_write(done);
    }
    done += static_cast<std::size_t>(written);
  }
  data_written += static_cast<std::int64_t>(length);
  data_length.store(0, std::memory_order_release);
  release_interrupts();
}

bool open_data_file(const char* name) {
  data_name = name;
  data_length.store(0, std::memory_order_relaxed);
  data_written = 0;
  data_fd = create_output_file(name);
  if (data_fd < 0) {
    return false;
  }
  data_is_device = is_character_device(data_fd);
  keep_on_abnormal_end(data_fd, data_buffer, &data_length);
  return true;
}

std::size_t format_data_line(double x, double y, char* out) {
  char* p = out;
  std::size_t x_length = format_number_field(x, p);
  char* x_field = p;
  p += x_length;
  *p++ = ' ';
  if (bits_of(y) == bits_of(x)) {
    std::memcpy(p, x_field, x_length);  // the formula X, or a fixed point
    p += x_length;
  } else {
    p += format_number_field(y, p);
  }
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

void append_data_line(double x, double y) {
  std::size_t length = data_length.load(std::memory_order_relaxed);
  if (DATA_BUFFER_SIZE - length < DATA_LINE_MAX) {
    write_out();
    length = 0;
  }
  length += format_data_line(x, y, data_buffer + length);
  data_length.store(length, std::memory_order_release);
  if (data_is_device) {
    write_out();  // a device shows each line as soon as it is complete
  }
}

void append_formatted_lines(const char* text, const std::uint32_t* ends,
                            int count) {
  int done = 0;
  std::uint32_t start = 0;
  while (done < count) {
    std::size_t length = data_length.load(std::memory_order_relaxed);
    if (DATA_BUFFER_SIZE - length < DATA_LINE_MAX) {
      write_out();
      length = 0;
    }
    // The lines that go in before the buffer is written out: while the
    // room before a line holds the longest line (one at a time to a
    // device).
    int last = done;
    std::size_t room = DATA_BUFFER_SIZE - length;
    do {
      room -= ends[last] - (last == 0 ? 0 : ends[last - 1]);
      ++last;
    } while (!data_is_device && last < count && room >= DATA_LINE_MAX);
    std::uint32_t end = ends[last - 1];
    std::memcpy(data_buffer + length, text + start, end - start);
    data_length.store(length + (end - start), std::memory_order_release);
    if (data_is_device) {
      write_out();
    }
    done = last;
    start = end;
  }
}

void close_data_file() {
  write_out();
  keep_on_abnormal_end(-1, nullptr, nullptr);
  int fd = data_fd;
  data_fd = -1;
  if (!close_file(fd)) {
    refuse_write();
  }
}

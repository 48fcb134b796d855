// Data file writer: the program's own buffer over the system's writes.
// Lines go in whole, with their CR LF, and what is not yet written out is
// registered with the abnormal end, so that an arithmetic exception still
// saves every complete line and never a partial one.
//
// The pending output is a list of runs: the buffer's lines, then lines
// that the parallel sweep formatted in its chunks, held where they are
// instead of copied. A write takes all the runs at once (writev), at the
// same byte boundaries as a buffer that held every line itself.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>

#include "arith/arith.h"
#include "messages/messages.h"
#include "platform/platform.h"

// Large enough that the writes cost little per line.
static constexpr std::size_t DATA_BUFFER_SIZE = WRITE_RUNS_MOST;
// Runs in all, the buffer's among them: a buffer's worth of a long
// table's lines lies in one to three chunks. When they are all in use,
// the held lines are copied into the buffer.
static constexpr int MOST_RUNS = 16;

static char data_buffer[DATA_BUFFER_SIZE];
// runs[0] is the buffer up to the end of its last complete line; the runs
// after it are held lines. Read by the abnormal end.
static kept_run runs[MOST_RUNS];
static std::atomic<int> run_count{ 1 };
// Bytes in all the runs.
static std::size_t pending_length = 0;
// Bytes of the data file written out so far, all of them complete lines.
static std::int64_t data_written = 0;
// Bytes appended so far.
static std::int64_t data_appended = 0;
static int data_fd = -1;
static bool data_is_device = false;
static const char* data_name = "";

static std::size_t buffered() {
  return runs[0].length.load(std::memory_order_relaxed);
}

[[noreturn]] static void refuse_write() {
  refuse_with_text(MSG_CANNOT_WRITE, data_name);
}

// The byte at an offset into the pending runs.
static char pending_byte(std::size_t offset) {
  for (int i = 0;; ++i) {
    std::size_t length = runs[i].length.load(std::memory_order_relaxed);
    if (offset < length) {
      return runs[i].bytes.load(std::memory_order_relaxed)[offset];
    }
    offset -= length;
  }
}

// Empties the runs: everything in them is written out, or given up.
static void forget_runs() {
  run_count.store(1, std::memory_order_release);
  runs[0].length.store(0, std::memory_order_release);
  pending_length = 0;
}

// A write the system refused part of would leave a partial line at the
// end of the file: cut the file back to the last complete line before
// reporting the failure.
[[noreturn]] static void refuse_after_partial_write(std::size_t done) {
  std::size_t complete = done;
  while (complete > 0 && pending_byte(complete - 1) != '\n') {
    --complete;
  }
  if (!data_is_device) {
    if (!cut_file(data_fd,
                  data_written + static_cast<std::int64_t>(complete))) {
      // nothing more can be done; the failure is reported either way
    }
  }
  forget_runs();
  release_interrupts();  // held by write_out() until the file is cut back
  refuse_write();
}

// An interrupt waits until the runs are out and emptied: it would
// otherwise cut the write short, or write the same lines again.
static void write_out() {
  byte_run pieces[MOST_RUNS];
  int count = run_count.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    pieces[i] = { runs[i].bytes.load(std::memory_order_relaxed),
                  runs[i].length.load(std::memory_order_relaxed) };
  }
  std::size_t done = 0;
  int first = 0;  // the first run not written whole
  hold_interrupts();
  while (done < pending_length) {
    long written = write_runs(data_fd, pieces + first, count - first);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      refuse_after_partial_write(done);
    }
    done += static_cast<std::size_t>(written);
    for (std::size_t left = static_cast<std::size_t>(written); left > 0;) {
      std::size_t taken =
          left < pieces[first].length ? left : pieces[first].length;
      pieces[first].bytes += taken;
      pieces[first].length -= taken;
      left -= taken;
      if (pieces[first].length == 0) {
        ++first;
      }
    }
  }
  data_written += static_cast<std::int64_t>(pending_length);
  forget_runs();
  release_interrupts();
}

// The held lines go into the buffer (they always fit: a line is added
// only while the room after all the runs holds the longest one), so that
// their text may change and lines may follow in the buffer.
void settle_data_lines() {
  int count = run_count.load(std::memory_order_relaxed);
  if (count == 1) {
    return;
  }
  std::size_t length = buffered();
  for (int i = 1; i < count; ++i) {
    std::size_t run_length = runs[i].length.load(std::memory_order_relaxed);
    std::memcpy(data_buffer + length,
                runs[i].bytes.load(std::memory_order_relaxed), run_length);
    length += run_length;
  }
  hold_interrupts();  // the runs change place
  runs[0].length.store(length, std::memory_order_release);
  run_count.store(1, std::memory_order_release);
  release_interrupts();
}

bool open_data_file(const char* name) {
  data_name = name;
  runs[0].bytes.store(data_buffer, std::memory_order_relaxed);
  forget_runs();
  data_written = 0;
  data_appended = 0;
  data_fd = create_output_file(name);
  if (data_fd < 0) {
    return false;
  }
  data_is_device = is_character_device(data_fd);
  keep_on_abnormal_end(data_fd, runs, &run_count);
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
  settle_data_lines();  // the line follows them in the buffer
  if (DATA_BUFFER_SIZE - pending_length < DATA_LINE_MAX) {
    write_out();
  }
  std::size_t length = buffered();
  std::size_t line = format_data_line(x, y, data_buffer + length);
  runs[0].length.store(length + line, std::memory_order_release);
  pending_length += line;
  data_appended += static_cast<std::int64_t>(line);
  if (data_is_device) {
    write_out();  // a device shows each line as soon as it is complete
  }
}

// Holds length bytes of complete lines at text, after the runs.
static void hold_lines(const char* text, std::size_t length) {
  int count = run_count.load(std::memory_order_relaxed);
  const kept_run& last = runs[count - 1];
  std::size_t last_length = last.length.load(std::memory_order_relaxed);
  if (count > 1 &&
      last.bytes.load(std::memory_order_relaxed) + last_length == text) {
    runs[count - 1].length.store(last_length + length,
                                 std::memory_order_release);
  } else {
    if (count == MOST_RUNS) {
      settle_data_lines();
      count = 1;
    }
    runs[count].bytes.store(text, std::memory_order_relaxed);
    runs[count].length.store(length, std::memory_order_release);
    run_count.store(count + 1, std::memory_order_release);
  }
  pending_length += length;
  data_appended += static_cast<std::int64_t>(length);
}

void append_formatted_lines(const char* text, const std::uint32_t* ends,
                            int count) {
  int done = 0;
  std::uint32_t start = 0;
  while (done < count) {
    if (DATA_BUFFER_SIZE - pending_length < DATA_LINE_MAX) {
      write_out();
    }
    // The lines that go in before the runs are written out: while the
    // room before a line holds the longest line (one at a time to a
    // device).
    int last = done;
    std::size_t room = DATA_BUFFER_SIZE - pending_length;
    do {
      room -= ends[last] - (last == 0 ? 0 : ends[last - 1]);
      ++last;
    } while (!data_is_device && last < count && room >= DATA_LINE_MAX);
    std::uint32_t end = ends[last - 1];
    hold_lines(text + start, end - start);
    if (data_is_device) {
      write_out();
    }
    done = last;
    start = end;
  }
}

std::int64_t data_bytes_appended() {
  return data_appended;
}

// All but the held lines, which follow the buffer's.
std::int64_t data_bytes_settled() {
  return data_appended - static_cast<std::int64_t>(pending_length - buffered());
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

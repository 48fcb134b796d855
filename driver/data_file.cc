// Data file writer: the one owner of the data file's bytes. Lines go in
// whole, with their CR LF, and move from waiting (in the program's buffer,
// or held where the parallel sweep formatted them, in its chunks) to
// written. A write that the system takes only part of advances them by
// the bytes that went out, so that at every moment the pending lines are
// exactly what is still to be written, the rest of a line cut by the
// system first. The abnormal end (an arithmetic exception, a SIGFPE from
// outside, an interrupt) saves exactly that, once, and always from this
// writer's own thread: a signal's handler only records the end, and the
// writer carries it out at its next safe point (before it appends lines,
// and after each write, which a signal cuts short), where its lines are
// whole.
//
// The pending output is the buffer's lines, then the held runs of chunk
// lines. A write takes them all at once (writev), at the same byte
// boundaries as a buffer that held every line itself.
#include "driver/driver.h"

#include <cerrno>
#include <cstring>

#include "arith/abnormal_end.h"
#include "arith/arith.h"
#include "messages/messages.h"
#include "platform/platform.h"

// Large enough that the writes cost little per line.
static constexpr std::size_t DATA_BUFFER_SIZE = WRITE_RUNS_MOST;
// Held runs: a buffer's worth of a long table's lines lies in one to three
// chunks. When they are all in use, the held lines are copied into the
// buffer.
static constexpr int MOST_HELD_RUNS = 15;
// How long an interrupt lets the rest of the output wait for a pipe or a
// terminal that does not take it: the run must end promptly.
static constexpr int INTERRUPT_WRITE_MS = 100;

namespace {

// Complete lines held in a chunk: [next, end) is still to be written, from
// start on they were appended. `held` (the chunk's) is cleared once every
// line of its chunk is written or copied; only the run with the chunk's
// last lines has it.
struct held_run {
  const char* start;
  const char* next;
  const char* end;
  bool* held;
};

}  // namespace

static char data_buffer[DATA_BUFFER_SIZE];
// The buffer's lines: [buffer_out, buffer_end) is still to be written.
static std::size_t buffer_out = 0;
static std::size_t buffer_end = 0;
static held_run held_runs[MOST_HELD_RUNS];
static int held_first = 0;  // the first held run not written whole
static int held_count = 0;
// Bytes still to be written, of the buffer and the held runs.
static std::size_t pending_length = 0;

static int data_fd = -1;
// A terminal shows each line as soon as it is complete; every other file
// (the null device too) is written in blocks.
static bool data_is_terminal = false;
static bool data_is_file = false;      // a regular file: it can be cut back
static bool data_is_standard = false;  // the program's own standard output
static const char* data_name = "";

// The pending output as pieces for one write.
static int pending_pieces(byte_run* pieces) {
  int n = 0;
  std::size_t end = buffer_end;
  if (buffer_out < end) {
    pieces[n++] = { data_buffer + buffer_out, end - buffer_out };
  }
  for (int i = held_first; i < held_count; ++i) {
    const held_run& run = held_runs[i];
    pieces[n++] = { run.next, static_cast<std::size_t>(run.end - run.next) };
  }
  return n;
}

// Marks `count` bytes from the front of the pending output as written,
// releasing the chunks whose lines are all out. (pending_length, the
// writer's own count, is set again once everything is out.)
static void advance(std::size_t count) {
  std::size_t end = buffer_end;
  std::size_t in_buffer = end - buffer_out;
  std::size_t taken = count < in_buffer ? count : in_buffer;
  buffer_out += taken;
  count -= taken;
  while (count > 0) {
    held_run& run = held_runs[held_first];
    std::size_t left = static_cast<std::size_t>(run.end - run.next);
    taken = count < left ? count : left;
    run.next += taken;
    count -= taken;
    if (run.next == run.end) {
      if (run.held != nullptr) {
        *run.held = false;
      }
      ++held_first;
    }
  }
}

// Bytes of the last line that went out only in part: the system cut a
// write inside a line. Every run starts at a line's start, so the line
// began where the run did or after a line feed in it.
static std::size_t partial_line_out() {
  const char* start;
  const char* next;
  std::size_t end = buffer_end;
  if (buffer_out < end || held_first == held_count) {
    start = data_buffer;
    next = data_buffer + buffer_out;
  } else {
    start = held_runs[held_first].start;
    next = held_runs[held_first].next;
  }
  const char* line = next;
  while (line > start && line[-1] != '\n') {
    --line;
  }
  return static_cast<std::size_t>(next - line);
}

// A file that ends inside a line is cut back to its last complete one; a
// pipe or a terminal cannot be, and keeps what went out.
static void cut_back_partial_line() {
  std::size_t partial = partial_line_out();
  if (partial == 0 || !data_is_file) {
    return;
  }
  std::int64_t offset = file_offset(data_fd);
  if (offset < 0 ||
      !cut_file(data_fd, offset - static_cast<std::int64_t>(partial))) {
    // nothing more can be done; the failure is reported either way
  }
}

// Everything pending is written out, or given up: the output is empty.
static void forget_pending() {
  for (int i = held_first; i < held_count; ++i) {
    if (held_runs[i].held != nullptr) {
      *held_runs[i].held = false;
    }
  }
  held_first = 0;
  held_count = 0;
  buffer_out = 0;
  buffer_end = 0;
  pending_length = 0;
}

[[noreturn]] static void refuse_write() {
  refuse_with_text(MSG_CANNOT_WRITE, data_name);
}

namespace {

enum write_result {
  WRITE_DONE,     // nothing was pending
  WRITE_MOVED,    // the pending output moved on by what went out, if any
  WRITE_REFUSED,  // the system refused the write
};

}  // namespace

// One write of the pending output, which advances it by the bytes that
// went out. EINTR (an interrupt cut a blocking write short) is no refusal.
static write_result write_once() {
  byte_run pieces[MOST_HELD_RUNS + 1];
  int count = pending_pieces(pieces);
  if (count == 0) {
    return WRITE_DONE;
  }
  long written = write_runs(data_fd, pieces, count);
  if (written > 0) {
    advance(static_cast<std::size_t>(written));
  } else if (written == 0 || errno != EINTR) {
    return WRITE_REFUSED;
  }
  return WRITE_MOVED;
}

// The writer's safe point: an end that a signal recorded is carried out
// here, the pending output saved as far as the writes went.
static void act_on_recorded_end() {
  if (abnormal_end_recorded()) {
    carry_out_recorded_end();
  }
}

// Writes the pending output. A write the system refuses ends the run with
// the write-failure message, the file cut back to its last complete line.
// A signal while a write blocks cuts it short (no handler restarts it):
// the end it recorded is then carried out at once, also when the write
// failed for it (a SIGPIPE of a reader that left, whose end is the
// signal's).
static void write_out() {
  for (write_result result; (result = write_once()) != WRITE_DONE;) {
    act_on_recorded_end();
    if (result == WRITE_REFUSED) {
      cut_back_partial_line();
      forget_pending();
      refuse_write();
    }
  }
  forget_pending();
}

// The abnormal end's part: the pending lines, written until the system
// refuses them (a file is then cut back to its last complete line). An
// interrupt gives a pipe or a terminal a moment only: its reader may have
// stopped, and the run must end.
static void save_on_abnormal_end(end_cause cause) {
  bool limited = cause == END_BY_INTERRUPT && !data_is_file;
  if (limited) {
    limit_blocking_writes(INTERRUPT_WRITE_MS);
  }
  for (write_result result; (result = write_once()) != WRITE_DONE;) {
    if (result == WRITE_REFUSED) {
      cut_back_partial_line();
      return;
    }
    if (limited && blocking_writes_expired()) {
      return;  // what went out stays
    }
  }
}

// The held lines go into the buffer (they always fit: a line is added
// only while the room after all the pending output holds the longest
// one), so that their text may change and lines may follow in the buffer.
void settle_data_lines() {
  if (held_count == 0) {
    return;
  }
  std::size_t end = buffer_end;
  for (int i = held_first; i < held_count; ++i) {
    held_run& run = held_runs[i];
    std::size_t length = static_cast<std::size_t>(run.end - run.next);
    std::memcpy(data_buffer + end, run.next, length);
    end += length;
    if (run.held != nullptr) {
      *run.held = false;
    }
  }
  held_first = 0;
  held_count = 0;
  buffer_end = end;
}

bool open_data_file(const char* name) {
  data_name = name;
  forget_pending();
  // The program's own standard output (or error) named as the data file
  // (/dev/stdout, or the file it is redirected to) is written through that
  // descriptor, where the shell left it: appended to after ">>", in its
  // place in a grouped redirection, never emptied.
  data_fd = standard_stream_named(name);
  data_is_standard = data_fd >= 0;
  if (!data_is_standard) {
    // Locked before it is emptied: a second run on the same file is
    // refused and leaves the first one's lines as they are.
    bool in_use = false;
    data_fd = create_data_file(name, &in_use);
    if (in_use) {
      refuse_with_text(MSG_DATA_FILE_IN_USE, name);
    }
  }
  if (data_fd < 0) {
    return false;
  }
  data_is_terminal = is_terminal(data_fd);
  data_is_file = is_regular_file(data_fd);
  keep_on_abnormal_end(save_on_abnormal_end);
  return true;
}

static_assert(NUMBER_FIELD_MAX <= 16 + 8, "two moves copy any field");

// The line "<x> <y>\r\n" at out, inline in the writer's loops.
[[gnu::always_inline]] static inline std::size_t format_line(double x,
                                                             double y,
                                                             char* out) {
  char* p = out;
  std::size_t x_length = format_number_field(x, p);
  char* x_field = p;
  p += x_length;
  *p++ = ' ';
  if (bits_of(y) == bits_of(x)) {
    // The formula X, or a fixed point: the same text again. A field is a
    // word of 4 bytes or digits of 16 to 18; those take two fixed moves of
    // 16 and 8 bytes, the second ending where the field ends (overlapping
    // the first), inline, not a call of the library's memcpy.
    if (x_length >= 16) {
      std::memcpy(p, x_field, 16);
      std::memcpy(p + x_length - 8, x_field + x_length - 8, 8);
    } else {
      std::memcpy(p, x_field, 4);
    }
    p += x_length;
  } else {
    p += format_number_field(y, p);
  }
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

std::size_t format_data_line(double x, double y, char* out) {
  return format_line(x, y, out);
}

void append_data_line(double x, double y) {
  act_on_recorded_end();
  settle_data_lines();  // the line follows them in the buffer
  if (DATA_BUFFER_SIZE - pending_length < DATA_LINE_MAX) {
    write_out();
  }
  std::size_t end = buffer_end;
  std::size_t line = format_line(x, y, data_buffer + end);
  buffer_end = end + line;
  pending_length += line;
  if (data_is_terminal) {
    write_out();  // a terminal shows each line as soon as it is complete
  }
}

void append_data_lines(const double* xs, const double* ys, int count) {
  act_on_recorded_end();
  settle_data_lines();
  // As many lines as there is room for at the longest: the room before
  // each of them holds the longest line, and append_data_line would write
  // nothing out in between. The rest, and every line to a terminal, line
  // by line.
  std::size_t room = DATA_BUFFER_SIZE - pending_length;
  int together = data_is_terminal ? 0 : static_cast<int>(room / DATA_LINE_MAX);
  together = together < count ? together : count;
  std::size_t start = buffer_end;
  std::size_t end = start;
  for (int i = 0; i < together; ++i) {
    end += format_line(xs[i], ys[i], data_buffer + end);
    buffer_end = end;
  }
  pending_length += end - start;
  for (int i = together; i < count; ++i) {
    append_data_line(xs[i], ys[i]);
  }
}

// Holds length bytes of complete lines at text, after the pending output;
// `held` goes with the chunk's last lines.
static void hold_lines(const char* text, std::size_t length, bool* held) {
  if (held_count == MOST_HELD_RUNS) {
    settle_data_lines();
  }
  held_run* last =
      held_count > held_first ? &held_runs[held_count - 1] : nullptr;
  if (last != nullptr && last->end == text) {
    last->end += length;  // the same chunk's next lines
    last->held = held;
  } else {
    held_runs[held_count++] = { text, text, text + length, held };
  }
  pending_length += length;
}

void append_formatted_lines(const char* text, const std::uint32_t* ends,
                            int count, bool* held) {
  act_on_recorded_end();
  *held = count > 0;
  int done = 0;
  std::uint32_t start = 0;
  while (done < count) {
    if (DATA_BUFFER_SIZE - pending_length < DATA_LINE_MAX) {
      write_out();
    }
    // The lines that go in before the pending output is written out:
    // while the room before a line holds the longest line (one at a time
    // to a terminal).
    int last = done;
    std::size_t room = DATA_BUFFER_SIZE - pending_length;
    do {
      room -= ends[last] - (last == 0 ? 0 : ends[last - 1]);
      ++last;
    } while (!data_is_terminal && last < count && room >= DATA_LINE_MAX);
    std::uint32_t end = ends[last - 1];
    hold_lines(text + start, end - start, last == count ? held : nullptr);
    if (data_is_terminal) {
      write_out();
    }
    done = last;
    start = end;
  }
}

void close_data_file() {
  write_out();
  keep_on_abnormal_end(nullptr);
  int fd = data_fd;
  data_fd = -1;
  // Standard output stays open: messages and ZEP may follow on it.
  if (!data_is_standard && !close_file(fd)) {
    refuse_write();
  }
}

// The data file, read line by line through one fixed buffer: the file
// slots and the standard-input spool, the line reader, the header line and
// the choice of the fields, the quoting of a bad line, and the hook of the
// interactive view's index.
#include "viewer/reading.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/ieee.h"
#include "platform/platform.h"

// The most the fields of one line may take, with one blank between them
// (the longest line kurvex writes is 37 bytes). A longer line is read as
// it streams, its blanks left out, so that only its fields are held; a
// line whose two fields take more is too long.
static constexpr int LONGEST_LINE = 1024;
static constexpr int READ_SIZE = 64 * 1024;

static char read_buffer[READ_SIZE + LONGEST_LINE];

static int data_fd = -1;      // the current slot's
static int buffer_start = 0;  // first byte not yet taken
static int buffer_end = 0;    // end of the bytes read
static bool at_end_of_file = false;
static bool read_failed = false;
static bool in_long_comment = false;  // the rest of its line is skipped
static std::uint64_t line_number = 0;
// Bytes read in this pass, and where the line being read starts (from the
// pass's start), for the index of the interactive view.
static std::int64_t bytes_read = 0;
static std::int64_t pass_start = 0;
static std::int64_t line_offset = 0;
// The field texts of the last point read (in the read buffer).
static const char* x_text = nullptr;
static const char* y_text = nullptr;
static int x_text_length = 0;
static int y_text_length = 0;
static line_observer_function* line_observer = nullptr;

namespace {

// A data file of the picture.
struct plot_file {
  // Where a pass starts: 0, or where standard input stood when it is a
  // file.
  std::int64_t start = 0;
  const char* name = nullptr;  // as the command line gave it
  // The first line that is neither a comment line nor blank was looked
  // at (header_known): header_line is its number when it is the header
  // line, else 0.
  std::uint64_t header_line = 0;
  int fd = -1;
  // The fields drawn (0-based), once the header line named them.
  int x_index = 0;
  int y_index = 1;
  bool owned = false;  // standard input itself is not closed
  bool standard_input = false;
  bool header_known = false;
  char names[2][HEADER_NAME_MOST + 1] = {};
};

}  // namespace

static plot_file plot_files[MAX_DATA_FILES];
static plot_file* reading_file = &plot_files[0];  // the slot of the pass
static const char* spool_folder_name = "/tmp";

// Which fields are X and Y (0-based) in the file being read, and whether a
// line is exactly those two fields; the fields asked for (by number, or
// by name: nullptr when by number); the separator besides the blanks.
static int x_field_index = 0;
static int y_field_index = 1;
static bool exactly_two_fields = true;
static int x_field_asked = 0;
static int y_field_asked = 1;
static const char* x_name_asked = nullptr;
static const char* y_name_asked = nullptr;
static char separator = DEFAULT_SEPARATOR;

void set_data_fields(int x_field, int y_field, bool exactly_two) {
  x_field_index = x_field_asked = x_field - 1;
  y_field_index = y_field_asked = y_field - 1;
  exactly_two_fields = exactly_two;
}

void set_data_field_names(const char* x_name, const char* y_name) {
  x_name_asked = x_name;
  y_name_asked = y_name;
}

void set_field_separator(char byte_between_fields) {
  separator = byte_between_fields;
}

const char* header_field_name(int slot, int axis) {
  return plot_files[slot].names[axis == 0 ? 0 : 1];
}

// The start of the last malformed line.
static char quoted_line[QUOTED_LINE_MOST];
static int quoted_length = 0;
static bool quoted_cut = false;

const char* malformed_line_start(int* length, bool* cut) {
  *length = quoted_length;
  *cut = quoted_cut;
  return quoted_line;
}

const char* spool_folder() {
  return spool_folder_name;
}

static void close_slot(plot_file* file) {
  if (file->fd >= 0 && file->owned) {
    close_file(file->fd);
  }
  *file = plot_file{};
}

// Copies the data, from where it stands to its end, into an unnamed
// temporary file, through the read buffer, and reads from that file from
// now on.
static open_outcome spool_data(plot_file* file) {
  int spool_fd = create_spool_file(&spool_folder_name);
  if (spool_fd < 0) {
    return OPEN_SPOOL_FAILED;
  }
  // A file size limit shows as a write that fails, not as a signal.
  ignore_file_size_signal();
  open_outcome outcome = OPENED;
  while (outcome == OPENED) {
    long got = read_bytes(file->fd, read_buffer, READ_SIZE);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      outcome = errno == EINTR ? OPENED : OPEN_READ_FAILED;
      continue;
    }
    for (long done = 0; done < got && outcome == OPENED;) {
      long written = write_bytes(spool_fd, read_buffer + done,
                                 static_cast<std::size_t>(got - done));
      if (written > 0) {
        done += written;
      } else if (written == 0 || errno != EINTR) {
        outcome = OPEN_SPOOL_FAILED;
      }
    }
  }
  restore_file_size_signal();
  bool standard_input = file->standard_input;
  const char* name = file->name;
  close_slot(file);
  if (outcome != OPENED) {
    close_file(spool_fd);
    return outcome;
  }
  file->fd = spool_fd;
  file->owned = true;
  file->start = 0;
  file->standard_input = standard_input;
  file->name = name;
  return OPENED;
}

open_outcome open_plot_file(int slot, const char* name) {
  plot_file* file = &plot_files[slot];
  close_slot(file);
  // A name given before is that file's data again: opened once, it is
  // read from its start on every pass (a FIFO would wait for a second
  // writer if it were opened again).
  for (int other = 0; other < slot; ++other) {
    if (plot_files[other].fd >= 0 && plot_files[other].name != nullptr &&
        std::strcmp(plot_files[other].name, name) == 0) {
      *file = plot_file{};
      file->fd = plot_files[other].fd;
      file->start = plot_files[other].start;
      file->standard_input = plot_files[other].standard_input;
      file->name = name;
      return OPENED;
    }
  }
  file->name = name;
  if (std::strcmp(name, "-") == 0) {
    file->fd = STANDARD_INPUT;
    file->owned = false;
    file->standard_input = true;
  } else {
    file->fd = open_input_file(name);
    file->owned = true;
  }
  if (file->fd < 0) {
    *file = plot_file{};
    return OPEN_FAILED;
  }
  // Reading a terminal would wait for the keyboard.
  if (is_terminal(file->fd)) {
    return OPEN_TERMINAL;
  }
  // A pipe, a FIFO or a socket can be read only once.
  file->start = file_offset(file->fd);
  if (file->start < 0 && errno == EBADF) {
    return OPEN_FAILED;  // standard input closed
  }
  return file->start >= 0 ? OPENED : spool_data(file);
}

namespace {

struct pass_window {
  std::int64_t offset = 0;
  std::uint64_t lines_before = 0;
  double stop_beyond = 0;
  int direction = 0;
  bool set = false;
};

}  // namespace

static pass_window windows[MAX_DATA_FILES];
// The end of the pass (direction 0: the file's end), and whether the point
// past it has been returned.
static int stop_direction = 0;
static double stop_x = 0;
static bool stop_next = false;

void set_pass_window(int slot, std::int64_t offset, std::uint64_t lines_before,
                     double stop_beyond, int direction) {
  windows[slot] =
      pass_window{ offset, lines_before, stop_beyond, direction, true };
}

void clear_pass_windows() {
  for (pass_window& window : windows) {
    window = pass_window{};
  }
}

bool rewind_plot_file(int slot) {
  const pass_window& window = windows[slot];
  if (!window.set) {
    return rewind_plot_file_at(slot, 0, 0);
  }
  if (!rewind_plot_file_at(slot, window.offset, window.lines_before)) {
    return false;
  }
  stop_direction = window.direction;
  stop_x = window.stop_beyond;
  return true;
}

bool rewind_plot_file_at(int slot, std::int64_t offset,
                         std::uint64_t lines_before) {
  reading_file = &plot_files[slot];
  data_fd = reading_file->fd;
  // Until the header line names them, a field asked for by name is a
  // placeholder: without a header line no line is drawn.
  bool known = reading_file->header_known;
  x_field_index = known                     ? reading_file->x_index
                  : x_name_asked != nullptr ? 0
                                            : x_field_asked;
  y_field_index = known                     ? reading_file->y_index
                  : y_name_asked != nullptr ? 1
                                            : y_field_asked;
  if (data_fd < 0 || !seek_file(data_fd, plot_files[slot].start + offset)) {
    return false;
  }
  buffer_start = buffer_end = 0;
  at_end_of_file = read_failed = in_long_comment = false;
  stop_direction = 0;
  stop_next = false;
  line_number = lines_before;
  pass_start = offset;
  bytes_read = 0;
  line_offset = offset;
  return true;
}

std::int64_t data_line_offset() {
  return line_offset;
}

void point_field_texts(const char** x, int* x_length, const char** y,
                       int* y_length) {
  *x = x_text;
  *x_length = x_text_length;
  *y = y_text;
  *y_length = y_text_length;
}

void observe_lines(line_observer_function* observer) {
  line_observer = observer;
}

void close_plot_files() {
  // A slot that shares standard input's copy does not own it.
  for (plot_file& file : plot_files) {
    close_slot(&file);
  }
  data_fd = -1;
}

std::uint64_t data_line_number() {
  return line_number;
}

// Moves the unfinished line to the front, after the first `held` bytes
// (the fields of a long line kept so far), and reads more after it.
static void refill(int held) {
  int unfinished = buffer_end - buffer_start;
  std::memmove(read_buffer + held, read_buffer + buffer_start,
               static_cast<std::size_t>(unfinished));
  buffer_start = held;
  buffer_end = held + unfinished;
  while (!at_end_of_file && buffer_end < READ_SIZE) {
    long got = read_bytes(data_fd, read_buffer + buffer_end,
                          static_cast<std::size_t>(READ_SIZE - buffer_end));
    if (got > 0) {
      buffer_end += static_cast<int>(got);
      bytes_read += got;
      return;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    at_end_of_file = true;
    read_failed = got < 0;
  }
}

// A blank of the line: a space, a tab or a CR. A line of blanks only is a
// blank line, and blanks before a comment line's '#' are passed over,
// whatever separates the fields.
static bool is_line_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

static bool is_blank(char c) {
  return is_field_blank(c, separator);
}

static bool blanks_only(const char* begin, const char* end) {
  while (begin < end && is_line_blank(*begin)) {
    ++begin;
  }
  return begin == end;
}

// A field of a data line: a number, or empty (a gap: NaN).
static bool read_data_field(const char* begin, const char* end, double* value) {
  if (begin == end) {
    *value = POSITIVE_NAN;
    return true;
  }
  return read_number_field(begin, end, value);
}

static void keep_field_texts(const char* x_begin, const char* x_end,
                             const char* y_begin, const char* y_end) {
  x_text = x_begin;
  x_text_length = static_cast<int>(x_end - x_begin);
  y_text = y_begin;
  y_text_length = static_cast<int>(y_end - y_begin);
}

// The fields of --using from a line without the blanks around it (not
// empty): it needs the higher numbered field, those after it are not
// looked at.
static line_kind parse_chosen_fields(const char* begin, const char* end,
                                     double* x, double* y) {
  int last = x_field_index > y_field_index ? x_field_index : y_field_index;
  const char* x_begin = nullptr;
  const char* x_end = nullptr;
  const char* y_begin = nullptr;
  const char* y_end = nullptr;
  int index = 0;
  const char* p = begin;
  for (; p != nullptr && index <= last; ++index) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    if (index == x_field_index) {
      x_begin = field.begin;
      x_end = field.end;
    }
    if (index == y_field_index) {
      y_begin = field.begin;
      y_end = field.end;
    }
  }
  if (index <= last || !read_data_field(x_begin, x_end, x) ||
      !read_data_field(y_begin, y_end, y)) {
    return LINE_MALFORMED;
  }
  keep_field_texts(x_begin, x_end, y_begin, y_end);
  return LINE_POINT;
}

// Splits one line (without its line feed) into two fields.
static line_kind parse_line(const char* begin, const char* end, double* x,
                            double* y) {
  if (blanks_only(begin, end)) {
    return LINE_BLANK;
  }
  if (!exactly_two_fields) {
    while (begin < end && is_blank(*begin)) {
      ++begin;
    }
    while (end > begin && is_blank(end[-1])) {
      --end;
    }
    return begin == end ? LINE_BLANK : parse_chosen_fields(begin, end, x, y);
  }
  // The line as kurvex writes it, its first field of 16 bytes (17 with a
  // minus sign), one blank, CR: no scan for the blanks. Anything else, or
  // a field that does not read, takes the general way below.
  if (end > begin && end[-1] == '\r') {
    const char* blank = begin + (*begin == '-' ? 17 : 16);
    if (end - begin >= 34 && *blank == ' ' &&
        read_number_field(begin, blank, x) &&
        read_number_field(blank + 1, end - 1, y)) {
      keep_field_texts(begin, blank, blank + 1, end - 1);
      return LINE_POINT;
    }
  }
  while (begin < end && is_blank(*begin)) {
    ++begin;
  }
  while (end > begin && is_blank(end[-1])) {
    --end;
  }
  field_span first{};
  field_span second{};
  const char* next = next_field(begin, end, separator, &first);
  // Exactly two fields, both numbers (or empty).
  if (next == nullptr || next_field(next, end, separator, &second) != nullptr ||
      !read_data_field(first.begin, first.end, x) ||
      !read_data_field(second.begin, second.end, y)) {
    return LINE_MALFORMED;
  }
  keep_field_texts(first.begin, first.end, second.begin, second.end);
  return LINE_POINT;
}

// A comment line: its first byte that is not a blank is '#'. Other
// plotting tools' files start with such lines; they are no part of the
// curve.
static bool is_comment(const char* begin, const char* end) {
  while (begin < end && is_line_blank(*begin)) {
    ++begin;
  }
  return begin < end && *begin == '#';
}

// Keeps the start of a line for the message that quotes it: from its
// first byte that is not a blank, at most QUOTED_LINE_MOST bytes, without
// the blanks at its end.
static void keep_quote(const char* begin, const char* end, bool cut) {
  while (begin < end && is_blank(*begin)) {
    ++begin;
  }
  if (end - begin > QUOTED_LINE_MOST) {
    end = begin + QUOTED_LINE_MOST;
    cut = true;
  }
  while (end > begin && is_blank(end[-1])) {
    --end;
  }
  quoted_length = static_cast<int>(end - begin);
  quoted_cut = cut;
  std::memcpy(quoted_line, begin, static_cast<std::size_t>(quoted_length));
}

// A short line: parsed, its start kept when it is malformed.
static line_kind parse_short_line(const char* begin, const char* end, double* x,
                                  double* y) {
  line_kind kind = parse_line(begin, end, x, y);
  if (kind == LINE_MALFORMED) {
    keep_quote(begin, end, false);
  }
  return kind;
}

// A line longer than LONGEST_LINE, from buffer_start on: its fields are
// kept at the front of the buffer, one blank between two of them where
// blanks alone separate them, and the separator byte without the blanks
// around it where it does, while the rest of the line streams through, so
// that blanks before, between and after the fields take no room however
// many there are. Stops at the
// line's end, at its third field (not two numbers, however long; with
// --using the fields after the higher numbered one are passed over
// instead), or when the fields it keeps do not fit. False when the line
// turns out to be a comment line (its first byte that is not a blank is
// '#'): it is then skipped like any other long comment, from buffer_start
// on.
static bool read_long_line(double* x, double* y, line_kind* kind) {
  // The line starts at buffer_start and runs past LONGEST_LINE bytes in
  // the buffer: its start is kept now, before the fields overwrite it.
  keep_quote(read_buffer + buffer_start, read_buffer + buffer_end, true);
  int kept_fields = exactly_two_fields              ? 2
                    : x_field_index > y_field_index ? x_field_index + 1
                                                    : y_field_index + 1;
  int held = 0;
  int fields = 0;
  bool blank_before = false;  // blanks since the last byte kept
  bool passing_over = false;  // the fields after those kept
  bool after_separator = false;  // the last byte kept is the separator
  for (;;) {
    for (; buffer_start < buffer_end; ++buffer_start) {
      char c = read_buffer[buffer_start];
      if (c == '\n') {
        ++buffer_start;
        ++line_number;
        *kind = parse_line(read_buffer, read_buffer + held, x, y);
        return true;
      }
      if (passing_over) {
        continue;
      }
      if (is_blank(c)) {
        blank_before = held > 0 && !after_separator;
        continue;
      }
      if (held == 0 && c == '#') {
        in_long_comment = true;
        return false;
      }
      if (c == separator) {
        blank_before = false;  // the blanks before it are no separator
      }
      // The line's first field starts at its first byte that is not a
      // blank, and each later one after a separator.
      fields += held == 0 ? 1 : 0;
      if (c == separator || blank_before) {
        if (++fields > kept_fields) {
          if (!exactly_two_fields) {
            passing_over = true;
            continue;
          }
          ++line_number;
          *kind = LINE_MALFORMED;
          return true;
        }
      }
      if (held + (blank_before ? 2 : 1) > LONGEST_LINE) {
        ++line_number;
        *kind = LINE_TOO_LONG;
        return true;
      }
      if (blank_before) {
        read_buffer[held++] = ' ';
        blank_before = false;
      }
      // Never ahead of the byte being read: the kept bytes are at most
      // as many as the bytes of the line read so far.
      read_buffer[held++] = c;
      after_separator = c == separator;
    }
    if (at_end_of_file) {
      if (read_failed) {
        *kind = LINE_READ_ERROR;
        return true;
      }
      // A last line without its line feed.
      ++line_number;
      *kind = parse_line(read_buffer, read_buffer + held, x, y);
      return true;
    }
    refill(held);
  }
}

// A header field's text, without one pair of double quotes around it (as
// spreadsheets write names).
static field_span unquoted(field_span field) {
  if (field.end - field.begin >= 2 && *field.begin == '"' &&
      field.end[-1] == '"') {
    ++field.begin;
    --field.end;
  }
  return field;
}

static bool same_name(field_span field, const char* name) {
  auto length = static_cast<std::size_t>(field.end - field.begin);
  return std::strlen(name) == length &&
         std::memcmp(field.begin, name, length) == 0;
}

// Keeps a field's name, cut to HEADER_NAME_MOST bytes at the start of a
// UTF-8 character.
static void keep_name(field_span field, char* name) {
  long length = field.end - field.begin;
  if (length > HEADER_NAME_MOST) {
    length = HEADER_NAME_MOST;
    while (length > 0 && (field.begin[length] & 0xC0) == 0x80) {
      --length;
    }
  }
  std::memcpy(name, field.begin, static_cast<std::size_t>(length));
  name[length] = '\0';
}

// Reads the header line (none of its fields a number): the names of the
// fields drawn, and the fields --using names. Returns LINE_END when it is
// taken, else the line's refusal.
static line_kind read_header(const char* begin, const char* end) {
  plot_file* file = reading_file;
  int x_found = x_name_asked != nullptr ? -1 : x_field_asked;
  int y_found = y_name_asked != nullptr ? -1 : y_field_asked;
  int count = 0;
  for (const char* p = begin; p != nullptr; ++count) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    field = unquoted(field);
    if (x_name_asked != nullptr && x_found < 0 &&
        same_name(field, x_name_asked)) {
      x_found = count;
    }
    if (y_name_asked != nullptr && y_found < 0 &&
        same_name(field, y_name_asked)) {
      y_found = count;
    }
  }
  if (exactly_two_fields && count != 2) {
    keep_quote(begin, end, false);
    return LINE_MALFORMED;  // as a line of data would be
  }
  if (x_found < 0 || y_found < 0) {
    return LINE_UNKNOWN_FIELD;
  }
  file->x_index = x_field_index = x_found;
  file->y_index = y_field_index = y_found;
  int index = 0;
  for (const char* p = begin; p != nullptr; ++index) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    if (index == x_found) {
      keep_name(unquoted(field), file->names[0]);
    }
    if (index == y_found) {
      keep_name(unquoted(field), file->names[1]);
    }
  }
  return LINE_END;
}

// Whether a line read whole (of at most LONGEST_LINE bytes) is the header
// line, to be passed over (*kind LINE_END) or refused (*kind its
// refusal): the first line of the file that is neither a comment line
// nor blank, when none of its fields is a number; on every later pass
// the line of that number. The first other line says that the file has
// none, which fields asked for by name cannot take.
static bool take_header_line(const char* begin, const char* end,
                             line_kind* kind) {
  plot_file* file = reading_file;
  if (file->header_known) {
    return file->header_line != 0 && file->header_line == line_number;
  }
  if (blanks_only(begin, end)) {
    return false;
  }
  file->header_known = true;
  file->x_index = x_field_index;
  file->y_index = y_field_index;
  bool any_number = false;
  for (const char* p = begin; p != nullptr && !any_number;) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    double value = 0;
    any_number = field.begin != field.end &&
                 read_number_field(field.begin, field.end, &value);
  }
  if (any_number) {
    bool by_name = x_name_asked != nullptr || y_name_asked != nullptr;
    *kind = LINE_UNKNOWN_FIELD;
    return by_name;
  }
  file->header_line = line_number;
  *kind = read_header(begin, end);
  return true;
}

// After a line longer than LONGEST_LINE: the file's first line that is
// not blank is data, which fields asked for by name cannot take.
static line_kind after_long_line(line_kind kind) {
  plot_file* file = reading_file;
  if (file->header_known || kind == LINE_BLANK) {
    return kind;
  }
  file->header_known = true;
  file->x_index = x_field_index;
  file->y_index = y_field_index;
  bool by_name = x_name_asked != nullptr || y_name_asked != nullptr;
  return by_name && kind == LINE_POINT ? LINE_UNKNOWN_FIELD : kind;
}

static line_kind read_next_line(double* x, double* y) {
  for (;;) {
    if (!in_long_comment) {
      // The bytes after buffer_start are the ones not yet taken.
      line_offset = pass_start + bytes_read - (buffer_end - buffer_start);
    }
    const char* begin = read_buffer + buffer_start;
    const char* line_feed = static_cast<const char*>(std::memchr(
        begin, '\n', static_cast<std::size_t>(buffer_end - buffer_start)));
    if (line_feed != nullptr) {
      if (in_long_comment || is_comment(begin, line_feed)) {
        ++line_number;
        buffer_start = static_cast<int>(line_feed + 1 - read_buffer);
        in_long_comment = false;
        continue;
      }
      if (line_feed - begin <= LONGEST_LINE) {
        ++line_number;
        buffer_start = static_cast<int>(line_feed + 1 - read_buffer);
        line_kind kind = LINE_END;
        if (take_header_line(begin, line_feed, &kind)) {
          if (kind == LINE_END) {
            continue;
          }
          return kind;
        }
        return parse_short_line(begin, line_feed, x, y);
      }
      // Whole in the buffer, but read by the same rule as a long line that
      // is not: what counts is its fields, not where it stands.
      line_kind kind = LINE_END;
      if (read_long_line(x, y, &kind)) {
        return after_long_line(kind);
      }
      continue;
    }
    const char* end = read_buffer + buffer_end;
    if (!in_long_comment && end - begin > LONGEST_LINE) {
      if (!is_comment(begin, end)) {
        line_kind kind = LINE_END;
        if (read_long_line(x, y, &kind)) {
          return after_long_line(kind);
        }
        continue;  // a comment line after more blanks than the buffer held
      }
      // A comment of any length is skipped without being held.
      in_long_comment = true;
    }
    if (in_long_comment) {
      buffer_start = buffer_end;
    }
    if (at_end_of_file) {
      if (read_failed) {
        return LINE_READ_ERROR;
      }
      if (buffer_start == buffer_end && !in_long_comment) {
        return LINE_END;
      }
      // A last line without its line feed.
      ++line_number;
      buffer_start = buffer_end;
      if (in_long_comment || is_comment(begin, end)) {
        in_long_comment = false;
        continue;
      }
      line_kind kind = LINE_END;
      if (take_header_line(begin, end, &kind)) {
        if (kind == LINE_END) {
          continue;
        }
        return kind;
      }
      return parse_short_line(begin, end, x, y);
    }
    refill(0);
  }
}

line_kind next_data_line(double* x, double* y) {
  if (stop_next) {
    return LINE_END;
  }
  line_kind kind = read_next_line(x, y);
  if (stop_direction != 0 && kind == LINE_POINT &&
      (stop_direction > 0 ? *x > stop_x : *x < stop_x)) {
    stop_next = true;
  }
  if (line_observer != nullptr && (kind == LINE_POINT || kind == LINE_BLANK)) {
    line_observer(line_number, line_offset, kind, *x, *y);
  }
  return kind;
}

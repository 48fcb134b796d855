// The data file, read line by line through one fixed buffer: the line
// reader, the header line and the choice of the fields, the quoting of a
// bad line, the windows of a pass and the hook of the interactive view's
// index. The files themselves are the slots' (slots.cc).
#include "viewer/reading.h"
#include "viewer/slots.h"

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
// What the passes over the file being read learn of its header line.
static header_facts* reading_header = nullptr;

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

// The start of the last malformed line.
static char quoted_line[QUOTED_LINE_MOST];
static int quoted_length = 0;
static bool quoted_cut = false;

const char* malformed_line_start(int* length, bool* cut) {
  *length = quoted_length;
  *cut = quoted_cut;
  return quoted_line;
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
  reading_header = slot_header(slot);
  data_fd = slot_descriptor(slot);
  // Until the header line names them, a field asked for by name is a
  // placeholder: without a header line no line is drawn.
  bool known = reading_header->known;
  x_field_index = known                     ? reading_header->x_index
                  : x_name_asked != nullptr ? 0
                                            : x_field_asked;
  y_field_index = known                     ? reading_header->y_index
                  : y_name_asked != nullptr ? 1
                                            : y_field_asked;
  if (data_fd < 0 || !seek_file(data_fd, slot_start(slot) + offset)) {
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

namespace {

// A long line's fields as they are kept at the front of the buffer.
struct kept_line {
  int kept_fields = 2;  // the fields a line needs; those after are not kept
  int held = 0;         // bytes kept
  int fields = 0;       // fields begun
  bool blank_before = false;     // blanks since the last byte kept
  bool passing_over = false;     // the fields after those kept
  bool after_separator = false;  // the last byte kept is the separator
};

enum long_line_step : std::int8_t {
  LONG_LINE_GOES_ON,
  LONG_LINE_COMMENT,  // its first byte that is not a blank is '#'
  LONG_LINE_MALFORMED,
  LONG_LINE_TOO_LONG
};

}  // namespace

// Takes one byte of a long line (not its line feed). The line's first
// field starts at its first byte that is not a blank, and each later one
// after a separator (or after blanks where blanks alone separate them).
static long_line_step keep_line_byte(kept_line* line, char c) {
  if (line->passing_over) {
    return LONG_LINE_GOES_ON;
  }
  if (is_blank(c)) {
    line->blank_before = line->held > 0 && !line->after_separator;
    return LONG_LINE_GOES_ON;
  }
  if (line->held == 0 && c == '#') {
    return LONG_LINE_COMMENT;
  }
  if (c == separator) {
    line->blank_before = false;  // the blanks before it are no separator
  }
  line->fields += line->held == 0 ? 1 : 0;
  if ((c == separator || line->blank_before) &&
      ++line->fields > line->kept_fields) {
    if (exactly_two_fields) {
      return LONG_LINE_MALFORMED;
    }
    line->passing_over = true;
    return LONG_LINE_GOES_ON;
  }
  if (line->held + (line->blank_before ? 2 : 1) > LONGEST_LINE) {
    return LONG_LINE_TOO_LONG;
  }
  if (line->blank_before) {
    read_buffer[line->held++] = ' ';
    line->blank_before = false;
  }
  // Never ahead of the byte being read: the kept bytes are at most as many
  // as the bytes of the line read so far.
  read_buffer[line->held++] = c;
  line->after_separator = c == separator;
  return LONG_LINE_GOES_ON;
}

// A line longer than LONGEST_LINE, from buffer_start on: its fields are
// kept at the front of the buffer, one blank between two of them where
// blanks alone separate them, and the separator byte without the blanks
// around it where it does, while the rest of the line streams through, so
// that blanks before, between and after the fields take no room however
// many there are. Stops at the line's end, at its third field (not two
// numbers, however long; with --using the fields after the higher
// numbered one are passed over instead), or when the fields it keeps do
// not fit. False when the line turns out to be a comment line (its first
// byte that is not a blank is '#'): it is then skipped like any other
// long comment, from buffer_start on.
static bool read_long_line(double* x, double* y, line_kind* kind) {
  // The line starts at buffer_start and runs past LONGEST_LINE bytes in
  // the buffer: its start is kept now, before the fields overwrite it.
  keep_quote(read_buffer + buffer_start, read_buffer + buffer_end, true);
  kept_line line;
  line.kept_fields = exactly_two_fields              ? 2
                     : x_field_index > y_field_index ? x_field_index + 1
                                                     : y_field_index + 1;
  for (;;) {
    for (; buffer_start < buffer_end; ++buffer_start) {
      char c = read_buffer[buffer_start];
      if (c == '\n') {
        ++buffer_start;
        ++line_number;
        *kind = parse_line(read_buffer, read_buffer + line.held, x, y);
        return true;
      }
      long_line_step step = keep_line_byte(&line, c);
      if (step == LONG_LINE_COMMENT) {
        in_long_comment = true;
        return false;
      }
      if (step != LONG_LINE_GOES_ON) {
        ++line_number;
        *kind = step == LONG_LINE_MALFORMED ? LINE_MALFORMED : LINE_TOO_LONG;
        return true;
      }
    }
    if (at_end_of_file) {
      if (read_failed) {
        *kind = LINE_READ_ERROR;
        return true;
      }
      // A last line without its line feed.
      ++line_number;
      *kind = parse_line(read_buffer, read_buffer + line.held, x, y);
      return true;
    }
    refill(line.held);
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
  header_facts* header = reading_header;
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
  header->x_index = x_field_index = x_found;
  header->y_index = y_field_index = y_found;
  int index = 0;
  for (const char* p = begin; p != nullptr; ++index) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    if (index == x_found) {
      keep_name(unquoted(field), header->names[0]);
    }
    if (index == y_found) {
      keep_name(unquoted(field), header->names[1]);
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
  header_facts* header = reading_header;
  if (header->known) {
    return header->line != 0 && header->line == line_number;
  }
  if (blanks_only(begin, end)) {
    return false;
  }
  header->known = true;
  header->x_index = x_field_index;
  header->y_index = y_field_index;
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
  header->line = line_number;
  *kind = read_header(begin, end);
  return true;
}

// After a line longer than LONGEST_LINE: the file's first line that is
// not blank is data, which fields asked for by name cannot take.
static line_kind after_long_line(line_kind kind) {
  header_facts* header = reading_header;
  if (header->known || kind == LINE_BLANK) {
    return kind;
  }
  header->known = true;
  header->x_index = x_field_index;
  header->y_index = y_field_index;
  bool by_name = x_name_asked != nullptr || y_name_asked != nullptr;
  return by_name && kind == LINE_POINT ? LINE_UNKNOWN_FIELD : kind;
}

// A line read whole (of at most LONGEST_LINE bytes, its line counted):
// false when it is the header line, taken; else true and its kind.
static bool take_short_line(const char* begin, const char* end, double* x,
                            double* y, line_kind* kind) {
  *kind = LINE_END;
  if (take_header_line(begin, end, kind)) {
    return *kind != LINE_END;
  }
  *kind = parse_short_line(begin, end, x, y);
  return true;
}

// A line longer than LONGEST_LINE from buffer_start on: false when it
// turns out to be a comment line (skipped from then on).
static bool take_long_line(double* x, double* y, line_kind* kind) {
  if (!read_long_line(x, y, kind)) {
    return false;
  }
  *kind = after_long_line(*kind);
  return true;
}

// The bytes from buffer_start on hold no line feed: a line longer than
// the buffer, or the file's last line without its line feed, or more to
// read. True with *kind when a line (or the end) was read.
static bool read_unfinished_line(double* x, double* y, line_kind* kind) {
  const char* begin = read_buffer + buffer_start;
  const char* end = read_buffer + buffer_end;
  if (!in_long_comment && end - begin > LONGEST_LINE) {
    if (!is_comment(begin, end)) {
      // false: a comment line after more blanks than the buffer held
      return take_long_line(x, y, kind);
    }
    // A comment of any length is skipped without being held.
    in_long_comment = true;
  }
  if (in_long_comment) {
    buffer_start = buffer_end;
  }
  if (!at_end_of_file) {
    refill(0);
    return false;
  }
  if (read_failed) {
    *kind = LINE_READ_ERROR;
    return true;
  }
  if (buffer_start == buffer_end && !in_long_comment) {
    *kind = LINE_END;
    return true;
  }
  // A last line without its line feed.
  ++line_number;
  buffer_start = buffer_end;
  if (in_long_comment || is_comment(begin, end)) {
    in_long_comment = false;
    return false;
  }
  return take_short_line(begin, end, x, y, kind);
}

// The length of a field of kurvex's own form at p, "d.dddddddddde+XX" or
// "d.dddddddddde+XXX" after an optional minus sign, from the blank, CR or
// line feed that must follow it; 0 where none does. The field itself is
// read (and checked) by read_number_field.
static int table_field_length(const char* p, char after) {
  int length = *p == '-' ? 17 : 16;
  if (p[length] == after) {
    return length;
  }
  return p[length + 1] == after ? length + 1 : 0;
}

// A line as kurvex writes it, where it stands: "X Y" then CR LF (or LF),
// each field of kurvex's own form. Read without the scan for its line
// feed, as the same point the general way gives: neither field holds a
// blank, a separator or a line feed, the line is no comment line, and no
// header line (that is known by now, and has no number in it). False,
// having taken nothing, for every other line.
static bool read_table_line(double* x, double* y) {
  // The longest such line: two fields of 18 bytes, the blank, CR, LF.
  constexpr int LONGEST_TABLE_LINE = 18 + 1 + 18 + 2;
  if (!exactly_two_fields || in_long_comment || reading_header == nullptr ||
      !reading_header->known || reading_header->line == line_number + 1 ||
      buffer_end - buffer_start < LONGEST_TABLE_LINE) {
    return false;
  }
  const char* begin = read_buffer + buffer_start;
  int first = table_field_length(begin, ' ');
  if (first == 0) {
    return false;
  }
  const char* second = begin + first + 1;
  int second_length = table_field_length(second, '\r');
  bool carriage_return = second_length != 0;
  second_length = carriage_return ? second_length
                                  : table_field_length(second, '\n');
  const char* end = second + second_length;
  const char* line_feed = carriage_return ? end + 1 : end;
  if (second_length == 0 || *line_feed != '\n' ||
      !read_number_field(begin, begin + first, x) ||
      !read_number_field(second, end, y)) {
    return false;
  }
  ++line_number;
  buffer_start = static_cast<int>(line_feed + 1 - read_buffer);
  keep_field_texts(begin, begin + first, second, end);
  return true;
}

static line_kind read_next_line(double* x, double* y) {
  line_kind kind = LINE_END;
  for (;;) {
    if (!in_long_comment) {
      // The bytes after buffer_start are the ones not yet taken.
      line_offset = pass_start + bytes_read - (buffer_end - buffer_start);
    }
    if (read_table_line(x, y)) {
      return LINE_POINT;
    }
    const char* begin = read_buffer + buffer_start;
    const char* line_feed = static_cast<const char*>(std::memchr(
        begin, '\n', static_cast<std::size_t>(buffer_end - buffer_start)));
    if (line_feed == nullptr) {
      if (read_unfinished_line(x, y, &kind)) {
        return kind;
      }
      continue;
    }
    if (in_long_comment || is_comment(begin, line_feed)) {
      ++line_number;
      buffer_start = static_cast<int>(line_feed + 1 - read_buffer);
      in_long_comment = false;
      continue;
    }
    if (line_feed - begin > LONGEST_LINE) {
      // Whole in the buffer, but read by the same rule as a long line
      // that is not: what counts is its fields, not where it stands.
      if (take_long_line(x, y, &kind)) {
        return kind;
      }
      continue;
    }
    ++line_number;
    buffer_start = static_cast<int>(line_feed + 1 - read_buffer);
    if (take_short_line(begin, line_feed, x, y, &kind)) {
      return kind;
    }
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

// The data file, read line by line through one fixed buffer, and the first
// pass that learns the ranges and the quantiles of y.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/ieee.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

// The most the fields of one line may take, with one blank between them
// (the longest line kurvex writes is 37 bytes). A longer line is read as
// it streams, its blanks left out, so that only its fields are held; a
// line whose two fields take more is too long.
static constexpr int LONGEST_LINE = 1024;
static constexpr int READ_SIZE = 64 * 1024;

static char read_buffer[READ_SIZE + LONGEST_LINE];

static bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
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
static void (*line_observer)(std::uint64_t, std::int64_t) = nullptr;

namespace {

// A data file of the picture.
struct plot_file {
  // Where a pass starts: 0, or where standard input stood when it is a
  // file.
  std::int64_t start = 0;
  int fd = -1;
  bool owned = false;  // standard input itself is not closed
  bool standard_input = false;
};

}  // namespace

static plot_file plot_files[MAX_DATA_FILES];
static const char* spool_folder_name = "/tmp";

// Which fields are X and Y (0-based), and whether a line is exactly those
// two fields.
static int x_field_index = 0;
static int y_field_index = 1;
static bool exactly_two_fields = true;

void set_data_fields(int x_field, int y_field, bool exactly_two) {
  x_field_index = x_field - 1;
  y_field_index = y_field - 1;
  exactly_two_fields = exactly_two;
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
  close_slot(file);
  if (outcome != OPENED) {
    close_file(spool_fd);
    return outcome;
  }
  file->fd = spool_fd;
  file->owned = true;
  file->start = 0;
  file->standard_input = standard_input;
  return OPENED;
}

open_outcome open_plot_file(int slot, const char* name) {
  plot_file* file = &plot_files[slot];
  close_slot(file);
  if (std::strcmp(name, "-") == 0) {
    for (int other = 0; other < slot; ++other) {
      if (plot_files[other].standard_input) {
        *file = plot_files[other];
        file->owned = false;
        return OPENED;
      }
    }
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

bool rewind_plot_file(int slot) {
  return rewind_plot_file_at(slot, 0, 0);
}

bool rewind_plot_file_at(int slot, std::int64_t offset,
                         std::uint64_t lines_before) {
  data_fd = plot_files[slot].fd;
  if (data_fd < 0 || !seek_file(data_fd, plot_files[slot].start + offset)) {
    return false;
  }
  buffer_start = buffer_end = 0;
  at_end_of_file = read_failed = in_long_comment = false;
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

void observe_lines(void (*observer)(std::uint64_t line, std::int64_t offset)) {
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

static bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

static bool same_word(const char* begin, const char* end, const char* word) {
  std::size_t length = std::strlen(word);
  if (static_cast<std::size_t>(end - begin) != length) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if ((begin[i] & ~0x20) != word[i]) {
      return false;
    }
  }
  return true;
}

// Powers of ten that a double holds exactly.
static const double EXACT_POWERS[] = {
  1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// Eight ASCII digits, the first in the lowest byte, as their number; false
// when a byte is not a digit. Pairs, then quadruples, then the eight are
// combined by multiplications on the whole word.
static bool eight_digits(const char* p, std::uint64_t* value) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0u;
  bool all_digits = ((word & HIGH_NIBBLES) |
                     (((word + 0x0606060606060606u) & HIGH_NIBBLES) >> 4)) ==
                    0x3333333333333333u;
  word -= 0x3030303030303030u;
  word = word * 10 + (word >> 8);
  constexpr std::uint64_t LOW_BYTES = 0x000000FF000000FFu;
  word = (((word & LOW_BYTES) * (100 + (1000000ull << 32))) +
          (((word >> 16) & LOW_BYTES) * (1 + (10000ull << 32)))) >>
         32;
  *value = word & 0xFFFFFFFFu;
  return all_digits;
}

// The field kurvex writes, "d.dddddddddde+XX" (after the sign), when its
// value is the 11-digit integer times an exactly held power of ten: one
// multiplication or division of two exact doubles, so one rounding, the
// correct one. False for every other text.
static bool read_common_field(const char* p, const char* end, double* value) {
  if (end - p != 16 || p[1] != '.' || p[12] != 'e' ||
      (p[13] != '+' && p[13] != '-') || !is_digit(p[0]) || !is_digit(p[10]) ||
      !is_digit(p[11]) || !is_digit(p[14]) || !is_digit(p[15])) {
    return false;
  }
  std::uint64_t middle = 0;
  if (!eight_digits(p + 2, &middle)) {
    return false;
  }
  std::uint64_t digits =
      ((static_cast<std::uint64_t>(p[0] - '0') * 100000000 + middle) * 10 +
       static_cast<std::uint64_t>(p[10] - '0')) *
          10 +
      static_cast<std::uint64_t>(p[11] - '0');
  int exponent = (p[14] - '0') * 10 + (p[15] - '0');
  int scale = (p[13] == '-' ? -exponent : exponent) - 10;
  if (scale < -22 || scale > 22) {
    return false;
  }
  auto m = static_cast<double>(digits);
  *value = scale < 0 ? m / EXACT_POWERS[-scale] : m * EXACT_POWERS[scale];
  return true;
}

bool read_number_field(const char* begin, const char* end, double* value) {
  bool negative = false;
  const char* p = begin;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  double common = 0;
  if (read_common_field(p, end, &common)) {
    *value = negative ? -common : common;
    return true;
  }
  if (same_word(p, end, "INF")) {
    *value = negative ? -__builtin_inf() : __builtin_inf();
    return true;
  }
  if (same_word(p, end, "NAN")) {
    *value = negative ? NEGATIVE_NAN : POSITIVE_NAN;
    return true;
  }
  // digits [. digits] [e [sign] digits], with a digit on one side of the
  // point. The decimal exponent of the leading digit is tracked so that a
  // value beyond the double range can be told from one below it.
  const char* number = p;
  long lead_exponent = 0;
  bool seen_digit = false;
  bool seen_non_zero = false;
  for (; p < end && is_digit(*p); ++p) {
    seen_digit = true;
    if (seen_non_zero) {
      ++lead_exponent;
    } else if (*p != '0') {
      seen_non_zero = true;
    }
  }
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) {
      seen_digit = true;
      if (!seen_non_zero) {
        --lead_exponent;
        seen_non_zero = *p != '0';
      }
    }
  }
  if (!seen_digit) {
    return false;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* exponent = ++p;
    if (p < end && (*p == '+' || *p == '-')) {
      ++p;
    }
    if (p == end || !is_digit(*p)) {
      return false;
    }
    long written = 0;
    for (; p < end && is_digit(*p); ++p) {
      if (written < 100000) {
        written = written * 10 + (*p - '0');
      }
    }
    lead_exponent += *exponent == '-' ? -written : written;
  }
  if (p != end) {
    return false;
  }
  double magnitude = 0;
  std::from_chars_result result = std::from_chars(number, end, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = lead_exponent >= 0 ? __builtin_inf() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != end) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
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
  for (; p < end && index <= last; ++index) {
    const char* field = p;
    while (p < end && !is_blank(*p)) {
      ++p;
    }
    if (index == x_field_index) {
      x_begin = field;
      x_end = p;
    }
    if (index == y_field_index) {
      y_begin = field;
      y_end = p;
    }
    while (p < end && is_blank(*p)) {
      ++p;
    }
  }
  if (index <= last || !read_number_field(x_begin, x_end, x) ||
      !read_number_field(y_begin, y_end, y)) {
    return LINE_MALFORMED;
  }
  keep_field_texts(x_begin, x_end, y_begin, y_end);
  return LINE_POINT;
}

// Splits one line (without its line feed) into two fields.
static line_kind parse_line(const char* begin, const char* end, double* x,
                            double* y) {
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
  if (begin == end) {
    return LINE_BLANK;
  }
  const char* first_end = begin;
  while (first_end < end && !is_blank(*first_end)) {
    ++first_end;
  }
  const char* second = first_end;
  while (second < end && is_blank(*second)) {
    ++second;
  }
  const char* second_end = second;
  while (second_end < end && !is_blank(*second_end)) {
    ++second_end;
  }
  // Exactly two fields, both numbers.
  if (second == end || second_end != end ||
      !read_number_field(begin, first_end, x) ||
      !read_number_field(second, end, y)) {
    return LINE_MALFORMED;
  }
  keep_field_texts(begin, first_end, second, end);
  return LINE_POINT;
}

// A comment line: its first byte that is not a blank is '#'. Other
// plotting tools' files start with such lines; they are no part of the
// curve.
static bool is_comment(const char* begin, const char* end) {
  while (begin < end && is_blank(*begin)) {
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
// kept at the front of the buffer, one blank between two of them, while
// the rest of the line streams through, so that blanks before, between
// and after the fields take no room however many there are. Stops at the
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
        blank_before = held > 0;
        continue;
      }
      if (held == 0 && c == '#') {
        in_long_comment = true;
        return false;
      }
      if (held == 0 || blank_before) {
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
        return parse_short_line(begin, line_feed, x, y);
      }
      // Whole in the buffer, but read by the same rule as a long line that
      // is not: what counts is its fields, not where it stands.
      line_kind kind = LINE_END;
      if (read_long_line(x, y, &kind)) {
        return kind;
      }
      continue;
    }
    const char* end = read_buffer + buffer_end;
    if (!in_long_comment && end - begin > LONGEST_LINE) {
      if (!is_comment(begin, end)) {
        line_kind kind = LINE_END;
        if (read_long_line(x, y, &kind)) {
          return kind;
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
      return parse_short_line(begin, end, x, y);
    }
    refill(0);
  }
}

line_kind next_data_line(double* x, double* y) {
  line_kind kind = read_next_line(x, y);
  if (line_observer != nullptr && (kind == LINE_POINT || kind == LINE_BLANK)) {
    line_observer(line_number, line_offset);
  }
  return kind;
}

// --- the first pass

// Histogram of y over the order of the doubles: a bucket is the sign, the
// exponent and the top four fraction bits, so its width is a sixteenth of
// its magnitude and its counts fit a fixed table.
static constexpr int BUCKET_SHIFT = 48;
static constexpr int BUCKET_COUNT = 1 << (64 - BUCKET_SHIFT);
static std::uint64_t histogram[BUCKET_COUNT];

static std::uint64_t order_key(double value) {
  std::uint64_t bits = bits_of(value);
  return (bits & SIGN_MASK) != 0 ? ~bits : bits | SIGN_MASK;
}

static double value_of_key(std::uint64_t key) {
  return double_of_bits((key & SIGN_MASK) != 0 ? key & ~SIGN_MASK : ~key);
}

// The bucket holding the value of the given rank (0 = smallest).
static int bucket_of_rank(std::uint64_t rank) {
  std::uint64_t below = 0;
  for (int b = 0; b < BUCKET_COUNT; ++b) {
    below += histogram[b];
    if (below > rank) {
      return b;
    }
  }
  return BUCKET_COUNT - 1;
}

void start_summaries() {
  // The table starts zero; only a second picture in one process clears it
  // (clearing it always would make all of it resident).
  static bool histogram_used = false;
  if (histogram_used) {
    std::memset(histogram, 0, sizeof histogram);
  }
  histogram_used = true;
}

// The y range of the finite points from the histogram's quantiles.
static void find_core(data_summary* summary) {
  if (summary->finite_points == 0) {
    return;
  }
  // The low quantile from its bucket's lower edge and the high one from
  // its bucket's upper edge: the core is never narrower than it is.
  std::uint64_t last = summary->finite_points - 1;
  std::uint64_t low_rank = last / 20;
  std::uint64_t high_rank = last - last / 20;
  auto low_bucket = static_cast<std::uint64_t>(bucket_of_rank(low_rank));
  auto high_bucket = static_cast<std::uint64_t>(bucket_of_rank(high_rank));
  double low = value_of_key(low_bucket << BUCKET_SHIFT);
  double high = value_of_key((high_bucket << BUCKET_SHIFT) |
                             ((std::uint64_t{ 1 } << BUCKET_SHIFT) - 1));
  summary->y_core_low = low > summary->y_min ? low : summary->y_min;
  summary->y_core_high = high < summary->y_max ? high : summary->y_max;
}

line_kind summarize_data_file(const value_rules& rules, data_summary* summary) {
  *summary = data_summary{};
  double x = 0;
  double y = 0;
  line_kind kind;
  while ((kind = next_data_line(&x, &y)) != LINE_END) {
    if (kind == LINE_MALFORMED || kind == LINE_TOO_LONG ||
        kind == LINE_READ_ERROR) {
      return kind;
    }
    if (kind != LINE_POINT || is_non_finite(x) || (rules.log_x && !(x > 0))) {
      continue;  // a blank line or a gap
    }
    x = rules.log_x ? picture_log10(x) : x;
    // Every finite X counts for the X range, so that the stretches where
    // the table holds no value show as such.
    bool first_x = !summary->have_x;
    summary->have_x = true;
    summary->x_min = first_x || x < summary->x_min ? x : summary->x_min;
    summary->x_max = first_x || x > summary->x_max ? x : summary->x_max;
    if (is_non_finite(y) || (rules.log_y && !(y > 0))) {
      continue;  // a gap (NaN, or <= 0 on a log axis) or a point off the
                 // scale (an infinity)
    }
    // Only the points inside a fixed x range count for the y range.
    if ((rules.x_low_fixed && x < rules.x_low) ||
        (rules.x_high_fixed && x > rules.x_high)) {
      continue;
    }
    y = rules.log_y ? picture_log10(y) : y;
    if (summary->finite_points == 0) {
      summary->y_min = summary->y_max = y;
    }
    ++summary->finite_points;
    summary->y_min = y < summary->y_min ? y : summary->y_min;
    summary->y_max = y > summary->y_max ? y : summary->y_max;
    // -0 and +0 are one value here.
    ++histogram[order_key(y + 0.0) >> BUCKET_SHIFT];
  }
  summary->lines = data_line_number();
  return LINE_END;
}

void summarize_files(const data_summary* files, int count, data_summary* all) {
  *all = data_summary{};
  for (int i = 0; i < count; ++i) {
    const data_summary& file = files[i];
    if (file.have_x) {
      bool first = !all->have_x;
      all->have_x = true;
      all->x_min = first || file.x_min < all->x_min ? file.x_min : all->x_min;
      all->x_max = first || file.x_max > all->x_max ? file.x_max : all->x_max;
    }
    if (file.finite_points > 0) {
      bool first = all->finite_points == 0;
      all->y_min = first || file.y_min < all->y_min ? file.y_min : all->y_min;
      all->y_max = first || file.y_max > all->y_max ? file.y_max : all->y_max;
      all->finite_points += file.finite_points;
    }
  }
  find_core(all);
}

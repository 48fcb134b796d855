// zep's reading of its data files: the file slots and the standard-input
// spool, the line reader and its choice of fields, the header line, the
// splitting of a line into fields, the number parser, and the first pass
// that learns the ranges and the quantiles of y (slots.cc, reader.cc,
// fields.cc, number_parser.cc, summary.cc).
#pragma once

#include <cstdint>

// Data files drawn in one picture, and the highest field number --using
// takes: a line of the 1,024 bytes the reader holds has at most 512
// fields (one byte each, a blank between two).
inline constexpr int MAX_DATA_FILES = 8;
inline constexpr int MAX_FIELD_NUMBER = 512;
// The most bytes of a header field's name that are kept for the legend
// and the axes (a longer name is cut at a character's start).
inline constexpr int HEADER_NAME_MOST = 64;

// --- the data file (slots.cc: opening and closing; reader.cc: the lines)

enum line_kind : std::int8_t {
  LINE_POINT,         // two numbers (either may be infinite or NaN)
  LINE_BLANK,         // empty or blanks only: breaks the curve
  LINE_END,           // no more lines
  LINE_MALFORMED,     // not two numbers; data_line_number() names it
  LINE_TOO_LONG,      // its two fields take more than the reader holds (1024
                      // bytes with a blank between them); named the same way
  LINE_READ_ERROR,    // the system refused to read
  LINE_UNKNOWN_FIELD  // --using names a field the header line does not
                      // have (or the file has no header line)
};

enum open_outcome : std::int8_t {
  OPENED,
  OPEN_FAILED,        // the file cannot be opened
  OPEN_READ_FAILED,   // a pipe (or the like) that could not be read
  OPEN_SPOOL_FAILED,  // its temporary copy could not be made or written
  OPEN_TERMINAL       // a terminal: nothing to read but the keyboard
};

// Opens the data file of a slot (0 to MAX_DATA_FILES - 1); "-" is standard
// input, and a second "-" shares the first one's data. A terminal is not
// read. Data that cannot be read from its start again (a pipe, a FIFO) is
// copied once, through the read buffer, into an unlinked temporary file in
// $TMPDIR, else /tmp, and every pass reads that copy.
open_outcome open_plot_file(int slot, const char* name);
// The folder of that temporary file, for the message when it fails.
const char* spool_folder();
// Starts a pass over the slot's file at its first line; false when the
// file cannot be read from its start again.
bool rewind_plot_file(int slot);
// Starts a pass at a line that starts `offset` bytes after the file's
// start, counting `lines_before` lines before it (a line data_line_offset
// and data_line_number gave).
bool rewind_plot_file_at(int slot, std::int64_t offset,
                         std::uint64_t lines_before);
// A pass of rewind_plot_file over the slot that starts at a line (as
// rewind_plot_file_at) and ends after the first point whose X lies beyond
// `stop_beyond` (above it for direction 1, below it for -1): the part of
// a file whose X is monotonic that a range of X needs. Until cleared.
void set_pass_window(int slot, std::int64_t offset, std::uint64_t lines_before,
                     double stop_beyond, int direction);
void clear_pass_windows();
// Where the line next_data_line returned last starts, in bytes from the
// file's start.
std::int64_t data_line_offset();
// The texts of the two fields of the last LINE_POINT, as the file has
// them; valid until the next line is read.
void point_field_texts(const char** x, int* x_length, const char** y,
                       int* y_length);
// Calls observer with the number and the offset of every point and blank
// line read from now on (nullptr: none), its kind and, for a point, its
// values (the field texts are those of point_field_texts then).
using line_observer_function = void(std::uint64_t line, std::int64_t offset,
                                    line_kind kind, double x, double y);
void observe_lines(line_observer_function* observer);
// The fields of a line that are X and Y (1-based); with exactly_two a
// line must be those two fields and no more, else it needs at least the
// higher numbered one, and the fields after it are not read.
void set_data_fields(int x_field, int y_field, bool exactly_two);
// The fields of --using given by their names in the header line
// (nullptr: by the number set_data_fields gave).
void set_data_field_names(const char* x_name, const char* y_name);
// The byte that separates fields besides the blanks: ',' unless
// --separator names another.
void set_field_separator(char byte_between_fields);
// The name the header line of a slot's file gives the x field (axis 0) or
// the y field (axis 1), at most HEADER_NAME_MOST bytes; "" when the file
// has no header line (or the field no name). Known after the first pass.
const char* header_field_name(int slot, int axis);
// The next line that is not a comment line (first non-blank byte '#', of
// any length): comment lines are skipped, but counted in the line number.
// So is the header line: the first line that is neither a comment line
// nor blank, when none of its fields is a number (at most 1,024
// bytes; a longer first line is data). An empty field reads as NaN.
// A line of any length whose fields fit is read; blanks take no room. After
// LINE_MALFORMED, LINE_TOO_LONG or LINE_READ_ERROR the pass is over.
line_kind next_data_line(double* x, double* y);
std::uint64_t data_line_number();
// The start of the line that was LINE_MALFORMED, without the blanks
// around it: at most QUOTED_LINE_MOST bytes; *cut when the line is longer.
inline constexpr int QUOTED_LINE_MOST = 72;
const char* malformed_line_start(int* length, bool* cut);
void close_plot_files();

// --- the fields of a line (fields.cc)

inline constexpr char DEFAULT_SEPARATOR = ',';

struct field_span {
  const char* begin;
  const char* end;
};

// A blank between fields: a space, a tab or a CR, unless it is the
// separator.
bool is_field_blank(char c, char separator);
// Whether --separator may name the byte: the tab, or printable ASCII that
// is no part of a number or a comment (not a digit, a letter, '.', '+',
// '-' or '#', nor the space).
bool separator_allowed(char c);
// The field of the line [p, end) that starts at p (blanks before it are
// passed over): *field is its text without blanks around it, empty when
// the separator or the line's end follows at once. Returns where the next
// field starts, or nullptr when this one is the line's last. Blanks
// between two fields are one separator; so is one separator byte with
// blanks around it, and a separator at the line's end leaves an empty
// last field.
const char* next_field(const char* p, const char* end, char separator,
                       field_span* field);

// --- the number parser (number_parser.cc)

// One number field: a decimal number, or +INF, -INF, +NAN, -NAN (any case,
// sign optional). A value beyond the double range reads as an infinity of
// its sign, one below it as a zero of its sign. False when the text is not
// a number.
bool read_number_field(const char* begin, const char* end, double* value);

// --- what the first pass learns (summary.cc)

// How the data's values become the picture's: on a logarithmic axis their
// decimal logarithm, a value <= 0 there being a gap; and the fixed ends of
// the ranges (--xlim, --ylim) in the picture's values. Only the points
// inside a fixed x range count for the y range.
struct value_rules {
  bool log_x = false;
  bool log_y = false;
  bool x_low_fixed = false;
  bool x_high_fixed = false;
  double x_low = 0;
  double x_high = 0;
  bool y_low_fixed = false;
  bool y_high_fixed = false;
  double y_low = 0;
  double y_high = 0;
};

// In the picture's values (logarithms on a logarithmic axis).
struct data_summary {
  std::uint64_t lines = 0;                 // blank lines included
  std::uint64_t finite_points = 0;         // x and y finite, x in its range
  bool have_x = false;                     // a finite x was seen
  double x_min = 0, x_max = 0;             // over every finite x
  double y_min = 0, y_max = 0;             // over the finite points
  double y_core_low = 0, y_core_high = 0;  // 5 % and 95 % quantiles of y
  // Segments that cross a fixed x range (both ends fixed) from one side
  // to the other, and the range of their y where they cross its ends: the
  // y range of a picture whose x range holds no point.
  std::uint64_t crossings = 0;
  double crossing_y_min = 0, crossing_y_max = 0;
};

// Starts the summaries of the files of one picture: the quantiles are
// those of all of their points together.
void start_summaries();
// Reads the whole file once (rewound by the caller): the file's own
// counts and ranges, and its y values into the quantiles. Returns
// LINE_END, or LINE_MALFORMED / LINE_TOO_LONG / LINE_READ_ERROR /
// LINE_UNKNOWN_FIELD when the pass stopped there.
line_kind summarize_data_file(const value_rules& rules, data_summary* summary);
// The summary of the files together: the union of their ranges, the sum
// of their points, the quantiles of all their points (where there is no
// point, the crossing segments' y range).
void summarize_files(const data_summary* files, int count, data_summary* all);

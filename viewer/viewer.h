// zep: draws kurvex data files (up to eight in one picture) once, in the
// terminal or as an SVG picture, and exits. Each file is streamed twice
// (ranges, then drawing), so memory stays the same however long the files
// are.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// --- limits of the picture

// Terminal canvas, in character cells (the whole output, frame included).
inline constexpr int MIN_COLUMNS = 30;
inline constexpr int MAX_COLUMNS = 400;
inline constexpr int MIN_ROWS = 8;
inline constexpr int MAX_ROWS = 200;
inline constexpr int DEFAULT_COLUMNS = 80;
inline constexpr int DEFAULT_ROWS = 24;

// SVG picture, in pixels.
inline constexpr int MIN_SVG_WIDTH = 200;
inline constexpr int MAX_SVG_WIDTH = 2000;
inline constexpr int MIN_SVG_HEIGHT = 150;
inline constexpr int MAX_SVG_HEIGHT = 2000;
inline constexpr int DEFAULT_SVG_WIDTH = 800;
inline constexpr int DEFAULT_SVG_HEIGHT = 500;

// --- what the command line asked for

enum canvas_kind : std::int8_t { CANVAS_AUTO, CANVAS_ASCII, CANVAS_BRAILLE };
enum colour_when : std::int8_t { COLOUR_AUTO, COLOUR_ALWAYS, COLOUR_NEVER };

// Data files drawn in one picture, and the highest field number --using
// takes: a line of the 1,024 bytes the reader holds has at most 512
// fields (one byte each, a blank between two).
inline constexpr int MAX_DATA_FILES = 8;
inline constexpr int MAX_FIELD_NUMBER = 512;

// A range given by --xlim or --ylim, in the data's own values: either end
// may be fixed, the other is then automatic.
struct axis_limits {
  bool low_fixed = false;
  bool high_fixed = false;
  double low = 0;
  double high = 0;
};

struct view_request {
  const char* data_file_names[MAX_DATA_FILES] = {};  // "-": standard input
  int file_count = 0;
  const char* svg_name = nullptr;  // nullptr: draw in the terminal
  canvas_kind canvas = CANVAS_AUTO;
  int width = 0;  // --size: columns (terminal) or pixels (SVG); 0: not given
  int height = 0;
  const char* title = nullptr;  // nullptr: the file names
  const char* x_label = nullptr;
  const char* y_label = nullptr;
  axis_limits x_limits;
  axis_limits y_limits;
  bool log_x = false;
  bool log_y = false;
  int x_field = 1;  // --using, 1-based
  int y_field = 2;
  bool fields_given = false;  // without --using a line is exactly two fields
  colour_when colour = COLOUR_AUTO;
  bool interactive = false;  // -i: the interactive view
  bool svg_summary = false;  // --summary: summary lines in the SVG picture
};

// Whether the picture goes to standard output: drawn in the terminal, or
// the SVG picture of "-o -".
bool picture_to_standard_output(const view_request& request);

// Whether the terminal picture is in colour (--color; auto: where standard
// output is a terminal and NO_COLOR is unset or empty), its escapes
// enabled where it is.
bool terminal_colour(const view_request& request);

// The whole program: reads the command line, draws, returns the status.
int run_viewer(int argc, char** argv);

// --- reading the data file (reader.cc)

enum line_kind : std::int8_t {
  LINE_POINT,      // two numbers (either may be infinite or NaN)
  LINE_BLANK,      // empty or blanks only: breaks the curve
  LINE_END,        // no more lines
  LINE_MALFORMED,  // not two numbers; data_line_number() names it
  LINE_TOO_LONG,   // its two fields take more than the reader holds (1024
                   // bytes with a blank between them); named the same way
  LINE_READ_ERROR  // the system refused to read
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
// Where the line next_data_line returned last starts, in bytes from the
// file's start.
std::int64_t data_line_offset();
// The texts of the two fields of the last LINE_POINT, as the file has
// them; valid until the next line is read.
void point_field_texts(const char** x, int* x_length, const char** y,
                       int* y_length);
// Calls observer with the number and the offset of every point and blank
// line read from now on (nullptr: none).
void observe_lines(void (*observer)(std::uint64_t line, std::int64_t offset));
// The fields of a line that are X and Y (1-based); with exactly_two a
// line must be those two fields and no more, else it needs at least the
// higher numbered one, and the fields after it are not read.
void set_data_fields(int x_field, int y_field, bool exactly_two);
// The next line that is not a comment line (first non-blank byte '#', of
// any length): comment lines are skipped, but counted in the line number.
// A line of any length whose fields fit is read; blanks take no room. After
// LINE_MALFORMED, LINE_TOO_LONG or LINE_READ_ERROR the pass is over.
line_kind next_data_line(double* x, double* y);
std::uint64_t data_line_number();
// The start of the line that was LINE_MALFORMED, without the blanks
// around it: at most QUOTED_LINE_MOST bytes; *cut when the line is longer.
inline constexpr int QUOTED_LINE_MOST = 72;
const char* malformed_line_start(int* length, bool* cut);
void close_plot_files();

// One number field: a decimal number, or +INF, -INF, +NAN, -NAN (any case,
// sign optional). A value beyond the double range reads as an infinity of
// its sign, one below it as a zero of its sign. False when the text is not
// a number.
bool read_number_field(const char* begin, const char* end, double* value);

// --- what the first pass learns (reader.cc)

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
};

// Starts the summaries of the files of one picture: the quantiles are
// those of all of their points together.
void start_summaries();
// Reads the whole file once (rewound by the caller): the file's own
// counts and ranges, and its y values into the quantiles. Returns
// LINE_END, or LINE_MALFORMED / LINE_TOO_LONG / LINE_READ_ERROR when the
// pass stopped there.
line_kind summarize_data_file(const value_rules& rules, data_summary* summary);
// The summary of the files together: the union of their ranges, the sum
// of their points, the quantiles of all their points.
void summarize_files(const data_summary* files, int count, data_summary* all);

// The decimal logarithm of a positive value (an infinity's is infinite),
// made of IEEE additions, multiplications and divisions only, so that it
// is the same on every processor.
double picture_log10(double value);

// --- axes (scale.cc)

// The shown range and its ticks, as doubles times 2^scale: the scale puts
// the largest value of the data near 1, so that no span or step of doubles
// from anywhere in their range (subnormals to the largest finite value)
// overflows or loses bits, and every operation is one IEEE rounding of
// doubles, the same on every processor.
struct axis {
  double low = 0, high = 1;     // the shown range
  double step = 1;              // distance of two ticks
  int scale = 0;                // low, high and step are values * 2^scale
  std::int64_t first_tick = 0;  // ticks are first_tick * step, ...
  int tick_count = 0;
  int decimals = 0;  // digits after the point in every label of the axis
  bool exponent_form = false;
  // What the caller asks for, read by the choice: a logarithmic axis (its
  // values are decimal logarithms, its ticks powers of ten, a step a
  // whole number of decades), and fixed ends (in the picture's values,
  // not scaled).
  bool log = false;
  bool low_fixed = false;
  bool high_fixed = false;
  double fixed_low = 0;
  double fixed_high = 0;
  // On a logarithmic axis: ticks at 1, 2 and 5 times each power of ten,
  // first_tick counting them (three a decade) instead of steps.
  bool log_minor = false;
};

// y: the robust range of the summary, about `labels` ticks, extended to
// tick boundaries.
// A fixed end is the range's end; on a logarithmic axis the ticks are
// powers of ten, with 2 and 5 between where the range is less than about
// `labels` decades.
void choose_y_axis(const data_summary& summary, int labels, axis* y);
// y for a canvas of rows (dots_per_row dots each, the range from the top
// dot to the bottom dot): 2 to `labels` ticks (3 or more where the rows
// allow), each on the top dot of a row and the same number of rows apart,
// a nice step; the range is a whole number of rows, not tick boundaries,
// and among such layouts the data fills the most rows. A logarithmic axis
// or a fixed end takes choose_y_axis's ticks instead.
void choose_y_axis_for_rows(const data_summary& summary, int labels, int rows,
                            int dots_per_row, axis* y);
// x: min..max of the finite x (or the fixed ends) over `extent` units;
// ticks at least min_gap
// units apart, and labels (char_width units a character) that fit between
// them with a character to spare.
void choose_x_axis(const data_summary& summary, double extent,
                   double min_gap, double char_width, axis* x);
// The axes as the rules ask for them (logarithmic, fixed ends), before
// their choice.
void requested_axes(const value_rules& rules, axis* x, axis* y);
double tick_value(const axis& a, int index);
// A value of the data in the axis's units (times 2^scale).
double scaled_value(const axis& a, double value);
// Where a tick stands in the shown range: 0 at low, 1 at high.
double tick_share(const axis& a, int index);
// The label of a tick, NUL-terminated; returns its length.
int format_tick(const axis& a, int index, char* out, int size);
int widest_tick_label(const axis& a);

// --- tracing the curve (trace.cc)

// Where the picture goes: the plot area is [0, extent_x] x [0, extent_y]
// with y growing downward.
struct plot_target {
  double extent_x = 1, extent_y = 1;
  void (*segment)(double x0, double y0, double x1,
                  double y1) = nullptr;
  void (*dot)(double x, double y) = nullptr;
};

struct trace_counts {
  std::uint64_t drawn = 0;    // finite points inside the x and y range
  std::uint64_t gaps = 0;     // lines that hold no point
  std::uint64_t clipped = 0;  // points outside the x or y range
};

// The second pass over the current file (rewound by the caller): hands
// every visible piece of the curve to the target. Returns LINE_END or
// where the pass stopped.
line_kind trace_data_file(std::uint64_t lines, const value_rules& rules,
                          const axis& x, const axis& y,
                          const plot_target& target, trace_counts* counts);

// --- output (canvas.cc, svg.cc, text.cc)

enum draw_outcome : std::int8_t {
  DRAWN,
  DRAW_MALFORMED,   // the second pass met a malformed line
  DRAW_TOO_LONG,    // or a line too long to read
  DRAW_READ_ERROR,  // the file could not be read again
  DRAW_CANNOT_OPEN_OUTPUT,
  DRAW_WRITE_ERROR,
  DRAW_NO_TERMINAL  // the interactive view found no terminal it can use
};

// The terminal's size in cells: --size, then COLUMNS / LINES, then the
// terminal (TIOCGWINSZ on standard output), then 80 x 24, each kept within
// the limits. A height taken from LINES or the terminal leaves the last
// line for the shell's prompt.
void terminal_size(const view_request& request, int* columns, int* rows);
// The SVG picture's size in pixels: --size, else 800 x 500, kept within
// the limits.
void svg_size(const view_request& request, int* width, int* height);

// What a second pass that stopped at a line of the kind gives.
draw_outcome stopped_drawing(line_kind kind);

// What both pictures are drawn from: the request, the summaries of the
// files (read once) and of all of them together.
struct picture_data {
  const view_request* request;
  value_rules rules;
  const data_summary* files;  // request->file_count of them
  data_summary all;
};

// Draws in the terminal, with the summary lines in the encoding of
// standard output's messages; the braille canvas unless asked otherwise
// where that is UTF-8 (and, for several files without colour, the ASCII
// canvas, where each has its mark). *failed_file names the file a stopped
// second pass was reading.
draw_outcome draw_terminal(const picture_data& data, message_encoding encoding,
                           bool colour, int* failed_file);
// Writes the SVG picture.
draw_outcome draw_svg(const picture_data& data, int* failed_file);

struct output_buffer;

// A terminal picture traced into the canvas's cells, and what its lines
// are put together from: the axes, the layout, each file's counts.
struct terminal_picture {
  axis x;
  axis y;
  int columns = 0;  // the picture's size in cells
  int rows = 0;
  int label_width = 0;   // of the y labels
  int cell_columns = 0;  // the canvas inside the frame
  int cell_rows = 0;
  int canvas_top = 0;   // lines above the canvas's first row
  int dots_across = 1;  // dots per cell
  int dots_down = 2;
  double extent_x = 1;  // the plot area in dots, as traced
  double extent_y = 1;
  bool any_point = false;
  bool colour = false;
  bool marks = false;  // several files on the ASCII canvas without colour
  trace_counts counts[MAX_DATA_FILES];
};
// Chooses the axes and traces every file into the cells of a picture of
// columns x rows; the lines are put by put_terminal_picture.
draw_outcome trace_terminal_picture(const picture_data& data,
                                    message_encoding encoding, bool colour,
                                    int columns, int rows,
                                    terminal_picture* picture,
                                    int* failed_file);
// The lines of the traced picture, each ended by line_end, the cell at
// mark_row, mark_column of the canvas (-1: none) in reverse video.
void put_terminal_picture(output_buffer* out, const picture_data& data,
                          message_encoding encoding,
                          const terminal_picture& picture, const char* line_end,
                          int mark_row, int mark_column);
// The canvas cell of a point (in the picture's values); false when it is
// left or right of the canvas. A point above or below it is on its top or
// bottom row.
bool picture_cell_of(const terminal_picture& picture, double x, double y,
                     int* row, int* column);

// --- the interactive view (interactive.cc, view.cc)

// -i on a terminal: the picture on the terminal's alternate screen until
// the user leaves; returns how it ended (DRAWN when the user left) and,
// for a stopped pass, the file.
draw_outcome run_interactive(const view_request& request,
                             const value_rules& first_view, int* failed_file);

// The view's arithmetic on a range [*low, *high] of the picture's values
// (finite, low < high), each step done on the values times a power of two
// that brings them near 1, so that nothing overflows and every result is
// one rounding of doubles; an end that would pass the largest finite
// double stays on it. Each returns false, leaving the range as it was,
// when it cannot change it.
// By 2 around `centre` (which keeps its place): in halves the span, out
// doubles it. In stops where the span would be narrower than eleven digits
// resolve (a billionth of the values).
bool zoom_range(double* low, double* high, double centre, bool in);
// By half the span, towards higher values (direction 1) or lower (-1); at
// the end of the doubles the span is kept.
bool pan_range(double* low, double* high, int direction);
// The same span, its middle at `centre`.
bool centre_range(double* low, double* high, double centre);

// A fixed-size output buffer written out with write(2).
struct output_buffer {
  char* bytes;
  int capacity;
  int length;
  int fd;
  bool failed;
};
void put_bytes(output_buffer* out, const char* bytes, int count);
void put_string(output_buffer* out, const char* text);
void put_unsigned(output_buffer* out, std::uint64_t value);
void flush_output(output_buffer* out);

// The file name for a terminal line, in the console's form for messages in
// `encoding` (echo_form: on Windows converted to Shift-JIS when the
// messages are): control characters (and, in UTF-8, bytes that are not
// UTF-8) as \xNN, and '\\' too unless it separates folders (on Windows); in
// Shift-JIS a two-byte character stays whole, even with '\\' as its second
// byte.
void put_terminal_name(output_buffer* out, const char* name,
                       message_encoding encoding);
// The file name as XML character data: valid UTF-8 whatever the bytes
// (U+FFFD for what is not), markup characters as references.
void put_xml_name(output_buffer* out, const char* name);
// Bytes read from a data file on a terminal line, escaped as names are
// (without the conversion of command-line text); when cut, a character
// that the cut split is left out and "..." follows.
void put_terminal_bytes(output_buffer* out, const char* bytes, int length,
                        bool cut, message_encoding encoding);
// The columns a terminal shows the text in (the escaped form put_terminal_name
// writes): two for a wide character (CJK, full-width), one for others.
int terminal_columns(const char* bytes, int length, message_encoding encoding);
// How many of the bytes (whole characters) the terminal shows in at most
// `columns` columns.
int bytes_within_columns(const char* bytes, int length, int columns,
                         message_encoding encoding);

// The summary line's text (points drawn, gaps, clipped), no line end.
void put_summary(output_buffer* out, const trace_counts& counts, bool any_point,
                 message_encoding encoding);

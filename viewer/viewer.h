// zep: draws a kurvex data file once, in the terminal or as an SVG picture,
// and exits. The file is streamed twice (ranges, then drawing), so memory
// stays the same however long the file is.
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

struct view_request {
  const char* data_file_name = nullptr;  // "-": standard input
  const char* svg_name = nullptr;  // nullptr: draw in the terminal
  canvas_kind canvas = CANVAS_AUTO;
  int width = 0;  // --size: columns (terminal) or pixels (SVG); 0: not given
  int height = 0;
};

// Whether the picture goes to standard output: drawn in the terminal, or
// the SVG picture of "-o -".
bool picture_to_standard_output(const view_request& request);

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
  OPEN_FAILED,       // the file cannot be opened
  OPEN_READ_FAILED,  // a pipe (or the like) that could not be read
  OPEN_SPOOL_FAILED  // its temporary copy could not be made or written
};

// Opens the file; "-" is standard input. Data that cannot be read from its
// start again (a pipe, a FIFO, a terminal) is copied once, through the read
// buffer, into an unlinked temporary file in $TMPDIR, else /tmp, and both
// passes read that copy.
open_outcome open_plot_file(const char* name);
// The folder of that temporary file, for the message when it fails.
const char* spool_folder();
// Starts a pass at the first line; false when the file cannot be read
// from its start again.
bool rewind_plot_file();
// The next line that is not a comment line (first non-blank byte '#', of
// any length): comment lines are skipped, but counted in the line number.
// A line of any length whose fields fit is read; blanks take no room. After
// LINE_MALFORMED, LINE_TOO_LONG or LINE_READ_ERROR the pass is over.
line_kind next_data_line(double* x, double* y);
std::uint64_t data_line_number();
void close_plot_file();

// One number field: a decimal number, or +INF, -INF, +NAN, -NAN (any case,
// sign optional). A value beyond the double range reads as an infinity of
// its sign, one below it as a zero of its sign. False when the text is not
// a number.
bool read_number_field(const char* begin, const char* end, double* value);

// --- what the first pass learns (reader.cc)

struct data_summary {
  std::uint64_t lines = 0;                 // blank lines included
  std::uint64_t finite_points = 0;         // x and y finite
  double x_min = 0, x_max = 0;             // over every finite x
  double y_min = 0, y_max = 0;             // over the finite points
  double y_core_low = 0, y_core_high = 0;  // 5 % and 95 % quantiles of y
};

// Reads the whole file once. Returns LINE_END, or LINE_MALFORMED /
// LINE_TOO_LONG / LINE_READ_ERROR when the pass stopped there.
line_kind summarize_data_file(data_summary* summary);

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
};

// y: the robust range of the summary, about `labels` ticks, extended to
// tick boundaries.
void choose_y_axis(const data_summary& summary, int labels, axis* y);
// y for a canvas of rows (dots_per_row dots each, the range from the top
// dot to the bottom dot): 2 to `labels` ticks (3 or more where the rows
// allow), each on the top dot of a row and the same number of rows apart,
// a nice step; the range is a whole number of rows, not tick boundaries,
// and among such layouts the data fills the most rows.
void choose_y_axis_for_rows(const data_summary& summary, int labels, int rows,
                            int dots_per_row, axis* y);
// x: min..max of the finite x over `extent` units; ticks at least min_gap
// units apart, and labels (char_width units a character) that fit between
// them with a character to spare.
void choose_x_axis(const data_summary& summary, double extent,
                   double min_gap, double char_width, axis* x);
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
  std::uint64_t drawn = 0;    // finite points inside the y range
  std::uint64_t gaps = 0;     // lines that hold no point
  std::uint64_t clipped = 0;  // points outside the y range
};

// The second pass: reads the file again and hands every visible piece of
// the curve to the target. Returns LINE_END or where the pass stopped.
line_kind trace_data_file(std::uint64_t lines, const axis& x, const axis& y,
                          const plot_target& target, trace_counts* counts);

// --- output (canvas.cc, svg.cc, text.cc)

enum draw_outcome : std::int8_t {
  DRAWN,
  DRAW_MALFORMED,   // the second pass met a malformed line
  DRAW_TOO_LONG,    // or a line too long to read
  DRAW_READ_ERROR,  // the file could not be read again
  DRAW_CANNOT_OPEN_OUTPUT,
  DRAW_WRITE_ERROR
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

// Draws in the terminal (the summary's data file already read once), with
// the summary line in the encoding of standard output's messages; the
// braille canvas unless asked otherwise where that is UTF-8.
draw_outcome draw_terminal(const view_request& request,
                           const data_summary& summary,
                           message_encoding encoding);
// Writes the SVG picture.
draw_outcome draw_svg(const view_request& request, const data_summary& summary);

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

// The summary line's text (points drawn, gaps, clipped), no line end.
void put_summary(output_buffer* out, const trace_counts& counts, bool any_point,
                 message_encoding encoding);

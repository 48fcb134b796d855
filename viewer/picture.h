// zep's picture: the curve traced into a target, the terminal canvas, the
// SVG picture and the text of both (trace.cc, canvas.cc, svg.cc, text.cc).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "viewer/axes.h"
#include "viewer/request.h"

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

// --- tracing the curve (trace.cc)

// Where the picture goes: the plot area is [0, extent_x] x [0, extent_y]
// with y growing downward.
struct plot_target {
  double extent_x = 1, extent_y = 1;
  void (*segment)(double x0, double y0, double x1, double y1) = nullptr;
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
// `all` is the summary of the picture's files, whose core of y tells a
// pole on a coarse table.
line_kind trace_data_file(std::uint64_t lines, const value_rules& rules,
                          const axis& x, const axis& y,
                          const data_summary& all, const plot_target& target,
                          trace_counts* counts);

// --- output (canvas.cc, svg.cc, text.cc)

enum draw_outcome : std::int8_t {
  DRAWN,
  DRAW_MALFORMED,      // the second pass met a malformed line
  DRAW_TOO_LONG,       // or a line too long to read
  DRAW_UNKNOWN_FIELD,  // the first pass found no field of a --using name
  DRAW_READ_ERROR,     // the file could not be read again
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

// The name of a file's curve in the legend: its --name, else the name the
// file's header line gives its y field where no other file's header line
// gives the same, else the file's name.
const char* curve_name(const view_request& request, int file);
// The axes' names: --xlabel and --ylabel, else the name that the header
// lines of all the files give the x (y) field, where they all have one
// and it is the same; nullptr for none.
const char* x_axis_name(const view_request& request);
const char* y_axis_name(const view_request& request);

// The summary line's text (points drawn, gaps, clipped), no line end.
void put_summary(output_buffer* out, const trace_counts& counts, bool any_point,
                 message_encoding encoding);

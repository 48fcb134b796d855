// The terminal picture: a title and the y axis's name over it where asked,
// a frame with ASCII ticks and labels around a canvas of braille cells
// (2 x 4 dots each, in a UTF-8 locale) or of ASCII cells (2 dots each:
// ' upper, . lower, : both), the x axis's name, a legend for several files
// and a summary line for each file under it, all put together in one
// buffer and written at once. With colour each file's dots are in its
// colour (SGR escapes, the frame and text left plain); without, several
// files on the ASCII canvas each have a mark of their own.
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "viewer/picture.h"

static constexpr int LABEL_TARGET = 5;  // y labels wanted
static constexpr int X_LABEL_GAP = 10;  // least columns between x labels
static constexpr int LABEL_SIZE = 64;

static std::uint8_t cells[MAX_ROWS][MAX_COLUMNS];
// The file whose dot was set last in each cell: its colour or mark.
static std::uint8_t cell_files[MAX_ROWS][MAX_COLUMNS];
static std::uint8_t drawing_file = 0;
static int cell_columns = 0;
static int cell_rows = 0;
static int dots_across = 1;  // dots per cell
static int dots_down = 2;

// A row of coloured cells takes at most 8 bytes a cell (an escape and a
// braille character).
static char terminal_bytes[MAX_ROWS * (MAX_COLUMNS * 8 + 80) + 64 * 1024];

// The marks of the files after the first on the ASCII canvas without
// colour (the first keeps ' . :), and the colours (SGR) of the files.
static const char FILE_MARKS[MAX_DATA_FILES + 1] = ":*ox#@%&";
static const char* const FILE_COLOURS[MAX_DATA_FILES] = {
  "34", "31", "32", "35", "33", "36", "94", "91",
};
// The braille cell with all eight dots, for the legend.
static const char FULL_BRAILLE[] = "\xE2\xA3\xBF";

// The braille dot bits of a cell, by dot column and dot row.
static const std::uint8_t BRAILLE_BITS[2][4] = {
  { 0x01, 0x02, 0x04, 0x40 },
  { 0x08, 0x10, 0x20, 0x80 },
};

static void set_dot(long long across, long long down) {
  if (across < 0 || down < 0 || across >= cell_columns * dots_across ||
      down >= cell_rows * dots_down) {
    return;
  }
  int column = static_cast<int>(across / dots_across);
  int row = static_cast<int>(down / dots_down);
  int dot_column = static_cast<int>(across % dots_across);
  int dot_row = static_cast<int>(down % dots_down);
  cells[row][column] |= dots_across == 2
                            ? BRAILLE_BITS[dot_column][dot_row]
                            : static_cast<std::uint8_t>(1 << dot_row);
  cell_files[row][column] = drawing_file;
}

// Halves away from zero, as llround, without the library call: the
// fraction left by truncation is exact, so a value just below a half (as
// 0.49999999999999994) rounds down, not up. The tracing keeps v inside the
// canvas; anything else is kept next to it, so that no line can be long.
static long long nearest_dot(double v) {
  constexpr double FAR = 4 * (MAX_COLUMNS + MAX_ROWS);
  v = v >= -FAR && v <= FAR ? v : v > FAR ? FAR : -FAR;  // NaN to -FAR
  auto whole = static_cast<long long>(v);
  double fraction = v - static_cast<double>(whole);
  return whole + (fraction >= 0.5 ? 1 : fraction <= -0.5 ? -1 : 0);
}

static void canvas_dot(double x, double y) {
  set_dot(nearest_dot(x), nearest_dot(y));
}

// A line of dots between the nearest dots of the two ends (Bresenham).
static void canvas_segment(double x0, double y0, double x1,
                           double y1) {
  long long ax = nearest_dot(x0);
  long long ay = nearest_dot(y0);
  long long bx = nearest_dot(x1);
  long long by = nearest_dot(y1);
  long long dx = bx > ax ? bx - ax : ax - bx;
  long long dy = by > ay ? ay - by : by - ay;
  long long sx = ax < bx ? 1 : -1;
  long long sy = ay < by ? 1 : -1;
  long long error = dx + dy;
  for (;;) {
    set_dot(ax, ay);
    if (ax == bx && ay == by) {
      return;
    }
    long long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      ax += sx;
    }
    if (twice <= dx) {
      error += dx;
      ay += sy;
    }
  }
}

static void put_repeated(output_buffer* out, char c, int count) {
  for (int i = 0; i < count; ++i) {
    put_bytes(out, &c, 1);
  }
}

static void put_cell(output_buffer* out, std::uint8_t bits) {
  if (bits == 0) {
    put_bytes(out, " ", 1);
  } else if (dots_across == 2) {
    // U+2800 + bits in UTF-8.
    char text[3] = { '\xE2', static_cast<char>(0xA0 | (bits >> 6)),
                     static_cast<char>(0x80 | (bits & 0x3F)) };
    put_bytes(out, text, 3);
  } else {
    static const char ASCII_CELLS[] = " '.:";
    put_bytes(out, &ASCII_CELLS[bits & 3], 1);
  }
}

static void put_colour(output_buffer* out, int file) {
  put_string(out, "\x1b[");
  put_string(out, FILE_COLOURS[file]);
  put_string(out, "m");
}

static void put_colour_end(output_buffer* out) {
  put_string(out, "\x1b[0m");
}

// How the cells are shown.
struct cell_style {
  bool colour;
  bool marks;  // several files on the ASCII canvas without colour
};

// One row of the canvas; with colour an escape where the colour changes,
// and the colour ended before the frame; the cell of mark_column (-1:
// none) in reverse video.
static void put_canvas_row(output_buffer* out, int row, const cell_style& style,
                           int mark_column) {
  int colour_on = -1;
  for (int c = 0; c < cell_columns; ++c) {
    std::uint8_t bits = cells[row][c];
    int file = cell_files[row][c];
    if (c == mark_column) {
      // The interactive view's cursor: the cell in reverse video.
      put_string(out, "\x1b[7m");
      put_cell(out, bits);
      put_string(out, "\x1b[27m");
      continue;
    }
    if (bits != 0 && style.colour && file != colour_on) {
      put_colour(out, file);
      colour_on = file;
    }
    if (bits != 0 && style.marks && file > 0) {
      put_bytes(out, &FILE_MARKS[file], 1);
    } else {
      put_cell(out, bits);
    }
  }
  if (colour_on >= 0) {
    put_colour_end(out);
  }
}

static char measure_bytes[4096];

// Text from the command line (escaped as names are) centred in `width`
// columns after `from` blanks, or after them when it is wider; line_end
// follows.
static void put_centred_line(output_buffer* out, const char* text, int from,
                             int width, message_encoding encoding,
                             const char* line_end) {
  output_buffer measured{ measure_bytes, sizeof measure_bytes, 0, -1, false };
  put_terminal_name(&measured, text, encoding);
  if (measured.failed) {
    // Longer than the room to measure it: from the left.
    put_repeated(out, ' ', from);
    put_terminal_name(out, text, encoding);
  } else {
    int columns = terminal_columns(measured.bytes, measured.length, encoding);
    int pad = columns < width ? (width - columns) / 2 : 0;
    put_repeated(out, ' ', from + pad);
    put_bytes(out, measured.bytes, measured.length);
  }
  put_string(out, line_end);
}

static bool given(const char* text) {
  return text != nullptr && *text != '\0';
}

// Each file's mark (in its colour) and name, from `from` blanks on.
static void put_legend(output_buffer* out, const view_request& request,
                       const cell_style& style, int from,
                       message_encoding encoding, const char* line_end) {
  put_repeated(out, ' ', from);
  for (int i = 0; i < request.file_count; ++i) {
    if (i > 0) {
      put_string(out, "   ");
    }
    if (style.colour) {
      put_colour(out, i);
    }
    if (dots_across == 2) {
      put_string(out, FULL_BRAILLE);
    } else {
      put_bytes(out, &FILE_MARKS[style.marks ? i : 0], 1);
    }
    if (style.colour) {
      put_colour_end(out);
    }
    put_string(out, " ");
    put_terminal_name(out, curve_name(request, i), encoding);
  }
  put_string(out, line_end);
}

draw_outcome trace_terminal_picture(const picture_data& data,
                                    message_encoding encoding, bool colour,
                                    int columns, int rows,
                                    terminal_picture* picture,
                                    int* failed_file) {
  const view_request& request = *data.request;
  const data_summary& summary = data.all;
  int files = request.file_count;
  terminal_picture& p = *picture;
  // Braille only where the terminal shows UTF-8: Shift-JIS and EUC-JP have
  // no braille. Several files without colour are told apart by the ASCII
  // canvas's marks.
  bool braille = request.canvas == CANVAS_BRAILLE ||
                 (request.canvas == CANVAS_AUTO && encoding == ENCODING_UTF8 &&
                  (files == 1 || colour));
  p.colour = colour;
  p.marks = !braille && !colour && files > 1;
  dots_across = braille ? 2 : 1;
  dots_down = braille ? 4 : 2;
  p.dots_across = dots_across;
  p.dots_down = dots_down;
  p.columns = columns;
  p.rows = rows;
  bool title = given(request.title);
  bool x_name = given(x_axis_name(request));
  bool y_name = given(y_axis_name(request));
  // The frame, the x labels and a summary line a file, and what was asked
  // for; the canvas keeps at least four rows.
  int other_lines = 3 + files + (title ? 1 : 0) + (x_name ? 1 : 0) +
                    (y_name ? 1 : 0) + (files > 1 ? 1 : 0);
  cell_rows = rows - other_lines;
  cell_rows = cell_rows < MIN_ROWS - 4 ? MIN_ROWS - 4 : cell_rows;
  std::memset(cells, 0, sizeof cells[0] * static_cast<std::size_t>(cell_rows));
  p.canvas_top = 1 + (title ? 1 : 0) + (y_name ? 1 : 0);

  p.any_point = summary.finite_points > 0 || summary.crossings > 0;
  requested_axes(data.rules, &p.x, &p.y);
  p.label_width = 0;
  if (p.any_point) {
    choose_y_axis_for_rows(summary,
                           LABEL_TARGET < cell_rows ? LABEL_TARGET : cell_rows,
                           cell_rows, dots_down, &p.y);
    p.label_width = widest_tick_label(p.y);
  }
  cell_columns = columns - p.label_width - 3;
  if (p.any_point) {
    choose_x_axis(summary, cell_columns * dots_across - 1,
                  X_LABEL_GAP * dots_across, dots_across, &p.x);
  }
  p.cell_columns = cell_columns;
  p.cell_rows = cell_rows;

  plot_target target;
  target.extent_x = cell_columns * dots_across - 1;
  target.extent_y = cell_rows * dots_down - 1;
  target.segment = canvas_segment;
  target.dot = canvas_dot;
  p.extent_x = target.extent_x;
  p.extent_y = target.extent_y;
  for (int i = 0; i < files; ++i) {
    p.counts[i] = trace_counts{};
    if (!p.any_point ||
        (data.files[i].finite_points == 0 && data.files[i].crossings == 0)) {
      continue;
    }
    *failed_file = i;
    if (!rewind_plot_file(i)) {
      return DRAW_READ_ERROR;
    }
    drawing_file = static_cast<std::uint8_t>(i);
    line_kind kind = trace_data_file(data.files[i].lines, data.rules, p.x, p.y,
                                     data.all, target, &p.counts[i]);
    if (kind != LINE_END) {
      return stopped_drawing(kind);
    }
  }
  return DRAWN;
}

bool picture_cell_of(const terminal_picture& picture, double x, double y,
                     int* row, int* column) {
  const axis& ax = picture.x;
  const axis& ay = picture.y;
  double dot_x =
      (scaled_value(ax, x) - ax.low) * (picture.extent_x / (ax.high - ax.low));
  double dot_y =
      (ay.high - scaled_value(ay, y)) * (picture.extent_y / (ay.high - ay.low));
  long long across = nearest_dot(dot_x);
  long long down = nearest_dot(dot_y);
  // A point off the scale is marked on the frame's row it lies beyond.
  long long last_down = picture.cell_rows * picture.dots_down - 1;
  down = down < 0 ? 0 : down > last_down ? last_down : down;
  if (across < 0 || across >= picture.cell_columns * picture.dots_across) {
    return false;
  }
  *column = static_cast<int>(across / picture.dots_across);
  *row = static_cast<int>(down / picture.dots_down);
  return true;
}

void put_terminal_picture(output_buffer* out, const picture_data& data,
                          message_encoding encoding,
                          const terminal_picture& picture, const char* line_end,
                          int mark_row, int mark_column) {
  const view_request& request = *data.request;
  const terminal_picture& p = picture;
  const axis& x = p.x;
  const axis& y = p.y;
  int files = request.file_count;
  int columns = p.columns;
  int label_width = p.label_width;
  bool any_point = p.any_point;
  cell_style style{ p.colour, p.marks };
  dots_across = p.dots_across;
  dots_down = p.dots_down;
  cell_columns = p.cell_columns;
  cell_rows = p.cell_rows;
  // The row of each y label, -1 for none; a label that would share a row
  // with the one above it is left out.
  static int label_of_row[MAX_ROWS];
  for (int r = 0; r < cell_rows; ++r) {
    label_of_row[r] = -1;
  }
  for (int i = y.tick_count - 1; i >= 0 && any_point; --i) {
    double dot = (1 - tick_share(y, i)) * p.extent_y;
    long long row = nearest_dot(dot) / dots_down;
    if (row >= 0 && row < cell_rows && label_of_row[row] < 0) {
      label_of_row[row] = i;
    }
  }

  char label[LABEL_SIZE];
  if (given(request.title)) {
    put_centred_line(out, request.title, label_width + 2, cell_columns,
                     encoding, line_end);
  }
  if (given(y_axis_name(request))) {
    put_terminal_name(out, y_axis_name(request), encoding);
    put_string(out, line_end);
  }
  // Top frame.
  put_repeated(out, ' ', label_width + 1);
  put_bytes(out, "+", 1);
  put_repeated(out, '-', cell_columns);
  put_bytes(out, "+", 1);
  put_string(out, line_end);
  for (int r = 0; r < cell_rows; ++r) {
    int length = 0;
    if (label_of_row[r] >= 0) {
      length = format_tick(y, label_of_row[r], label, sizeof label);
    }
    put_repeated(out, ' ', label_width - length);
    put_bytes(out, label, length);
    put_bytes(out, label_of_row[r] >= 0 ? " +" : " |", 2);
    put_canvas_row(out, r, style, r == mark_row ? mark_column : -1);
    put_bytes(out, "|", 1);
    put_string(out, line_end);
  }

  // Bottom frame with a '+' at each x tick, and the labels centred under
  // them where they fit without touching each other.
  static char frame[MAX_COLUMNS + 1];
  static char labels[MAX_COLUMNS + 1];
  std::memset(frame, '-', static_cast<std::size_t>(cell_columns));
  std::memset(labels, ' ', static_cast<std::size_t>(columns));
  int labels_end = 0;
  int free_from = 0;
  for (int i = 0; i < x.tick_count && any_point; ++i) {
    double dot = tick_share(x, i) * p.extent_x;
    long long column = nearest_dot(dot) / dots_across;
    if (column < 0 || column >= cell_columns) {
      continue;
    }
    frame[column] = '+';
    int length = format_tick(x, i, label, sizeof label);
    int at = label_width + 2 + static_cast<int>(column) - (length - 1) / 2;
    at = at < 0 ? 0 : at;
    if (at >= free_from && at + length <= columns) {
      std::memcpy(labels + at, label, static_cast<std::size_t>(length));
      free_from = at + length + 1;
      labels_end = at + length;
    }
  }
  put_repeated(out, ' ', label_width + 1);
  put_bytes(out, "+", 1);
  put_bytes(out, frame, cell_columns);
  put_bytes(out, "+", 1);
  put_string(out, line_end);
  put_bytes(out, labels, labels_end);
  put_string(out, line_end);
  if (given(x_axis_name(request))) {
    put_centred_line(out, x_axis_name(request), label_width + 2, cell_columns,
                     encoding, line_end);
  }
  if (files > 1) {
    put_legend(out, request, style, label_width + 2, encoding, line_end);
  }
  for (int i = 0; i < files; ++i) {
    put_summary(out, p.counts[i], any_point && data.files[i].finite_points > 0,
                encoding);
    put_string(out, "  ");
    put_terminal_name(out, request.data_file_names[i], encoding);
    put_string(out, line_end);
  }
}

draw_outcome draw_terminal(const picture_data& data, message_encoding encoding,
                           bool colour, int* failed_file) {
  int columns = 0;
  int rows = 0;
  terminal_size(*data.request, &columns, &rows);
  static terminal_picture picture;
  draw_outcome traced = trace_terminal_picture(data, encoding, colour, columns,
                                               rows, &picture, failed_file);
  if (traced != DRAWN) {
    return traced;
  }
  output_buffer out{ terminal_bytes, sizeof terminal_bytes, 0, STANDARD_OUTPUT,
                     false };
  put_terminal_picture(&out, data, encoding, picture, "\n", -1, -1);
  flush_output(&out);
  return out.failed ? DRAW_WRITE_ERROR : DRAWN;
}

// The SVG picture: a standalone file with a white background, a light grid
// at the ticks, the frame and labels, the title and the axes' names, each
// file's curve as one <path> in its colour (a new M at every break)
// clipped to the plot area, a <circle> for every isolated point, a legend
// for several files and, with --summary, a summary line for each (without
// it the plot area takes their room). Long files stay small: within
// one pixel column a piece of the curve keeps only its first, lowest, highest
// and last vertex. Numbers are written by this file's own formatter, so the
// user's locale never changes them.
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "viewer/picture.h"

// Builds the picture in one forward pass. draw_svg first fixes the axes and the plot area, then
// writes the fixed parts, and then runs trace_data_file over each file with svg_segment and
// svg_dot as its callbacks. Segments become vertices that wait in file-level variables until their
// pixel column is finished, while dots gather in a bitmap that is written once the path is closed.
// All of this state is static, so one picture is drawn at a time, and start_curve must run before
// a curve and end_piece after it.
static constexpr int LABEL_TARGET = 6;
static constexpr double CHAR_WIDTH = 7;  // of a 12 px sans-serif digit
static constexpr double X_LABEL_GAP = 60;
static constexpr int MARGIN_TOP = 34;
static constexpr int MARGIN_RIGHT = 24;
// Holds the tick labels, 17 px below the frame, and the last summary line, 12 px above the bottom
// edge. With one file and no x name the summary's baseline is 52 - 12 = 40 px below the frame. A
// name adds 18, so it sits at 36 and the summary at 58.
static constexpr int MARGIN_BOTTOM = 52;
static constexpr int LABEL_SIZE = 64;

static constexpr int SUMMARY_LINE_HEIGHT = 16;
static constexpr int AXIS_NAME_ROOM = 18;

// The colours of the files' curves.
static const char* const FILE_COLOURS[MAX_DATA_FILES] = {
  "#1f5fbf", "#d62728", "#2ca02c", "#9467bd",
  "#e68a00", "#17a2b8", "#6fa8ff", "#ff8080",
};
// Read by both write_vertex and put_dots, so a file's dots match its line.
static const char* curve_colour = FILE_COLOURS[0];

static char svg_bytes[64 * 1024];
// Put_bytes flushes this buffer whenever it fills, so the document is streamed and earlier output
// can't be changed later.
static output_buffer svg{ svg_bytes, sizeof svg_bytes, 0, -1, false };

// Offset of the plot area in the picture.
static double area_left = 0;
static double area_top = 0;
static double area_width = 1;
static double area_height = 1;

// Isolated points, one bit a pixel of the plot area.
static std::uint8_t dot_bits[MAX_SVG_WIDTH * MAX_SVG_HEIGHT / 8];
// One more than the plot area's whole pixels, because both edges can hold a dot: a width of 709
// gives columns 0 to 709.
static int dot_columns = 1;
static int dot_rows = 1;

// A coordinate in tenths of a pixel, clamped to the picture and its edge.
static long long tenths(double v, double limit) {
  // Values may pass the picture's edge by one pixel at most: with a limit of 800, 950 becomes 801
  // and is returned as 8010. A NaN fails both comparisons and ends up as -1, so llround gets a
  // finite number.
  v = v >= -1 && v <= limit + 1 ? v : v > limit + 1 ? limit + 1 : -1;
  return std::llround(v * 10);
}

// Writes the shortest form, using integers only: 1234 gives 123.4, 1230 gives 123 and -5 gives
// -0.5.
static void put_tenths(long long value) {
  if (value < 0) {
    put_bytes(&svg, "-", 1);
    value = -value;
  }
  put_unsigned(&svg, static_cast<std::uint64_t>(value / 10));
  if (value % 10 != 0) {
    char digit[2] = { '.', static_cast<char>('0' + value % 10) };
    put_bytes(&svg, digit, 2);
  }
}

static void put_coordinate(double v, double limit) {
  put_tenths(tenths(v, limit));
}

// --- the curve's path, decimated per pixel column

namespace {

struct vertex {
  long long x, y;  // tenths of a pixel, in picture coordinates
  long long order;
};

}  // namespace

static bool path_open = false;        // the <path> element has begun
static bool piece_open = false;       // a piece (after an M) is being drawn
// Reset at each M. A count of 1 when the piece ends means that it has no visible length.
static long long piece_vertices = 0;  // distinct vertices written
// Differs from `received` while vertices are pending: duplicates are judged against `pen`,
// continuity against `received`.
static vertex pen{};                  // last vertex written
static vertex received{};             // last vertex received
static long long column = 0;          // pixel column of the pending vertices
static bool have_low = false;
static vertex low{}, high{}, last{};  // pending in that column
// Numbers the vertices as they arrive, so that flush_column can tell whether the lowest or the
// highest came first.
static long long order = 0;
static int vertices_on_line = 0;

static void write_vertex(const vertex& v, bool move) {
  // Skipping a repeat of the last vertex lets flush_column pass the same vertex as low, high and
  // last without writing it three times. A move is always written, since `pen` may belong to an
  // earlier piece or file.
  if (!move && v.x == pen.x && v.y == pen.y) {
    return;
  }
  // The element is opened by the first vertex, so a file with nothing but isolated points writes
  // no path.
  if (!path_open) {
    put_string(&svg,
               "<path clip-path=\"url(#plot-area)\" fill=\"none\" "
               "stroke=\"");
    put_string(&svg, curve_colour);
    put_string(&svg,
               "\" stroke-width=\"1.5\" "
               "stroke-linejoin=\"round\" d=\"");
    // The increment comes first in the test, so it also happens on a move. Lines break after eight
    // vertices, or earlier at a new piece.
    path_open = true;
  } else if (++vertices_on_line == 8 || move) {
    put_bytes(&svg, "\n", 1);
    vertices_on_line = 0;
  } else {
    put_bytes(&svg, " ", 1);
  }
  // Only a move needs a letter: in SVG path data, coordinate pairs that follow an M are lines to
  // those points.
  if (move) {
    put_bytes(&svg, "M", 1);
  }
  put_tenths(v.x);
  put_bytes(&svg, " ", 1);
  put_tenths(v.y);
  pen = v;
  piece_vertices += 1;
}

static void mark_dot(long long x, long long y);

// Writes the lowest and highest vertex of the column in their order, then
// its last one.
static void flush_column() {
  // Nothing is pending when the column received only its first vertex, which add_vertex has
  // already written.
  if (!have_low) {
    return;
  }
  // Keeping the order of arrival stops the line from doubling back. If one vertex is both low and
  // high, the orders are equal and the second write is dropped as a repeat.
  if (low.order < high.order) {
    write_vertex(low, false);
    write_vertex(high, false);
  } else {
    write_vertex(high, false);
    write_vertex(low, false);
  }
  write_vertex(last, false);
  have_low = false;
}

static void end_piece() {
  if (!piece_open) {
    return;
  }
  // Must come before the count is tested, because pending vertices may still add length to the
  // piece.
  flush_column();
  // A path of one point has no length and would not show with the default line ends.
  if (piece_vertices == 1) {
    // Everything fell on one point: show it as a dot.
    mark_dot(pen.x, pen.y);
  }
  piece_open = false;
}

static void add_vertex(double x, double y, bool move) {
  vertex v{ tenths(area_left + x, area_left + area_width),
            tenths(area_top + y, area_top + area_height), ++order };
  // Whole pixel of the picture: x = 1234 tenths lies in column 123.
  long long v_column = v.x / 10;
  if (move) {
    // The old piece is finished first, while `pen` and `piece_vertices` still describe it.
    end_piece();
    piece_open = true;
    piece_vertices = 0;
    write_vertex(v, true);
    column = v_column;
  } else if (v_column != column) {
    // The old column goes out before the new vertex, which is written at once as the first of its
    // column. Only later vertices in the same column wait.
    flush_column();
    write_vertex(v, false);
    column = v_column;
  } else {
    // For example, a column receives y = 300, 310, 250, 290, 280. The 300 was written on entry,
    // low becomes 310, high 250 and last 280, so 300, 310, 250, 280 are written and 290 is
    // dropped.
    if (!have_low) {
      low = high = v;
      have_low = true;
    }
    low = v.y > low.y ? v : low;  // lowest on the page: largest y
    high = v.y < high.y ? v : high;
    last = v;
  }
  // Set even for a vertex that is later dropped, as the next segment starts from it.
  received = v;
}

static void svg_segment(double x0, double y0, double x1,
                        double y1) {
  long long start_x = tenths(area_left + x0, area_left + area_width);
  long long start_y = tenths(area_top + y0, area_top + area_height);
  // The comparison is made on rounded tenths, the same form add_vertex stores, so a shared end
  // point matches exactly. Any other start counts as a break and begins a new piece.
  bool continues = piece_open && start_x == received.x && start_y == received.y;
  if (!continues) {
    add_vertex(x0, y0, true);
  }
  add_vertex(x1, y1, false);
}

static void mark_dot(long long x, long long y) {
  // Goes back from picture tenths to whole pixels of the plot area: x = 1234 with area_left = 67
  // gives 123.4 - 67 = 56.4, so column 56. Points that round to the same pixel share one circle.
  long long across = std::llround((static_cast<double>(x) / 10) - area_left);
  long long down = std::llround((static_cast<double>(y) / 10) - area_top);
  if (across < 0 || down < 0 || across >= dot_columns || down >= dot_rows) {
    return;
  }
  // Bits run row by row. With 710 columns, row 2 and column 5 give bit 1425, which is bit 1 of
  // byte 178.
  long long bit = down * dot_columns + across;
  dot_bits[bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
}

static void svg_dot(double x, double y) {
  mark_dot(tenths(area_left + x, area_left + area_width),
           tenths(area_top + y, area_top + area_height));
}

static void put_dots() {
  bool any = false;
  for (int down = 0; down < dot_rows; ++down) {
    for (int across = 0; across < dot_columns; ++across) {
      long long bit = static_cast<long long>(down) * dot_columns + across;
      if ((dot_bits[bit / 8] & (1 << (bit % 8))) == 0) {
        continue;
      }
      // The group is opened at the first dot found, so a curve without dots adds no empty element.
      if (!any) {
        // Not clipped: a dot is always inside, and at a corner or an edge
        // it should still show whole.
        put_string(&svg, "<g fill=\"");
        put_string(&svg, curve_colour);
        put_string(&svg, "\">\n");
        any = true;
      }
      put_string(&svg, "<circle cx=\"");
      put_coordinate(area_left + across, area_left + area_width);
      put_string(&svg, "\" cy=\"");
      put_coordinate(area_top + down, area_top + area_height);
      put_string(&svg, "\" r=\"3\"/>\n");
    }
  }
  if (any) {
    put_string(&svg, "</g>\n");
  }
}

// --- the frame

static void put_attribute(const char* name, double value,
                          double limit) {
  put_string(&svg, " ");
  put_string(&svg, name);
  put_string(&svg, "=\"");
  put_coordinate(value, limit);
  put_string(&svg, "\"");
}

// "M x y" and a horizontal (H) or vertical (V) line to `to`.
static void put_grid_line(double x, double y, const char* line,
                          double to, double picture_width,
                          double picture_height) {
  put_string(&svg, "M");
  put_coordinate(x, picture_width);
  put_string(&svg, " ");
  put_coordinate(y, picture_height);
  put_string(&svg, line);
  // The end is clamped against the picture's width for H and its height for V.
  put_coordinate(to, *line == 'H' ? picture_width : picture_height);
}

static void put_grid(const axis& x, const axis& y, bool any_point,
                     double picture_width, double picture_height) {
  put_string(&svg, "<path fill=\"none\" stroke=\"#e4e4e4\" d=\"");
  for (int i = 0; i < y.tick_count && any_point; ++i) {
    // SVG's y grows downwards, so the share is reversed: 0.25 of a 400 px area that starts at 34
    // lies at 34 + 0.75 * 400 = 334.
    double at = area_top + (1 - tick_share(y, i)) * area_height;
    put_grid_line(area_left, at, "H", area_left + area_width, picture_width,
                  picture_height);
  }
  for (int i = 0; i < x.tick_count && any_point; ++i) {
    double at = area_left + tick_share(x, i) * area_width;
    put_grid_line(at, area_top, "V", area_top + area_height, picture_width,
                  picture_height);
  }
  put_string(&svg, "\"/>\n");
}

// x, y, width and height of the plot area.
static void put_area_attributes(double picture_width,
                                double picture_height) {
  // Used for both the clip rectangle and the frame, which therefore coincide.
  put_attribute("x", area_left, picture_width);
  put_attribute("y", area_top, picture_height);
  put_attribute("width", area_width, picture_width);
  put_attribute("height", area_height, picture_height);
}

static void put_labels(const axis& a, bool vertical, double picture_width,
                       double picture_height) {
  char label[LABEL_SIZE];
  put_string(&svg, vertical ? "<g text-anchor=\"end\">\n"
                            : "<g text-anchor=\"middle\">\n");
  for (int i = 0; i < a.tick_count; ++i) {
    double share = tick_share(a, i);
    double x = vertical ? area_left - 6 : area_left + share * area_width;
    // The 4 px lower the baseline so that the digits sit about level with their grid line.
    double y = vertical ? area_top + (1 - share) * area_height + 4
                             : area_top + area_height + 17;
    put_string(&svg, "<text");
    put_attribute("x", x, picture_width);
    put_attribute("y", y, picture_height);
    put_string(&svg, ">");
    format_tick(a, i, label, sizeof label);
    put_string(&svg, label);
    put_string(&svg, "</text>\n");
  }
  put_string(&svg, "</g>\n");
}

static void put_size_attributes(int width, int height) {
  put_string(&svg, " width=\"");
  put_unsigned(&svg, static_cast<std::uint64_t>(width));
  put_string(&svg, "\" height=\"");
  put_unsigned(&svg, static_cast<std::uint64_t>(height));
  put_string(&svg, "\"");
}

static bool given(const char* text) {
  return text != nullptr && *text != '\0';
}

// The title: the one asked for, else the files' names.
static void put_title(const view_request& request) {
  // Only a null title falls back to the file names; an empty one writes nothing.
  if (request.title != nullptr) {
    put_xml_name(&svg, request.title);
    return;
  }
  for (int i = 0; i < request.file_count; ++i) {
    if (i > 0) {
      put_string(&svg, ", ");
    }
    put_xml_name(&svg, request.data_file_names[i]);
  }
}

// Each file's colour and name, in a box at the top right inside the frame.
static void put_legend(const view_request& request, double picture_width,
                       double picture_height) {
  int widest = 0;
  for (int i = 0; i < request.file_count; ++i) {
    const char* name = curve_name(request, i);
    int columns = terminal_columns(name, static_cast<int>(std::strlen(name)),
                                   ENCODING_UTF8);
    widest = columns > widest ? columns : widest;
  }
  double box_width = widest * CHAR_WIDTH + 44;
  double box_height = request.file_count * SUMMARY_LINE_HEIGHT + 8;
  double box_left = area_left + area_width - 8 - box_width;
  box_left = box_left < area_left + 4 ? area_left + 4 : box_left;
  double box_top = area_top + 8;
  put_string(&svg,
             "<g>\n<rect fill=\"#ffffff\" fill-opacity=\"0.85\" "
             "stroke=\"#c0c0c0\"");
  put_attribute("x", box_left, picture_width);
  put_attribute("y", box_top, picture_height);
  put_attribute("width", box_width, picture_width);
  put_attribute("height", box_height, picture_height);
  put_string(&svg, "/>\n");
  for (int i = 0; i < request.file_count; ++i) {
    double baseline = box_top + 4 + (i + 1) * SUMMARY_LINE_HEIGHT - 4;
    put_string(&svg, "<path stroke-width=\"2\" stroke=\"");
    put_string(&svg, FILE_COLOURS[i]);
    put_string(&svg, "\" d=\"");
    put_grid_line(box_left + 8, baseline - 4, "H", box_left + 30, picture_width,
                  picture_height);
    put_string(&svg, "\"/>\n<text");
    put_attribute("x", box_left + 36, picture_width);
    put_attribute("y", baseline, picture_height);
    put_string(&svg, ">");
    put_xml_name(&svg, curve_name(request, i));
    put_string(&svg, "</text>\n");
  }
  put_string(&svg, "</g>\n");
}

// The plot's state for a new curve.
static void start_curve(int file) {
  curve_colour = FILE_COLOURS[file];
  // Needs dot_columns and dot_rows to be set already. The extra byte covers a partly used last
  // one: 100 bits need 13 bytes, and 100 / 8 + 1 is 13.
  std::memset(dot_bits, 0,
              static_cast<std::size_t>(dot_columns) * dot_rows / 8 + 1);
  // Pending vertices are discarded, not written, so end_piece has to run before the next curve
  // starts.
  path_open = piece_open = have_low = false;
  order = 0;
  vertices_on_line = 0;
}

// The title (unless --title= made it empty) and the names of the axes.
static void put_names(const view_request& request, bool x_name, bool y_name,
                      double picture_width, double picture_height) {
  if (request.title == nullptr || *request.title != '\0') {
    put_string(&svg, "<text text-anchor=\"middle\" font-size=\"14\"");
    put_attribute("x", area_left + area_width / 2, picture_width);
    put_attribute("y", 22, picture_height);
    put_string(&svg, ">");
    put_title(request);
    put_string(&svg, "</text>\n");
  }
  if (x_name) {
    put_string(&svg, "<text text-anchor=\"middle\"");
    put_attribute("x", area_left + area_width / 2, picture_width);
    put_attribute("y", area_top + area_height + 36, picture_height);
    put_string(&svg, ">");
    put_xml_name(&svg, x_axis_name(request));
    put_string(&svg, "</text>\n");
  }
  if (y_name) {
    put_string(&svg, "<text text-anchor=\"middle\" transform=\"translate(");
    put_coordinate(16, picture_width);
    put_string(&svg, " ");
    put_coordinate(area_top + area_height / 2, picture_height);
    put_string(&svg, ") rotate(-90)\">");
    put_xml_name(&svg, y_axis_name(request));
    put_string(&svg, "</text>\n");
  }
}

// The summary line of each file under the plot area (--summary).
static void put_summaries(const picture_data& data, const trace_counts* counts,
                          bool any_point, double picture_width,
                          double picture_height) {
  const view_request& request = *data.request;
  int files = request.file_count;
  for (int i = 0; i < files; ++i) {
    put_string(&svg, "<text");
    put_attribute("x", area_left, picture_width);
    put_attribute("y",
                  picture_height - 12 - (files - 1 - i) * SUMMARY_LINE_HEIGHT,
                  picture_height);
    put_string(&svg, ">");
    put_summary(&svg, counts[i], any_point && data.files[i].finite_points > 0,
                ENCODING_UTF8);
    if (files > 1) {
      put_string(&svg, "  ");
      put_xml_name(&svg, request.data_file_names[i]);
    }
    put_string(&svg, "</text>\n");
  }
}

draw_outcome draw_svg(const picture_data& data, int* failed_file) {
  const view_request& request = *data.request;
  const data_summary& summary = data.all;
  int files = request.file_count;
  int width = 0;
  int height = 0;
  svg_size(request, &width, &height);
  bool any_point = summary.finite_points > 0 || summary.crossings > 0;
  axis x{};
  axis y{};
  requested_axes(data.rules, &x, &y);
  int label_width = 0;
  if (any_point) {
    choose_y_axis(summary, LABEL_TARGET, &y);
    label_width = widest_tick_label(y);
  }
  bool x_name = given(x_axis_name(request));
  bool y_name = given(y_axis_name(request));
  area_left = label_width * CHAR_WIDTH + 14 + (y_name ? AXIS_NAME_ROOM : 0);
  area_top = MARGIN_TOP;
  area_width = width - area_left - MARGIN_RIGHT;
  // Without its summary lines (a picture for a document) the plot area
  // takes their room.
  area_height = height - MARGIN_TOP - MARGIN_BOTTOM -
                (x_name ? AXIS_NAME_ROOM : 0) -
                (request.svg_summary ? (files - 1) * SUMMARY_LINE_HEIGHT
                                     : -SUMMARY_LINE_HEIGHT);
  // A picture too small for all of its lines keeps a plot area.
  area_height = area_height < 20 ? 20 : area_height;
  if (any_point) {
    choose_x_axis(summary, area_width, X_LABEL_GAP, CHAR_WIDTH, &x);
  }
  dot_columns = static_cast<int>(area_width) + 1;
  dot_rows = static_cast<int>(area_height) + 1;
  start_curve(0);

  bool to_standard_output = picture_to_standard_output(request);
  svg.fd = to_standard_output
               ? STANDARD_OUTPUT
               : create_output_file(request.svg_name);
  svg.length = 0;
  svg.failed = false;
  if (svg.fd < 0) {
    return DRAW_CANNOT_OPEN_OUTPUT;
  }
  double picture_width = width;
  double picture_height = height;
  put_string(&svg,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\"");
  put_size_attributes(width, height);
  put_string(&svg, " viewBox=\"0 0 ");
  put_unsigned(&svg, static_cast<std::uint64_t>(width));
  put_string(&svg, " ");
  put_unsigned(&svg, static_cast<std::uint64_t>(height));
  put_string(&svg, "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>");
  put_title(request);
  put_string(&svg, "</title>\n<rect");
  put_size_attributes(width, height);
  put_string(&svg,
             " fill=\"#ffffff\"/>\n<defs><clipPath id=\"plot-area\"><rect");
  put_area_attributes(picture_width, picture_height);
  put_string(&svg, "/></clipPath></defs>\n");
  put_grid(x, y, any_point, picture_width, picture_height);
  put_string(&svg, "<rect fill=\"none\" stroke=\"#000000\"");
  put_area_attributes(picture_width, picture_height);
  put_string(&svg, "/>\n");
  if (any_point) {
    put_labels(y, true, picture_width, picture_height);
    put_labels(x, false, picture_width, picture_height);
  }
  put_names(request, x_name, y_name, picture_width, picture_height);

  static trace_counts counts[MAX_DATA_FILES];
  for (int i = 0; i < files; ++i) {
    counts[i] = trace_counts{};
    if (!any_point ||
        (data.files[i].finite_points == 0 && data.files[i].crossings == 0)) {
      continue;
    }
    plot_target target;
    target.extent_x = area_width;
    target.extent_y = area_height;
    target.segment = svg_segment;
    target.dot = svg_dot;
    start_curve(i);
    *failed_file = i;
    line_kind kind = rewind_plot_file(i)
                         ? trace_data_file(data.files[i].lines, data.rules, x,
                                           y, data.all, target, &counts[i])
                         : LINE_READ_ERROR;
    if (kind != LINE_END) {
      if (!to_standard_output) {
        close_file(svg.fd);
      }
      return stopped_drawing(kind);
    }
    end_piece();
    if (path_open) {
      put_string(&svg, "\"/>\n");
    }
    put_dots();
  }
  if (files > 1) {
    put_legend(request, picture_width, picture_height);
  }
  if (request.svg_summary) {
    put_summaries(data, counts, any_point, picture_width, picture_height);
  }
  put_string(&svg, "</svg>\n");
  flush_output(&svg);
  bool failed = svg.failed;
  if (!to_standard_output && !close_file(svg.fd)) {
    failed = true;
  }
  return failed ? DRAW_WRITE_ERROR : DRAWN;
}

// The interactive view (-i): the loop. The picture on the terminal's
// alternate screen, a status line under it, and keys that change the
// view. A view is what --xlim, --ylim and --log ask for (value_rules), so
// every redraw is the picture zep draws for those options. Every key
// typed ahead acts on the view the keys before it made (view_ranges), and
// the picture is drawn once after the last of them. Each frame is put
// together in one buffer and written at once. The signals that end or
// stop the view come to the loop as events of the terminal
// (platform/terminal.h); the loop puts the terminal back, then ends or
// stops.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "messages/messages.h"
#include "platform/elementary.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "viewer/interactive.h"

// How long the rest of a key's escape sequence may take to come after its
// ESC; a lone ESC is the Esc key.
static constexpr int ESCAPE_WAIT_MS = 50;
static constexpr int KEY_BYTES = 64;
static constexpr int SVG_NAME_SIZE = 32;
static constexpr int MOST_SVG_NUMBER = 9999;

namespace {

enum point_state : std::int8_t { POINT_SHOWN, POINT_GAP, POINT_OFF_SCALE };

}  // namespace

static const view_request* request_shown = nullptr;
static value_rules first_view{};
static value_rules view{};
static data_summary summaries[MAX_DATA_FILES];
static picture_data shown{};
static terminal_picture picture{};
static message_encoding encoding = ENCODING_UTF8;
static bool colour = false;
static int screen_rows = 0;

static line_index indexes[MAX_DATA_FILES];
static bool indexed[MAX_DATA_FILES];
static line_index* indexing = nullptr;

static int reading_file = 0;

// The pass that makes a file's index, and the one of the first picture,
// which places the first cursor.
static void note_first_cursor(int file, double x, double y);
static bool placing_first_cursor = false;

namespace {

// What the full pass that made a file's index counted, for a redraw that
// reads only the part of the file in view: its lines, its points and
// their gaps (on a linear or a logarithmic y axis: the x axis keeps its
// kind), and its x range.
struct file_totals {
  std::uint64_t lines;
  std::uint64_t points;
  std::uint64_t gaps_linear_y;
  std::uint64_t gaps_log_y;
  bool have_x;
  double x_min, x_max;
};

}  // namespace

static file_totals totals[MAX_DATA_FILES];
static bool windowed[MAX_DATA_FILES];

static void note_line(std::uint64_t line, std::int64_t offset, line_kind kind,
                      double x, double y) {
  if (indexing != nullptr) {
    bool point = kind == LINE_POINT;
    index_line(indexing, line, offset, point, x);
    if (point) {
      file_totals& t = totals[reading_file];
      ++t.points;
      // As the trace tells a gap.
      bool x_gap = x - x != 0 || (view.log_x && !(x > 0));
      t.gaps_linear_y += x_gap || y != y ? 1 : 0;
      t.gaps_log_y += x_gap || !(y > 0) ? 1 : 0;
    }
  }
  if (placing_first_cursor && kind == LINE_POINT) {
    note_first_cursor(reading_file, x, y);
  }
}

static cursor_point cursor{};

// What the status line says after `s` (MESSAGE_COUNT: nothing), and the
// name it names.
static message_id note = MESSAGE_COUNT;
static const char* note_name = nullptr;
static char svg_name[SVG_NAME_SIZE];

static char screen_bytes[MAX_ROWS * (MAX_COLUMNS * 8 + 96) + 64 * 1024];
static char status_bytes[4096];

static double shown_low(const axis& a) {
  return std::ldexp(a.low, -a.scale);
}

static double shown_high(const axis& a) {
  return std::ldexp(a.high, -a.scale);
}

// The cursor's value on an axis of the picture (its logarithm on a
// logarithmic one); false for a gap.
static bool picture_value(double value, bool log, double* out) {
  if (std::isnan(value) || (log && !(value > 0))) {
    return false;
  }
  *out = log ? elementary_log10(value) : value;
  return true;
}

// The ranges of the view, in the picture's values: those of the picture
// last drawn, then as each key changes them, so that every key typed
// ahead acts on the view the keys before it made. A range that a key
// leaves to the data (automatic) is known again only once the files have
// been read for it. An empty view (no point in its x range) keeps the
// ranges it asks for, else those it had.
namespace {
struct view_ranges {
  double x_low, x_high;
  double y_low, y_high;
  bool x_known, y_known;
};
}  // namespace

static view_ranges ranges{ 0, 1, 0, 1, false, false };
// Where a read of the files that a key needed stopped (DRAWN: none).
static draw_outcome key_failure = DRAWN;
static int key_failed_file = 0;

static bool redraw_picture(int* failed_file);

// Reads the files again where a key needs a range not known yet.
static bool ranges_known(bool need_y) {
  if (ranges.x_known && (ranges.y_known || !need_y)) {
    return true;
  }
  if (key_failure == DRAWN && !redraw_picture(&key_failed_file)) {
    return false;
  }
  return key_failure == DRAWN;
}

static bool inside_x(double x) {
  return x >= ranges.x_low && x <= ranges.x_high;
}

static point_state cursor_state() {
  double x = 0;
  double y = 0;
  if (!picture_value(cursor.x, view.log_x, &x) || std::isinf(cursor.x) ||
      !picture_value(cursor.y, view.log_y, &y)) {
    return POINT_GAP;
  }
  bool inside = picture.any_point && inside_x(x) && y >= ranges.y_low &&
                y <= ranges.y_high;
  return inside ? POINT_SHOWN : POINT_OFF_SCALE;
}

// The first cursor: the first point of the first file with one that lies
// inside the shown x range, else the first point there is. It is found in
// the first pass of the first picture: the shown x range is the fixed one,
// or else holds every finite x.
static void note_first_cursor(int file, double x, double y) {
  double px = 0;
  if (!cursor.set) {
    take_point(&cursor, file, x, y);
  }
  if (!std::isinf(x) && picture_value(x, view.log_x, &px) &&
      !(view.x_low_fixed && px < view.x_low) &&
      !(view.x_high_fixed && px > view.x_high)) {
    take_point(&cursor, file, x, y);
    placing_first_cursor = false;
  }
}

// --- the view

// The x range fixed where the view has it now.
static void fix_x_to_shown() {
  view.x_low_fixed = view.x_high_fixed = true;
  view.x_low = ranges.x_low;
  view.x_high = ranges.x_high;
}

static void fix_y_to_shown() {
  view.y_low_fixed = view.y_high_fixed = true;
  view.y_low = ranges.y_low;
  view.y_high = ranges.y_high;
}

// After a key changed the view's rules: the ranges they fix are known, an
// automatic one is not.
static void take_view_ranges() {
  ranges.x_known = view.x_low_fixed && view.x_high_fixed;
  if (ranges.x_known) {
    ranges.x_low = view.x_low;
    ranges.x_high = view.x_high;
  }
  ranges.y_known = view.y_low_fixed && view.y_high_fixed;
  if (ranges.y_known) {
    ranges.y_low = view.y_low;
    ranges.y_high = view.y_high;
  }
}

// After the picture was drawn: its ranges (an empty one has none of its
// own: those the view fixes, else those it had, or, for x, the data's).
static void take_drawn_ranges() {
  if (picture.any_point) {
    ranges = view_ranges{ shown_low(picture.x),
                          shown_high(picture.x),
                          shown_low(picture.y),
                          shown_high(picture.y),
                          true,
                          true };
    return;
  }
  bool x_was_known = ranges.x_known;
  take_view_ranges();
  if (!ranges.x_known && !x_was_known && shown.all.have_x &&
      shown.all.x_min < shown.all.x_max) {
    ranges.x_low = shown.all.x_min;
    ranges.x_high = shown.all.x_max;
  }
  ranges.x_known = ranges.y_known = true;
}

// A cursor in the x range gives its place on the x axis, a shown cursor
// its place on the y axis; else the middle of the range.
static double zoom_centre(bool on_x) {
  double x = 0;
  double y = 0;
  bool point = cursor.set && !std::isinf(cursor.x) &&
               picture_value(cursor.x, view.log_x, &x);
  if (on_x && point && inside_x(x)) {
    return x;
  }
  if (!on_x && point && cursor_state() == POINT_SHOWN &&
      picture_value(cursor.y, view.log_y, &y)) {
    return y;
  }
  return on_x ? ranges.x_low / 2 + ranges.x_high / 2
              : ranges.y_low / 2 + ranges.y_high / 2;
}

// After the cursor moved: the view follows a point that left its x range.
static bool follow_cursor() {
  double x = 0;
  if (!cursor.set || std::isinf(cursor.x) ||
      !picture_value(cursor.x, view.log_x, &x) || !ranges_known(false) ||
      inside_x(x)) {
    return false;
  }
  fix_x_to_shown();
  bool moved = centre_range(&view.x_low, &view.x_high, x);
  take_view_ranges();
  return moved;
}

// --- drawing

// Where X is monotonic in a file and the view fixes the x range, both
// passes read only the lines from the index's entry before the range to
// the first point beyond it: the segments across the range's ends are
// drawn, and the lines' count, the x range of the whole file and the
// summary line's counts come from the pass that made the index.
static void choose_windows() {
  for (int i = 0; i < request_shown->file_count; ++i) {
    const line_index& index = indexes[i];
    windowed[i] = indexed[i] && index.count > 0 && index.monotonic &&
                  view.x_low_fixed && view.x_high_fixed;
    if (!windowed[i]) {
      continue;
    }
    double low = view.x_low;
    double high = view.x_high;
    if (view.log_x) {
      // The data's values, a little wider than the logarithms' range.
      low = std::pow(10.0, low) * (1 - 1e-9);
      high = std::pow(10.0, high) * (1 + 1e-9);
    }
    int entry = entry_before_range(index, low, high);
    bool rising = index.direction >= 0;
    set_pass_window(i, index.offsets[entry], index.lines[entry] - 1,
                    rising ? high : low, rising ? 1 : -1);
  }
}

// Both passes over every file for the view, into a picture of the
// terminal's size (less the status line); the index of a file is made on
// its first pass.
static draw_outcome redraw(int* failed_file) {
  int columns = 0;
  int rows = 0;
  if (!terminal_size(STANDARD_OUTPUT, &columns, &rows) || columns <= 0 ||
      rows <= 0) {
    columns = DEFAULT_COLUMNS;
    rows = DEFAULT_ROWS;
  }
  screen_rows = rows;
  // The last column is left free: a line that fills it would leave the
  // terminal waiting to wrap, where clearing to the line's end would clear
  // that column too.
  columns -= 1;
  columns = columns < MIN_COLUMNS   ? MIN_COLUMNS
            : columns > MAX_COLUMNS ? MAX_COLUMNS
                                    : columns;
  rows = rows - 1 < MIN_ROWS   ? MIN_ROWS
         : rows - 1 > MAX_ROWS ? MAX_ROWS
                               : rows - 1;
  start_summaries();
  choose_windows();
  for (int i = 0; i < request_shown->file_count; ++i) {
    *failed_file = i;
    if (!rewind_plot_file(i)) {
      clear_pass_windows();
      return DRAW_READ_ERROR;
    }
    indexing = nullptr;
    if (!indexed[i]) {
      start_index(&indexes[i]);
      totals[i] = file_totals{};
      indexing = &indexes[i];
    }
    reading_file = i;
    observe_lines(indexing != nullptr || placing_first_cursor ? note_line
                                                              : nullptr);
    line_kind kind = summarize_data_file(view, &summaries[i]);
    observe_lines(nullptr);
    if (kind != LINE_END) {
      clear_pass_windows();
      return stopped_drawing(kind);
    }
    file_totals& t = totals[i];
    if (!indexed[i]) {
      t.lines = summaries[i].lines;
      t.have_x = summaries[i].have_x;
      t.x_min = summaries[i].x_min;
      t.x_max = summaries[i].x_max;
    } else if (windowed[i]) {
      // What only the whole file tells.
      summaries[i].lines = t.lines;
      summaries[i].have_x = t.have_x;
      summaries[i].x_min = t.x_min;
      summaries[i].x_max = t.x_max;
    }
    indexed[i] = true;
  }
  shown = picture_data{ request_shown, view, summaries, data_summary{} };
  summarize_files(summaries, request_shown->file_count, &shown.all);
  draw_outcome traced = trace_terminal_picture(shown, encoding, colour, columns,
                                               rows, &picture, failed_file);
  clear_pass_windows();
  for (int i = 0; i < request_shown->file_count; ++i) {
    bool traced_file = picture.any_point && (summaries[i].finite_points > 0 ||
                                             summaries[i].crossings > 0);
    if (windowed[i] && traced_file) {
      // Every point not read lies outside the x range (or is a gap).
      trace_counts& counts = picture.counts[i];
      counts.gaps = view.log_y ? totals[i].gaps_log_y : totals[i].gaps_linear_y;
      counts.clipped = totals[i].points - counts.gaps - counts.drawn;
    }
  }
  return traced;
}

// Draws the view into the picture (not yet on the screen) and takes its
// ranges; false, with key_failure set, where a pass stopped.
static bool redraw_picture(int* failed_file) {
  draw_outcome drawn = redraw(failed_file);
  if (drawn != DRAWN) {
    key_failure = drawn;
    return false;
  }
  take_drawn_ranges();
  return true;
}

// A value of an axis for the status line: enough digits to tell the ends
// of the shown range apart (on a logarithmic axis the value itself, not
// its logarithm).
static void put_range_value(output_buffer* out, double value, bool log,
                            int digits) {
  char text[64];
  double shown_value = log ? std::pow(10.0, value) : value;
  int length = std::snprintf(text, sizeof text, "%.*g", digits,
                             shown_value == 0 ? 0.0 : shown_value);
  put_bytes(out, text, length < 0 ? 0 : length);
}

static void put_range(output_buffer* out, const char* name, double low,
                      double high, bool log) {
  int digits = 4;
  if (!log) {
    double largest =
        std::fabs(low) > std::fabs(high) ? std::fabs(low) : std::fabs(high);
    double span = high / 2 - low / 2;
    double ratio = span > 0 ? largest / span : 0;
    digits += ratio > 1 ? static_cast<int>(std::log10(ratio)) : 0;
    digits = digits > 17 ? 17 : digits;
  }
  put_string(out, name);
  put_range_value(out, low, log, digits);
  put_string(out, "..");
  put_range_value(out, high, log, digits);
}

// The status line: the note of `s`, the shown ranges (and, in an empty
// view, that it shows no point), the cursor's X and
// Y as its line has them, its line number, its file, and whether it is a
// gap or off the scale.
static void put_status(output_buffer* out) {
  if (note != MESSAGE_COUNT) {
    put_string(out, message_bytes(note, encoding));
    put_string(out, " ");
    put_terminal_name(out, note_name, encoding);
    put_string(out, " | ");
  }
  put_range(out, "x ", ranges.x_low, ranges.x_high, view.log_x);
  put_range(out, "  y ", ranges.y_low, ranges.y_high, view.log_y);
  if (!picture.any_point) {
    put_string(out, "  ");
    put_string(out, message_bytes(MSG_ZEP_NO_POINTS, encoding));
  }
  if (cursor.set) {
    put_string(out, " | X ");
    put_terminal_bytes(out, cursor.x_text, cursor.x_length, cursor.x_cut,
                       encoding);
    put_string(out, "  Y ");
    put_terminal_bytes(out, cursor.y_text, cursor.y_length, cursor.y_cut,
                       encoding);
    put_string(out, "  ");
    put_string(out, message_bytes(MSG_ZEP_STATUS_LINE_BEFORE, encoding));
    put_unsigned(out, cursor.line);
    put_string(out, message_bytes(MSG_ZEP_STATUS_LINE, encoding));
    put_string(out, "  ");
    put_terminal_name(out, request_shown->data_file_names[cursor.file],
                      encoding);
    point_state state = cursor_state();
    if (state != POINT_SHOWN) {
      put_string(out, "  ");
      put_string(out, message_bytes(
                          state == POINT_GAP ? MSG_ZEP_GAPS : MSG_ZEP_CLIPPED,
                          encoding));
    }
  }
}

static const char SCREEN_LINE_END[] = "\x1b[K\r\n";

// The frame: the picture from the top left corner, each line cleared to
// its end, as many lines as the screen holds above the status line, the
// status line cut to the width, the rest of the screen cleared; written
// at once.
static bool show_frame() {
  output_buffer out{ screen_bytes, sizeof screen_bytes, 0, STANDARD_OUTPUT,
                     false };
  put_string(&out, "\x1b[H");
  int mark_row = -1;
  int mark_column = -1;
  double x = 0;
  double y = 0;
  if (cursor.set && picture.any_point && cursor_state() != POINT_GAP &&
      picture_value(cursor.x, view.log_x, &x) &&
      picture_value(cursor.y, view.log_y, &y) &&
      !picture_cell_of(picture, x, y, &mark_row, &mark_column)) {
    mark_row = mark_column = -1;
  }
  put_terminal_picture(&out, shown, encoding, picture, SCREEN_LINE_END,
                       mark_row, mark_column);
  // A screen lower than the picture shows its top lines.
  int room = screen_rows - 1 < 0 ? 0 : screen_rows - 1;
  int lines = 0;
  for (int at = 0; at + 1 < out.length; ++at) {
    if (out.bytes[at] == '\r' && out.bytes[at + 1] == '\n' && ++lines == room) {
      out.length = at + 2;
      break;
    }
  }
  output_buffer status{ status_bytes, sizeof status_bytes, 0, -1, false };
  put_status(&status);
  int columns = 0;
  int rows = 0;
  if (!terminal_size(STANDARD_OUTPUT, &columns, &rows) || columns <= 0) {
    columns = DEFAULT_COLUMNS;
  }
  // The last column is left free, as for the picture.
  int fits =
      bytes_within_columns(status.bytes, status.length, columns - 1, encoding);
  put_bytes(&out, status.bytes, fits);
  put_string(&out, "\x1b[K\x1b[J");
  flush_output(&out);
  return !out.failed;
}

// `s`: the view as an SVG picture, in the file -o named, else in the
// first of zep-1.svg, zep-2.svg, ... that is not there yet.
static void write_view_svg() {
  const char* name = request_shown->svg_name;
  if (name == nullptr || std::strcmp(name, "-") == 0) {
    name = nullptr;
    for (int number = 1; number <= MOST_SVG_NUMBER && name == nullptr;
         ++number) {
      std::snprintf(svg_name, sizeof svg_name, "zep-%d.svg", number);
      int fd = create_new_file(svg_name);
      if (fd >= 0) {
        close_file(fd);
        name = svg_name;
      }
    }
    if (name == nullptr) {
      note = MSG_ZEP_CANNOT_WRITE;
      note_name = "zep-N.svg";
      return;
    }
  }
  static view_request svg_request;
  svg_request = *request_shown;
  svg_request.svg_name = name;
  picture_data svg_data = shown;
  svg_data.request = &svg_request;
  int failed_file = 0;
  draw_outcome outcome = draw_svg(svg_data, &failed_file);
  note = outcome == DRAWN ? MSG_ZEP_SVG_WRITTEN
         : outcome == DRAW_CANNOT_OPEN_OUTPUT || outcome == DRAW_WRITE_ERROR
             ? MSG_ZEP_CANNOT_WRITE
             : MSG_ZEP_CANNOT_READ;
  note_name = note == MSG_ZEP_CANNOT_READ
                  ? request_shown->data_file_names[failed_file]
                  : name;
}

// The point of file `file` whose X is nearest to `x` (the first of
// equally near ones); false when it has none with a finite X.
static bool nearest_point(int file, double x) {
  if (!rewind_plot_file(file)) {
    return false;
  }
  bool found = false;
  double best = 0;
  std::uint64_t best_line = 0;
  std::int64_t best_offset = 0;
  double px = 0;
  double py = 0;
  while (next_point(summaries[file].lines, &px, &py)) {
    if (std::isnan(px) || std::isinf(px)) {
      continue;
    }
    // Halves: no difference of two finite doubles overflows.
    double distance = std::fabs(px / 2 - x / 2);
    if (!found || distance < best) {
      found = true;
      best = distance;
      best_line = data_line_number();
      best_offset = data_line_offset();
    }
  }
  if (!found || !rewind_plot_file_at(file, best_offset, best_line - 1) ||
      !next_point(summaries[file].lines, &px, &py)) {
    return false;
  }
  take_point(&cursor, file, px, py);
  return true;
}

// Tab: the cursor to the next file with a point, on its point nearest to
// the cursor's X (for a cursor without a finite X, its line or the point
// before).
static void next_file() {
  bool finite_x = !std::isnan(cursor.x) && !std::isinf(cursor.x);
  for (int step = 1; step < request_shown->file_count; ++step) {
    int file = (cursor.file + step) % request_shown->file_count;
    std::uint64_t line = cursor.line;
    if (finite_x ? nearest_point(file, cursor.x)
                 : point_from(indexes[file], summaries[file].lines, file, line,
                              &cursor) ||
                       point_before(indexes[file], summaries[file].lines, file,
                                    line, &cursor)) {
      return;
    }
  }
}

// What a key does to the view and the cursor: true when the files must be
// drawn again. Each key acts on the view the keys before it made.
static bool act_on_key(key_code key) {
  bool in = key == KEY_ZOOM_IN || key == KEY_Y_IN;
  switch (key) {
  case KEY_ZOOM_IN:
  case KEY_ZOOM_OUT: {
    if (!ranges_known(false)) {
      return false;
    }
    double centre = zoom_centre(true);
    fix_x_to_shown();
    zoom_range(&view.x_low, &view.x_high, centre, in);
    take_view_ranges();
    return true;
  }
  case KEY_PAN_LEFT:
  case KEY_PAN_RIGHT:
    if (!ranges_known(false)) {
      return false;
    }
    fix_x_to_shown();
    pan_range(&view.x_low, &view.x_high, key == KEY_PAN_LEFT ? -1 : 1);
    take_view_ranges();
    return true;
  case KEY_Y_IN:
  case KEY_Y_OUT: {
    if (!ranges_known(true)) {
      return false;
    }
    double centre = zoom_centre(false);
    fix_x_to_shown();
    fix_y_to_shown();
    zoom_range(&view.y_low, &view.y_high, centre, in);
    take_view_ranges();
    return true;
  }
  case KEY_CURSOR_LEFT:
  case KEY_CURSOR_RIGHT:
    if (!cursor.set) {
      return false;
    }
    if (key == KEY_CURSOR_LEFT) {
      point_before(indexes[cursor.file], summaries[cursor.file].lines,
                   cursor.file, cursor.line, &cursor);
    } else {
      point_from(indexes[cursor.file], summaries[cursor.file].lines,
                 cursor.file, cursor.line + 1, &cursor);
    }
    return follow_cursor();
  case KEY_NEXT_FILE:
    if (!cursor.set) {
      return false;
    }
    next_file();
    return follow_cursor();
  case KEY_AUTOSCALE:
    if (!ranges_known(false)) {
      return false;
    }
    fix_x_to_shown();
    view.y_low_fixed = view.y_high_fixed = false;
    take_view_ranges();
    return true;
  case KEY_FIRST_VIEW:
    view = first_view;
    take_view_ranges();
    return true;
  case KEY_LOG_Y:
    if (!ranges_known(false)) {
      return false;
    }
    fix_x_to_shown();
    view.log_y = !view.log_y;
    view.y_low_fixed = view.y_high_fixed = false;
    take_view_ranges();
    return true;
  case KEY_SVG:
    write_view_svg();
    return false;
  case KEY_NONE:
  case KEY_QUIT:
    return false;
  }
  return false;
}

static void leave_terminal() {
  leave_interactive_terminal();
}

// A signal that ends the view (sent, or typed as the terminal's interrupt
// or quit key): the terminal put back, then the end the signal gives.
[[noreturn]] static void end_by_signal(int signal_number) {
  leave_terminal();
  end_by_interrupt(signal_number);
}

namespace {

// What the loop keeps between its rounds: the bytes typed and not yet
// taken (a key whose bytes a read cut in two is completed by the next
// read), whether the picture is to be drawn again, and whether zep is
// stopped (nothing is drawn until it is continued in the foreground).
struct key_loop {
  char keys[KEY_BYTES];
  int count;
  bool draw_again;
  bool stopped;
};

}  // namespace

static key_loop loop;

// Acts on every whole key held, in order. False, with *end, when a key
// ends the view; *cut when the bytes left are the start of a key.
static bool take_held_keys(int* failed_file, bool* cut, draw_outcome* end) {
  int at = 0;
  *cut = false;
  bool goes_on = true;
  while (at < loop.count) {
    int signal_number = terminal_key_signal(loop.keys[at]);
    if (signal_number != 0 && is_stop_signal(signal_number)) {
      // The keys typed after the suspend key are the shell's.
      stop_interactive_terminal(signal_number);
      loop.stopped = true;
      at = loop.count;
      break;
    }
    if (signal_number != 0) {
      end_by_signal(signal_number);
    }
    int used = 0;
    bool more = false;
    key_code key = decode_key(loop.keys + at, loop.count - at, &used, &more);
    if (more) {
      *cut = true;
      break;
    }
    at += used;
    if (key == KEY_QUIT) {
      *end = DRAWN;
      goes_on = false;
      break;
    }
    if (key == KEY_SVG && loop.draw_again) {
      // The picture of the view the keys before it made.
      loop.draw_again = !redraw_picture(failed_file);
    }
    loop.draw_again = act_on_key(key) || loop.draw_again;
    if (key_failure != DRAWN) {
      *failed_file = key_failed_file;
      *end = key_failure;
      goes_on = false;
      break;
    }
  }
  std::memmove(loop.keys, loop.keys + at,
               static_cast<std::size_t>(loop.count - at));
  loop.count -= at;
  return goes_on;
}

// Every key typed so far, in order, and those that follow at once (typed
// ahead, or the rest of a cut key, which may take ESCAPE_WAIT_MS to come),
// so that one picture shows the view they made. False, with *end, when a
// key ends the view.
static bool take_typed_keys(int* failed_file, draw_outcome* end) {
  for (;;) {
    bool cut = false;
    if (!take_held_keys(failed_file, &cut, end)) {
      return false;
    }
    if (loop.stopped) {
      return true;
    }
    int got =
        following_key_bytes(loop.keys + loop.count, KEY_BYTES - loop.count,
                            cut ? ESCAPE_WAIT_MS : 0);
    if (got > 0) {
      loop.count += got;
      continue;
    }
    if (cut && loop.count == 1) {
      *end = DRAWN;  // a lone ESC: the Esc key
      return false;
    }
    // An escape sequence that never ended is no key.
    loop.count = 0;
    return true;
  }
}

draw_outcome run_interactive(const view_request& request,
                             const value_rules& first, int* failed_file) {
  request_shown = &request;
  first_view = first;
  view = first;
  encoding = selected_message_encoding(STANDARD_OUTPUT);
  colour = terminal_colour(request);
  if (!enter_interactive_terminal()) {
    return DRAW_NO_TERMINAL;
  }
  placing_first_cursor = true;
  loop.count = 0;
  loop.draw_again = true;
  loop.stopped = false;
  for (;;) {
    // Stopped, it waits for the continuation (or a signal that ends the
    // view).
    if (!loop.stopped && loop.draw_again) {
      if (!redraw_picture(failed_file)) {
        leave_terminal();
        return key_failure;
      }
      placing_first_cursor = false;
      loop.draw_again = false;
    }
    if (!loop.stopped && !show_frame()) {
      leave_terminal();
      return DRAW_WRITE_ERROR;
    }
    int got = 0;
    terminal_event event =
        wait_for_terminal(loop.keys + loop.count, KEY_BYTES - loop.count, &got);
    if (event == TERMINAL_RESIZED || event == TERMINAL_CONTINUED) {
      // After a stop the whole screen is drawn again, at the size the
      // window has now.
      loop.draw_again = true;
      loop.stopped = false;
      continue;
    }
    if (event == TERMINAL_SIGNALLED) {
      end_by_signal(got);
    }
    if (event == TERMINAL_STOPPED) {
      stop_interactive_terminal(got);
      loop.stopped = true;
      continue;
    }
    if (event != TERMINAL_KEYS) {
      leave_terminal();  // the end of input
      return DRAWN;
    }
    loop.count += got;
    note = MESSAGE_COUNT;
    draw_outcome end = DRAWN;
    if (!take_typed_keys(failed_file, &end)) {
      leave_terminal();
      return end;
    }
  }
}

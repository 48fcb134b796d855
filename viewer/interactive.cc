// The interactive view (-i): the picture on the terminal's alternate
// screen, a status line under it, and keys that change the view. A view is
// what --xlim, --ylim and --log ask for (value_rules), so every redraw is
// the picture zep draws for those options: both passes over each file
// again, through the reader's one buffer. The cursor walks the points of
// one file; an index of line offsets, a fixed number of entries a file,
// finds the line before it without reading the file from its start. Each
// frame is put together in one buffer and written at once, with the
// interrupts held, so that an interrupt's handler (which puts the terminal
// back) never cuts an escape sequence in two.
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

static void note_line(std::uint64_t line, std::int64_t offset) {
  index_line(indexing, line, offset);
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

static point_state cursor_state() {
  double x = 0;
  double y = 0;
  if (!picture_value(cursor.x, view.log_x, &x) || std::isinf(cursor.x) ||
      !picture_value(cursor.y, view.log_y, &y)) {
    return POINT_GAP;
  }
  bool inside = picture.any_point && x >= shown_low(picture.x) &&
                x <= shown_high(picture.x) && y >= shown_low(picture.y) &&
                y <= shown_high(picture.y);
  return inside ? POINT_SHOWN : POINT_OFF_SCALE;
}

// The first cursor: the first point of the first file with one that lies
// inside the shown x range, else the first point there is.
static void place_first_cursor() {
  cursor.set = false;
  for (int file = 0; file < request_shown->file_count; ++file) {
    if (!rewind_plot_file(file)) {
      continue;
    }
    double x = 0;
    double y = 0;
    while (next_point(summaries[file].lines, &x, &y)) {
      double px = 0;
      if (!cursor.set) {
        take_point(&cursor, file, x, y);
      }
      if (picture.any_point && !std::isinf(x) &&
          picture_value(x, view.log_x, &px) && px >= shown_low(picture.x) &&
          px <= shown_high(picture.x)) {
        take_point(&cursor, file, x, y);
        return;
      }
    }
  }
}

// --- the view

// The x range fixed where the picture shows it now.
static void fix_x_to_shown() {
  view.x_low_fixed = view.x_high_fixed = true;
  view.x_low = shown_low(picture.x);
  view.x_high = shown_high(picture.x);
}

static void fix_y_to_shown() {
  view.y_low_fixed = view.y_high_fixed = true;
  view.y_low = shown_low(picture.y);
  view.y_high = shown_high(picture.y);
}

// A shown cursor's place on the x axis (or y), else the middle.
static double zoom_centre(bool on_x) {
  double x = 0;
  double y = 0;
  if (cursor.set && cursor_state() == POINT_SHOWN &&
      picture_value(cursor.x, view.log_x, &x) &&
      picture_value(cursor.y, view.log_y, &y)) {
    return on_x ? x : y;
  }
  const axis& a = on_x ? picture.x : picture.y;
  return shown_low(a) / 2 + shown_high(a) / 2;
}

// After the cursor moved: the view follows a point that left its x range.
static bool follow_cursor() {
  double x = 0;
  if (!cursor.set || !picture.any_point || std::isinf(cursor.x) ||
      !picture_value(cursor.x, view.log_x, &x) ||
      (x >= shown_low(picture.x) && x <= shown_high(picture.x))) {
    return false;
  }
  fix_x_to_shown();
  return centre_range(&view.x_low, &view.x_high, x);
}

// --- drawing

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
  for (int i = 0; i < request_shown->file_count; ++i) {
    *failed_file = i;
    if (!rewind_plot_file(i)) {
      return DRAW_READ_ERROR;
    }
    if (!indexed[i]) {
      start_index(&indexes[i]);
      indexing = &indexes[i];
      observe_lines(note_line);
    }
    line_kind kind = summarize_data_file(view, &summaries[i]);
    observe_lines(nullptr);
    indexed[i] = true;
    if (kind != LINE_END) {
      return stopped_drawing(kind);
    }
  }
  shown = picture_data{ request_shown, view, summaries, data_summary{} };
  summarize_files(summaries, request_shown->file_count, &shown.all);
  return trace_terminal_picture(shown, encoding, colour, columns, rows,
                                &picture, failed_file);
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

static void put_range(output_buffer* out, const char* name, const axis& a,
                      bool log) {
  double low = shown_low(a);
  double high = shown_high(a);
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

// The status line: the note of `s`, the shown ranges, the cursor's X and
// Y as its line has them, its line number, its file, and whether it is a
// gap or off the scale.
static void put_status(output_buffer* out) {
  if (note != MESSAGE_COUNT) {
    put_string(out, message_bytes(note, encoding));
    put_string(out, " ");
    put_terminal_name(out, note_name, encoding);
    put_string(out, " | ");
  }
  if (picture.any_point) {
    put_range(out, "x ", picture.x, view.log_x);
    put_range(out, "  y ", picture.y, view.log_y);
  } else {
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
  hold_interrupts();
  flush_output(&out);
  release_interrupts();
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

// What a key does to the view and the cursor: true when the files must be
// drawn again.
static bool act_on_key(key_code key) {
  bool in = key == KEY_ZOOM_IN || key == KEY_Y_IN;
  switch (key) {
  case KEY_ZOOM_IN:
  case KEY_ZOOM_OUT:
    if (!picture.any_point) {
      return false;
    }
    {
      double centre = zoom_centre(true);
      fix_x_to_shown();
      zoom_range(&view.x_low, &view.x_high, centre, in);
    }
    return true;
  case KEY_PAN_LEFT:
  case KEY_PAN_RIGHT:
    if (!picture.any_point) {
      return false;
    }
    fix_x_to_shown();
    pan_range(&view.x_low, &view.x_high, key == KEY_PAN_LEFT ? -1 : 1);
    return true;
  case KEY_Y_IN:
  case KEY_Y_OUT:
    if (!picture.any_point) {
      return false;
    }
    {
      double centre = zoom_centre(false);
      fix_x_to_shown();
      fix_y_to_shown();
      zoom_range(&view.y_low, &view.y_high, centre, in);
    }
    return true;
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
    for (int step = 1; step < request_shown->file_count; ++step) {
      int file = (cursor.file + step) % request_shown->file_count;
      std::uint64_t line = cursor.line;
      if (point_from(indexes[file], summaries[file].lines, file, line,
                     &cursor) ||
          point_before(indexes[file], summaries[file].lines, file, line,
                       &cursor)) {
        break;
      }
    }
    return follow_cursor();
  case KEY_AUTOSCALE:
    if (picture.any_point) {
      fix_x_to_shown();
    }
    view.y_low_fixed = view.y_high_fixed = false;
    return true;
  case KEY_FIRST_VIEW:
    view = first_view;
    return true;
  case KEY_LOG_Y:
    if (picture.any_point) {
      fix_x_to_shown();
    }
    view.log_y = !view.log_y;
    view.y_low_fixed = view.y_high_fixed = false;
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

// An interrupt puts the terminal back before it ends the process.
static void on_interrupt(int interrupt) {
  leave_interactive_terminal();
  end_by_interrupt(interrupt);
}

static void leave_terminal() {
  hold_interrupts();
  leave_interactive_terminal();
  release_interrupts();
}

draw_outcome run_interactive(const view_request& request,
                             const value_rules& first, int* failed_file) {
  request_shown = &request;
  first_view = first;
  view = first;
  encoding = selected_message_encoding(STANDARD_OUTPUT);
  colour = terminal_colour(request);
  catch_interrupts(on_interrupt);
  hold_interrupts();
  bool entered = enter_interactive_terminal();
  release_interrupts();
  if (!entered) {
    return DRAW_NO_TERMINAL;
  }
  bool draw_again = true;
  bool first_picture = true;
  char keys[KEY_BYTES * 2];
  for (;;) {
    if (draw_again) {
      draw_outcome drawn = redraw(failed_file);
      if (drawn != DRAWN) {
        leave_terminal();
        return drawn;
      }
      if (first_picture) {
        place_first_cursor();
        first_picture = false;
      }
      draw_again = false;
    }
    if (!show_frame()) {
      leave_terminal();
      return DRAW_WRITE_ERROR;
    }
    int count = 0;
    terminal_event event = wait_for_terminal(keys, KEY_BYTES, &count);
    if (event == TERMINAL_RESIZED) {
      draw_again = true;
      continue;
    }
    if (event != TERMINAL_KEYS) {
      leave_terminal();  // the end of input
      return DRAWN;
    }
    note = MESSAGE_COUNT;
    for (int at = 0; at < count;) {
      int used = 0;
      bool more = false;
      key_code key = decode_key(keys + at, count - at, &used, &more);
      if (more && count < KEY_BYTES) {
        // The rest of an escape sequence, or nothing: a lone Esc.
        int got = following_key_bytes(keys + count, KEY_BYTES - count,
                                      ESCAPE_WAIT_MS);
        if (got > 0) {
          count += got;
          continue;
        }
      }
      if (key == KEY_QUIT) {
        leave_terminal();
        return DRAWN;
      }
      draw_again = act_on_key(key) || draw_again;
      at += used > count - at ? count - at : used;
    }
  }
}

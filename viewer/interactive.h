// zep's interactive view (-i): the loop (interactive.cc), the view's
// arithmetic (view.cc), the keys (keys.cc), the cursor and its index of
// line offsets (cursor.cc).
#pragma once

#include <cstdint>

#include "viewer/picture.h"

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

// --- keys (keys.cc)

enum key_code : std::int8_t {
  KEY_NONE,
  KEY_ZOOM_IN,
  KEY_ZOOM_OUT,
  KEY_PAN_LEFT,
  KEY_PAN_RIGHT,
  KEY_CURSOR_LEFT,
  KEY_CURSOR_RIGHT,
  KEY_Y_IN,
  KEY_Y_OUT,
  KEY_NEXT_FILE,
  KEY_AUTOSCALE,
  KEY_FIRST_VIEW,
  KEY_LOG_Y,
  KEY_SVG,
  KEY_QUIT
};

// The key at the start of the bytes and how many bytes it took; *more when
// the bytes end inside an escape sequence (a lone ESC among them: the
// caller waits for the rest, and takes it as the Esc key if none comes).
key_code decode_key(const char* bytes, int count, int* used, bool* more);

// --- the cursor and its index (cursor.cc)

// Entries of a file's index, and the field text shown of a cursor's X or Y.
inline constexpr int INDEX_SIZE = 1024;
inline constexpr int FIELD_SHOWN = 40;

// The first point or blank line of every `stride` lines (line numbers
// counting from 1, comment lines included), where it starts, and the X of
// the point at it or last before it (NaN: none yet); when the table is
// full the stride doubles and every other entry goes. Whether X is
// monotonic over the file's points is found on the way: where it is, the
// entries tell where a range of X starts.
struct line_index {
  std::uint64_t lines[INDEX_SIZE];
  std::int64_t offsets[INDEX_SIZE];
  double xs[INDEX_SIZE];
  int count;
  std::uint64_t stride;
  double last_x;   // of the last point noted
  int direction;   // 1: X never falls, -1: never rises, 0: not known yet
  bool monotonic;  // every X finite, and never against the direction
};

// Empties the index (stride 1).
void start_index(line_index* index);
// Notes a point (with its X) or a blank line of the pass that makes the
// index, in order.
void index_line(line_index* index, std::uint64_t line, std::int64_t offset,
                bool point, double x);
// The last entry at or before `line`, or -1.
int entry_at_or_before(const line_index& index, std::uint64_t line);
// For a monotonic index: the last entry from which every point whose X
// lies in [low, high] follows (0 where none is before them all).
int entry_before_range(const line_index& index, double low, double high);

// The point under the cursor, its fields as the file has them.
struct cursor_point {
  bool set;
  int file;
  std::uint64_t line;
  std::int64_t offset;
  double x, y;
  char x_text[FIELD_SHOWN];
  char y_text[FIELD_SHOWN];
  int x_length, y_length;
  bool x_cut, y_cut;
};

// The cursor on the point the reader read last, of file `file`.
void take_point(cursor_point* cursor, int file, double x, double y);
// The next point line read, up to line `lines` (the lines the first pass
// counted); false at the end (or where the pass stops).
bool next_point(std::uint64_t lines, double* x, double* y);
// The cursor on the first point of the file at line `line` or after it,
// found through the file's index; false, the cursor left as it was, when
// there is none.
bool point_from(const line_index& index, std::uint64_t lines, int file,
                std::uint64_t line, cursor_point* cursor);
// The cursor on the last point of the file before line `line`; false, the
// cursor left as it was, when there is none.
bool point_before(const line_index& index, std::uint64_t lines, int file,
                  std::uint64_t line, cursor_point* cursor);

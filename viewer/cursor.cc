// The cursor of the interactive view and the index it walks by: a fixed
// number of entries a file, each the start of a line, so that the line
// before a point is found without reading the file from its start.
#include <cstring>

#include "viewer/interactive.h"

// --- the index

void start_index(line_index* index) {
  index->count = 0;
  index->stride = 1;
  // NaN stands for no finite X yet: note_x then sets no direction from the first point, and an
  // entry made before it holds NaN, which entry_before_range counts as before the range.
  index->last_x = __builtin_nan("");
  index->direction = 0;
  index->monotonic = true;
}

// Whether X keeps to the direction of the points before it.
static void note_x(line_index* index, double x) {
  // The difference is 0 for a finite X and NaN for an infinite or NaN one. last_x is left as it
  // was, so it only ever holds a finite value.
  if (!(x - x == 0)) {
    index->monotonic = false;  // an infinite or NaN X: no order to keep
    return;
  }
  double last = index->last_x;
  if (last == last) {
    int step = x > last ? 1 : x < last ? -1 : 0;
    // The first change of X sets the direction; equal neighbours neither set nor break it. X of 2,
    // 2, 5 rises, and a 4 after them ends monotonic until start_index runs again.
    if (step != 0 && index->direction == 0) {
      index->direction = step;
    } else if (step != 0 && step != index->direction) {
      index->monotonic = false;
    }
  }
  index->last_x = x;
}

// Lines count from 1 and come in ascending order, which the binary search relies on.
void index_line(line_index* index, std::uint64_t line, std::int64_t offset,
                bool point, double x) {
  if (point) {
    note_x(index, x);
  }
  std::uint64_t block = (line - 1) / index->stride;
  if (index->count > 0 &&
      (index->lines[index->count - 1] - 1) / index->stride == block) {
    return;
  }
  if (index->count == INDEX_SIZE) {
    index->stride *= 2;
    int kept = 0;
    for (int i = 0; i < index->count; ++i) {
      std::uint64_t kept_block =
          kept > 0 ? (index->lines[kept - 1] - 1) / index->stride : ~0ull;
      if ((index->lines[i] - 1) / index->stride != kept_block) {
        index->lines[kept] = index->lines[i];
        index->offsets[kept] = index->offsets[i];
        index->xs[kept] = index->xs[i];
        ++kept;
      }
    }
    index->count = kept;
    if ((index->lines[index->count - 1] - 1) / index->stride == block) {
      return;
    }
  }
  index->lines[index->count] = line;
  index->offsets[index->count] = offset;
  // A line without a point takes the last finite X above it, so the entries of a monotonic file
  // stay in order.
  index->xs[index->count] = point ? x : index->last_x;
  ++index->count;
}

// Needs a monotonic index. With rising entries 1, 4, 7 and a range of 5 to 6 it returns entry 1 (X
// 4), so reading starts ahead of the range; with no entry before the range it returns 0.
int entry_before_range(const line_index& index, double low, double high) {
  int found = 0;
  for (int i = 0; i < index.count; ++i) {
    double x = index.xs[i];
    // NaN: no point before the entry, so none of the range either.
    bool before = x != x || (index.direction >= 0 ? x < low : x > high);
    if (!before) {
      break;
    }
    found = i;
  }
  return found;
}

int entry_at_or_before(const line_index& index, std::uint64_t line) {
  int low = 0;
  int high = index.count - 1;
  int found = -1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (index.lines[middle] <= line) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// --- the cursor

void take_point(cursor_point* cursor, int file, double x, double y) {
  cursor->set = true;
  cursor->file = file;
  // The number, offset and field texts are those of the line read last, so this must run before
  // another line is read.
  cursor->line = data_line_number();
  cursor->offset = data_line_offset();
  cursor->x = x;
  cursor->y = y;
  const char* x_field = nullptr;
  const char* y_field = nullptr;
  int x_length = 0;
  int y_length = 0;
  point_field_texts(&x_field, &x_length, &y_field, &y_length);
  // The copied text has no terminating NUL; its length is capped at FIELD_SHOWN and the flag
  // records that more followed.
  cursor->x_cut = x_length > FIELD_SHOWN;
  cursor->y_cut = y_length > FIELD_SHOWN;
  cursor->x_length = cursor->x_cut ? FIELD_SHOWN : x_length;
  cursor->y_length = cursor->y_cut ? FIELD_SHOWN : y_length;
  std::memcpy(cursor->x_text, x_field,
              static_cast<std::size_t>(cursor->x_length));
  std::memcpy(cursor->y_text, y_field,
              static_cast<std::size_t>(cursor->y_length));
}

bool next_point(std::uint64_t lines, double* x, double* y) {
  for (;;) {
    line_kind kind = next_data_line(x, y);
    // Tested before the kind, so lines past the count the caller gives are ignored even when they
    // hold points.
    if (data_line_number() > lines) {
      return false;
    }
    if (kind == LINE_POINT) {
      return true;
    }
    if (kind != LINE_BLANK) {
      return false;
    }
  }
}

bool point_from(const line_index& index, std::uint64_t lines, int file,
                std::uint64_t line, cursor_point* cursor) {
  int entry = entry_at_or_before(index, line);
  // A line ahead of the first entry is searched for from that entry.
  entry = entry < 0 ? 0 : entry;
  if (index.count == 0 || !rewind_plot_file_at(file, index.offsets[entry],
                                               index.lines[entry] - 1)) {
    return false;
  }
  double x = 0;
  double y = 0;
  while (next_point(lines, &x, &y)) {
    if (data_line_number() >= line) {
      take_point(cursor, file, x, y);
      return true;
    }
  }
  return false;
}

bool point_before(const line_index& index, std::uint64_t lines, int file,
                  std::uint64_t line, cursor_point* cursor) {
  for (int entry = entry_at_or_before(index, line - 1); entry >= 0; --entry) {
    if (!rewind_plot_file_at(file, index.offsets[entry],
                             index.lines[entry] - 1)) {
      return false;
    }
    double x = 0;
    double y = 0;
    bool found = false;
    double found_x = 0;
    double found_y = 0;
    std::uint64_t found_line = 0;
    std::int64_t found_offset = 0;
    // The last point before the line is known only once reading has gone past it, so each
    // candidate's place is kept.
    while (next_point(lines, &x, &y) && data_line_number() < line) {
      found = true;
      found_x = x;
      found_y = y;
      found_line = data_line_number();
      found_offset = data_line_offset();
    }
    if (found) {
      // Read again, for its field texts.
      rewind_plot_file_at(file, found_offset, found_line - 1);
      if (next_point(lines, &x, &y)) {
        take_point(cursor, file, found_x, found_y);
        return true;
      }
      return false;
    }
  }
  return false;
}

// The cursor of zep's interactive view and its index (viewer/cursor.cc):
// the index keeps a bounded number of line starts in order, and the cursor
// steps through a file's points by it, forwards and backwards, over blank
// and comment lines.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "viewer/interactive.h"

namespace {

line_index test_index;

// Point i of the test file: X i, Y 2i.
std::string line_text(int i) {
  return std::to_string(i) + " " + std::to_string(2 * i) + "\n";
}

TEST(zep_cursor, IndexStaysBoundedAndOrdered) {
  for (std::uint64_t total : { 1ull, 1024ull, 1025ull, 5000ull, 100000ull }) {
    start_index(&test_index);
    for (std::uint64_t line = 1; line <= total; ++line) {
      index_line(&test_index, line, static_cast<std::int64_t>(line * 10), true,
                 static_cast<double>(line));
    }
    ASSERT_GE(test_index.count, 1) << total;
    ASSERT_LE(test_index.count, INDEX_SIZE) << total;
    EXPECT_EQ(test_index.lines[0], 1u) << total;
    for (int i = 0; i < test_index.count; ++i) {
      EXPECT_EQ(test_index.offsets[i],
                static_cast<std::int64_t>(test_index.lines[i] * 10));
      if (i > 0) {
        EXPECT_EQ(test_index.lines[i] - test_index.lines[i - 1],
                  test_index.stride)
            << total;
      }
    }
    // Every line finds the entry at or before it.
    for (std::uint64_t line = 1; line <= total; line += 7) {
      int entry = entry_at_or_before(test_index, line);
      ASSERT_GE(entry, 0);
      EXPECT_LE(test_index.lines[entry], line);
      if (entry + 1 < test_index.count) {
        EXPECT_GT(test_index.lines[entry + 1], line);
      }
    }
    EXPECT_EQ(entry_at_or_before(test_index, 0), -1);
  }
}

// Monotonic X is found while indexing (rising, falling, with equal
// steps and blank lines), and lost at the first step against it or a
// non-finite X; the entry before a range of X is the last one whose X is
// before the range's start.
TEST(zep_cursor, IndexFindsMonotonicX) {
  struct sequence {
    std::vector<double> xs;  // NaN in a blank line's place
    bool monotonic;
    int direction;
  };
  const double BLANK = -12345;
  const std::vector<sequence> cases = {
    { { 1, 2, 3, 4 }, true, 1 },
    { { 4, 3, 3, 1 }, true, -1 },
    { { 2, 2, BLANK, 2 }, true, 0 },
    { { 1, BLANK, 2, 5 }, true, 1 },
    { { 1, 2, 1.5 }, false, 1 },
    { { 3, 2, 2.5 }, false, -1 },
    { { 1, 2, __builtin_inf() }, false, 1 },
    { { 1, __builtin_nan(""), 3 }, false, 1 },
  };
  for (const sequence& c : cases) {
    start_index(&test_index);
    std::uint64_t line = 0;
    for (double x : c.xs) {
      ++line;
      index_line(&test_index, line, static_cast<std::int64_t>(line), x != BLANK,
                 x);
    }
    EXPECT_EQ(test_index.monotonic, c.monotonic) << c.xs.size();
    EXPECT_EQ(test_index.direction, c.direction) << c.xs.size();
  }
  start_index(&test_index);
  for (std::uint64_t line = 1; line <= 100000; ++line) {
    index_line(&test_index, line, static_cast<std::int64_t>(line), true,
               static_cast<double>(line) / 10);
  }
  for (double low : { 0.0, 0.1, 50.0, 777.7, 9999.9, 20000.0 }) {
    int entry = entry_before_range(test_index, low, low + 5);
    ASSERT_GE(entry, 0);
    // Every point from low on follows the entry, which is before low
    // (or the first).
    EXPECT_TRUE(entry == 0 || test_index.xs[entry] < low) << low;
    EXPECT_TRUE(entry + 1 >= test_index.count ||
                test_index.xs[entry + 1] >= low)
        << low;
  }
}

void note_for_test(std::uint64_t line, std::int64_t offset, line_kind kind,
                   double x, double) {
  index_line(&test_index, line, offset, kind == LINE_POINT, x);
}

// A file of 3000 points with a comment line and a blank line among them:
// the cursor walks every point forwards from the first and backwards from
// the last, its line number and field texts those of the file.
TEST(zep_cursor, StepsThroughEveryPoint) {
  std::string folder = make_temp_folder();
  std::string name = folder + "/walk.dat";
  std::string bytes;
  std::vector<std::uint64_t> point_lines;
  std::uint64_t line = 0;
  for (int i = 0; i < 3000; ++i) {
    if (i == 1000) {
      bytes += "# a comment\n";
      ++line;
    }
    if (i == 2000) {
      bytes += "\n";
      ++line;
    }
    bytes += line_text(i);
    point_lines.push_back(++line);
  }
  write_file(name, bytes, 0644);
  set_data_fields(1, 2, true);
  ASSERT_EQ(open_plot_file(0, name.c_str()), OPENED);
  ASSERT_TRUE(rewind_plot_file(0));
  start_index(&test_index);
  observe_lines(note_for_test);
  double x = 0;
  double y = 0;
  while (next_data_line(&x, &y) != LINE_END) {
  }
  observe_lines(nullptr);
  std::uint64_t lines = data_line_number();
  EXPECT_EQ(lines, line);

  cursor_point cursor{};
  ASSERT_TRUE(point_from(test_index, lines, 0, 1, &cursor));
  for (std::size_t i = 0; i < point_lines.size(); ++i) {
    ASSERT_EQ(cursor.line, point_lines[i]);
    ASSERT_EQ(std::string(cursor.x_text, cursor.x_length),
              std::to_string(static_cast<int>(i)));
    ASSERT_EQ(cursor.x, static_cast<double>(i));
    bool more = point_from(test_index, lines, 0, cursor.line + 1, &cursor);
    ASSERT_EQ(more, i + 1 < point_lines.size());
  }
  for (std::size_t i = point_lines.size(); i-- > 0;) {
    ASSERT_EQ(cursor.line, point_lines[i]);
    ASSERT_EQ(cursor.y, static_cast<double>(2 * i));
    bool more = point_before(test_index, lines, 0, cursor.line, &cursor);
    ASSERT_EQ(more, i > 0);
  }
  close_plot_files();
  remove_tree(folder);
}

}  // namespace

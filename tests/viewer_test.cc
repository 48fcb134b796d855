// zep's pure parts: reading what kurvex wrote and choosing an axis.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arith/ieee.h"
#include "driver/driver.h"
#include "platform/elementary.h"
#include "tests/harness.h"
#include "viewer/axes.h"
#include "viewer/picture.h"
#include "viewer/reading.h"

namespace {

// kurvex's writer and zep's reader in one program (each has its own
// names): what the one writes, the other reads back bit for bit.
TEST(viewer_reader, ReadsWhatTheWriterWrote) {
  std::string folder = make_temp_folder();
  std::string path = folder + "/round.dat";
  const double values[][2] = {
    { 0.0, -0.0 }, { 1.5, -2.25e-300 }, { DBL_MAX, DBL_TRUE_MIN },
    { -1e22, 123456.78901 },
  };
  ASSERT_TRUE(open_data_file(path.c_str()));
  for (const auto& v : values) {
    append_data_line(v[0], v[1]);
  }
  close_data_file();
  ASSERT_EQ(open_plot_file(0, path.c_str()), OPENED);
  ASSERT_TRUE(rewind_plot_file(0));
  for (const auto& v : values) {
    double x = 0;
    double y = 0;
    ASSERT_EQ(next_data_line(&x, &y), LINE_POINT);
    // Eleven digits: the value as printed, read back as strtod reads it.
    EXPECT_EQ(bits_of(x), bits_of(std::strtod(printf_field(v[0]).c_str(),
                                              nullptr)));
    EXPECT_EQ(bits_of(y), bits_of(std::strtod(printf_field(v[1]).c_str(),
                                              nullptr)));
  }
  double x = 0;
  double y = 0;
  EXPECT_EQ(next_data_line(&x, &y), LINE_END);
  close_plot_files();
  remove_tree(folder);
}

// Lines in kurvex's own form and lines a byte away from it, each the
// second line of a file (after one in that form): followed by more lines
// of that form, or the last line without its line feed. On both passes
// each reads as the point (or the refusal) strtod and the field rules
// give, its field texts as they stand, whichever way the reader takes it.
TEST(viewer_reader, TableLinesAndTheirNeighbours) {
  struct row {
    const char* line;
    line_kind kind;
    const char* x_text;
    const char* y_text;
  };
  const row rows[] = {
    { "1.2345678901e-05 -9.8765432109e+300\r", LINE_POINT, "1.2345678901e-05",
      "-9.8765432109e+300" },
    { "-1.0000000000e+100 2.0000000000e-100", LINE_POINT, "-1.0000000000e+100",
      "2.0000000000e-100" },
    { "-0.0000000000e+00 4.9406564584e-324\r", LINE_POINT, "-0.0000000000e+00",
      "4.9406564584e-324" },
    { "1.0000000000e+00  2.0000000000e+00\r", LINE_POINT, "1.0000000000e+00",
      "2.0000000000e+00" },
    { "1.0000000000e+00 2.0000000000e+00\r\r", LINE_POINT, "1.0000000000e+00",
      "2.0000000000e+00" },
    { "+1.0000000000e+00 2.0000000000e+00\r", LINE_POINT, "+1.0000000000e+00",
      "2.0000000000e+00" },
    { "1.0000000000e+00 2.00000000000e+00\r", LINE_POINT, "1.0000000000e+00",
      "2.00000000000e+00" },
    { "1.0000000000E+00 2.0000000000e+00\r", LINE_POINT, "1.0000000000E+00",
      "2.0000000000e+00" },
    { "1.0000000000e+00,2.0000000000e+00\r", LINE_POINT, "1.0000000000e+00",
      "2.0000000000e+00" },
    { "1.0000000000e+00 2.0000000000e+00x\r", LINE_MALFORMED, "", "" },
    { "1.0000000000e+00 2.0000000000e+00 3\r", LINE_MALFORMED, "", "" },
    { "1.0000000000e+00 2.000000000e+00\r", LINE_POINT, "1.0000000000e+00",
      "2.000000000e+00" },
  };
  const std::string table_line = "0.0000000000e+00 0.0000000000e+00\r\n";
  std::string folder = make_temp_folder();
  std::string path = folder + "/near.dat";
  for (const row& r : rows) {
    for (bool last : { false, true }) {
      std::string bytes =
          table_line + r.line + (last ? "" : "\n" + table_line + table_line);
      std::string what = escaped(bytes);
      write_file(path, bytes, 0644);
      ASSERT_EQ(open_plot_file(0, path.c_str()), OPENED);
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(rewind_plot_file(0));
        double x = 0;
        double y = 0;
        ASSERT_EQ(next_data_line(&x, &y), LINE_POINT) << what;
        EXPECT_EQ(next_data_line(&x, &y), r.kind) << what;
        EXPECT_EQ(data_line_number(), 2u) << what;
        if (r.kind == LINE_POINT) {
          EXPECT_EQ(bits_of(x), bits_of(std::strtod(r.x_text, nullptr)))
              << what;
          EXPECT_EQ(bits_of(y), bits_of(std::strtod(r.y_text, nullptr)))
              << what;
          const char* x_text = nullptr;
          const char* y_text = nullptr;
          int x_length = 0;
          int y_length = 0;
          point_field_texts(&x_text, &x_length, &y_text, &y_length);
          EXPECT_EQ(std::string(x_text, static_cast<std::size_t>(x_length)),
                    r.x_text)
              << what;
          EXPECT_EQ(std::string(y_text, static_cast<std::size_t>(y_length)),
                    r.y_text)
              << what;
          for (int after = 0; after < (last ? 0 : 2); ++after) {
            EXPECT_EQ(next_data_line(&x, &y), LINE_POINT) << what;
          }
          EXPECT_EQ(next_data_line(&x, &y), LINE_END) << what;
        }
      }
      close_plot_files();
    }
  }
  remove_tree(folder);
}

data_summary summary_of(double y_min, double y_max, double core_low,
                        double core_high) {
  data_summary s;
  s.finite_points = 100;
  s.x_min = 0;
  s.x_max = 1;
  s.y_min = y_min;
  s.y_max = y_max;
  s.y_core_low = core_low;
  s.y_core_high = core_high;
  return s;
}

std::vector<std::string> labels_of(const axis& a) {
  std::vector<std::string> labels;
  char text[64];
  for (int i = 0; i < a.tick_count; ++i) {
    format_tick(a, i, text, sizeof text);
    labels.emplace_back(text);
  }
  return labels;
}

struct axis_case {
  const char* what;
  data_summary summary;
  std::vector<std::string> labels;
};

TEST(viewer_axis, RangeExtendsToNiceTicks) {
  using labels = std::vector<std::string>;
  const std::vector<axis_case> cases = {
    { "sine", summary_of(-1, 1, -0.98, 0.98),
      labels{ "-1.0", "-0.5", "0.0", "0.5", "1.0" } },
    { "offset", summary_of(0.13, 0.87, 0.2, 0.8),
      labels{ "0.0", "0.2", "0.4", "0.6", "0.8", "1.0" } },
    // Outliers beyond ten times the core: the core with half its span on
    // each side, then to the ticks.
    { "pole", summary_of(-1e16, 1e16, -6.3, 6.3),
      labels{ "-20", "-10", "0", "10", "20" } },
    // A zero span is widened by a tenth of the value, or to -1..1 at 0.
    { "constant", summary_of(3, 3, 3, 3),
      labels{ "2.6", "2.8", "3.0", "3.2", "3.4" } },
    { "zero", summary_of(0, 0, 0, 0),
      labels{ "-1.0", "-0.5", "0.0", "0.5", "1.0" } },
    // A span below a billionth of the value is not real at 11 digits.
    { "flat", summary_of(1, 1 + 1e-15, 1, 1 + 1e-15),
      labels{ "0.90", "0.95", "1.00", "1.05", "1.10" } },
    // Whole double range: no overflow, exponent form.
    // -1 lies within the slack below the tick 0 of a step of 5e307.
    { "slack", summary_of(-1, 1.2e308, -1, 1.2e308),
      labels{ "0.0e+00", "5.0e+307", "1.0e+308", "1.5e+308" } },
    { "whole range", summary_of(-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX),
      labels{ "-2e+308", "-1e+308", "0e+00", "1e+308", "2e+308" } },
    { "tiny", summary_of(0, 4e-9, 0, 4e-9),
      labels{ "0e+00", "1e-09", "2e-09", "3e-09", "4e-09" } },
    { "subnormal",
      summary_of(DBL_TRUE_MIN, DBL_TRUE_MIN, DBL_TRUE_MIN, DBL_TRUE_MIN),
      labels{ "4.0e-324", "4.5e-324", "5.0e-324", "5.5e-324" } },
  };
  for (const axis_case& c : cases) {
    axis y;
    choose_y_axis(c.summary, 5, &y);
    EXPECT_EQ(labels_of(y), c.labels) << c.what;
    // The range ends at its outer ticks (or within a billionth of a step
    // beyond, to keep a value next to a tick inside). All in the axis's
    // units.
    double slack = y.step * 1e-9;
    EXPECT_LE(std::fabs(tick_value(y, 0) - y.low), slack) << c.what;
    EXPECT_LE(std::fabs(tick_value(y, y.tick_count - 1) - y.high), slack)
        << c.what;
    if (c.summary.y_core_low == c.summary.y_min) {
      EXPECT_LE(y.low, scaled_value(y, c.summary.y_min)) << c.what;
      EXPECT_GE(y.high, scaled_value(y, c.summary.y_max)) << c.what;
    }
  }
}

TEST(viewer_axis, XLabelsFitBetweenTheirTicks) {
  data_summary s = summary_of(0, 1, 0, 1);
  s.x_min = 0;
  s.x_max = 6.283185307179586;
  axis x;
  choose_x_axis(s, 141, 20, 2, &x);  // 71 columns of two dots
  EXPECT_EQ(labels_of(x),
            (std::vector<std::string>{ "0", "1", "2", "3", "4", "5", "6" }));
  EXPECT_EQ(x.low, 0);
  EXPECT_EQ(x.high, scaled_value(x, 6.283185307179586));
  s.x_min = 1e10;
  s.x_max = 1e10 + 7e6;
  choose_x_axis(s, 141, 20, 2, &x);
  EXPECT_GE(x.tick_count, 2);
  for (const std::string& label : labels_of(x)) {
    EXPECT_LE(label.size() + 1, x.step / (x.high - x.low) * 141 / 2) << label;
  }
}

// The logarithm of the pictures (elementary_log10) against the C library's:
// within two units in the last place and an epsilon of a decade over the whole
// positive range (subnormals too), and exact at the powers of ten a double
// holds.
TEST(viewer_log, AgreesWithTheLibrary) {
  double power = 1;
  for (int n = 0; n <= 22; ++n, power *= 10) {
    EXPECT_EQ(elementary_log10(power), n) << n;
  }
  EXPECT_EQ(elementary_log10(__builtin_inf()), __builtin_inf());
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double v = double_of_bits(state & 0x7FFFFFFFFFFFFFFFu);
    if (is_non_finite(v) || v == 0) {
      continue;
    }
    double expected = std::log10(v);
    double got = elementary_log10(v);
    // Near 1 the logarithm is a sum with cancellation: what counts for
    // the picture is its error against the decades.
    double ulp = std::fabs(std::nextafter(expected, 1e308) - expected);
    ASSERT_LE(std::fabs(got - expected), 2 * ulp + DBL_EPSILON) << v;
  }
  for (double v : { DBL_TRUE_MIN, DBL_MIN, DBL_MAX, 0.001, 2.0, 5.0, 0.5 }) {
    EXPECT_NEAR(elementary_log10(v), std::log10(v), 1e-15) << v;
  }
}

struct log_axis_case {
  const char* what;
  double low, high;  // of the data (not logarithms)
  int labels;
  std::vector<std::string> expected;
};

// A logarithmic y axis: 1, 2 and 5 in each decade while they fit the
// labels, then whole decades (every one, then every second or fifth);
// labels in plain decimals from 0.001 to 500000, else "De+XX".
TEST(viewer_axis, LogarithmicTicks) {
  using labels = std::vector<std::string>;
  const std::vector<log_axis_case> cases = {
    { "within a decade", 3, 7, 6, labels{ "2", "5", "10" } },
    { "a decade and a half", 0.3, 9, 6,
      labels{ "0.2", "0.5", "1", "2", "5", "10" } },
    // Eight 1-2-5 ticks for six labels: decades.
    { "two decades", 0.3, 40, 6, labels{ "0.1", "1", "10", "100" } },
    { "decades", 1e-2, 1e2, 6, labels{ "0.01", "0.1", "1", "10", "100" } },
    // The ends at whole decades, not at the next tick: no decade without
    // data beyond those the data reach into.
    { "every second", 1e-3, 1e3, 6, labels{ "0.01", "1", "100" } },
    { "every second, ends inside a decade", 2e-4, 3e4, 6,
      labels{ "1e-04", "1e-02", "1e+00", "1e+02", "1e+04" } },
    { "whole range", DBL_TRUE_MIN, DBL_MAX, 6,
      labels{ "1e-200", "1e+00", "1e+200" } },
  };
  for (const log_axis_case& c : cases) {
    data_summary s;
    s.finite_points = 2;
    s.y_min = s.y_core_low = elementary_log10(c.low);
    s.y_max = s.y_core_high = elementary_log10(c.high);
    axis y;
    y.log = true;
    choose_y_axis(s, c.labels, &y);
    EXPECT_EQ(labels_of(y), c.expected) << c.what;
    EXPECT_LE(y.low, scaled_value(y, s.y_min)) << c.what;
    EXPECT_GE(y.high, scaled_value(y, s.y_max)) << c.what;
  }
}

axis low_only_axis(const data_summary& s) {
  axis a;
  a.low_fixed = true;
  a.fixed_low = 0.25;
  choose_y_axis(s, 5, &a);
  return a;
}

// Fixed ends are the range's ends; the automatic end of the other side is
// extended to a tick as before, or put past a fixed end the data lie
// beyond.
TEST(viewer_axis, FixedEndsAreKept) {
  data_summary s = summary_of(-1, 1, -0.98, 0.98);
  axis y;
  y.low_fixed = y.high_fixed = true;
  y.fixed_low = -0.3;
  y.fixed_high = 0.7;
  choose_y_axis(s, 5, &y);
  EXPECT_EQ(std::ldexp(y.low, -y.scale), -0.3);
  EXPECT_EQ(std::ldexp(y.high, -y.scale), 0.7);
  EXPECT_EQ(labels_of(y),
            (std::vector<std::string>{ "-0.2", "0.0", "0.2", "0.4", "0.6" }));
  EXPECT_EQ(labels_of(low_only_axis(s)),
            (std::vector<std::string>{ "0.4", "0.6", "0.8", "1.0" }));
  axis low_only;
  low_only.low_fixed = true;
  low_only.fixed_low = 0.25;
  choose_y_axis(s, 5, &low_only);
  EXPECT_EQ(std::ldexp(low_only.low, -low_only.scale), 0.25);
  EXPECT_EQ(std::ldexp(low_only.high, -low_only.scale), 1.0);
  axis beyond;
  beyond.low_fixed = true;
  beyond.fixed_low = 5;  // the data end at 1
  choose_y_axis(s, 5, &beyond);
  EXPECT_EQ(std::ldexp(beyond.low, -beyond.scale), 5);
  EXPECT_GT(beyond.high, beyond.low);
  axis x;
  x.low_fixed = x.high_fixed = true;
  x.fixed_low = 1;
  x.fixed_high = 4;
  s.x_min = 0;
  s.x_max = 6.283185307179586;
  choose_x_axis(s, 141, 20, 2, &x);
  EXPECT_EQ(std::ldexp(x.low, -x.scale), 1);
  EXPECT_EQ(std::ldexp(x.high, -x.scale), 4);
}

}  // namespace

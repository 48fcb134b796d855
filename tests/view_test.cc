// The interactive view's arithmetic (zoom, pan, recentre): exact where the
// doubles hold the result, and never beyond the finite doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "viewer/interactive.h"

namespace {

constexpr double MAX = DBL_MAX;
constexpr double TINY = 4.9406564584124654e-324;  // the least subnormal

enum operation { ZOOM_IN, ZOOM_OUT, PAN_RIGHT, PAN_LEFT, CENTRE };

struct view_case {
  const char* what;
  operation op;
  double low, high, centre;
  bool changed;
  double new_low, new_high;
};

bool apply(operation op, double* low, double* high, double centre) {
  switch (op) {
  case ZOOM_IN:
    return zoom_range(low, high, centre, true);
  case ZOOM_OUT:
    return zoom_range(low, high, centre, false);
  case PAN_RIGHT:
    return pan_range(low, high, 1);
  case PAN_LEFT:
    return pan_range(low, high, -1);
  case CENTRE:
    return centre_range(low, high, centre);
  }
  return false;
}

TEST(ViewArithmetic, StepsAreExactAndStayFinite) {
  const double p1022 = std::ldexp(1.0, 1022);
  const double p1000 = std::ldexp(1.0, 1000);
  const std::vector<view_case> cases = {
    { "in around 2", ZOOM_IN, 0, 8, 2, true, 1, 5 },
    { "out around 2", ZOOM_OUT, 1, 5, 2, true, 0, 8 },
    { "in around the middle", ZOOM_IN, -3, 5, 1, true, -1, 3 },
    { "a NaN centre is the middle", ZOOM_IN, -3, 5, NAN, true, -1, 3 },
    { "a centre outside is the middle", ZOOM_IN, -3, 5, 7, true, -1, 3 },
    { "in on subnormals", ZOOM_IN, 0, 8 * TINY, 4 * TINY, true, 2 * TINY,
      6 * TINY },
    { "out on subnormals", ZOOM_OUT, 2 * TINY, 6 * TINY, 4 * TINY, true, 0,
      8 * TINY },
    { "in on the whole doubles", ZOOM_IN, -MAX, MAX, 0, true, -MAX / 2,
      MAX / 2 },
    { "out on the whole doubles", ZOOM_OUT, -MAX, MAX, 0, false, -MAX, MAX },
    { "out at the top end", ZOOM_OUT, MAX / 2, MAX, MAX, true, 0, MAX },
    { "out at the bottom end", ZOOM_OUT, -MAX, -MAX / 2, -MAX, true, -MAX, 0 },
    { "out past the top end", ZOOM_OUT, 0, MAX, MAX / 2, true, -MAX / 2, MAX },
    // Narrower than a billionth of the values: eleven digits do not
    // resolve it, and the axes would widen it again.
    { "in below the resolution", ZOOM_IN, 1, 1 + 0x1p-29, 1, false, 1,
      1 + 0x1p-29 },
    { "in to a billionth", ZOOM_IN, 1, 1 + 0x1p-28, 1, true, 1, 1 + 0x1p-29 },
    { "pan right", PAN_RIGHT, 0, 8, 0, true, 4, 12 },
    { "pan left", PAN_LEFT, 4, 12, 0, true, 0, 8 },
    { "pan across zero", PAN_LEFT, -1, 3, 0, true, -3, 1 },
    { "pan near the top", PAN_RIGHT, p1022, 2 * p1022, 0, true, 1.5 * p1022,
      2.5 * p1022 },
    { "pan onto the top keeps the span", PAN_RIGHT, 3 * p1022, 3.5 * p1022, 0,
      true, 3.25 * p1022, 3.75 * p1022 },
    { "pan past the top keeps the span", PAN_RIGHT, 2.5 * p1022, 3.5 * p1022, 0,
      true, MAX - p1022, MAX },
    { "pan at the top end", PAN_RIGHT, MAX - p1022, MAX, 0, false, MAX - p1022,
      MAX },
    { "pan at the bottom end", PAN_LEFT, -MAX, -MAX + p1022, 0, false, -MAX,
      -MAX + p1022 },
    { "pan on the whole doubles", PAN_RIGHT, -MAX, MAX, 0, false, -MAX, MAX },
    { "centre", CENTRE, 0, 2, 10, true, 9, 11 },
    { "centre on the largest", CENTRE, 0, p1000, MAX, true, MAX - p1000, MAX },
    { "centre on the least", CENTRE, 0, p1000, -MAX, true, -MAX, -MAX + p1000 },
    { "centre on subnormals", CENTRE, 0, 2 * TINY, 5 * TINY, true, 4 * TINY,
      6 * TINY },
  };
  for (const view_case& c : cases) {
    double low = c.low;
    double high = c.high;
    bool changed = apply(c.op, &low, &high, c.centre);
    EXPECT_EQ(changed, c.changed) << c.what;
    EXPECT_EQ(low, c.new_low) << c.what;
    EXPECT_EQ(high, c.new_high) << c.what;
  }
}

// A zoom in and a zoom out around the same centre, a pan right and a pan
// left, give back the same range where each step is exact (ends and
// centre on a common binary grid well inside the doubles' precision).
TEST(ViewArithmetic, StepsUndoEachOtherOnBinaryGrids) {
  std::mt19937_64 random(20260315);
  for (int i = 0; i < 20000; ++i) {
    int exponent = static_cast<int>(random() % 2000) - 1000;
    auto grid_point = [&](std::int64_t most) {
      return std::ldexp(
          static_cast<double>(static_cast<std::int64_t>(random() % most) -
                              most / 2),
          exponent);
    };
    double low = grid_point(1 << 20);
    double high =
        low +
        std::ldexp(static_cast<double>(2 + 2 * (random() % 1000)), exponent);
    double centre = random() % 2 == 0 ? low : low + (high - low) / 2;
    double a = low;
    double b = high;
    ASSERT_TRUE(zoom_range(&a, &b, centre, true)) << low << " " << high;
    EXPECT_EQ(b - a, (high - low) / 2);
    ASSERT_TRUE(zoom_range(&a, &b, centre, false));
    EXPECT_EQ(a, low);
    EXPECT_EQ(b, high);
    ASSERT_TRUE(pan_range(&a, &b, 1));
    EXPECT_EQ(a, low + (high - low) / 2);
    ASSERT_TRUE(pan_range(&a, &b, -1));
    EXPECT_EQ(a, low);
    EXPECT_EQ(b, high);
  }
}

double random_double(std::mt19937_64& random) {
  for (;;) {
    std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) {
      return value;
    }
  }
}

// Any finite range, any centre: every step keeps the range finite and
// ordered, a zoom in halves it and a pan moves it by half, each within a
// rounding of the values.
TEST(ViewArithmetic, AnyRangeStaysFiniteAndOrdered) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    double low = random_double(random);
    double high = random_double(random);
    if (!(low < high)) {
      std::swap(low, high);
    }
    if (!(low < high)) {
      continue;
    }
    double centre = random_double(random);
    for (operation op : { ZOOM_IN, ZOOM_OUT, PAN_RIGHT, PAN_LEFT, CENTRE }) {
      double a = low;
      double b = high;
      bool changed = apply(op, &a, &b, centre);
      ASSERT_TRUE(std::isfinite(a) && std::isfinite(b) && a < b)
          << op << " " << low << " " << high << " " << centre;
      if (!changed) {
        EXPECT_EQ(a, low);
        EXPECT_EQ(b, high);
      }
      // Half the span: in halves, without the overflow of high - low.
      double half = high / 2 - low / 2;
      double slack = (std::fabs(low) + std::fabs(high)) * 1e-15 + 4 * TINY;
      if (op == ZOOM_IN && changed) {
        EXPECT_NEAR(b / 2 - a / 2, half / 2, slack);
      }
      if (op == PAN_RIGHT && changed && b < MAX) {
        EXPECT_NEAR(a / 2 - low / 2, half / 2, slack);
      }
    }
  }
}

}  // namespace

// Every shortcut of the block path, and each boundary case it must take,
// is taken by at least one case here: the hit counters of the tests' build
// (expr/hit_counters.h) count them. The values themselves are checked
// against point by point elsewhere (the program against the walk, the
// block operations against one point at a time); this table catches a
// shortcut whose test has come never to hold, which those would not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "arith/arith.h"
#include "expr/eval.h"
#include "expr/hit_counters.h"
#include "expr/operations.h"
#include "expr/tokens.h"
#include "tests/harness.h"

static_assert(HIT_COUNTERS, "the tests' build counts the shortcuts");

namespace {

constexpr double PNAN = __builtin_nan("");

// A formula on a block of points: the first evaluation (at xs[0], which
// reports nothing) records the program; the block is then tried as the
// sweep tries it, kept or not.
struct shortcut_case {
  const char* formula;
  std::vector<double> xs;
};

// n points from start in steps of step.
std::vector<double> stretch(double start, double step, int n) {
  std::vector<double> xs;
  for (int i = 0; i < n; ++i) {
    xs.push_back(start + i * step);
  }
  return xs;
}

// A block of the common case's points with a NaN and -1 among them, which
// fall outside every function's common case.
std::vector<double> with_outsiders() {
  std::vector<double> xs = stretch(0.25, 1.0 / 256, BLOCK_POINTS);
  xs[3] = PNAN;
  xs[5] = -1.0;
  return xs;
}

section_evaluator evaluator;
block_program block;

struct block_points {
  const double* xs;
  double* ys;
  int n;
};

void evaluate_points(void* data) {
  block_points& points = *static_cast<block_points*>(data);
  evaluate_block(evaluator.program, block, points.xs, points.ys, points.n);
}

void try_case(const shortcut_case& c) {
  tokenize_text(std::string(c.formula) + ";0;1;1");
  start_program(evaluator, SECTION_FORMULA);
  evaluate_section(evaluator, c.xs[0]);
  start_block(block);
  double ys[BLOCK_POINTS];
  block_points points = { c.xs.data(), ys, static_cast<int>(c.xs.size()) };
  run_protected(evaluate_points, &points);
}

const char* const FUNCTION_NAMES[FUNCTION_COUNT] = {
  "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH", "RAD",
  "DEG", "LN",  "LOG", "EXP",  "TEN",  "SQRT", "ABS",  "SGN",  "INT",
};

// The names of the counters before the functions', in hit_point order.
const char* const HIT_NAMES[] = {
  "short block",
  "shared step",
  "shared number",
  "+ plainly",
  "+ plainly, checked",
  "+ again with the left-NaN rule",
  "* plainly",
  "* plainly, checked",
  "* again with the left-NaN rule",
  "range with an end for each sign",
  "range at its low edge",
  "range at its high edge",
  "direct power 2",
  "direct power 3",
  "direct power 4",
  "direct power 5",
  "direct power 6",
  "direct power 7",
  "direct power 8",
  "direct power, negative exponent",
  "direct power point by point",
  "fractional power by the library",
  "fractional power point by point",
};
static_assert(std::size(HIT_NAMES) == HIT_COMMON_CASE,
              "a name for every counter before the functions'");

std::string hit_name(int point) {
  if (point < HIT_COMMON_CASE) {
    return HIT_NAMES[point];
  }
  if (point < HIT_EACH_POINT) {
    return std::string(FUNCTION_NAMES[point - HIT_COMMON_CASE]) +
           " in its common case";
  }
  return std::string(FUNCTION_NAMES[point - HIT_EACH_POINT]) +
         " point by point";
}

class BlockShortcuts : public checked_arithmetic {};

}  // namespace

TEST_F(BlockShortcuts, EachIsTaken) {
  const std::vector<double> common = stretch(0.25, 1.0 / 256, BLOCK_POINTS);
  const std::vector<double> unit = stretch(1.0, 1.0 / 64, BLOCK_POINTS);
  // X*1E16 beyond 2^53: SIN gives a NaN without a report.
  const std::vector<double> huge = stretch(1.0, 1.0, BLOCK_POINTS);
  std::vector<double> trigonometric_edge = common;
  trigonometric_edge[9] = std::nextafter(0x1p53, 0.0);
  std::vector<double> exponential_edge = common;
  exponential_edge[11] = std::nextafter(709.7822265625, 0.0);
  exponential_edge[12] = std::nextafter(-708.39599609375, 0.0);
  std::vector<double> with_zero = unit;
  with_zero[4] = 0.0;
  const shortcut_case CASES[] = {
    // From 0: SIN's range from its lowest bits; EXP of -X/10; '*' after
    // SIN in its common case, checked for a NaN.
    { "SIN(X)*EXP(-X/10)", stretch(0.0, 0.1, BLOCK_POINTS) },
    // SIN of a huge argument gives a NaN without a report: '*' and '+'
    // are computed again with the left-NaN rule.
    { "SIN(X*1E16)*X+1", huge },
    { "COS(X)+X", common },
    { "X+1", common },
    { "X*X", common },
    { "X^2+X^2", unit },
    { "X*2+2", unit },
    { "X*3-1", stretch(0.0, 0.5, 5) },
    { "SIN(X)", trigonometric_edge },
    { "EXP(X)", exponential_edge },
    { "X^2+X^3+X^4+X^5+X^6+X^7+X^8", unit },
    { "X^-3", unit },
    { "X^2", with_zero },
    { "X^1.5", unit },
    { "X^1.5", with_zero },
  };
  std::memset(hit_counts, 0, sizeof hit_counts);
  for (const shortcut_case& c : CASES) {
    try_case(c);
  }
  for (int function = 0; function < FUNCTION_COUNT; ++function) {
    std::string formula = std::string(FUNCTION_NAMES[function]) + "(X)";
    try_case({ formula.c_str(), common });
    try_case({ formula.c_str(), with_outsiders() });
  }
  // A function's common case is taken unless it has none (TEN), and its
  // point-by-point path unless its common case is every argument.
  for (int point = 0; point < HIT_COUNT; ++point) {
    bool possible = true;
    if (point >= HIT_EACH_POINT) {
      possible = FUNCTION_ROWS[point - HIT_EACH_POINT].common != COMMON_EVERY;
    } else if (point >= HIT_COMMON_CASE) {
      possible = FUNCTION_ROWS[point - HIT_COMMON_CASE].common != COMMON_NONE;
    }
    if (possible) {
      EXPECT_GT(hit_counts[point], 0u) << hit_name(point) << " never taken";
    } else {
      EXPECT_EQ(hit_counts[point], 0u) << hit_name(point);
    }
  }
}

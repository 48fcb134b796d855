// Built-in operations, bit for bit, in the arithmetic environment of a real
// run: every report case must give its line and substitute without raising
// an arithmetic exception (one would end this test binary).
#include <unistd.h>
#include <cfenv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/arith.h"
#include "arith/ieee.h"
#include "expr/eval.h"
#include "expr/operations.h"
#include "expr/tokens.h"
#include "platform/elementary.h"
#include "tests/harness.h"

namespace {

constexpr double INF = HUGE_VAL;
const double PNAN = double_of_bits(0x7FF8000000000000u);
const double NNAN = double_of_bits(0xFFF8000000000000u);
constexpr double MAXD = LARGEST_FINITE;
constexpr double MIN_SUB = 0x1p-1074;
// The smallest value that is not zero-like, and the largest that is.
constexpr double NOT_ZERO_LIKE = 0x1p-1026;
constexpr double ZERO_LIKE = 0x0.0ffffffffffffp-1022;

// The elementary function's own value at run time (a constant call would be
// folded by the compiler, which rounds differently in the last bit): rows
// that pass an argument on to the function compare against this.
double runtime(double (*f)(double), double a) {
  volatile double argument = a;
  return f(argument);
}

double runtime_pow(double x, double y) {
  volatile double base = x;
  return elementary_pow(base, y);
}

// Runs f with standard error going to a temporary file; returns what was
// written there.
template <typename F>
std::string captured_stderr(F f) {
  std::fflush(stderr);
  FILE* sink = std::tmpfile();
  int saved = dup(STDERR_FILENO);
  dup2(fileno(sink), STDERR_FILENO);
  f();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) {
    text += static_cast<char>(c);
  }
  std::fclose(sink);
  return text;
}

// Two results are the same when their bits are, except that NaNs compare
// by sign only (their payload is free).
std::string shown(double v) {
  if (std::isnan(v)) {
    return sign_bit_set(v) ? "-NAN" : "+NAN";
  }
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

class Builtins : public checked_arithmetic {};

struct function_case {
  std::int16_t code;
  double argument;
  double result;
  const char* report;  // the stderr line, "" for none
};

// clang-format off
const function_case FUNCTION_CASES[] = {
  // SIN COS TAN: no report; from 2^53 on, or not finite, silent +NAN
  { FN_SIN, 0.0, 0.0, "" },
  { FN_SIN, -0.0, -0.0, "" },
  { FN_SIN, 1E16, PNAN, "" },
  { FN_SIN, -0x1p53, PNAN, "" },
  { FN_SIN, INF, PNAN, "" },
  { FN_SIN, NNAN, PNAN, "" },
  { FN_SIN, 9E15, runtime(elementary_sin, 9E15), "" },
  { FN_COS, 1E16, PNAN, "" },
  { FN_COS, 0.0, 1.0, "" },
  { FN_TAN, 1E16, PNAN, "" },
  { FN_TAN, 1.5707963267948966, runtime(elementary_tan, 1.5707963267948966), "" },
  // ASIN ACOS
  { FN_ASIN, 1.0, 1.5707963267948966, "" },
  { FN_ASIN, -1.0, -1.5707963267948966, "" },
  { FN_ASIN, -0.0, 0.0, "" },
  { FN_ASIN, -ZERO_LIKE, 0.0, "" },
  { FN_ASIN, 1.0000001, PNAN, "asin: DOMAIN error\r\n" },
  { FN_ASIN, -INF, PNAN, "asin: DOMAIN error\r\n" },
  { FN_ASIN, NNAN, PNAN, "asin: DOMAIN error\r\n" },
  { FN_ACOS, -1.0, 3.141592653589793, "" },
  { FN_ACOS, 1.0, 0.0, "" },
  { FN_ACOS, -0.0, 1.5707963267948966, "" },
  { FN_ACOS, 2.0, PNAN, "acos: DOMAIN error\r\n" },
  { FN_ACOS, PNAN, PNAN, "acos: DOMAIN error\r\n" },
  // ATAN
  { FN_ATAN, INF, 1.5707963267948966, "" },
  { FN_ATAN, -INF, -1.5707963267948966, "" },
  { FN_ATAN, NNAN, NNAN, "" },
  { FN_ATAN, 1.0, runtime(elementary_atan, 1.0), "" },
  // SINH COSH TANH
  { FN_SINH, -711.0, -MAXD, "sinh: OVERFLOW error\r\n" },
  { FN_SINH, 710.4755859375, MAXD, "sinh: OVERFLOW error\r\n" },
  { FN_SINH, 710.0, runtime(elementary_sinh, 710.0), "" },
  { FN_SINH, NNAN, -MAXD, "sinh: OVERFLOW error\r\n" },
  { FN_SINH, INF, MAXD, "sinh: OVERFLOW error\r\n" },
  { FN_COSH, -711.0, MAXD, "cosh: OVERFLOW error\r\n" },
  { FN_COSH, NNAN, MAXD, "cosh: OVERFLOW error\r\n" },
  { FN_COSH, -710.0, runtime(elementary_cosh, 710.0), "" },
  { FN_TANH, INF, 1.0, "" },
  { FN_TANH, -INF, -1.0, "" },
  { FN_TANH, NNAN, -1.0, "" },
  { FN_TANH, PNAN, 1.0, "" },
  { FN_TANH, -0.0, -0.0, "" },
  // RAD DEG
  { FN_RAD, 180.0, 3.141592653589793, "" },
  { FN_RAD, -INF, -INF, "" },
  { FN_RAD, NNAN, NNAN, "" },
  { FN_DEG, 3.141592653589793, 180.0, "" },
  { FN_DEG, PNAN, PNAN, "" },
  // LN LOG
  { FN_LN, 0.0, -MAXD, "log: SING error\r\n" },
  { FN_LN, -0.0, -MAXD, "log: SING error\r\n" },
  { FN_LN, ZERO_LIKE, -MAXD, "log: SING error\r\n" },
  { FN_LN, NOT_ZERO_LIKE, runtime(elementary_log, NOT_ZERO_LIKE), "" },
  { FN_LN, -1.0, NNAN, "log: DOMAIN error\r\n" },
  { FN_LN, -INF, NNAN, "log: DOMAIN error\r\n" },
  { FN_LN, NNAN, NNAN, "log: DOMAIN error\r\n" },
  { FN_LN, INF, MAXD, "log: OVERFLOW error\r\n" },
  { FN_LN, 1.0, 0.0, "" },
  { FN_LOG, -1.0, NNAN, "log10: DOMAIN error\r\n" },
  { FN_LOG, 0.0, -MAXD, "log10: SING error\r\n" },
  { FN_LOG, INF, MAXD, "log10: OVERFLOW error\r\n" },
  { FN_LOG, 1000.0, 3.0, "" },
  // EXP
  { FN_EXP, 710.0, MAXD, "exp: OVERFLOW error\r\n" },
  { FN_EXP, 709.7822265625, MAXD, "exp: OVERFLOW error\r\n" },
  { FN_EXP, 709.78222656249989, runtime(elementary_exp, 709.78222656249989), "" },
  { FN_EXP, INF, MAXD, "exp: OVERFLOW error\r\n" },
  { FN_EXP, PNAN, MAXD, "exp: OVERFLOW error\r\n" },
  { FN_EXP, -709.0, 0.0, "" },
  { FN_EXP, -708.39599609375, 0.0, "" },
  { FN_EXP, -INF, 0.0, "" },
  { FN_EXP, NNAN, 0.0, "" },
  { FN_EXP, -708.0, runtime(elementary_exp, -708.0), "" },
  { FN_EXP, 0.0, 1.0, "" },
  // TEN: low 16 bits of the truncated argument, as a signed exponent
  { FN_TEN, 2.9, 100.0, "" },
  { FN_TEN, -2.9, 0.01, "" },
  { FN_TEN, 65538.0, 100.0, "" },
  { FN_TEN, 40000.0, 0.0, "" },
  { FN_TEN, 5000.0, INF, "" },
  { FN_TEN, 4933.0, INF, "" },
  { FN_TEN, -4933.0, 0.0, "" },
  { FN_TEN, -4932.0, 0.0, "" },
  { FN_TEN, 0.5, 1.0, "" },
  { FN_TEN, 308.0, 1E308, "" },
  { FN_TEN, -308.0, 1E-308, "" },
  { FN_TEN, -323.0, 1E-323, "" },
  { FN_TEN, -324.0, 0.0, "" },
  { FN_TEN, 22.0, 1E22, "" },
  { FN_TEN, 23.0, 1E23, "" },
  { FN_TEN, -0x1p63, 1.0, "" },
  // SQRT
  { FN_SQRT, -4.0, PNAN, "sqrt: DOMAIN error\r\n" },
  { FN_SQRT, -INF, PNAN, "sqrt: DOMAIN error\r\n" },
  { FN_SQRT, NNAN, PNAN, "sqrt: DOMAIN error\r\n" },
  { FN_SQRT, -0.0, -0.0, "" },
  { FN_SQRT, -ZERO_LIKE, -ZERO_LIKE, "" },
  { FN_SQRT, ZERO_LIKE, ZERO_LIKE, "" },
  { FN_SQRT, -NOT_ZERO_LIKE, PNAN, "sqrt: DOMAIN error\r\n" },
  { FN_SQRT, INF, INF, "" },
  { FN_SQRT, PNAN, PNAN, "" },
  { FN_SQRT, 2.0, runtime(std::sqrt, 2.0), "" },
  // ABS SGN INT
  { FN_ABS, -0.0, 0.0, "" },
  { FN_ABS, NNAN, PNAN, "" },
  { FN_ABS, -INF, INF, "" },
  { FN_SGN, -0.0, 0.0, "" },
  { FN_SGN, -MIN_SUB, -1.0, "" },
  { FN_SGN, INF, 1.0, "" },
  { FN_SGN, -INF, -1.0, "" },
  { FN_INT, -2.5, -3.0, "" },
  { FN_INT, 2.5, 2.0, "" },
  { FN_INT, -0.5, -1.0, "" },
  { FN_INT, -0.0, -0.0, "" },
  { FN_INT, INF, INF, "" },
  { FN_INT, NNAN, NNAN, "" },
  { FN_INT, 0x1p60 + 0x1p8, 0x1p60 + 0x1p8, "" },
};
// clang-format on

}  // namespace

TEST_F(Builtins, Functions) {
  for (const function_case& row : FUNCTION_CASES) {
    double result = 0;
    std::string report = captured_stderr(
        [&] { result = apply_function(row.code, row.argument); });
    EXPECT_EQ(shown(result), shown(row.result))
        << "function " << row.code << " of " << shown(row.argument);
    EXPECT_EQ(escaped(report), escaped(row.report))
        << "function " << row.code << " of " << shown(row.argument);
  }
}

namespace {

struct binary_row {
  double left;
  double right;
  double result;
  const char* report;
};

// clang-format off
const binary_row POWER_ROWS[] = {
  { 2.0, 10.0, 1024.0, "" },
  { -2.0, 3.0, -8.0, "" },
  { 2.0, -1.0, 0.5, "" },
  { 10.0, -1.0, 0.1, "" },
  { 0.0, 2.0, 0.0, "" },
  { 5.0, 0.0, 1.0, "" },
  { 3.0, 40.0, 12157665459056928801.0, "" },
  // base zero or subnormal
  { 0.0, 0.0, 1.0, "pow: DOMAIN error\r\n" },
  { 0.0, ZERO_LIKE, 1.0, "pow: DOMAIN error\r\n" },
  { 0.0, NOT_ZERO_LIKE, 0.0, "" },
  { -0.0, 3.0, 0.0, "" },
  { MIN_SUB, 0.5, 0.0, "" },
  { 0.0, -1.0, MAXD, "pow: DOMAIN error\r\n" },
  { 0.0, -0.0, MAXD, "pow: DOMAIN error\r\n" },
  { 0.0, NNAN, MAXD, "pow: DOMAIN error\r\n" },
  { 0.0, INF, 0.0, "" },
  // base not finite
  { INF, 2.0, INF, "pow: OVERFLOW error\r\n" },
  { -INF, 0.0, -INF, "pow: OVERFLOW error\r\n" },
  { NNAN, 1.0, NNAN, "pow: OVERFLOW error\r\n" },
  { INF, -2.0, 0.0, "" },
  // exponent zero, subnormal or not finite
  { 7.0, MIN_SUB, 1.0, "" },
  { -7.0, -0.0, 1.0, "" },
  { 2.0, INF, INF, "pow: OVERFLOW error\r\n" },
  { 2.0, -INF, -INF, "pow: OVERFLOW error\r\n" },
  { 0.5, PNAN, PNAN, "pow: OVERFLOW error\r\n" },
  // negative base with an exponent that is no usable integer
  { -8.0, 1.0 / 3.0, NNAN, "pow: DOMAIN error\r\n" },
  { -2.0, 0x1p63, NNAN, "pow: DOMAIN error\r\n" },
  // exponential path
  { 2.0, 0.5, runtime(std::sqrt, 2.0), "" },
  { 10.0, 400.0, MAXD, "pow: OVERFLOW error\r\n" },
  { 10.0, -400.0, 0.0, "" },
  { -10.0, 401.0, -MAXD, "pow: OVERFLOW error\r\n" },
  { -10.0, -401.0, -0.0, "" },
  { -10.0, 400.0, MAXD, "pow: OVERFLOW error\r\n" },
  { 1.3, 4000.0, MAXD, "pow: OVERFLOW error\r\n" },
  { 2.0, 1E308, MAXD, "pow: OVERFLOW error\r\n" },
  { 2.0, -1E308, 0.0, "" },
  { 0.5, LARGEST_FINITE, 0.0, "" },
  { 1.0, 1E308, 1.0, "" },
  { 1E300, 2.3, MAXD, "pow: OVERFLOW error\r\n" },
  { 1E300, 1.0276, MAXD, "pow: OVERFLOW error\r\n" },  // t = 709.84
  { 1E300, 1.0275, runtime_pow(1E300, 1.0275), "" },     // t = 709.77
  { 1E-300, 1.0276, 0.0, "" },                           // t = -709.84
  { -1.0001, 4097.0, -runtime_pow(1.0001, 4097.0), "" },
  { 2.0, 1023.5, runtime_pow(2.0, 1023.5), "" },
  // direct path: exact powers, and a result below the normal doubles
  { 1.5, 20.0, 3486784401.0 / 1048576.0, "" },
  { 2.0, 1023.0, 0x1p1023, "" },
  { -3.0, 5.0, -243.0, "" },
  { 0.5, 1023.0, 0x1p-1023, "" },
  // outside the direct path's range test the exponential path decides, and
  // below e^-709.78125 the power is 0 without a report
  { 0.5, 1074.0, 0.0, "" },
  { 2.0, -1074.0, 0.0, "" },
};

const binary_row MODULO_ROWS[] = {
  { 7.0, 3.0, 1.0, "" },
  { -7.0, 3.0, -1.0, "" },
  { 7.0, -3.0, 1.0, "" },
  { 5.5, 2.0, 1.5, "" },
  { 7.0, 0.0, 0.0, "" },
  { 7.0, -ZERO_LIKE, 0.0, "" },
  { 0.0, 5.0, 0.0, "" },
  { -0.0, 5.0, 0.0, "" },
  { 7.0, INF, 7.0, "" },
  { 7.0, NNAN, 7.0, "" },
  { INF, 3.0, 0.0, "" },
  { PNAN, 3.0, 0.0, "" },
  { 1E300, 3.0, 0.0, "" },   // exact, however large q is
  { 0x1p-1020, 0x1.8p-1025, 0x1p-1026, "" },
  { 0x1p-1020, MIN_SUB * 3, 0.0, "" },           // a zero-like divisor
};
// clang-format on

}  // namespace

TEST_F(Builtins, Power) {
  for (const binary_row& row : POWER_ROWS) {
    double result = 0;
    std::string report =
        captured_stderr([&] { result = raise_to_power(row.left, row.right); });
    EXPECT_EQ(shown(result), shown(row.result))
        << shown(row.left) << " ^ " << shown(row.right);
    EXPECT_EQ(escaped(report), escaped(row.report))
        << shown(row.left) << " ^ " << shown(row.right);
  }
}

// TEN's constant table against the C library's decimal conversion of
// "1e<n>", for every exponent whose power is a finite non-zero double,
// and the first exponents beyond it on either side.
TEST_F(Builtins, EveryPowerOfTen) {
  for (int n = -323; n <= 308; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", n);
    EXPECT_EQ(bits_of(apply_function(FN_TEN, n)),
              bits_of(std::strtod(text, nullptr)))
        << text;
  }
  EXPECT_EQ(bits_of(apply_function(FN_TEN, -324)), bits_of(0.0));
  EXPECT_EQ(bits_of(apply_function(FN_TEN, 4933)), bits_of(INF));
}

TEST_F(Builtins, Modulo) {
  for (const binary_row& row : MODULO_ROWS) {
    double result = modulo(row.left, row.right);
    EXPECT_EQ(shown(result), shown(row.result))
        << shown(row.left) << " MOD " << shown(row.right);
  }
}

TEST_F(Builtins, ExactRemainderKeepsDividendSign) {
  // The remainder is exact: x - q*y computed without rounding.
  EXPECT_EQ(shown(modulo(-4.0, 2.0)), shown(-0.0));
  EXPECT_EQ(shown(modulo(1.0, 0.1)), shown(0x1.9999999999996p-4));
}

TEST_F(Builtins, ModuloAgreesWithFmod) {
  // Where neither operand is zero-like or non-finite, MOD is fmod, which
  // has one exact answer: compared bit for bit on random operands whose
  // exponents lie close together (the remainder worked out on the
  // significands) and far apart, down to divisors whose remainders are
  // subnormal, and on exact multiples (zeros with the dividend's sign).
  std::mt19937_64 random(20261220);
  auto check = [](double x, double y) {
    volatile double vx = x;
    volatile double vy = y;
    ASSERT_EQ(shown(modulo(x, y)), shown(std::fmod(vx, vy)))
        << shown(x) << " MOD " << shown(y);
  };
  for (int i = 0; i < 400000; ++i) {
    std::uint64_t fields = random();
    auto ey = static_cast<std::uint64_t>(16 + (fields >> 11) % 2020);
    std::uint64_t ex = ey - 2 + (fields >> 3) % 16;
    if (i % 4 == 0) {
      ey = 16 + (fields >> 11) % 60;  // remainders near and below 2^-1022
      ex = ey - 2 + (fields >> 3) % 16;
    }
    if (i % 16 == 1) {
      ex = ey + 12 + (fields >> 3) % 100;  // far apart: the library's path
    }
    if (ex > 0x7FE) {
      continue;
    }
    std::uint64_t x_bits =
        (fields & SIGN_MASK) | (ex << 52) | (random() & FRACTION_MASK);
    std::uint64_t y_bits =
        ((fields << 1) & SIGN_MASK) | (ey << 52) | (random() & FRACTION_MASK);
    double x = double_of_bits(x_bits);
    double y = double_of_bits(y_bits);
    check(x, y);
    check(y, x);
    double multiple = y * static_cast<double>(fields % 2048 + 1);
    if (std::isfinite(multiple)) {
      check(multiple, y);
      check(-multiple, y);
    }
  }
  // y + r units of y's last place, MOD y: a remainder of r units, which
  // for the smallest normal divisors lies in the subnormal range.
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t ey = 1 + random() % 40;
    std::uint64_t y_fraction = random() & (FRACTION_MASK >> 1);
    std::uint64_t r = random() >> (12 + random() % 52);
    if (y_fraction + r > FRACTION_MASK) {
      continue;
    }
    double y = double_of_bits((ey << 52) | y_fraction);
    double x = double_of_bits((ey << 52) | (y_fraction + r));
    check(x, y);
    check(-x, y);
  }
}

TEST(BuiltinsReport, UnderflowAndTotalLossWriteNothing) {
  std::string report = captured_stderr([] {
    EXPECT_EQ(report_math_error(MATH_UNDERFLOW, "exp", 5.0), 0.0);
    EXPECT_EQ(report_math_error(MATH_TLOSS, "sin", 5.0), 5.0);
    EXPECT_EQ(report_math_error(MATH_SING, "log", 6.0), 6.0);
  });
  EXPECT_EQ(escaped(report), escaped("log: SING error\r\n"));
}

// --- the operations over a block against the same operations point by
// point, each as the sweep runs it: a trial, kept only when nothing in it
// was reported. A block whose arguments all lie in a function's common
// case (or, for a constant power, in the range of its direct path) is
// tested once for the whole block; the others go point by point. For
// every block the trial over the block must be kept exactly when every
// point's own trial is, and then give the same bits at every point.

namespace {

struct block_case {
  const double* a;
  const double* b;
  double* out;
  int function;
  double exponent;
  bool in_order;  // the arguments never decrease or never increase
};

void function_of_block(void* data) {
  auto& c = *static_cast<block_case*>(data);
  apply_function_to_block(c.function, c.a, c.out);
}

void function_of_point(void* data) {
  auto& c = *static_cast<block_case*>(data);
  *c.out = FUNCTION_ROWS[c.function].point(*c.a);
}

void constant_power_of_block(void* data) {
  auto& c = *static_cast<block_case*>(data);
  raise_block_to_constant_power(c.a, c.exponent, c.out);
}

void power_of_point(void* data) {
  auto& c = *static_cast<block_case*>(data);
  *c.out = raise_to_power(*c.a, c.exponent);
}

// The base in exponent, the exponents in a: a row of one base, as a
// constant base's block has it.
void constant_base_of_block(void* data) {
  auto& c = *static_cast<block_case*>(data);
  double bases[BLOCK_POINTS];
  for (double& base : bases) {
    base = c.exponent;
  }
  raise_block_to_power(bases, c.a, c.out);
}

void base_of_point(void* data) {
  auto& c = *static_cast<block_case*>(data);
  *c.out = raise_to_power(c.exponent, *c.a);
}

// The bits of every point's result, or false when a point's trial was not
// kept.
bool points_one_by_one(void (*work)(void*), const double* a, int function,
                       double exponent, double* out) {
  bool kept = true;
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    block_case c = { &a[i], nullptr, &out[i], function, exponent, false };
    kept = run_protected(work, &c) && kept;
  }
  return kept;
}

// Next to each edge that the functions and the direct path of '^' test.
std::vector<double> block_edges() {
  std::vector<double> edges = {
    0.0, 0x1p53, 1.0, 709.7822265625, -708.39599609375, 710.4755859375,
    0x1p-1026, 0x1p-1022, 0x1p-1074, LARGEST_FINITE, 0x1p-256, 0x1p256,
    0x1p-128, 0x1p128, 0x1p-64, 0x1p64, 0x1p-512, 0x1p1023,
    // The ranges of x where a fractional constant power needs no test of
    // its range: binary exponents of magnitude up to 2^(8-ey) - 2.
    0x1p-254, 0x1p255, 0x1p-510, 0x1p511, 0x1p-126, 0x1p127, 2.0,
    // x^1.5 and x^-1.5 below 2^-1022 (a test of the range would report
    // the underflow and give 0, the library a subnormal).
    0x1p-700, 0x1p700,
  };
  std::vector<double> all;
  for (double e : edges) {
    for (double v : { e, std::nextafter(e, 0.0), std::nextafter(e, INF) }) {
      all.push_back(v);
      all.push_back(-v);
    }
  }
  for (double v : { INF, -INF, PNAN, NNAN }) {
    all.push_back(v);
  }
  return all;
}

// A block of arguments: mostly a run of values of one binary exponent
// near an edge or within 2^±8 of 1 (so that whole blocks fall in the
// common case), sometimes with one point from the edges at a random place.
void random_block(std::mt19937_64& random, const std::vector<double>& edges,
                  double* a) {
  double centre = edges[random() % edges.size()];
  if (random() % 3 == 0 || !std::isfinite(centre) || centre == 0.0) {
    centre = std::ldexp(1.0, static_cast<int>(random() % 17) - 8);
  }
  bool one_sign = random() % 2 == 0;
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    std::uint64_t spread = random() % 4 == 0 ? random() : random() >> 40;
    double v = double_of_bits(bits_of(centre) ^ (spread & FRACTION_MASK));
    a[i] = one_sign || random() % 2 == 0 ? v : -v;
  }
  if (random() % 4 == 0) {
    a[random() % BLOCK_POINTS] = edges[random() % edges.size()];
  }
}

// Half the blocks in order, ascending or descending (sorted as numbers;
// NaNs kept out), to be tested by their first and last points.
bool maybe_in_order(std::mt19937_64& random, double* a) {
  if (random() % 2 == 0) {
    return false;
  }
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    if (std::isnan(a[i])) {
      a[i] = 0.0;
    }
  }
  std::sort(a, a + BLOCK_POINTS);
  if (random() % 2 == 0) {
    std::reverse(a, a + BLOCK_POINTS);
  }
  return true;
}

void expect_block_as_points(const double* a, bool block_kept,
                            const double* block, bool points_kept,
                            const double* points, const std::string& what) {
  ASSERT_EQ(block_kept, points_kept) << what << " at " << std::hexfloat << a[0];
  if (!points_kept) {
    return;
  }
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    ASSERT_EQ(shown(block[i]), shown(points[i]))
        << what << " of " << std::hexfloat << a[i];
    if (!std::isnan(points[i])) {
      ASSERT_EQ(bits_of(block[i]), bits_of(points[i])) << what;
    }
  }
}

}  // namespace

TEST(BuiltinsBlock, FunctionsAsPointByPoint) {
  enable_arithmetic_exceptions();
  std::mt19937_64 random(2718281828u);
  const std::vector<double> edges = block_edges();
  int common = 0;
  int nans = 0;
  for (int round = 0; round < 6000; ++round) {
    for (int function = 0; function < FUNCTION_COUNT; ++function) {
      double a[BLOCK_POINTS];
      random_block(random, edges, a);
      bool in_order = maybe_in_order(random, a);
      double block[BLOCK_POINTS];
      double points[BLOCK_POINTS];
      block_case c = { a, nullptr, block, function, 0.0, in_order };
      bool block_kept = run_protected(function_of_block, &c);
      bool points_kept =
          points_one_by_one(function_of_point, a, function, 0.0, points);
      common += points_kept;
      expect_block_as_points(a, block_kept, block, points_kept, points,
                             "function " + std::to_string(-function - 1));
      if (!points_kept) {
        continue;
      }
      // The row's NaN behaviour is the operation's: a NaN from a number
      // only where it makes them, from a NaN only where it makes them or
      // hands them on. And the block's NaN test sees the NaNs it holds
      // ('+' and '*' are computed again with the left-NaN rule then).
      const function_row& row = FUNCTION_ROWS[function];
      bool any_nan = false;
      for (int i = 0; i < BLOCK_POINTS; ++i) {
        if (std::isnan(points[i])) {
          any_nan = true;
          if (std::isnan(a[i])) {
            ASSERT_NE(row.nan, NAN_NEVER) << "function " << row.code;
          } else {
            ASSERT_EQ(row.nan, NAN_MAKES)
                << "function " << row.code << " of " << std::hexfloat << a[i];
          }
        }
      }
      nans += any_nan;
      ASSERT_EQ(row_holds_nan(points), any_nan) << "function " << row.code;
    }
  }
  EXPECT_GT(common, 6000 * FUNCTION_COUNT / 4);
  EXPECT_GT(nans, 0);
  std::fesetenv(FE_DFL_ENV);
}

TEST(BuiltinsBlock, ConstantPowersAsPointByPoint) {
  enable_arithmetic_exceptions();
  std::mt19937_64 random(1414213562u);
  const std::vector<double> edges = block_edges();
  const double exponents[] = {
    2,     3,      4,      5,      6,     7,     8,     -2,    -3,    -4,
    -5,    -6,     -7,     -8,     1,     -1,    0,     -0.0,  9,     16,
    4095,  2.5,    -0.5,   1e300,  INF,   PNAN,  0x1p-1074,
    // Fractional ones with binary exponents from -4 to 8 (the whole range
    // of x, down to x in [1, 2) only, and none).
    0.5,   1.5,    1.25,   -2.5,   0.75,  -0.125, 0x1.8p-3, 0x1.8p-4,
    100.5, 200.25, -255.5, 300.5,  3.5,   7.75,  -15.5,  31.5,  63.5,
  };
  constexpr int EXPONENT_COUNT = sizeof exponents / sizeof exponents[0];
  int kept = 0;
  int subnormal = 0;
  for (int round = 0; round < 4000; ++round) {
    for (double y : exponents) {
      double a[BLOCK_POINTS];
      random_block(random, edges, a);
      bool in_order = maybe_in_order(random, a);
      double block[BLOCK_POINTS];
      double points[BLOCK_POINTS];
      block_case c = { a, nullptr, block, 0, y, in_order };
      bool block_kept = run_protected(constant_power_of_block, &c);
      bool points_kept = points_one_by_one(power_of_point, a, 0, y, points);
      kept += points_kept;
      for (double v : points) {
        subnormal += points_kept && v != 0 && is_zero_or_subnormal(v);
      }
      expect_block_as_points(a, block_kept, block, points_kept, points,
                             "^" + std::to_string(y));
    }
  }
  EXPECT_GT(kept, 4000 * EXPONENT_COUNT / 4);
  EXPECT_GT(subnormal, 0);
  std::fesetenv(FE_DFL_ENV);
}

TEST(BuiltinsBlock, ConstantBasesAsPointByPoint) {
  enable_arithmetic_exceptions();
  std::mt19937_64 random(1732050807u);
  const std::vector<double> edges = block_edges();
  // Around the binary exponents ±510, 1 and 2, and bases that go other
  // ways (negative, zero, non-finite), each the same at every point.
  const double bases[] = {
    2.0,      0.5,       10.0,      2.718281828459045, 0x1p510, 0x1.fp510,
    0x1p511,  0x1p-510,  0x1p-511,  0x1.8p-511,       1.0,     -2.0,
    0.0,      -0.0,      INF,       PNAN,             0x1p-1074, LARGEST_FINITE,
  };
  int kept = 0;
  for (int round = 0; round < 3000; ++round) {
    for (double x : bases) {
      double y[BLOCK_POINTS];
      random_block(random, edges, y);
      if (random() % 2 == 0) {
        // Exponents below 1 in magnitude, as -X from 0 to 1.
        for (double& v : y) {
          if (std::isfinite(v) && v != 0.0) {
            v = std::ldexp(v, -std::ilogb(v) - 1 -
                                  static_cast<int>(random() % 4));
          }
        }
      }
      bool in_order = maybe_in_order(random, y);
      double block[BLOCK_POINTS];
      double points[BLOCK_POINTS];
      block_case c = { y, nullptr, block, 0, x, in_order };
      bool block_kept = run_protected(constant_base_of_block, &c);
      bool points_kept = points_one_by_one(base_of_point, y, 0, x, points);
      kept += points_kept;
      expect_block_as_points(y, block_kept, block, points_kept, points,
                             "base " + std::to_string(x));
    }
  }
  EXPECT_GT(kept, 3000 * 18 / 4);
  std::fesetenv(FE_DFL_ENV);
}

// Each function's row against its point operation: an argument inside the
// row's common case gets the library entry's bits and no report (nor an
// exception, but where the library is the operation itself), at the edges
// of the ranges, beside them and at random bits.
TEST(FunctionRows, CommonCaseIsTheLibrary) {
  enable_arithmetic_exceptions();
  std::mt19937_64 random(577215664u);
  const std::vector<double> edges = block_edges();
  int inside = 0;
  for (int function = 0; function < FUNCTION_COUNT; ++function) {
    const function_row& row = FUNCTION_ROWS[function];
    if (row.common == COMMON_NONE) {
      continue;
    }
    std::vector<double> arguments = edges;
    for (int i = 0; i < 2000; ++i) {
      arguments.push_back(double_of_bits(random()));
    }
    for (double v : arguments) {
      std::uint64_t bits = bits_of(v);
      std::uint64_t magnitude = bits & ~SIGN_MASK;
      bool in_common =
          row.common == COMMON_EVERY ? true
          : row.negative_end == 0
              ? row.low <= bits && bits < row.positive_end
              : row.low <= magnitude &&
                    magnitude <
                        (std::signbit(v) ? row.negative_end : row.positive_end);
      if (!in_common) {
        continue;
      }
      inside += 1;
      double point = 0.0;
      block_case c = { &v, nullptr, &point, function, 0.0, false };
      bool kept = run_protected(function_of_point, &c);
      if (row.common == COMMON_EVERY && !kept) {
        continue;  // DEG's overflow, which the library raises as well
      }
      ASSERT_TRUE(kept) << "function " << row.code << " reports "
                        << std::hexfloat << v;
      ASSERT_EQ(shown(point), shown(runtime(row.library, v)))
          << "function " << row.code << " of " << std::hexfloat << v;
    }
  }
  EXPECT_GT(inside, 1000);
  std::fesetenv(FE_DFL_ENV);
}

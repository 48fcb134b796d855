// Built-in operations: the nineteen functions, '^' and MOD. Each checks its
// argument first: an argument outside the domain or range gets a math error
// report and a substitute value, never an arithmetic exception, except at the
// few points where the run is meant to end (TEN's conversion and overflow,
// DEG's overflow, SGN, LN and LOG of a NaN, the direct path of '^').
#include "expr/operations.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "arith/arith.h"
#include "arith/powers_of_ten.h"
#include "arith/wide_number.h"
#include "expr/tokens.h"
#include "platform/elementary.h"
#include "platform/platform.h"

// The exponential path of '^': |y ln x| at or above this leaves the doubles.
static constexpr double POWER_EXPONENT_LIMIT = 709.78125;
// TEN's argument must truncate to a signed 64-bit integer.
static constexpr double INTEGER_POWER_LIMIT = 0x1p63;
// TEN: beyond these exponents the power is infinity or zero outright.
static constexpr int TEN_EXPONENT_LIMIT = 4932;

static constexpr double HALF_PI = 1.5707963267948966;

// In math_error_kind order, from MATH_DOMAIN (1).
static const char* const MATH_ERROR_WORDS[] = {
  "DOMAIN", "SING", "OVERFLOW", "UNDERFLOW", "TLOSS",
};

// Report lines written by this thread.
static thread_local unsigned long reports_written = 0;

unsigned long math_reports_written() {
  return reports_written;
}

double report_math_error(math_error_kind kind, const char* name,
                         double proposed) {
  if (kind == MATH_UNDERFLOW) {
    return 0.0;
  }
  if (kind == MATH_TLOSS) {
    return proposed;
  }
  if (in_trial()) {
    abandon_trial();  // done again in order, where the line is written
  }
  ++reports_written;
  // Standard error is unbuffered: the line goes out at once, in text mode.
  char line[64];
  int length = std::snprintf(line, sizeof line, "%s: %s error\r\n", name,
                             MATH_ERROR_WORDS[kind - MATH_DOMAIN]);
  if (write_bytes(STANDARD_ERROR, line, static_cast<std::size_t>(length)) < 0) {
    // a report that cannot be written changes nothing else
  }
  return proposed;
}

// A quiet comparison: false for infinities and NaNs, which raises nothing.
static inline double trigonometric(double a, double (*f)(double),
                                   const char* name) {
  if (std::isless(std::fabs(a), TRIG_LIMIT)) {
    return f(a);
  }
  return report_math_error(MATH_TLOSS, name, POSITIVE_NAN);
}

double op_sin(double a) {
  return trigonometric(a, elementary_sin, "sin");
}

double op_cos(double a) {
  return trigonometric(a, elementary_cos, "cos");
}

double op_tan(double a) {
  return trigonometric(a, elementary_tan, "tan");
}

double op_asin(double a) {
  if (!std::islessequal(std::fabs(a), 1.0)) {  // also infinities, NaNs
    return report_math_error(MATH_DOMAIN, "asin", POSITIVE_NAN);
  }
  if (is_zero_like(a)) {
    return 0.0;  // +0 whatever the sign
  }
  return elementary_asin(a);
}

double op_acos(double a) {
  if (!std::islessequal(std::fabs(a), 1.0)) {  // also infinities, NaNs
    return report_math_error(MATH_DOMAIN, "acos", POSITIVE_NAN);
  }
  if (is_zero_like(a)) {
    return HALF_PI;
  }
  return elementary_acos(a);
}

double op_atan(double a) {
  if (is_nan(a)) {
    return a;
  }
  if (is_non_finite(a)) {
    return sign_bit_set(a) ? -HALF_PI : HALF_PI;
  }
  return elementary_atan(a);
}

double op_sinh(double a) {
  if (!std::isless(std::fabs(a), HYPERBOLIC_LIMIT)) {  // also NaNs
    return report_math_error(MATH_OVERFLOW, "sinh",
                             std::copysign(LARGEST_FINITE, a));
  }
  return elementary_sinh(a);
}

double op_cosh(double a) {
  if (!std::isless(std::fabs(a), HYPERBOLIC_LIMIT)) {  // also NaNs
    return report_math_error(MATH_OVERFLOW, "cosh", LARGEST_FINITE);
  }
  return elementary_cosh(a);
}

double op_tanh(double a) {
  if (is_non_finite(a)) {
    return std::copysign(1.0, a);  // a NaN gives 1 with its sign bit
  }
  return elementary_tanh(a);
}

// LN and LOG share their argument classes and differ in name and function.
static inline double logarithm(double a, double (*f)(double), const char* name) {
  if (is_zero_like(a)) {
    return report_math_error(MATH_SING, name, -LARGEST_FINITE);
  }
  if (sign_bit_set(a)) {
    return report_math_error(MATH_DOMAIN, name, NEGATIVE_NAN);
  }
  if (is_non_finite(a)) {
    require_ordered(a);  // the test of a positive NaN signals
    return report_math_error(MATH_OVERFLOW, name, LARGEST_FINITE);
  }
  return f(a);
}

double op_ln(double a) {
  return logarithm(a, elementary_log, "log");
}

double op_log(double a) {
  return logarithm(a, elementary_log10, "log10");
}

double op_exp(double a) {
  if (is_nan(a)) {
    return sign_bit_set(a)
               ? report_math_error(MATH_UNDERFLOW, "exp", 0.0)
               : report_math_error(MATH_OVERFLOW, "exp", LARGEST_FINITE);
  }
  if (a >= EXP_OVERFLOW_LIMIT) {
    return report_math_error(MATH_OVERFLOW, "exp", LARGEST_FINITE);
  }
  if (a <= EXP_UNDERFLOW_LIMIT) {
    return report_math_error(MATH_UNDERFLOW, "exp", 0.0);
  }
  return elementary_exp(a);
}

// TEN: a is truncated toward zero to a signed 64-bit integer, whose low 16
// bits, read as a signed number n, are the exponent.
double op_ten(double a) {
  if (is_non_finite(a) ||
      !(a >= -INTEGER_POWER_LIMIT && a < INTEGER_POWER_LIMIT)) {
    report_arithmetic_exception(EXC_INVALID);  // no such 64-bit integer
  }
  auto whole = static_cast<std::int64_t>(a);
  auto n = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
  if (n > TEN_EXPONENT_LIMIT) {
    return HUGE_VAL;
  }
  if (n < TEN_LOWEST_NONZERO) {
    return 0.0;
  }
  if (n >= TEN_FIRST_OVERFLOW) {
    report_arithmetic_exception(EXC_OVERFLOW);
  }
  return power_of_ten_double(n);
}

double op_sqrt(double a) {
  if (is_zero_like(a)) {
    return a;  // -0 keeps its sign
  }
  if (sign_bit_set(a)) {
    return report_math_error(MATH_DOMAIN, "sqrt", POSITIVE_NAN);
  }
  return std::sqrt(a);
}

double op_sgn(double a) {
  require_ordered(a);  // the comparison with zero signals on a NaN
  if (a < 0.0) {
    return -1.0;
  }
  return a == 0.0 ? 0.0 : 1.0;
}

// The exponential path of '^' for a positive base: t = y ln x decides
// whether the power leaves the doubles; inside them the value is the power
// correctly computed by pow(). With 2^E <= x < 2^(E+1),
// |ln x| < (|E| + 1) ln 2, so most calls are known to stay inside without
// computing t at all (y is normal here: zero and subnormal exponents never
// reach this path).
//
// t is computed in doubles first, with the function the program uses for
// LN: scaled by 2^-512 on both sides, exactly (unless y is so small that
// t is far inside the limits anyway), so that it cannot overflow, and
// within 2^-51 of y ln x relatively. Clear of the limits by more than
// 2^-40 of them it decides; nearer, ln x is computed on the integers
// (log_product_side). Every step is the same on every processor.
int power_leaves_doubles(double x, double y) {
  constexpr double SCALE = 0x1p-512;
  constexpr double LIMIT = POWER_EXPONENT_LIMIT * SCALE;
  constexpr double BELOW = LIMIT * (1 - 0x1p-40);
  constexpr double ABOVE = LIMIT * (1 + 0x1p-40);
  double t = (y * SCALE) * elementary_log(x);
  double magnitude = std::fabs(t);
  if (magnitude < BELOW) {
    return 0;
  }
  if (magnitude > ABOVE) {
    return t > 0 ? 1 : -1;
  }
  return log_product_side(x, y, POWER_EXPONENT_LIMIT);
}

double power_by_wide_multiplication(double x, std::uint64_t magnitude_y,
                                    bool negative_y, int k) {
  wide_number base = wide_of(x);
  wide_number r = base;
  for (int bit = k - 1; bit >= 0; --bit) {
    r = wide_product(r, r);
    if ((magnitude_y >> bit) & 1u) {
      r = wide_product(r, base);
    }
  }
  if (negative_y) {
    r = wide_reciprocal(r);
  }
  return double_of_wide(r);
}

double raise_to_power(double x, double y) {
  // The direct path comes first: x finite and normal, y a whole number with
  // 1 <= |y| < 4096 and x within the range test. The classification below
  // (steps for zero, subnormal and non-finite operands, then the
  // exponential path) would reach the same decision for these.
  int x_field = static_cast<int>((bits_of(x) >> 52) & 0x7FF);
  int y_exponent = binary_exponent(y);
  if (x_field != 0 && x_field != 0x7FF && y_exponent >= 0 &&
      y_exponent < DIRECT_POWER_EXPONENT_LIMIT && is_whole(y) &&
      fits_direct_path(x, y_exponent)) {
    return power_by_multiplication(x, static_cast<std::uint64_t>(std::fabs(y)),
                                   sign_bit_set(y), y_exponent);
  }
  // The most common other case, a positive normal x and a normal y that is
  // not whole (X^0.5, X^2.5), goes straight to the exponential path, as the
  // classification below would.
  if (x_field != 0 && x_field != 0x7FF && !sign_bit_set(x) &&
      y_exponent != -1023 && y_exponent != 1024 && !is_whole(y)) {
    return power_by_exponential(x, y);
  }
  if (is_zero_or_subnormal(x)) {
    if (!sign_bit_set(y) && !is_zero_like(y)) {
      return 0.0;
    }
    return report_math_error(MATH_DOMAIN, "pow",
                             sign_bit_set(y) ? LARGEST_FINITE : 1.0);
  }
  if (is_non_finite(x)) {
    return sign_bit_set(y) ? report_math_error(MATH_UNDERFLOW, "pow", 0.0)
                           : report_math_error(MATH_OVERFLOW, "pow", x);
  }
  if (is_zero_or_subnormal(y)) {
    return 1.0;
  }
  if (is_non_finite(y)) {
    return report_math_error(MATH_OVERFLOW, "pow", y);
  }
  bool negative_x = sign_bit_set(x);
  if (!is_whole(y) || y_exponent >= 63) {  // no integer, or |y| >= 2^63
    if (negative_x) {
      return report_math_error(MATH_DOMAIN, "pow", NEGATIVE_NAN);
    }
    return power_by_exponential(x, y);
  }
  // A whole y, |y| < 2^63, not taken by the direct path above.
  auto magnitude_y = static_cast<std::uint64_t>(std::fabs(y));
  if (!negative_x) {
    return power_by_exponential(x, y);
  }
  double v = power_by_exponential(-x, y);
  return (magnitude_y & 1u) != 0 ? -v : v;
}

// The remainder of two finite normal operands whose binary exponents lie
// at most this far apart is computed here in one integer division.
static constexpr int NEAR_EXPONENTS = 11;

// MOD: fmod is the exact remainder x - q*y with q = x/y truncated toward
// zero; it needs no rounding, so it carries the sign of x. Being exact it
// has one right answer, so the common case of a normal divisor and a
// dividend below 2^12 times it is worked out here on the significands: with
// x = mx * 2^(ex-1075) and y = my * 2^(ey-1075), the remainder is
// ((mx << (ex-ey)) mod my) * 2^(ey-1075), the same bits fmod returns.
double modulo(double x, double y) {
  if (is_zero_like(y)) {
    return 0.0;
  }
  if (is_non_finite(y)) {
    return x;
  }
  if (is_zero_like(x) || is_non_finite(x)) {
    return 0.0;
  }
  std::uint64_t sign = bits_of(x) & SIGN_MASK;
  std::uint64_t magnitude_x = bits_of(x) & ~SIGN_MASK;
  std::uint64_t magnitude_y = bits_of(y) & ~SIGN_MASK;
  if (magnitude_x < magnitude_y) {
    return x;
  }
  int ex = static_cast<int>(magnitude_x >> 52);
  int ey = static_cast<int>(magnitude_y >> 52);
  if (ey == 0 || ex - ey > NEAR_EXPONENTS) {
    return std::fmod(x, y);  // a subnormal divisor, or exponents far apart
  }
  std::uint64_t mx = (magnitude_x & FRACTION_MASK) | (std::uint64_t{ 1 } << 52);
  std::uint64_t my = (magnitude_y & FRACTION_MASK) | (std::uint64_t{ 1 } << 52);
  std::uint64_t r = (mx << (ex - ey)) % my;
  if (r == 0) {
    return double_of_bits(sign);  // a zero with the dividend's sign
  }
  // r * 2^(ey-1075) with r below 2^53: bring its leading one to bit 52.
  int shift = __builtin_clzll(r) - 11;
  int e = ey - shift;
  if (e < 1) {
    // Below the normal range, as a subnormal: r * 2^(ey-1075) is
    // r << (ey-1) units of 2^-1074, exactly.
    return double_of_bits(sign | (r << (ey - 1)));
  }
  return double_of_bits(sign | (static_cast<std::uint64_t>(e) << 52) |
                        ((r << shift) & FRACTION_MASK));
}

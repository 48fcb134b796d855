// Built-in operations: the nineteen functions, '^' and MOD. Each checks its
// argument first: an argument outside the domain or range gets a math error
// report and a substitute value, never an arithmetic exception, except at the
// few points where the run is meant to end (TEN's conversion and overflow,
// DEG's overflow, SGN, LN and LOG of a NaN, the direct path of '^').
#include "arith/wide_number.h"
#include "expr/eval.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "arith/arith.h"
#include "expr/hit_counters.h"
#include "expr/tokens.h"
#include "platform/elementary.h"
#include "platform/platform.h"

// Trigonometric arguments of this magnitude or more have lost every digit
// of their position within a period.
static constexpr double TRIG_LIMIT = 0x1p53;
// EXP: the smallest argument whose result is treated as beyond the doubles,
// and the largest whose result is treated as below them.
static constexpr double EXP_OVERFLOW_LIMIT = 709.7822265625;
static constexpr double EXP_UNDERFLOW_LIMIT = -708.39599609375;
// SINH and COSH: the smallest magnitude treated as beyond the doubles.
static constexpr double HYPERBOLIC_LIMIT = 710.4755859375;
// The exponential path of '^': |y ln x| at or above this leaves the doubles.
static constexpr long double POWER_EXPONENT_LIMIT = 709.78125L;
// '^' multiplies directly only for whole exponents below 4096 = 2^12 in
// magnitude, that is of binary exponent below 12.
static constexpr int DIRECT_POWER_EXPONENT_LIMIT = 12;
// TEN's argument must truncate to a signed 64-bit integer.
static constexpr double INTEGER_POWER_LIMIT = 0x1p63;
// TEN: beyond these exponents the power is infinity or zero outright.
static constexpr int TEN_EXPONENT_LIMIT = 4932;
// TEN: from here up the power of ten no longer fits a double.
static constexpr int TEN_FIRST_OVERFLOW = 309;
// TEN: below this exponent the power of ten rounds to zero.
static constexpr int TEN_LOWEST_NONZERO = -323;

static constexpr double RAD_FACTOR = 0.017453292519943295;  // nearest pi/180
static constexpr double DEG_FACTOR = 57.29577951308232;     // nearest 180/pi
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

static double op_sin(double a) {
  return trigonometric(a, elementary_sin, "sin");
}

static double op_cos(double a) {
  return trigonometric(a, elementary_cos, "cos");
}

static double op_tan(double a) {
  return trigonometric(a, elementary_tan, "tan");
}

static double op_asin(double a) {
  if (!std::islessequal(std::fabs(a), 1.0)) {  // also infinities, NaNs
    return report_math_error(MATH_DOMAIN, "asin", POSITIVE_NAN);
  }
  if (is_zero_like(a)) {
    return 0.0;  // +0 whatever the sign
  }
  return elementary_asin(a);
}

static double op_acos(double a) {
  if (!std::islessequal(std::fabs(a), 1.0)) {  // also infinities, NaNs
    return report_math_error(MATH_DOMAIN, "acos", POSITIVE_NAN);
  }
  if (is_zero_like(a)) {
    return HALF_PI;
  }
  return elementary_acos(a);
}

static double op_atan(double a) {
  if (is_nan(a)) {
    return a;
  }
  if (is_non_finite(a)) {
    return sign_bit_set(a) ? -HALF_PI : HALF_PI;
  }
  return elementary_atan(a);
}

static double op_sinh(double a) {
  if (!std::isless(std::fabs(a), HYPERBOLIC_LIMIT)) {  // also NaNs
    return report_math_error(MATH_OVERFLOW, "sinh",
                             std::copysign(LARGEST_FINITE, a));
  }
  return elementary_sinh(a);
}

static double op_cosh(double a) {
  if (!std::isless(std::fabs(a), HYPERBOLIC_LIMIT)) {  // also NaNs
    return report_math_error(MATH_OVERFLOW, "cosh", LARGEST_FINITE);
  }
  return elementary_cosh(a);
}

static double op_tanh(double a) {
  if (is_non_finite(a)) {
    return std::copysign(1.0, a);  // a NaN gives 1 with its sign bit
  }
  return elementary_tanh(a);
}

static double op_rad(double a) {
  return a * RAD_FACTOR;
}

static double op_deg(double a) {
  return a * DEG_FACTOR;  // beyond the doubles: the overflow ends the run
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

static double op_ln(double a) {
  return logarithm(a, elementary_log, "log");
}

static double op_log(double a) {
  return logarithm(a, elementary_log10, "log10");
}

static inline double op_exp(double a) {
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

// 10^n for every n whose power is a non-zero finite double, correctly
// rounded (the decimal conversion of "1e<n>" gives the same bits; repeated
// multiplication would not). A constant table, made by
// tools/make_ten_table.py.
static constexpr double POWERS_OF_TEN[] = {
#include "expr/ten_table.inc"
};
static_assert(std::size(POWERS_OF_TEN) ==
                  TEN_FIRST_OVERFLOW - TEN_LOWEST_NONZERO,
              "one power for every exponent from -323 to 308");

// TEN: a is truncated toward zero to a signed 64-bit integer, whose low 16
// bits, read as a signed number n, are the exponent.
static double op_ten(double a) {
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
  return POWERS_OF_TEN[n - TEN_LOWEST_NONZERO];
}

static double op_sqrt(double a) {
  if (is_zero_like(a)) {
    return a;  // -0 keeps its sign
  }
  if (sign_bit_set(a)) {
    return report_math_error(MATH_DOMAIN, "sqrt", POSITIVE_NAN);
  }
  return std::sqrt(a);
}

static double op_abs(double a) {
  return double_of_bits(bits_of(a) & ~SIGN_MASK);
}

static double op_sgn(double a) {
  require_ordered(a);  // the comparison with zero signals on a NaN
  if (a < 0.0) {
    return -1.0;
  }
  return a == 0.0 ? 0.0 : 1.0;
}

static double op_int(double a) {
  return std::floor(a);
}

double (*const FUNCTION_OPERATIONS[FUNCTION_COUNT])(double) = {
  op_sin,  op_cos,  op_tan, op_asin, op_acos, op_atan, op_sinh,
  op_cosh, op_tanh, op_rad, op_deg,  op_ln,   op_log,  op_exp,
  op_ten,  op_sqrt, op_abs, op_sgn,  op_int,
};

// The exponential path of '^' for a positive base: t = y ln x, in the
// 64-bit-significand format, decides whether the power leaves the doubles;
// inside them the value is the power correctly computed by pow(). With
// 2^E <= x < 2^(E+1), |ln x| < (|E| + 1) ln 2, so most calls are known to
// stay inside without computing t at all (y is normal here: zero and
// subnormal exponents never reach this path).
int power_leaves_doubles(double x, double y) {
  if constexpr (LONG_DOUBLE_HAS_64_BITS) {
    long double t = static_cast<long double>(y) * logl(x);
    return t >= POWER_EXPONENT_LIMIT ? 1 : t <= -POWER_EXPONENT_LIMIT ? -1 : 0;
  } else {
    // In doubles y ln x could overflow, where the 64-bit format's wider
    // range does not: both sides are scaled down by 2^512 (exactly, unless
    // y is so small that t is far inside the limits anyway).
    constexpr double SCALE = 0x1p-512;
    double t = (y * SCALE) * elementary_log(x);
    constexpr double LIMIT = static_cast<double>(POWER_EXPONENT_LIMIT) * SCALE;
    return t >= LIMIT ? 1 : t <= -LIMIT ? -1 : 0;
  }
}

[[gnu::always_inline]] static inline double power_by_exponential(double x,
                                                                 double y) {
  // |y| < 2^(ey+1) and |E| + 1 < 2^w, so |t| < 2^(ey+1+w) ln 2, below 709
  // when ey + 1 + w <= 9 (2^10 ln 2 is 709.8).
  int ex = static_cast<int>((bits_of(x) >> 52) & 0x7FF) - 1023;
  int ey = static_cast<int>((bits_of(y) >> 52) & 0x7FF) - 1023;
  unsigned magnitude = static_cast<unsigned>(ex < 0 ? -ex : ex) + 1;
  int width = 32 - __builtin_clz(magnitude);
  if (ey + 1 + width > 9) {
    int side = power_leaves_doubles(x, y);
    if (side > 0) {
      return report_math_error(MATH_OVERFLOW, "pow", LARGEST_FINITE);
    }
    if (side < 0) {
      return report_math_error(MATH_UNDERFLOW, "pow", 0.0);
    }
  }
  return elementary_pow(x, y);
}

// The direct path of '^': left-to-right binary powering over the k bits of
// |y| below its leading one, in the 64-bit-significand format, and the
// reciprocal for a negative y. The sign of a negative x comes out by
// itself. A result beyond the doubles raises the overflow exception.
// The squarings of both direct paths, where long double has the 64-bit
// significand; inlined, so that a constant exponent unrolls.
[[gnu::always_inline]] static inline long double power_in_long_double(
    double x, std::uint64_t magnitude_y, bool negative_y, int k) {
  long double r = x;
  for (int bit = k - 1; bit >= 0; --bit) {
    r = r * r;
    if ((magnitude_y >> bit) & 1u) {
      r = r * x;
    }
  }
  return negative_y ? 1.0L / r : r;
}

[[gnu::always_inline]] static inline double power_by_multiplication(
    double x, std::uint64_t magnitude_y, bool negative_y, int k) {
  if constexpr (LONG_DOUBLE_HAS_64_BITS) {
    return narrow_to_double(power_in_long_double(x, magnitude_y, negative_y, k));
  } else {
    return power_by_wide_multiplication(x, magnitude_y, negative_y, k);
  }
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

// Whether the direct path is safe for x and an integer 1 <= |y| < 4096
// with 2^k <= |y| < 2^(k+1): L, the binary exponent of x with its four
// leading fraction bits as sixteenths, must lie in [-2^(9-k), 2^(9-k)), so
// that no intermediate power comes near the edge of the format. Counted in
// sixteenths: [-2^(13-k), 2^(13-k)).
static bool fits_direct_path(double x, int k) {
  std::uint64_t bits = bits_of(x);
  int sixteenths = (static_cast<int>((bits >> 52) & 0x7FF) - 1023) * 16 +
                   static_cast<int>((bits >> 48) & 0xF);
  int limit = 1 << (13 - k);
  return -limit <= sixteenths && sixteenths < limit;
}

// The unbiased binary exponent of a finite, normal y.
static int binary_exponent(double y) {
  return static_cast<int>((bits_of(y) >> 52) & 0x7FF) - 1023;
}

// Whether a finite, normal y is a whole number: no fraction bit below its
// binary point is set.
static bool is_whole(double y) {
  int exponent = binary_exponent(y);
  if (exponent < 0) {
    return false;
  }
  return exponent >= 52 || (bits_of(y) & (FRACTION_MASK >> exponent)) == 0;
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

// --- the operations over the points of a block, each point as above
//
// A function's common case (an argument inside its domain and range, which
// takes the library's function and reports nothing) is tested once for
// the whole block, on the bits of its arguments; then each point is one
// call of the library. A block with any other argument goes point by point
// through the checks, in order, as one point at a time would.

// The magnitudes of ±0 and of the subnormals below 2^-1026, which
// is_zero_like() tells, lie below this.
constexpr std::uint64_t ZERO_LIKE_END = 0x0001000000000000u;
constexpr std::uint64_t INFINITY_BITS = 0x7FF0000000000000u;

// Whether the bits of every point of a block (or of its magnitude, when
// MAGNITUDE) lie in [LOW, END), END at most 2^63: for bits inside, neither
// bits - LOW nor END - 1 - bits wraps below zero, for bits outside (a
// negative value's too) one of them does, modulo 2^64, and sets its top
// bit. No branch and no comparison of doubles, so the compiler tests two
// points at once.
//
// For a block in order (its values never decreasing or never increasing
// from point to point) the first and the last point decide: the range is
// an interval of values (the positive ones from LOW, or the magnitudes
// below END, a range around zero), so every value between two inside is
// inside too; the magnitudes from a LOW above zero are two intervals, one
// each side of zero, and the endpoints decide only when they have the
// same sign.
template <std::uint64_t LOW, std::uint64_t END, bool MAGNITUDE>
static bool block_bits_within(const double* a, bool in_order) {
  static_assert(LOW < END && END <= SIGN_MASK, "a range of non-negatives");
  std::uint64_t first = bits_of(a[0]);
  std::uint64_t last = bits_of(a[BLOCK_POINTS - 1]);
  count_hit_if(HIT_RANGE_ENDS_OF_TWO_SIGNS, in_order && MAGNITUDE && LOW != 0 &&
                                                ((first ^ last) >> 63) != 0);
  if (in_order && (!MAGNITUDE || LOW == 0 || ((first ^ last) >> 63) == 0)) {
    count_hit(HIT_RANGE_BY_ENDS);
    if (MAGNITUDE) {
      first &= ~SIGN_MASK;
      last &= ~SIGN_MASK;
    }
    count_hit_if(HIT_RANGE_AT_LOW_EDGE, first == LOW || last == LOW);
    count_hit_if(HIT_RANGE_AT_HIGH_EDGE, first == END - 1 || last == END - 1);
    return (((first - LOW) | (END - 1 - first) | (last - LOW) |
             (END - 1 - last)) >>
            63) == 0;
  }
  std::uint64_t outside = 0;
#pragma GCC unroll 4
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    std::uint64_t bits = bits_of(a[i]);
    if (MAGNITUDE) {
      bits &= ~SIGN_MASK;
    }
    count_hit_if(HIT_RANGE_AT_LOW_EDGE, bits == LOW);
    count_hit_if(HIT_RANGE_AT_HIGH_EDGE, bits == END - 1);
    outside |= (bits - LOW) | (END - 1 - bits);
  }
  return (outside >> 63) == 0;
}

// Whether the bits of every point of a block lie in [low, end), end at
// most 2^63 (a negative value's lie outside): block_bits_within with the
// range known only at run time, an interval of positive values.
static bool block_bits_between(const double* a, std::uint64_t low,
                               std::uint64_t end, bool in_order) {
  if (in_order) {
    std::uint64_t first = bits_of(a[0]);
    std::uint64_t last = bits_of(a[BLOCK_POINTS - 1]);
    return (((first - low) | (end - 1 - first) | (last - low) |
             (end - 1 - last)) >>
            63) == 0;
  }
  std::uint64_t outside = 0;
#pragma GCC unroll 4
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    std::uint64_t bits = bits_of(a[i]);
    outside |= (bits - low) | (end - 1 - bits);
  }
  return (outside >> 63) == 0;
}

// Each point through the operation as for one point.
template <double (*OPERATION)(double)>
static void each_point(const double* a, double* out) {
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = OPERATION(a[i]);
  }
}

// A function without a common case: what it gives for a NaN (ABS, INT,
// RAD, DEG pass it on) is the caller's to know.
template <double (*OPERATION)(double), int FUNCTION>
static bool apply_to_block(const double* a, double* out, bool) {
  count_hit(HIT_EACH_POINT + FUNCTION);
  each_point<OPERATION>(a, out);
  return false;
}

// COMMON for every point when COMMON_CASE holds for the block (true, when
// the common case gives no NaN: NUMBERS), else each point through
// OPERATION.
template <double (*OPERATION)(double), int FUNCTION, double (*COMMON)(double),
          bool (*COMMON_CASE)(const double*, bool), bool NUMBERS = true>
static bool apply_checked_to_block(const double* a, double* out,
                                   bool in_order) {
  if (COMMON_CASE(a, in_order)) {
    count_hit(HIT_COMMON_CASE + FUNCTION);
#pragma GCC unroll 8
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      out[i] = COMMON(a[i]);
    }
    return NUMBERS;
  }
  count_hit(HIT_EACH_POINT + FUNCTION);
  each_point<OPERATION>(a, out);
  return false;
}

// SIN, COS, TAN: |a| below TRIG_LIMIT (no infinity, no NaN).
static bool trigonometric_block(const double* a, bool in_order) {
  return block_bits_within<0, std::bit_cast<std::uint64_t>(TRIG_LIMIT),
                           true>(a, in_order);
}

// ASIN, ACOS: |a| at most 1 and not zero-like.
static bool inverse_sine_block(const double* a, bool in_order) {
  return block_bits_within<ZERO_LIKE_END,
                           std::bit_cast<std::uint64_t>(1.0) + 1, true>(a, in_order);
}

// ATAN, TANH: finite.
static bool finite_block(const double* a, bool in_order) {
  return block_bits_within<0, INFINITY_BITS, true>(a, in_order);
}

// SINH, COSH: |a| below HYPERBOLIC_LIMIT (no NaN).
static bool hyperbolic_block(const double* a, bool in_order) {
  return block_bits_within<0, std::bit_cast<std::uint64_t>(HYPERBOLIC_LIMIT),
                           true>(a, in_order);
}

// LN, LOG: positive, finite and not zero-like.
static bool logarithm_block(const double* a, bool in_order) {
  return block_bits_within<ZERO_LIKE_END, INFINITY_BITS, false>(a, in_order);
}

// SQRT: positive and not zero-like (infinity and NaNs included, which the
// square root passes on as op_sqrt does).
static bool square_root_block(const double* a, bool in_order) {
  return block_bits_within<ZERO_LIKE_END, SIGN_MASK, false>(a, in_order);
}

// SGN: no NaN.
static bool ordered_block(const double* a, bool in_order) {
  return block_bits_within<0, INFINITY_BITS + 1, true>(a, in_order);
}

// EXP: EXP_UNDERFLOW_LIMIT < a < EXP_OVERFLOW_LIMIT, so no NaN: the
// magnitude below that of the limit on the side of a's sign. The top bit
// of the result is set for a inside.
[[gnu::always_inline]] static inline std::uint64_t exponential_inside(
    std::uint64_t bits) {
  constexpr std::uint64_t ABOVE = std::bit_cast<std::uint64_t>(EXP_OVERFLOW_LIMIT);
  constexpr std::uint64_t BELOW =
      std::bit_cast<std::uint64_t>(-EXP_UNDERFLOW_LIMIT);
  std::uint64_t limit = ABOVE ^ ((ABOVE ^ BELOW) & (0 - (bits >> 63)));
  // Both below 2^63: the difference wraps, setting its top bit, exactly
  // when the magnitude is below the limit.
  return (bits & ~SIGN_MASK) - limit;
}

// In order, the first and the last point decide (an interval of values).
static bool exponential_block(const double* a, bool in_order) {
  if constexpr (HIT_COUNTERS) {
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      // The value next to a limit on the side of zero.
      std::uint64_t bits = bits_of(a[i]);
      count_hit_if(HIT_EXPONENTIAL_AT_EDGE,
                   bits == bits_of(EXP_UNDERFLOW_LIMIT) - 1 ||
                       bits == bits_of(EXP_OVERFLOW_LIMIT) - 1);
    }
  }
  if (in_order) {
    count_hit(HIT_EXPONENTIAL_BY_ENDS);
    return ((exponential_inside(bits_of(a[0])) &
             exponential_inside(bits_of(a[BLOCK_POINTS - 1]))) >>
            63) != 0;
  }
  std::uint64_t inside = ~std::uint64_t{ 0 };
#pragma GCC unroll 4
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    inside &= exponential_inside(bits_of(a[i]));
  }
  return (inside >> 63) != 0;
}

static double sign_of_ordered(double a) {
  if (a < 0.0) {
    return -1.0;
  }
  return a == 0.0 ? 0.0 : 1.0;
}

static double square_root(double a) {
  return std::sqrt(a);
}

// In function-code order, as FUNCTION_OPERATIONS.
static bool (*const FUNCTION_BLOCKS[FUNCTION_COUNT])(const double*, double*,
                                                     bool) = {
  apply_checked_to_block<op_sin, 0, elementary_sin, trigonometric_block>,
  apply_checked_to_block<op_cos, 1, elementary_cos, trigonometric_block>,
  apply_checked_to_block<op_tan, 2, elementary_tan, trigonometric_block>,
  apply_checked_to_block<op_asin, 3, elementary_asin, inverse_sine_block>,
  apply_checked_to_block<op_acos, 4, elementary_acos, inverse_sine_block>,
  apply_checked_to_block<op_atan, 5, elementary_atan, finite_block>,
  apply_checked_to_block<op_sinh, 6, elementary_sinh, hyperbolic_block>,
  apply_checked_to_block<op_cosh, 7, elementary_cosh, hyperbolic_block>,
  apply_checked_to_block<op_tanh, 8, elementary_tanh, finite_block>,
  apply_to_block<op_rad, 9>,
  apply_to_block<op_deg, 10>,
  apply_checked_to_block<op_ln, 11, elementary_log, logarithm_block>,
  apply_checked_to_block<op_log, 12, elementary_log10, logarithm_block>,
  apply_checked_to_block<op_exp, 13, elementary_exp, exponential_block>,
  apply_to_block<op_ten, 14>,
  // The square root passes a positive NaN on.
  apply_checked_to_block<op_sqrt, 15, square_root, square_root_block, false>,
  apply_to_block<op_abs, 16>,
  apply_checked_to_block<op_sgn, 17, sign_of_ordered, ordered_block>,
  apply_to_block<op_int, 18>,
};

bool apply_function_to_block(int function, const double* a, double* out,
                             bool in_order) {
  return FUNCTION_BLOCKS[function](a, out, in_order);
}

void raise_block_to_power(const double* x, const double* y, double* out) {
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x[i], y[i]);
  }
}

// x^M or x^-M by the direct path for an x that passes its range test: the
// multiplications of power_by_multiplication, unrolled. Its test of the
// narrowed value is left out, since it cannot fire here: with
// 2^k <= M < 2^(k+1) the test keeps |log2 x| below 2^(9-k), so
// |log2 x^M| < (2^(k+1) - 1) * 2^(9-k) = 1024 - 2^(9-k), at most 960 for
// M up to 8, and neither the power nor its reciprocal reaches the edge of
// the doubles.
template <std::uint64_t M, bool NEGATIVE>
[[gnu::always_inline]] static inline double power_in_range(double x) {
  constexpr int K = 63 - __builtin_clzll(M);
  if constexpr (LONG_DOUBLE_HAS_64_BITS) {
    return static_cast<double>(power_in_long_double(x, M, NEGATIVE, K));
  } else {
    return power_by_wide_multiplication(x, M, NEGATIVE, K);
  }
}

template <std::uint64_t M, bool NEGATIVE>
static void raise_block_in_range(const double* x, double* out) {
#pragma GCC unroll 8
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = power_in_range<M, NEGATIVE>(x[i]);
  }
}

// The direct path for one whole exponent of magnitude M, the bits of M
// known when this is built. The range test, made once for the block: with
// 2^k <= M < 2^(k+1), k from 1 to 3, and L = 2^(9-k), fits_direct_path
// bounds the sixteenths 16 E + F (E the binary exponent of x, F its four
// leading fraction bits) to [-16 L, 16 L), which is E in [-L, L) whatever
// F: |x| in [2^-L, 2^L), within 2^8 of 1, so neither zero, subnormal,
// infinite nor NaN. When a point fails it, each point is tested and the
// others go to raise_to_power, as one point at a time.
template <std::uint64_t M>
static void raise_block_by_multiplication(const double* x, double y,
                                          double* out, bool in_order) {
  constexpr int K = 63 - __builtin_clzll(M);
  static_assert(K >= 1 && K <= 3, "the range test as a range of exponents");
  constexpr std::uint64_t L = std::uint64_t{ 1 } << (9 - K);
  bool negative = sign_bit_set(y);
  if (block_bits_within<(1023 - L) << 52, (1023 + L) << 52, true>(x,
                                                                 in_order)) {
    count_hit(HIT_DIRECT_POWER_2 + static_cast<int>(M) - 2);
    count_hit_if(HIT_DIRECT_POWER_NEGATIVE, negative);
    if (negative) {
      raise_block_in_range<M, true>(x, out);
    } else {
      raise_block_in_range<M, false>(x, out);
    }
    return;
  }
  count_hit(HIT_DIRECT_POWER_EACH_POINT);
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    int field = static_cast<int>((bits_of(x[i]) >> 52) & 0x7FF);
    out[i] = field != 0 && field != 0x7FF && fits_direct_path(x[i], K)
                 ? power_by_multiplication(x[i], M, negative, K)
                 : raise_to_power(x[i], y);
  }
}

void raise_block_to_constant_power(const double* x, double y, double* out,
                                   bool in_order) {
  // The test of the direct path that concerns y alone, once for the block.
  int y_exponent = binary_exponent(y);
  if (y_exponent >= 0 && y_exponent < DIRECT_POWER_EXPONENT_LIMIT &&
      is_whole(y)) {
    auto magnitude = static_cast<std::uint64_t>(std::fabs(y));
    switch (magnitude) {
    case 2:
      return raise_block_by_multiplication<2>(x, y, out, in_order);
    case 3:
      return raise_block_by_multiplication<3>(x, y, out, in_order);
    case 4:
      return raise_block_by_multiplication<4>(x, y, out, in_order);
    case 5:
      return raise_block_by_multiplication<5>(x, y, out, in_order);
    case 6:
      return raise_block_by_multiplication<6>(x, y, out, in_order);
    case 7:
      return raise_block_by_multiplication<7>(x, y, out, in_order);
    case 8:
      return raise_block_by_multiplication<8>(x, y, out, in_order);
    default:
      break;
    }
  } else if (y_exponent != -1023 && y_exponent != 1024 && !is_whole(y)) {
    // A normal y that is not whole: a positive normal x takes the
    // exponential path, as in raise_to_power(). There, with |y| below
    // 2^(ey+1), the test of the power's range is left out for an x whose
    // binary exponent has a magnitude of at most 2^(8-ey) - 2; when every
    // x of the block is such, positive and normal, each point is one call
    // of the library.
    if (y_exponent <= 7) {
      int most = y_exponent <= -3 ? 2046 : (1 << (8 - y_exponent)) - 2;
      int low_field = 1023 - most < 1 ? 1 : 1023 - most;
      int high_field = 1023 + most > 2046 ? 2046 : 1023 + most;
      if (block_bits_between(x, static_cast<std::uint64_t>(low_field) << 52,
                             static_cast<std::uint64_t>(high_field + 1) << 52,
                             in_order)) {
        count_hit(HIT_FRACTIONAL_POWER_LIBRARY);
#pragma GCC unroll 8
        for (int i = 0; i < BLOCK_POINTS; ++i) {
          out[i] = elementary_pow(x[i], y);
        }
        return;
      }
    }
    count_hit(HIT_FRACTIONAL_POWER_EACH_POINT);
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      int field = static_cast<int>((bits_of(x[i]) >> 52) & 0x7FF);
      out[i] = field != 0 && field != 0x7FF && !sign_bit_set(x[i])
                   ? power_by_exponential(x[i], y)
                   : raise_to_power(x[i], y);
    }
    return;
  }
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x[i], y);
  }
}

// A constant base x: for x positive and normal with a binary exponent of
// magnitude at most 510, and every y normal and below 1 in magnitude (so
// not whole), raise_to_power takes the exponential path without its test
// of the power's range (2^9 > 510 + 1), which is one call of the library.
void raise_constant_to_block(double x, const double* y, double* out,
                             bool in_order) {
  constexpr std::uint64_t SMALLEST_NORMAL = 0x0010000000000000u;
  constexpr std::uint64_t ONE = std::bit_cast<std::uint64_t>(1.0);
  int field = static_cast<int>((bits_of(x) >> 52) & 0x7FF);
  if (!sign_bit_set(x) && field >= 1023 - 510 && field <= 1023 + 510 &&
      block_bits_within<SMALLEST_NORMAL, ONE, true>(y, in_order)) {
    count_hit(HIT_CONSTANT_BASE_LIBRARY);
#pragma GCC unroll 8
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      out[i] = elementary_pow(x, y[i]);
    }
    return;
  }
  count_hit(HIT_CONSTANT_BASE_EACH_POINT);
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x, y[i]);
  }
}

void modulo_of_block(const double* x, const double* y, double* out) {
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = modulo(x[i], y[i]);
  }
}

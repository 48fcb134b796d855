// The operations of a formula and their block forms: the arithmetic of a
// step, the nineteen functions, '^' and MOD. Each operation of a step and
// each function is described once, in a row of OPERATION_ROWS or
// FUNCTION_ROWS, in the order of its enum; the point operations, the tests
// of the block forms and the block compiler's analysis all read those
// rows. For the evaluator, the block compiler and executor, and the tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "arith/ieee.h"
#include "arith/wide_number.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "platform/elementary.h"

// --- math error reports

// Math error kinds: the word of the report, and whether a line is written.
enum math_error_kind : std::int16_t {
  MATH_DOMAIN = 1,
  MATH_SING = 2,
  MATH_OVERFLOW = 3,
  MATH_UNDERFLOW = 4,
  MATH_TLOSS = 5,
};

// Writes "<name>: <word> error" on standard error for DOMAIN, SING and
// OVERFLOW, nothing for UNDERFLOW and TLOSS. Returns the value to go on
// with: 0 for UNDERFLOW, proposed otherwise. In a trial a line to write
// abandons the trial instead.
double report_math_error(math_error_kind kind, const char* name,
                         double proposed);

// How many report lines this thread has written so far. The program's
// recorder computes a part once only when its operations wrote none.
unsigned long math_reports_written();

// --- what an operation does with NaNs

// In a trial that is kept: a NaN that an operation reports, or that raises
// the invalid operation, ends the trial, so it does not count here.
enum nan_behaviour : std::uint8_t {
  NAN_NEVER,   // gives no NaN: reports a NaN operand or maps it to a number
  NAN_PASSES,  // gives a NaN only for a NaN operand
  NAN_MAKES,   // can give a NaN for operands that are numbers, unreported
};

// --- the operations of a step

// What a step does: the binary operators of the row, the negation of a sign
// written directly after another operator, and a function call.
enum operation : std::uint8_t {
  OP_ADD,
  OP_SUBTRACT,
  OP_MULTIPLY,
  OP_DIVIDE,
  OP_MODULO,
  OP_POWER,
  OP_NEGATE,
  OP_CALL,
  OP_END,  // the last step: the program's value is in its result register
  OPERATION_COUNT,
};

// NaN operands that an operation can hand on, as a mask of its operands.
inline constexpr std::uint8_t NAN_OF_LEFT = 1;
inline constexpr std::uint8_t NAN_OF_RIGHT = 2;

struct operation_row {
  std::uint8_t operation;  // its own enumerator
  std::uint8_t operands;   // 2, or 1 for a negation and a call
  // The operands whose NaN the result can be (for a call: the function's
  // row says).
  std::uint8_t nan_of;
  // With two NaN operands the left one's is the result: the processor's
  // choice for an operation that commutes is the compiler's, so '+' and '*'
  // make it by a test (the left-NaN rule); '-' and '/' keep their order and
  // the processor the left operand's NaN.
  bool left_nan_rule;
};

// Arithmetic makes a NaN from numbers only by an invalid operation, which
// flags the trial; MOD hands back its dividend for a non-finite divisor
// and 0 for a non-finite dividend; '^' reports every NaN operand.
inline constexpr operation_row OPERATION_ROWS[OPERATION_COUNT] = {
  { OP_ADD, 2, NAN_OF_LEFT | NAN_OF_RIGHT, true },
  { OP_SUBTRACT, 2, NAN_OF_LEFT | NAN_OF_RIGHT, false },
  { OP_MULTIPLY, 2, NAN_OF_LEFT | NAN_OF_RIGHT, true },
  { OP_DIVIDE, 2, NAN_OF_LEFT | NAN_OF_RIGHT, false },
  { OP_MODULO, 2, NAN_OF_LEFT, false },
  { OP_POWER, 2, 0, false },
  { OP_NEGATE, 1, NAN_OF_LEFT, false },
  { OP_CALL, 1, NAN_OF_LEFT, false },
  { OP_END, 0, 0, false },
};

constexpr bool operation_rows_in_order() {
  for (int i = 0; i < OPERATION_COUNT; ++i) {
    if (OPERATION_ROWS[i].operation != i) {
      return false;
    }
  }
  return true;
}
static_assert(operation_rows_in_order(), "OPERATION_ROWS in operation order");

// a + b and a * b, with the left operand's NaN when both are NaNs: a quiet
// comparison of the result with itself finds the rare NaN result, and the
// left operand is taken then if it is a NaN.
[[gnu::always_inline]] inline double add(double a, double b) {
  double r = a + b;
  return r != r && a != a ? a : r;
}

[[gnu::always_inline]] inline double multiply(double a, double b) {
  double r = a * b;
  return r != r && a != a ? a : r;
}

// --- the functions

// Trigonometric arguments of this magnitude or more have lost every digit
// of their position within a period.
inline constexpr double TRIG_LIMIT = 0x1p53;
// EXP: the smallest argument whose result is treated as beyond the doubles,
// and the largest whose result is treated as below them.
inline constexpr double EXP_OVERFLOW_LIMIT = 709.7822265625;
inline constexpr double EXP_UNDERFLOW_LIMIT = -708.39599609375;
// SINH and COSH: the smallest magnitude treated as beyond the doubles.
inline constexpr double HYPERBOLIC_LIMIT = 710.4755859375;

// The magnitudes of ±0 and of the subnormals below 2^-1026, which
// is_zero_like() tells, lie below this.
inline constexpr std::uint64_t ZERO_LIKE_END = 0x0001000000000000u;
inline constexpr std::uint64_t INFINITY_BITS = 0x7FF0000000000000u;
// The bits of the magnitude of a NaN lie above INFINITY_BITS.
inline constexpr std::uint64_t NAN_FREE_END = INFINITY_BITS + 1;

// The point operations: each checks its argument first; an argument outside
// the domain or range gets a math error report and a substitute value.
double op_sin(double a);
double op_cos(double a);
double op_tan(double a);
double op_asin(double a);
double op_acos(double a);
double op_atan(double a);
double op_sinh(double a);
double op_cosh(double a);
double op_tanh(double a);
double op_ln(double a);
double op_log(double a);
double op_exp(double a);
double op_ten(double a);
double op_sqrt(double a);
double op_sgn(double a);
// RAD, DEG, ABS and INT take every argument as it is (DEG's overflow ends
// the run), and the common cases of SQRT and SGN have no check left to
// make: inline, so that a block's loop has the instructions themselves.
inline constexpr double RAD_FACTOR = 0.017453292519943295;  // nearest pi/180
inline constexpr double DEG_FACTOR = 57.29577951308232;     // nearest 180/pi

inline double op_rad(double a) {
  return a * RAD_FACTOR;
}

inline double op_deg(double a) {
  return a * DEG_FACTOR;  // beyond the doubles: the overflow ends the run
}

inline double op_abs(double a) {
  return double_of_bits(bits_of(a) & ~SIGN_MASK);
}

inline double op_int(double a) {
  return std::floor(a);
}

inline double square_root(double a) {
  return std::sqrt(a);
}

inline double sign_of_ordered(double a) {
  if (a < 0.0) {
    return -1.0;
  }
  return a == 0.0 ? 0.0 : 1.0;
}

// Which arguments are a function's common case, where the point operation
// is the library entry and reports nothing.
enum common_case : std::uint8_t {
  COMMON_NONE,   // none: every point goes through the point operation
  COMMON_RANGE,  // the arguments whose bits lie in the row's range
  COMMON_EVERY,  // every argument, with nothing to test
};

// A function: its point operation, its library entry and common case, and
// its NaN behaviour. The range: the arguments whose bits have a magnitude
// in [low, positive_end) for the positive sign and [low, negative_end) for
// the negative one (negative_end 0: no negative argument, and the bits
// themselves are tested).
struct function_row {
  std::int16_t code;  // its FN_ code
  double (*point)(double);
  double (*library)(double);
  common_case common;
  std::uint64_t low;
  std::uint64_t positive_end;
  std::uint64_t negative_end;
  nan_behaviour nan;
};

inline constexpr std::uint64_t bits_of_constant(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// The common cases' bounds.
inline constexpr std::uint64_t TRIG_END = bits_of_constant(TRIG_LIMIT);
inline constexpr std::uint64_t UNIT_END = bits_of_constant(1.0) + 1;
inline constexpr std::uint64_t HYPERBOLIC_END =
    bits_of_constant(HYPERBOLIC_LIMIT);
inline constexpr std::uint64_t EXP_POSITIVE_END =
    bits_of_constant(EXP_OVERFLOW_LIMIT);
inline constexpr std::uint64_t EXP_NEGATIVE_END =
    bits_of_constant(-EXP_UNDERFLOW_LIMIT);

// In function-code order, from FN_SIN (entry 0) to FN_INT (entry 18); only
// TEN has no common case (its checks raise exceptions of their own). SIN,
// COS and TAN give a NaN without a report for an argument of 2^53 or more;
// ATAN, RAD, DEG, SQRT, ABS and INT hand a NaN argument on (SQRT a
// positive one, in its common case too); every other function reports a
// NaN argument or maps it to a number.
// clang-format off
inline constexpr function_row FUNCTION_ROWS[FUNCTION_COUNT] = {
  { FN_SIN,  op_sin,  elementary_sin,   COMMON_RANGE,
    0, TRIG_END, TRIG_END, NAN_MAKES },
  { FN_COS,  op_cos,  elementary_cos,   COMMON_RANGE,
    0, TRIG_END, TRIG_END, NAN_MAKES },
  { FN_TAN,  op_tan,  elementary_tan,   COMMON_RANGE,
    0, TRIG_END, TRIG_END, NAN_MAKES },
  { FN_ASIN, op_asin, elementary_asin,  COMMON_RANGE,
    ZERO_LIKE_END, UNIT_END, UNIT_END, NAN_NEVER },
  { FN_ACOS, op_acos, elementary_acos,  COMMON_RANGE,
    ZERO_LIKE_END, UNIT_END, UNIT_END, NAN_NEVER },
  { FN_ATAN, op_atan, elementary_atan,  COMMON_RANGE,
    0, INFINITY_BITS, INFINITY_BITS, NAN_PASSES },
  { FN_SINH, op_sinh, elementary_sinh,  COMMON_RANGE,
    0, HYPERBOLIC_END, HYPERBOLIC_END, NAN_NEVER },
  { FN_COSH, op_cosh, elementary_cosh,  COMMON_RANGE,
    0, HYPERBOLIC_END, HYPERBOLIC_END, NAN_NEVER },
  { FN_TANH, op_tanh, elementary_tanh,  COMMON_RANGE,
    0, INFINITY_BITS, INFINITY_BITS, NAN_NEVER },
  { FN_RAD,  op_rad,  op_rad,           COMMON_EVERY, 0, 0, 0, NAN_PASSES },
  { FN_DEG,  op_deg,  op_deg,           COMMON_EVERY, 0, 0, 0, NAN_PASSES },
  { FN_LN,   op_ln,   elementary_log,   COMMON_RANGE,
    ZERO_LIKE_END, INFINITY_BITS, 0, NAN_NEVER },
  { FN_LOG,  op_log,  elementary_log10, COMMON_RANGE,
    ZERO_LIKE_END, INFINITY_BITS, 0, NAN_NEVER },
  { FN_EXP,  op_exp,  elementary_exp,   COMMON_RANGE,
    0, EXP_POSITIVE_END, EXP_NEGATIVE_END, NAN_NEVER },
  { FN_TEN,  op_ten,  op_ten,           COMMON_NONE,  0, 0, 0, NAN_NEVER },
  { FN_SQRT, op_sqrt, square_root,      COMMON_RANGE,
    ZERO_LIKE_END, SIGN_MASK, 0, NAN_PASSES },
  { FN_ABS,  op_abs,  op_abs,           COMMON_EVERY, 0, 0, 0, NAN_PASSES },
  { FN_SGN,  op_sgn,  sign_of_ordered,  COMMON_RANGE,
    0, NAN_FREE_END, NAN_FREE_END, NAN_NEVER },
  { FN_INT,  op_int,  op_int,           COMMON_EVERY, 0, 0, 0, NAN_PASSES },
};
// clang-format on

constexpr bool function_rows_hold() {
  for (int f = 0; f < FUNCTION_COUNT; ++f) {
    const function_row& row = FUNCTION_ROWS[f];
    if (row.code != -f - 1) {
      return false;  // out of function-code order
    }
    if (row.common != COMMON_RANGE) {
      continue;
    }
    // The ranges of the bit test: [low, end) within the non-negatives,
    // each side empty or not below low.
    if (row.positive_end <= row.low || row.positive_end > SIGN_MASK ||
        (row.negative_end != 0 && row.negative_end <= row.low) ||
        row.negative_end > SIGN_MASK) {
      return false;
    }
    // A common case that takes NaNs in only for a function that hands
    // them on, as its library entry then does.
    bool takes_nan =
        row.positive_end > NAN_FREE_END || row.negative_end > NAN_FREE_END;
    if (takes_nan && row.nan != NAN_PASSES) {
      return false;
    }
  }
  return true;
}
static_assert(function_rows_hold(),
              "FUNCTION_ROWS in function-code order, each common case a "
              "range of bits its NaN behaviour allows");

// Returns the function of a (code from FN_SIN to FN_INT).
inline double apply_function(std::int16_t code, double a) {
  return FUNCTION_ROWS[-code - 1].point(a);
}

// --- '^' and MOD

// Returns the base x raised to the exponent y ('^').
double raise_to_power(double x, double y);

// Returns the exact remainder of the dividend x by the divisor y, with the
// dividend's sign (MOD).
double modulo(double x, double y);

// '^' multiplies directly only for whole exponents below 4096 = 2^12 in
// magnitude, that is of binary exponent below 12.
inline constexpr int DIRECT_POWER_EXPONENT_LIMIT = 12;

// The unbiased binary exponent of a finite, normal y.
inline int binary_exponent(double y) {
  return static_cast<int>((bits_of(y) >> 52) & 0x7FF) - 1023;
}

// Whether a finite, normal y is a whole number: no fraction bit below its
// binary point is set.
inline bool is_whole(double y) {
  int exponent = binary_exponent(y);
  if (exponent < 0) {
    return false;
  }
  return exponent >= 52 || (bits_of(y) & (FRACTION_MASK >> exponent)) == 0;
}

// Whether the direct path is safe for x and an integer 1 <= |y| < 4096
// with 2^k <= |y| < 2^(k+1): L, the binary exponent of x with its four
// leading fraction bits as sixteenths, must lie in [-2^(9-k), 2^(9-k)), so
// that no intermediate power comes near the edge of the format. Counted in
// sixteenths: [-2^(13-k), 2^(13-k)).
inline bool fits_direct_path(double x, int k) {
  std::uint64_t bits = bits_of(x);
  int sixteenths = (static_cast<int>((bits >> 52) & 0x7FF) - 1023) * 16 +
                   static_cast<int>((bits >> 48) & 0xF);
  int limit = 1 << (13 - k);
  return -limit <= sixteenths && sixteenths < limit;
}

// The direct path of '^': left-to-right binary powering over the k bits of
// |y| below its leading one, in the 64-bit-significand format, and the
// reciprocal for a negative y. The sign of a negative x comes out by
// itself. A result beyond the doubles raises the overflow exception.
// The squarings where long double has the 64-bit significand; inlined, so
// that a constant exponent unrolls.
[[gnu::always_inline]] inline long double power_in_long_double(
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

// The direct path (x finite and normal, |y| = magnitude_y with
// 2^k <= |y| < 2^(k+1)) in the software 64-bit-significand format: the
// path of processors whose long double is another format, and on x86-64
// compared with the x87 unit's by the tests.
double power_by_wide_multiplication(double x, std::uint64_t magnitude_y,
                                    bool negative_y, int k);

[[gnu::always_inline]] inline double power_by_multiplication(
    double x, std::uint64_t magnitude_y, bool negative_y, int k) {
  if constexpr (LONG_DOUBLE_HAS_64_BITS) {
    return narrow_to_double(
        power_in_long_double(x, magnitude_y, negative_y, k));
  } else {
    return power_by_wide_multiplication(x, magnitude_y, negative_y, k);
  }
}

// For the exponential path of '^' (x positive, finite and normal, y
// finite and normal): 1 when t = y ln x is at or above 709.78125, -1 at
// or below -709.78125, else 0; the same on every processor, and the true
// answer unless t lies within 2^-64 of a limit, relatively.
int power_leaves_doubles(double x, double y);

// The exponential path of '^' (x positive, finite and normal, y normal):
// the range test where it can fire, then the library's power.
[[gnu::always_inline]] inline double power_by_exponential(double x, double y) {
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

// --- the block forms: the same operations on each of the BLOCK_POINTS
// points of a block, out[i] of the operands of point i, the same bits as
// for one point. In a trial only: a report would abandon it wherever it
// came.

// The function (entry of FUNCTION_ROWS).
void apply_function_to_block(int function, const double* a, double* out);
void raise_block_to_power(const double* x, const double* y, double* out);
void modulo_of_block(const double* x, const double* y, double* out);
// The power with one exponent y for all the points.
void raise_block_to_constant_power(const double* x, double y, double* out);
// Whether a row of a block holds a NaN.
bool row_holds_nan(const double* row);

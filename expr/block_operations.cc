// The operations over the points of a block, each point as for one point.
//
// Four kernels: the arithmetic of a step over rows (block_executor.cc);
// the common case on bits, then the library over the block (a function,
// whose row in FUNCTION_ROWS gives both, and a constant power with a
// fractional exponent or a constant base); the direct powers 2 to 8; and
// each point through its point operation, in order, as one point at a
// time would, for a block with any other argument.
#include <cmath>
#include <cstdint>
#include <utility>

#include "arith/arith.h"
#include "expr/hit_counters.h"
#include "expr/operations.h"

// Whether the bits of every point of a block lie in the range
// [LOW, POSITIVE_END) for a positive sign and [LOW, NEGATIVE_END) for a
// negative one, tested on the magnitude (the bits themselves when
// NEGATIVE_END is 0: no negative value inside): for bits inside, neither
// bits - LOW nor END - 1 - bits wraps below zero, for bits outside one of
// them does, modulo 2^64, and sets its top bit. No branch and no
// comparison of doubles, so the compiler tests two points at once.
template <std::uint64_t LOW, std::uint64_t POSITIVE_END,
          std::uint64_t NEGATIVE_END>
static bool block_bits_within(const double* a) {
  static_assert(LOW < POSITIVE_END && POSITIVE_END <= SIGN_MASK &&
                    (NEGATIVE_END == 0 ||
                     (LOW < NEGATIVE_END && NEGATIVE_END <= SIGN_MASK)),
                "a range of non-negatives on each side");
  constexpr bool POSITIVES_ONLY = NEGATIVE_END == 0;
  constexpr bool SAME_ENDS = NEGATIVE_END == POSITIVE_END;
  count_hit_if(HIT_RANGE_OF_EACH_SIGN, !SAME_ENDS && !POSITIVES_ONLY);
  std::uint64_t outside = 0;
#pragma GCC unroll 4
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    std::uint64_t bits = bits_of(a[i]);
    if constexpr (POSITIVES_ONLY) {
      count_hit_if(HIT_RANGE_AT_LOW_EDGE, bits == LOW);
      count_hit_if(HIT_RANGE_AT_HIGH_EDGE, bits == POSITIVE_END - 1);
      outside |= (bits - LOW) | (POSITIVE_END - 1 - bits);
    } else {
      std::uint64_t magnitude = bits & ~SIGN_MASK;
      std::uint64_t end = POSITIVE_END;
      if constexpr (!SAME_ENDS) {
        // The end of the sign's side, without a branch.
        end ^= (POSITIVE_END ^ NEGATIVE_END) & (0 - (bits >> 63));
      }
      count_hit_if(HIT_RANGE_AT_LOW_EDGE, magnitude == LOW);
      count_hit_if(HIT_RANGE_AT_HIGH_EDGE, magnitude == end - 1);
      outside |= (magnitude - LOW) | (end - 1 - magnitude);
    }
  }
  return (outside >> 63) == 0;
}

// Whether the bits of every point of a block lie in [low, end), end at
// most 2^63 (a negative value's lie outside): block_bits_within with the
// range known only at run time, an interval of positive values.
static bool block_bits_between(const double* a, std::uint64_t low,
                               std::uint64_t end) {
  std::uint64_t outside = 0;
#pragma GCC unroll 4
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    std::uint64_t bits = bits_of(a[i]);
    outside |= (bits - low) | (end - 1 - bits);
  }
  return (outside >> 63) == 0;
}

bool row_holds_nan(const double* row) {
  return !block_bits_within<0, NAN_FREE_END, NAN_FREE_END>(row);
}

// A function's common case over a block.
// Claim: when every argument's bits lie in the row's common case, the
// library entry gives each point the bits of the point operation.
// Why: the point operation takes the library entry on exactly that range
// and reports nothing there (the row is its description, checked by
// FunctionRows.CommonCaseIsTheLibrary). Held by
// BuiltinsBlock.FunctionsAsPointByPoint and BlockShortcuts.EachIsTaken.
template <int F>
static void function_of_block(const double* a, double* out) {
  constexpr function_row ROW = FUNCTION_ROWS[F];
  if constexpr (ROW.common == COMMON_EVERY) {
    count_hit(HIT_COMMON_CASE + F);
#pragma GCC unroll 8
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      out[i] = ROW.library(a[i]);
    }
    return;
  } else if constexpr (ROW.common == COMMON_RANGE) {
    if (block_bits_within<ROW.low, ROW.positive_end, ROW.negative_end>(a)) {
      count_hit(HIT_COMMON_CASE + F);
#pragma GCC unroll 8
      for (int i = 0; i < BLOCK_POINTS; ++i) {
        out[i] = ROW.library(a[i]);
      }
      return;
    }
  }
  count_hit(HIT_EACH_POINT + F);
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = ROW.point(a[i]);
  }
}

using block_form = void (*)(const double*, double*);

template <typename>
struct function_block_forms;

template <int... F>
struct function_block_forms<std::integer_sequence<int, F...>> {
  static constexpr block_form FORMS[] = { function_of_block<F>... };
};

// In function-code order, one for each row of FUNCTION_ROWS.
static constexpr const block_form* FUNCTION_BLOCKS = function_block_forms<
    std::make_integer_sequence<int, FUNCTION_COUNT>>::FORMS;

void apply_function_to_block(int function, const double* a, double* out) {
  FUNCTION_BLOCKS[function](a, out);
}

void raise_block_to_power(const double* x, const double* y, double* out) {
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x[i], y[i]);
  }
}

// x^M or x^-M by the direct path for an x that passes its range test: the
// multiplications of power_by_multiplication, unrolled.
// Claim: the plain conversion to a double gives the bits of
// narrow_to_double, without its test of the overflow.
// Why: with 2^k <= M < 2^(k+1) the range test keeps |log2 x| below
// 2^(9-k), so |log2 x^M| < (2^(k+1) - 1) * 2^(9-k) = 1024 - 2^(9-k), at
// most 960 for M up to 8: neither the power nor its reciprocal reaches
// the edge of the doubles. Held by BuiltinsBlock.ConstantPowersAsPointByPoint.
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

// The direct powers: x^M or x^-M for a whole constant M from 2 to 8.
// Claim: when every base of the block has a magnitude in [2^-L, 2^L),
// L = 2^(9-k) with 2^k <= M < 2^(k+1), the unrolled multiplications give
// each point the bits of raise_to_power.
// Why: such an x is finite, normal and passes fits_direct_path whatever
// its leading fraction bits (16 E + F within [-16 L, 16 L)), so
// raise_to_power takes the same direct path; when a base fails the test,
// each point goes through raise_to_power. Held by
// BuiltinsBlock.ConstantPowersAsPointByPoint and BlockShortcuts.EachIsTaken.
template <std::uint64_t M>
static void raise_block_by_multiplication(const double* x, double y,
                                          double* out) {
  constexpr int K = 63 - __builtin_clzll(M);
  static_assert(K >= 1 && K <= 3, "the range test as a range of exponents");
  constexpr std::uint64_t L = std::uint64_t{ 1 } << (9 - K);
  if (block_bits_within<(1023 - L) << 52, (1023 + L) << 52, (1023 + L) << 52>(
          x)) {
    count_hit(HIT_DIRECT_POWER_2 + static_cast<int>(M) - 2);
    if (sign_bit_set(y)) {
      count_hit(HIT_DIRECT_POWER_NEGATIVE);
      raise_block_in_range<M, true>(x, out);
    } else {
      raise_block_in_range<M, false>(x, out);
    }
    return;
  }
  count_hit(HIT_DIRECT_POWER_EACH_POINT);
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x[i], y);
  }
}

// A constant fractional exponent y (normal, not whole, |y| < 2^(ey+1)).
// Claim: when every base of the block is positive and normal with a binary
// exponent of magnitude at most 2^(8-ey) - 2, the library's power gives
// each point the bits of raise_to_power.
// Why: raise_to_power takes the exponential path for such an x and y, and
// there |y ln x| < 2^(ey+1) (2^(8-ey) - 1) ln 2 < 709.78, so its range test
// cannot fire. Held by BuiltinsBlock.ConstantPowersAsPointByPoint and
// BlockShortcuts.EachIsTaken.
static bool raise_block_to_fraction(const double* x, double y, int y_exponent,
                                    double* out) {
  if (y_exponent > 7) {
    return false;
  }
  int most = y_exponent <= -3 ? 2046 : (1 << (8 - y_exponent)) - 2;
  int low_field = 1023 - most < 1 ? 1 : 1023 - most;
  int high_field = 1023 + most > 2046 ? 2046 : 1023 + most;
  if (!block_bits_between(x, static_cast<std::uint64_t>(low_field) << 52,
                          static_cast<std::uint64_t>(high_field + 1) << 52)) {
    return false;
  }
  count_hit(HIT_FRACTIONAL_POWER_LIBRARY);
#pragma GCC unroll 8
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = elementary_pow(x[i], y);
  }
  return true;
}

void raise_block_to_constant_power(const double* x, double y, double* out) {
  // The tests that concern y alone, once for the block.
  int y_exponent = binary_exponent(y);
  if (y_exponent >= 0 && y_exponent < DIRECT_POWER_EXPONENT_LIMIT &&
      is_whole(y)) {
    switch (static_cast<std::uint64_t>(std::fabs(y))) {
    case 2:
      return raise_block_by_multiplication<2>(x, y, out);
    case 3:
      return raise_block_by_multiplication<3>(x, y, out);
    case 4:
      return raise_block_by_multiplication<4>(x, y, out);
    case 5:
      return raise_block_by_multiplication<5>(x, y, out);
    case 6:
      return raise_block_by_multiplication<6>(x, y, out);
    case 7:
      return raise_block_by_multiplication<7>(x, y, out);
    case 8:
      return raise_block_by_multiplication<8>(x, y, out);
    default:
      break;
    }
  } else if (y_exponent != -1023 && y_exponent != 1024 && !is_whole(y)) {
    if (raise_block_to_fraction(x, y, y_exponent, out)) {
      return;
    }
    count_hit(HIT_FRACTIONAL_POWER_EACH_POINT);
  }
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = raise_to_power(x[i], y);
  }
}

void modulo_of_block(const double* x, const double* y, double* out) {
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = modulo(x[i], y[i]);
  }
}

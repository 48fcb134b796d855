// The 64-bit-significand format: narrowing a long double to a double, and
// the format in software where long double is another one.
#pragma once

#include <cstdint>
#include <limits>

#include "arith/arith.h"

// Values at or above 2^1024 - 2^970, halfway between the largest double and
// 2^1024, round to infinity when narrowed to a double (the tie goes to the
// even neighbour, which is 2^1024).
inline constexpr long double DOUBLE_OVERFLOW_EDGE = 0x1.fffffffffffff8p1023L;

// Rounds a 64-bit-significand value to a double; a value that rounds beyond
// the largest double raises the overflow exception (the x87 unit's flags
// never count, so it is tested here).
inline double narrow_to_double(long double value) {
  long double magnitude = value < 0 ? -value : value;
  if (magnitude >= DOUBLE_OVERFLOW_EDGE && magnitude == magnitude) {
    report_arithmetic_exception(EXC_OVERFLOW);
  }
  return static_cast<double>(value);
}

// --- the 64-bit-significand format in software
//
// The direct path of '^' multiplies with a 64-bit significand, rounded to
// nearest (ties to even) after every operation, as the x87 unit does on
// x86-64, where long double is that format and is used as it is. Where
// long double is another format (113 bits on aarch64, plain double
// elsewhere) the same operations are done here on the integers, bit for
// bit the same.

// Whether long double is the x87 unit's format with a 64-bit significand.
inline constexpr bool LONG_DOUBLE_HAS_64_BITS =
    std::numeric_limits<long double>::digits == 64;

// A non-zero finite value: significand * 2^(exponent - 63), the
// significand with its bit 63 set. The exponent range is the program's
// own need (the direct path stays far inside the x87 range).
struct wide_number {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

// x exactly; x finite, normal and not zero.
wide_number wide_of(double x);

// a * b and 1 / a, rounded to 64 bits, ties to even.
wide_number wide_product(wide_number a, wide_number b);
wide_number wide_reciprocal(wide_number a);

// Rounds to a double (subnormals included), ties to even; a value that
// rounds beyond the largest double raises the overflow exception, as
// narrow_to_double() does.
double double_of_wide(wide_number a);

// --- y ln x against a limit, on the integers
//
// Where y ln x lies against +-limit: 1 when y ln x >= limit, -1 when
// y ln x <= -limit, else 0; for x positive, finite and normal, y finite
// and limit a positive normal double. ln x is computed on 128-bit
// integers, to within 2^-107 (2^-120 for x in [sqrt(1/2), sqrt(2)), which
// is to within 2^-64 of its value relatively), and the product compared
// exactly with the limit: the same answer on every processor, and the
// true one wherever y ln x lies further than 2^-64 of the limit from it. It
// takes a microsecond or two; the exponential path of '^' calls it only for t
// within 2^-40 of its limits.
int log_product_side(double x, double y, double limit);

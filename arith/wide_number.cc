// The 64-bit-significand format in software: products, reciprocals and the
// rounding to a double, on the integers, rounding as the x87 unit does
// (to nearest, ties to even, after every operation).
#include "arith/wide_number.h"
#include "arith/arith.h"

namespace {

using wide_product_bits = unsigned __int128;

constexpr std::uint64_t TOP_BIT = std::uint64_t{ 1 } << 63;

// Rounds significand + fraction to nearest, ties to even, where fraction
// is the part below the last kept bit compared with half of it.
wide_number rounded(std::uint64_t significand, bool above_half,
                    bool exactly_half, int exponent, bool negative) {
  if (above_half || (exactly_half && (significand & 1u) != 0)) {
    ++significand;
    if (significand == 0) {  // 2^64: one bit more
      significand = TOP_BIT;
      ++exponent;
    }
  }
  return { significand, exponent, negative };
}

}  // namespace

wide_number wide_of(double x) {
  std::uint64_t bits = bits_of(x);
  int field = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = ((bits & FRACTION_MASK) | (std::uint64_t{ 1 } << 52))
                              << 11;
  return { significand, field - 1023, (bits & SIGN_MASK) != 0 };
}

wide_number wide_product(wide_number a, wide_number b) {
  wide_product_bits p =
      static_cast<wide_product_bits>(a.significand) * b.significand;
  bool negative = a.negative != b.negative;
  int exponent = a.exponent + b.exponent;
  // p lies in [2^126, 2^128): keep its top 64 bits.
  if ((p >> 127) != 0) {
    auto rest = static_cast<std::uint64_t>(p);
    return rounded(static_cast<std::uint64_t>(p >> 64), rest > TOP_BIT,
                   rest == TOP_BIT, exponent + 1, negative);
  }
  std::uint64_t rest = static_cast<std::uint64_t>(p) & (TOP_BIT - 1);
  constexpr std::uint64_t HALF = TOP_BIT >> 1;
  return rounded(static_cast<std::uint64_t>(p >> 63), rest > HALF,
                 rest == HALF, exponent, negative);
}

wide_number wide_reciprocal(wide_number a) {
  if (a.significand == TOP_BIT) {
    return { TOP_BIT, -a.exponent, a.negative };  // a power of two
  }
  // 2^127 / m lies in (2^63, 2^64) for m in (2^63, 2^64); the remainder
  // is never half of m, since m is no power of two.
  constexpr wide_product_bits DIVIDEND = wide_product_bits{ 1 } << 127;
  auto quotient = static_cast<std::uint64_t>(DIVIDEND / a.significand);
  auto remainder = static_cast<std::uint64_t>(DIVIDEND % a.significand);
  bool above_half = remainder > a.significand - remainder;
  return rounded(quotient, above_half, false, -a.exponent - 1, a.negative);
}

double double_of_wide(wide_number a) {
  // Bits to drop: 11 for a normal double; more below 2^-1022, where the
  // last place is 2^-1074.
  int drop = a.exponent >= -1022 ? 11 : -1011 - a.exponent;
  std::uint64_t kept;
  bool above_half;
  bool exactly_half;
  if (drop < 64) {
    std::uint64_t rest = a.significand & ((std::uint64_t{ 1 } << drop) - 1);
    std::uint64_t half = std::uint64_t{ 1 } << (drop - 1);
    kept = a.significand >> drop;
    above_half = rest > half;
    exactly_half = rest == half;
  } else {
    kept = 0;
    above_half = drop == 64 && a.significand > TOP_BIT;
    exactly_half = drop == 64 && a.significand == TOP_BIT;
  }
  wide_number r = rounded(kept, above_half, exactly_half, a.exponent,
                          a.negative);
  std::uint64_t sign = a.negative ? SIGN_MASK : 0;
  if (a.exponent < -1022) {
    // A subnormal, or the smallest normal after rounding up: its bits are
    // the count of 2^-1074 steps.
    return double_of_bits(sign | r.significand);
  }
  int exponent = a.exponent;
  if (r.significand >> 53 != 0) {  // rounded up to 2^53
    r.significand >>= 1;
    ++exponent;
  }
  if (exponent > 1023) {
    report_arithmetic_exception(EXC_OVERFLOW);
  }
  return double_of_bits(sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                        (r.significand & FRACTION_MASK));
}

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

// --- y ln x against a limit
//
// Fractions are 128-bit integers in units of 2^-128 unless said
// otherwise. With x = m 2^E, m in [sqrt(1/2), sqrt(2)), ln x = E ln 2 +
// ln m, and ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...) with
// s = (m - 1) / (m + 1), |s| < 0.172: each term at most 1/34 of the one
// before, the series stops when a power of s vanishes in the last unit
// (26 terms at most), and the sum's truncations stay below 2^-121.

namespace {

using fraction = unsigned __int128;

// ln 2 in units of 2^-128, truncated.
constexpr fraction LN2 =
    (fraction{ 0xB17217F7D1CF79ABu } << 64) | 0xC9E3B39803F2F6AFu;
// sqrt(2) 2^52, truncated: a significand at or above it is taken as
// m / 2 with E + 1.
constexpr std::uint64_t SQRT2_SIGNIFICAND = 0x16A09E667F3BCCu;

// The top 128 bits of the 256-bit product a b, truncated.
fraction high_product(fraction a, fraction b) {
  auto a0 = static_cast<std::uint64_t>(a);
  auto a1 = static_cast<std::uint64_t>(a >> 64);
  auto b0 = static_cast<std::uint64_t>(b);
  auto b1 = static_cast<std::uint64_t>(b >> 64);
  fraction low = static_cast<fraction>(a0) * b0;
  fraction cross0 = static_cast<fraction>(a0) * b1;
  fraction cross1 = static_cast<fraction>(a1) * b0;
  fraction middle = (low >> 64) + static_cast<std::uint64_t>(cross0) +
                    static_cast<std::uint64_t>(cross1);  // below 3 2^64
  return static_cast<fraction>(a1) * b1 + (cross0 >> 64) + (cross1 >> 64) +
         (middle >> 64);
}

// A double's magnitude as significand 2^exponent, the significand an
// integer below 2^53 (subnormals included).
struct binary_value {
  std::uint64_t significand;
  int exponent;
};

binary_value binary_of(double v) {
  std::uint64_t bits = bits_of(v);
  int field = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction_bits = bits & FRACTION_MASK;
  if (field == 0) {
    return { fraction_bits, -1074 };
  }
  return { fraction_bits | (std::uint64_t{ 1 } << 52), field - 1075 };
}

// A 256-bit integer.
struct wide_integer {
  fraction high;
  fraction low;
};

bool at_least(wide_integer a, wide_integer b) {
  return a.high != b.high ? a.high > b.high : a.low >= b.low;
}

// v 2^shift, for shift in [0, 256 - 53).
wide_integer shifted(std::uint64_t v, int shift) {
  if (shift >= 128) {
    return { fraction{ v } << (shift - 128), 0 };
  }
  if (shift == 0) {
    return { 0, v };
  }
  fraction wide = v;
  return { wide >> (128 - shift), wide << shift };
}

}  // namespace

int log_product_side(double x, double y, double limit) {
  // x = significand 2^(exponent - 52), significand in [2^52, 2^53).
  std::uint64_t bits = bits_of(x);
  std::uint64_t significand =
      (bits & FRACTION_MASK) | (std::uint64_t{ 1 } << 52);
  int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  // m - 1 and m + 1 in units of 2^-52, or of 2^-53 for m / 2.
  std::uint64_t one = std::uint64_t{ 1 } << 52;
  if (significand >= SQRT2_SIGNIFICAND) {
    one <<= 1;
    ++e;
  }
  bool s_negative = significand < one;
  std::uint64_t numerator = s_negative ? one - significand : significand - one;
  std::uint64_t denominator = significand + one;  // below 2^55
  // |s| = numerator / denominator, in two steps of 64 bits.
  fraction scaled = static_cast<fraction>(numerator) << 64;
  auto high = static_cast<std::uint64_t>(scaled / denominator);
  fraction rest = (scaled % denominator) << 64;
  auto low = static_cast<std::uint64_t>(rest / denominator);
  fraction s = (static_cast<fraction>(high) << 64) | low;
  fraction s2 = high_product(s, s);
  fraction sum = 0;
  fraction power = s;
  for (std::uint64_t k = 1; power != 0; k += 2) {
    sum += power / k;
    power = high_product(power, s2);
  }
  fraction ln_m = sum << 1;  // below 0.35
  // |ln x| = magnitude 2^-scale, negative or not.
  fraction magnitude;
  int scale;
  bool negative;
  if (e == 0) {
    magnitude = ln_m;
    scale = 128;
    negative = s_negative;
  } else {
    // |E| ln 2, |E| <= 1024, in units of 2^-118: below 745 2^118.
    fraction whole = static_cast<fraction>(e < 0 ? -e : e) * (LN2 >> 10);
    fraction part = ln_m >> 10;
    negative = e < 0;
    // ln m has the sign of s, and |ln m| < ln 2 <= |E ln 2|.
    magnitude = (s_negative == negative) ? whole + part : whole - part;
    scale = 118;
  }
  if (magnitude == 0) {
    return 0;  // x = 1
  }
  // |y ln x| = a 2^(ea - scale) against limit = b 2^eb: the product
  // a magnitude (181 bits at most) against b 2^(eb - ea + scale).
  binary_value a = binary_of(y);
  binary_value b = binary_of(limit);
  if (a.significand == 0) {
    return 0;
  }
  fraction product_low = static_cast<fraction>(a.significand) *
                         static_cast<std::uint64_t>(magnitude);
  fraction product_middle = static_cast<fraction>(a.significand) *
                            static_cast<std::uint64_t>(magnitude >> 64);
  fraction low_sum = product_low + (product_middle << 64);
  wide_integer product = {
    (product_middle >> 64) + (low_sum < product_low ? 1 : 0), low_sum
  };
  int shift = b.exponent - a.exponent + scale;
  bool reaches;
  if (shift >= 256 - 53) {
    reaches = false;  // b 2^shift is at least 2^256
  } else if (shift >= 0) {
    reaches = at_least(product, shifted(b.significand, shift));
  } else if (shift > -64) {
    // product >= b 2^shift, b 2^shift not whole: product at least its
    // ceiling.
    std::uint64_t unit = std::uint64_t{ 1 } << -shift;
    std::uint64_t ceiling = b.significand / unit + (b.significand % unit != 0);
    reaches = at_least(product, { 0, ceiling });
  } else {
    reaches = true;  // b 2^shift < 1 <= product
  }
  if (!reaches) {
    return 0;
  }
  bool y_negative = (bits_of(y) & SIGN_MASK) != 0;
  return y_negative != negative ? -1 : 1;
}

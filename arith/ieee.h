// Bit-level value classes of doubles: what the operations test on a
// double's pattern rather than by comparison (a comparison of a NaN would
// be an invalid operation), and the values they substitute.
#pragma once

#include <cstdint>
#include <cstring>

// The largest finite double: substitute of most math error reports and the
// value of a literal beyond the double range.
inline constexpr double LARGEST_FINITE = 1.7976931348623157e308;

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double double_of_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline constexpr std::uint64_t SIGN_MASK = 0x8000000000000000u;
inline constexpr std::uint64_t EXPONENT_MASK = 0x7FF0000000000000u;
inline constexpr std::uint64_t FRACTION_MASK = 0x000FFFFFFFFFFFFFu;

inline bool sign_bit_set(double value) {
  return (bits_of(value) & SIGN_MASK) != 0;
}

// ±0 and the subnormals below 2^-1026: the top 16 bits are zero apart from
// the sign.
inline bool is_zero_like(double value) {
  return (bits_of(value) & 0x7FFF000000000000u) == 0;
}

// Magnitude below 2^-1022: the exponent field is zero.
inline bool is_zero_or_subnormal(double value) {
  return (bits_of(value) & EXPONENT_MASK) == 0;
}

// ±infinity or a NaN: the exponent field is all ones.
inline bool is_non_finite(double value) {
  return (bits_of(value) & EXPONENT_MASK) == EXPONENT_MASK;
}

inline bool is_nan(double value) {
  return is_non_finite(value) && (bits_of(value) & FRACTION_MASK) != 0;
}

// Quiet NaNs with a chosen sign, for the substitutes of math error reports.
inline const double POSITIVE_NAN = double_of_bits(0x7FF8000000000000u);
inline const double NEGATIVE_NAN = double_of_bits(0xFFF8000000000000u);

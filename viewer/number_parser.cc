// The number parser of the data files: the field as kurvex writes it by
// one exact multiplication or division, every other decimal number by
// std::from_chars, both correctly rounded.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "arith/ieee.h"
#include "arith/powers_of_ten.h"
#include "viewer/reading.h"

static bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

static bool same_word(const char* begin, const char* end, const char* word) {
  std::size_t length = std::strlen(word);
  if (static_cast<std::size_t>(end - begin) != length) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if ((begin[i] & ~0x20) != word[i]) {
      return false;
    }
  }
  return true;
}

// Eight ASCII digits, the first in the lowest byte, as their number; false
// when a byte is not a digit. Pairs, then quadruples, then the eight are
// combined by multiplications on the whole word.
static bool eight_digits(const char* p, std::uint64_t* value) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0u;
  bool all_digits = ((word & HIGH_NIBBLES) |
                     (((word + 0x0606060606060606u) & HIGH_NIBBLES) >> 4)) ==
                    0x3333333333333333u;
  word -= 0x3030303030303030u;
  word = word * 10 + (word >> 8);
  constexpr std::uint64_t LOW_BYTES = 0x000000FF000000FFu;
  word = (((word & LOW_BYTES) * (100 + (1000000ull << 32))) +
          (((word >> 16) & LOW_BYTES) * (1 + (10000ull << 32)))) >>
         32;
  *value = word & 0xFFFFFFFFu;
  return all_digits;
}

// Splits a double into two halves of at most 26 significant bits each
// (Dekker), whose products with other such halves are exact.
static void split(double a, double* high, double* low) {
  double c = 134217729.0 * a;  // 2^27 + 1
  *high = c - (c - a);
  *low = a - *high;
}

// m * 10^n correctly rounded, for a whole m from 1 to 2^53 and n from
// TEN_LOWEST_NORMAL to TEN_FIRST_OVERFLOW - 1, where the result is a
// normal double; false where the exact product lies too near the middle
// of two doubles to tell which is nearer (about one in 2^46), or the
// result is not normal. The power is brought into [1, 2) (exact: it is
// normal); m times it is a sum of two doubles, exactly; its remainder
// adds what the power's double lacks, to about 2^-103 of the product;
// the scale is put back by one multiplication by a power of two, exact
// for a normal result.
static bool times_power_of_ten(double m, int n, double* value) {
  std::uint64_t power = bits_of(power_of_ten_double(n));
  constexpr std::uint64_t FRACTION = 0x000FFFFFFFFFFFFFu;
  constexpr std::uint64_t ONE = 0x3FF0000000000000u;
  int binary = static_cast<int>(power >> 52) - 1023;
  double unit = double_of_bits((power & FRACTION) | ONE);
  double product = m * unit;
  double m_high = 0;
  double m_low = 0;
  double unit_high = 0;
  double unit_low = 0;
  split(m, &m_high, &m_low);
  split(unit, &unit_high, &unit_low);
  double product_low =
      ((m_high * unit_high - product) + m_high * unit_low + m_low * unit_high) +
      m_low * unit_low;
  double tail = product_low + product * power_of_ten_remainder(n);
  double rounded = product + tail;
  double rest = tail - (rounded - product);  // exact: |product| >= |tail|
  std::uint64_t bits = bits_of(rounded);
  if ((bits & FRACTION) == 0) {
    return false;  // a power of two: the doubles below it are closer
  }
  double half_unit = double_of_bits(((bits >> 52) - 53) << 52);
  double error = product * 0x1p-100;
  double distance = rest < 0 ? -rest : rest;
  if (!(distance + error < half_unit)) {
    return false;
  }
  double result =
      rounded * double_of_bits(static_cast<std::uint64_t>(binary + 1023) << 52);
  if (!(result >= 0x1p-1022 && result <= 0x1.fffffffffffffp+1023)) {
    return false;
  }
  *value = result;
  return true;
}

// The field kurvex writes, "d.dddddddddde+XX" or "d.dddddddddde+XXX"
// (after the sign): the 11-digit integer times a power of ten, by one
// multiplication or division of two exact doubles (one rounding, the
// correct one) where the power is held exactly, else as
// times_power_of_ten. False for every other text, and where that cannot
// tell.
static bool read_common_field(const char* p, const char* end, double* value) {
  if ((end - p != 16 && end - p != 17) || p[1] != '.' || p[12] != 'e' ||
      (p[13] != '+' && p[13] != '-') || !is_digit(p[0]) || !is_digit(p[10]) ||
      !is_digit(p[11]) || !is_digit(p[14]) || !is_digit(p[15]) ||
      (end - p == 17 && !is_digit(p[16]))) {
    return false;
  }
  std::uint64_t middle = 0;
  if (!eight_digits(p + 2, &middle)) {
    return false;
  }
  std::uint64_t digits =
      ((static_cast<std::uint64_t>(p[0] - '0') * 100000000 + middle) * 10 +
       static_cast<std::uint64_t>(p[10] - '0')) *
          10 +
      static_cast<std::uint64_t>(p[11] - '0');
  int exponent = (p[14] - '0') * 10 + (p[15] - '0');
  if (end - p == 17) {
    exponent = exponent * 10 + (p[16] - '0');
  }
  int scale = (p[13] == '-' ? -exponent : exponent) - 10;
  auto m = static_cast<double>(digits);
  if (digits == 0) {
    *value = 0;
    return true;
  }
  if (scale >= -TEN_LARGEST_EXACT && scale <= TEN_LARGEST_EXACT) {
    *value = scale < 0 ? m / power_of_ten_double(-scale)
                       : m * power_of_ten_double(scale);
    return true;
  }
  return scale >= TEN_LOWEST_NORMAL && scale < TEN_FIRST_OVERFLOW &&
         times_power_of_ten(m, scale, value);
}

bool read_number_field(const char* begin, const char* end, double* value) {
  bool negative = false;
  const char* p = begin;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  double common = 0;
  if (read_common_field(p, end, &common)) {
    *value = negative ? -common : common;
    return true;
  }
  if (same_word(p, end, "INF")) {
    *value = negative ? -__builtin_inf() : __builtin_inf();
    return true;
  }
  if (same_word(p, end, "NAN")) {
    *value = negative ? NEGATIVE_NAN : POSITIVE_NAN;
    return true;
  }
  // digits [. digits] [e [sign] digits], with a digit on one side of the
  // point. The decimal exponent of the leading digit is tracked so that a
  // value beyond the double range can be told from one below it.
  const char* number = p;
  long lead_exponent = 0;
  bool seen_digit = false;
  bool seen_non_zero = false;
  for (; p < end && is_digit(*p); ++p) {
    seen_digit = true;
    if (seen_non_zero) {
      ++lead_exponent;
    } else if (*p != '0') {
      seen_non_zero = true;
    }
  }
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) {
      seen_digit = true;
      if (!seen_non_zero) {
        --lead_exponent;
        seen_non_zero = *p != '0';
      }
    }
  }
  if (!seen_digit) {
    return false;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* exponent = ++p;
    if (p < end && (*p == '+' || *p == '-')) {
      ++p;
    }
    if (p == end || !is_digit(*p)) {
      return false;
    }
    long written = 0;
    for (; p < end && is_digit(*p); ++p) {
      if (written < 100000) {
        written = written * 10 + (*p - '0');
      }
    }
    lead_exponent += *exponent == '-' ? -written : written;
  }
  if (p != end) {
    return false;
  }
  double magnitude = 0;
  std::from_chars_result result = std::from_chars(number, end, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = lead_exponent >= 0 ? __builtin_inf() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != end) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}

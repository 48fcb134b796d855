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

// The field kurvex writes, "d.dddddddddde+XX" (after the sign), when its
// value is the 11-digit integer times an exactly held power of ten: one
// multiplication or division of two exact doubles, so one rounding, the
// correct one. False for every other text.
static bool read_common_field(const char* p, const char* end, double* value) {
  if (end - p != 16 || p[1] != '.' || p[12] != 'e' ||
      (p[13] != '+' && p[13] != '-') || !is_digit(p[0]) || !is_digit(p[10]) ||
      !is_digit(p[11]) || !is_digit(p[14]) || !is_digit(p[15])) {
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
  int scale = (p[13] == '-' ? -exponent : exponent) - 10;
  if (scale < -TEN_LARGEST_EXACT || scale > TEN_LARGEST_EXACT) {
    return false;
  }
  auto m = static_cast<double>(digits);
  *value = scale < 0 ? m / power_of_ten_double(-scale)
                     : m * power_of_ten_double(scale);
  return true;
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

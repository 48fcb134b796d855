// The number parser of the data files: the field as kurvex writes it by
// one exact multiplication or division, every other decimal number by
// std::from_chars, both correctly rounded.
#include <bit>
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

// The powers of ten from TEN_LOWEST_NORMAL on as 128-bit significands,
// the top bit set: the power's double times 2^75, plus its remainder
// (relative to it) in the same units; 10^n to about 2^-106 of itself.
// Made from the one table of powers when the program is compiled.
namespace {

struct wide_significand {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr int SIGNIFICAND_COUNT = TEN_FIRST_OVERFLOW - TEN_LOWEST_NORMAL;
constexpr std::uint64_t FRACTION = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t HIDDEN_BIT = 0x0010000000000000u;

struct significand_table {
  wide_significand entries[SIGNIFICAND_COUNT];
};

constexpr significand_table make_significands() {
  significand_table table{};
  for (int i = 0; i < SIGNIFICAND_COUNT; ++i) {
    int n = i + TEN_LOWEST_NORMAL;
    auto bits = std::bit_cast<std::uint64_t>(power_of_ten_double(n));
    std::uint64_t mantissa = (bits & FRACTION) | HIDDEN_BIT;
    // mantissa * remainder, one rounding, times 2^75 (exact).
    double rest =
        static_cast<double>(mantissa) * power_of_ten_remainder(n) * 0x1p75;
    unsigned __int128 wide = static_cast<unsigned __int128>(mantissa) << 75;
    if (rest < 0) {
      wide -= static_cast<unsigned __int128>(-rest);
    } else {
      wide += static_cast<unsigned __int128>(rest);
    }
    table.entries[i] = { static_cast<std::uint64_t>(wide >> 64),
                         static_cast<std::uint64_t>(wide) };
  }
  return table;
}

constexpr significand_table SIGNIFICANDS = make_significands();

}  // namespace

// m * 10^n correctly rounded, for a whole m from 1 to 2^64 - 1 and n from
// TEN_LOWEST_NORMAL to TEN_FIRST_OVERFLOW - 1, where the result is a
// normal double; false where the exact product lies too near the middle
// of two doubles to tell which is nearer (about one in 2^48), or the
// result is not normal. m, its top bit set, times the power's 128-bit
// significand: the top 128 bits of the product are within 2^25 of the
// exact ones (the significand within 2^23.1, the product's own cut and
// the normalizing shift), and the double is built from them bit by bit.
static bool times_power_of_ten(std::uint64_t m, int n, double* value) {
  const wide_significand& power = SIGNIFICANDS.entries[n - TEN_LOWEST_NORMAL];
  int shift = __builtin_clzll(m);
  std::uint64_t normal = m << shift;
  unsigned __int128 product =
      static_cast<unsigned __int128>(normal) * power.high +
      ((static_cast<unsigned __int128>(normal) * power.low) >> 64);
  int extra = 0;
  if ((product >> 127) == 0) {
    product <<= 1;
    extra = 1;
  }
  constexpr unsigned __int128 HALF = static_cast<unsigned __int128>(1) << 74;
  constexpr unsigned __int128 BELOW = (HALF << 1) - 1;
  constexpr unsigned __int128 ERROR = static_cast<unsigned __int128>(1) << 26;
  unsigned __int128 below = product & BELOW;
  if (below + ERROR > HALF && below < HALF + ERROR) {
    return false;  // too near the middle of two doubles
  }
  auto mantissa = static_cast<std::uint64_t>(product >> 75);
  auto bits = std::bit_cast<std::uint64_t>(power_of_ten_double(n));
  int exponent = static_cast<int>(bits >> 52) - 1023 + 12 - shift - extra + 52;
  if (below > HALF) {
    ++mantissa;
    if (mantissa == (HIDDEN_BIT << 1)) {
      mantissa = HIDDEN_BIT;
      ++exponent;
    }
  }
  if (exponent < -1022 || exponent > 1023) {
    return false;
  }
  *value = double_of_bits((static_cast<std::uint64_t>(exponent + 1023) << 52) |
                          (mantissa & FRACTION));
  return true;
}

// The field kurvex writes, "d.dddddddddde+XX" or "d.dddddddddde+XXX"
// (after the sign): the 11-digit integer times a power of ten, by one
// multiplication or division of two exact doubles (one rounding, the
// correct one) where the power is held exactly, else as
// times_power_of_ten. False for every other text, and where that cannot
// tell.
static bool read_common_field(const char* p, const char* end, double* value) {
  long length = end - p;
  if (length != 16 && length != 17) {
    return false;
  }
  // Every test is made, then their results combined without a branch
  // between them: the fields of a table differ from line to line in sign
  // and exponent, and branches on each byte would be mispredicted.
  std::uint64_t middle = 0;
  bool digits_ok = eight_digits(p + 2, &middle);
  unsigned lead = static_cast<unsigned char>(p[0]) - '0';
  unsigned d10 = static_cast<unsigned char>(p[10]) - '0';
  unsigned d11 = static_cast<unsigned char>(p[11]) - '0';
  unsigned e0 = static_cast<unsigned char>(p[14]) - '0';
  unsigned e1 = static_cast<unsigned char>(p[15]) - '0';
  unsigned e2 = length == 17 ? static_cast<unsigned char>(p[16]) - '0' : 0;
  bool layout = p[1] == '.' && p[12] == 'e' && (p[13] == '+' || p[13] == '-');
  if (!(digits_ok & layout & (lead < 10) & (d10 < 10) & (d11 < 10) & (e0 < 10) &
        (e1 < 10) & (e2 < 10))) {
    return false;
  }
  std::uint64_t digits = (lead * 100000000ull + middle) * 100 + d10 * 10 + d11;
  int exponent = static_cast<int>(e0 * 10 + e1);
  exponent = length == 17 ? exponent * 10 + static_cast<int>(e2) : exponent;
  int scale = (p[13] == '-' ? -exponent : exponent) - 10;
  if (digits == 0) {
    *value = 0;
    return true;
  }
  if (scale >= -TEN_LARGEST_EXACT && scale <= TEN_LARGEST_EXACT) {
    auto m = static_cast<double>(digits);
    *value = scale < 0 ? m / power_of_ten_double(-scale)
                       : m * power_of_ten_double(scale);
    return true;
  }
  return scale >= TEN_LOWEST_NORMAL && scale < TEN_FIRST_OVERFLOW &&
         times_power_of_ten(digits, scale, value);
}

// Whether [p, end) is digits [. digits] [e [sign] digits], with a digit
// on one side of the point; *lead_exponent the decimal exponent of its
// leading digit, so that a value beyond the double range can be told from
// one below it.
static bool is_decimal(const char* p, const char* end, long* lead_exponent) {
  *lead_exponent = 0;
  bool seen_digit = false;
  bool seen_non_zero = false;
  for (; p < end && is_digit(*p); ++p) {
    seen_digit = true;
    if (seen_non_zero) {
      ++*lead_exponent;
    } else if (*p != '0') {
      seen_non_zero = true;
    }
  }
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) {
      seen_digit = true;
      if (!seen_non_zero) {
        --*lead_exponent;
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
    *lead_exponent += *exponent == '-' ? -written : written;
  }
  return p == end;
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
  long lead_exponent = 0;
  if (!is_decimal(p, end, &lead_exponent)) {
    return false;
  }
  double magnitude = 0;
  std::from_chars_result result = std::from_chars(p, end, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = lead_exponent >= 0 ? __builtin_inf() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != end) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}

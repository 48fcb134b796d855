// Number field of the data file: a double in exponent notation with eleven
// significant digits, or one of four words for the values that are not
// finite.
//
// The digits come from one multiplication. With the value written as
// m * 2^e, m in [2^63, 2^64), and k the decimal exponent of 2^(e+64) (the
// value's own decimal exponent or one more), d = m * 2^e * 10^(10-k) lies
// in [5 * 10^9, 10^11): 11 digits before the point, or 10 when k was one
// too large. A table gives, for every e, M = 10^(10-k) * 2^(e+90)
// truncated to an integer; m * M / 2^90 is d from below by less than
// m / 2^90 < 2^-26, so the 128-bit product holds d's integer part and its
// fraction at fixed bit positions, without a shift that depends on the
// value. The error stays below 2^-22 also after the one correction of k
// (a multiplication by ten), so the rounding to nearest is certain unless
// the fraction lies within 2^-22 below one half. Exactly those values,
// about one in 2^22, the exact ties among them, go to std::to_chars, which
// is exact but slower.
#include "driver/driver.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "arith/ieee.h"

// The binary exponents e of m * 2^e, m in [2^63, 2^64), of the nonzero
// doubles: the smallest subnormal is 2^63 * 2^-1137, the largest double
// below 2^64 * 2^960.
static constexpr int EXPONENT_LOW = -1137;
static constexpr int EXPONENT_HIGH = 960;
static const std::uint64_t SCALES[] = {
#include "driver/power_table.inc"
};
static_assert(sizeof SCALES / sizeof SCALES[0] ==
                  EXPONENT_HIGH - EXPONENT_LOW + 1,
              "one multiplier per binary exponent");
// The product m * M is d * 2^90: d's integer part is its high word shifted
// by 90 - 64 bits.
static constexpr int SCALE_SHIFT = 90 - 64;

// Digits after the point: eleven significant digits in all.
static constexpr int FRACTION_DIGITS = 10;
static constexpr std::uint64_t TEN_TO_8 = 100000000u;
static constexpr std::uint64_t TEN_TO_10 = 10000000000u;
static constexpr std::uint64_t TEN_TO_11 = 100000000000u;
static constexpr std::uint64_t HALF = std::uint64_t{ 1 } << 63;
// Fraction values this close below one half (2^-22) may be a tie.
static constexpr std::uint64_t TIE_WINDOW = std::uint64_t{ 1 } << 42;

static const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

namespace {

// "e-99" .. "e+99": the exponent part of a field, for every exponent of
// two digits, indexed by the exponent + 99.
struct exponent_table {
  char text[199][4];
  constexpr exponent_table() : text() {
    for (int k = -99; k <= 99; ++k) {
      int magnitude = k < 0 ? -k : k;
      char* t = text[k + 99];
      t[0] = 'e';
      t[1] = k < 0 ? '-' : '+';
      t[2] = static_cast<char>('0' + magnitude / 10);
      t[3] = static_cast<char>('0' + magnitude % 10);
    }
  }
};

// "1.00" .. "9.99": the leading digit, the point and the next two digits
// of a field, for every leading three digits, indexed by them (100..999).
struct leading_table {
  char text[1000][4];
  constexpr leading_table() : text() {
    for (int n = 100; n < 1000; ++n) {
      text[n][0] = static_cast<char>('0' + n / 100);
      text[n][1] = '.';
      text[n][2] = static_cast<char>('0' + n / 10 % 10);
      text[n][3] = static_cast<char>('0' + n % 10);
    }
  }
};

}  // namespace

static constexpr exponent_table EXPONENTS;
static constexpr leading_table LEADING;

// floor(x * log10(2)), exact for |x| <= 1650.
static int floor_log10_of_power_of_two(int x) {
  return (x * 78913) >> 18;
}

// The 11 correctly rounded digits of m * 2^e (m in [2^63, 2^64)) as an
// integer in [10^10, 10^11), with *k its decimal exponent. Returns false
// when the fast path cannot decide.
static bool round_to_eleven_digits(std::uint64_t m, int e, int* k,
                                   std::uint64_t* digits) {
  *k = floor_log10_of_power_of_two(e + 64);
  unsigned __int128 product =
      static_cast<unsigned __int128>(m) * SCALES[e - EXPONENT_LOW];
  auto high = static_cast<std::uint64_t>(product >> 64);
  std::uint64_t whole = high >> SCALE_SHIFT;
  // The fraction below the integer part, as the top bits of 64.
  std::uint64_t fraction = (high << (64 - SCALE_SHIFT)) |
                           (static_cast<std::uint64_t>(product) >> SCALE_SHIFT);
  if (whole < TEN_TO_10) {
    // k was one too large: scale by ten, exactly on the bits kept.
    unsigned __int128 scaled = static_cast<unsigned __int128>(fraction) * 10;
    whole = whole * 10 + static_cast<std::uint64_t>(scaled >> 64);
    fraction = static_cast<std::uint64_t>(scaled);
    --*k;
  }
  // d lies above the approximation by less than 10 * 2^-26, below 2^-22:
  // a fraction above one half is certain, one well below it too.
  if (fraction > HALF) {
    ++whole;
  } else if (fraction >= HALF - TIE_WINDOW) {
    return false;  // at or near a tie: let the exact path decide
  }
  if (whole == TEN_TO_11) {  // 9.99999999995... carried into a new digit
    whole = TEN_TO_10;
    ++*k;
  }
  *digits = whole;
  return true;
}

// The eight decimal digits of n (below 10^8) as eight characters in memory
// order. The two halves of four digits go into the two 32-bit lanes of one
// word, each lane is split into two pairs of 16 bits and each pair into
// two bytes, all lanes at once: q = v * 10486 >> 20 is v / 100 for every
// v below 10^4, and w * 103 >> 10 is w / 10 for every w below 100, and no
// product reaches the next lane (a unit test writes every lane value).
static std::uint64_t eight_digits(std::uint32_t n) {
  constexpr std::uint64_t LANE_LOW_7 = 0x0000007F0000007Fu;
  constexpr std::uint64_t LANE_LOW_4 = 0x000F000F000F000Fu;
  constexpr std::uint64_t ZEROS = 0x3030303030303030u;
  std::uint64_t upper = n / 10000u;
  std::uint64_t x = upper | (std::uint64_t{ n - upper * 10000u } << 32);
  std::uint64_t hundreds = ((x * 10486u) >> 20) & LANE_LOW_7;
  x = hundreds | ((x - hundreds * 100u) << 16);
  std::uint64_t tens = ((x * 103u) >> 10) & LANE_LOW_4;
  x = tens | ((x - tens * 10u) << 8);
  x |= ZEROS;
  if constexpr (std::endian::native == std::endian::big) {
    x = __builtin_bswap64(x);
  }
  return x;
}

std::size_t format_number_field(double value, char* out) {
  const std::uint64_t bits = bits_of(value);
  const bool negative = (bits & SIGN_MASK) != 0;
  const unsigned exponent_field = static_cast<unsigned>(bits >> 52) & 0x7FF;
  const std::uint64_t fraction = bits & FRACTION_MASK;
  if (exponent_field == 0x7FF) {
    const char* word = fraction != 0 ? (negative ? "-NAN" : "+NAN")
                                     : (negative ? "-INF" : "+INF");
    std::memcpy(out, word, 4);
    return 4;
  }
  char* p = out;
  if (negative) {
    *p++ = '-';
  }
  // m * 2^e with m in [2^63, 2^64): the hidden bit on top of a normal
  // value's fraction, a subnormal's fraction shifted up to it.
  std::uint64_t m;
  int e;
  if (exponent_field != 0) {
    m = (fraction << 11) | HALF;
    e = static_cast<int>(exponent_field) - 1086;
  } else if (fraction != 0) {
    int shift = __builtin_clzll(fraction);
    m = fraction << shift;
    e = -1074 - shift;
  } else {
    std::memcpy(p, "0.0000000000e+00", 16);
    return static_cast<std::size_t>(p + 16 - out);
  }
  int k;
  std::uint64_t digits;
  if (!round_to_eleven_digits(m, e, &k, &digits)) {
    // to_chars rounds the exact binary value correctly, ties to even, and
    // writes the same layout.
    std::to_chars_result result =
        std::to_chars(out, out + NUMBER_FIELD_MAX, value,
                      std::chars_format::scientific, FRACTION_DIGITS);
    return static_cast<std::size_t>(result.ptr - out);
  }
  // digits = D dd dddddddd: the leading digit, the point, a pair and
  // eight digits.
  auto leading = static_cast<std::uint32_t>(digits / TEN_TO_8);  // 100..999
  auto last_eight = static_cast<std::uint32_t>(digits - leading * TEN_TO_8);
  std::memcpy(p, LEADING.text[leading], 4);
  std::uint64_t eight = eight_digits(last_eight);
  std::memcpy(p + 4, &eight, 8);
  p += 12;
  if (k >= -99 && k <= 99) {
    std::memcpy(p, EXPONENTS.text[k + 99], 4);
    return static_cast<std::size_t>(p + 4 - out);
  }
  // Three digits: 100 .. 324.
  unsigned magnitude = static_cast<unsigned>(k < 0 ? -k : k);
  p[0] = 'e';
  p[1] = k < 0 ? '-' : '+';
  p[2] = static_cast<char>('0' + magnitude / 100);
  std::memcpy(p + 3, DIGIT_PAIRS + 2 * (magnitude % 100), 2);
  return static_cast<std::size_t>(p + 5 - out);
}

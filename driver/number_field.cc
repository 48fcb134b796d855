// Number field of the data file: a double in exponent notation with eleven
// significant digits, or one of four words for the values that are not
// finite.
//
// The digits come from one multiplication: for v = m * 2^e2 and the
// decimal exponent k of v, d = v * 10^(10-k) lies in [10^10, 10^11), and
// its integer part and fraction are read off m * T, where T is 10^(10-k)
// truncated to 64 bits. T's relative error is below 2^-63, so d (below
// 2^37) is known from below to within 2^-19, also after the one correction
// of the exponent estimate: the rounding to nearest is certain unless the
// fraction lies within 2^-19 of one half. Exactly those values, about one
// in 2^18 and the exact ties among them, go to std::to_chars, which is
// exact but slower.
#include "driver/driver.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "arith/arith.h"

namespace {

struct power_of_ten {
  std::uint64_t significand;
  std::int16_t exponent;
};

}  // namespace

static constexpr int POWER_LOW = -299;
static constexpr int POWER_HIGH = 335;
static const power_of_ten POWERS[] = {
#include "driver/power_table.inc"
};
static_assert(sizeof POWERS / sizeof POWERS[0] == POWER_HIGH - POWER_LOW + 1,
              "one entry per power of ten");

// Digits after the point: eleven significant digits in all.
static constexpr int FRACTION_DIGITS = 10;
static constexpr std::uint64_t TEN_TO_10 = 10000000000u;
static constexpr std::uint64_t TEN_TO_11 = 100000000000u;
static constexpr std::uint64_t HALF = std::uint64_t{ 1 } << 63;
// Fraction values this close below one half (2^-19) may be a tie.
static constexpr std::uint64_t TIE_WINDOW = std::uint64_t{ 1 } << 45;
// ceil(2^32 / 10^4): multiplying a 5-digit number by it gives its value
// divided by 10^4 in 32.32 fixed point.
static constexpr std::uint64_t FRACTION_OF_10_TO_4 = 429497u;

static const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "7475767778798081828384858687888990919293949596979899";

// floor(e * log10(2)), exact for |e| <= 1650.
static int floor_log10_of_power_of_two(int e) {
  return (e * 78913) >> 18;
}

// The 11 correctly rounded digits of m * 2^e2 (m > 0) as an integer in
// [10^10, 10^11), with *k its decimal exponent (on entry an estimate that
// is right or one too large). Returns false when the fast path cannot
// decide.
static bool round_to_eleven_digits(std::uint64_t m, int e2, int* k,
                                   std::uint64_t* digits) {
  int n = FRACTION_DIGITS - *k;
  if (n < POWER_LOW || n > POWER_HIGH) {
    return false;
  }
  const power_of_ten& t = POWERS[n - POWER_LOW];
  // 10^n is at least t.significand * 2^t.exponent, below by less than one
  // part in 2^63; d = v * 10^n is approximated by product * 2^-s, exactly
  // computed, from below.
  unsigned __int128 product = static_cast<unsigned __int128>(m) * t.significand;
  int s = -(e2 + t.exponent);
  if (s < 1 || s > 127) {
    return false;
  }
  std::uint64_t whole = static_cast<std::uint64_t>(product >> s);
  // The fraction below the integer part, as the top bits of 64.
  auto fraction = static_cast<std::uint64_t>((product << (128 - s)) >> 64);
  if (whole < TEN_TO_10) {
    // The estimate was one too large: scale the approximation by ten,
    // exactly on the bits kept.
    unsigned __int128 scaled = static_cast<unsigned __int128>(fraction) * 10;
    whole = whole * 10 + static_cast<std::uint64_t>(scaled >> 64);
    fraction = static_cast<std::uint64_t>(scaled);
    --*k;
  }
  if (whole >= TEN_TO_11 || whole < TEN_TO_10) {
    return false;  // cannot happen for a correct estimate; be safe
  }
  // d lies above the approximation by less than 10 * 2^40 * 2^-63, below
  // 2^-19: a fraction above one half is certain, one well below it too.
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

static char* write_two_digits(char* p, unsigned value) {
  std::memcpy(p, DIGIT_PAIRS + 2 * value, 2);
  return p + 2;
}

// Writes the five digits of n (below 10^5) at p. y = n * ceil(2^32 / 10^4)
// holds n / 10^4 in 32.32 fixed point: its integer part is the first
// digit, and each multiplication of the fraction by 100 brings the next
// pair into the integer part. The rounding-up error never reaches the next
// integer for any n below 10^5 (a unit test writes them all).
[[gnu::always_inline]] static inline char* write_five_digits(char* p,
                                                             std::uint32_t n) {
  constexpr std::uint64_t LOW_32 = 0xFFFFFFFFu;
  std::uint64_t y = std::uint64_t{ n } * FRACTION_OF_10_TO_4;
  *p++ = static_cast<char>('0' + (y >> 32));
  y = (y & LOW_32) * 100;
  std::memcpy(p, DIGIT_PAIRS + 2 * (y >> 32), 2);
  y = (y & LOW_32) * 100;
  std::memcpy(p + 2, DIGIT_PAIRS + 2 * (y >> 32), 2);
  return p + 4;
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
  if (exponent_field == 0 && fraction == 0) {
    std::memcpy(p, "0.0000000000e+00", 16);
    return static_cast<std::size_t>(p + 16 - out);
  }
  std::uint64_t m =
      exponent_field == 0 ? fraction : fraction | (std::uint64_t{ 1 } << 52);
  int e2 =
      exponent_field == 0 ? -1074 : static_cast<int>(exponent_field) - 1075;
  // With 2^E <= v < 2^(E+1), floor(log10(2^(E+1))) is v's decimal exponent
  // or one more.
  int k = floor_log10_of_power_of_two(e2 + 64 - __builtin_clzll(m));
  std::uint64_t digits;
  if (!round_to_eleven_digits(m, e2, &k, &digits)) {
    // to_chars rounds the exact binary value correctly, ties to even, and
    // writes the same layout.
    std::to_chars_result result =
        std::to_chars(out, out + NUMBER_FIELD_MAX, value,
                      std::chars_format::scientific, FRACTION_DIGITS);
    return static_cast<std::size_t>(result.ptr - out);
  }
  // digits = D dddddddddd: the leading digit, the point, ten digits.
  std::uint64_t first = digits / TEN_TO_10;
  *p++ = static_cast<char>('0' + first);
  *p++ = '.';
  std::uint64_t rest = digits - first * TEN_TO_10;
  std::uint64_t upper_half = rest / 100000u;
  p = write_five_digits(p, static_cast<std::uint32_t>(upper_half));
  p = write_five_digits(
      p, static_cast<std::uint32_t>(rest - upper_half * 100000u));
  *p++ = 'e';
  unsigned magnitude;
  if (k < 0) {
    *p++ = '-';
    magnitude = static_cast<unsigned>(-k);
  } else {
    *p++ = '+';
    magnitude = static_cast<unsigned>(k);
  }
  if (magnitude >= 100) {
    *p++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  p = write_two_digits(p, magnitude);
  return static_cast<std::size_t>(p - out);
}

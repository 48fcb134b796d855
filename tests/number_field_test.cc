// Number field of the data file: the categories of a shortest-digits
// formatter's test suite, then a differential sweep against C's "%.10e"
// (an independent implementation on this machine).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arith/ieee.h"
#include "driver/driver.h"
#include "tests/harness.h"

namespace {

std::string field(double value) {
  char text[NUMBER_FIELD_MAX + 1];
  std::size_t length = format_number_field(value, text);
  EXPECT_LE(length, NUMBER_FIELD_MAX);
  return std::string(text, length);
}

double ieee(bool negative, unsigned exponent_field, std::uint64_t fraction) {
  return double_of_bits((negative ? SIGN_MASK : 0) |
                        (std::uint64_t{ exponent_field } << 52) | fraction);
}

}  // namespace

namespace {

// The formatter's multipliers, one per binary exponent e = -1137 .. 960.
const std::uint64_t SCALES[] = {
#include "driver/power_table.inc"
};
constexpr int SCALE_LOW = -1137;

// A nonnegative integer of any size, 32-bit limbs from the lowest: just
// enough to check the table with exact arithmetic.
struct big {
  std::vector<std::uint32_t> limbs;

  explicit big(std::uint64_t value) {
    limbs = { static_cast<std::uint32_t>(value),
              static_cast<std::uint32_t>(value >> 32) };
  }
  big& times(std::uint64_t factor) {
    std::vector<std::uint32_t> product(limbs.size() + 2, 0);
    for (int half = 0; half < 2; ++half) {
      std::uint64_t f = half == 0 ? factor & 0xFFFFFFFFu : factor >> 32;
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < limbs.size(); ++i) {
        std::uint64_t t = limbs[i] * f + product[i + half] + carry;
        product[i + half] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      for (std::size_t i = limbs.size() + half; carry != 0; ++i) {
        std::uint64_t t = product[i] + carry;
        product[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
    }
    while (product.size() > 1 && product.back() == 0) {
      product.pop_back();
    }
    limbs = product;
    return *this;
  }
  // Multiplies by base^exponent (base 2 or 10), many factors at a time.
  big& times_power(std::uint64_t base, int exponent) {
    const int per_step = base == 2 ? 63 : 19;  // 2^63, 10^19 fit 64 bits
    while (exponent > 0) {
      int n = std::min(exponent, per_step);
      std::uint64_t factor = 1;
      for (int i = 0; i < n; ++i) {
        factor *= base;
      }
      times(factor);
      exponent -= n;
    }
    return *this;
  }
  // -1, 0 or 1 as this is below, equal to or above other.
  int compare(const big& other) const {
    std::size_t n = std::max(limbs.size(), other.limbs.size());
    for (std::size_t i = n; i-- > 0;) {
      std::uint32_t a = i < limbs.size() ? limbs[i] : 0;
      std::uint32_t b = i < other.limbs.size() ? other.limbs[i] : 0;
      if (a != b) {
        return a < b ? -1 : 1;
      }
    }
    return 0;
  }
};

// value * 10^ten * 2^two, with the negative powers moved to the other side:
// the numerator and the denominator as integers.
std::pair<big, big> scaled(std::uint64_t value, int ten, int two) {
  big top(value);
  big bottom(1);
  top.times_power(10, std::max(ten, 0)).times_power(2, std::max(two, 0));
  bottom.times_power(10, std::max(-ten, 0)).times_power(2, std::max(-two, 0));
  return { top, bottom };
}

}  // namespace

TEST(NumberField, EveryMultiplierIsExact) {
  // For every binary exponent e: k is the decimal exponent of 2^(e+64)
  // (10^k <= 2^(e+64) < 10^(k+1)), and the multiplier M is
  // 10^(10-k) * 2^(e+90) truncated (M <= it < M+1), checked here with exact
  // integers, independently of the script that made the table.
  for (int e = SCALE_LOW; e < SCALE_LOW + static_cast<int>(std::size(SCALES));
       ++e) {
    int x = e + 64;
    int k = (x * 78913) >> 18;  // the formatter's estimate
    auto [power_of_ten, power_of_two] = scaled(1, k, -x);
    EXPECT_LE(power_of_ten.compare(power_of_two), 0) << e;  // 10^k <= 2^x
    auto [next_ten, next_two] = scaled(1, k + 1, -x);
    EXPECT_GT(next_ten.compare(next_two), 0) << e;  // 10^(k+1) > 2^x
    std::uint64_t m = SCALES[e - SCALE_LOW];
    // M * 2^-(e+90) * 10^(k-10) <= 1 < (M + 1) * 2^-(e+90) * 10^(k-10)
    auto [low, low_unit] = scaled(m, k - 10, -(e + 90));
    EXPECT_LE(low.compare(low_unit), 0) << e;
    auto [high, high_unit] = scaled(m + 1, k - 10, -(e + 90));
    EXPECT_GT(high.compare(high_unit), 0) << e;
  }
}

TEST(NumberField, Zero) {
  EXPECT_EQ(field(0.0), "0.0000000000e+00");
  EXPECT_EQ(field(-0.0), "-0.0000000000e+00");
}

TEST(NumberField, NonFinite) {
  EXPECT_EQ(field(HUGE_VAL), "+INF");
  EXPECT_EQ(field(-HUGE_VAL), "-INF");
  EXPECT_EQ(field(ieee(false, 0x7FF, std::uint64_t{ 1 } << 51)), "+NAN");
  EXPECT_EQ(field(ieee(true, 0x7FF, std::uint64_t{ 1 } << 51)), "-NAN");
  EXPECT_EQ(field(ieee(false, 0x7FF, 1)), "+NAN");  // signalling payload
  EXPECT_EQ(field(ieee(true, 0x7FF, FRACTION_MASK)), "-NAN");
}

TEST(NumberField, Examples) {
  EXPECT_EQ(field(1.0), "1.0000000000e+00");
  EXPECT_EQ(field(0.1), "1.0000000000e-01");
  EXPECT_EQ(field(-2.5), "-2.5000000000e+00");
  EXPECT_EQ(field(123456.789), "1.2345678900e+05");
  EXPECT_EQ(field(1e-300), "1.0000000000e-300");
  EXPECT_EQ(field(1.3877787807814457e-16), "1.3877787808e-16");
}

TEST(NumberField, MinMax) {
  EXPECT_EQ(field(0x1p-1074), "4.9406564584e-324");
  EXPECT_EQ(field(-0x1p-1074), "-4.9406564584e-324");
  EXPECT_EQ(field(0x1p-1022), "2.2250738585e-308");
  EXPECT_EQ(field(LARGEST_FINITE), "1.7976931349e+308");
  EXPECT_EQ(field(-LARGEST_FINITE), "-1.7976931349e+308");
}

TEST(NumberField, AllPowersOfTen) {
  for (int n = -323; n <= 308; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", n);
    double value = std::strtod(text, nullptr);
    char expected[32];
    std::snprintf(expected, sizeof expected, "1.0000000000e%c%02d",
                  n < 0 ? '-' : '+', n < 0 ? -n : n);
    if (n >= -307) {  // below, the subnormals keep fewer than 11 digits
      EXPECT_EQ(field(value), expected) << n;
    }
    EXPECT_EQ(field(value), printf_field(value)) << n;
  }
}

TEST(NumberField, RoundToEven) {
  // Each value has exactly twelve significant digits, the last a 5: an
  // exact tie between two 11-digit results, won by the even one.
  EXPECT_EQ(field(1.0 / 65536), "1.5258789062e-05");  // 1.52587890625e-05
  EXPECT_EQ(field(0x1p-17), "7.6293945312e-06");      // 7.62939453125e-06
  EXPECT_EQ(field(3.0 / 65536), "4.5776367188e-05");  // 4.57763671875e-05
  EXPECT_EQ(field(12345678901.5), "1.2345678902e+10");
  EXPECT_EQ(field(12345678902.5), "1.2345678902e+10");
  EXPECT_EQ(field(-12345678902.5), "-1.2345678902e+10");
}

TEST(NumberField, NonRoundToEvenScenarios) {
  double tie = 1.0 / 65536;
  EXPECT_EQ(field(std::nextafter(tie, 1.0)), "1.5258789063e-05");
  EXPECT_EQ(field(std::nextafter(tie, 0.0)), "1.5258789062e-05");
}

TEST(NumberField, Carrying) {
  EXPECT_EQ(field(9.99999999996), "1.0000000000e+01");
  EXPECT_EQ(field(9.99999999994), "9.9999999999e+00");
  EXPECT_EQ(field(-99999999999.7), "-1.0000000000e+11");
  EXPECT_EQ(field(9.999999999951e-100), "1.0000000000e-99");
  EXPECT_EQ(field(9.99999999996e99), "1.0000000000e+100");
}

TEST(NumberField, ExponentWidth) {
  EXPECT_EQ(field(1e99), "1.0000000000e+99");
  EXPECT_EQ(field(1e100), "1.0000000000e+100");
  EXPECT_EQ(field(1e-99), "1.0000000000e-99");
  EXPECT_EQ(field(1e-100), "1.0000000000e-100");
  EXPECT_EQ(field(1e9), "1.0000000000e+09");
  EXPECT_EQ(field(1e-9), "1.0000000000e-09");
}

TEST(NumberField, EveryDigitGroup) {
  // The digits are written as the leading three (a digit and a pair) and
  // the last eight, whose two halves of four are worked on side by side:
  // every value of each group, beside other values in the other half, in
  // integers that the field shows exactly.
  for (std::uint32_t n = 0; n < 10000; ++n) {
    for (double value : { 1e10 + n, 1e10 + n * 1e4, 1e10 + n * 1e4 + (9999 - n),
                          9e10 + (n * 7919 % 10000) * 1e4 + n }) {
      ASSERT_EQ(field(value), printf_field(value)) << n;
    }
  }
  for (std::uint32_t leading = 100; leading < 1000; ++leading) {
    for (double value : { leading * 1e8, leading * 1e8 + 99999999 }) {
      ASSERT_EQ(field(value), printf_field(value)) << leading;
    }
  }
}

TEST(NumberField, AgreesWithPrintfOnRandomBits) {
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 1000000; ++i) {
    double value = double_of_bits(random());
    if (is_non_finite(value)) {
      continue;
    }
    ASSERT_EQ(field(value), printf_field(value)) << std::hexfloat << value;
  }
}

TEST(NumberField, AgreesWithPrintfOnEveryBinaryExponent) {
  std::mt19937_64 random(7);
  for (unsigned exponent = 0; exponent < 0x7FF; ++exponent) {
    for (std::uint64_t fraction :
         { std::uint64_t{ 0 }, std::uint64_t{ 1 }, FRACTION_MASK,
           FRACTION_MASK >> 1, random() & FRACTION_MASK }) {
      for (bool negative : { false, true }) {
        double value = ieee(negative, exponent, fraction);
        ASSERT_EQ(field(value), printf_field(value)) << std::hexfloat << value;
      }
    }
  }
}

TEST(NumberField, AgreesWithPrintfOnExactTies) {
  // An exact tie is (2D+1)/2 * 10^(k-10) with D of 11 digits, that is
  // j * 5^(k-10) * 2^(k-11) for an odd j = 2D+1 in (2*10^10, 2*10^11). It
  // is a double when the odd factor fits 53 bits: for k >= 10 that is
  // j * 5^(k-10) (so k <= 16); for k < 10, j must be a multiple of
  // 5^(10-k), j = o * 5^(10-k), which leaves o * 2^(k-11) (so k >= -5).
  // Each k is enumerated in full where that is small, otherwise sampled,
  // with both neighbours of each tie.
  std::mt19937_64 random(5);
  const std::uint64_t j_low = 20000000001u;
  const std::uint64_t j_high = 199999999999u;
  auto check_around = [](double tie) {
    for (double v :
         { std::nextafter(tie, 0.0), tie, std::nextafter(tie, HUGE_VAL) }) {
      ASSERT_EQ(field(v), printf_field(v)) << std::hexfloat << v;
      ASSERT_EQ(field(-v), printf_field(-v)) << std::hexfloat << -v;
    }
  };
  for (int k = -5; k <= 16; ++k) {
    std::uint64_t five = 1;
    for (int i = 0; i < (k < 10 ? 10 - k : k - 10); ++i) {
      five *= 5;
    }
    for (int i = 0; i < 4000; ++i) {
      double tie;
      if (k >= 10) {
        std::uint64_t j = (j_low + random() % (j_high - j_low)) | 1;
        tie = std::ldexp(static_cast<double>(j * five), k - 11);
      } else {
        std::uint64_t o_low = (j_low + five - 1) / five;
        std::uint64_t o_count = j_high / five - o_low + 1;
        std::uint64_t o =
            o_low + (o_count <= 4000 ? static_cast<std::uint64_t>(i)
                                     : random() % o_count);
        if (o * five > j_high) {
          break;
        }
        if (o % 2 == 0) {
          continue;
        }
        tie = std::ldexp(static_cast<double>(o), k - 11);
      }
      check_around(tie);
    }
  }
}

TEST(NumberField, AgreesWithPrintfOnSubnormals) {
  std::mt19937_64 random(3);
  for (std::uint64_t fraction = 1; fraction < 5000; ++fraction) {
    double value = ieee(false, 0, fraction);
    ASSERT_EQ(field(value), printf_field(value)) << fraction;
  }
  for (int i = 0; i < 100000; ++i) {
    double value = ieee(true, 0, random() & FRACTION_MASK);
    ASSERT_EQ(field(value), printf_field(value)) << std::hexfloat << value;
  }
}

TEST(NumberField, AgreesWithPrintfOnEverySubnormalExponent) {
  // A subnormal's leading one can stand at any of the 52 fraction bits:
  // each position is its own binary exponent, with its own multiplier.
  std::mt19937_64 random(13);
  for (int top = 0; top < 52; ++top) {
    std::uint64_t leading = std::uint64_t{ 1 } << top;
    for (int i = 0; i < 200; ++i) {
      std::uint64_t fraction =
          leading | (i < 2 ? (i == 0 ? 0 : leading - 1) : random() % leading);
      for (bool negative : { false, true }) {
        double value = ieee(negative, 0, fraction);
        ASSERT_EQ(field(value), printf_field(value)) << std::hexfloat << value;
      }
    }
  }
}

TEST(NumberField, AgreesWithPrintfNearDecimalTies) {
  // Values halfway between two 11-digit decimals, and their neighbours:
  // where a formatter that rounds twice goes wrong.
  std::mt19937_64 random(11);
  std::uniform_int_distribution<long long> digits(10000000000LL, 99999999999LL);
  std::uniform_int_distribution<int> exponents(-320, 295);
  for (int i = 0; i < 20000; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld5e%d", digits(random),
                  exponents(random));
    double value = std::strtod(text, nullptr);
    for (double v : { std::nextafter(value, 0.0), value,
                      std::nextafter(value, HUGE_VAL) }) {
      ASSERT_EQ(field(v), printf_field(v)) << text;
    }
  }
}

// A line whose Y has the bits of its X repeats the X field's text, copied
// in two fixed moves: every length of field, and a Y that only looks the
// same (-0 beside +0, another NaN).
TEST(NumberField, DataLineRepeatsTheField) {
  const double values[] = { 0.0,    -0.0,    1.5,      -1.5,     1e100,
                            -1e100, 1e-300, -1e-300,   HUGE_VAL, -HUGE_VAL,
                            double_of_bits(0x7FF8000000000000u),
                            0x1p-1074, -LARGEST_FINITE };
  for (double x : values) {
    for (double y : values) {
      char line[DATA_LINE_MAX + 8];
      std::memset(line, '#', sizeof line);
      std::size_t length = format_data_line(x, y, line);
      std::string expected = field(x) + " " + field(y) + "\r\n";
      ASSERT_EQ(std::string(line, length), expected);
      ASSERT_EQ(line[length], '#');  // nothing written past the line
    }
  }
}

// The software 64-bit-significand format against the x87 unit's long
// double, on x86-64 where both exist: products, reciprocals, the rounding
// to a double (subnormals and the edge of the range included) and the
// whole direct path of '^', bit for bit on seeded random operands and on
// the cases built to sit on a tie; and the exponential path's decision
// computed in doubles, against the x87 unit's, within its stated distance.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "arith/arith.h"
#include "arith/wide_number.h"
#include "expr/operations.h"
#include "platform/exit_status.h"
#include "tests/harness.h"

namespace {

// Direct-path powers per shard; the shards run in parallel under CTest.
constexpr int POWERS_PER_SHARD = 1250000;
constexpr int SHARD_COUNT = 8;

constexpr bool X87 = std::numeric_limits<long double>::digits == 64;

long double long_double_of(wide_number w) {
  long double v = std::ldexp(static_cast<long double>(w.significand),
                             w.exponent - 63);
  return w.negative ? -v : v;
}

// The same value taken apart again (it is exact: 64 bits).
wide_number wide_of_long_double(long double v) {
  int exponent = 0;
  long double fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1)
  auto significand =
      static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return { significand, exponent - 1, std::signbit(v) };
}

bool same(wide_number a, wide_number b) {
  return a.significand == b.significand && a.exponent == b.exponent &&
         a.negative == b.negative;
}

wide_number random_wide(std::mt19937_64& random, int low, int high) {
  std::uint64_t significand = random() | (std::uint64_t{ 1 } << 63);
  // Often few significant bits, so that ties and carries come up.
  if (random() % 4 == 0) {
    significand &= ~((std::uint64_t{ 1 } << (random() % 63)) - 1);
  }
  int exponent = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  return { significand, exponent, (random() & 1) != 0 };
}

// The magnitude of x^y by the x87 unit's direct path, to leave out the
// results that overflow (they end the run on either path).
long double x87_power(double x, std::uint64_t magnitude, bool negative, int k) {
  long double r = x;
  for (int bit = k - 1; bit >= 0; --bit) {
    r = r * r;
    if ((magnitude >> bit) & 1u) {
      r = r * x;
    }
  }
  return negative ? 1.0L / r : r;
}

class WideNumber : public checked_arithmetic {};

class WidePowers : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_F(WideNumber, ProductsAndReciprocalsAsX87) {
  if (!X87) {
    GTEST_SKIP() << "no x87 unit to compare with";
  }
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 2000000; ++i) {
    wide_number a = random_wide(random, -2000, 2000);
    wide_number b = random_wide(random, -2000, 2000);
    wide_number product = wide_product(a, b);
    wide_number x87 = wide_of_long_double(long_double_of(a) * long_double_of(b));
    ASSERT_TRUE(same(product, x87)) << std::hex << a.significand << " * "
                                    << b.significand;
    wide_number reciprocal = wide_reciprocal(a);
    wide_number x87_reciprocal = wide_of_long_double(1.0L / long_double_of(a));
    ASSERT_TRUE(same(reciprocal, x87_reciprocal)) << std::hex << a.significand;
  }
}

// Products whose dropped half is exactly a half: the lowest set bits of
// the two significands add up to bit 63 or 62 of the product.
TEST_F(WideNumber, ProductTiesGoToEven) {
  if (!X87) {
    GTEST_SKIP() << "no x87 unit to compare with";
  }
  std::mt19937_64 random(7);
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    unsigned low_a = static_cast<unsigned>(random() % 63);
    unsigned low_b = static_cast<unsigned>((62 + random() % 2) - low_a);
    if (low_b > 62) {
      continue;
    }
    auto pattern = [&](unsigned low) {
      std::uint64_t s = (random() | (std::uint64_t{ 1 } << 63));
      s &= ~((std::uint64_t{ 1 } << low) - 1);
      return s | (std::uint64_t{ 1 } << low);
    };
    wide_number a = { pattern(low_a), static_cast<int>(random() % 100), false };
    wide_number b = { pattern(low_b), -static_cast<int>(random() % 100), true };
    unsigned __int128 p = static_cast<unsigned __int128>(a.significand) * b.significand;
    std::uint64_t rest = (p >> 127) ? static_cast<std::uint64_t>(p)
                                    : static_cast<std::uint64_t>(p) << 1;
    ties += rest == std::uint64_t{ 1 } << 63;
    ASSERT_TRUE(same(wide_product(a, b),
                     wide_of_long_double(long_double_of(a) * long_double_of(b))));
  }
  EXPECT_GT(ties, 10000);
}

// The rounding to a double, across the subnormals and up to the edge of
// the range, with ties at the place that is kept.
TEST_F(WideNumber, RoundingToDoubleAsX87) {
  if (!X87) {
    GTEST_SKIP() << "no x87 unit to compare with";
  }
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000000; ++i) {
    wide_number w = random_wide(random, -1140, 1023);
    if (i % 3 == 0) {  // a tie at the kept place
      int drop = w.exponent >= -1022 ? 11 : -1011 - w.exponent;
      if (drop < 64) {
        w.significand &= ~((std::uint64_t{ 1 } << drop) - 1);
        w.significand |= std::uint64_t{ 1 } << (drop - 1);
        w.significand |= std::uint64_t{ 1 } << 63;
      }
    }
    long double v = long_double_of(w);
    if (std::fabs(v) >= DOUBLE_OVERFLOW_EDGE) {
      continue;  // ends the run on either path
    }
    ASSERT_EQ(bits_of(double_of_wide(w)), bits_of(narrow_to_double(v)))
        << std::hex << w.significand << " " << std::dec << w.exponent;
  }
  // Just below the edge: the largest double.
  wide_number below = { ~std::uint64_t{ 0 } << 11 | (std::uint64_t{ 1 } << 9),
                        1023, false };
  EXPECT_EQ(double_of_wide(below), LARGEST_FINITE);
}

TEST(WideNumberDeath, EdgeOfTheRangeOverflows) {
  // The midpoint between the largest double and 2^1024 rounds to 2^1024.
  wide_number edge = { ~std::uint64_t{ 0 } << 10, 1023, false };
  EXPECT_EXIT(double_of_wide(edge), ::testing::ExitedWithCode(STATUS_ABNORMAL),
              "Floating point error: Overflow");
}

// The whole direct path, x^y for whole y with 1 <= |y| < 4096 and x within
// its range test, as raise_to_power() takes it with the x87 unit.
TEST_P(WidePowers, DirectPathAsX87) {
  if (!X87) {
    GTEST_SKIP() << "no x87 unit to compare with";
  }
  enable_arithmetic_exceptions();
  std::mt19937_64 random(1000003u * static_cast<unsigned>(GetParam() + 1));
  int subnormal = 0;
  for (int i = 0; i < POWERS_PER_SHARD; ++i) {
    int k = static_cast<int>(random() % 12);
    std::uint64_t magnitude =
        (std::uint64_t{ 1 } << k) | (random() & ((std::uint64_t{ 1 } << k) - 1));
    bool negative_y = (random() & 1) != 0;
    // L, in sixteenths, within [-2^(13-k), 2^(13-k)).
    int limit = 1 << (13 - k);
    int sixteenths = -limit + static_cast<int>(random() % static_cast<unsigned>(2 * limit));
    int exponent = sixteenths >> 4;  // floor division
    std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                         (static_cast<std::uint64_t>(sixteenths & 15) << 48) |
                         (random() & ((std::uint64_t{ 1 } << 48) - 1));
    if (random() & 1) {
      bits |= SIGN_MASK;
    }
    double x = double_of_bits(bits);
    long double r = x87_power(x, magnitude, negative_y, k);
    if (std::fabs(r) >= DOUBLE_OVERFLOW_EDGE) {
      continue;
    }
    double y = static_cast<double>(magnitude) * (negative_y ? -1.0 : 1.0);
    double expected = raise_to_power(x, y);
    double ours = power_by_wide_multiplication(x, magnitude, negative_y, k);
    ASSERT_EQ(bits_of(ours), bits_of(expected))
        << std::hexfloat << x << " ^ " << std::defaultfloat << y;
    subnormal += is_zero_or_subnormal(expected);
  }
  EXPECT_GT(subnormal, 0);
  std::fesetenv(FE_DFL_ENV);
}

INSTANTIATE_TEST_SUITE_P(Seeded, WidePowers, ::testing::Range(0, SHARD_COUNT));

// Where long double is no x87 format, t = y ln x is computed in doubles:
// within 2^-40 of the x87 unit's near the limit 709.78125, so the two can
// decide differently only for t within 2^-40 of it.
TEST(WideExponentOfPower, InDoublesNearTheLimit) {
  if (!X87) {
    GTEST_SKIP() << "no x87 unit to compare with";
  }
  constexpr long double DISTANCE = 0x1p-40L;
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> spread(-1e-9, 1e-9);
  std::uniform_real_distribution<double> base_exponent(-1074.0, 1023.0);
  for (int i = 0; i < 1000000; ++i) {
    double x = std::exp2(base_exponent(random));
    if (!(x > 0) || is_zero_or_subnormal(x) || x == 1.0) {
      continue;
    }
    double limit = (random() & 1) ? 709.78125 : -709.78125;
    double y = limit / std::log(x) * (1 + spread(random));
    long double x87 = static_cast<long double>(y) * logl(x);
    // As computed where long double is no x87 format: scaled by 2^-512,
    // exactly, so that it cannot overflow.
    double in_doubles = (y * 0x1p-512) * std::log(x) * 0x1p512;
    ASSERT_LT(std::fabs(static_cast<long double>(in_doubles) - x87), DISTANCE)
        << std::hexfloat << x << " " << y;
    int side87 = power_leaves_doubles(x, y);
    int side = in_doubles >= 709.78125 ? 1 : in_doubles <= -709.78125 ? -1 : 0;
    if (std::fabs(std::fabs(x87) - 709.78125L) >= DISTANCE) {
      ASSERT_EQ(side, side87) << std::hexfloat << x << " " << y;
    }
  }
}

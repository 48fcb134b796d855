// The software 64-bit-significand format against the x87 unit's long
// double, on x86-64 where both exist: products, reciprocals, the rounding
// to a double (subnormals and the edge of the range included) and the
// whole direct path of '^', bit for bit on seeded random operands and on
// the cases built to sit on a tie; and the exponential path's decision,
// computed on the integers near its limits, against pairs worked out
// beforehand and against long double's logl.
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

// The exponential path's decision, t = y ln x against +-709.78125, which
// is made on the integers near the limits (log_product_side), against
// pairs worked out with 60 decimal digits: for the best of 20,000 bases of
// each range, the y whose t lies nearest the limit (within 10^-17 of it,
// closer than the x87 format's 64 bits can tell), and the doubles on
// either side of that y (tools/make_power_limit_cases.py prints them).
struct power_limit_case {
  double x;
  double y;
  int side;
};

// clang-format off
const power_limit_case POWER_LIMIT_CASES[] = {
  { 0x1.00000002a714bp+0, 0x1.0b92ce13d99bfp+40, 0 },  // |t| - limit -1.51e-13; x just above 1
  { 0x1.00000002a714bp+0, 0x1.0b92ce13d99c0p+40, 1 },  // |t| - limit 1.75e-18; x just above 1
  { 0x1.00000002a714bp+0, 0x1.0b92ce13d99c1p+40, 1 },  // |t| - limit 1.51e-13; x just above 1
  { 0x1.0000000172198p+0, -0x1.eaf5b01c5758cp+40, -1 },  // |t| - limit 8.22e-14; x just above 1
  { 0x1.0000000172198p+0, -0x1.eaf5b01c5758bp+40, -1 },  // |t| - limit 1.96e-19; x just above 1
  { 0x1.0000000172198p+0, -0x1.eaf5b01c5758ap+40, 0 },  // |t| - limit -8.22e-14; x just above 1
  { 0x1.fffffffcf22aep-1, -0x1.d0d0cf352fdb3p+40, 1 },  // |t| - limit 8.68e-14; x just below 1
  { 0x1.fffffffcf22aep-1, -0x1.d0d0cf352fdb2p+40, 0 },  // |t| - limit -9.76e-18; x just below 1
  { 0x1.fffffffcf22aep-1, -0x1.d0d0cf352fdb1p+40, 0 },  // |t| - limit -8.68e-14; x just below 1
  { 0x1.fffffff98926dp-1, 0x1.b7343813ed7cap+39, 0 },  // |t| - limit -9.19e-14; x just below 1
  { 0x1.fffffff98926dp-1, 0x1.b7343813ed7cbp+39, 0 },  // |t| - limit -9.68e-19; x just below 1
  { 0x1.fffffff98926dp-1, 0x1.b7343813ed7ccp+39, -1 },  // |t| - limit 9.19e-14; x just below 1
  { 0x1.8c50e3b31a2dap-1, -0x1.5a6b9301f4d41p+11, 1 },  // |t| - limit 1.16e-13; x in [sqrt(1/2), sqrt(2))
  { 0x1.8c50e3b31a2dap-1, -0x1.5a6b9301f4d40p+11, 0 },  // |t| - limit -3.93e-18; x in [sqrt(1/2), sqrt(2))
  { 0x1.8c50e3b31a2dap-1, -0x1.5a6b9301f4d3fp+11, 0 },  // |t| - limit -1.16e-13; x in [sqrt(1/2), sqrt(2))
  { 0x1.4b3dea446e406p+0, -0x1.58532b88e5502p+11, -1 },  // |t| - limit 1.17e-13; x in [sqrt(1/2), sqrt(2))
  { 0x1.4b3dea446e406p+0, -0x1.58532b88e5501p+11, 0 },  // |t| - limit -4.58e-18; x in [sqrt(1/2), sqrt(2))
  { 0x1.4b3dea446e406p+0, -0x1.58532b88e5500p+11, 0 },  // |t| - limit -1.17e-13; x in [sqrt(1/2), sqrt(2))
  { 0x1.53bf474c0b202p+1, 0x1.6b8db6541d5f9p+9, 0 },  // |t| - limit -1.11e-13; x near 2
  { 0x1.53bf474c0b202p+1, 0x1.6b8db6541d5fap+9, 0 },  // |t| - limit -2.02e-18; x near 2
  { 0x1.53bf474c0b202p+1, 0x1.6b8db6541d5fbp+9, 1 },  // |t| - limit 1.11e-13; x near 2
  { 0x1.ee554d13bce26p+0, -0x1.0da9146c557adp+10, -1 },  // |t| - limit 1.50e-13; x near 2
  { 0x1.ee554d13bce26p+0, -0x1.0da9146c557acp+10, -1 },  // |t| - limit 2.58e-18; x near 2
  { 0x1.ee554d13bce26p+0, -0x1.0da9146c557abp+10, 0 },  // |t| - limit -1.50e-13; x near 2
  { 0x1.93fc875712498p+336, 0x1.8554f11660882p+1, 0 },  // |t| - limit -1.04e-13; x large
  { 0x1.93fc875712498p+336, 0x1.8554f11660883p+1, 1 },  // |t| - limit 7.46e-18; x large
  { 0x1.93fc875712498p+336, 0x1.8554f11660884p+1, 1 },  // |t| - limit 1.04e-13; x large
  { 0x1.943a7f68d5cc6p+295, -0x1.bb52112daa43dp+1, -1 },  // |t| - limit 9.10e-14; x large
  { 0x1.943a7f68d5cc6p+295, -0x1.bb52112daa43cp+1, -1 },  // |t| - limit 8.52e-18; x large
  { 0x1.943a7f68d5cc6p+295, -0x1.bb52112daa43bp+1, 0 },  // |t| - limit -9.10e-14; x large
  { 0x1.4c2eea83a859dp-668, -0x1.88a6b8071b754p+0, 1 },  // |t| - limit 1.03e-13; x small
  { 0x1.4c2eea83a859dp-668, -0x1.88a6b8071b753p+0, 0 },  // |t| - limit -9.92e-19; x small
  { 0x1.4c2eea83a859dp-668, -0x1.88a6b8071b752p+0, 0 },  // |t| - limit -1.03e-13; x small
  { 0x1.9634be6ee8325p-874, 0x1.2c29ffe755acap+0, 0 },  // |t| - limit -1.34e-13; x small
  { 0x1.9634be6ee8325p-874, 0x1.2c29ffe755acbp+0, -1 },  // |t| - limit 1.89e-19; x small
  { 0x1.9634be6ee8325p-874, 0x1.2c29ffe755accp+0, -1 },  // |t| - limit 1.34e-13; x small
};
// clang-format on

TEST(WideExponentOfPower, PinnedNearTheLimits) {
  for (const power_limit_case& c : POWER_LIMIT_CASES) {
    EXPECT_EQ(power_leaves_doubles(c.x, c.y), c.side)
        << std::hexfloat << c.x << " ^ " << c.y;
    EXPECT_EQ(log_product_side(c.x, c.y, 709.78125), c.side)
        << std::hexfloat << c.x << " ^ " << c.y;
  }
  // x = 1, and other limits: ln 2 against the doubles on either side of it.
  EXPECT_EQ(log_product_side(1.0, 1e308, 1.0), 0);
  EXPECT_EQ(log_product_side(2.0, 1.0, 0.6931471805599453), 1);  // below ln 2
  EXPECT_EQ(log_product_side(2.0, 1.0, 0.6931471805599454), 0);  // above it
  EXPECT_EQ(log_product_side(0.5, 1.0, 0.6931471805599453), -1);
  EXPECT_EQ(log_product_side(0.5, -1.0, 0.6931471805599454), 0);
  // Far from the limit, also where y ln x leaves the doubles.
  EXPECT_EQ(log_product_side(0x1p-1022, 0x1p1023, 709.78125), -1);
  EXPECT_EQ(log_product_side(0x1.fffffffffffffp1023, -0x1p1023, 709.78125), -1);
  EXPECT_EQ(log_product_side(1.0000000000000002, 0x1p-1000, 709.78125), 0);
  EXPECT_EQ(log_product_side(1.0000000000000002, 0x1p62, 709.78125), 1);
}

// Seeded pairs near the limits against long double's logl, where it can
// tell the side: where its t lies further from the limit than eight units
// of its last place, the decision must be the same. With the x87 format
// (x86-64 Linux and Windows) that is the decision the program made before
// it decided on the integers, so the two can differ only where the x87
// unit's last bits decided. The filter in doubles must never decide
// otherwise than the integers do.
TEST(WideExponentOfPower, NearTheLimitsAsLongDouble) {
  constexpr int DIGITS = std::numeric_limits<long double>::digits;
  if (DIGITS < 64) {
    GTEST_SKIP() << "long double has no more digits than double here";
  }
  const long double resolution = std::ldexp(709.78125L, 3 - DIGITS);
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> base_exponent(-1022.0, 1023.0);
  std::uniform_real_distribution<double> near_one(-40.0, -1.0);
  int told = 0;
  int untold = 0;
  int untold_differing = 0;
  for (int i = 0; i < 200000; ++i) {
    // Bases over every binade, a quarter of them near 1.
    double x = std::exp2(base_exponent(random));
    if (i % 4 == 0) {
      x = 1.0 + ((random() & 1) ? 1.0 : -0.5) * std::exp2(near_one(random));
    }
    if (!(x > 0) || is_zero_or_subnormal(x) || x == 1.0) {
      continue;
    }
    double limit = (random() & 1) ? 709.78125 : -709.78125;
    // The y nearest the limit give or take a few doubles, or one within
    // 2^-30 or 2^-45 of it (the filter's margin is 2^-40).
    double y = limit / std::log(x);
    switch (i % 3) {
    case 0:
      for (int k = static_cast<int>(random() % 7) - 3; k != 0;
           k += k < 0 ? 1 : -1) {
        y = std::nextafter(y, k < 0 ? -INFINITY : INFINITY);
      }
      break;
    case 1:
      y *= 1 + std::ldexp(static_cast<double>(random() % 2001) - 1000, -40);
      break;
    default:
      y *= 1 + std::ldexp(static_cast<double>(random() % 2001) - 1000, -55);
      break;
    }
    int side = power_leaves_doubles(x, y);
    ASSERT_EQ(side, log_product_side(x, y, 709.78125))
        << std::hexfloat << x << " ^ " << y;
    long double t = static_cast<long double>(y) * logl(x);
    int long_side = t >= 709.78125L ? 1 : t <= -709.78125L ? -1 : 0;
    if (std::fabs(std::fabs(t) - 709.78125L) > resolution) {
      ASSERT_EQ(side, long_side) << std::hexfloat << x << " ^ " << y;
      ++told;
    } else {
      ++untold;
      untold_differing += side != long_side;
    }
  }
  EXPECT_GT(told, 190000);
  RecordProperty("untold", untold);
  RecordProperty("untold_differing", untold_differing);
}

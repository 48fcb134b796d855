// zep's number parser (viewer/number_parser.cc): the fields of the data
// files, each read to the bits that the C library's strtod gives.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arith/ieee.h"
#include "tests/harness.h"
#include "viewer/reading.h"

namespace {

struct field_case {
  const char* text;
  bool accepted;
  std::uint64_t bits;  // of the value read
};

TEST(viewer_number_field, ReadsOurFieldsAndMarksTheRest) {
  const std::vector<field_case> cases = {
    { "1.0000000000e+00", true, bits_of(1.0) },
    { "-2.5000000000e+00", true, bits_of(-2.5) },
    { "-0.0000000000e+00", true, bits_of(-0.0) },
    { "1.7976931348e+308", true, bits_of(1.7976931348e308) },
    // Our largest finite value prints beyond the double range.
    { "1.7976931349e+308", true, bits_of(HUGE_VAL) },
    { "-1.7976931349e+308", true, bits_of(-HUGE_VAL) },
    { "4.9406564584e-324", true, 1 },
    { "1e-400", true, bits_of(0.0) },
    { "-1e-400", true, bits_of(-0.0) },
    { "0.0001e-320", true, bits_of(0.0) },
    { "1000e306", true, bits_of(HUGE_VAL) },
    { "1000e305", true, bits_of(1e308) },
    { "0e99999", true, bits_of(0.0) },
    { "+INF", true, bits_of(HUGE_VAL) },
    { "-INF", true, bits_of(-HUGE_VAL) },
    { "inf", true, bits_of(HUGE_VAL) },
    { "+NAN", true, bits_of(POSITIVE_NAN) },
    { "-NAN", true, bits_of(NEGATIVE_NAN) },
    { "+7", true, bits_of(7.0) },
    { ".5", true, bits_of(0.5) },
    { "5.", true, bits_of(5.0) },
    { "", false, 0 },
    { "+", false, 0 },
    { ".", false, 0 },
    { "1e", false, 0 },
    { "1e+", false, 0 },
    { "1.2.3", false, 0 },
    { "0x10", false, 0 },
    { "1,5", false, 0 },
    { "INFINITY", false, 0 },
    { "NaN(1)", false, 0 },
    { "--1", false, 0 },
  };
  for (const field_case& c : cases) {
    double value = 12345;
    bool accepted =
        read_number_field(c.text, c.text + std::strlen(c.text), &value);
    EXPECT_EQ(accepted, c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(bits_of(value), c.bits) << c.text;
    }
  }
}

// The "%.10e" field of v, as kurvex writes it, reads as the C library's
// strtod reads it.
::testing::AssertionResult reads_as_strtod(double v) {
  std::string text = printf_field(v);
  double back = 0;
  if (!read_number_field(text.data(), text.data() + text.size(), &back)) {
    return ::testing::AssertionFailure() << text << " refused";
  }
  if (bits_of(back) != bits_of(std::strtod(text.c_str(), nullptr))) {
    return ::testing::AssertionFailure() << text << " read differently";
  }
  return ::testing::AssertionSuccess();
}

// Chosen values, then random bit patterns, half of them with exponents
// near zero where the short path reads.
TEST(viewer_number_field, ReadsPrintedFieldsAsStrtod) {
  for (double v : { 0.1, -123456.789, 1e-300, 6.02214076e23, DBL_MIN,
                    DBL_TRUE_MIN, 1e22, 9.99999999995e22, 1e-12 }) {
    EXPECT_TRUE(reads_as_strtod(v));
  }
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::uint64_t bits = i % 2 == 0
                             ? state
                             : (state & 0x800FFFFFFFFFFFFFu) |
                                   ((0x3C0u + (state >> 52) % 0x80u) << 52);
    double v = double_of_bits(bits);
    if (!is_non_finite(v)) {
      ASSERT_TRUE(reads_as_strtod(v));
    }
  }
}

}  // namespace

namespace {

// text read as strtod reads it, bit for bit.
::testing::AssertionResult reads_text_as_strtod(const std::string& text) {
  double back = 0;
  if (!read_number_field(text.data(), text.data() + text.size(), &back)) {
    return ::testing::AssertionFailure() << text << " refused";
  }
  double expected = std::strtod(text.c_str(), nullptr);
  if (bits_of(back) != bits_of(expected)) {
    return ::testing::AssertionFailure()
           << text << " read as " << back << ", strtod " << expected;
  }
  return ::testing::AssertionSuccess();
}

// Every decimal exponent a field can have (two and three digits), each
// with random 11-digit mantissas, the smallest and the largest, and both
// signs: the one path for every exponent gives strtod's bits (or leaves
// the field to the general path, which gives them too).
TEST(viewer_number_field, EveryExponentReadsAsStrtod) {
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  char text[64];
  for (int exponent = -340; exponent <= 320; ++exponent) {
    for (int i = 0; i < 300; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::uint64_t mantissa = i == 0   ? 10000000000u
                               : i == 1 ? 99999999999u
                                        : 10000000000u + state % 90000000000u;
      std::snprintf(text, sizeof text, "%s%llu.%010llue%c%02d",
                    (state >> 60) % 2 == 0 ? "" : "-",
                    static_cast<unsigned long long>(mantissa / 10000000000u),
                    static_cast<unsigned long long>(mantissa % 10000000000u),
                    exponent < 0 ? '-' : '+',
                    exponent < 0 ? -exponent : exponent);
      ASSERT_TRUE(reads_text_as_strtod(text));
    }
  }
}

// Other decimal forms (more and fewer digits, fixed notation) of random
// doubles, through the general path.
TEST(viewer_number_field, OtherFormsReadAsStrtod) {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const char* const formats[] = { "%.17g", "%.3e", "%.20e", "%.6f", "%.0f" };
  char text[512];
  for (int i = 0; i < 60000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double v = double_of_bits(state);
    if (is_non_finite(v)) {
      continue;
    }
    const char* format = formats[i % 5];
    std::snprintf(text, sizeof text, format, v);
    if (std::strlen(text) > 300) {
      continue;
    }
    ASSERT_TRUE(reads_text_as_strtod(text));
  }
}

}  // namespace

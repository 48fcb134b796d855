// The elementary functions give the same bits on every processor and
// system: a digest of 10^6 results per function (elementary_bits.h), the
// same constant on x86-64 with and without FMA, on aarch64 and on
// Windows. Where the system's own library is glibc on x86-64 computing
// without FMA (a processor without it, or GLIBC_TUNABLES turning it off),
// every result must also be the system's: an independent check of the
// build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tests/elementary_bits.h"

namespace {

// The system's own functions, in the order of ELEMENTARY_BITS_CASES.
double system_sin(double x) { return std::sin(x); }
double system_cos(double x) { return std::cos(x); }
double system_tan(double x) { return std::tan(x); }
double system_asin(double x) { return std::asin(x); }
double system_acos(double x) { return std::acos(x); }
double system_atan(double x) { return std::atan(x); }
double system_sinh(double x) { return std::sinh(x); }
double system_cosh(double x) { return std::cosh(x); }
double system_tanh(double x) { return std::tanh(x); }
double system_exp(double x) { return std::exp(x); }
double system_log(double x) { return std::log(x); }
double system_log10(double x) { return std::log10(x); }
double system_pow(double x) {
  return std::pow(x, elementary_bits_pow_exponent(x));
}

struct function_case {
  const elementary_bits_case* bits;
  double (*system)(double);
};

const function_case FUNCTIONS[] = {
  { &ELEMENTARY_BITS_CASES[0], system_sin },
  { &ELEMENTARY_BITS_CASES[1], system_cos },
  { &ELEMENTARY_BITS_CASES[2], system_tan },
  { &ELEMENTARY_BITS_CASES[3], system_asin },
  { &ELEMENTARY_BITS_CASES[4], system_acos },
  { &ELEMENTARY_BITS_CASES[5], system_atan },
  { &ELEMENTARY_BITS_CASES[6], system_sinh },
  { &ELEMENTARY_BITS_CASES[7], system_cosh },
  { &ELEMENTARY_BITS_CASES[8], system_tanh },
  { &ELEMENTARY_BITS_CASES[9], system_exp },
  { &ELEMENTARY_BITS_CASES[10], system_log },
  { &ELEMENTARY_BITS_CASES[11], system_log10 },
  { &ELEMENTARY_BITS_CASES[12], system_pow },
};
static_assert(std::size(FUNCTIONS) == ELEMENTARY_BITS_FUNCTIONS);

void PrintTo(const function_case& f, std::ostream* os) {
  *os << f.bits->name;
}

class ElementaryBits : public ::testing::TestWithParam<function_case> {};

TEST_P(ElementaryBits, SameOnEveryProcessor) {
  const elementary_bits_case& f = *GetParam().bits;
  std::uint64_t digest = elementary_bits_digest(&f);
  EXPECT_EQ(digest, f.digest) << f.name << std::hex << ": 0x" << digest;
}

// glibc on x86-64 selects its functions' FMA variants where the processor
// has FMA, unless GLIBC_TUNABLES turns them off; the others are built as
// kurvex builds them.
bool system_computes_without_fma() {
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(_WIN32)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return !__builtin_cpu_supports("fma") ||
         (tunables != nullptr && std::strstr(tunables, "-FMA") != nullptr);
#else
  return false;
#endif
}

TEST_P(ElementaryBits, SameAsTheCLibraryWithoutFma) {
  if (!system_computes_without_fma()) {
    GTEST_SKIP() << "the system's functions are not glibc's x86-64 ones "
                    "without FMA here";
  }
  const elementary_bits_case& f = *GetParam().bits;
  elementary_bits_generator g = elementary_bits_start();
  int differing = 0;
  for (int i = 0; i < ELEMENTARY_BITS_ARGUMENTS; ++i) {
    double x = elementary_bits_argument(&f, &g, i);
    std::uint64_t ours = elementary_bits_of(f.function(x));
    std::uint64_t theirs = elementary_bits_of(GetParam().system(x));
    if (ours != theirs && ++differing <= 3) {
      ADD_FAILURE() << f.name << "(" << std::hexfloat << x << "): ours "
                    << std::hex << ours << ", the system's " << theirs;
    }
  }
  EXPECT_EQ(differing, 0) << f.name;
}

INSTANTIATE_TEST_SUITE_P(, ElementaryBits, ::testing::ValuesIn(FUNCTIONS),
                         [](const auto& param_info) {
                           return std::string(param_info.param.bits->name);
                         });

}  // namespace

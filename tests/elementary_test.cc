// The elementary functions give the same bits on every processor and
// system: a digest of 10^6 results per function, the same constant on
// x86-64 with and without FMA, on aarch64 and on Windows. Where the
// system's own library is glibc on x86-64 computing without FMA (a
// processor without it, or GLIBC_TUNABLES turning it off), every result
// must also be the system's: an independent check of the build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/elementary.h"

namespace {

constexpr int ARGUMENT_COUNT = 1000000;

// splitmix64: a fixed sequence on every system.
struct generator {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53);
  }
  // Magnitude uniform in its exponent over [2^lo, 2^hi), random sign when
  // signed: every binade gets its share.
  double spread(int lo, int hi, bool signed_too) {
    // One draw after the other: the order of a call's arguments is the
    // compiler's.
    double significand = 1.0 + static_cast<double>(next() >> 12) * 0x1p-52;
    int binade = lo + static_cast<int>(next() % static_cast<unsigned>(hi - lo));
    bool negative = signed_too && (next() & 1) != 0;
    double m = std::ldexp(significand, binade);
    return negative ? -m : m;
  }
};

// Arguments of each function: half over its usual range, half spread over
// its whole domain, subnormals and huge values included.
struct function_case {
  const char* name;
  double (*ours)(double);
  double (*system)(double);
  double lo, hi;          // the usual range
  int spread_lo, spread_hi;  // binades of the spread half
  bool signed_spread;
  std::uint64_t digest;   // FNV-1a of the results' bits, little-endian
};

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

// pow in a one-argument shape: the exponent is drawn from the argument's
// own bits, so that one sequence gives both.
double pow_exponent(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<double>(static_cast<std::int64_t>(bits % 200001) - 100000) / 2048.0;
}
double ours_pow(double x) { return elementary_pow(x, pow_exponent(x)); }
double system_pow(double x) { return std::pow(x, pow_exponent(x)); }

// clang-format off
const function_case FUNCTIONS[] = {
  { "sin",   elementary_sin,   system_sin,   -100, 100, -1074, 1024, true, 0x48C573A568BE45ACu },
  { "cos",   elementary_cos,   system_cos,   -100, 100, -1074, 1024, true, 0x6D1979460EA462E0u },
  { "tan",   elementary_tan,   system_tan,   -100, 100, -1074, 1024, true, 0xA8423BC0477AFD86u },
  { "asin",  elementary_asin,  system_asin,  -1, 1, -1074, 0, true, 0xDF6BBD1B352CE212u },
  { "acos",  elementary_acos,  system_acos,  -1, 1, -1074, 0, true, 0xF37B8E3A7D46882Au },
  { "atan",  elementary_atan,  system_atan,  -20, 20, -1074, 1024, true, 0x3C07C77C93B4EBECu },
  { "sinh",  elementary_sinh,  system_sinh,  -30, 30, -1074, 10, true, 0x5EA34BAE4ACE5F2Fu },
  { "cosh",  elementary_cosh,  system_cosh,  -30, 30, -1074, 10, true, 0x65308E7452FBAD17u },
  { "tanh",  elementary_tanh,  system_tanh,  -10, 10, -1074, 6, true, 0xA7CF3337D60AF2EDu },
  { "exp",   elementary_exp,   system_exp,   -745, 709.7, -1074, 10, true, 0xDA8B0858C115D416u },
  { "log",   elementary_log,   system_log,   0.25, 4, -1074, 1024, false, 0xAB69871736CC3F81u },
  { "log10", elementary_log10, system_log10, 0.25, 4, -1074, 1024, false, 0x0639215E6CC7F453u },
  { "pow",   ours_pow,         system_pow,   0, 30, -40, 40, false, 0x32A515FF17F7D2E2u },
};
// clang-format on

void PrintTo(const function_case& f, std::ostream* os) {
  *os << f.name;
}

double argument(const function_case& f, generator& g, int i) {
  return i % 2 == 0 ? g.uniform(f.lo, f.hi)
                    : g.spread(f.spread_lo, f.spread_hi, f.signed_spread);
}

std::uint64_t bits_of_result(double y) {
  std::uint64_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  return bits;
}

class ElementaryBits : public ::testing::TestWithParam<function_case> {};

TEST_P(ElementaryBits, SameOnEveryProcessor) {
  const function_case& f = GetParam();
  generator g{ 0x6B75727665780000u };
  std::uint64_t digest = 0xCBF29CE484222325u;
  for (int i = 0; i < ARGUMENT_COUNT; ++i) {
    std::uint64_t bits = bits_of_result(f.ours(argument(f, g, i)));
    for (int byte = 0; byte < 8; ++byte) {
      digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001B3u;
    }
  }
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
  const function_case& f = GetParam();
  generator g{ 0x6B75727665780000u };
  int differing = 0;
  for (int i = 0; i < ARGUMENT_COUNT; ++i) {
    double x = argument(f, g, i);
    std::uint64_t ours = bits_of_result(f.ours(x));
    std::uint64_t theirs = bits_of_result(f.system(x));
    if (ours != theirs && ++differing <= 3) {
      ADD_FAILURE() << f.name << "(" << std::hexfloat << x << "): ours "
                    << std::hex << ours << ", the system's " << theirs;
    }
  }
  EXPECT_EQ(differing, 0) << f.name;
}

INSTANTIATE_TEST_SUITE_P(, ElementaryBits, ::testing::ValuesIn(FUNCTIONS),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace

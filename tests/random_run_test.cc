// Seeded random runs of the real program: table arguments drawn from
// the real token set, valid and broken, each run checked only for ending in
// a documented way with documented output shapes.
#include <random>
#include <string>

#include "tests/harness.h"
#include "tests/outcome_check.h"

namespace {

// Runs per shard; the shards run in parallel under CTest.
constexpr int RUNS_PER_SHARD = 400;
constexpr int SHARD_COUNT = 8;
// A long table ends as a write failure past this many bytes.
constexpr long OUTPUT_LIMIT = 64 * 1024;

// clang-format off
const char* const TOKENS[] = {
  "X", "X", "X", "E", "PI", " MOD ", "(", "(", ")", ")", "^", "*", "/", "+", "-",
  "SIN(", "COS(", "TAN(", "ASIN(", "ACOS(", "ATAN(", "SINH(", "COSH(",
  "TANH(", "RAD(", "DEG(", "LN(", "LOG(", "EXP(", "TEN(", "SQRT(", "ABS(",
  "SGN(", "INT(", "SIN", "0", "1", "2", "0.5", "7", "1E308", "1E-320",
  "2E4932", "1E5000", ".", "1.5.2", "2E", "710", "-1", "1E16", " ", "\t",
  "x", "sin(", "FOO", ",", "$", "\xef\xbd\x98", "\n", ";",
};
const char* const LOWERS[] = { "0", "-1", "1", "-PI", "1E20", "1E308", "-2", "0.5" };
const char* const UPPERS[] = { "1", "0", "PI", "2E20", "1.7E308", "-1", "10", "0.5" };
const char* const STEPS[] = {
  "1", "0.25", "-1", "-0.5", "0", "1E-20", "PI/8", "0.1", "1E307", "SQRT(-1)",
};
// clang-format on

template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&table)[N]) {
  return table[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

std::string random_expression(std::mt19937& random) {
  std::string text;
  int count = std::uniform_int_distribution<int>(0, 14)(random);
  for (int i = 0; i < count; ++i) {
    text += pick(random, TOKENS);
  }
  return text;
}

// Mostly usable limits, so that many runs reach the sweep; sometimes random
// tokens anywhere.
std::string random_table(std::mt19937& random) {
  std::string table = random_expression(random);
  auto section = [&](const char* const* usual, std::size_t n) {
    if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
      return random_expression(random);
    }
    return std::string(usual[std::uniform_int_distribution<std::size_t>(
        0, n - 1)(random)]);
  };
  table += ";" + section(LOWERS, std::size(LOWERS));
  table += ";" + section(UPPERS, std::size(UPPERS));
  table += ";" + section(STEPS, std::size(STEPS));
  if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
    table.resize(std::uniform_int_distribution<std::size_t>(0, table.size())(random));
  }
  return table;
}

class RandomRuns : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(RandomRuns, EndInADocumentedWay) {
  std::mt19937 random(20261220u + static_cast<unsigned>(GetParam()));
  for (int i = 0; i < RUNS_PER_SHARD; ++i) {
    e2e_case c;
    c.args = { random_table(random), "OUT.DAT" };
    c.file_size_limit = OUTPUT_LIMIT;
    run_result r = run_case(c, "C");
    ASSERT_FALSE(r.signaled) << "signal " << r.signal << " on \""
                             << escaped(c.args[0]) << "\"\n" << r.err;
    std::string problem = check_outcome(c.args[0], c.data_file, r.status, r.out,
                                        r.err, r.file,
                                        r.err.size() + 256 >= OUTPUT_LIMIT);
    ASSERT_EQ(problem, "") << "on \"" << escaped(c.args[0]) << "\"\nstdout: "
                           << escaped(r.out) << "\nstderr: " << escaped(r.err);
    ASSERT_TRUE(r.others.empty()) << "wrote " << r.others.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeded, RandomRuns, ::testing::Range(0, SHARD_COUNT));

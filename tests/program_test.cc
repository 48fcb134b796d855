// The recorded program against the walk over the tokens: for seeded random
// formulas of the whole grammar, every point evaluated by a fresh walk, by
// the program one point at a time, and by the program a block at a time
// (a trial, done again point by point when it has anything to report) must
// give the same bits, the same report lines in the same order and the same
// end. Each way runs in a child of its own, in the arithmetic environment
// of a real run; its standard error (the reports, the exception report)
// and the values it writes there are compared byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arith/arith.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "platform/exit_status.h"
#include "tests/harness.h"

namespace {

constexpr int FORMULAS_PER_SHARD = 400;
constexpr int SHARD_COUNT = 8;
// The formula leaves room for ";0;1;1" in a table argument below 256 bytes.
constexpr std::size_t FORMULA_MAX = 200;

// clang-format off
const char* const FUNCTIONS[] = {
  "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "SINH", "COSH", "TANH",
  "RAD", "DEG", "LN", "LOG", "EXP", "TEN", "SQRT", "ABS", "SGN", "INT",
};
const char* const NUMBERS[] = {
  "0", "1", "2", "3", "0.5", "10", "7", "0.3", "1E308", "1E-320", "710",
  "1E16", "4096", "65538", "1E-5", "E", "PI", "2.5", "1.5", "400", "1E19",
  "4", "5", "6", "8", "-2", "1.2", "0.1",
};
const char* const OPERATORS[] = { "+", "-", "*", "/", " MOD ", "^" };
// clang-format on

// The points: a regular stretch, then values next to the edges that the
// operations test (zero of either sign, subnormals, the edges of EXP, SINH
// and of the doubles, 2^53), so that blocks meet reports and exceptions at
// every place.
std::vector<double> points() {
  std::vector<double> xs;
  for (int i = -16; i <= 16; ++i) {
    xs.push_back(i * 0.25);
  }
  for (double v : { 0.0, -0.0, 1e-310, -1e-310, 1e308, -1e308, 709.78, 710.0,
                    0x1p53, 1e16, 0.5, -0.5, 1.0, -1.0, 3.0, 4096.0, 0.7,
                    -2.2, 1e-5, 100.0 }) {
    xs.push_back(v);
  }
  return xs;
}

template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&table)[N]) {
  return table[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

int roll(std::mt19937& random, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(random);
}

std::string expression(std::mt19937& random, int depth);

// An operand, sometimes with signs in front (at the start of an
// expression a sign is the full-level one, after an operator it negates).
std::string operand(std::mt19937& random, int depth) {
  std::string text;
  while (roll(random, 5) == 0) {
    text += roll(random, 3) == 0 ? "+" : "-";
  }
  int kind = depth <= 0 ? roll(random, 2) : roll(random, 6);
  switch (kind) {
  case 0:
    return text + "X";
  case 1:
    return text + pick(random, NUMBERS);
  case 2:
    return text + "(" + expression(random, depth - 1) + ")";
  default:
    return text + pick(random, FUNCTIONS) + "(" +
           expression(random, depth - 1) + ")";
  }
}

std::string expression(std::mt19937& random, int depth) {
  std::string text = operand(random, depth);
  int count = roll(random, 4);
  for (int i = 0; i < count; ++i) {
    text += pick(random, OPERATORS);
    text += operand(random, depth);
  }
  return text;
}

std::string random_formula(std::mt19937& random) {
  for (;;) {
    std::string text = expression(random, 1 + roll(random, 4));
    if (text.size() <= FORMULA_MAX) {
      return text;
    }
  }
}

// The walk at every point, the program point by point, the program over
// blocks; and the walk and the blocks over the points in order (sorted,
// ascending or descending), as the sweep's blocks are.
enum class way { WALK, PROGRAM, BLOCKS, WALK_IN_ORDER, BLOCKS_IN_ORDER };

// The points of the evaluations (points() unless a test says otherwise).
std::vector<double> (*point_source)() = points;

bool in_order(way w) {
  return w == way::WALK_IN_ORDER || w == way::BLOCKS_IN_ORDER;
}

// In the child: standard error is the pipe. Each value is written there as
// its bits, after the reports of its point.
void emit(double value) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "%016" PRIx64 "\n",
                             bits_of(value));
  if (write(STDERR_FILENO, text, static_cast<std::size_t>(length)) < 0) {
    _exit(125);
  }
}

section_evaluator program;
block_program block;

// A block as the sweep tries it: kept only when nothing in it reported.
struct block_points {
  const double* xs;
  double* ys;
  int n;
};

void evaluate_points(void* data) {
  block_points& points = *static_cast<block_points*>(data);
  evaluate_block(program.program, block, points.xs, points.ys, points.n);
}

bool try_block(const double* xs, double* ys, int n) {
  block_points points = { xs, ys, n };
  return run_protected(evaluate_points, &points);
}

[[noreturn]] void evaluate_in_child(const std::string& formula, way w) {
  enable_arithmetic_exceptions();
  std::string table = formula + ";0;1;1";
  std::strcpy(table_text, table.c_str());
  tokenize_table();
  std::vector<double> xs = point_source();
  if (in_order(w)) {
    // Descending for formulas of odd length, ascending for the others.
    std::sort(xs.begin(), xs.end());
    if (formula.size() % 2 == 1) {
      std::reverse(xs.begin(), xs.end());
    }
  }
  int n = static_cast<int>(xs.size());
  start_program(program, SECTION_FORMULA);
  start_block(block);
  if (w == way::WALK || w == way::WALK_IN_ORDER) {
    for (double x : xs) {
      start_program(program, SECTION_FORMULA);  // walked afresh
      emit(evaluate_section(program, x));
    }
  } else if (w == way::PROGRAM) {
    for (double x : xs) {
      emit(evaluate_section(program, x));
    }
  } else {
    // Whole blocks and short ones, so that the points fall in blocks of
    // several makings: a block whose functions all find their common case
    // next to one where one of them does not.
    const int SIZES[] = { BLOCK_POINTS, 5, 17, 1, 33, 2 };
    emit(evaluate_section(program, xs[0]));
    int size = 0;
    for (int first = 1, count = 0; first < n; first += count) {
      count = std::min(SIZES[size++ % 6], n - first);
      double ys[BLOCK_POINTS];
      if (try_block(&xs[first], ys, count)) {
        for (int i = 0; i < count; ++i) {
          emit(ys[i]);
        }
      } else {
        for (int i = 0; i < count; ++i) {
          emit(evaluate_section(program, xs[first + i]));
        }
      }
    }
  }
  _exit(0);
}

struct outcome {
  std::string err;
  int status;
};

outcome evaluate(const std::string& formula, way w) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe";
    return { "", -1 };
  }
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    evaluate_in_child(formula, w);
  }
  close(pipe_ends[1]);
  outcome o = { "", -1 };
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
    o.err.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return o;
}

class ProgramAgainstWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ProgramAgainstWalk, SameBitsReportsAndEnd) {
  std::mt19937 random(7919u * static_cast<unsigned>(GetParam() + 1));
  int faults = 0;
  int reported = 0;
  for (int i = 0; i < FORMULAS_PER_SHARD; ++i) {
    std::string formula = random_formula(random);
    outcome walk = evaluate(formula, way::WALK);
    ASSERT_TRUE(walk.status == 0 || walk.status == STATUS_ABNORMAL)
        << formula << ": status " << walk.status << "\n" << walk.err;
    faults += walk.status == STATUS_ABNORMAL;
    reported += walk.err.find(" error\r\n") != std::string::npos;
    for (way w : { way::PROGRAM, way::BLOCKS }) {
      outcome other = evaluate(formula, w);
      ASSERT_EQ(other.status, walk.status) << formula;
      ASSERT_TRUE(same_bytes("values and reports", walk.err, other.err))
          << formula << (w == way::PROGRAM ? " (program)" : " (blocks)");
    }
    outcome walk_in_order = evaluate(formula, way::WALK_IN_ORDER);
    outcome blocks_in_order = evaluate(formula, way::BLOCKS_IN_ORDER);
    ASSERT_EQ(blocks_in_order.status, walk_in_order.status) << formula;
    ASSERT_TRUE(same_bytes("values and reports in order", walk_in_order.err,
                           blocks_in_order.err))
        << formula << " (blocks in order)";
  }
  // The generator reaches the interesting ends, not only clean tables.
  EXPECT_GT(faults, FORMULAS_PER_SHARD / 20);
  EXPECT_GT(reported, FORMULAS_PER_SHARD / 20);
}

// NaNs of both signs on both sides of '+' and '*' (the left one's wins):
// SIN, COS and TAN give a positive NaN without a report for a huge
// argument, a sign after an operator makes it negative, and ATAN, RAD,
// DEG, SQRT, ABS, INT and MOD pass one on.
TEST(ProgramAgainstWalkOnNaNs, LeftNanWins) {
  const char* const FORMULAS[] = {
    "SIN(X*1E16)+-SIN(X*1E16)",
    "-COS(X*1E16)*TAN(X*1E16)",
    "ATAN(SIN(X*1E16))*-COS(X*1E16)",
    "RAD(DEG(-TAN(X*1E16)))+SIN(X*1E16)",
    "SQRT(SIN(X*1E16))*-SIN(X*1E16)",
    "ABS(-SIN(X*1E16))+-SIN(X*1E16)",
    "INT(-SIN(X*1E16))*SIN(X*1E16)",
    "(-SIN(X*1E16) MOD TEN(5000))+SIN(X*1E16)",
    "SIN(1E16)*-X+X*-SIN(1E16)",
    "(X+-SIN(X*1E16))*(X*SIN(X*1E16))",
  };
  for (const char* formula : FORMULAS) {
    outcome walk = evaluate(formula, way::WALK);  // X*1E16 overflows at the end
    for (way w : { way::PROGRAM, way::BLOCKS }) {
      outcome other = evaluate(formula, w);
      EXPECT_EQ(other.status, walk.status) << formula;
      EXPECT_TRUE(same_bytes("values", walk.err, other.err)) << formula;
    }
    outcome walk_in_order = evaluate(formula, way::WALK_IN_ORDER);
    outcome blocks_in_order = evaluate(formula, way::BLOCKS_IN_ORDER);
    EXPECT_EQ(blocks_in_order.status, walk_in_order.status) << formula;
    EXPECT_TRUE(same_bytes("values in order", walk_in_order.err,
                           blocks_in_order.err))
        << formula;
  }
}

// Formulas of the most tokens a table argument holds (every byte a token,
// numbers and steps each taking one): the block program's rows, numbered
// without gaps, hold them all.
TEST(ProgramAgainstWalkAtLength, MostTokens) {
  std::string steps = "X";
  std::string numbers = "1";
  std::string mixed = "X";
  for (int i = 0; steps.size() + 2 <= 249; ++i) {
    steps += i % 2 == 0 ? "*X" : "-X";
    numbers += i % 3 == 0 ? "+X" : "*7";
    mixed += i % 4 == 0 ? "^2" : i % 4 == 1 ? "-1" : i % 4 == 2 ? "/X" : "+5";
  }
  for (const std::string& formula : { steps, numbers, mixed }) {
    ASSERT_EQ(formula.size() + 6, 255u);
    outcome walk = evaluate(formula, way::WALK);
    outcome blocks = evaluate(formula, way::BLOCKS);
    EXPECT_EQ(blocks.status, walk.status) << formula;
    EXPECT_TRUE(same_bytes("values", walk.err, blocks.err)) << formula;
  }
}

// From -1 to 1 past zero without reaching it, ±1E-17 next to it.
static std::vector<double> points_across_zero() {
  std::vector<double> xs;
  for (int i = 0; i < 64; ++i) {
    xs.push_back(-1.0 + (i + 0.5) / 32.0);
  }
  xs.push_back(1e-17);
  xs.push_back(-1e-17);
  return xs;
}

// Quotients by X across zero, on points in order: SIN's argument beyond
// 2^53 next to zero and within it at the ends of the block, which every
// point's test must find.
TEST(ProgramAgainstWalkInOrder, QuotientsAcrossZero) {
  point_source = points_across_zero;
  for (const char* formula :
       { "SIN(1/X)", "COS(-3/X)+1", "TAN(2/(X*4))*X", "SIN(1/(X+0))^2" }) {
    outcome walk = evaluate(formula, way::WALK_IN_ORDER);
    outcome blocks = evaluate(formula, way::BLOCKS_IN_ORDER);
    EXPECT_EQ(blocks.status, walk.status) << formula;
    EXPECT_TRUE(same_bytes("values in order", walk.err, blocks.err))
        << formula;
  }
  point_source = points;
}

INSTANTIATE_TEST_SUITE_P(Seeded, ProgramAgainstWalk,
                         ::testing::Range(0, SHARD_COUNT));

// The least stack: at the stack limit that kurvex(1) gives (RLIMIT_STACK,
// as `ulimit -s` sets it), and with no limit at all, kurvex ends every run
// that takes the most stack exactly as it does under the harness's own
// limit: the same standard output, standard error, exit status, data file
// and what a launched ZEP recorded. And the parallel sweep's worker threads
// get stacks of a size of their own, whatever the process's default.
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/harness.h"

namespace {

// The manual's least stack (kurvex(1), LIMITS).
constexpr long LEAST_STACK = 128 * 1024;

std::string repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

// The runs that take the most stack, each at most 255 bytes: long and many
// literals (the C library's long double conversion takes 14 to 17 KiB,
// whatever the literal's length), the deepest walks over the tokens (one
// frame a sign, one a parenthesis), with a report, an exception or a
// grammar error at their deepest point, every function, long tables that
// the workers compute, write failures, the launch, refusals.
std::vector<e2e_case> hungry_cases() {
  const std::string every_function =
      "SIN(X)+COS(X)+TAN(X)+ASIN(X)+ACOS(X)+ATAN(X)+SINH(X)+COSH(X)+"
      "TANH(X)+RAD(X)+DEG(X)+LN(X)+LOG(X)+EXP(X)+TEN(X)+SQRT(X)+ABS(X)+"
      "SGN(X)+INT(X)+X^X+X MOD X";
  const std::string every_function_long =
      "SIN(X)+COS(X)+TAN(X)+ATAN(X)+SINH(X/1E5)+COSH(X/1E5)+TANH(X)+RAD(X)+"
      "DEG(X)+LN(X)+LOG(X)+EXP(X/1E5)+TEN(X/1E4)+SQRT(X)+ABS(X)+SGN(X)+"
      "INT(X)+ASIN(1/X)+ACOS(1/X)+X^1.5+X MOD 7";
  const std::string literals =
      "1E400*0+1E-400+0.1+9E4000*0+1E-5000+123456789012345678901234567890+"
      "0E5000+.5E-320+2.2250738585072011E-308+";
  const std::string zep_script =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > @AUX@/zep-args\n";
  return {
    { .name = "Plain", .args = { "SIN(X);0;1;0.1" } },
    { .name = "LongLiteral", .args = { repeated("7", 245) + ";0;1;1" } },
    { .name = "LongFraction", .args = { "." + repeated("3", 244) + ";0;1;1" } },
    { .name = "LiteralBeyondDoubles",
      .args = { repeated("9", 240) + "E4690;0;1;1" } },
    { .name = "LiteralBelowSubnormals",
      .args = { "0." + repeated("0", 230) + "1E-4700;0;1;1" } },
    { .name = "LiteralOverflow", .args = { "2E4932;0;1;1" }, .status = 3 },
    { .name = "ManyLiterals",
      .args = { repeated(literals, 2) + "1;1E300;1E300;.5" } },
    { .name = "DeepParentheses",
      .args = { repeated("(", 124) + "X" + repeated(")", 124) + ";0;1;1" } },
    { .name = "DeepParenthesesInLimit",
      .args = { "X;" + repeated("(", 122) + "0" + repeated(")", 122) +
                ";1;1" } },
    { .name = "DeepParenthesesUnclosed",
      .args = { repeated("(", 125) + "X" + repeated(")", 123) + ";0;1;1" },
      .status = 255 },
    { .name = "DeepSigns", .args = { repeated("-", 248) + "X;0;1;1" } },
    { .name = "DeepSignsReport",
      .args = { repeated("-", 236) + "SQRT(X-2);0;1;1" } },
    { .name = "DeepSignsException",
      .args = { repeated("-", 242) + "1/X;0;1;1" }, .status = 3 },
    { .name = "DeepSignsWithoutOperand",
      .args = { repeated("-", 249) + ";0;1;1" }, .status = 255 },
    { .name = "DeepFunctions",
      .args = { repeated("SIN(", 49) + "X" + repeated(")", 49) + ";0;1;1" } },
    { .name = "DeepPowers", .args = { "X" + repeated("^X", 124) + ";0;1;1" } },
    { .name = "EveryFunction", .args = { every_function + ";0.25;0.75;0.25" } },
    { .name = "EveryFunctionOutOfDomain",
      .args = { every_function + ";-2;2;0.5" }, .status = 3 },
    { .name = "EveryFunctionOverflow",
      .args = { "SIN(X*1E300)+EXP(X*1E3)+SINH(X*1E3)+COSH(X*1E3)+"
                "TAN(X*1E300)+LN(X)+LOG(X)+0^X+(-8)^(1/3)+TEN(X*300);-1;1;"
                "0.5" },
      .status = 3 },
    { .name = "LongTable", .args = { "SIN(X);0;100000;1" } },
    { .name = "LongTableEveryFunction",
      .args = { every_function_long + ";1;100000;1" } },
    { .name = "LongTableReports",
      .args = { "LN(X-30000)+SQRT(70000-X);0;100000;1" } },
    { .name = "LongTableException",
      .args = { "SIN(X)/(X-60000);0;100000;1" }, .status = 3 },
    { .name = "LongTableWriteFailure", .args = { "SIN(X);0;100000;1" },
      .status = 255, .file_size_limit = 1000000 },
    { .name = "WriteFailure", .args = { "X;0;1;0.5", "/dev/full" },
      .status = 255, .data_file = "/dev/full" },
    { .name = "Exception", .args = { "1/0;0;1;1" }, .status = 3 },
    { .name = "IncrementTooSmall", .args = { "X;1E20;2E20;1" }, .status = 255 },
    { .name = "Launch", .args = { "-R", "SIN(X);0;1;0.5" },
      .env = { "PATH=@AUX@:/usr/bin:/bin" },
      .tools = { { "ZEP", zep_script } },
      .aux_after = { { "zep-args", "-LOUT.DAT\n" } } },
    { .name = "LaunchWithoutZep", .args = { "-R", "SIN(X);0;1;0.5" } },
    { .name = "BadWord", .args = { "SIN(Y)+" + repeated("1", 240) + ";0;1;1" },
      .status = 255 },
    { .name = "TooLong", .args = { repeated("1", 250) + ";0;1;1" },
      .status = 255 },
    { .name = "Usage", .args = {}, .status = 255 },
    { .name = "NoUpperLimit", .args = { "X;0" }, .status = 255 },
    { .name = "CannotOpen", .args = { "X;0;1;1", "none/OUT.DAT" },
      .status = 255, .data_file = "none/OUT.DAT" },
  };
}

// Every case at the least stack and with none; the data file is OUT.DAT
// unless the case names another.
std::vector<e2e_case> stack_cases() {
  std::vector<e2e_case> cases;
  for (const long limit : { LEAST_STACK, UNLIMITED_STACK }) {
    for (e2e_case c : hungry_cases()) {
      if (!c.args.empty() && c.args.back() != c.data_file) {
        c.args.push_back(c.data_file);
      }
      c.name += limit == UNLIMITED_STACK ? "_Unlimited" : "_Least";
      c.stack_limit = limit;
      cases.push_back(c);
    }
  }
  return cases;
}

const std::vector<e2e_case> STACK_CASES = stack_cases();

// Why a case cannot run here, or nullptr.
const char* skip_reason(const e2e_case& c) {
  if (testing_windows()) {
    return windows_skip_reason(c);
  }
#if defined(KURVEX_EMULATED)
  // The rows without a limit are the references of those with one, which
  // cannot run here (below): alone they test no stack.
  return "under qemu-user a stack limit does not bound the program's stack";
#endif
  if (c.stack_limit == UNLIMITED_STACK) {
    rlimit own;
    if (getrlimit(RLIMIT_STACK, &own) != 0 || own.rlim_max != RLIM_INFINITY) {
      return "the harness's hard stack limit is not unlimited";
    }
    return nullptr;
  }
#if defined(KURVEX_SANITIZED)
  // The sanitizers' instrumentation and runtimes take stack of their own
  // (with AddressSanitizer the deepest case needs 112 KiB, with
  // ThreadSanitizer 56 KiB, where the plain build needs 40), which the
  // manual's least stack does not count.
  return "a sanitizer build needs more stack than the plain one";
#elif defined(KURVEX_EMULATED)
  // qemu-user gives the program a stack of its own, 8 MiB or the limit
  // when that is larger, whatever a smaller limit says; the limit bounds
  // only the emulator's stack (the program reads it back, and its C
  // library sizes new threads' stacks by it, which kurvex does not use).
  return "under qemu-user a stack limit does not bound the program's stack";
#else
  return nullptr;
#endif
}

class StackLimit
    : public ::testing::TestWithParam<std::tuple<e2e_case, std::string>> {};

TEST_P(StackLimit, SameAsWithout) {
  const e2e_case& c = std::get<0>(GetParam());
  const std::string& locale = std::get<1>(GetParam());
  if (const char* reason = skip_reason(c)) {
    GTEST_SKIP() << reason;
  }
  e2e_case without = c;
  without.stack_limit = 0;
  const run_result expected = run_case(without, locale);
  ASSERT_FALSE(expected.signaled) << "killed by signal " << expected.signal;
  ASSERT_EQ(expected.status, c.status) << "without the stack limit";
  const run_result r = run_case(c, locale);
  EXPECT_FALSE(r.signaled) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, expected.status);
  EXPECT_TRUE(same_bytes("stdout", expected.out, r.out));
  EXPECT_TRUE(same_bytes("stderr", expected.err, r.err));
  EXPECT_EQ(r.file.has_value(), expected.file.has_value()) << "data file";
  if (r.file && expected.file) {
    EXPECT_TRUE(same_bytes("data file", *expected.file, *r.file));
  }
  EXPECT_EQ(r.others, expected.others) << "other files in the working folder";
  ASSERT_EQ(r.aux.size(), expected.aux.size());
  for (std::size_t i = 0; i < r.aux.size(); ++i) {
    EXPECT_EQ(r.aux[i].second.has_value(), expected.aux[i].second.has_value())
        << r.aux[i].first;
    if (r.aux[i].second && expected.aux[i].second) {
      EXPECT_TRUE(same_bytes(r.aux[i].first.c_str(), *expected.aux[i].second,
                             *r.aux[i].second));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , StackLimit,
    ::testing::Combine(::testing::ValuesIn(STACK_CASES),
                       ::testing::Values(std::string("C"),
                                         std::string("C.UTF-8"))),
    e2e_name);

// --- the workers' stacks

std::size_t worker_stack_sizes[2];

// Records the size of the calling worker's stack.
void record_stack_size(int index) {
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  worker_stack_sizes[index] = size;
}

// A worker's stack is set by the program, not taken from the default of
// new threads (RLIMIT_STACK as the process started): the same with the
// least default the C library allows and with a huge one, and neither.
TEST(WorkerStacks, SameWhateverTheDefault) {
  pthread_attr_t saved;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  const std::size_t defaults[2] = { static_cast<std::size_t>(PTHREAD_STACK_MIN),
                                    std::size_t{ 64 } << 20 };
  std::size_t sizes[2] = {};
  for (int i = 0; i < 2; ++i) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, defaults[i]), 0);
    ASSERT_EQ(pthread_setattr_default_np(&attributes), 0);
    pthread_attr_destroy(&attributes);
    worker_stack_sizes[0] = worker_stack_sizes[1] = 0;
    bool started = start_workers(record_stack_size, 2);
    join_workers();
    pthread_setattr_default_np(&saved);
    ASSERT_TRUE(started);
    EXPECT_EQ(worker_stack_sizes[0], worker_stack_sizes[1]);
    sizes[i] = worker_stack_sizes[0];
  }
  pthread_attr_destroy(&saved);
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_NE(sizes[0], defaults[0]);
  EXPECT_NE(sizes[0], defaults[1]);
  // Far more than a worker touches (12 KiB), far less than the defaults
  // of an ordinary limit (8 MiB) or of none (2 MiB).
  EXPECT_GE(sizes[0], std::size_t{ 64 } << 10);
  EXPECT_LE(sizes[0], std::size_t{ 1 } << 20);
}

}  // namespace

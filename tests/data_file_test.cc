// The data file's bytes whatever crosses its writes: signals while a write
// blocks or while the exception's end writes, file size limits at the
// signal's default action, and the program's own standard output as the
// data file. Made deterministic with a pipe of 4 KiB whose reader stops at
// a byte count, so that kurvex is blocked in a known write when the signal
// comes. Each case runs on one CPU and on every CPU.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "arith/abnormal_end.h"
#include "arith/arith.h"
#include "driver/driver.h"
#include "expr/eval.h"
#include "platform/platform.h"
#include "tests/harness.h"

namespace {

const std::string DOMAIN =
    "Floating point error: Domain.\r\nAbnormal program termination\r\n";
const std::string DIVIDE =
    "Floating point error: Divide by 0.\r\nAbnormal program termination\r\n";

// One write of the buffer: 1,872 lines of 35 bytes of the table X;0;...;1.
constexpr std::size_t BUFFER_WORTH = 1872 * 35;

// The lines of 1/(X-3000) for X = 0 .. 2999, before the division by zero.
std::string lines_before_pole() {
  std::string table;
  for (int x = 0; x < 3000; ++x) {
    table += line(printf_field(x), printf_field(1.0 / (x - 3000.0)));
  }
  return table;
}

// The first `bytes` bytes of the counting table, a partial last line
// included.
std::string counting_prefix(std::size_t bytes) {
  return counting_table(bytes).substr(0, bytes);
}

enum outcome_kind {
  // Status 3 with the report; the data file is every line that was
  // pending, whole: exactly `bytes`, or the 3,000 lines before the pole.
  EXCEPTION_KEEPS_ALL,
  // Ended by the signal while the reader had stopped; no report; what the
  // reader then gets is a prefix of the table (the blocked write may have
  // cut its last line).
  INTERRUPT_ENDS_AT_ONCE,
};

struct crossing_case {
  std::string name;
  std::string table;
  std::size_t stop_after;
  std::vector<int> signals;
  outcome_kind outcome;
  std::string err = "";
  std::size_t bytes = 0;  // EXCEPTION_KEEPS_ALL on the counting table
  int ending_signal = 0;  // INTERRUPT_ENDS_AT_ONCE
  // A SIGFPE comes while kurvex holds it: qemu-user ends the program it
  // emulates then (by SIGSEGV), whatever the program does.
  bool sigfpe_while_held = false;
};

// clang-format off
const crossing_case CROSSING[] = {
  // A SIGFPE from outside while the second buffer's write blocks: that
  // write is finished, once, then the report.
  { "OutsideSigfpeDuringBlockedWrite", "X;0;1E5;1", 100000, { SIGFPE },
    EXCEPTION_KEEPS_ALL, DOMAIN, 2 * BUFFER_WORTH },
  { "SigfpeThenTermDuringBlockedWrite", "X;0;1E5;1", 100000,
    { SIGFPE, SIGTERM }, EXCEPTION_KEEPS_ALL, DOMAIN, 2 * BUFFER_WORTH },
  // Interrupts while the exception's end blocks writing the kept lines:
  // they wait; the end keeps every line before the pole and reports.
  { "IntDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGINT },
    EXCEPTION_KEEPS_ALL, DIVIDE },
  { "TermDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGTERM },
    EXCEPTION_KEEPS_ALL, DIVIDE },
  { "HupDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGHUP },
    EXCEPTION_KEEPS_ALL, DIVIDE },
  { "TwoInterruptsDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000,
    { SIGTERM, SIGINT }, EXCEPTION_KEEPS_ALL, DIVIDE },
  { "SigfpeDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGFPE },
    EXCEPTION_KEEPS_ALL, DIVIDE, 0, 0, true },
  // An interrupt while a write blocks ends the run at once.
  { "IntDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGINT },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGINT },
  { "TermDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGTERM },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGTERM },
  { "HupDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGHUP },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGHUP },
  { "TermThenSigfpeDuringBlockedWrite", "X;0;1E7;1", 100000,
    { SIGTERM, SIGFPE }, INTERRUPT_ENDS_AT_ONCE, "", 0, SIGTERM, true },
  // The other terminating signals a shell or a supervisor sends, SIGPIPE
  // by kill among them, are interrupts too, each ending by itself.
  { "QuitDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGQUIT },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGQUIT },
  { "Usr1DuringBlockedWrite", "X;0;1E7;1", 100000, { SIGUSR1 },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGUSR1 },
  { "Usr2DuringBlockedWrite", "X;0;1E7;1", 100000, { SIGUSR2 },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGUSR2 },
  { "AlrmDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGALRM },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGALRM },
  { "PipeByKillDuringBlockedWrite", "X;0;1E7;1", 100000, { SIGPIPE },
    INTERRUPT_ENDS_AT_ONCE, "", 0, SIGPIPE },
  // The first signal's end stands: the second waits, and never comes.
  { "UsrThenIntDuringBlockedWrite", "X;0;1E7;1", 100000,
    { SIGUSR1, SIGINT }, INTERRUPT_ENDS_AT_ONCE, "", 0, SIGUSR1 },
  { "QuitDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGQUIT },
    EXCEPTION_KEEPS_ALL, DIVIDE },
  { "AlrmDuringExceptionEnd", "1/(X-3000);0;1E6;1", 70000, { SIGALRM },
    EXCEPTION_KEEPS_ALL, DIVIDE },
};
// clang-format on

void PrintTo(const crossing_case& c, std::ostream* os) {
  *os << c.name;
}

class CrossingSignals
    : public ::testing::TestWithParam<std::tuple<crossing_case, bool>> {};

TEST_P(CrossingSignals, Run) {
  if (testing_windows()) {
    GTEST_SKIP() << "Windows has no such signals";
  }
  const crossing_case& c = std::get<0>(GetParam());
#if defined(KURVEX_EMULATED)
  if (c.sigfpe_while_held) {
    GTEST_SKIP() << "qemu-user ends a program sent a SIGFPE it holds";
  }
#endif
  piped_case run = { .args = { c.table, "/dev/stdout" },
                     .stop_after = c.stop_after,
                     .signals = c.signals,
                     .pause_ms = 20,
                     .drain_first = c.outcome == EXCEPTION_KEEPS_ALL,
                     .one_cpu = std::get<1>(GetParam()) };
  piped_result r = piped_run(run);
  ASSERT_TRUE(r.blocked) << "kurvex was never seen blocked in its write";
#if defined(KURVEX_EMULATED)
  // qemu-user's own line for a program that a core-dumping signal (SIGQUIT)
  // ended: the emulator's, not the program's.
  const std::string emulator_line = "qemu: uncaught target signal ";
  if (r.err.rfind(emulator_line, 0) == 0) {
    r.err.erase(0, r.err.find('\n') + 1);
  }
#endif
  EXPECT_TRUE(same_bytes("standard error", c.err, r.err));
  if (c.outcome == EXCEPTION_KEEPS_ALL) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 3);
    std::string expected =
        c.bytes > 0 ? counting_table(c.bytes) : lines_before_pole();
    EXPECT_TRUE(same_bytes("data", expected, r.out));
  } else {
    EXPECT_TRUE(r.ended_stopped) << "the interrupt did not end the run";
    EXPECT_EQ(r.signal, c.ending_signal);
    EXPECT_GE(r.out.size(), c.stop_after);
    EXPECT_TRUE(same_bytes("data", counting_prefix(r.out.size()), r.out));
  }
}

INSTANTIATE_TEST_SUITE_P(, CrossingSignals,
                         ::testing::Combine(::testing::ValuesIn(CROSSING),
                                            ::testing::Bool()),
                         [](const auto& param_info) {
                           return std::get<0>(param_info.param).name +
                                  (std::get<1>(param_info.param) ? "_OneCpu"
                                                                 : "_EveryCpu");
                         });

// --- file size limits, at the signal's default action

// The whole lines of the counting table that fit in `bytes`.
std::string counting_lines_within(std::size_t bytes) {
  std::string table = counting_table(bytes + 64);
  std::size_t end = table.rfind('\n', bytes - 1);
  return end == std::string::npos ? "" : table.substr(0, end + 1);
}

e2e_case size_limited(const std::string& name, const std::string& table,
                      long limit) {
  return { .name = name,
           .args = { table, "OUT.DAT" },
           .out = { ja("出力ファイルに書き込めません\r\n"),
                    raw("    OUT.DAT\r\n") },
           .status = 255,
           .file = counting_lines_within(static_cast<std::size_t>(limit)),
           .file_size_limit = limit };
}

// The exception's end at a size limit keeps the complete lines of the
// write that the limit cut (1,848 lines of 36 bytes in 66,560).
e2e_case exception_at_limit() {
  std::string lines = lines_before_pole().substr(0, 1848 * 36);
  return { .name = "ExceptionEndAtSizeLimit",
           .args = { "1/(X-3000);0;1E6;1", "OUT.DAT" },
           .err = DIVIDE,
           .status = 3,
           .file = lines,
           .file_size_limit = 65 * 1024 };
}

const e2e_case SIZE_LIMITS[] = {
  size_limited("SizeLimitInFirstBuffer", "X;0;1000;1", 7 * 1024),
  size_limited("SizeLimitAtBufferEnd", "X;0;1E5;1", BUFFER_WORTH),
  size_limited("SizeLimitInSecondBuffer", "X;0;1E5;1", 100000),
  size_limited("SizeLimitOnEveryCpu", "X;0;1E6;1", 1000000),
  [] {
    e2e_case c =
        size_limited("SizeLimitWithSignalIgnored", "X;0;1E5;1", 100000);
    c.file_size_signal_ignored = true;
    return c;
  }(),
  exception_at_limit(),
};

KURVEX_E2E_SUITE(FileSizeLimits, SIZE_LIMITS);

// --- the program's own standard output as the data file

struct shell_run {
  program_run run;
  std::string file;
};

// Runs the script under bash in a fresh folder, "$K" naming kurvex, and
// reads t.txt.
shell_run run_script(const std::string& script) {
  const std::string work = make_temp_folder();
  shell_run result;
  result.run = run_program(
      { "/bin/bash", "-c", script, kurvex_path() },
      { "PATH=/usr/bin:/bin", "LC_ALL=C", std::string("K=") + kurvex_path() },
      work);
  result.file = read_file(work + "/t.txt").value_or("(no file)");
  remove_tree(work);
  return result;
}

const std::string HALVES = line("0.0000000000e+00", "0.0000000000e+00") +
                           line("5.0000000000e-01", "5.0000000000e-01") +
                           line("1.0000000000e+00", "1.0000000000e+00");

// A long table, on every CPU: 100,001 lines of 35 bytes.
const std::string LONG_TABLE = counting_table(100001 * 35);

struct redirection_case {
  const char* name;
  std::string script;  // "$K" is kurvex
  std::string file;    // t.txt afterwards
};

const redirection_case REDIRECTIONS[] = {
  { "AppendedAfterDoubleAngle",
    "printf 'important\\n' > t.txt; \"$K\" 'X;0;1;0.5' /dev/stdout >> t.txt",
    "important\n" + HALVES },
  { "InItsPlaceInAGroup",
    "{ echo '# header'; \"$K\" 'X;0;1;0.5' /dev/stdout; echo '# footer'; } "
    "> t.txt",
    "# header\n" + HALVES + "# footer\n" },
  { "ByDescriptorName",
    "{ echo '# header'; \"$K\" 'X;0;1;0.5' /dev/fd/1; echo '# footer'; } "
    "> t.txt",
    "# header\n" + HALVES + "# footer\n" },
  { "ByTheRedirectedPath",
    "{ echo '# header'; \"$K\" 'X;0;1;0.5' t.txt; echo '# footer'; } > t.txt",
    "# header\n" + HALVES + "# footer\n" },
  { "StandardErrorToo",
    "{ echo '# header' >&2; \"$K\" 'X;0;1;0.5' /dev/stderr; } 2> t.txt",
    "# header\n" + HALVES },
  { "LongTableInAGroup",
    "{ echo '# header'; \"$K\" 'X;0;1E5;1' /dev/stdout; echo '# footer'; } "
    "> t.txt",
    "# header\n" + LONG_TABLE + "# footer\n" },
};

TEST(StandardOutputAsDataFile, KeepsTheShellsPlace) {
  if (testing_windows()) {
    GTEST_SKIP() << "no /dev/stdout";
  }
  for (const redirection_case& c : REDIRECTIONS) {
    SCOPED_TRACE(c.name);
    shell_run r = run_script(c.script);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_TRUE(same_bytes("file", c.file, r.file));
  }
}

// The reader leaves after N bytes: kurvex ends by SIGPIPE, as a filter
// does, with nothing on standard error; the reader got exactly N bytes of
// the table. On one CPU and on every CPU.
TEST(StandardOutputAsDataFile, IntoHead) {
  if (testing_windows()) {
    GTEST_SKIP() << "no /dev/stdout";
  }
  const std::string first_cpu =
      "taskset -c \"$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')\" ";
  for (const std::string& cpus : { first_cpu, std::string() }) {
    SCOPED_TRACE(cpus);
    shell_run r = run_script(cpus +
                             "\"$K\" 'X;0;1E6;1' /dev/stdout 2>err.txt |"
                             " head -c 100000 > t.txt;"
                             " echo \"${PIPESTATUS[0]}\"; cat err.txt");
    EXPECT_EQ(r.run.out, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_TRUE(same_bytes("file", counting_prefix(100000), r.file));
  }
}

// --- in process: the recorded end and the holds

// Runs body in a child process with the run's interrupt handling and
// returns its wait status.
template <typename F>
int in_child(F body) {
  pid_t child = fork();
  if (child == 0) {
    start_as_a_shell_does();
    enable_arithmetic_exceptions();
    end_on_interrupts();
    body();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Lines still in the buffer when the interrupt comes are written before
// the run ends by it, at the writer's next line: deterministic, the signal
// sent by the run itself.
TEST(KeptOutput, BufferedLinesSavedOnInterrupt) {
  const std::string work = make_temp_folder();
  const std::string path = work + "/OUT.DAT";
  int status = in_child([&] {
    open_data_file(path.c_str());
    for (int x = 0; x < 10; ++x) {
      append_data_line(x, x);
    }
    raise(SIGTERM);
    append_data_line(10, 10);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(same_bytes("data file", counting_table(350),
                         read_file(path).value_or("")));
  remove_tree(work);
}

// A signal while the data file is open is only recorded by its handler;
// the writer carries the end out at its next line, with the lines before
// it written and that line not.
TEST(KeptOutput, InterruptRecordedForTheWriter) {
  const std::string work = make_temp_folder();
  const std::string path = work + "/OUT.DAT";
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int status = in_child([&] {
    open_data_file(path.c_str());
    for (int x = 0; x < 10; ++x) {
      append_data_line(x, x);
    }
    raise(SIGUSR1);
    char answer = abnormal_end_recorded() ? 'r' : 'n';
    if (write(pipe_ends[1], &answer, 1) != 1) {
      _exit(1);
    }
    append_data_line(10, 10);  // ends the run here
    _exit(0);
  });
  close(pipe_ends[1]);
  char answer = 0;
  EXPECT_EQ(read(pipe_ends[0], &answer, 1), 1);
  close(pipe_ends[0]);
  EXPECT_EQ(answer, 'r');
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGUSR1);
  EXPECT_TRUE(same_bytes("data file", counting_table(350),
                         read_file(path).value_or("")));
  remove_tree(work);
}

// With no data file open there is nothing to finish: the handler ends the
// run by the signal at once.
TEST(KeptOutput, InterruptWithNothingKeptEndsAtOnce) {
  int status = in_child([] {
    raise(SIGALRM);
    _exit(0);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGALRM);
}

// The writes of a run of lines as (length, bytes), one message each: the
// data file is standard output, a packet socket, so that every write(2)
// arrives as one message whose length the reader sees.
std::vector<std::string> writes_of(bool in_blocks) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) {
    ADD_FAILURE() << "socketpair";
    return {};
  }
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
    if (!open_data_file("/dev/stdout")) {
      _exit(2);
    }
    // Lines of 9 to 39 bytes (a word repeated, digits, long exponents),
    // in blocks of 1 to BLOCK_POINTS points: many buffers' worth, the room
    // before a block anything from none to whole.
    std::mt19937_64 random(0x626c6f63ull);
    double xs[BLOCK_POINTS];
    double ys[BLOCK_POINTS];
    for (int block = 0; block < 10000; ++block) {
      int count = 1 + static_cast<int>(random() % BLOCK_POINTS);
      for (int i = 0; i < count; ++i) {
        std::uint64_t pick = random();
        double x = pick % 7 == 0 ? INFINITY
                   : pick % 5 == 0
                       ? -1e-300 * static_cast<double>(pick % 1000)
                       : static_cast<double>(pick % 100000) / 7;
        xs[i] = x;
        ys[i] = pick % 3 == 0 ? x : x * 1e200;
      }
      if (in_blocks) {
        append_data_lines(xs, ys, count);
      } else {
        for (int i = 0; i < count; ++i) {
          append_data_line(xs[i], ys[i]);
        }
      }
    }
    close_data_file();
    _exit(0);
  }
  close(ends[1]);
  std::vector<std::string> writes;
  static char message[1 << 17];
  for (ssize_t n; (n = read(ends[0], message, sizeof message)) > 0;) {
    writes.emplace_back(message, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return writes;
}

// Lines appended a block at a time are written as those appended one by
// one: the same bytes in the same writes.
TEST(DataLines, BlockWritesAsLineByLine) {
  std::vector<std::string> by_line = writes_of(false);
  std::vector<std::string> by_block = writes_of(true);
  ASSERT_GT(by_line.size(), 10u);
  ASSERT_EQ(by_line.size(), by_block.size());
  for (std::size_t i = 0; i < by_line.size(); ++i) {
    ASSERT_EQ(by_line[i].size(), by_block[i].size()) << "write " << i;
    ASSERT_TRUE(by_line[i] == by_block[i]) << "write " << i;
  }
}

// The platform's holds nest: the interrupts stay held until the outermost
// release.
TEST(KeptOutput, HoldsNest) {
  auto held = [] {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGFPE) == 1;
  };
  ASSERT_FALSE(held());
  hold_interrupts();
  hold_interrupts();
  release_interrupts();
  EXPECT_TRUE(held());
  release_interrupts();
  EXPECT_FALSE(held());
}

}  // namespace

// --- two runs on one data file

namespace {

// The table of SQRT(0-1)+X for X = 0 .. `last`: a domain report on
// standard error at every point, +NAN in the file.
std::string reporting_table(int last) {
  std::string table;
  for (int x = 0; x <= last; ++x) {
    table += line(printf_field(x), "+NAN");
  }
  return table;
}

}  // namespace

// The first run holds the data file's lock while it is stalled: every
// point writes a report on its standard error, a pipe that the test does
// not read until the second run is over. The second run on the same file
// is refused with its message and leaves the file as the first had
// written it; the first then ends with its whole table.
TEST(DataFileLock, SecondRunOnTheFileRefused) {
  if (testing_windows()) {
    GTEST_SKIP() << "stalled through a pipe of a Linux process";
  }
  const std::string work = make_temp_folder();
  const std::string path = work + "/OUT.DAT";
  int err_pipe[2];
  ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(work.c_str()) != 0) {
      _exit(127);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    start_as_a_shell_does();
    execl(kurvex_path(), "kurvex", "SQRT(0-1)+X;0;1E5;1", "OUT.DAT",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);
  // Stalled: the pipe as full as it gets and the process asleep writing.
  int still = 0;
  int before = -1;
  for (int waited = 0; waited < 20000 && still < 20; ++waited) {
    int in_pipe = bytes_in_pipe(err_pipe[0]);
    bool same = in_pipe > 0 && in_pipe == before;
    still = same && asleep_in_pipe_write(first) ? still + 1 : 0;
    before = in_pipe;
    usleep(1000);
  }
  EXPECT_GE(still, 20) << "the first run was never seen stalled";
  std::string written = read_file(path).value_or("(no file)");
  // At least one buffer of lines went out before the stall.
  EXPECT_GE(written.size(), 1000u);
  program_run second =
      run_program({ kurvex_path(), "X;0;10;1", "OUT.DAT" },
                  { "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8" }, work);
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(same_bytes("message",
                         "出力ファイルは他のＫＵＲＶＥＸが使用中です\r\n"
                         "    OUT.DAT\r\n",
                         second.out));
  EXPECT_TRUE(same_bytes("data file while the first runs", written,
                         read_file(path).value_or("(no file)")));
  std::string reports;
  read_exactly(err_pipe[0], SIZE_MAX, &reports);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(reports.size(),
            100001 * std::string("sqrt: DOMAIN error\r\n").size());
  EXPECT_TRUE(same_bytes("data file", reporting_table(100000),
                         read_file(path).value_or("(no file)")));
  // Once the first is over, the file is free again.
  program_run third =
      run_program({ kurvex_path(), "X;0;1;1", "OUT.DAT" },
                  { "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8" }, work);
  EXPECT_EQ(third.status, 0);
  EXPECT_TRUE(same_bytes("data file after", counting_table(2 * 35),
                         read_file(path).value_or("(no file)")));
  remove_tree(work);
}

// --- the null device

// The null device is written in blocks, as a regular file is: the table's
// bytes exactly (the kernel's count of the bytes the process wrote), in
// about one write per 64 KiB, not one per line as a terminal gets them.
// Read from /proc while the ended process is still a zombie.
TEST(NullDevice, WrittenInBlocks) {
  if (testing_windows()) {
    GTEST_SKIP() << "a Linux device and /proc";
  }
  pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    start_as_a_shell_does();
    execl(kurvex_path(), "kurvex", "X;0;1E5;1", "/dev/null",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(run), &ended, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  std::string io =
      read_file("/proc/" + std::to_string(run) + "/io").value_or("");
  int status = 0;
  while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto field = [&](const std::string& name) -> long {
    std::size_t at = io.find(name + ": ");
    return at == std::string::npos ? -1
                                   : std::stol(io.substr(at + name.size() + 2));
  };
  const long table_bytes = 100001 * 35;
  EXPECT_EQ(field("wchar"), table_bytes);
  EXPECT_GT(field("syscw"), 0);
  EXPECT_LE(field("syscw"), table_bytes / 65536 + 8);
}

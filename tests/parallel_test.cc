// Every CPU against one: seeded long tables (past the length at which the
// sweep goes parallel) with arithmetic exceptions, math error reports,
// stalls and write failures at random points, run by kurvex on every CPU
// of this process and under `taskset` on one, compared in every byte: the
// data file, standard output, standard error and the exit status.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <random>
#include <string>

#include "tests/harness.h"

namespace {

constexpr int RUNS_PER_SHARD = 12;
constexpr int SHARD_COUNT = 8;

// The first CPU this test may run on.
int first_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        return cpu;
      }
    }
  }
  return 0;
}

// A term with something at a random point of 0..points: reports before
// it, an exception at it, reports beyond it, or nothing.
std::string random_term(std::mt19937& random, int points) {
  int at = std::uniform_int_distribution<int>(0, points)(random);
  std::string a = std::to_string(at);
  switch (std::uniform_int_distribution<int>(0, 7)(random)) {
  case 0: return "LN(X-" + a + ")";          // reports up to a
  case 1: return "1/(X-" + a + ")";          // divide by 0 at a
  case 2: return "SQRT(" + a + "-X)";        // reports past a
  case 3: return "EXP(X/" + a + ".5*710)";   // overflow reports past a
  case 4: return "ASIN(X/" + a + ".25)";     // reports past a
  case 5: return "(X-" + a + ")^-2";         // divide by 0 at a
  case 6: return "SIN(X)*COS(X/3)";
  default: return "X^1.5";
  }
}

struct every_cpu_run {
  program_run run;
  std::string data;
};

every_cpu_run run_table(const std::string& table, const std::string& prefix,
                        long limit_blocks) {
  const std::string work = make_temp_folder();
  // A file size limit makes a full disk at a random byte: the write is
  // refused, as on a full disk (kurvex ignores SIGXFSZ itself).
  std::string script;
  if (limit_blocks > 0) {
    script += "ulimit -f " + std::to_string(limit_blocks) + "; ";
  }
  script += prefix + "\"$0\" \"$1\" table.dat";
  every_cpu_run result;
  result.run = run_program({ "/bin/sh", "-c", script, kurvex_path(), table },
                           { "PATH=/usr/bin:/bin", "LC_ALL=C" }, work);
  result.data = read_file(work + "/table.dat").value_or("(no file)");
  remove_tree(work);
  return result;
}

class EveryCpu : public ::testing::TestWithParam<int> {};

TEST_P(EveryCpu, SameAsOneCpu) {
  std::mt19937 random(static_cast<unsigned>(GetParam()) * 7919u + 17u);
  const std::string one_cpu = "taskset -c " + std::to_string(first_cpu()) + " ";
  for (int i = 0; i < RUNS_PER_SHARD; ++i) {
    int points = std::uniform_int_distribution<int>(60000, 150000)(random);
    std::string formula = random_term(random, points);
    int terms = std::uniform_int_distribution<int>(0, 2)(random);
    for (int t = 0; t < terms; ++t) {
      formula += "+" + random_term(random, points);
    }
    // Now and then a step that stalls: X reaches 2^53, where adding 1 no
    // longer moves it.
    bool stall = std::uniform_int_distribution<int>(0, 7)(random) == 0;
    std::string table = stall ? formula + ";9007199254700000;9007199254800000;1"
                             : formula + ";0;" + std::to_string(points) + ";1";
    long limit = std::uniform_int_distribution<int>(0, 3)(random) == 0
                     ? std::uniform_int_distribution<long>(1, 9000)(random)
                     : 0;
    SCOPED_TRACE(table + (limit > 0 ? " with ulimit -f " + std::to_string(limit)
                                   : std::string()));
    every_cpu_run every = run_table(table, "", limit);
    every_cpu_run one = run_table(table, one_cpu, limit);
    EXPECT_EQ(every.run.status, one.run.status);
    EXPECT_EQ(every.run.signaled, one.run.signaled);
    EXPECT_TRUE(every.run.out == one.run.out) << "standard output differs";
    EXPECT_TRUE(every.run.err == one.run.err) << "standard error differs";
    EXPECT_TRUE(every.data == one.data)
        << "data files differ: " << every.data.size() << " and "
        << one.data.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeded, EveryCpu, ::testing::Range(0, SHARD_COUNT));

// Threads that cannot be created: an address-space limit leaves room for
// none of the workers' tables (6000 KiB: the manual's LIMITS say a run
// needs about 4 MiB), or for no worker's stack, or for one, or a few. The
// table is the same as on one CPU, and nothing says so. (Not under the
// sanitizers, whose shadow memory needs more address space than any such limit,
// nor under an emulator, which needs it for itself.)
TEST(ThreadLimits, SameAsOneCpu) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(KURVEX_EMULATED)
  GTEST_SKIP() << "address-space limits do not apply here";
#else
  const std::string table = "LN(X-30000)+1/(X-50000);0;60000;1";
  every_cpu_run one =
      run_table(table, "taskset -c " + std::to_string(first_cpu()) + " ", 0);
  EXPECT_EQ(one.run.status, 3);
  for (int limit_kib : { 6000, 16000, 30000, 50000 }) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit_kib));
    every_cpu_run limited = run_table(
        table, "ulimit -v " + std::to_string(limit_kib) + "; ", 0);
    EXPECT_EQ(limited.run.status, one.run.status);
    EXPECT_TRUE(limited.run.out == one.run.out) << "standard output differs";
    EXPECT_TRUE(limited.run.err == one.run.err) << "standard error differs";
    EXPECT_TRUE(limited.data == one.data) << "data files differ";
  }
#endif
}

// Many runs at once on every CPU, more threads than CPUs: forty rounds of
// seven long tables at once, each on the same CPUs (seven of this test's,
// or all it has when fewer), so that the writer and the workers are
// preempted anywhere in their waits. Every run must end with its whole
// table; a wake-up lost between a thread's test and its sleep leaves a run
// asleep for ever, which the watchdog ends (it then fails as killed). Run
// as well against the Windows programs, where wine's threads once lost one.
TEST(LoadedCpus, ManyRunsAtOnce) {
  constexpr int ROUNDS = 40;
  constexpr int AT_ONCE = 7;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  cpu_set_t given;
  CPU_ZERO(&given);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < AT_ONCE; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &given);
      ++taken;
    }
  }
  const std::string table = counting_table(100001 * 35);
  const std::string work = make_temp_folder();
  // Run i of a round writes OUTi.DAT, its streams to i.out and i.err.
  auto start = [&](int i) {
    pid_t run = fork();
    if (run == 0) {
      std::string name = "OUT" + std::to_string(i) + ".DAT";
      std::string out = std::to_string(i) + ".out";
      std::string err = std::to_string(i) + ".err";
      int none = open("/dev/null", O_RDONLY);
      if (none < 0 || chdir(work.c_str()) != 0) {
        _exit(127);
      }
      int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out_fd < 0 || err_fd < 0) {
        _exit(127);
      }
      dup2(none, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      start_as_a_shell_does();
      sched_setaffinity(0, sizeof given, &given);
      execl(kurvex_path(), "kurvex", "X;0;1E5;1", name.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return run;
  };
  auto wait_for = [](pid_t run, pid_t watchdog) {
    int status = 0;
    while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    stop_watchdog(watchdog);
    return status;
  };
  int whole = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    pid_t runs[AT_ONCE];
    pid_t watchdogs[AT_ONCE];
    for (int i = 0; i < AT_ONCE; ++i) {
      runs[i] = start(i);
      watchdogs[i] = start_watchdog(runs[i], run_time_limit_seconds());
    }
    for (int i = 0; i < AT_ONCE; ++i) {
      int status = wait_for(runs[i], watchdogs[i]);
      std::string streams = work + "/" + std::to_string(i);
      // A start that wine failed is tried again, alone, at most twice.
      for (int again = 0;
           again < 2 &&
           wine_did_not_start(status, streams + ".out", streams + ".err");
           ++again) {
        pid_t run = start(i);
        status = wait_for(run, start_watchdog(run, run_time_limit_seconds()));
      }
      std::string name = "OUT" + std::to_string(i) + ".DAT";
      bool complete = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      read_file(work + "/" + name).value_or("") == table;
      EXPECT_TRUE(complete)
          << "round " << round << ", run " << i << ": status " << status;
      whole += complete ? 1 : 0;
    }
  }
  EXPECT_EQ(whole, ROUNDS * AT_ONCE);
  remove_tree(work);
}

}  // namespace

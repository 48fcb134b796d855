// libFuzzer target: the whole run of kurvex on a table argument taken
// from the fuzzer's input, every outcome judged by the outcome checker.
//
// The program ends a run with exit() (a refusal), with _exit() (the
// abnormal end) or by returning. This binary
// is linked with --wrap=exit and --wrap=_exit, so that during a run those
// calls come back here through siglongjmp instead of ending the fuzzer;
// the program's own code is the same as in kurvex.
#include <fcntl.h>
#include <setjmp.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <sanitizer/common_interface_defs.h>

#include "arith/abnormal_end.h"
#include "arith/arith.h"
#include "driver/driver.h"
#include "messages/messages.h"
#include "tests/outcome_check.h"

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __real__exit(int status);

namespace {

// A long table ends as a write failure past this many bytes.
constexpr rlim_t OUTPUT_LIMIT = 256 * 1024;
// Descriptors scanned for ones a run left open (its data file).
constexpr int FD_SCAN_LIMIT = 256;

sigjmp_buf run_end;
volatile bool in_run = false;
volatile int run_status = 0;
int out_fd = -1;
int err_fd = -1;
int real_stderr = -1;
// The data file, in a private folder (the fuzzer's own paths are relative
// to the working folder, so this process never changes it), removed when
// the fuzzer ends.
char private_dir[4096];
char data_name[4096 + 16];

void remove_private_dir() {
  unlink(data_name);
  rmdir(private_dir);
}
bool show_only = false;  // KURVEX_FUZZ_SHOW: replay with real output

std::string take(int fd) {
  std::string text;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    if (pread(fd, text.data(), text.size(), 0) != size) {
      text.clear();
    }
  }
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  return text;
}

std::optional<std::string> take_data_file() {
  int fd = open(data_name, O_RDONLY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(n));
  }
  close(fd);
  unlink(data_name);
  return text;
}

void setup_once() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  show_only = std::getenv("KURVEX_FUZZ_SHOW") != nullptr;
  setenv("LC_ALL", "C", 1);
  select_message_encoding();
  const char* tmp = std::getenv("TMPDIR");
  std::snprintf(private_dir, sizeof private_dir, "%s/kurvex-fuzz-XXXXXX",
                tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  if (mkdtemp(private_dir) == nullptr) {
    std::abort();
  }
  std::snprintf(data_name, sizeof data_name, "%s/OUT.DAT", private_dir);
  std::atexit(remove_private_dir);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = { OUTPUT_LIMIT, OUTPUT_LIMIT };
  setrlimit(RLIMIT_FSIZE, &limit);
  if (show_only) {
    return;
  }
  real_stderr = dup(STDERR_FILENO);
  __sanitizer_set_report_fd(
      reinterpret_cast<void*>(static_cast<std::intptr_t>(real_stderr)));
  out_fd = memfd_create("kurvex-stdout", 0);
  err_fd = memfd_create("kurvex-stderr", 0);
  if (out_fd < 0 || err_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0) {
    std::abort();
  }
}

void report_and_abort(const std::string& table, const std::string& problem,
                      const std::string& out, const std::string& err) {
  dprintf(real_stderr,
          "kurvex_fuzz: %s\n  table (%zu bytes): %s\n  status %d\n"
          "  stdout: %s\n  stderr: %s\n",
          problem.c_str(), table.size(), table.c_str(), run_status, out.c_str(),
          err.c_str());
  std::abort();
}

}  // namespace

extern "C" void __wrap_exit(int status) {
  if (in_run) {
    std::fflush(stdout);  // normal termination flushes
    in_run = false;
    run_status = status & 0xFF;
    siglongjmp(run_end, 1);
  }
  __real_exit(status);
}

extern "C" void __wrap__exit(int status) {
  if (in_run) {
    __fpurge(stdout);  // the abnormal end flushes nothing
    in_run = false;
    run_status = status & 0xFF;
    siglongjmp(run_end, 1);
  }
  __real__exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  setup_once();
  std::string table(reinterpret_cast<const char*>(data), size);
  table.resize(std::strlen(table.c_str()));  // an argument holds no NUL

  bool was_open[FD_SCAN_LIMIT];
  for (int fd = 0; fd < FD_SCAN_LIMIT; ++fd) {
    was_open[fd] = fcntl(fd, F_GETFD) != -1;
  }
  char program[] = "kurvex";
  char* argv[] = { program, table.data(), data_name, nullptr };

  keep_on_abnormal_end(nullptr);
  if (!show_only) {
    dup2(err_fd, STDERR_FILENO);
  }
  if (sigsetjmp(run_end, 1) == 0) {
    in_run = true;
    enable_arithmetic_exceptions();
    int status = run_command_line(3, argv);
    std::fflush(stdout);
    in_run = false;
    run_status = status;
  }
  std::fesetenv(FE_DFL_ENV);
  if (!show_only) {
    dup2(real_stderr, STDERR_FILENO);
  }
  for (int fd = 0; fd < FD_SCAN_LIMIT; ++fd) {
    if (!was_open[fd] && fcntl(fd, F_GETFD) != -1) {
      close(fd);  // the data file a refused or aborted run left open
    }
  }
  std::optional<std::string> file = take_data_file();
  if (show_only) {
    std::fflush(stdout);
    std::fprintf(stderr, "status %d\n", run_status);
    return 0;
  }
  std::string out = take(out_fd);
  std::string err = take(err_fd);
  // Standard error shares the output limit: a run that filled it may have
  // lost the end of what it reported there.
  bool err_cut = err.size() + 256 >= OUTPUT_LIMIT;
  std::string problem =
      check_outcome(table, data_name, run_status, out, err, file, err_cut);
  if (!problem.empty()) {
    report_and_abort(table, problem, out, err);
  }
  return 0;
}

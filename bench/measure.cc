#include "bench/measure.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// RssAnon of a running process in KiB, or -1.
long anonymous_kib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) {
    return -1;
  }
  char text[256];
  long kib = -1;
  while (std::fgets(text, sizeof text, status) != nullptr) {
    if (std::sscanf(text, "RssAnon: %ld", &kib) == 1) {
      break;
    }
  }
  std::fclose(status);
  return kib;
}

}  // namespace

// Runs argv with standard output to out_path (or /dev/null); returns the
// wall time, the child's peak resident set and the largest anonymous
// memory seen. The child is traced only to be held for a moment when it
// ends: its memory is read then, while it is still mapped, so that even a
// run of a millisecond is measured; samples every millisecond while it
// runs catch memory that is given back before the end. This process
// sleeps on SIGCHLD between the samples, so it learns of the end at once
// and the wall time is exact to a few microseconds.
run_figures run(const std::vector<std::string>& args,
                const std::string& out_path,
                const std::vector<std::string>& environment) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  sigset_t child_signal;
  sigemptyset(&child_signal);
  sigaddset(&child_signal, SIGCHLD);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &child_signal, &previous);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    for (const std::string& variable : environment) {
      putenv(const_cast<char*>(variable.c_str()));
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  long anon = 0;
  // The first stop is the exec (or the child has already failed): from
  // here on the memory is the command's.
  bool running =
      wait4(child, &status, 0, &usage) == child && WIFSTOPPED(status);
  if (!running && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // It ran to its end untraced (tracing refused here): the time holds,
    // the memory is unknown.
    anon = -1;
  }
  if (running) {
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
  }
  const timespec tick{ 0, 1000000 };
  while (running) {
    pid_t ended = wait4(child, &status, WNOHANG, &usage);
    if (ended == child && WIFSTOPPED(status)) {
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        anon = std::max(anon, anonymous_kib(child));
        ptrace(PTRACE_DETACH, child, nullptr, nullptr);
      } else {
        // A signal for the command itself: pass it on.
        ptrace(PTRACE_CONT, child, nullptr,
               reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
      }
      continue;
    }
    if (ended != 0) {
      break;  // ended (or cannot be waited for: an error either way below)
    }
    anon = std::max(anon, anonymous_kib(child));
    sigtimedwait(&child_signal, nullptr, &tick);
  }
  auto end = std::chrono::steady_clock::now();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", args[0].c_str());
    std::exit(1);
  }
  return { std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
           anon };
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string default_dir() {
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

}  // namespace bench

#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// wall time and the child's peak resident set.
run_figures run(const std::vector<std::string>& args,
                const std::string& out_path) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  long anon = 0;
  // Sample the child's anonymous memory until it ends (every millisecond;
  // the first samples may still show this process's copy before exec).
  while (wait4(child, &status, WNOHANG, &usage) == 0) {
    long now = anonymous_kib(child);
    if (now > 0 && std::chrono::steady_clock::now() - start >
                       std::chrono::milliseconds(2)) {
      anon = std::max(anon, now);
    }
    usleep(1000);
  }
  auto end = std::chrono::steady_clock::now();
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

}  // namespace bench

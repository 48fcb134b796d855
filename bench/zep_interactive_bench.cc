// The interactive view's redraw and cursor step: starts zep -i on a
// pseudo-terminal of 100 x 30 cells on tables of 10^6 and 10^7 lines
// (W2's formula, made by kurvex), waits for each frame to be written
// whole (it ends in ESC [ K ESC [ J), and times, from the key to the end
// of its frame: a redraw (+ and - in turn: both passes over the table
// again) and a step of the cursor (the left arrow, which the index of line
// offsets serves, and the right arrow). Prints the medians.
//
//   zep_interactive_bench [--runs N] [--dir DIR]   (default 9 keys of each)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace {

struct table {
  const char* upper;
  long lines;
};

const table TABLES[] = {
  { "100", 1000001 },
  { "1000", 10000001 },
};

const char FRAME_END[] = "\x1b[K\x1b[J";

// Reads the terminal until a frame has ended; false when zep is gone.
bool wait_for_frame(int terminal) {
  std::string seen;
  char bytes[65536];
  for (;;) {
    long got = read(terminal, bytes, sizeof bytes);
    if (got <= 0) {
      return false;
    }
    seen.append(bytes, static_cast<std::size_t>(got));
    if (seen.size() > 64 && seen.compare(seen.size() - 6, 6, FRAME_END) == 0) {
      return true;
    }
    if (seen.size() > (1 << 20)) {
      seen.erase(0, seen.size() - 64);
    }
  }
}

double time_key(int terminal, const char* key) {
  auto start = std::chrono::steady_clock::now();
  if (write(terminal, key, std::strlen(key)) < 0 || !wait_for_frame(terminal)) {
    std::fprintf(stderr, "zep ended early\n");
    std::exit(1);
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string dir = bench::default_dir();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--dir") == 0) {
      dir = argv[i + 1];
    }
  }
  std::printf("%-9s %14s %14s %14s %14s\n", "lines", "first frame", "redraw",
              "cursor left", "cursor right");
  for (const table& t : TABLES) {
    std::string path = dir + "/zep_interactive_bench.dat";
    std::string table =
        std::string("SIN(X)*EXP(-X/10);0;") + t.upper + ";0.0001";
    bench::run({ KURVEX_PATH, table, path }, "");
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int terminal = -1;
    auto start = std::chrono::steady_clock::now();
    pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
      // The cursor starts on the first point from 90 % of the table on,
      // so that the left arrow goes back through the index.
      double from = std::atof(t.upper) * 0.9;
      std::string xlim = std::to_string(from) + ":";
      execl(ZEP_PATH, ZEP_PATH, "-i", "--xlim", xlim.c_str(), path.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child < 0 || !wait_for_frame(terminal)) {
      std::fprintf(stderr, "zep did not start\n");
      return 1;
    }
    std::chrono::duration<double> first =
        std::chrono::steady_clock::now() - start;
    std::vector<double> redraws;
    std::vector<double> lefts;
    std::vector<double> rights;
    for (int i = 0; i < runs; ++i) {
      redraws.push_back(time_key(terminal, i % 2 == 0 ? "+" : "-"));
    }
    for (int i = 0; i < runs; ++i) {
      lefts.push_back(time_key(terminal, "\x1b[D"));
    }
    for (int i = 0; i < runs; ++i) {
      rights.push_back(time_key(terminal, "\x1b[C"));
    }
    if (write(terminal, "q", 1) < 0) {
      kill(child, SIGTERM);
    }
    waitpid(child, nullptr, 0);
    close(terminal);
    std::printf("%-9ld %11.1f ms %11.1f ms %11.3f ms %11.3f ms\n", t.lines,
                first.count() * 1000, bench::median(redraws),
                bench::median(lefts), bench::median(rights));
    std::remove(path.c_str());
  }
  return 0;
}

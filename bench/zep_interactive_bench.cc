// The interactive view's redraw and cursor step, and the cost of a pass:
// starts zep -i on a pseudo-terminal of 100 x 30 cells on tables of 10^6,
// 10^7 and 10^8 lines (W2's formula, made by kurvex), with a view of at
// most 10^6 lines from 45 % of the table on, waits for each frame to be
// written whole (it ends in ESC [ K ESC [ J), and times, from the key to
// the end of its frame: a redraw (+ and - in turn: both passes over the
// lines in view) and a step of the cursor (the left arrow, which the
// index of line offsets serves, and the right arrow). Then, in the same
// run, the static picture of the whole table (two passes) against `cat`
// of it (medians of five runs each). Prints the medians, the redraw
// against the 50 ms target and against the redraw at 10^6 lines, and a
// pass against cat, as ratios.
//
//   zep_interactive_bench [--runs N] [--dir DIR] [--most LINES]
//   (default 9 keys of each; --most 10000001 leaves out 10^8 lines)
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
  { "10000", 100000001 },
};

// The runs of cat and of the static picture whose medians are compared.
constexpr int PASS_RUNS = 5;

// The redraw a view of at most 10^6 lines should stay within.
constexpr double REDRAW_TARGET_MS = 50;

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
  long most = 100000001;
  std::string dir = bench::default_dir();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--dir") == 0) {
      dir = argv[i + 1];
    } else if (std::strcmp(argv[i], "--most") == 0) {
      most = std::atol(argv[i + 1]);
    }
  }
  std::printf("%-10s %12s %11s %8s %8s %11s %11s %10s %9s %9s\n", "lines",
              "first frame", "redraw", "/50 ms", "/10^6", "cursor left",
              "cursor right", "pass/cat", "zep RSS", "zep anon");
  double first_redraw = 0;
  for (const table& t : TABLES) {
    if (t.lines > most) {
      continue;
    }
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
      // A view of 100 in X (10^6 lines) from 45 % of the table on, at
      // most to its end; the cursor starts on its first point, so that
      // the left arrow goes back through the index.
      double upper = std::atof(t.upper);
      double from = upper * 0.45;
      double to = std::min(from + 100, upper);
      std::string xlim = std::to_string(from) + ":" + std::to_string(to);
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
    // A pass against cat, in the same run: the static picture reads the
    // whole table twice. Each the median of PASS_RUNS runs, in turn, since
    // cat of a file the page cache holds takes a few hundredths of a
    // second, and one run of it is as noisy as that.
    std::vector<double> cat_seconds;
    std::vector<double> picture_seconds;
    bench::run_figures picture{};
    for (int i = 0; i < PASS_RUNS; ++i) {
      cat_seconds.push_back(bench::run({ "cat", path }, "").seconds);
      picture = bench::run({ ZEP_PATH, "--ascii", path }, "", { "LC_ALL=C" });
      picture_seconds.push_back(picture.seconds);
    }
    double pass_against_cat =
        bench::median(picture_seconds) / 2 / bench::median(cat_seconds);
    double redraw = bench::median(redraws);
    first_redraw = first_redraw == 0 ? redraw : first_redraw;
    std::printf(
        "%-10ld %9.1f ms %8.1f ms %8.2f %8.2f %8.3f ms %8.3f ms %10.2f "
        "%6ld MB %6ld MB\n",
        t.lines, first.count() * 1000, redraw, redraw / REDRAW_TARGET_MS,
        redraw / first_redraw, bench::median(lefts), bench::median(rights),
        pass_against_cat, picture.peak_rss_kib / 1024,
        picture.peak_anon_kib / 1024);
    std::fflush(stdout);
    std::remove(path.c_str());
  }
  return 0;
}

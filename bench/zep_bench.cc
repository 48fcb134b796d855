// zep's benchmark: draws tables of 10^5, 10^6 and 10^7 lines (W2's
// formula, made by kurvex) in the terminal and as SVG, alone and as two
// files of one picture (the table given twice), and prints the
// median wall time, the time per line, the peak resident set, the largest
// anonymous memory seen and the SVG's size, then whether memory stayed
// flat from the smallest table to the largest.
//
//   zep_bench [--runs N] [--dir DIR]   (default 5 runs, DIR /dev/shm or
//                                      /tmp)
#include <sys/stat.h>

#include <algorithm>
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

// SIN(X)*EXP(-X/10) from 0 in steps of 0.0001.
const table TABLES[] = {
  { "10", 100001 },
  { "100", 1000001 },
  { "1000", 10000001 },
};

// Growth of the anonymous memory allowed from the smallest table to the
// largest.
constexpr long FLAT_KIB = 64;

long file_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string dir = bench::default_dir();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--dir") == 0) {
      dir = argv[i + 1];
    }
  }
  std::printf("%-8s %9s %-9s %10s %11s %10s %10s %10s\n", "lines", "", "mode",
              "median", "per line", "peak RSS", "anon", "svg");
  constexpr int MODES = 4;
  static const char* const MODE_NAMES[MODES] = { "terminal", "svg", "terminal2",
                                                 "svg2" };
  long anon_first[MODES] = { 0, 0, 0, 0 };
  long anon_last[MODES] = { 0, 0, 0, 0 };
  long rss_largest = 0;
  for (const table& t : TABLES) {
    std::string data = dir + "/zep_bench.dat";
    std::string svg = dir + "/zep_bench.svg";
    bench::run(
        { KURVEX_PATH,
          std::string("SIN(X)*EXP(-X/10);0;") + t.upper + ";0.0001", data },
        "");
    for (int mode = 0; mode < MODES; ++mode) {
      std::vector<double> seconds;
      std::vector<double> rss;
      std::vector<double> anon;
      for (int r = 0; r < runs; ++r) {
        std::vector<std::string> args =
            mode % 2 == 0
                ? std::vector<std::string>{ ZEP_PATH, "--size", "80x24", data }
                : std::vector<std::string>{ ZEP_PATH, "-o", svg, data };
        if (mode >= 2) {
          args.push_back(data);
        }
        bench::run_figures f = bench::run(args, "");
        seconds.push_back(f.seconds);
        rss.push_back(static_cast<double>(f.peak_rss_kib));
        anon.push_back(static_cast<double>(f.peak_anon_kib));
      }
      double time = bench::median(seconds);
      long peak = static_cast<long>(bench::median(rss));
      long anonymous = static_cast<long>(bench::median(anon));
      if (&t == &TABLES[0]) {
        anon_first[mode] = anonymous;
      }
      anon_last[mode] = anonymous;
      rss_largest = std::max(rss_largest, peak);
      std::printf("%-8ld %9s %-9s %7.1f ms %8.1f ns %6ld KiB %6ld KiB %10s\n",
                  t.lines, "", MODE_NAMES[mode], time * 1e3,
                  time * 1e9 / static_cast<double>(t.lines), peak, anonymous,
                  mode % 2 == 0
                      ? "-"
                      : (std::to_string(file_size(svg)) + " B").c_str());
    }
    std::remove(data.c_str());
    std::remove(svg.c_str());
  }
  bool flat = true;
  for (int mode = 0; mode < MODES; ++mode) {
    long growth = anon_last[mode] - anon_first[mode];
    bool measured = anon_last[mode] >= 0 && anon_first[mode] >= 0;
    flat = flat && measured && growth <= FLAT_KIB;
    std::printf(
        "%s: anonymous memory from 10^5 to 10^7 lines grew %ld KiB "
        "(target <= %ld: %s)\n",
        MODE_NAMES[mode], growth, FLAT_KIB,
        !measured            ? "not measured: the runs could not be traced"
        : growth <= FLAT_KIB ? "met"
                             : "missed");
  }
  std::printf("largest peak RSS %ld KiB\n", rss_largest);
  return flat ? 0 : 1;
}

// Benchmark driver: times kurvex against the reference loop, the compiled
// loop (the reference loop with kurvex's number field), and mawk and gawk
// (when installed) on the same tables, alternating the commands, checks
// that every output file is byte-identical to kurvex's, and prints median
// wall time, ns per point, peak RSS and the ratios.
//
//   sweep_bench [--runs N] [--dir DIR]   the timing table (default 11 runs;
//                                        medians of time and of peak RSS;
//                                        DIR /dev/shm, or /tmp without it)
//   sweep_bench --soak COUNT             COUNT random doubles through the
//                                        number field and "%.10e", compared
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/workloads.h"
#include "driver/driver.h"

namespace {

using bench::median;
using bench::run;
using bench::run_figures;

bool same_file(const std::string& a, const std::string& b) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  static char ba[1 << 16];
  static char bb[1 << 16];
  while (same) {
    std::size_t na = std::fread(ba, 1, sizeof ba, fa);
    std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    if (na == 0) {
      break;
    }
  }
  if (fa)
    std::fclose(fa);
  if (fb)
    std::fclose(fb);
  return same;
}

bool installed(const char* path) {
  return access(path, X_OK) == 0;
}

std::string awk_program(const bench::workload& w) {
  return std::string("BEGIN { lo = ") + w.lower + "; hi = " + w.upper +
         "; inc = " + w.increment + "; end = hi + inc / 10000; " +
         "for (x = lo; inc > 0 ? x <= end : x >= end; x += inc) " +
         "printf \"%.10e %.10e\\r\\n\", x, " + w.awk_expr + " }";
}

long count_points(const bench::workload& w, const char* upper) {
  double lo = std::strtod(w.lower, nullptr);
  double hi = std::strtod(upper, nullptr);
  double inc = std::strtod(w.increment, nullptr);
  double end = hi + inc / 10000;
  long n = 0;
  for (double x = lo; inc > 0 ? x <= end : x >= end; x += inc) {
    ++n;
  }
  return n;
}

// The environment of the awk commands: glibc chooses the variants of its
// elementary functions for a processor without AVX2 and FMA, whose results
// are the bits of kurvex's own (platform/elementary.h), so that the outputs
// can be compared byte for byte on any processor.
const std::vector<std::string> AWK_ENVIRONMENT = {
  "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA"
};

struct contender {
  std::string name = {};
  std::vector<std::string> args = {};
  std::vector<std::string> environment = {};
  std::vector<double> seconds = {};
  std::vector<double> peaks = {};  // KiB, one per run
  std::vector<double> anons = {};  // KiB, one per run
};

// The targets: kurvex's time at most this fraction of the reference
// loop's and at most this multiple of the compiled loop's, and mawk's at
// least this multiple of kurvex's (0: none).
struct target {
  double reference_ratio;
  double compiled_ratio;
  double mawk_multiple;
};

target target_of(const std::string& name) {
  if (name == "W1")
    return { 0.6, 1.05, 10 };
  if (name == "W2")
    return { 0.7, 1.05, 10 };
  if (name == "W3")
    return { 0.8, 1.05, 0 };
  if (name == "W4")
    return { 1.5, 1.05, 5 };
  if (name == "W6" || name == "W7")
    return { 0, 1.05, 0 };
  return { 0, 0, 0 };
}

// The CPUs of the benchmark's affinity mask: all, the first, how many.
cpu_set_t every_cpu;
int first_cpu = 0;
int cpu_count = 1;

// Tw, the floor of a table's time: writing the bytes of the file from
// memory to a new file beside it in 64 KiB writes (median of runs).
double write_floor(const std::string& file, int runs) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    return 0;
  }
  std::vector<char> bytes;
  static char block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) {
    bytes.insert(bytes.end(), block, block + n);
  }
  std::fclose(in);
  const std::string out = file + ".floor";
  std::vector<double> seconds;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
      std::size_t count = std::min<std::size_t>(1 << 16, bytes.size() - done);
      ssize_t written = write(fd, bytes.data() + done, count);
      if (written <= 0) {
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    if (fd >= 0) {
      close(fd);
    }
    seconds.push_back(std::chrono::duration<double>(
                          std::chrono::steady_clock::now() - start)
                          .count());
    std::remove(out.c_str());
  }
  return median(seconds);
}

// The every-CPU targets of a table of `points` points: T1 one CPU, Tn every
// CPU, Tw the floor.
void print_every_cpu_targets(const bench::workload& w, long points, double t1,
                             double tn, double tw) {
  std::printf("     every CPU (%d): %.2f times one CPU; Tw %.1f ms\n",
              cpu_count, t1 / tn, tw * 1e3);
  auto verdict = [](bool met) { return met ? "met" : "missed"; };
  if (points <= 20000) {
    std::printf("     every CPU / one CPU %.2f (target <= 1.05: %s)\n",
                tn / t1, verdict(tn <= 1.05 * t1));
    return;
  }
  if (std::string(w.name) == "W1") {
    std::printf("     every CPU / Tw %.2f (target <= 1.5: %s)\n", tn / tw,
                verdict(tn <= 1.5 * tw));
    return;
  }
  if (points < 500000) {
    std::printf("     (no target at this length)\n");
    return;
  }
  double share = points >= 5000000 ? 0.55 : 0.4;
  double bound = std::max(t1 / (share * cpu_count), 1.5 * tw);
  std::printf(
      "     every CPU %.1f ms (target <= max(T1/(%.2f n), 1.5 Tw) = %.1f ms: "
      "%s)\n",
      tn * 1e3, share, bound * 1e3, verdict(tn <= bound));
  if (cpu_count == 2 && std::string(w.name) == "W4") {
    std::printf("     two CPUs %.2f times one (target >= 1.8: %s)\n", t1 / tn,
                verdict(t1 / tn >= 1.8));
  }
}

// Returns kurvex's median seconds and peak RSS (every CPU).
run_figures time_workload(const bench::workload& w, const char* upper, int runs,
                          const std::string& dir, bool with_peers) {
  const long points = count_points(w, upper);
  const std::string table =
      std::string(w.formula) + ";" + w.lower + ";" + upper + ";" + w.increment;
  std::vector<contender> all;
  // kurvex on one CPU (the first of the mask), and on every CPU.
  all.push_back({ "kurvex", { KURVEX_PATH, table, dir + "/kurvex.dat" } });
  all.push_back({ "kurvex-all", { KURVEX_PATH, table, dir + "/kurvex-all.dat" } });
  if (with_peers) {
    all.push_back({ "reference",
                    { REFERENCE_PATH, w.name, w.lower, upper, w.increment,
                      dir + "/reference.dat" } });
    all.push_back({ "compiled",
                    { COMPILED_PATH, w.name, w.lower, upper, w.increment,
                      dir + "/compiled.dat" } });
    for (const char* awk : { "/usr/bin/mawk", "/usr/bin/gawk" }) {
      if (installed(awk) && w.awk_expr != nullptr) {
        all.push_back({ std::strrchr(awk, '/') + 1,
                        { awk, awk_program(w) },
                        AWK_ENVIRONMENT });
      }
    }
  }
  for (int r = 0; r < runs; ++r) {
    for (contender& c : all) {
      bool is_awk = c.name == "mawk" || c.name == "gawk";
      // Everything but kurvex-all runs on the first CPU alone (the mask
      // is inherited by the command).
      bool one_cpu = c.name != "kurvex-all";
      // Every command writes a new file, as the floor Tw does: emptying
      // the last run's tens of megabytes would be timed too.
      std::remove((dir + "/" + c.name + ".dat").c_str());
      if (one_cpu) {
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(first_cpu, &first);
        sched_setaffinity(0, sizeof first, &first);
      }
      run_figures f =
          run(c.args, is_awk ? dir + "/" + c.name + ".dat" : "", c.environment);
      if (one_cpu) {
        sched_setaffinity(0, sizeof every_cpu, &every_cpu);
      }
      c.seconds.push_back(f.seconds);
      c.peaks.push_back(static_cast<double>(f.peak_rss_kib));
      c.anons.push_back(static_cast<double>(f.peak_anon_kib));
    }
    if (r == 0) {
      for (const contender& c : all) {
        if (c.name != "kurvex" &&
            !same_file(dir + "/kurvex.dat", dir + "/" + c.name + ".dat")) {
          std::printf("  %s: output differs from kurvex's\n", c.name.c_str());
        }
      }
    }
  }
  const double ours = median(all[0].seconds);
  for (const contender& c : all) {
    double m = median(c.seconds);
    std::printf(
        "%-4s %9ld  %-10s %9.1f ms %8.1f ns/pt %7.0f KiB %6.0f KiB  %6.2f\n",
        w.name, points, c.name.c_str(), m * 1e3, m * 1e9 / points,
        median(c.peaks), median(c.anons), m / ours);
  }
  const target t = target_of(w.name);
  double compiled = 0;
  for (const contender& c : all) {
    if (c.name == "compiled") {
      compiled = median(c.seconds);
    }
  }
  for (const contender& c : all) {
    double m = median(c.seconds);
    if (c.name == "reference" && t.reference_ratio > 0) {
      std::printf("     kurvex/reference %.2f (target <= %.1f: %s)\n", ours / m,
                  t.reference_ratio,
                  ours / m <= t.reference_ratio ? "met" : "missed");
    }
    if (c.name == "compiled" && t.compiled_ratio > 0) {
      std::printf("     kurvex/compiled %.2f (target <= %.2f: %s)\n", ours / m,
                  t.compiled_ratio,
                  ours / m <= t.compiled_ratio ? "met" : "missed");
    }
    if (c.name == "mawk" && t.mawk_multiple > 0) {
      std::printf("     mawk/kurvex %.1f (target >= %.0f: %s)\n", m / ours,
                  t.mawk_multiple,
                  m / ours >= t.mawk_multiple ? "met" : "missed");
      if (compiled > 0) {
        // The compiled loop has nothing left to interpret: no evaluator of
        // the formula that writes the same bytes gets past its ratio.
        std::printf(
            "     mawk/compiled %.1f (the formula compiled in with kurvex's "
            "number field: no evaluator with that field gets further)\n",
            m / compiled);
      }
    }
  }
  const double every = median(all[1].seconds);
  print_every_cpu_targets(w, points, ours, every,
                          write_floor(dir + "/kurvex.dat", runs));
  for (const contender& c : all) {
    std::remove((dir + "/" + c.name + ".dat").c_str());
  }
  return { every, static_cast<long>(median(all[1].peaks)),
           static_cast<long>(median(all[1].anons)) };
}

int soak(unsigned long long count) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<unsigned long long> mismatches{ 0 };
  std::atomic<unsigned long long> checked{ 0 };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937_64 random(0x6b757276ull + t);
      unsigned long long share = count / threads + (t < count % threads);
      char ours[32];
      char theirs[64];
      unsigned long long done = 0;
      for (unsigned long long i = 0; i < share; ++i) {
        std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if ((bits & 0x7FF0000000000000u) == 0x7FF0000000000000u) {
          continue;  // words, not digits
        }
        ++done;
        std::size_t n = format_number_field(v, ours);
        int m = std::snprintf(theirs, sizeof theirs, "%.10e", v);
        if (n != static_cast<std::size_t>(m) ||
            std::memcmp(ours, theirs, n) != 0) {
          if (mismatches++ < 10) {
            std::fprintf(stderr, "mismatch: %a\n", v);
          }
        }
      }
      checked += done;
    });
  }
  for (std::thread& t : pool) {
    t.join();
  }
  std::printf(
      "soak: %llu random bit patterns, %llu finite doubles checked "
      "against %%.10e on %u threads, %llu mismatches\n",
      count, checked.load(), threads, mismatches.load());
  return mismatches.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  std::string dir = bench::default_dir();
  std::string only;  // one workload's tables, or every one
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--soak" && i + 1 < argc) {
      return soak(std::strtoull(argv[++i], nullptr, 10));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: sweep_bench [--runs N] [--dir DIR] [--only W1..W7] "
                   "| --soak COUNT\n");
      return 2;
    }
  }
  // The CPUs the runs may use (taskset -c N before the command narrows
  // them to one).
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::string cpu_list;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &cpus)) {
        cpu_list += (cpu_list.empty() ? "" : ",") + std::to_string(c);
      }
    }
  }
  std::printf("CPUs of the runs: %s (kurvex-all: all of them; every other "
              "command: the first)\n",
              cpu_list.c_str());
  first_cpu = -1;
  cpu_count = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &cpus)) {
      first_cpu = first_cpu < 0 ? c : first_cpu;
      ++cpu_count;
    }
  }
  first_cpu = first_cpu < 0 ? 0 : first_cpu;
  cpu_count = cpu_count < 1 ? 1 : cpu_count;
  every_cpu = cpus;
  std::printf(
      "work    points  command       median      per point    peak RSS    anon "
      " time/kurvex\n");
  auto wanted = [&only](const char* name) {
    return only.empty() || only == name;
  };
  for (const bench::workload& w : bench::WORKLOADS) {
    if (wanted(w.name)) {
      time_workload(w, w.upper, runs, dir, true);
    }
  }
  // W4 at 10^7 points (X up to 10), kurvex alone.
  if (wanted("W4")) {
    time_workload(bench::WORKLOADS[3], "10", runs, dir, false);
  }
  if (!wanted("W5")) {
    return 0;
  }
  // W5: W2's formula over W2's range at 10^4 .. 10^7 points (finer steps,
  // the same arguments), kurvex alone.
  bench::workload w5 = bench::WORKLOADS[1];
  w5.name = "W5";
  std::vector<run_figures> sizes;
  for (const char* increment : { "0.01", "0.001", "0.0001", "0.00001" }) {
    w5.increment = increment;
    sizes.push_back(time_workload(w5, w5.upper, runs, dir, false));
  }
  // From 10^6 points, where every worker has taken part and the ring of
  // chunks is in use whole (a table of 10^5 points ends in a few
  // milliseconds, before all of them have), to 10^7.
  const run_figures& least = sizes[2];
  long growth = sizes.back().peak_anon_kib - least.peak_anon_kib;
  bool measured = sizes.back().peak_anon_kib >= 0 && least.peak_anon_kib >= 0;
  long rss_growth = sizes.back().peak_rss_kib - least.peak_rss_kib;
  std::printf(
      "     W5 growth from 10^6 to 10^7 points: anonymous %ld KiB "
      "(target <= 64: %s), peak RSS %ld KiB; largest peak RSS %ld KiB "
      "(target <= 16384, every CPU: %s)\n",
      growth,
      !measured      ? "not measured: the runs could not be traced"
      : growth <= 64 ? "met"
                     : "missed",
      rss_growth, sizes.back().peak_rss_kib,
      sizes.back().peak_rss_kib <= 16384 ? "met" : "missed");
  return 0;
}

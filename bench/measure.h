// Measuring one run of a command: wall time, peak resident set and the
// largest anonymous memory seen while it runs.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct run_figures {
  double seconds;
  // ru_maxrss: all resident pages, file-backed included.
  long peak_rss_kib;
  // RssAnon sampled while it runs and read as it ends: the process's own
  // memory; -1 when the child could not be traced to read it.
  long peak_anon_kib;
};

// Runs args (looked up on PATH) with standard output to out_path (or
// /dev/null when empty), with the variables of `environment` ("NAME=value")
// set for it besides this process's own; ends this process when the command
// fails.
run_figures run(const std::vector<std::string>& args,
                const std::string& out_path,
                const std::vector<std::string>& environment = {});

double median(std::vector<double> values);

// Where the tables are written unless --dir says otherwise: /dev/shm when
// it can be written (memory: no disk write-back from one run slowing the
// next), else /tmp.
std::string default_dir();

}  // namespace bench

// The sweep's parts that the sweep on one CPU (sweep.cc) and the parallel
// sweep (parallel_sweep.cc) share; nothing outside driver/ includes this.
#pragma once

#include <cstdint>

#include "expr/eval.h"

// Where the serial chain of X stands.
struct sweep_chain {
  double x;
  double increment;
  double end_value;
  bool ascending;
  bool stalled;  // adding the increment no longer moved X
};

// Whether X has not passed the end value (no NaN reaches this test: X
// starts at a checked lower limit, and a step to a NaN ends the run).
inline bool within(const sweep_chain& chain) {
  return chain.ascending ? chain.x <= chain.end_value
                         : chain.x >= chain.end_value;
}

// Steps the chain for up to `most` points, their X into xs; returns how
// many. The flags are clear before: a step that overflows raises one.
int step_points(sweep_chain& chain, double* xs, int most);

// The formula at the n points xs into ys as a trial; false when something
// in it would have been reported.
bool try_values(const section_program& formula, block_program& block,
                const double* xs, double* ys, int n);

// Sweeps in order from the chain's X, block by block, for at most `most`
// points or to the end. Returns false when the sweep ended (X passed the
// end value, or stalled).
bool sweep_in_order(sweep_chain& chain, section_evaluator& formula,
                    std::int64_t most);

// Sweeps from the chain's X to the end on worker threads when the table
// is long enough and the build and the machine allow it; false (the chain
// untouched) when it did not.
bool sweep_in_parallel(sweep_chain& chain, section_evaluator& formula);

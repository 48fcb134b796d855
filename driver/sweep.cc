// The sweep: evaluates the three limit sections, then steps X from the
// lower limit towards the upper limit by repeated addition of the
// increment and writes one line per point.
//
// Points are taken a block at a time as a trial: the next X of the block
// by the same additions, then the formula at all of them together, with
// the arithmetic exceptions only flagged and no report written. When
// nothing in the block would have been reported, its lines are written and
// the sweep goes on after it; otherwise the block is done again point by
// point, in order, where every report, exception and line comes at its
// place. Either way the output is that of the points taken one by one.
//
// A long table goes to the parallel sweep (parallel_sweep.cc), which
// gives the same bytes.
#include "driver/sweep.h"
#include "driver/driver.h"

#include <cstdint>

#include "arith/arith.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "messages/messages.h"

// The end tolerance is the increment divided by this: it lets the upper
// limit itself be reached although the additions accumulate rounding.
static constexpr double END_TOLERANCE_DIVISOR = 10000.0;

// After a trial that was not kept, this many blocks go point by point
// before the next trial, twice as many after each further one up to the
// last figure: a table that reports at every point pays little for the
// trials.
static constexpr int FIRST_ORDERED_BLOCKS = 1;
static constexpr int MOST_ORDERED_BLOCKS = 64;

// Steps X on; false when the increment no longer moves it (below its
// resolution, or X is infinite): the same line would repeat for ever.
static bool step_on(sweep_chain& chain) {
  double next = chain.x + chain.increment;
  if (next == chain.x) {
    chain.stalled = true;
    return false;
  }
  chain.x = next;
  return true;
}

// One point in order: its value, its line, the next X (an X beyond the
// doubles ends the run there).
static bool sweep_point(sweep_chain& chain, section_evaluator& formula) {
  double y = evaluate_section(formula, chain.x);
  append_data_line(chain.x, y);
  bool moved = step_on(chain);
  check_arithmetic();
  return moved;
}

// The steps of step_points in one direction, on copies of the chain's
// fields (the stores into xs cannot change them): the same additions and
// comparisons as step_on and within, in the same order. Once an addition
// no longer moves X, none after it does (X is the same), so the last
// addition tells whether any of them stalled; only then are the points
// stepped again, each addition tested, to stop at the first that did.
template <bool ASCENDING>
static int step_points_towards(sweep_chain& chain, double* xs, int most) {
  const double start = chain.x;
  const double increment = chain.increment;
  const double end_value = chain.end_value;
  double x = start;
  double next = x;
  int n = 0;
  while (n < most && (ASCENDING ? x <= end_value : x >= end_value)) {
    xs[n++] = x;
    next = x + increment;
    x = next;
  }
  if (n == 0 || next != xs[n - 1]) {
    chain.x = x;
    return n;
  }
  x = start;
  n = 0;
  while (n < most && (ASCENDING ? x <= end_value : x >= end_value)) {
    xs[n++] = x;
    next = x + increment;
    if (next == x) {
      chain.stalled = true;
      break;
    }
    x = next;
  }
  chain.x = x;
  return n;
}

int step_points(sweep_chain& chain, double* xs, int most) {
  return chain.ascending ? step_points_towards<true>(chain, xs, most)
                         : step_points_towards<false>(chain, xs, most);
}

namespace {

// The formula at given points, as a trial's work.
struct block_values {
  const section_program* formula;
  block_program* block;
  const double* xs;
  double* ys;
  int n;
};

}  // namespace

static void compute_values(void* data) {
  block_values& values = *static_cast<block_values*>(data);
  evaluate_block(*values.formula, *values.block, values.xs, values.ys,
                 values.n);
}

bool try_values(const section_program& formula, block_program& block,
                const double* xs, double* ys, int n) {
  block_values values = { &formula, &block, xs, ys, n };
  bool kept = run_protected(compute_values, &values);
  if constexpr (SHADOW_BLOCKS) {
    if (kept) {
      check_block_by_points(formula, xs, ys, n);
    }
  }
  return kept;
}

// Tries the next block of at most `most` points on a copy of the chain;
// returns the number of its points, whose X and values are in xs and ys,
// or -1 when a step of X or something in the block would have been
// reported.
static int try_block(const sweep_chain& chain, sweep_chain& after,
                     const section_program& formula, block_program& block,
                     double* xs, double* ys, int most) {
  after = chain;
  int n = step_points(after, xs, most);
  if (take_arithmetic_flags() || !try_values(formula, block, xs, ys, n)) {
    return -1;
  }
  return n;
}

// The formula's program for a block and its registers, too large for the
// stack.
static block_program formula_block;

bool sweep_in_order(sweep_chain& chain, section_evaluator& formula,
                    std::int64_t most) {
  double xs[BLOCK_POINTS];
  double ys[BLOCK_POINTS];
  int ordered_blocks = 0;  // still to go point by point
  int next_ordered = FIRST_ORDERED_BLOCKS;
  while (within(chain)) {
    if (most <= 0) {
      return true;
    }
    int block = most < BLOCK_POINTS ? static_cast<int>(most) : BLOCK_POINTS;
    if (ordered_blocks == 0) {
      sweep_chain after;
      int n = try_block(chain, after, formula.program, formula_block, xs, ys,
                        block);
      if (n >= 0) {
        append_data_lines(xs, ys, n);
        chain = after;
        most -= n;
        if (chain.stalled) {
          return false;
        }
        next_ordered = FIRST_ORDERED_BLOCKS;
        continue;
      }
      ordered_blocks = next_ordered;
      if (next_ordered < MOST_ORDERED_BLOCKS) {
        next_ordered *= 2;
      }
    }
    --ordered_blocks;
    for (int i = 0; i < block && within(chain); ++i) {
      --most;
      if (!sweep_point(chain, formula)) {
        return false;
      }
    }
  }
  return false;
}

// No table is longer.
static constexpr std::int64_t ALL_POINTS = INT64_MAX;

// Sweeps from the chain's X to the end: the first point (which records the
// formula's program) in order, then in parallel or block by block.
static void sweep(sweep_chain& chain, section_evaluator& formula) {
  start_block(formula_block);
  if (!within(chain) || !sweep_point(chain, formula)) {
    return;
  }
  if (sweep_in_parallel(chain, formula)) {
    return;
  }
  sweep_in_order(chain, formula, ALL_POINTS);
}

// The programs of the limits, one after another, and of the formula, with
// their registers: 8 KiB each, kept apart from the stack, on which the
// walk that records a program may nest a frame for every byte of the
// section (see LIMITS in kurvex(1)).
static section_evaluator limit_program;
static section_evaluator formula_program;

// A limit is evaluated once, at X = 0, by the walk over its tokens.
static double evaluate_limit(section_index section) {
  start_program(limit_program, section);
  return evaluate_section(limit_program, 0.0);
}

void write_table(const char* data_file_name, bool launch_wanted) {
  if (!open_data_file(data_file_name)) {
    refuse_with_text(MSG_CANNOT_OPEN, data_file_name);
  }
  double lower = evaluate_limit(SECTION_LOWER);
  double upper = evaluate_limit(SECTION_UPPER);
  double increment = evaluate_limit(SECTION_INCREMENT);
  require_ordered(increment);
  if (increment == 0.0) {
    refuse(MSG_ZERO_INCREMENT);
  }
  bool ascending = increment > 0.0;
  double end_value = upper + increment / END_TOLERANCE_DIVISOR;
  check_arithmetic();
  require_ordered(end_value);
  require_ordered(lower);
  // The formula's program: recorded at the first point, run at the others.
  start_program(formula_program, SECTION_FORMULA);
  // No NaN can arise in X from here: adding infinities of opposite sign,
  // the only way, is an invalid operation, which ends the run.
  sweep_chain chain = { lower, increment, end_value, ascending, false };
  sweep(chain, formula_program);
  close_data_file();
  // A stalled table is complete only when X stands on the end value.
  if (chain.stalled && chain.x != end_value) {
    refuse(MSG_INCREMENT_TOO_SMALL);
  }
  if (launch_wanted) {
    launch_graph_program(data_file_name);
  }
}

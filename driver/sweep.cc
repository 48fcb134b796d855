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
// A long table is computed in parallel: this thread steps X (the same
// serial chain of additions) into chunks, worker threads, one per CPU,
// compute and format the lines of a chunk by trials, and this thread
// writes the chunks in X order. A chunk whose trials were not all kept is
// finished here, in order, from its first point that was not kept; a
// chunk whose steps of X flagged an exception is done here whole. Reports,
// exceptions and writes all come from this thread, in point order, through
// the same buffer: the output is that of one CPU, byte for byte.
#include "driver/driver.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>

#include "arith/arith.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "messages/messages.h"
#include "platform/platform.h"

// The end tolerance is the increment divided by this: it lets the upper
// limit itself be reached although the additions accumulate rounding.
static constexpr double END_TOLERANCE_DIVISOR = 10000.0;

// After a trial that was not kept, this many blocks go point by point
// before the next trial, twice as many after each further one up to the
// last figure: a table that reports at every point pays little for the
// trials.
static constexpr int FIRST_ORDERED_BLOCKS = 1;
static constexpr int MOST_ORDERED_BLOCKS = 64;

#if defined(KURVEX_ONE_CPU)
// The fuzzing build: every table on one CPU.
static constexpr bool PARALLEL_SWEEP = false;
static constexpr bool TINY_CHUNKS = false;
static constexpr int CHUNK_POINTS = 2048;
static constexpr double LEAST_PARALLEL_POINTS = 0;
#elif defined(KURVEX_TINY_CHUNKS)
// The test build: every table past its first point goes in parallel, in
// chunks of a few points, also on one CPU, so that every case crosses
// chunk boundaries.
static constexpr bool PARALLEL_SWEEP = true;
static constexpr bool TINY_CHUNKS = true;
static constexpr int CHUNK_POINTS = 3;
static constexpr double LEAST_PARALLEL_POINTS = 0;
#else
static constexpr bool PARALLEL_SWEEP = true;
static constexpr bool TINY_CHUNKS = false;
// A chunk: enough points that handing it over costs little per point.
static constexpr int CHUNK_POINTS = 2048;
// Tables estimated shorter than this stay on one CPU: starting the
// workers would cost more than they save.
static constexpr double LEAST_PARALLEL_POINTS = 50000;
#endif
// Chunks in flight: a few for each worker, so none waits for the writer,
// and no more than this in all, which bounds the memory.
static constexpr int CHUNKS_PER_WORKER = 3;
static constexpr int MOST_CHUNKS = 48;
static constexpr int MOST_SWEEP_WORKERS = MOST_CHUNKS;
// How long the writer looks at the chunk it waits for before it sleeps:
// of the order of ten microseconds; only with CPUs to spare for it, since
// on a few the spinning writer would take a worker's CPU.
static constexpr int WRITER_SPINS = 2000;
static constexpr int LEAST_CPUS_FOR_SPINNING = 5;

namespace {

// Where the serial chain of X stands.
struct sweep_chain {
  double x;
  double increment;
  double end_value;
  bool ascending;
  bool stalled;  // adding the increment no longer moved X
};

}  // namespace

// Whether X has not passed the end value (no NaN reaches this test: X
// starts at a checked lower limit, and a step to a NaN ends the run).
static bool within(const sweep_chain& chain) {
  return chain.ascending ? chain.x <= chain.end_value
                         : chain.x >= chain.end_value;
}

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
static bool sweep_point(sweep_chain& chain, section_program& formula) {
  double y = evaluate_section(formula, chain.x);
  append_data_line(chain.x, y);
  bool moved = step_on(chain);
  check_arithmetic();
  return moved;
}

// Steps the chain for up to `most` points, their X into xs; returns how
// many. The flags are clear before: a step that overflows raises one.
static int step_points(sweep_chain& chain, double* xs, int most) {
  int n = 0;
  while (n < most && within(chain)) {
    xs[n++] = chain.x;
    if (!step_on(chain)) {
      break;
    }
  }
  return n;
}

// The work of a trial: the formula at given points. Kept apart from the
// restart point, so that nothing it changes lives in the frame that
// setjmp() returns to.
[[gnu::noinline]] static void compute_values(const section_program& formula,
                                             block_program& block,
                                             const double* xs, double* ys,
                                             int n) {
  evaluate_block(formula, block, xs, ys, n);
}

// The formula at given points as a trial; false when something in it
// would have been reported.
static bool try_values(const section_program& formula, block_program& block,
                       const double* xs, double* ys, int n) {
  std::jmp_buf restart;
  if (setjmp(restart) != 0) {
    end_trial();
    return false;
  }
  begin_trial(&restart);
  compute_values(formula, block, xs, ys, n);
  return end_trial();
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

// Sweeps in order from the chain's X, block by block, for at most `most`
// points or to the end. Returns false when the sweep ended (X passed the
// end value, or stalled).
static bool sweep_in_order(sweep_chain& chain, section_program& formula,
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
      int n = try_block(chain, after, formula, formula_block, xs, ys, block);
      if (n >= 0) {
        for (int i = 0; i < n; ++i) {
          append_data_line(xs[i], ys[i]);
        }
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

// --- the parallel sweep

namespace {

// A run of consecutive points.
struct sweep_chunk {
  double xs[CHUNK_POINTS];
  sweep_chain start;  // the chain at its first point
  int count;          // points
  int kept;           // leading points whose trials were kept: their lines
  std::uint32_t ends[CHUNK_POINTS];  // where line i ends in text
  std::atomic<bool> computed;  // its lines formatted; read unlocked too
  bool flagged;  // its steps of X raised a flag: done in order whole
  char text[CHUNK_POINTS * DATA_LINE_MAX];
};

// What the threads share, under the shared lock (the chunks' contents
// pass with it).
struct sweep_crew {
  const section_program* formula;
  std::int64_t filled;   // chunks handed to the workers so far
  std::int64_t claimed;  // chunks taken by a worker so far
  std::int64_t awaited;  // the chunk the writer waits for
  int ring;              // chunks in use
  int spins;             // the writer's, before it sleeps
  bool stopping;
};

}  // namespace

static sweep_chunk chunks[MOST_CHUNKS];
static sweep_crew crew;
// Each worker's program for a block.
static block_program worker_blocks[MOST_SWEEP_WORKERS];

static sweep_chunk& chunk_of(std::int64_t sequence) {
  return chunks[sequence % crew.ring];
}

// A worker's part of a chunk: block after block as trials, formatting the
// lines of each one kept, up to the first one that is not.
static void compute_chunk(sweep_chunk& chunk, block_program& block) {
  double ys[BLOCK_POINTS];
  std::uint32_t length = 0;
  int done = 0;
  while (!chunk.flagged && done < chunk.count) {
    int n = chunk.count - done < BLOCK_POINTS ? chunk.count - done
                                              : BLOCK_POINTS;
    if (!try_values(*crew.formula, block, chunk.xs + done, ys, n)) {
      break;
    }
    for (int i = 0; i < n; ++i) {
      length += static_cast<std::uint32_t>(
          format_data_line(chunk.xs[done + i], ys[i], chunk.text + length));
      chunk.ends[done + i] = length;
    }
    done += n;
  }
  chunk.kept = done;
}

static void work_on_chunks(int index) {
  enter_arithmetic_environment();
  block_program& block = worker_blocks[index];
  start_block(block);
  lock_shared();
  for (;;) {
    while (!crew.stopping && crew.claimed == crew.filled) {
      wait_for_work();
    }
    if (crew.stopping) {
      break;
    }
    std::int64_t sequence = crew.claimed++;
    sweep_chunk& chunk = chunk_of(sequence);
    unlock_shared();
    compute_chunk(chunk, block);
    lock_shared();
    chunk.computed.store(true, std::memory_order_release);
    if (sequence == crew.awaited) {
      signal_finished();
    }
  }
  unlock_shared();
}

// Steps the chain into a free chunk; false when the chain ended in it (X
// passed the end value or stalled, or a step flagged an exception).
static bool fill_chunk(sweep_chunk& chunk, sweep_chain& chain) {
  chunk.start = chain;
  chunk.count = step_points(chain, chunk.xs, CHUNK_POINTS);
  chunk.flagged = take_arithmetic_flags();
  return within(chain) && !chain.stalled && !chunk.flagged;
}

// Waits a little for the chunk by looking at it: a chunk is often nearly
// done, and sleeping and being woken costs more than the wait (tens of
// microseconds). Returns whether it was computed in that time.
static bool spin_until_computed(const sweep_chunk& chunk) {
  for (int i = 0; i < crew.spins; ++i) {
    if (chunk.computed.load(std::memory_order_acquire)) {
      return true;
    }
    pause_briefly();
  }
  return false;
}

// Writes a computed chunk: its kept lines, then the rest of it in order.
static void write_chunk(const sweep_chunk& chunk, section_program& formula) {
  append_formatted_lines(chunk.text, chunk.ends, chunk.kept);
  if (chunk.kept < chunk.count) {
    sweep_chain rest = chunk.start;
    rest.x = chunk.xs[chunk.kept];
    sweep_in_order(rest, formula, chunk.count - chunk.kept);
  }
}

// Sweeps from the chain's X to the end on the workers; false (the chain
// untouched) when no worker could be started.
static bool sweep_in_parallel(sweep_chain& chain, section_program& formula) {
  int cpus = usable_cpu_count();
  if (cpus < 2 && !TINY_CHUNKS) {
    return false;  // one worker beside this thread gains nothing
  }
  int wanted = cpus < MOST_SWEEP_WORKERS ? cpus : MOST_SWEEP_WORKERS;
  int ring = CHUNKS_PER_WORKER * wanted;
  crew = sweep_crew{ &formula, 0, 0, -1, ring < MOST_CHUNKS ? ring : MOST_CHUNKS,
                     cpus >= LEAST_CPUS_FOR_SPINNING ? WRITER_SPINS : 0,
                     false };
  int workers = start_workers(work_on_chunks, wanted);
  if (workers == 0) {
    return false;
  }
  std::int64_t written = 0;
  std::int64_t filled = 0;
  bool going = true;
  for (;;) {
    while (going && filled - written < crew.ring) {
      sweep_chunk& chunk = chunk_of(filled);
      going = fill_chunk(chunk, chain);
      lock_shared();
      chunk.computed.store(false, std::memory_order_relaxed);
      crew.filled = ++filled;
      // A worker is woken only when less than half the ring is computed or
      // being computed ahead of the writer: while the writer is the limit,
      // one woken worker then takes many chunks in a row, instead of
      // every chunk costing a wake-up.
      if (crew.claimed - written < crew.ring / 2) {
        signal_work();
      }
      unlock_shared();
    }
    if (written == filled) {
      break;
    }
    sweep_chunk& chunk = chunk_of(written);
    if (!spin_until_computed(chunk)) {
      lock_shared();
      crew.awaited = written;
      while (!chunk.computed.load(std::memory_order_relaxed)) {
        if (crew.claimed < crew.filled) {
          signal_work();  // chunks that no worker was woken for
        }
        wait_for_finished();
      }
      unlock_shared();
    }
    write_chunk(chunk, formula);
    ++written;
  }
  lock_shared();
  crew.stopping = true;
  signal_every_worker();
  unlock_shared();
  join_workers(workers);
  return true;
}

// Whether the table from the chain's X on is long enough for the workers,
// by its estimated number of points.
static bool long_enough(const sweep_chain& chain) {
  double points = (chain.end_value - chain.x) / chain.increment;
  clear_arithmetic_flags();  // an estimate: what it flags is no exception
  return !(points < LEAST_PARALLEL_POINTS);  // infinite: long
}

// Sweeps from the chain's X to the end: the first point (which records the
// formula's program) in order, then in parallel or block by block.
static void sweep(sweep_chain& chain, section_program& formula) {
  start_block(formula_block);
  if (!within(chain) || !sweep_point(chain, formula)) {
    return;
  }
  if (PARALLEL_SWEEP && long_enough(chain) &&
      sweep_in_parallel(chain, formula)) {
    return;
  }
  sweep_in_order(chain, formula, ALL_POINTS);
}

// A limit is evaluated once, at X = 0, by the walk over its tokens.
static double evaluate_limit(section_index section) {
  section_program program;
  start_program(program, section);
  return evaluate_section(program, 0.0);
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
  section_program formula;
  start_program(formula, SECTION_FORMULA);
  // No NaN can arise in X from here: adding infinities of opposite sign,
  // the only way, is an invalid operation, which ends the run.
  sweep_chain chain = { lower, increment, end_value, ascending, false };
  sweep(chain, formula);
  close_data_file();
  // A stalled table is complete only when X stands on the end value.
  if (chain.stalled && chain.x != end_value) {
    refuse(MSG_INCREMENT_TOO_SMALL);
  }
  if (launch_wanted) {
    launch_graph_program(data_file_name);
  }
}

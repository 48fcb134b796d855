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
// A long table is computed in parallel by worker threads, one per CPU.
// The serial chain of X (the same additions) passes from worker to
// worker: one at a time steps the next chunk of points on from where the
// last one left the chain, then computes and formats that chunk's lines
// by trials while the next worker steps the chunk after it. This thread
// writes the chunks in X order. A chunk whose trials were not all kept is
// finished here, in order, from its first point that was not kept; a
// chunk whose steps of X flagged an exception is done here whole. Reports,
// exceptions and writes all come from this thread, in point order, and the
// writes at the same byte boundaries (the chunks' lines are written where
// they are, not copied): the output is that of one CPU, byte for byte.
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
// Chunks in flight, the ring: enough that no worker waits for the writer,
// also on two CPUs, where the writer's turns on one worker's CPU let the
// other run far ahead; and no more, which bounds the memory (about 100 KiB
// a chunk).
static constexpr int RING_CHUNKS = 48;
static constexpr int MOST_SWEEP_WORKERS = RING_CHUNKS;
// How long a thread looks at what it waits for before it sleeps (the
// writer at the chunk it waits for, a worker at the chain that another one
// steps): of the order of ten microseconds; only with CPUs to spare for
// it, since on a few the spinning thread would take another's CPU.
static constexpr int SPINS = 2000;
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
  // Its lines are held in text until the data file has settled this many
  // bytes.
  std::int64_t held_until;
  int count;  // points
  int kept;   // leading points whose trials were kept: their lines
  std::uint32_t ends[CHUNK_POINTS];  // where line i ends in text
  // Set by its worker when its lines are formatted; cleared when its place
  // is freed.
  std::atomic<bool> computed;
  // Its steps of X raised a flag: it is done in order, whole.
  bool flagged;
  char text[CHUNK_POINTS * DATA_LINE_MAX];
};

// What the threads share, all of it atomic and sequentially consistent,
// so that a thread that is about to sleep and one that is about to wake it
// never both miss the other's change. A thread sleeps on a signal word
// (std::atomic's wait): it reads the word, tests what it waits for, and
// waits only while the word still holds what it read; whoever changes what
// it waits for adds one to the word before waking it.
struct sweep_crew {
  const section_program* formula;
  int spins;  // before a thread sleeps
  // The chain after the chunks stepped so far: the stepping worker's
  // alone, passed on with `stepping`.
  sweep_chain chain;
  std::atomic<bool> stepping;  // a worker holds the chain
  std::atomic<bool> going;     // the chain goes on after the chunks stepped
  // Chunks stepped, each by the worker that computes it.
  std::atomic<std::int64_t> stepped;
  // Chunks written whose lines are no longer held: their places in the
  // ring are free.
  std::atomic<std::int64_t> freed;
  // The chunk the writer waits for.
  std::atomic<std::int64_t> awaited;
  std::atomic<std::uint32_t> work_signal;  // what the workers sleep on
  std::atomic<std::uint32_t> done_signal;  // what the writer sleeps on
};

}  // namespace

static sweep_chunk chunks[RING_CHUNKS];
static sweep_crew crew;
// Each worker's program for a block.
static block_program worker_blocks[MOST_SWEEP_WORKERS];

static sweep_chunk& chunk_of(std::int64_t sequence) {
  return chunks[sequence % RING_CHUNKS];
}

// A worker's part of a chunk: block after block as trials, formatting the
// lines of each one kept, up to the first one that is not.
static void compute_chunk(sweep_chunk& chunk, block_program& block) {
  double ys[BLOCK_POINTS];
  std::uint32_t length = 0;
  int done = 0;
  while (!chunk.flagged && done < chunk.count) {
    int n =
        chunk.count - done < BLOCK_POINTS ? chunk.count - done : BLOCK_POINTS;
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

// Steps the chain into a free chunk; false when the chain ended in it (X
// passed the end value or stalled, or a step flagged an exception).
static bool fill_chunk(sweep_chunk& chunk, sweep_chain& chain) {
  clear_arithmetic_flags();  // what the trials before left
  chunk.start = chain;
  chunk.count = step_points(chain, chunk.xs, CHUNK_POINTS);
  chunk.flagged = take_arithmetic_flags();
  return within(chain) && !chain.stalled && !chunk.flagged;
}

// Whether the next chunk may be stepped: the chain goes on, nobody holds
// it, and the ring has a free place.
static bool may_step() {
  return crew.going.load() && !crew.stepping.load() &&
         crew.stepped.load() - crew.freed.load() < RING_CHUNKS;
}

// Takes the chain to step the next chunk; that chunk's sequence, or -1
// when it may not be stepped now.
static std::int64_t take_chain() {
  bool held = false;
  if (!may_step() || !crew.stepping.compare_exchange_strong(held, true)) {
    return -1;
  }
  // With the chain, `going` and `stepped` stay; `freed` only grows.
  if (!crew.going.load() ||
      crew.stepped.load() - crew.freed.load() >= RING_CHUNKS) {
    crew.stepping.store(false);
    return -1;
  }
  return crew.stepped.load();
}

// Wakes a worker that sleeps, if any (no system call when none does).
static void wake_worker() {
  crew.work_signal.fetch_add(1);
  crew.work_signal.notify_one();
}

static void wake_writer() {
  crew.done_signal.fetch_add(1);
  crew.done_signal.notify_one();
}

// Sleeps until the next chunk may be stepped; false when the chain has
// ended: the worker's part is done. While another worker steps the chain
// (a few microseconds), it waits by looking.
static bool sleep_until_steppable() {
  for (int i = 0;
       i < crew.spins && crew.stepping.load(std::memory_order_relaxed); ++i) {
    pause_briefly();
  }
  for (;;) {
    std::uint32_t seen = crew.work_signal.load();
    if (!crew.going.load()) {
      return false;
    }
    if (may_step()) {
      return true;
    }
    crew.work_signal.wait(seen);
  }
}

// A worker: takes the chain, steps a chunk, passes the chain on (waking a
// sleeping worker for the chunk after it) and computes the chunk; it
// returns when the chain has ended and its last chunk is computed, so that
// the workers are gone, or going, when the writer is done.
static void work_on_chunks(int index) {
  enter_arithmetic_environment();
  block_program& block = worker_blocks[index];
  start_block(block);
  for (;;) {
    std::int64_t sequence = take_chain();
    if (sequence < 0) {
      if (!sleep_until_steppable()) {
        return;
      }
      continue;
    }
    sweep_chunk& chunk = chunk_of(sequence);
    bool going = fill_chunk(chunk, crew.chain);
    crew.stepped.store(sequence + 1);
    crew.going.store(going);
    crew.stepping.store(false);
    if (!going) {
      wake_writer();  // it may wait for the end
      crew.work_signal.fetch_add(1);
      crew.work_signal.notify_all();  // nothing more to step
    } else if (may_step()) {
      wake_worker();
    }
    compute_chunk(chunk, block);
    chunk.computed.store(true);
    if (crew.awaited.load() == sequence) {
      wake_writer();
    }
  }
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

// Waits until the chunk of the sequence is computed; false when the chain
// ended before it.
static bool wait_until_computed(std::int64_t sequence) {
  const sweep_chunk& chunk = chunk_of(sequence);
  if (spin_until_computed(chunk)) {
    return true;
  }
  crew.awaited.store(sequence);
  for (;;) {
    std::uint32_t seen = crew.done_signal.load();
    if (chunk.computed.load()) {
      return true;
    }
    if (!crew.going.load() && sequence >= crew.stepped.load()) {
      return false;
    }
    if (may_step()) {
      wake_worker();  // a chunk that no worker was woken for
    }
    crew.done_signal.wait(seen);
  }
}

// Writes a computed chunk: its kept lines, then the rest of it in order.
static void write_chunk(sweep_chunk& chunk, section_program& formula) {
  append_formatted_lines(chunk.text, chunk.ends, chunk.kept);
  chunk.held_until = data_bytes_appended();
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
  for (sweep_chunk& chunk : chunks) {
    chunk.computed.store(false, std::memory_order_relaxed);
  }
  crew.formula = &formula;
  crew.spins = cpus >= LEAST_CPUS_FOR_SPINNING ? SPINS : 0;
  crew.chain = chain;
  crew.stepping.store(false);
  crew.going.store(true);
  crew.stepped.store(0);
  crew.freed.store(0);
  crew.awaited.store(-1);
  if (!start_workers(work_on_chunks, wanted)) {
    return false;
  }
  std::int64_t freed = 0;
  for (std::int64_t written = 0; wait_until_computed(written); ++written) {
    write_chunk(chunk_of(written), formula);
    if (written + 1 - freed == RING_CHUNKS) {
      settle_data_lines();  // the next chunk takes the oldest one's place
    }
    std::int64_t settled = data_bytes_settled();
    while (freed <= written && chunk_of(freed).held_until <= settled) {
      chunk_of(freed).computed.store(false, std::memory_order_relaxed);
      ++freed;
    }
    crew.freed.store(freed);
    // A worker is woken only when less than half the ring is stepped
    // ahead: while the writer is the limit, one woken worker then takes
    // many chunks in a row, instead of every chunk costing a wake-up.
    if (crew.going.load() && crew.stepped.load() - freed < RING_CHUNKS / 2) {
      wake_worker();
    }
  }
  join_workers();
  chain = crew.chain;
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

// The programs of the limits, one after another, and of the formula, with
// their registers: 5.5 KiB each, kept apart from the stack, on which the
// walk that records a program may nest a frame for every byte of the
// section (see "Limits" in the README).
static section_program limit_program;
static section_program formula_program;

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

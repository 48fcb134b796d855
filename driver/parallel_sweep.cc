// The parallel sweep: a long table computed by worker threads, one per
// CPU, with the same bytes as the sweep on one CPU.
//
// The serial chain of X (the same additions) passes from worker to
// worker: one at a time steps the next chunk of points on from where the
// last one left the chain, then computes and formats that chunk's lines
// by trials while the next worker steps the chunk after it. The writer
// (the thread that started the sweep) writes the chunks in X order. A
// chunk whose trials were not all kept is finished by the writer, in
// order, from its first point that was not kept; a chunk whose steps of X
// flagged an exception is done by the writer whole. Reports, exceptions
// and writes all come from the writer, in point order, and the writes at
// the same byte boundaries (the chunks' lines are written where they
// are, not copied): the output is that of one CPU, byte for byte.
#include "driver/driver.h"
#include "driver/sweep.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "arith/arith.h"
#include "expr/eval.h"
#include "platform/platform.h"
#include "platform/sleep_word.h"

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
// a chunk, in the tables below).
static constexpr int RING_CHUNKS = 48;
static constexpr int MOST_SWEEP_WORKERS = RING_CHUNKS;
// How long a thread looks at what it waits for before it sleeps (the
// writer at the chunk it waits for, a worker at the chain that another one
// steps): of the order of ten microseconds; only with CPUs to spare for
// it, since on a few the spinning thread would take another's CPU.
static constexpr int SPINS = 2000;
static constexpr int LEAST_CPUS_FOR_SPINNING = 5;

namespace {

// A run of consecutive points.
struct sweep_chunk {
  double xs[CHUNK_POINTS];
  sweep_chain start;  // the chain at its first point
  // The data file still needs its text: its lines are not all written out
  // or copied (the data file's writer clears it).
  bool held;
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
// (the platform's sleep_on_word): it reads the word, tests what it waits
// for, and sleeps only while the word still holds what it read; whoever
// changes what it waits for adds one to the word before waking it.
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

namespace {

// The ring of chunks and each worker's program for a block: 11.5 MB, of
// which a table on one CPU needs none. They are mapped at the first
// table that goes in parallel (platform's map_worker_memory), not kept
// among the static data, so that a run needs only the address space of one
// CPU (see the manual's LIMITS); where that mapping is refused, the table
// goes on one CPU, with the same bytes.
struct sweep_tables {
  sweep_chunk chunks[RING_CHUNKS];
  block_program worker_blocks[MOST_SWEEP_WORKERS];
};

}  // namespace

static sweep_tables* tables = nullptr;
static sweep_crew crew;

static sweep_chunk& chunk_of(std::int64_t sequence) {
  return tables->chunks[sequence % RING_CHUNKS];
}

// The tables, mapped the first time; false when they cannot be.
static bool have_tables() {
  if (tables == nullptr) {
    void* memory = map_worker_memory(sizeof(sweep_tables));
    if (memory == nullptr) {
      return false;
    }
    // Default-initialized in place: only the chunks' flags are written, the
    // rest stays untouched, and costs nothing until a worker uses it.
    tables = static_cast<sweep_tables*>(memory);
    std::uninitialized_default_construct_n(tables, 1);
  }
  return true;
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
  wake_one_on_word(crew.work_signal);
}

static void wake_writer() {
  crew.done_signal.fetch_add(1);
  wake_one_on_word(crew.done_signal);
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
    sleep_on_word(crew.work_signal, seen);
  }
}

// A worker: takes the chain, steps a chunk, passes the chain on (waking a
// sleeping worker for the chunk after it) and computes the chunk; it
// returns when the chain has ended and its last chunk is computed, so that
// the workers are gone, or going, when the writer is done.
static void work_on_chunks(int index) {
  enter_arithmetic_environment();
  block_program& block = tables->worker_blocks[index];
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
      wake_all_on_word(crew.work_signal);  // nothing more to step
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
    sleep_on_word(crew.done_signal, seen);
  }
}

// Writes a computed chunk: its kept lines, then the rest of it in order.
static void write_chunk(sweep_chunk& chunk, section_evaluator& formula) {
  append_formatted_lines(chunk.text, chunk.ends, chunk.kept, &chunk.held);
  if (chunk.kept < chunk.count) {
    sweep_chain rest = chunk.start;
    rest.x = chunk.xs[chunk.kept];
    sweep_in_order(rest, formula, chunk.count - chunk.kept);
  }
}

// Whether the table from the chain's X on is long enough for the workers,
// by its estimated number of points.
static bool long_enough(const sweep_chain& chain) {
  double points = (chain.end_value - chain.x) / chain.increment;
  clear_arithmetic_flags();  // an estimate: what it flags is no exception
  return !(points < LEAST_PARALLEL_POINTS);  // infinite: long
}

bool sweep_in_parallel(sweep_chain& chain, section_evaluator& formula) {
  if (!PARALLEL_SWEEP || !long_enough(chain)) {
    return false;
  }
  int cpus = usable_cpu_count();
  if (cpus < 2 && !TINY_CHUNKS) {
    return false;  // one worker beside this thread gains nothing
  }
  if (!have_tables()) {
    return false;
  }
  int wanted = cpus < MOST_SWEEP_WORKERS ? cpus : MOST_SWEEP_WORKERS;
  for (sweep_chunk& chunk : tables->chunks) {
    chunk.computed.store(false, std::memory_order_relaxed);
  }
  crew.formula = &formula.program;  // the workers only read it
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
    while (freed <= written && !chunk_of(freed).held) {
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

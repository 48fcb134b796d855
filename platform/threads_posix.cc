// Threads over POSIX threads: the CPUs of the affinity mask and the worker
// threads.
#include "platform/platform.h"
#include "platform/signal_list_posix.h"
#include "platform/sleep_word.h"

#include <atomic>
#include <cstddef>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

// Enough for any machine the programs can keep busy.
static constexpr int MOST_WORKERS = 256;

// A worker's stack, set for each worker. The default would be RLIMIT_STACK
// as the process started: as little as 16 KiB under a small `ulimit -s`,
// 2 MiB when it is unlimited, and as much as a large limit says, for every
// worker. A worker's deepest calls (a trial of its block program, the
// built-in functions, the formatting of a line) touch at most 12 KiB of it
// on x86-64, the thread's own data that the C library keeps at its top
// included, and work in 16 KiB also under the sanitizers; this is many
// times that, and costs only address space until it is touched.
static constexpr std::size_t WORKER_STACK_SIZE = 256 * 1024;

static int worker_index[MOST_WORKERS];
static void (*worker_work)(int) = nullptr;
static int workers_wanted = 0;
// Workers started and not yet returned. They are detached, so that a run
// that ends while some have returned leaves no thread unjoined.
static std::atomic<int> workers_running{ 0 };

int usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
}

static bool start_worker(int i);

// The first worker starts the others before its work, so that the thread
// that starts the workers pays for one start, not for all of them.
static void* run_worker(void* index) {
  int i = *static_cast<int*>(index);
  if (i == 0) {
    for (int next = 1; next < workers_wanted && start_worker(next); ++next) {
    }
  }
  worker_work(i);
  workers_running.fetch_sub(1);
  workers_running.notify_all();
  return nullptr;
}

// Starts worker i; it inherits this thread's signal mask. Returns whether
// it started.
static bool start_worker(int i) {
  worker_index[i] = i;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // Refused only for a size below the system's least (PTHREAD_STACK_MIN),
  // far below this one; the default would stay then.
  pthread_attr_setstacksize(&attributes, WORKER_STACK_SIZE);
  workers_running.fetch_add(1);
  pthread_t thread;
  bool started =
      pthread_create(&thread, &attributes, run_worker, &worker_index[i]) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    workers_running.fetch_sub(1);
  }
  return started;
}

bool start_workers(void (*work)(int), int count) {
  count = count < MOST_WORKERS ? count : MOST_WORKERS;
  worker_work = work;
  // Every interrupt and SIGFPE blocked while the workers are started, so
  // that they are blocked in every worker: only the writer takes them.
  sigset_t blocked = abnormal_end_signals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  workers_wanted = count;
  bool started = start_worker(0);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

void join_workers() {
  for (int running; (running = workers_running.load()) != 0;) {
    workers_running.wait(running);
  }
}

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void* map_worker_memory(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

// libstdc++'s wait on an address: a futex on Linux, where the word is
// itself the futex.
void sleep_on_word(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  word.wait(seen);
}

void wake_one_on_word(std::atomic<std::uint32_t>& word) {
  word.notify_one();
}

void wake_all_on_word(std::atomic<std::uint32_t>& word) {
  word.notify_all();
}

// Threads over POSIX threads: the CPUs of the affinity mask and the worker
// threads.
#include "platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

// Enough for any machine the programs can keep busy.
static constexpr int MOST_WORKERS = 256;

static pthread_t worker_threads[MOST_WORKERS];
static void (*worker_work)(int) = nullptr;
static int worker_index[MOST_WORKERS];

int usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
}

static void* run_worker(void* index) {
  worker_work(*static_cast<int*>(index));
  return nullptr;
}

int start_workers(void (*work)(int), int count) {
  count = count < MOST_WORKERS ? count : MOST_WORKERS;
  worker_work = work;
  // The workers inherit the mask in force when they are created.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  sigaddset(&blocked, SIGFPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  int started = 0;
  for (; started < count; ++started) {
    worker_index[started] = started;
    if (pthread_create(&worker_threads[started], nullptr, run_worker,
                       &worker_index[started]) != 0) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

void join_workers(int count) {
  for (int i = 0; i < count; ++i) {
    pthread_join(worker_threads[i], nullptr);
  }
}

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Threads on Windows: the CPUs of the process's affinity mask and the
// worker threads. Interrupts are delivered on a thread of their own, never
// to a worker.
#include "platform/platform.h"

#include <windows.h>

static constexpr int MOST_WORKERS = 256;

static HANDLE worker_threads[MOST_WORKERS];
static int worker_index[MOST_WORKERS];
static void (*worker_work)(int) = nullptr;
static int workers_wanted = 0;
static int workers_started = 0;  // by the first worker

int usable_cpu_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) == 0) {
    return 1;
  }
  int count =
      __builtin_popcountll(static_cast<unsigned long long>(process_mask));
  return count < 1 ? 1 : count;
}

static DWORD WINAPI run_worker(void* index);

static bool start_worker(int i) {
  worker_index[i] = i;
  worker_threads[i] =
      CreateThread(nullptr, 0, run_worker, &worker_index[i], 0, nullptr);
  return worker_threads[i] != nullptr;
}

// The first worker starts the others before its work, so that the thread
// that starts the workers pays for one start, not for all of them.
static DWORD WINAPI run_worker(void* index) {
  int i = *static_cast<int*>(index);
  if (i == 0) {
    while (workers_started < workers_wanted && start_worker(workers_started)) {
      ++workers_started;
    }
  }
  worker_work(i);
  return 0;
}

bool start_workers(void (*work)(int), int count) {
  workers_wanted = count < MOST_WORKERS ? count : MOST_WORKERS;
  worker_work = work;
  workers_started = 1;
  return start_worker(0);
}

// The first worker returns only after it has started the others.
void join_workers() {
  WaitForSingleObject(worker_threads[0], INFINITE);
  for (int i = 0; i < workers_started; ++i) {
    WaitForSingleObject(worker_threads[i], INFINITE);
    CloseHandle(worker_threads[i]);
  }
}

void pause_briefly() {
  YieldProcessor();
}

void* map_worker_memory(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

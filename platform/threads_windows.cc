// Threads on Windows: the CPUs of the process's affinity mask and the
// worker threads. Interrupts are delivered on a thread of their own, never
// to a worker.
#include "platform/platform.h"

#include <windows.h>

static constexpr int MOST_WORKERS = 256;

static HANDLE worker_threads[MOST_WORKERS];
// Whether worker i started: written by the thread that started it, read
// after that thread is joined.
static bool worker_started[MOST_WORKERS];
static int worker_index[MOST_WORKERS];
static void (*worker_work)(int) = nullptr;
static int workers_wanted = 0;

int usable_cpu_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) == 0) {
    return 1;
  }
  int count = __builtin_popcountll(static_cast<unsigned long long>(process_mask));
  return count < 1 ? 1 : count;
}

static DWORD WINAPI run_worker(void* index);

static void start_worker(int i) {
  worker_index[i] = i;
  worker_threads[i] =
      CreateThread(nullptr, 0, run_worker, &worker_index[i], 0, nullptr);
  worker_started[i] = worker_threads[i] != nullptr;
}

static DWORD WINAPI run_worker(void* index) {
  int i = *static_cast<int*>(index);
  if (i + 1 < workers_wanted) {
    start_worker(i + 1);
  }
  worker_work(i);
  return 0;
}

bool start_workers(void (*work)(int), int count) {
  workers_wanted = count < MOST_WORKERS ? count : MOST_WORKERS;
  worker_work = work;
  for (bool& started : worker_started) {
    started = false;
  }
  start_worker(0);
  return worker_started[0];
}

void join_workers() {
  for (int i = 0; i < workers_wanted && worker_started[i]; ++i) {
    WaitForSingleObject(worker_threads[i], INFINITE);
    CloseHandle(worker_threads[i]);
  }
}

void pause_briefly() {
  YieldProcessor();
}

// Threads on Windows: the CPUs of the process's affinity mask, the worker
// threads, and the one lock with its two conditions. Interrupts are
// delivered on a thread of their own, never to a worker.
#include "platform/platform.h"

#include <windows.h>

static constexpr int MOST_WORKERS = 256;

static HANDLE worker_threads[MOST_WORKERS];
static void (*worker_work)(int) = nullptr;
static int worker_index[MOST_WORKERS];

namespace {

// Initialized before main.
struct shared_lock_section {
  CRITICAL_SECTION section;
  shared_lock_section() { InitializeCriticalSection(&section); }
};

shared_lock_section shared_lock;

}  // namespace

static CONDITION_VARIABLE work_condition = CONDITION_VARIABLE_INIT;
static CONDITION_VARIABLE finished_condition = CONDITION_VARIABLE_INIT;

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

static DWORD WINAPI run_worker(void* index) {
  worker_work(*static_cast<int*>(index));
  return 0;
}

int start_workers(void (*work)(int), int count) {
  count = count < MOST_WORKERS ? count : MOST_WORKERS;
  worker_work = work;
  int started = 0;
  for (; started < count; ++started) {
    worker_index[started] = started;
    worker_threads[started] = CreateThread(nullptr, 0, run_worker,
                                           &worker_index[started], 0, nullptr);
    if (worker_threads[started] == nullptr) {
      break;
    }
  }
  return started;
}

void join_workers(int count) {
  for (int i = 0; i < count; ++i) {
    WaitForSingleObject(worker_threads[i], INFINITE);
    CloseHandle(worker_threads[i]);
  }
}

void pause_briefly() {
  YieldProcessor();
}

void lock_shared() {
  EnterCriticalSection(&shared_lock.section);
}

void unlock_shared() {
  LeaveCriticalSection(&shared_lock.section);
}

void wait_for_work() {
  SleepConditionVariableCS(&work_condition, &shared_lock.section, INFINITE);
}

void signal_work() {
  WakeConditionVariable(&work_condition);
}

void signal_every_worker() {
  WakeAllConditionVariable(&work_condition);
}

void wait_for_finished() {
  SleepConditionVariableCS(&finished_condition, &shared_lock.section,
                           INFINITE);
}

void signal_finished() {
  WakeConditionVariable(&finished_condition);
}

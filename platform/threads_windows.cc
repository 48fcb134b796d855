// Threads on Windows: the CPUs of the process's affinity mask, the worker
// threads and their sleeps. Interrupts are delivered on a thread of their
// own, never to a worker.
//
// The sleeps are the system's own wait on an address, not std::atomic's
// wait: MinGW-w64's libstdc++ has no futex there and stands in with a
// condition variable, whose waiter tests the word, then takes the mutex
// and sleeps, while the waker changes the word and signals without the
// mutex. A wake that falls between the test and the sleep is lost, and
// with every CPU under load one did, often: the writer then slept for ever
// on a chunk that was computed.
#include "platform/platform.h"
#include "platform/sleep_word.h"

#include <windows.h>

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the word is waited on as its bytes");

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

void sleep_on_word(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  WaitOnAddress(reinterpret_cast<volatile void*>(&word), &seen, sizeof seen,
                INFINITE);
}

void wake_one_on_word(std::atomic<std::uint32_t>& word) {
  WakeByAddressSingle(reinterpret_cast<void*>(&word));
}

void wake_all_on_word(std::atomic<std::uint32_t>& word) {
  WakeByAddressAll(reinterpret_cast<void*>(&word));
}

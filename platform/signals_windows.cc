// Interrupts on Windows: Ctrl-C, Ctrl-Break and closing the console reach
// a handler on a thread of their own, which waits while the interrupts
// are held. There are no other signals to catch.
#include "platform/platform.h"

#include <windows.h>

// Windows' status of a process that Ctrl-C or Ctrl-Break ended.
static constexpr UINT STATUS_INTERRUPTED = 0xC000013Au;

namespace {

// Initialized before main, so that holding works from the first call.
struct interrupt_lock_section {
  CRITICAL_SECTION section;
  interrupt_lock_section() { InitializeCriticalSection(&section); }
};

interrupt_lock_section interrupt_lock;

}  // namespace

static void (*interrupt_handler)(int) = nullptr;

static BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;  // logoff and shutdown concern services only
  }
  EnterCriticalSection(&interrupt_lock.section);
  interrupt_handler(static_cast<int>(event));
  return TRUE;  // not reached
}

// A process started with Ctrl-C ignored is never called for it.
void catch_interrupts(void (*on_interrupt)(int)) {
  interrupt_handler = on_interrupt;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_interrupts() {
  EnterCriticalSection(&interrupt_lock.section);
}

void release_interrupts() {
  LeaveCriticalSection(&interrupt_lock.section);
}

void end_by_interrupt(int) {
  TerminateProcess(GetCurrentProcess(), STATUS_INTERRUPTED);
  ExitProcess(STATUS_INTERRUPTED);
}

void catch_arithmetic_signal(void (*)()) {}

void ignore_file_size_signal() {}

void restore_file_size_signal() {}

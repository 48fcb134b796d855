// Interrupts on Windows: Ctrl-C, Ctrl-Break and closing the console reach
// a handler on a thread of its own. It records the end as a signal's
// handler does; when the main thread is to carry it out (at its next safe
// point, where its output is whole), this thread only waits for the
// process to end. There are no other signals to catch, and nothing to
// hold: the end is marked in one atomic word, not blocked.
#include "platform/platform.h"

#include <windows.h>

// Windows' status of a process that Ctrl-C or Ctrl-Break ended.
static constexpr UINT STATUS_INTERRUPTED = 0xC000013Au;

static void (*interrupt_handler)(int) = nullptr;

static BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;  // logoff and shutdown concern services only
  }
  interrupt_handler(static_cast<int>(event));
  Sleep(INFINITE);  // the main thread ends the process
  return TRUE;
}

// A process started with Ctrl-C ignored is never called for it.
void catch_interrupts(void (*on_interrupt)(int)) {
  interrupt_handler = on_interrupt;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_interrupts() {}

void release_interrupts() {}

void end_by_interrupt(int) {
  TerminateProcess(GetCurrentProcess(), STATUS_INTERRUPTED);
  ExitProcess(STATUS_INTERRUPTED);
}

void catch_arithmetic_signal(void (*)()) {}

void ignore_file_size_signal() {}

void restore_file_size_signal() {}

void limit_blocking_writes(int) {}

bool blocking_writes_expired() {
  return false;
}

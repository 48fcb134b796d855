// The process on Windows: the arguments as UTF-8 from the UTF-16 command
// line, and standard streams that pass bytes unchanged.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

// The command line holds at most 32767 UTF-16 units; each becomes at most
// three bytes of UTF-8 (a pair of surrogates four bytes for two units).
static constexpr int LONGEST_COMMAND_LINE = 32768;
static char argument_bytes[3 * LONGEST_COMMAND_LINE + LONGEST_COMMAND_LINE];
static char* argument_list[LONGEST_COMMAND_LINE / 2 + 2];

void prepare_process(int* argc, char*** argv) {
  _setmode(STANDARD_INPUT, _O_BINARY);
  _setmode(STANDARD_OUTPUT, _O_BINARY);
  _setmode(STANDARD_ERROR, _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return;  // keep the arguments of the C library
  }
  int used = 0;
  int kept = 0;
  for (int i = 0; i < count && kept + 1 < static_cast<int>(
                                              sizeof argument_list /
                                              sizeof argument_list[0]);
       ++i) {
    int room = static_cast<int>(sizeof argument_bytes) - used;
    int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1,
                                     argument_bytes + used, room, nullptr,
                                     nullptr);
    if (length <= 0) {
      break;
    }
    argument_list[kept++] = argument_bytes + used;
    used += length;
  }
  LocalFree(wide);
  if (kept != count) {
    return;
  }
  argument_list[kept] = nullptr;
  *argc = kept;
  *argv = argument_list;
}

void end_process_now(int status) {
  // Nothing of the C library runs; what was written is with the system.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  _exit(status);
}

// The console on Windows: its size, and the message encoding from its
// code page (the ANSI code page when the output is redirected).
#include "platform/platform.h"

#include <io.h>
#include <cstring>

#include "platform/wide_text_windows.h"

static constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

static HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A console, not merely a character device (NUL is one too).
bool is_terminal(int fd) {
  DWORD mode;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

bool terminal_size(int fd, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(handle_of(fd), &info) == 0) {
    return false;
  }
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

message_encoding console_message_encoding(int) {
  return GetACP() == SHIFT_JIS_CODE_PAGE ? ENCODING_SHIFT_JIS : ENCODING_UTF8;
}

static wchar_t wide_echo[WIDE_TEXT_ROOM];

// The arguments are UTF-8 (prepare_process); a Shift-JIS console gets
// them in Shift-JIS, which is never longer.
const char* echo_form(const char* text, message_encoding encoding,
                      char* buffer, std::size_t size) {
  if (encoding != ENCODING_SHIFT_JIS || std::strlen(text) + 1 > size ||
      !to_wide(text, wide_echo, WIDE_TEXT_ROOM) ||
      !from_wide(wide_echo, buffer, static_cast<int>(size),
                 SHIFT_JIS_CODE_PAGE)) {
    return text;
  }
  return buffer;
}

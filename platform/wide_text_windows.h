// Windows only: the programs' UTF-8 text as the UTF-16 of the system's
// calls, into fixed buffers.
#pragma once

#include <windows.h>

// A path or command of the system: at most 32767 UTF-16 units.
inline constexpr int WIDE_TEXT_ROOM = 32768;

// Converts NUL-terminated UTF-8 into out (room units, NUL included);
// false when it does not fit or is not UTF-8.
inline bool to_wide(const char* text, wchar_t* out, int room) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out,
                             room) > 0;
}

// Converts NUL-terminated UTF-16 into UTF-8 (or, with code_page, another
// code page, '?' for what it lacks); false when it does not fit.
inline bool from_wide(const wchar_t* text, char* out, int room,
                      UINT code_page = CP_UTF8) {
  return WideCharToMultiByte(code_page, 0, text, -1, out, room, nullptr,
                             nullptr) > 0;
}

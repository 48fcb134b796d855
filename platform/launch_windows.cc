// The launch on Windows: "<COMSPEC>" /c ZEP -L<name>, waited for; without
// COMSPEC nothing is started.
#include "platform/platform.h"

#include <cstring>
#include <cwchar>

#include "platform/wide_text_windows.h"


// Characters cmd gives a meaning outside double quotes (with the blank and
// the tab, which end the argument): inside them they stand as they are.
static bool needs_quotes(char c) {
  return std::strchr(" \t&|<>^()%", c) != nullptr;
}

// A '!' is taken away by cmd where delayed expansion is on (the registry
// can turn it on for every cmd), inside quotes too; '"' and control
// characters are in no Windows file name.
static bool cannot_pass(char c) {
  return c == '!' || c == '"' || static_cast<unsigned char>(c) < 0x20;
}

// A name with one of those characters is one quoted argument. cmd expands
// %NAME% inside quotes as well, so each '%' stands between two quoted
// pieces: "a"%"PATH"%"b" names no variable (no name of one starts with a
// quote), and ZEP's argument is a%PATH%b.
command_outcome quote_launch_name(const char* data_file_name, char* out,
                                  std::size_t size, std::size_t* length) {
  bool quoted = *data_file_name == '\0';  // an empty argument is ""
  for (const char* p = data_file_name; *p != '\0'; ++p) {
    if (cannot_pass(*p)) {
      return COMMAND_NAME_UNSAFE;
    }
    quoted = quoted || needs_quotes(*p);
  }
  std::size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 < size) {
      out[used] = c;
    }
    ++used;
  };
  if (quoted) {
    put('"');
  }
  std::size_t backslashes = 0;
  for (const char* p = data_file_name; *p != '\0'; ++p) {
    if (*p == '%') {
      for (; backslashes > 0; --backslashes) {
        put('\\');  // before the quote that closes the piece
      }
      put('"');
      put('%');
      put('"');
      continue;
    }
    backslashes = *p == '\\' ? backslashes + 1 : 0;
    put(*p);
  }
  if (quoted) {
    // Backslashes before the closing quote would escape it: doubled, they
    // stand for themselves.
    for (; backslashes > 0; --backslashes) {
      put('\\');
    }
    put('"');
  }
  if (used + 1 > size) {
    return COMMAND_TOO_LONG;
  }
  out[used] = '\0';
  *length = used;
  return COMMAND_BUILT;
}

static wchar_t interpreter[WIDE_TEXT_ROOM];
static wchar_t wide_command[WIDE_TEXT_ROOM];
static wchar_t command_line[WIDE_TEXT_ROOM];

// The standard handles go to ZEP, as they would to a typed command; the
// files of the program are not inheritable.
static void let_inherit(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

bool run_through_interpreter(const char* command) {
  DWORD length = GetEnvironmentVariableW(L"COMSPEC", interpreter,
                                         WIDE_TEXT_ROOM);
  if (length == 0 || length >= WIDE_TEXT_ROOM ||
      !to_wide(command, wide_command, WIDE_TEXT_ROOM)) {
    return false;
  }
  std::size_t command_length = std::wcslen(wide_command);
  if (length + command_length + 7 > WIDE_TEXT_ROOM) {
    return false;
  }
  wchar_t* p = command_line;
  *p++ = L'"';
  std::wmemcpy(p, interpreter, length);
  p += length;
  std::wmemcpy(p, L"\" /c ", 5);
  p += 5;
  std::wmemcpy(p, wide_command, command_length + 1);

  let_inherit(STD_INPUT_HANDLE);
  let_inherit(STD_OUTPUT_HANDLE);
  let_inherit(STD_ERROR_HANDLE);
  STARTUPINFOW startup {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child {};
  if (CreateProcessW(interpreter, command_line, nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &child) == 0) {
    return false;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return true;
}

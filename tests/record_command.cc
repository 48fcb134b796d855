// Windows test tool: stands in for the command interpreter (COMSPEC) or
// for ZEP and records how it was started. It appends to the file named by
// RECORD_FILE its command line, with the value of COMSPEC written as
// <COMSPEC>, then each argument after its own name, each on a line of its
// own, in UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <string>

static std::string utf8(const std::wstring& text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                                   static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                      out.data(), length, nullptr, nullptr);
  return out;
}

static std::wstring variable(const wchar_t* name) {
  wchar_t value[32768];
  DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length)
                                      : std::wstring();
}

int main() {
  std::wstring line = GetCommandLineW();
  std::wstring interpreter = variable(L"COMSPEC");
  std::size_t at = interpreter.empty() ? std::wstring::npos
                                       : line.find(interpreter);
  if (at != std::wstring::npos) {
    line.replace(at, interpreter.size(), L"<COMSPEC>");
  }
  std::string record = utf8(line) + "\n";
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    record += utf8(arguments[i]) + "\n";
  }
  std::wstring file = variable(L"RECORD_FILE");
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return 2;
  }
  DWORD written = 0;
  WriteFile(handle, record.data(), static_cast<DWORD>(record.size()), &written,
            nullptr);
  CloseHandle(handle);
  return 0;
}

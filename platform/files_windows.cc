// Files on Windows: opened by their UTF-16 names, in binary mode, never
// inherited by the launch; descriptors of the C library over the handles.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "platform/wide_text_windows.h"

static wchar_t wide_name[WIDE_TEXT_ROOM];

static HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

static int descriptor_for(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
  }
  return fd;
}

int create_output_file(const char* name) {
  if (!to_wide(name, wide_name, WIDE_TEXT_ROOM)) {
    return -1;
  }
  // Opened as it is, then emptied only when it is a file: a device (NUL,
  // CON, a serial port) cannot be truncated.
  HANDLE handle =
      CreateFileW(wide_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
      !SetEndOfFile(handle)) {
    CloseHandle(handle);
    return -1;
  }
  return descriptor_for(handle, _O_WRONLY | _O_BINARY);
}

// LockFileEx over every byte the file can have: on Windows a lock also
// keeps other handles from reading and writing the bytes, until it is
// closed.
int create_data_file(const char* name, bool* in_use) {
  *in_use = false;
  if (!to_wide(name, wide_name, WIDE_TEXT_ROOM)) {
    return -1;
  }
  HANDLE handle =
      CreateFileW(wide_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK) {
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, MAXDWORD, MAXDWORD, &whole)) {
      *in_use = GetLastError() == ERROR_LOCK_VIOLATION;
      CloseHandle(handle);
      return -1;
    }
    if (!SetEndOfFile(handle)) {
      CloseHandle(handle);
      return -1;
    }
  }
  return descriptor_for(handle, _O_WRONLY | _O_BINARY);
}

int create_new_file(const char* name) {
  if (!to_wide(name, wide_name, WIDE_TEXT_ROOM)) {
    return -1;
  }
  HANDLE handle =
      CreateFileW(wide_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return descriptor_for(handle, _O_WRONLY | _O_BINARY);
}

int open_input_file(const char* name) {
  if (!to_wide(name, wide_name, WIDE_TEXT_ROOM)) {
    return -1;
  }
  // A folder opens too (as on POSIX), and then cannot be read: the user is
  // told that the name is there but holds no data.
  HANDLE handle =
      CreateFileW(wide_name, GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return descriptor_for(handle, _O_RDONLY | _O_BINARY);
}

static wchar_t spool_folder[MAX_PATH + 1];
static wchar_t spool_path[MAX_PATH + 1];
static char spool_folder_utf8[4 * (MAX_PATH + 1)];

int create_spool_file(const char** folder_name) {
  *folder_name = "%TEMP%";
  DWORD length = GetTempPathW(MAX_PATH + 1, spool_folder);
  if (length == 0 || length > MAX_PATH) {
    return -1;
  }
  if (from_wide(spool_folder, spool_folder_utf8, sizeof spool_folder_utf8)) {
    *folder_name = spool_folder_utf8;
  }
  if (GetTempFileNameW(spool_folder, L"zep", 0, spool_path) == 0) {
    return -1;
  }
  // Gone when closed, whatever ends the process.
  HANDLE handle = CreateFileW(
      spool_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(spool_path);
  }
  return descriptor_for(handle, _O_RDWR | _O_BINARY);
}

bool is_path_separator(char c) {
  return c == '/' || c == '\\';
}

// The same file on disk: the same volume and file index.
static bool same_disk_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileType(a) == FILE_TYPE_DISK && GetFileType(b) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(a, &first) &&
         GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

int standard_stream_named(const char* name) {
  if (!to_wide(name, wide_name, WIDE_TEXT_ROOM)) {
    return -1;
  }
  HANDLE named = CreateFileW(
      wide_name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return -1;
  }
  int found = -1;
  for (int fd : { STANDARD_OUTPUT, STANDARD_ERROR }) {
    if (found < 0 && same_disk_file(named, handle_of(fd))) {
      found = fd;
    }
  }
  CloseHandle(named);
  return found;
}

bool is_regular_file(int fd) {
  return GetFileType(handle_of(fd)) == FILE_TYPE_DISK;
}

long write_bytes(int fd, const void* bytes, std::size_t count) {
  unsigned piece = count < INT_MAX ? static_cast<unsigned>(count) : INT_MAX;
  int written = _write(fd, bytes, piece);
  if (written < 0 && errno == EINTR) {
    errno = EIO;  // never to be tried again
  }
  return written;
}

// One write of the runs' bytes gathered: a write that fails whole keeps
// none of them, as one write from one buffer would.
long write_runs(int fd, const byte_run* runs, int count) {
  static char gathered[WRITE_RUNS_MOST];
  std::size_t total = 0;
  for (int i = 0; i < count && total < WRITE_RUNS_MOST; ++i) {
    std::size_t length = runs[i].length;
    if (length > WRITE_RUNS_MOST - total) {
      length = WRITE_RUNS_MOST - total;
    }
    std::memcpy(gathered + total, runs[i].bytes, length);
    total += length;
  }
  return write_bytes(fd, gathered, total);
}

long read_bytes(int fd, void* bytes, std::size_t count) {
  unsigned piece = count < INT_MAX ? static_cast<unsigned>(count) : INT_MAX;
  int got = _read(fd, bytes, piece);
  if (got < 0 && errno == EINTR) {
    errno = EIO;
  }
  return got;
}

// Only files on disk have offsets; the C library's answer for a pipe or a
// console is not one.
std::int64_t file_offset(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return -1;
  }
  return _lseeki64(fd, 0, SEEK_CUR);
}

bool seek_file(int fd, std::int64_t offset) {
  return _lseeki64(fd, offset, SEEK_SET) == offset;
}

bool cut_file(int fd, std::int64_t length) {
  return _chsize_s(fd, length) == 0;
}

bool close_file(int fd) {
  return _close(fd) == 0;
}

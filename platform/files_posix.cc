// Files on POSIX: open(2) and its companions, every descriptor close-on-exec
// so that ZEP and the interpreter inherit none.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

// Opens, identifies, reads, writes, positions and closes files through raw descriptors, with no
// state kept here between calls. The functions that open a file return a descriptor, or -1 on
// failure, and the others work on that number. A read or write is one system call and may move
// fewer bytes than asked, so the returned count decides what is left to do.
int create_output_file(const char* name) {
  // O_TRUNC leaves a character device as it is.
  return open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// flock: the lock belongs to this open file, not to the process, so that
// no other descriptor the process has on the file can drop it; ZEP and
// the interpreter inherit none (close-on-exec).
int create_data_file(const char* name, bool* in_use) {
  *in_use = false;
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || !is_regular_file(fd)) {
    return fd;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      *in_use = errno == EWOULDBLOCK;
      close(fd);
      return -1;
    }
  }
  if (ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// O_EXCL makes the open fail when the name exists, even as a dangling symbolic link, so nothing is
// overwritten.
int create_new_file(const char* name) {
  return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int open_input_file(const char* name) {
  return open(name, O_RDONLY | O_CLOEXEC);
}

// The folder is stored before anything can fail, so it can be named after a -1 too. It points into
// the environment or at a literal and must not be freed.
int create_spool_file(const char** folder_name) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') {
    folder = "/tmp";
  }
  *folder_name = folder;
  static const char TEMPLATE[] = "/zep-XXXXXX";
  char path[4096];
  std::size_t length = std::strlen(folder);
  // sizeof TEMPLATE is 12 with its NUL, so a folder of 4084 bytes just fits.
  if (length + sizeof TEMPLATE > sizeof path) {
    return -1;
  }
  std::memcpy(path, folder, length);
  std::memcpy(path + length, TEMPLATE, sizeof TEMPLATE);
  int fd = mkostemp(path, O_CLOEXEC);
  if (fd >= 0) {
    unlink(path);  // gone when closed, whatever ends the process
  }
  return fd;
}

bool is_path_separator(char c) {
  return c == '/';
}

int standard_stream_named(const char* name) {
  struct stat named;
  if (stat(name, &named) != 0) {
    return -1;
  }
  for (int fd : { STANDARD_OUTPUT, STANDARD_ERROR }) {
    struct stat open_on;
    int flags = fcntl(fd, F_GETFL);
    // A closed stream fails F_GETFL and is skipped, as is a read-only one. Device and inode
    // together identify the file, so another path or a link to it matches too.
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
        fstat(fd, &open_on) == 0 && open_on.st_dev == named.st_dev &&
        open_on.st_ino == named.st_ino) {
      return fd;
    }
  }
  return -1;
}

bool is_regular_file(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

long write_bytes(int fd, const void* bytes, std::size_t count) {
  return static_cast<long>(write(fd, bytes, count));
}

long write_runs(int fd, const byte_run* runs, int count) {
  static constexpr int MOST_RUNS = 64;
  struct iovec pieces[MOST_RUNS];
  int n = 0;
  std::size_t total = 0;
  for (; n < count && n < MOST_RUNS && total < WRITE_RUNS_MOST; ++n) {
    std::size_t length = runs[n].length;
    // The run that crosses the limit is cut: with 10 bytes left, a run of 25 gives 10.
    if (length > WRITE_RUNS_MOST - total) {
      length = WRITE_RUNS_MOST - total;
    }
    pieces[n].iov_base = const_cast<char*>(runs[n].bytes);
    pieces[n].iov_len = length;
    total += length;
  }
  return static_cast<long>(writev(fd, pieces, n));
}

long read_bytes(int fd, void* bytes, std::size_t count) {
  return static_cast<long>(read(fd, bytes, count));
}

std::int64_t file_offset(int fd) {
  return lseek(fd, 0, SEEK_CUR);
}

bool seek_file(int fd, std::int64_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool cut_file(int fd, std::int64_t length) {
  return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool close_file(int fd) {
  // On Linux an interrupted close has already released the descriptor, and a second close could
  // hit a reused number.
  return close(fd) == 0 || errno == EINTR;
}

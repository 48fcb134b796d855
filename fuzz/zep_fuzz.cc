// libFuzzer target: zep on a data file made of the fuzzer's input, drawn
// in the terminal (braille or ASCII) or as SVG, in process. Every run must
// end with status 0 (drawn) or 255 (a malformed line), and its output must
// have the picture's shape: exactly the asked number of lines, or an SVG
// document from its declaration to its end tag.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "viewer/viewer.h"

namespace {

int data_fd = -1;
int out_fd = -1;
int err_fd = -1;
char data_name[64];

std::string contents(int fd) {
  std::string bytes;
  off_t size = lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(size));
  if (size > 0 && pread(fd, bytes.data(), bytes.size(), 0) != size) {
    std::abort();
  }
  return bytes;
}

void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "zep_fuzz: %s\n%.2000s\n", what, output.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  data_fd = memfd_create("zep-data", 0);
  out_fd = memfd_create("zep-stdout", 0);
  err_fd = memfd_create("zep-stderr", 0);
  if (data_fd < 0 || out_fd < 0 || err_fd < 0) {
    std::abort();
  }
  std::snprintf(data_name, sizeof data_name, "/proc/self/fd/%d", data_fd);
  // The canvas follows the locale only without --unicode / --ascii; the
  // messages' encoding is not judged here.
  setenv("LC_ALL", "C", 1);
  unsetenv("ZEP_SVG");
  unsetenv("COLUMNS");
  unsetenv("LINES");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the form and the size; the rest is the file.
  int form = data[0] % 3;
  int columns = MIN_COLUMNS + (data[0] >> 2) % 32;
  if (ftruncate(data_fd, 0) != 0 || ftruncate(out_fd, 0) != 0 ||
      ftruncate(err_fd, 0) != 0 ||
      pwrite(data_fd, data + 1, size - 1, 0) !=
          static_cast<ssize_t>(size - 1)) {
    std::abort();
  }
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  std::string size_text = std::to_string(columns) + "x12";
  const char* canvas = form == 0 ? "--unicode" : "--ascii";
  char* argv[8] = {};
  int argc = 0;
  argv[argc++] = const_cast<char*>("zep");
  if (form == 2) {
    argv[argc++] = const_cast<char*>("-o");
    argv[argc++] = const_cast<char*>("-");
  } else {
    argv[argc++] = const_cast<char*>(canvas);
    argv[argc++] = const_cast<char*>("--size");
    argv[argc++] = size_text.data();
  }
  argv[argc++] = data_name;

  int saved_out = dup(STDOUT_FILENO);
  int saved_err = dup(STDERR_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  int status = run_viewer(argc, argv);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);

  std::string out = contents(out_fd);
  std::string err = contents(err_fd);
  if (status == 255) {
    if (!out.empty() || err.empty()) {
      fail("refused without a message, or with a picture", out + err);
    }
    return 0;
  }
  if (status != 0 || !err.empty()) {
    fail("neither drawn nor refused", out + err);
  }
  if (form == 2) {
    if (out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0) != 0 ||
        out.size() < 7 || out.compare(out.size() - 7, 7, "</svg>\n") != 0) {
      fail("not an SVG document", out);
    }
    return 0;
  }
  std::size_t lines = 0;
  for (char c : out) {
    lines += c == '\n' ? 1 : 0;
  }
  if (lines != 12 || out.back() != '\n') {
    fail("not 12 lines", out);
  }
  return 0;
}

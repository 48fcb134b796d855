// libFuzzer target: zep on a data file made of the fuzzer's input (once,
// or twice as two files of one picture), drawn in the terminal (braille or
// ASCII, with or without colour) or as SVG, with options picked by the
// input's second byte (--log, --using, --xlim, --ylim, --title, --xlabel,
// --ylabel), in process. Every run must end with status 0 (drawn) or 255
// (a malformed line), and its output must have the picture's shape: the
// asked number of lines (more where the asked lines leave the canvas fewer
// than four rows), or an SVG document from its declaration to its end tag.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "viewer/picture.h"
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
  if (size < 2) {
    return 0;
  }
  // The first byte picks the form and the size, the second the options;
  // the rest is the file.
  int form = data[0] % 3;
  int columns = MIN_COLUMNS + (data[0] >> 2) % 32;
  int options = data[1];
  if (ftruncate(data_fd, 0) != 0 || ftruncate(out_fd, 0) != 0 ||
      ftruncate(err_fd, 0) != 0 ||
      pwrite(data_fd, data + 2, size - 2, 0) !=
          static_cast<ssize_t>(size - 2)) {
    std::abort();
  }
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  std::string size_text = std::to_string(columns) + "x12";
  const char* canvas = form == 0 ? "--unicode" : "--ascii";
  static const char* const LOGS[] = { nullptr, "x", "y", "xy" };
  static const char* const FIELDS[] = { nullptr, "1:2", "2:1", "1:3" };
  static const char* const X_LIMITS[] = { "1:4", "-1e300:" };
  static const char* const Y_LIMITS[] = { ":0.5", "1e-5:1e5" };
  char* argv[32] = {};
  int argc = 0;
  auto add = [&](const char* arg) { argv[argc++] = const_cast<char*>(arg); };
  add("zep");
  if (form == 2) {
    add("-o");
    add("-");
  } else {
    add(canvas);
    add("--size");
    add(size_text.data());
    add("--color");
    add((options & 0x80) != 0 ? "always" : "never");
  }
  if (LOGS[options & 3] != nullptr) {
    add("--log");
    add(LOGS[options & 3]);
  }
  if (FIELDS[(options >> 2) & 3] != nullptr) {
    add("--using");
    add(FIELDS[(options >> 2) & 3]);
  }
  if ((options & 0x10) != 0) {
    add("--xlim");
    add(X_LIMITS[(options >> 5) & 1]);
  }
  bool labelled = (options & 0x20) != 0;
  if (labelled) {
    add("--ylim");
    add(Y_LIMITS[(options >> 6) & 1]);
    add("--title");
    add("t\x01\xff");
    add("--xlabel");
    add("x");
    add("--ylabel");
    add("y");
  }
  int files = (options & 0x40) != 0 ? 2 : 1;
  for (int i = 0; i < files; ++i) {
    add(data_name);
  }
  // The lines of a terminal picture: 12, unless its other lines leave the
  // canvas fewer than four rows.
  int other_lines = 3 + files + (labelled ? 3 : 0) + (files > 1 ? 1 : 0);
  std::size_t expected_lines =
      static_cast<std::size_t>(other_lines + 4 > 12 ? other_lines + 4 : 12);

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
  if (lines != expected_lines || out.back() != '\n') {
    fail("not the asked number of lines", out);
  }
  return 0;
}

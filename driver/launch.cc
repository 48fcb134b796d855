// Launch of ZEP: the command "ZEP -L<data file>" run through the command
// interpreter, waited for, its outcome ignored.
#include "driver/driver.h"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"

extern char** environ;

static const char LAUNCH_PREFIX[] = "ZEP -L";
static const char DEFAULT_INTERPRETER[] = "/bin/sh";

// Room for the worst case: "ZEP -L", then the longest name the system
// opens as a path (PATH_MAX counts its NUL) made only of quotes, each
// written as four bytes, between the two quotes of the word, and the NUL.
// The data file was opened under that name, so every launch fits.
static constexpr std::size_t LONGEST_NAME = PATH_MAX - 1;
static constexpr std::size_t COMMAND_BUFFER_SIZE =
    sizeof LAUNCH_PREFIX - 1 + 2 + 4 * LONGEST_NAME + 1;
static char command_buffer[COMMAND_BUFFER_SIZE];

// Characters that no POSIX shell gives a meaning inside a word.
static bool is_plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || std::strchr("_./:@%+,=-", c) != nullptr;
}

static bool is_plain_name(const char* name) {
  if (*name == '\0') {
    return false;  // an empty word would vanish: quote it
  }
  for (const char* p = name; *p != '\0'; ++p) {
    if (!is_plain(*p)) {
      return false;
    }
  }
  return true;
}

std::size_t build_launch_command(const char* data_file_name, char* out,
                                 std::size_t size) {
  std::size_t length = 0;
  auto put = [&](char c) {
    if (length + 1 < size) {
      out[length] = c;
    }
    ++length;
  };
  for (const char* p = LAUNCH_PREFIX; *p != '\0'; ++p) {
    put(*p);
  }
  if (is_plain_name(data_file_name)) {
    for (const char* p = data_file_name; *p != '\0'; ++p) {
      put(*p);
    }
  } else {
    // One single-quoted word: inside quotes only the quote itself needs
    // care, written as close-quote, escaped quote, open-quote.
    put('\'');
    for (const char* p = data_file_name; *p != '\0'; ++p) {
      if (*p == '\'') {
        put('\'');
        put('\\');
        put('\'');
      }
      put(*p);
    }
    put('\'');
  }
  if (length + 1 > size) {
    return 0;
  }
  out[length] = '\0';
  return length;
}

void launch_graph_program(const char* data_file_name) {
  if (build_launch_command(data_file_name, command_buffer,
                           sizeof command_buffer) == 0) {
    return;  // longer than any path: no such data file was written
  }
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter == nullptr || *interpreter == '\0') {
    interpreter = DEFAULT_INTERPRETER;
  }
  flush_console();
  char switch_text[] = "-c";
  char* arguments[] = { const_cast<char*>(interpreter), switch_text,
                        command_buffer, nullptr };
  pid_t child;
  if (posix_spawnp(&child, interpreter, nullptr, nullptr, arguments, environ) !=
      0) {
    return;
  }
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

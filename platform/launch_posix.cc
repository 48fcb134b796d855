// The launch on POSIX: the command run as "<interpreter> -c <command>", the
// interpreter named by COMSPEC, else /bin/sh, and waited for.
#include "platform/platform.h"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

static const char DEFAULT_INTERPRETER[] = "/bin/sh";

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

// A name made only of plain characters stands as it is; any other is
// written as one single-quoted word, so that no name can make the shell
// run anything but ZEP.
command_outcome quote_launch_name(const char* data_file_name, char* out,
                                  std::size_t size, std::size_t* length) {
  std::size_t used = 0;
  auto put = [&](char c) {
    if (used + 1 < size) {
      out[used] = c;
    }
    ++used;
  };
  if (is_plain_name(data_file_name)) {
    for (const char* p = data_file_name; *p != '\0'; ++p) {
      put(*p);
    }
  } else {
    // Inside quotes only the quote itself needs care, written as
    // close-quote, escaped quote, open-quote.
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
  if (used + 1 > size) {
    return COMMAND_TOO_LONG;
  }
  out[used] = '\0';
  *length = used;
  return COMMAND_BUILT;
}

bool run_through_interpreter(const char* command) {
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter == nullptr || *interpreter == '\0') {
    interpreter = DEFAULT_INTERPRETER;
  }
  char switch_text[] = "-c";
  char* arguments[] = { const_cast<char*>(interpreter), switch_text,
                        const_cast<char*>(command), nullptr };
  pid_t child;
  if (posix_spawnp(&child, interpreter, nullptr, nullptr, arguments, environ) !=
      0) {
    return false;
  }
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

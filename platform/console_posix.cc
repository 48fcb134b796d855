// The console on POSIX: terminals, and the message encoding from the
// user's locale.
#include "platform/platform.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <cstring>

bool is_terminal(int fd) {
  return isatty(fd) != 0;
}

bool terminal_size(int fd, int* columns, int* rows) {
  struct winsize window {};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0) {
    return false;
  }
  *columns = window.ws_col;
  *rows = window.ws_row;
  return true;
}

static bool names_utf8(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0) {
      return true;
    }
  }
  return false;
}

static const char* requested_locale_name() {
  static const char* const VARIABLES[] = { "LC_ALL", "LC_CTYPE", "LANG" };
  for (const char* variable : VARIABLES) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "";
}

bool messages_in_utf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  return names_utf8(requested_locale_name());
}

// The terminal shows the bytes it gets: echoed text goes out as received.
const char* echo_form(const char* text, bool, char*, std::size_t) {
  return text;
}

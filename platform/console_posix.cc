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

bool enable_colour_escapes(int /*fd*/) {
  return true;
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

// The codesets that nl_langinfo(CODESET) gives for a Shift-JIS or an
// EUC-JP locale, on glibc and on the other systems.
static const char* const SHIFT_JIS_CODESETS[] = { "SHIFT_JIS", "SJIS", "CP932",
                                                  "WINDOWS-31J" };
static const char* const EUC_JP_CODESETS[] = { "EUC-JP", "EUCJP" };
// What the name of such a locale holds (ja_JP.SJIS, ja_JP.PCK,
// ja_JP.eucJP).
static const char* const SHIFT_JIS_NAMES[] = { "SJIS", "SHIFT_JIS", "SHIFT-JIS",
                                               "CP932", "PCK" };
static const char* const EUC_JP_NAMES[] = { "EUCJP", "EUC-JP" };

template <std::size_t N>
static bool is_one_of(const char* codeset, const char* const (&list)[N]) {
  for (const char* known : list) {
    if (strcasecmp(codeset, known) == 0) {
      return true;
    }
  }
  return false;
}

template <std::size_t N>
static bool holds_one_of(const char* name, const char* const (&list)[N]) {
  for (const char* p = name; *p != '\0'; ++p) {
    for (const char* part : list) {
      if (strncasecmp(p, part, std::strlen(part)) == 0) {
        return true;
      }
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

// A terminal shows UTF-8 unless the locale says it shows Shift-JIS or
// EUC-JP: the C locale, and one that is not installed and names no
// Japanese codeset, are taken for a UTF-8 terminal, which is what almost
// every terminal is.
message_encoding console_message_encoding(int) {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    return is_one_of(codeset, SHIFT_JIS_CODESETS) ? ENCODING_SHIFT_JIS
           : is_one_of(codeset, EUC_JP_CODESETS)  ? ENCODING_EUC_JP
                                                  : ENCODING_UTF8;
  }
  const char* name = requested_locale_name();
  return holds_one_of(name, SHIFT_JIS_NAMES) ? ENCODING_SHIFT_JIS
         : holds_one_of(name, EUC_JP_NAMES)  ? ENCODING_EUC_JP
                                             : ENCODING_UTF8;
}

// A terminal takes the bytes themselves, written as to any file.
console_write write_console_text(int, const char*, std::size_t) {
  return NOT_A_CONSOLE;
}

// The terminal shows the bytes it gets: echoed text goes out as received.
const char* echo_form(const char* text, message_encoding, char*, std::size_t) {
  return text;
}

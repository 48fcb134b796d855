// The language of the messages on POSIX: named by the locale variables
// that say which language the user reads.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

// The C locale is "C" or "POSIX", alone or with a codeset or modifier
// ("C.UTF-8", "POSIX@euro").
static bool names_c_locale(const char* name, const char* c_name) {
  std::size_t length = std::strlen(c_name);
  return std::strncmp(name, c_name, length) == 0 &&
         (name[length] == '\0' || name[length] == '.' || name[length] == '@');
}

message_language locale_language(const char* name) {
  if (name == nullptr || *name == '\0' || names_c_locale(name, "C") ||
      names_c_locale(name, "POSIX") || std::strncmp(name, "ja", 2) == 0) {
    return LANGUAGE_JAPANESE;
  }
  return LANGUAGE_ENGLISH;
}

// The variables in the order the C library reads them for the category
// of messages; whether that locale is installed does not matter, only the
// language it names.
message_language user_message_language() {
  static const char* const VARIABLES[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
  for (const char* variable : VARIABLES) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return locale_language(value);
    }
  }
  return LANGUAGE_JAPANESE;
}

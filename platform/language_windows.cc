// The language of the messages on Windows: the user's interface language.
#include "platform/platform.h"

#include <windows.h>

message_language user_message_language() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE
             ? LANGUAGE_JAPANESE
             : LANGUAGE_ENGLISH;
}

// The entry point's run sequence: argument count and option, the copy of
// the table argument, tokenizing, the section checks, the hand-over to
// the sweep. Nothing is created before the hand-over.
#include "driver/driver.h"

#include <cstring>

#include "expr/tokens.h"
#include "messages/messages.h"
#include "platform/exit_status.h"

// The usage text, line by line.
static const message_id USAGE[] = {
  MSG_USAGE_TITLE,       MSG_USAGE_SYNOPSIS,    MSG_USAGE_PURPOSE,
  MSG_USAGE_OPTION,      MSG_USAGE_OPERATORS,   MSG_USAGE_FUNCTIONS_1,
  MSG_USAGE_FUNCTIONS_2, MSG_USAGE_FUNCTIONS_3, MSG_USAGE_FUNCTIONS_4,
  MSG_USAGE_CONSTANTS,
};

[[noreturn]] static void refuse_with_usage() {
  for (message_id line : USAGE) {
    put_message(line);
    put_line_end();
  }
  end_refused();
}

static bool section_is_empty(int section) {
  return token_code[section][0] == TOK_END;
}

static bool section_has_x(int section) {
  for (int slot = 0; token_code[section][slot] != TOK_END; ++slot) {
    if (token_code[section][slot] == TOK_X) {
      return true;
    }
  }
  return false;
}

// Each limit section must be present and free of X; the formula only
// present (a formula without X gives a constant column).
static void check_sections() {
  struct limit_check {
    section_index section;
    message_id missing;
    message_id has_x;
  };
  static const limit_check LIMITS[] = {
    { SECTION_LOWER, MSG_NO_LOWER, MSG_X_IN_LOWER },
    { SECTION_UPPER, MSG_NO_UPPER, MSG_X_IN_UPPER },
    { SECTION_INCREMENT, MSG_NO_INCREMENT, MSG_X_IN_INCREMENT },
  };
  if (section_is_empty(SECTION_FORMULA)) {
    refuse(MSG_NO_FORMULA);
  }
  for (const limit_check& check : LIMITS) {
    if (section_is_empty(check.section)) {
      refuse(check.missing);
    }
    if (section_has_x(check.section)) {
      refuse(check.has_x);
    }
  }
}

int run_command_line(int argc, char** argv) {
  int count = argc - 1;
  if (count != 2 && count != 3) {
    refuse_with_usage();
  }
  if (count == 3 && std::strcmp(argv[1], "-r") != 0 &&
      std::strcmp(argv[1], "-R") != 0) {
    refuse_with_text(MSG_BAD_OPTION, argv[1]);
  }
  const char* table = argv[argc - 2];
  std::size_t length = std::strlen(table);
  if (length >= sizeof table_text) {
    refuse(MSG_TABLE_TOO_LONG);
  }
  std::memcpy(table_text, table, length + 1);
  tokenize_table();
  check_sections();
  write_table(argv[argc - 1], count == 3);
  return STATUS_OK;
}

// Messages: the program's own texts, each in Japanese (kept in UTF-8 and
// in Shift-JIS and, computed from those bytes, in EUC-JP) and in English
// (ASCII), and the console writer that gives every line its CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// One id per text, in the order of the table in messages.cc.
enum message_id : std::int16_t {
  MSG_USAGE_TITLE = 0,
  MSG_USAGE_SYNOPSIS,
  MSG_USAGE_PURPOSE,
  MSG_USAGE_OPTION,
  MSG_USAGE_OPERATORS,
  MSG_USAGE_FUNCTIONS_1,
  MSG_USAGE_FUNCTIONS_2,
  MSG_USAGE_FUNCTIONS_3,
  MSG_USAGE_FUNCTIONS_4,
  MSG_USAGE_CONSTANTS,
  MSG_BAD_OPTION,
  MSG_TABLE_TOO_LONG,
  MSG_BAD_WORD_BEFORE,
  MSG_BAD_WORD_AFTER,
  MSG_NO_FORMULA,
  MSG_NO_LOWER,
  MSG_X_IN_LOWER,
  MSG_NO_UPPER,
  MSG_X_IN_UPPER,
  MSG_NO_INCREMENT,
  MSG_X_IN_INCREMENT,
  MSG_CANNOT_OPEN,
  MSG_CANNOT_WRITE,
  MSG_DATA_FILE_IN_USE,
  MSG_ZERO_INCREMENT,
  MSG_INCREMENT_TOO_SMALL,
  MSG_LAUNCH_NAME_UNSAFE,
  MSG_PREFIX_FORMULA,
  MSG_PREFIX_LOWER,
  MSG_PREFIX_UPPER,
  MSG_PREFIX_INCREMENT,
  MSG_ERR_SYNTAX,
  MSG_ERR_NO_LPAREN,
  MSG_ERR_NO_RPAREN,
  MSG_ERR_BAD_CALL,
  // zep, the graph viewer
  MSG_ZEP_USAGE_SYNOPSIS,
  MSG_ZEP_USAGE_PURPOSE,
  MSG_ZEP_USAGE_SVG,
  MSG_ZEP_USAGE_ASCII,
  MSG_ZEP_USAGE_UNICODE,
  MSG_ZEP_USAGE_SIZE,
  MSG_ZEP_USAGE_ENVIRONMENT,
  MSG_ZEP_CANNOT_OPEN,
  MSG_ZEP_CANNOT_READ,
  MSG_ZEP_LINE_BEFORE,
  MSG_ZEP_MALFORMED_AFTER,
  MSG_ZEP_TOO_LONG_AFTER,
  MSG_ZEP_CANNOT_WRITE,
  MSG_ZEP_CANNOT_WRITE_OUTPUT,
  MSG_ZEP_CANNOT_SPOOL,
  MSG_ZEP_NO_POINTS,
  MSG_ZEP_POINTS,
  MSG_ZEP_GAPS,
  MSG_ZEP_CLIPPED,
  MSG_ZEP_USAGE_TITLE,
  MSG_ZEP_USAGE_XLABEL,
  MSG_ZEP_USAGE_YLABEL,
  MSG_ZEP_USAGE_XLIM,
  MSG_ZEP_USAGE_YLIM,
  MSG_ZEP_USAGE_LOG,
  MSG_ZEP_USAGE_USING,
  MSG_ZEP_USAGE_COLOR,
  MSG_ZEP_USAGE_HELP,
  MSG_ZEP_USAGE_VERSION,
  MSG_ZEP_TOO_MANY_FILES,
  MSG_ZEP_BAD_LIMIT,
  MSG_ZEP_BAD_RANGE,
  MSG_ZEP_LOG_RANGE,
  MSG_ZEP_BAD_LOG,
  MSG_ZEP_BAD_FIELDS,
  MSG_ZEP_BAD_COLOR,
  MSG_ZEP_DATA_IS_TERMINAL,
  MSG_ZEP_USAGE_INTERACTIVE,
  MSG_ZEP_NEEDS_TERMINAL,
  MSG_ZEP_NO_INTERACTIVE,
  MSG_ZEP_STATUS_LINE,
  MSG_ZEP_SVG_WRITTEN,
  MSG_ZEP_STATUS_LINE_BEFORE,
  MSG_ZEP_BAD_SIZE,
  MSG_ZEP_MANY_FIELDS_AFTER,
  MSG_ZEP_USAGE_SUMMARY,
  MSG_ZEP_USAGE_SEPARATOR,
  MSG_ZEP_USAGE_NAME,
  MSG_ZEP_BAD_SEPARATOR,
  MSG_ZEP_UNKNOWN_FIELD,
  MSG_ZEP_TOO_MANY_NAMES,
  MESSAGE_COUNT
};

// Chooses the encoding of the program's own texts on standard output and
// on standard error, the one in which each shows (console_message_encoding:
// on POSIX Shift-JIS or EUC-JP where the user's locale says so, UTF-8
// everywhere else), and their language (user_message_language: Japanese
// unless the user's settings name another language, then English). Sets
// LC_CTYPE only, so numbers are always read with a '.'.
void select_message_encoding();

// The language select_message_encoding() chose (Japanese before it runs).
message_language selected_message_language();

// The encoding select_message_encoding() chose for fd, STANDARD_OUTPUT or
// STANDARD_ERROR (UTF-8 before it runs).
message_encoding selected_message_encoding(int fd);

// Returns the bytes of a text in the chosen language and an encoding
// (NUL-terminated).
const char* message_bytes(message_id id, message_encoding encoding);
// The bytes of a text in a language and an encoding (English is the same
// ASCII in every encoding).
const char* message_text(message_id id, message_language language,
                         message_encoding encoding);

// The EUC-JP form of NUL-terminated Shift-JIS text (JIS X 0208 characters,
// half-width katakana and ASCII) into out, NUL included: its length, or -1
// when the text holds another byte or the form does not fit in room
// bytes. The EUC-JP rows of the table are made by the same conversion.
long euc_jp_from_shift_jis(const char* shift_jis, char* out, std::size_t room);

// The console writer (standard output: every line feed is written as CR
// LF, one inside echoed text included; echoed text is written in the
// console's form, see echo_form; a Windows console gets the text through
// write_console_text).
void put_message(message_id id);
void put_text(const char* text);
void put_number(int number);
void put_line_end();
void flush_console();

// Writes the text as one line and ends the run with status 255. Never
// returns.
[[noreturn]] void refuse(message_id id);

// Writes the text as one line, then four blanks and the user's text as a
// second line, and ends the run with status 255. Never returns.
[[noreturn]] void refuse_with_text(message_id id, const char* text);

// Ends the run after a message already written: the streams flushed, then
// the process ended at once with status 255, with nothing registered at
// exit run (threads of the sweep may still be computing). Never returns.
[[noreturn]] void end_refused();

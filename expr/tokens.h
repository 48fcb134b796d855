// Token store: the table argument as typed, and the token codes and
// values of its four sections, filled once by tokenize_table().
#pragma once

#include <cstdint>

inline constexpr int SECTION_COUNT = 4;
inline constexpr int SLOT_COUNT = 256;
inline constexpr int TABLE_TEXT_SIZE = 256;

// A 255-byte text holds at most 255 tokens in a section, plus its TOK_END.
static_assert(SLOT_COUNT >= TABLE_TEXT_SIZE, "a row holds every token");

enum section_index : std::int16_t {
  SECTION_FORMULA = 0,
  SECTION_LOWER = 1,
  SECTION_UPPER = 2,
  SECTION_INCREMENT = 3,
};

// Token codes; the values are fixed and 9 is never produced.
enum token : std::int16_t {
  TOK_END = 0,
  TOK_RPAREN = 1,
  TOK_LPAREN = 2,
  TOK_POW = 3,
  TOK_MUL = 4,
  TOK_DIV = 5,
  TOK_MOD = 6,
  TOK_PLUS = 7,
  TOK_MINUS = 8,
  TOK_NUMBER = 10,
  TOK_X = 11,
};

// Function codes, in keyword order, from FN_SIN (-1) down to FN_INT (-19).
enum function_code : std::int16_t {
  FN_SIN = -1,
  FN_COS = -2,
  FN_TAN = -3,
  FN_ASIN = -4,
  FN_ACOS = -5,
  FN_ATAN = -6,
  FN_SINH = -7,
  FN_COSH = -8,
  FN_TANH = -9,
  FN_RAD = -10,
  FN_DEG = -11,
  FN_LN = -12,
  FN_LOG = -13,
  FN_EXP = -14,
  FN_TEN = -15,
  FN_SQRT = -16,
  FN_ABS = -17,
  FN_SGN = -18,
  FN_INT = -19,
};
inline constexpr int FUNCTION_COUNT = 19;

// The table argument, NUL-terminated: copied in by the command line,
// upper-cased in place by tokenize_table(), echoed by its error message.
extern char table_text[TABLE_TEXT_SIZE];

// Written once by tokenize_table(); read by the section checks and the
// evaluator. Each row ends with a TOK_END slot; token_value is meaningful
// only where token_code is TOK_NUMBER.
extern std::int16_t token_code[SECTION_COUNT][SLOT_COUNT];
extern double token_value[SECTION_COUNT][SLOT_COUNT];

// Upper-cases table_text ('a'..'z' only) and fills the token store for all
// four sections. Ends the run with status 255 on an unrecognised word; a
// literal beyond the 64-bit-significand range with a written exponent of at
// most 4932 raises the overflow exception.
void tokenize_table();

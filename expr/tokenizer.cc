// Tokenizer: turns the table argument into the token store. It splits
// the text at semicolons into four sections and stores one code per token,
// with the value of every number; unknown words are reported here, with the
// position of the byte where the word scan stopped.
#include "arith/wide_number.h"
#include "expr/tokens.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "arith/arith.h"
#include "messages/messages.h"

char table_text[TABLE_TEXT_SIZE];
std::int16_t token_code[SECTION_COUNT][SLOT_COUNT];
double token_value[SECTION_COUNT][SLOT_COUNT];

// One number or word at a time; the text is at most 255 bytes.
static char word_buffer[TABLE_TEXT_SIZE];

namespace {

struct word_row {
  const char* word;
  std::int16_t code;
  double value;
};

}  // namespace

// Matched whole, in this order. The function words follow in FN_ order,
// from FN_SIN (-1) down to FN_INT (-19).
// clang-format off
static const word_row WORDS[] = {
  { "X",    TOK_X,      0.0 },
  { "E",    TOK_NUMBER, 2.718281828459045 },
  { "PI",   TOK_NUMBER, 3.141592653589793 },
  { "MOD",  TOK_MOD,    0.0 },
  { "SIN",  FN_SIN,  0.0 }, { "COS",  FN_COS,  0.0 }, { "TAN",  FN_TAN,  0.0 },
  { "ASIN", FN_ASIN, 0.0 }, { "ACOS", FN_ACOS, 0.0 }, { "ATAN", FN_ATAN, 0.0 },
  { "SINH", FN_SINH, 0.0 }, { "COSH", FN_COSH, 0.0 }, { "TANH", FN_TANH, 0.0 },
  { "RAD",  FN_RAD,  0.0 }, { "DEG",  FN_DEG,  0.0 },
  { "LN",   FN_LN,   0.0 }, { "LOG",  FN_LOG,  0.0 }, { "EXP",  FN_EXP,  0.0 },
  { "TEN",  FN_TEN,  0.0 }, { "SQRT", FN_SQRT, 0.0 }, { "ABS",  FN_ABS,  0.0 },
  { "SGN",  FN_SGN,  0.0 }, { "INT",  FN_INT,  0.0 },
};
// clang-format on
static_assert(sizeof WORDS / sizeof WORDS[0] == 4 + FUNCTION_COUNT,
              "X, E, PI, MOD and one row per function");

// A written exponent above this makes an overflowing literal the largest
// double; up to it, a value beyond the 64-bit-significand range (about
// 1.19E4932) is an overflow, as the conversion in that format raises.
static constexpr long LITERAL_EXPONENT_LIMIT = 4932;

static bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

static bool is_letter(char c) {
  return c >= 'A' && c <= 'Z';
}

// clang-format off
static std::int16_t operator_code(char c) {
  switch (c) {
  case ')': return TOK_RPAREN;
  case '(': return TOK_LPAREN;
  case '^': return TOK_POW;
  case '*': return TOK_MUL;
  case '/': return TOK_DIV;
  case '+': return TOK_PLUS;
  case '-': return TOK_MINUS;
  default: return TOK_END;
  }
}
// clang-format on

// The written exponent of the converted prefix [text, end), saturated far
// above the limit; 0 when it has none.
static long written_exponent(const char* text, const char* end) {
  const char* marker = static_cast<const char*>(
      std::memchr(text, 'E', static_cast<std::size_t>(end - text)));
  if (marker == nullptr) {
    return 0;
  }
  const char* p = marker + 1;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  }
  long exponent = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (exponent < 1000000) {
      exponent = exponent * 10 + (*p - '0');
    }
  }
  return negative ? -exponent : exponent;
}

// Converts the text of one literal by its longest valid prefix. The range
// is judged in the 64-bit-significand format first, so that the double
// conversion only ever sees values it can hold: beyond the double range a
// literal becomes LARGEST_FINITE, below the smallest subnormal 0.
static double convert_literal(const char* text) {
  char* end;
  long double wide = std::strtold(text, &end);
  // The range is judged here: what the conversion flagged (a long double
  // computed in software flags its own overflow) is no exception of the
  // run.
  clear_arithmetic_flags();
  // A long double of more range or precision than the x87 format's (113
  // bits on aarch64) holds values that the x87 format rounds to infinity:
  // from the midpoint between its largest value and 2^16384 up.
  bool beyond_wide_format =
      std::isinf(wide) ||
      (!LONG_DOUBLE_HAS_64_BITS &&
       std::fabs(wide) >= std::ldexp(2.0L - std::ldexp(1.0L, -64), 16383));
  if (beyond_wide_format) {
    if (written_exponent(text, end) <= LITERAL_EXPONENT_LIMIT) {
      report_arithmetic_exception(EXC_OVERFLOW);
    }
    return LARGEST_FINITE;
  }
  if (wide >= DOUBLE_OVERFLOW_EDGE) {
    return LARGEST_FINITE;
  }
  return std::strtod(text, nullptr);  // correctly rounded to a double
}

// Reads a number at p into slot: digits and periods in any order, then an
// optional 'E', one optional sign and digits. Returns the first byte not
// taken.
static const char* scan_number(const char* p, int section, int slot) {
  char* out = word_buffer;
  while (is_digit(*p) || *p == '.') {
    *out++ = *p++;
  }
  if (*p == 'E') {
    *out++ = *p++;
    if (*p == '+' || *p == '-') {
      *out++ = *p++;
    }
    while (is_digit(*p)) {
      *out++ = *p++;
    }
  }
  *out = '\0';
  token_code[section][slot] = TOK_NUMBER;
  token_value[section][slot] = convert_literal(word_buffer);
  return p;
}

// Reads a word of letters at p (possibly none) into slot. Returns the first
// byte after the letters; ends the run when the word is not in the table.
static const char* scan_word(const char* p, int section, int slot) {
  char* out = word_buffer;
  while (is_letter(*p)) {
    *out++ = *p++;
  }
  *out = '\0';
  for (const word_row& row : WORDS) {
    if (std::strcmp(word_buffer, row.word) == 0) {
      token_code[section][slot] = row.code;
      token_value[section][slot] = row.value;
      return p;
    }
  }
  put_message(MSG_BAD_WORD_BEFORE);
  put_number(static_cast<int>(p - table_text) + 1);
  put_message(MSG_BAD_WORD_AFTER);
  put_line_end();
  put_text("    ");
  put_text(table_text);
  put_line_end();
  end_refused();
}

void tokenize_table() {
  for (char* c = table_text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') {
      *c = static_cast<char>(*c - ('a' - 'A'));
    }
  }
  const char* p = table_text;
  for (int section = 0; section < SECTION_COUNT; ++section) {
    int slot = 0;
    for (;;) {
      char c = *p;
      if (c == '\0' || c == ';') {
        if (c == ';') {
          ++p;
        }
        token_code[section][slot] = TOK_END;
        break;
      }
      if (c == ' ' || c == '\t') {
        ++p;
      } else if (std::int16_t code = operator_code(c); code != TOK_END) {
        token_code[section][slot++] = code;
        ++p;
      } else if (is_digit(c) || c == '.') {
        p = scan_number(p, section, slot++);
      } else {
        p = scan_word(p, section, slot++);
      }
    }
  }
}

// Tokenizer: token rows and literal values in process, and the position
// report of an unknown word end to end.
#include <vector>

#include "arith/ieee.h"
#include "expr/tokens.h"
#include "tests/harness.h"

namespace {

struct token_row {
  const char* text;
  int section;
  std::vector<std::int16_t> codes;  // up to and including TOK_END
};

std::vector<std::int16_t> row_codes(int section) {
  std::vector<std::int16_t> codes;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    codes.push_back(token_code[section][slot]);
    if (token_code[section][slot] == TOK_END) {
      break;
    }
  }
  return codes;
}

// clang-format off
const token_row TOKEN_ROWS[] = {
  { "x^2;0;1;0.25", 0, { TOK_X, TOK_POW, TOK_NUMBER, TOK_END } },
  { "sin x ;0;1;1", 0, { FN_SIN, TOK_X, TOK_END } },
  { "\t( ) ^ * / + - MOD", 0,
    { TOK_LPAREN, TOK_RPAREN, TOK_POW, TOK_MUL, TOK_DIV, TOK_PLUS, TOK_MINUS,
      TOK_MOD, TOK_END } },
  { "SIN COS TAN ASIN ACOS ATAN SINH COSH TANH RAD", 0,
    { FN_SIN, FN_COS, FN_TAN, FN_ASIN, FN_ACOS, FN_ATAN, FN_SINH, FN_COSH,
      FN_TANH, FN_RAD, TOK_END } },
  { "DEG LN LOG EXP TEN SQRT ABS SGN INT", 0,
    { FN_DEG, FN_LN, FN_LOG, FN_EXP, FN_TEN, FN_SQRT, FN_ABS, FN_SGN, FN_INT,
      TOK_END } },
  { "1 2;0;1;1", 0, { TOK_NUMBER, TOK_NUMBER, TOK_END } },
  { "X;0;1", 3, { TOK_END } },
  { "X;;1;1", 1, { TOK_END } },
  { "", 0, { TOK_END } },
  { "", 3, { TOK_END } },
  { "X;0;1;1;FOO", 3, { TOK_NUMBER, TOK_END } },
  { "E*PI;0;1;1", 0, { TOK_NUMBER, TOK_MUL, TOK_NUMBER, TOK_END } },
};
// clang-format on

}  // namespace

TEST(Tokenizer, TokenRows) {
  for (const token_row& row : TOKEN_ROWS) {
    tokenize_text(row.text);
    EXPECT_EQ(row_codes(row.section), row.codes)
        << "\"" << row.text << "\" section " << row.section;
  }
}

TEST(Tokenizer, UpperCasesInPlace) {
  tokenize_text("sin(x) mod e;pi;abs(-1);int(2)");
  EXPECT_STREQ(table_text, "SIN(X) MOD E;PI;ABS(-1);INT(2)");
}

// Literal text -> the double it yields, compared by bits.
struct literal_row {
  const char* text;
  double value;
};

// clang-format off
const literal_row LITERALS[] = {
  { "1.5.2", 1.5 },
  { ".", 0.0 },
  { "5.", 5.0 },
  { "1E2", 100.0 },
  { "25E-1", 2.5 },
  { "2E", 2.0 },
  { "2E+", 2.0 },
  { "..5", 0.0 },
  { "0.1", 0.1 },
  { "1E-400", 0.0 },                              // below every subnormal
  { "4.9406564584124654E-324", 0x1p-1074 },       // smallest subnormal
  { "1E400", LARGEST_FINITE },                    // beyond the doubles
  { "1.7976931348623158E308", LARGEST_FINITE },   // rounds to it anyway
  { "1.8E308", LARGEST_FINITE },
  { "1E4932", LARGEST_FINITE },                   // fits the wide format
  { "1E5000", LARGEST_FINITE },                   // exponent above 4932
  { "0E5000", 0.0 },                              // names zero
  { "1E99999999999999999999", LARGEST_FINITE },
  { "123456789012345678901234567890", 1.2345678901234568e29 },
};
// clang-format on

TEST(Tokenizer, LiteralValues) {
  for (const literal_row& row : LITERALS) {
    tokenize_text(row.text);
    ASSERT_EQ(token_code[0][0], TOK_NUMBER) << row.text;
    EXPECT_EQ(bits_of(token_value[0][0]), bits_of(row.value)) << row.text;
  }
}

TEST(Tokenizer, ConstantValues) {
  tokenize_text("E;PI");
  EXPECT_EQ(bits_of(token_value[0][0]), bits_of(2.718281828459045));
  EXPECT_EQ(bits_of(token_value[1][0]), bits_of(3.141592653589793));
}

namespace {

std::vector<piece> bad_word(int position, const std::string& echo) {
  return { ja("数式の" + std::to_string(position) +
              "文字目でエラーが発生しました\r\n"),
           raw("    " + echo + "\r\n") };
}

// clang-format off
const e2e_case POSITION_CASES[] = {
  { .name = "Comma", .args = { "2,5;0;1;1", "OUT.DAT" },
    .out = bad_word(2, "2,5;0;1;1"), .status = 255 },
  { .name = "Dollar", .args = { "X$;0;1;1", "OUT.DAT" },
    .out = bad_word(2, "X$;0;1;1"), .status = 255 },
  { .name = "WordReportedAfterItsEnd", .args = { "FOO+1;0;1;1", "OUT.DAT" },
    .out = bad_word(4, "FOO+1;0;1;1"), .status = 255 },
  { .name = "InIncrement", .args = { "X;0;1;ZZ", "OUT.DAT" },
    .out = bad_word(9, "X;0;1;ZZ"), .status = 255 },
  { .name = "EchoIsUpperCased", .args = { "sin(x)+foo;0;1;1", "OUT.DAT" },
    .out = bad_word(11, "SIN(X)+FOO;0;1;1"), .status = 255 },
  { .name = "SinxIsOneWord", .args = { "SINX;0;1;1", "OUT.DAT" },
    .out = bad_word(5, "SINX;0;1;1"), .status = 255 },
  { .name = "ExponentMarkerTakenIntoNumber", .args = { "2EXP(X);0;1;1", "OUT.DAT" },
    .out = bad_word(5, "2EXP(X);0;1;1"), .status = 255 },
  // A full-width letter is no letter: reported at its first byte, and the
  // echo keeps the user's bytes.
  { .name = "FullWidthLetter", .args = { "\xef\xbd\x98;0;1;1", "OUT.DAT" },
    .out = bad_word(1, "\xef\xbd\x98;0;1;1"), .status = 255 },
  { .name = "HighByte", .args = { "X+\x80;0;1;1", "OUT.DAT" },
    .out = bad_word(3, "X+\x80;0;1;1"), .status = 255 },
  { .name = "LineFeedInTableEchoedAsCrLf", .args = { "X\n;0;1;1", "OUT.DAT" },
    .out = bad_word(2, "X\r\n;0;1;1"), .status = 255 },
  // Semicolons end sections but the position counts the whole text.
  { .name = "PositionCountsWholeText", .args = { "X;0;1+Q;1", "OUT.DAT" },
    .out = bad_word(8, "X;0;1+Q;1"), .status = 255 },
  // An overflowing literal with a written exponent of at most 4932 ends the run
  // while tokenizing, before any file exists.
  { .name = "LiteralBeyondWideFormat", .args = { "2E4932;0;0;1", "OUT.DAT" },
    .err = "Floating point error: Overflow.\r\nAbnormal program termination\r\n",
    .status = 3 },
  { .name = "LiteralBeyondWideFormatKeepsOldFile",
    .args = { "X;0;0;9E4932", "OUT.DAT" },
    .err = "Floating point error: Overflow.\r\nAbnormal program termination\r\n",
    .status = 3, .file = "keep", .existing = "keep" },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(TokenizerPositions, POSITION_CASES);

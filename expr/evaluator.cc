// Evaluator: a recursive descent over the stored token codes of one
// section, repeated for every point. One integer, the binding level, decides
// which binary operators a call may take up before it returns; grammar
// errors are found here, at the first evaluation of a row.
#include "expr/eval.h"

#include "expr/tokens.h"
#include "messages/messages.h"

std::int16_t current_section;
double x_value;

// The walk's own state, private to this file (so the compiler knows that
// no math routine can change it): the row of token codes being evaluated,
// its values, and the cursor, the slot of the look-ahead token that every
// decision tests (a pointer into the row rather than an index, which makes
// each step one addition).
static const std::int16_t* row;
static const double* row_values;
static const std::int16_t* cursor;

// The look-ahead: token_code[current_section][cursor - row].
static std::int16_t current_token() {
  return *cursor;
}

// The lowest binding level at which each operator is taken up: '*' and '/'
// need 3, MOD 4, '+' and '-' 5; '^' is taken up at every level. A right
// operand is read at the level just below its operator's threshold (or at
// 1 for '^'), which makes '^' group to the right and the others to the
// left.
static constexpr std::int16_t LEVEL_MUL = 3;
static constexpr std::int16_t LEVEL_MOD = 4;
static constexpr std::int16_t LEVEL_ADD = 5;
static constexpr std::int16_t LEVEL_POW_OPERAND = 1;

// By token code (0..11): the lowest level at which the operator loop takes
// the token up after an operand. END and ')' end every level; NO_OPERATOR
// marks the tokens that cannot follow an operand at all.
static constexpr std::int16_t ENDS_EVERY_LEVEL = 100;
static constexpr std::int16_t NO_OPERATOR = -1;
static constexpr std::int16_t TAKEN_AT[TOK_X + 1] = {
  ENDS_EVERY_LEVEL,  // TOK_END
  ENDS_EVERY_LEVEL,  // TOK_RPAREN
  NO_OPERATOR,       // TOK_LPAREN
  0,                 // TOK_POW: at every level
  LEVEL_MUL,         // TOK_MUL
  LEVEL_MUL,         // TOK_DIV
  LEVEL_MOD,         // TOK_MOD
  LEVEL_ADD,         // TOK_PLUS
  LEVEL_ADD,         // TOK_MINUS
  NO_OPERATOR,       // code 9, never produced
  NO_OPERATOR,       // TOK_NUMBER
  NO_OPERATOR,       // TOK_X
};

static void advance_token() {
  ++cursor;
}

// The value of the number at the cursor.
static double number_value() {
  return row_values[cursor - row];
}

template <std::int16_t LEVEL>
static double evaluate_level();

// Reads an operand at LEVEL, as evaluate_level does. The most common
// operand, one number or X that the next token does not extend (the
// operator loop would return at once), is read here without a level of
// recursion; the order of evaluation is the same.
template <std::int16_t LEVEL>
[[gnu::always_inline]] static inline double evaluate_operand() {
  if (current_token() == TOK_NUMBER || current_token() == TOK_X) {
    std::int16_t next = cursor[1];
    if (next >= 0 && next <= TOK_X && TAKEN_AT[next] > LEVEL) {
      double v = current_token() == TOK_NUMBER ? number_value() : x_value;
      advance_token();
      return v;
    }
  }
  return evaluate_level<LEVEL>();
}

// The inside of a pair of parentheses, up to the ')'. The common short
// one, "a op b" with a and b numbers or X and op one of * / MOD + -, is
// computed here without the operator loop, which would take up op, read b
// and stop at ')': the same operation on the same operands. The tokens are
// tested in order, so none is read past the row's TOK_END.
[[gnu::always_inline]] static inline double evaluate_group() {
  const std::int16_t* c = cursor;
  bool simple = (c[0] == TOK_NUMBER || c[0] == TOK_X) && c[1] >= TOK_MUL &&
                c[1] <= TOK_MINUS && (c[2] == TOK_NUMBER || c[2] == TOK_X) &&
                c[3] == TOK_RPAREN;
  if (!simple) {
    return evaluate_operand<LEVEL_FULL>();
  }
  std::ptrdiff_t at = c - row;
  double a = c[0] == TOK_NUMBER ? row_values[at] : x_value;
  double b = c[2] == TOK_NUMBER ? row_values[at + 2] : x_value;
  cursor += 3;
  switch (c[1]) {
  case TOK_MUL:
    return a * b;
  case TOK_DIV:
    return a / b;
  case TOK_MOD:
    return modulo(a, b);
  case TOK_PLUS:
    return a + b;
  default:
    return a - b;
  }
}

// operand := number | X | '(' expr ')' | function '(' expr ')' | sign
// A sign where an operand is expected: at the full level the operand is 0
// and the sign is then taken up as a binary operator, so '-X^2' is
// 0-(X^2). Below it (directly after another operator, as in 2*-3 or
// 2^-X^2) the sign negates what follows up to the next operator other
// than '^'.
template <std::int16_t LEVEL>
[[gnu::always_inline]] static inline double read_operand() {
  double v;
  switch (current_token()) {
  case TOK_NUMBER:
    v = number_value();
    advance_token();
    return v;
  case TOK_X:
    advance_token();
    return x_value;
  case TOK_LPAREN:
    advance_token();
    v = evaluate_group();
    if (current_token() != TOK_RPAREN) {
      report_syntax_error(ERR_NO_RPAREN);
    }
    advance_token();
    return v;
  case TOK_PLUS:
  case TOK_MINUS:
    if constexpr (LEVEL == LEVEL_FULL) {
      return 0.0;
    } else {
      bool negate = current_token() == TOK_MINUS;
      advance_token();
      v = evaluate_level<LEVEL_POW_OPERAND>();
      return negate ? -v : v;
    }
  case TOK_RPAREN:
    report_syntax_error(ERR_NO_LPAREN);
  default:
    break;
  }
  if (current_token() < 0) {
    std::int16_t code = current_token();
    advance_token();
    if (current_token() != TOK_LPAREN) {
      report_syntax_error(ERR_BAD_CALL);
    }
    advance_token();
    double a = evaluate_group();
    if (current_token() != TOK_RPAREN) {
      report_syntax_error(ERR_NO_RPAREN);
    }
    advance_token();
    return apply_function(code, a);
  }
  report_syntax_error(ERR_SYNTAX);  // TOK_END or an operator
}

// expr(level) := operand { operator expr(operand level of operator) }
// taking up only the operators whose threshold the level reaches. On entry
// current_token is the first token of the operand; on return it is the
// first token not consumed. Operands are evaluated left before right. The
// level is a template argument: each of the five levels in use has a loop
// of its own, with its tests of the thresholds decided when it is built.
template <std::int16_t LEVEL>
static double evaluate_level() {
  double v = read_operand<LEVEL>();
  while (current_token() != TOK_END && current_token() != TOK_RPAREN) {
    double r;
    switch (current_token()) {
    case TOK_POW:
      advance_token();
      r = evaluate_operand<LEVEL_POW_OPERAND>();
      v = raise_to_power(v, r);
      break;
    case TOK_MUL:
    case TOK_DIV: {
      if constexpr (LEVEL < LEVEL_MUL) {
        return v;
      }
      bool multiply = current_token() == TOK_MUL;
      advance_token();
      r = evaluate_operand<LEVEL_MUL - 1>();
      v = multiply ? v * r : v / r;
      break;
    }
    case TOK_MOD:
      if constexpr (LEVEL < LEVEL_MOD) {
        return v;
      }
      advance_token();
      r = evaluate_operand<LEVEL_MOD - 1>();
      v = modulo(v, r);
      break;
    case TOK_PLUS:
    case TOK_MINUS: {
      if constexpr (LEVEL < LEVEL_ADD) {
        return v;
      }
      bool add = current_token() == TOK_PLUS;
      advance_token();
      r = evaluate_operand<LEVEL_ADD - 1>();
      v = add ? v + r : v - r;
      break;
    }
    default:
      report_syntax_error(ERR_SYNTAX);  // two operands in a row
    }
  }
  return v;
}

double evaluate_section() {
  row = token_code[current_section];
  row_values = token_value[current_section];
  cursor = row;
  double v = evaluate_operand<LEVEL_FULL>();
  if (current_token() == TOK_RPAREN) {
    report_syntax_error(ERR_NO_LPAREN);
  }
  if (current_token() != TOK_END) {
    report_syntax_error(ERR_SYNTAX);
  }
  return v;
}

// In section order: formula, lower limit, upper limit, increment.
static const message_id SECTION_PREFIXES[SECTION_COUNT] = {
  MSG_PREFIX_FORMULA,
  MSG_PREFIX_LOWER,
  MSG_PREFIX_UPPER,
  MSG_PREFIX_INCREMENT,
};

// In error_kind order, from ERR_SYNTAX (1).
static const message_id ERROR_MESSAGES[] = {
  MSG_ERR_SYNTAX,
  MSG_ERR_NO_LPAREN,
  MSG_ERR_NO_RPAREN,
  MSG_ERR_BAD_CALL,
};

void report_syntax_error(error_kind kind) {
  put_message(SECTION_PREFIXES[current_section]);
  put_message(ERROR_MESSAGES[kind - ERR_SYNTAX]);
  put_line_end();
  end_refused();
}

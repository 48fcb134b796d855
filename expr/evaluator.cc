// Evaluator: a recursive descent over the stored token codes of one
// section, repeated for every point. One integer, the binding level, decides
// which binary operators a call may take up before it returns; grammar
// errors are found here, at the first evaluation of a row.
#include "expr/eval.h"

#include "expr/tokens.h"
#include "messages/messages.h"

std::int16_t current_section;
double x_value;

// The row being evaluated and its values, private to this file (so the
// compiler knows that no math routine can change them). The cursor, the
// slot of the look-ahead token that every decision tests, is not kept
// here: each step of the walk receives it and hands it back with its
// value, both in registers.
static const std::int16_t* row;
static const double* row_values;

namespace {

// A value and the slot of the first token after it.
struct walked {
  double value;
  const std::int16_t* next;
};

}  // namespace

// The lowest binding level at which each operator is taken up: '*' and '/'
// need 3, MOD 4, '+' and '-' 5; '^' is taken up at every level. A right
// operand is read at the level just below its operator's threshold (or at
// 1 for '^'), which makes '^' group to the right and the others to the
// left.
static constexpr std::int16_t LEVEL_MUL = 3;
static constexpr std::int16_t LEVEL_MOD = 4;
static constexpr std::int16_t LEVEL_ADD = 5;
static constexpr std::int16_t LEVEL_POW_OPERAND = 1;

// By token code biased by FUNCTION_COUNT (codes -19..11 at 0..30): the
// lowest level at which the operator loop takes the token up after an
// operand. END and ')' end every level; NO_OPERATOR, below every level,
// marks the tokens that cannot follow an operand at all.
static constexpr std::int16_t ENDS_EVERY_LEVEL = 100;
static constexpr std::int16_t NO_OPERATOR = -1;
// clang-format off
static constexpr std::int16_t TAKEN_AT[FUNCTION_COUNT + TOK_X + 1] = {
  NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR,
  NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR,
  NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR,
  NO_OPERATOR, NO_OPERATOR, NO_OPERATOR, NO_OPERATOR,  // FN_INT..FN_SIN
  ENDS_EVERY_LEVEL,                                    // TOK_END
  ENDS_EVERY_LEVEL,                                    // TOK_RPAREN
  NO_OPERATOR,                                         // TOK_LPAREN
  0,                                                   // TOK_POW: always
  LEVEL_MUL,                                           // TOK_MUL
  LEVEL_MUL,                                           // TOK_DIV
  LEVEL_MOD,                                           // TOK_MOD
  LEVEL_ADD,                                           // TOK_PLUS
  LEVEL_ADD,                                           // TOK_MINUS
  NO_OPERATOR,                                         // code 9, never made
  NO_OPERATOR,                                         // TOK_NUMBER
  NO_OPERATOR,                                         // TOK_X
};
// clang-format on

// Whether the token code is a number or X.
[[gnu::always_inline]] static inline bool is_leaf(std::int16_t code) {
  return code == TOK_NUMBER || code == TOK_X;
}

// The value of the number or X in slot c.
[[gnu::always_inline]] static inline double leaf_value(const std::int16_t* c) {
  return *c == TOK_NUMBER ? row_values[c - row] : x_value;
}

// a + b and a * b, with the left operand's NaN when both are NaNs. The
// processor hands back the NaN of the operand the compiler made the
// destination, and for an operation that commutes that choice is the
// compiler's; a quiet comparison of the result with itself finds the rare
// NaN result, and the left operand is taken then if it is a NaN. ('-' and
// '/' keep their order, and the processor the left operand's NaN; numbers
// and X are never NaNs.)
[[gnu::always_inline]] static inline double add(double a, double b) {
  double r = a + b;
  return r != r && a != a ? a : r;
}

[[gnu::always_inline]] static inline double multiply(double a, double b) {
  double r = a * b;
  return r != r && a != a ? a : r;
}

template <std::int16_t LEVEL>
static walked evaluate_level(const std::int16_t* c);

// Reads an operand at LEVEL from slot c, as evaluate_level does. The most
// common operand, one number or X that the next token does not extend (the
// operator loop would return at once), is read here without a level of
// recursion; the order of evaluation is the same.
template <std::int16_t LEVEL>
[[gnu::always_inline]] static inline walked evaluate_operand(
    const std::int16_t* c) {
  if (is_leaf(*c) && TAKEN_AT[c[1] + FUNCTION_COUNT] > LEVEL) {
    return { leaf_value(c), c + 1 };
  }
  return evaluate_level<LEVEL>(c);
}

// The inside of a pair of parentheses from slot c, after the '(', up to
// the ')', which it checks and steps over. The common short one, "a op b"
// with a and b numbers or X and op one of * / MOD + -, is computed here
// without the operator loop, which would take up op, read b and stop at
// ')': the same operation on the same operands. The tokens are tested in
// order, so none is read past the row's TOK_END.
[[gnu::always_inline]] static inline walked evaluate_group(
    const std::int16_t* c) {
  bool simple = is_leaf(c[0]) && c[1] >= TOK_MUL && c[1] <= TOK_MINUS &&
                is_leaf(c[2]) && c[3] == TOK_RPAREN;
  if (!simple) {
    walked inside = evaluate_operand<LEVEL_FULL>(c);
    if (*inside.next != TOK_RPAREN) {
      report_syntax_error(ERR_NO_RPAREN);
    }
    return { inside.value, inside.next + 1 };
  }
  double a = leaf_value(c);
  double b = leaf_value(c + 2);
  double v;
  switch (c[1]) {
  case TOK_MUL:
    v = a * b;
    break;
  case TOK_DIV:
    v = a / b;
    break;
  case TOK_MOD:
    v = modulo(a, b);
    break;
  case TOK_PLUS:
    v = a + b;
    break;
  default:
    v = a - b;
    break;
  }
  return { v, c + 4 };
}

// operand := number | X | '(' expr ')' | function '(' expr ')' | sign
// A sign where an operand is expected: at the full level the operand is 0
// and the sign is then taken up as a binary operator, so '-X^2' is
// 0-(X^2). Below it (directly after another operator, as in 2*-3 or
// 2^-X^2) the sign negates what follows up to the next operator other
// than '^'.
template <std::int16_t LEVEL>
[[gnu::always_inline]] static inline walked read_operand(
    const std::int16_t* c) {
  switch (*c) {
  case TOK_NUMBER:
  case TOK_X:
    return { leaf_value(c), c + 1 };
  case TOK_LPAREN:
    return evaluate_group(c + 1);
  case TOK_PLUS:
  case TOK_MINUS:
    if constexpr (LEVEL == LEVEL_FULL) {
      return { 0.0, c };
    } else {
      walked v = evaluate_level<LEVEL_POW_OPERAND>(c + 1);
      return { *c == TOK_MINUS ? -v.value : v.value, v.next };
    }
  case TOK_RPAREN:
    report_syntax_error(ERR_NO_LPAREN);
  default:
    break;
  }
  if (*c < 0) {
    if (c[1] != TOK_LPAREN) {
      report_syntax_error(ERR_BAD_CALL);
    }
    walked a = evaluate_group(c + 2);
    return { apply_function(*c, a.value), a.next };
  }
  report_syntax_error(ERR_SYNTAX);  // TOK_END or an operator
}

// expr(level) := operand { operator expr(operand level of operator) }
// taking up only the operators whose threshold the level reaches. Starts
// at the operand in slot c and hands back the first slot not consumed.
// Operands are evaluated left before right. The level is a template
// argument: each of the five levels in use has a loop of its own, with its
// tests of the thresholds decided when it is built.
template <std::int16_t LEVEL>
static walked evaluate_level(const std::int16_t* c) {
  walked left = read_operand<LEVEL>(c);
  double v = left.value;
  c = left.next;
  while (*c != TOK_END && *c != TOK_RPAREN) {
    walked r;
    switch (*c) {
    case TOK_POW:
      r = evaluate_operand<LEVEL_POW_OPERAND>(c + 1);
      v = raise_to_power(v, r.value);
      break;
    case TOK_MUL:
    case TOK_DIV:
      if constexpr (LEVEL < LEVEL_MUL) {
        return { v, c };
      }
      r = evaluate_operand<LEVEL_MUL - 1>(c + 1);
      v = *c == TOK_MUL ? multiply(v, r.value) : v / r.value;
      break;
    case TOK_MOD:
      if constexpr (LEVEL < LEVEL_MOD) {
        return { v, c };
      }
      r = evaluate_operand<LEVEL_MOD - 1>(c + 1);
      v = modulo(v, r.value);
      break;
    case TOK_PLUS:
    case TOK_MINUS:
      if constexpr (LEVEL < LEVEL_ADD) {
        return { v, c };
      }
      r = evaluate_operand<LEVEL_ADD - 1>(c + 1);
      v = *c == TOK_PLUS ? add(v, r.value) : v - r.value;
      break;
    default:
      report_syntax_error(ERR_SYNTAX);  // two operands in a row
    }
    c = r.next;
  }
  return { v, c };
}

double evaluate_section() {
  row = token_code[current_section];
  row_values = token_value[current_section];
  walked v = evaluate_operand<LEVEL_FULL>(row);
  if (*v.next == TOK_RPAREN) {
    report_syntax_error(ERR_NO_LPAREN);
  }
  if (*v.next != TOK_END) {
    report_syntax_error(ERR_SYNTAX);
  }
  return v.value;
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

// Evaluator: the first evaluation of a section is a recursive descent over
// its stored token codes, in which one integer, the binding level, decides
// which binary operators a call may take up before it returns; grammar
// errors are found there. While it walks it records each operation it
// performs as a step of the section's program, and every later evaluation
// runs the program, no token read again: one loop over the steps for a
// point (here), or each step over all the points of a block (the block
// compiler and executor).
#include "expr/eval.h"

#include "arith/arith.h"
#include "expr/block.h"
#include "expr/operations.h"
#include "expr/tokens.h"
#include "messages/messages.h"

// The binding level of a whole section, a parenthesised expression and a
// function argument: every binary operator may be taken up.
static constexpr std::int16_t LEVEL_FULL = 99;

namespace {

// A value the walk has computed: its register and the slot of the first
// token after it.
struct walked {
  double value;
  std::uint16_t slot;
  const std::int16_t* next;
};

// The walk of one section: its row and values, the X of the evaluation,
// and the program it records.
struct recording {
  const std::int16_t* row;
  const double* values;
  double x;
  section_program* program;
};

}  // namespace

// One operation, the same code for the walk and for the program of one
// point, so that both compute the same bits. For a negation or a call only
// a counts.
[[gnu::always_inline]] static inline double perform(std::uint8_t op,
                                                    std::uint8_t function,
                                                    double a, double b) {
  switch (op) {
  case OP_ADD:
    return add(a, b);
  case OP_SUBTRACT:
    return a - b;
  case OP_MULTIPLY:
    return multiply(a, b);
  case OP_DIVIDE:
    return a / b;
  case OP_MODULO:
    return modulo(a, b);
  case OP_POWER:
    return raise_to_power(a, b);
  case OP_NEGATE:
    return -a;
  default:
    return FUNCTION_ROWS[function].point(a);
  }
}

// --- the program

// Runs the recorded steps at x, up to the end step. The registers of the
// numbers and of the parts computed once keep their values from the
// recording; each step writes the next result register. The flags are
// tested after every step, so that an arithmetic exception ends the run at
// the operation that raised it, after the reports of the steps before it
// and before those of the steps after it.
[[gnu::always_inline]] static inline double run_steps(
    const section_program& program, double* registers, double x) {
  registers[X_REGISTER] = x;
  double* result = registers + RESULT_REGISTER;
  for (const program_step* step = program.steps;
       step->operation != OP_END; ++step, ++result) {
    *result = perform(step->operation, step->function, registers[step->left],
                      registers[step->right]);
    check_arithmetic();
  }
  return registers[program.result];
}

static double run_program(section_evaluator& evaluator, double x) {
  return run_steps(evaluator.program, evaluator.registers, x);
}

double run_steps_at(const section_program& program, double* registers,
                    double x) {
  return run_steps(program, registers, x);
}

// A new register below RESULT_REGISTER, holding value.
static std::uint16_t new_constant(section_program& program, double value) {
  std::uint16_t slot = program.constant_count++;
  program.constants[slot] = value;
  return slot;
}

// Performs the operation on the walked operands, as the walk's own step,
// and records it: as a step of the program, or, when both operands are the
// same at every point and the operation wrote no report, as a register
// that keeps the value computed now. (An operation that raises an
// arithmetic exception ends the run here.) right is left for a negation or
// a call.
static walked perform_and_record(recording& walk, std::uint8_t op,
                                 std::uint8_t function, walked left,
                                 walked right, const std::int16_t* next) {
  section_program& program = *walk.program;
  unsigned long reports = math_reports_written();
  double value = perform(op, function, left.value, right.value);
  check_arithmetic();  // the run ends here if the operation raised one
  bool constant = is_constant(left.slot) && is_constant(right.slot) &&
                  math_reports_written() == reports;
  std::uint16_t slot;
  if (constant) {
    slot = new_constant(program, value);
  } else {
    slot = static_cast<std::uint16_t>(RESULT_REGISTER + program.step_count);
    program.steps[program.step_count++] = { op, function, left.slot,
                                            right.slot };
  }
  return { value, slot, next };
}

// --- the walk

// The lowest binding level at which the operator loop takes a token up
// after an operand: '*' and '/' need 3, MOD 4, '+' and '-' 5; '^' is taken
// up at every level. A right operand is read at the level just below its
// operator's threshold (or at 1 for '^'), which makes '^' group to the
// right and the others to the left.
static constexpr std::int16_t LEVEL_MUL = 3;
static constexpr std::int16_t LEVEL_MOD = 4;
static constexpr std::int16_t LEVEL_ADD = 5;
static constexpr std::int16_t LEVEL_POW_OPERAND = 1;

// The operator of a binary token.
static constexpr std::uint8_t operation_of(std::int16_t code) {
  switch (code) {
  case TOK_POW:
    return OP_POWER;
  case TOK_MUL:
    return OP_MULTIPLY;
  case TOK_DIV:
    return OP_DIVIDE;
  case TOK_MOD:
    return OP_MODULO;
  case TOK_PLUS:
    return OP_ADD;
  default:
    return OP_SUBTRACT;
  }
}

// Its threshold, and the level of its right operand.
static constexpr std::int16_t threshold_of(std::int16_t code) {
  switch (code) {
  case TOK_POW:
    return 0;
  case TOK_MUL:
  case TOK_DIV:
    return LEVEL_MUL;
  case TOK_MOD:
    return LEVEL_MOD;
  default:
    return LEVEL_ADD;
  }
}

static constexpr std::int16_t right_operand_level(std::int16_t code) {
  return code == TOK_POW ? LEVEL_POW_OPERAND
                         : static_cast<std::int16_t>(threshold_of(code) - 1);
}

static_assert(right_operand_level(TOK_POW) == 1 &&
                  right_operand_level(TOK_MUL) == 2 &&
                  right_operand_level(TOK_DIV) == 2 &&
                  right_operand_level(TOK_MOD) == 3 &&
                  right_operand_level(TOK_PLUS) == 4 &&
                  right_operand_level(TOK_MINUS) == 4,
              "the right operand levels of the binding order");

static walked walk_level(recording& walk, const std::int16_t* c,
                         std::int16_t level);

// The inside of a pair of parentheses from slot c, after the '(', up to
// the ')', which it checks and steps over.
static walked walk_group(recording& walk, const std::int16_t* c) {
  walked inside = walk_level(walk, c, LEVEL_FULL);
  if (*inside.next != TOK_RPAREN) {
    report_syntax_error(walk.program->section, ERR_NO_RPAREN);
  }
  inside.next += 1;
  return inside;
}

// operand := number | X | '(' expr ')' | function '(' expr ')' | sign
// A sign where an operand is expected: at the full level the operand is 0
// and the sign is then taken up as a binary operator, so '-X^2' is
// 0-(X^2). Below it (directly after another operator, as in 2*-3 or
// 2^-X^2) the sign negates what follows up to the next operator other
// than '^'.
static walked walk_operand(recording& walk, const std::int16_t* c,
                           std::int16_t level) {
  section_program& program = *walk.program;
  switch (*c) {
  case TOK_NUMBER:
    return { walk.values[c - walk.row],
             new_constant(program, walk.values[c - walk.row]), c + 1 };
  case TOK_X:
    return { walk.x, X_REGISTER, c + 1 };
  case TOK_LPAREN:
    return walk_group(walk, c + 1);
  case TOK_PLUS:
  case TOK_MINUS:
    if (level == LEVEL_FULL) {
      return { 0.0, ZERO_REGISTER, c };
    } else {
      walked v = walk_level(walk, c + 1, LEVEL_POW_OPERAND);
      if (*c == TOK_PLUS) {
        return v;
      }
      return perform_and_record(walk, OP_NEGATE, 0, v, v, v.next);
    }
  case TOK_RPAREN:
    report_syntax_error(program.section, ERR_NO_LPAREN);
  default:
    break;
  }
  if (*c < 0) {
    if (c[1] != TOK_LPAREN) {
      report_syntax_error(program.section, ERR_BAD_CALL);
    }
    walked a = walk_group(walk, c + 2);
    return perform_and_record(walk, OP_CALL,
                              static_cast<std::uint8_t>(-*c - 1), a, a,
                              a.next);
  }
  report_syntax_error(program.section, ERR_SYNTAX);  // TOK_END, an operator
}

// expr(level) := operand { operator expr(right operand level) }
// taking up only the operators whose threshold the level reaches. Starts
// at the operand in slot c and hands back the first slot not consumed.
// Operands are evaluated left before right.
static walked walk_level(recording& walk, const std::int16_t* c,
                         std::int16_t level) {
  walked v = walk_operand(walk, c, level);
  while (*v.next != TOK_END && *v.next != TOK_RPAREN) {
    std::int16_t code = *v.next;
    if (code < TOK_POW || code > TOK_MINUS) {
      // two operands in a row
      report_syntax_error(walk.program->section, ERR_SYNTAX);
    }
    if (level < threshold_of(code)) {
      return v;
    }
    walked r = walk_level(walk, v.next + 1, right_operand_level(code));
    v = perform_and_record(walk, operation_of(code), 0, v, r, r.next);
  }
  return v;
}

// The first evaluation: the walk, which records the program as it goes,
// and then the evaluator's registers of the values that are the same at
// every point.
static double record_program(section_evaluator& evaluator, double x) {
  section_program& program = evaluator.program;
  program.step_count = 0;
  program.constant_count = ZERO_REGISTER + 1;
  program.constants[ZERO_REGISTER] = 0.0;
  recording walk = { token_code[program.section], token_value[program.section],
                     x, &program };
  walked v = walk_level(walk, walk.row, LEVEL_FULL);
  if (*v.next == TOK_RPAREN) {
    report_syntax_error(program.section, ERR_NO_LPAREN);
  }
  if (*v.next != TOK_END) {
    report_syntax_error(program.section, ERR_SYNTAX);
  }
  program.steps[program.step_count] = { OP_END, 0, 0, 0 };
  program.result = v.slot;
  program.recorded = true;
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    evaluator.registers[r] = program.constants[r];
  }
  return v.value;
}

void start_program(section_evaluator& evaluator, section_index section) {
  evaluator.program.section = section;
  evaluator.program.recorded = false;
}

double evaluate_section(section_evaluator& evaluator, double x) {
  if (evaluator.program.recorded) [[likely]] {
    return run_program(evaluator, x);
  }
  return record_program(evaluator, x);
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

void report_syntax_error(section_index section, error_kind kind) {
  put_message(SECTION_PREFIXES[section]);
  put_message(ERROR_MESSAGES[kind - ERR_SYNTAX]);
  put_line_end();
  end_refused();
}

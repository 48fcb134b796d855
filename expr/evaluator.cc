// Evaluator: the first evaluation of a section is a recursive descent over
// its stored token codes, in which one integer, the binding level, decides
// which binary operators a call may take up before it returns; grammar
// errors are found there. While it walks it records each operation it
// performs as a step of the section's program, and every later evaluation
// runs the program, no token read again: one loop over the steps for a
// point, or each step over all the points of a block.
#include "expr/eval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/arith.h"
#include "expr/hit_counters.h"
#include "expr/tokens.h"
#include "messages/messages.h"
#include "platform/platform.h"

#if defined(KURVEX_HIT_COUNTERS)
thread_local unsigned long hit_counts[HIT_COUNT];
#endif

namespace {

// What a step does. The binary operators of the row, the negation of a
// sign written directly after another operator, and a function call.
enum operation : std::uint8_t {
  OP_ADD,
  OP_SUBTRACT,
  OP_MULTIPLY,
  OP_DIVIDE,
  OP_MODULO,
  OP_POWER,
  OP_NEGATE,
  OP_CALL,
  OP_END,  // the last step: the program's value is in its result register
  // In a block only: '+' and '*' whose left operand holds no NaN, so that
  // the order of the operands cannot choose between two NaNs.
  OP_ADD_TO_NUMBER,
  OP_MULTIPLY_NUMBER,
  // In a block only: '+' and '*' whose left operand can hold a NaN only
  // where SIN, COS or TAN gave one (for a huge argument): without the
  // left-NaN rule while every such call of the block so far found its
  // arguments in its common case.
  OP_ADD_UNLESS_TRIGONOMETRIC_NAN,
  OP_MULTIPLY_UNLESS_TRIGONOMETRIC_NAN,
};

// How the values of a block's row go from point to point when X's are in
// order (never decreasing or never increasing): as X's, against them, in
// no order known, or the same at every point (a constant).
enum row_order : std::int8_t {
  ORDER_AGAINST_X = -1,
  ORDER_NONE = 0,
  ORDER_WITH_X = 1,
  ORDER_CONSTANT = 2,
};

// The order of the result of a step on rows of the given orders, a
// constant operand's value beside it (a correctly rounded operation is a
// monotonic function of its exact result, so a sum with a finite constant,
// a product with a finite non-zero one, a quotient by one, a negation and
// a sum of two rows in the same order keep an order; an overflow or an
// invalid operation on the way flags the trial, which is then not kept).
static std::int8_t order_of_step(std::uint8_t operation, std::int8_t left,
                                 double left_value, std::int8_t right,
                                 double right_value) {
  auto ordered = [](std::int8_t o) {
    return o == ORDER_WITH_X || o == ORDER_AGAINST_X;
  };
  auto finite = [](std::int8_t o, double v) {
    return o == ORDER_CONSTANT && !is_non_finite(v);
  };
  auto scaled = [](std::int8_t o, double v) {
    return static_cast<std::int8_t>(v > 0.0 ? o : -o);
  };
  switch (operation) {
  case OP_ADD:
    if (finite(left, left_value) && ordered(right)) {
      return right;
    }
    if (finite(right, right_value) && ordered(left)) {
      return left;
    }
    return ordered(left) && left == right ? left : std::int8_t{ ORDER_NONE };
  case OP_SUBTRACT:
    if (finite(left, left_value) && ordered(right)) {
      return static_cast<std::int8_t>(-right);
    }
    if (finite(right, right_value) && ordered(left)) {
      return left;
    }
    return ordered(left) && left == -right ? left : std::int8_t{ ORDER_NONE };
  case OP_MULTIPLY:
    if (finite(left, left_value) && left_value != 0.0 && ordered(right)) {
      return scaled(right, left_value);
    }
    if (finite(right, right_value) && right_value != 0.0 && ordered(left)) {
      return scaled(left, right_value);
    }
    return ORDER_NONE;
  case OP_DIVIDE:
    if (finite(right, right_value) && right_value != 0.0 && ordered(left)) {
      return scaled(left, right_value);
    }
    return ORDER_NONE;
  case OP_NEGATE:
    return ordered(left) ? static_cast<std::int8_t>(-left)
                         : std::int8_t{ ORDER_NONE };
  default:
    return ORDER_NONE;
  }
}

// Where a register of a block can get a NaN from, in a trial that is
// kept: nowhere, only from SIN, COS or TAN, or also from a constant.
enum nan_source : std::uint8_t {
  NAN_NEVER,
  NAN_FROM_TRIGONOMETRIC,
  NAN_FROM_CONSTANT,
};

// Register 0 holds X, register 1 the zero that a sign at the start of a
// section, after '(' or as a function argument is subtracted from or added
// to.
constexpr std::uint16_t X_REGISTER = 0;
constexpr std::uint16_t ZERO_REGISTER = 1;

// Whether a register holds the same value at every point: a number, the
// zero, or a part computed once; every register but X below the results.
constexpr bool is_constant(std::uint16_t slot) {
  return slot != X_REGISTER && slot < RESULT_REGISTER;
}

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

// a + b and a * b, with the left operand's NaN when both are NaNs. The
// processor hands back the NaN of the operand the compiler made the
// destination, and for an operation that commutes that choice is the
// compiler's; a quiet comparison of the result with itself finds the rare
// NaN result, and the left operand is taken then if it is a NaN. ('-' and
// '/' keep their order, and the processor the left operand's NaN.)
[[gnu::always_inline]] static inline double add(double a, double b) {
  double r = a + b;
  return r != r && a != a ? a : r;
}

[[gnu::always_inline]] static inline double multiply(double a, double b) {
  double r = a * b;
  return r != r && a != a ? a : r;
}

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
    return FUNCTION_OPERATIONS[function](a);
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

void start_block(block_program& block) {
  block.ready = false;
}

double evaluate_section(section_evaluator& evaluator, double x) {
  if (evaluator.program.recorded) [[likely]] {
    return run_program(evaluator, x);
  }
  return record_program(evaluator, x);
}

// Whether a function can hand back a NaN in a trial that is kept: SIN,
// COS and TAN give one for a huge argument without a report; ATAN, RAD,
// DEG, SQRT, ABS and INT pass a NaN argument on; every other function
// reports a NaN argument (which ends the trial), or maps it to a number.
// (A call step holds the function's entry, -code - 1.)
static bool function_makes_nan(int function) {
  int code = -function - 1;
  return code == FN_SIN || code == FN_COS || code == FN_TAN;
}

static bool function_passes_nan(int function) {
  switch (-function - 1) {
  case FN_ATAN:
  case FN_RAD:
  case FN_DEG:
  case FN_SQRT:
  case FN_ABS:
  case FN_INT:
    return true;
  default:
    return false;
  }
}

// The operation a block's step was recorded as: '+' and '*' in their
// forms without the left-NaN rule are still '+' and '*'.
static std::uint8_t recorded_operation(std::uint8_t operation) {
  switch (operation) {
  case OP_ADD_TO_NUMBER:
  case OP_ADD_UNLESS_TRIGONOMETRIC_NAN:
    return OP_ADD;
  case OP_MULTIPLY_NUMBER:
  case OP_MULTIPLY_UNLESS_TRIGONOMETRIC_NAN:
    return OP_MULTIPLY;
  default:
    return operation;
  }
}

// Makes the program for a block from the recorded steps: numbers of the
// same bits share one register, and a step that repeats the operation and
// operands of an earlier one is left out, its result read from the
// earlier one's register. (Only a trial runs it, and there an operation
// that would report stops the trial whether it ran once or twice.) Then
// the registers of the numbers and of the parts computed once are set for
// every point of a block.
static void prepare_block(const section_program& program,
                          block_program& block) {
  // The block's row of each register of the program.
  std::uint16_t same_as[PROGRAM_REGISTER_LIMIT];
  // Where a row can get a NaN from in a trial that is kept. Arithmetic
  // makes a NaN from numbers only by an invalid operation, which flags the
  // trial; MOD hands back its dividend for a non-finite divisor; '^' never
  // gives a NaN without a report.
  std::uint8_t may_be_nan[BLOCK_ROWS];
  std::int8_t order[BLOCK_ROWS];
  same_as[X_REGISTER] = X_REGISTER;
  may_be_nan[X_REGISTER] = NAN_NEVER;
  order[X_REGISTER] = ORDER_WITH_X;
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    same_as[r] = static_cast<std::uint16_t>(r);
    may_be_nan[r] = is_nan(program.constants[r]) ? NAN_FROM_CONSTANT
                                                  : NAN_NEVER;
    order[r] = ORDER_CONSTANT;
    for (int earlier = ZERO_REGISTER; earlier < r; ++earlier) {
      if (bits_of(program.constants[earlier]) ==
          bits_of(program.constants[r])) {
        count_hit(HIT_SHARED_NUMBER);
        same_as[r] = same_as[earlier];
        break;
      }
    }
  }
  int count = 0;
  for (int s = 0; s < program.step_count; ++s) {
    const program_step& step = program.steps[s];
    // The rows of the steps follow those of the constants.
    block_step candidate = {
      step.operation, step.function, same_as[step.left], same_as[step.right],
      static_cast<std::uint16_t>(program.constant_count + s), false, false
    };
    const int registered = RESULT_REGISTER + s;
    bool unary = step.operation == OP_NEGATE || step.operation == OP_CALL;
    if (unary) {
      candidate.right = candidate.left;
    }
    std::uint8_t left_nan = may_be_nan[candidate.left];
    std::uint8_t right_nan = may_be_nan[candidate.right];
    std::uint8_t nan = left_nan > right_nan ? left_nan : right_nan;
    if (step.operation == OP_MODULO) {
      nan = left_nan;
    } else if (step.operation == OP_POWER) {
      nan = NAN_NEVER;
    } else if (step.operation == OP_CALL) {
      nan = function_makes_nan(step.function)
                ? std::uint8_t{ NAN_FROM_TRIGONOMETRIC }
            : function_passes_nan(step.function) ? left_nan
                                                 : std::uint8_t{ NAN_NEVER };
    }
    may_be_nan[candidate.result] = nan;
    std::int8_t left_order = order[candidate.left];
    std::int8_t right_order = order[candidate.right];
    // (Only a constant's row is a register of the program's constants.)
    double left_value = left_order == ORDER_CONSTANT
                            ? program.constants[candidate.left]
                            : 0.0;
    double right_value = right_order == ORDER_CONSTANT
                             ? program.constants[candidate.right]
                             : 0.0;
    order[candidate.result] = order_of_step(step.operation, left_order,
                                            left_value, right_order,
                                            right_value);
    if constexpr (HIT_COUNTERS) {
      std::int8_t made = order[candidate.result];
      bool ordered_made = made == ORDER_WITH_X || made == ORDER_AGAINST_X;
      bool both =
          (left_order == ORDER_WITH_X || left_order == ORDER_AGAINST_X) &&
          (right_order == ORDER_WITH_X || right_order == ORDER_AGAINST_X) &&
          !unary;
      count_hit_if(HIT_ORDER_OF_TWO_ROWS, ordered_made && both);
      bool reversed =
          made == -(left_order == ORDER_CONSTANT ? right_order : left_order);
      count_hit_if(HIT_ORDER_REVERSED, ordered_made && !both && reversed);
      count_hit_if(HIT_ORDER_WITH_CONSTANT, ordered_made && !both && !reversed);
    }
    candidate.left_in_order =
        left_order == ORDER_WITH_X || left_order == ORDER_AGAINST_X;
    candidate.right_in_order =
        right_order == ORDER_WITH_X || right_order == ORDER_AGAINST_X;
    same_as[registered] = candidate.result;
    for (int earlier = 0; earlier < count; ++earlier) {
      const block_step& e = block.steps[earlier];
      if (recorded_operation(e.operation) == candidate.operation &&
          e.function == candidate.function && e.left == candidate.left &&
          e.right == candidate.right) {
        count_hit(HIT_SHARED_STEP);
        same_as[registered] = e.result;
        break;
      }
    }
    if (same_as[registered] == candidate.result) {
      if (step.operation == OP_ADD && left_nan == NAN_NEVER) {
        candidate.operation = OP_ADD_TO_NUMBER;
      } else if (step.operation == OP_MULTIPLY && left_nan == NAN_NEVER) {
        candidate.operation = OP_MULTIPLY_NUMBER;
      } else if (step.operation == OP_ADD &&
                 left_nan == NAN_FROM_TRIGONOMETRIC) {
        candidate.operation = OP_ADD_UNLESS_TRIGONOMETRIC_NAN;
      } else if (step.operation == OP_MULTIPLY &&
                 left_nan == NAN_FROM_TRIGONOMETRIC) {
        candidate.operation = OP_MULTIPLY_UNLESS_TRIGONOMETRIC_NAN;
      }
      block.steps[count++] = candidate;
    }
  }
  block.step_count = static_cast<std::uint16_t>(count);
  block.constant_count = program.constant_count;
  block.result = same_as[program.result];
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      block.registers[r][i] = program.constants[r];
    }
  }
  block.ready = true;
}

// The arithmetic of a step over all the points of a block. The result row
// is never an operand row (each step writes a new one), which the
// compiler is told, so that it can compute several points at once; the
// loop is unrolled whole, so that a step is its loads, operations and
// stores with no loop counting around them.
template <double (*OPERATION)(double, double)>
static void combine_rows(const double* __restrict a_row,
                         const double* __restrict b_row,
                         double* __restrict out_row) {
  // Every row of a block starts on a boundary of 64 bytes.
  static_assert(BLOCK_POINTS * sizeof(double) % 64 == 0, "rows stay aligned");
  const auto* a = static_cast<const double*>(__builtin_assume_aligned(a_row, 64));
  const auto* b = static_cast<const double*>(__builtin_assume_aligned(b_row, 64));
  auto* out = static_cast<double*>(__builtin_assume_aligned(out_row, 64));
#pragma GCC unroll 32
  for (int i = 0; i < BLOCK_POINTS; ++i) {
    out[i] = OPERATION(a[i], b[i]);
  }
}

[[gnu::always_inline]] static inline double plain_sum(double a, double b) {
  return a + b;
}

[[gnu::always_inline]] static inline double plain_product(double a, double b) {
  return a * b;
}

[[gnu::always_inline]] static inline double subtract(double a, double b) {
  return a - b;
}

[[gnu::always_inline]] static inline double divide(double a, double b) {
  return a / b;
}

[[gnu::always_inline]] static inline double negate(double a, double) {
  return -a;
}

// Each step computes all the points of the block, also past n, so that its
// loop has a fixed length the compiler can unroll and vectorize; the
// points past n repeat point n-1, which leaves the trial's outcome as it
// is.
void evaluate_block(const section_program& program, block_program& block,
                    const double* xs, double* ys, int n, bool in_order) {
  if (!block.ready) {
    prepare_block(program, block);
  }
  auto& registers = block.registers;
  if (n == BLOCK_POINTS) {
    std::memcpy(registers[X_REGISTER], xs, sizeof registers[X_REGISTER]);
  } else {
    count_hit(HIT_SHORT_BLOCK);
    for (int i = 0; i < BLOCK_POINTS; ++i) {
      registers[X_REGISTER][i] = xs[i < n ? i : n - 1];
    }
  }
  // Whether a call of SIN, COS or TAN in this block has found an argument
  // outside its common case (where it could have given a NaN).
  bool trigonometric_outside = false;
  for (int s = 0; s < block.step_count; ++s) {
    const block_step& step = block.steps[s];
    const double* a = registers[step.left];
    const double* b = registers[step.right];
    double* out = registers[step.result];
    switch (step.operation) {
    case OP_ADD:
      combine_rows<add>(a, b, out);
      break;
    case OP_ADD_UNLESS_TRIGONOMETRIC_NAN:
      if (trigonometric_outside) {
        count_hit(HIT_ADD_AFTER_TRIGONOMETRIC_WITH_RULE);
        combine_rows<add>(a, b, out);
        break;
      }
      count_hit(HIT_ADD_AFTER_TRIGONOMETRIC_PLAIN);
      combine_rows<plain_sum>(a, b, out);
      break;
    case OP_ADD_TO_NUMBER:
      count_hit(HIT_ADD_TO_NUMBER);
      combine_rows<plain_sum>(a, b, out);
      break;
    case OP_SUBTRACT:
      combine_rows<subtract>(a, b, out);
      break;
    case OP_MULTIPLY:
      combine_rows<multiply>(a, b, out);
      break;
    case OP_MULTIPLY_UNLESS_TRIGONOMETRIC_NAN:
      if (trigonometric_outside) {
        count_hit(HIT_MULTIPLY_AFTER_TRIGONOMETRIC_WITH_RULE);
        combine_rows<multiply>(a, b, out);
        break;
      }
      count_hit(HIT_MULTIPLY_AFTER_TRIGONOMETRIC_PLAIN);
      combine_rows<plain_product>(a, b, out);
      break;
    case OP_MULTIPLY_NUMBER:
      count_hit(HIT_MULTIPLY_NUMBER);
      combine_rows<plain_product>(a, b, out);
      break;
    case OP_DIVIDE:
      combine_rows<divide>(a, b, out);
      break;
    case OP_MODULO:
      modulo_of_block(a, b, out);
      break;
    case OP_POWER:
      if (step.right != X_REGISTER && step.right < block.constant_count) {
        raise_block_to_constant_power(a, b[0], out,
                                      in_order && step.left_in_order);
      } else if (step.left != X_REGISTER &&
                 step.left < block.constant_count) {
        raise_constant_to_block(a[0], b, out,
                                in_order && step.right_in_order);
      } else {
        raise_block_to_power(a, b, out);
      }
      break;
    case OP_NEGATE:
      combine_rows<negate>(a, a, out);
      break;
    default:
      if (!apply_function_to_block(step.function, a, out,
                                   in_order && step.left_in_order) &&
          function_makes_nan(step.function)) {
        trigonometric_outside = true;
      }
      break;
    }
  }
  const double* value = registers[block.result];
  if (n == BLOCK_POINTS) {
    std::memcpy(ys, value, sizeof registers[X_REGISTER]);
  } else {
    for (int i = 0; i < n; ++i) {
      ys[i] = value[i];
    }
  }
}

// --- the shadow of a kept block

namespace {

// One point of a kept block, computed again on registers of its own.
struct shadow_point {
  const section_program* program;
  double* registers;
  double x;
  double value;
};

}  // namespace

static void compute_shadow_point(void* data) {
  shadow_point& point = *static_cast<shadow_point*>(data);
  point.value = run_steps(*point.program, point.registers, point.x);
}

// Writes what differs on standard error and ends the process by SIGABRT.
[[noreturn]] static void shadow_differs(const char* what, double x,
                                        double block_value,
                                        double point_value) {
  char line[192];
  int length = std::snprintf(
      line, sizeof line,
      "kurvex: shadow of a kept block: %s at X = %a (bits %016llx): block "
      "%016llx, point %016llx\r\n",
      what, x, static_cast<unsigned long long>(bits_of(x)),
      static_cast<unsigned long long>(bits_of(block_value)),
      static_cast<unsigned long long>(bits_of(point_value)));
  if (write_bytes(STANDARD_ERROR, line, static_cast<std::size_t>(length)) < 0) {
    // ending is what matters
  }
  std::abort();
}

void check_block_by_points(const section_program& program, const double* xs,
                           const double* ys, int n) {
  double registers[PROGRAM_REGISTER_LIMIT];
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    registers[r] = program.constants[r];
  }
  for (int i = 0; i < n; ++i) {
    shadow_point point = { &program, registers, xs[i], 0.0 };
    if (!run_protected(compute_shadow_point, &point)) {
      shadow_differs("the point alone would report", xs[i], ys[i], 0.0);
    }
    if (bits_of(point.value) != bits_of(ys[i])) {
      shadow_differs("the bits differ", xs[i], ys[i], point.value);
    }
  }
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

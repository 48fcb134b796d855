// The block compiler: makes the program for the points of a block from a
// section's recorded program, once per program. Its rows are numbered
// without gaps; a repeated operation is done once; and two analyses of the
// rows, each derived from the operations' rows (expr/operations.h), say
// which '+' and '*' must look for a NaN and which rows are in order.
#include <cstdint>

#include "arith/ieee.h"
#include "expr/block.h"
#include "expr/eval.h"
#include "expr/hit_counters.h"
#include "expr/operations.h"

namespace {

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
std::int8_t order_of_step(std::uint8_t operation, std::int8_t left,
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

}  // namespace

// Whether the result of a step can hold a NaN in a trial that is kept,
// from its operands': the operation's row says whose NaN it hands on, a
// call's function row whether it makes one or hands one on.
static bool result_may_be_nan(const block_step& step, bool left_nan,
                              bool right_nan) {
  if (step.operation == OP_CALL) {
    nan_behaviour nan = FUNCTION_ROWS[step.function].nan;
    return nan == NAN_MAKES || (nan == NAN_PASSES && left_nan);
  }
  std::uint8_t nan_of = OPERATION_ROWS[step.operation].nan_of;
  return ((nan_of & NAN_OF_LEFT) != 0 && left_nan) ||
         ((nan_of & NAN_OF_RIGHT) != 0 && right_nan);
}

void start_block(block_program& block) {
  block.ready = false;
}

// Numbers of the same bits share one register, and a step that repeats the
// operation and operands of an earlier one is left out, its result read
// from the earlier one's register. (Only a trial runs it, and there an
// operation that would report stops the trial whether it ran once or
// twice.) Then the registers of the numbers and of the parts computed once
// are set for every point of a block.
void compile_block(const section_program& program, block_program& block) {
  // The block's row of each register of the program.
  std::uint16_t same_as[PROGRAM_REGISTER_LIMIT];
  // Whether a row can hold a NaN in a trial that is kept, and its order.
  bool may_be_nan[BLOCK_ROWS];
  std::int8_t order[BLOCK_ROWS];
  same_as[X_REGISTER] = X_REGISTER;
  may_be_nan[X_REGISTER] = false;
  order[X_REGISTER] = ORDER_WITH_X;
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    same_as[r] = static_cast<std::uint16_t>(r);
    may_be_nan[r] = is_nan(program.constants[r]);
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
      static_cast<std::uint16_t>(program.constant_count + s), false, false,
      false
    };
    const int registered = RESULT_REGISTER + s;
    bool unary = OPERATION_ROWS[step.operation].operands == 1;
    if (unary) {
      candidate.right = candidate.left;
    }
    bool left_nan = may_be_nan[candidate.left];
    may_be_nan[candidate.result] =
        result_may_be_nan(candidate, left_nan, may_be_nan[candidate.right]);
    candidate.nan_checked = OPERATION_ROWS[step.operation].left_nan_rule &&
                            left_nan;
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
      if (e.operation == candidate.operation &&
          e.function == candidate.function && e.left == candidate.left &&
          e.right == candidate.right) {
        count_hit(HIT_SHARED_STEP);
        same_as[registered] = e.result;
        break;
      }
    }
    if (same_as[registered] == candidate.result) {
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

// The block compiler: makes the program for the points of a block from a
// section's recorded program, once per program. Its rows are numbered
// without gaps; a repeated operation is done once; and the analysis of the
// rows that is derived from the operations' and functions' rows
// (expr/operations.h) says which '+' and '*' must look for a NaN.
#include <cstdint>

#include "arith/ieee.h"
#include "expr/block.h"
#include "expr/eval.h"
#include "expr/hit_counters.h"
#include "expr/operations.h"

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

// Numbers of the same bits share one row, and a step that repeats the
// operation and operand rows of an earlier one is left out.
// Claim: the step left out would give every point the bits of the earlier
// one, and the trial the same outcome.
// Why: each operation is a function of its operands' bits alone, and one
// report or exception of either abandons the trial, or flags it, as both
// would. Held by the seeded ProgramAgainstWalk, ProgramAgainstWalkAtLength
// and BlockShortcuts.EachIsTaken.
// Then the rows of the numbers and of the parts computed once are set for
// every point of a block.
void compile_block(const section_program& program, block_program& block) {
  // The block's row of each register of the program.
  std::uint16_t same_as[PROGRAM_REGISTER_LIMIT];
  // Whether a row can hold a NaN in a trial that is kept.
  bool may_be_nan[BLOCK_ROWS];
  same_as[X_REGISTER] = X_REGISTER;
  may_be_nan[X_REGISTER] = false;
  for (int r = ZERO_REGISTER; r < program.constant_count; ++r) {
    same_as[r] = static_cast<std::uint16_t>(r);
    may_be_nan[r] = is_nan(program.constants[r]);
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
    auto row = static_cast<std::uint16_t>(program.constant_count + s);
    block_step candidate = {
      step.operation,      step.function, same_as[step.left],
      same_as[step.right], row,           false
    };
    const int registered = RESULT_REGISTER + s;
    bool unary = OPERATION_ROWS[step.operation].operands == 1;
    if (unary) {
      candidate.right = candidate.left;
    }
    bool left_nan = may_be_nan[candidate.left];
    may_be_nan[candidate.result] =
        result_may_be_nan(candidate, left_nan, may_be_nan[candidate.right]);
    candidate.nan_checked =
        OPERATION_ROWS[step.operation].left_nan_rule && left_nan;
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

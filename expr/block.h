// What the evaluator, the block compiler and the block executor of expr/
// share: the registers of a program every part knows, the program of one
// point for the shadow of a block, and the making of a block program.
#pragma once

#include <cstdint>

#include "expr/eval.h"

// Register 0 holds X, register 1 the zero that a sign at the start of a
// section, after '(' or as a function argument is subtracted from or added
// to.
inline constexpr std::uint16_t X_REGISTER = 0;
inline constexpr std::uint16_t ZERO_REGISTER = 1;

// Whether a register holds the same value at every point: a number, the
// zero, or a part computed once; every register but X below the results.
constexpr bool is_constant(std::uint16_t slot) {
  return slot != X_REGISTER && slot < RESULT_REGISTER;
}

// Runs the recorded program at x on the given registers (those below
// RESULT_REGISTER holding the program's constants), as evaluate_section
// runs it: the same steps, reports and exceptions (evaluator.cc).
double run_steps_at(const section_program& program, double* registers,
                    double x);

// Makes the block program from the recorded one (block_compiler.cc).
void compile_block(const section_program& program, block_program& block);

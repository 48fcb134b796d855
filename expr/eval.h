// Evaluation, as the driver uses it: the program of a section, recorded by
// the walk over its tokens and run point by point, and the block program
// made from it, run over the points of a block. (The operations and their
// block forms: expr/operations.h.)
#pragma once

#include <cstdint>

#include "expr/tokens.h"

enum error_kind : std::int16_t {
  ERR_SYNTAX = 1,
  ERR_NO_LPAREN = 2,
  ERR_NO_RPAREN = 3,
  ERR_BAD_CALL = 4,
};

// --- the program of a section
//
// The first evaluation of a section walks its tokens, finding its grammar
// errors, and records the operations it performs, in the order it performs
// them, as a flat program over registers: X, the numbers, and one register
// per result. Every later evaluation runs that program and reads no token
// again: the same operations on the same operands in the same order, so the
// same bits, reports and exceptions. A part without X whose operations
// wrote no report (2*PI) is computed once, while the program is recorded.

// Each step takes up at least one token of the row (an operator, a sign or
// a function), and so does each number: a row of at most 255 tokens has
// fewer steps and numbers than a row has slots. The end of the program is
// a step of its own.
inline constexpr int PROGRAM_STEP_LIMIT = SLOT_COUNT + 1;
// Registers: X, the zero of a leading sign and the numbers and parts
// computed once from 0; the result of step i at RESULT_REGISTER + i.
inline constexpr int RESULT_REGISTER = SLOT_COUNT + 2;
inline constexpr int PROGRAM_REGISTER_LIMIT = RESULT_REGISTER + SLOT_COUNT;

// One operation: result = left <operation> right, or, for a function or a
// sign, result = operation(left); the result of step i goes to register
// RESULT_REGISTER + i.
struct program_step {
  std::uint8_t operation;
  std::uint8_t function;  // for a call: the entry of FUNCTION_OPERATIONS
  std::uint16_t left;
  std::uint16_t right;
};

// A step of the program for a block, with its result register.
struct block_step {
  std::uint8_t operation;
  std::uint8_t function;
  std::uint16_t left;
  std::uint16_t right;
  std::uint16_t result;
  // '+' and '*' whose left operand may hold a NaN: computed plainly, then
  // computed again with the left-NaN rule if the result holds a NaN.
  bool nan_checked;
};

// The points a block holds (see evaluate_block): enough that the fixed
// cost of a step (its dispatch, about 30 instructions) is shared by many
// points, and few enough that the rows of a long formula (512 bytes each)
// stay close in the caches.
inline constexpr int BLOCK_POINTS = 64;

// A section's program: recorded at its first evaluation, then only read,
// by the thread that runs it in order and by the workers of the parallel
// sweep at the same time, each of which computes in registers of its own.
struct section_program {
  section_index section;
  bool recorded;
  std::uint16_t step_count;
  std::uint16_t constant_count;  // registers in use below RESULT_REGISTER
  std::uint16_t result;          // the register of the section's value
  program_step steps[PROGRAM_STEP_LIMIT];
  // The values of the registers below RESULT_REGISTER that are the same at
  // every point: the zero, the numbers and the parts computed once (X's
  // entry is not used).
  double constants[RESULT_REGISTER];
};

// A section's program and the registers that the one thread evaluating it
// point by point computes in. Start one with start_program(); its program
// is recorded at its first evaluation.
struct section_evaluator {
  section_program program;
  double registers[PROGRAM_REGISTER_LIMIT];
};

// The rows of a block program: X, the zero, then its numbers and parts
// computed once, then one row per step, numbered without gaps. Each
// number and each operation takes up a token of the section, and either
// becomes a number or part computed once or a step, so a section of fewer
// than SLOT_COUNT tokens has at most SLOT_COUNT + 1 rows.
inline constexpr int BLOCK_ROWS = SLOT_COUNT + 2;

// The program of a section for the points of a block, made from its
// recorded program at the first evaluate_block(), and its registers: 130
// KiB, so kept by the sweep apart from the stack. Each operation that the
// section repeats on the same operands is done once. Start one with
// start_block() for each new program.
struct block_program {
  bool ready;
  std::uint16_t step_count;
  std::uint16_t constant_count;  // rows of X, the zero and the constants
  std::uint16_t result;
  block_step steps[PROGRAM_STEP_LIMIT];
  // Row r of point i of a block: registers[r][i]. Each row starts on a
  // boundary of 64 bytes, so that the loops over rows may take their
  // operands straight from memory.
  alignas(64) double registers[BLOCK_ROWS][BLOCK_POINTS];
};

// Makes the evaluator's program an unrecorded one of the section: its
// first evaluation walks the tokens. Only the few fields that say so are
// written, so a program costs no memory that it does not use.
void start_program(section_evaluator& evaluator, section_index section);

// Makes the block program one still to be made from a recorded program.
void start_block(block_program& block);

// Returns the value of the program's section at X = x: the first time by
// the walk over the tokens, which records the program, then by the
// program. Ends the run with status 255 on a grammar error, which the
// first evaluation meets whatever x is.
double evaluate_section(section_evaluator& evaluator, double x);

// Evaluates the recorded program at the n points xs[0..n), n at most
// BLOCK_POINTS, into ys, through the block program made from it: each point
// gets the operations of its own evaluation, in their order, but the points go
// through each step together, so the reports and exceptions of different points
// would not come in point order, and an operation that the formula repeats on
// the same operands (SIN(X) twice, X^2 in three terms) is done once, which
// would write its reports once. Meant for a trial (see run_protected), which
// is kept only when there are none: then every value is the one of the
// point's own evaluation.
void evaluate_block(const section_program& program, block_program& block,
                    const double* xs, double* ys, int n);

// The shadow build (KURVEX_SHADOW_BLOCKS): every block the sweep keeps is
// computed again point by point, and the first point whose bits differ
// ends the process by SIGABRT with a line on standard error.
#if defined(KURVEX_SHADOW_BLOCKS)
inline constexpr bool SHADOW_BLOCKS = true;
#else
inline constexpr bool SHADOW_BLOCKS = false;
#endif

// Computes each of the n points xs[0..n) of a kept block (ys its values)
// alone, each in a trial of its own, and ends the process on the first
// that would have reported or whose value differs from the block's in a
// bit. Outside a trial.
void check_block_by_points(const section_program& program, const double* xs,
                           const double* ys, int n);

// Writes the prefix of the section directly followed by the message of the
// kind as one line on standard output, and ends the run with status 255.
// Never returns.
[[noreturn]] void report_syntax_error(section_index section, error_kind kind);

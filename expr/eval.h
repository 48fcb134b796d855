// Evaluation: the process-wide evaluation state, the evaluator of one
// section, and the built-in operations it calls, with their math error
// reports.
#pragma once

#include <cstdint>

#include "expr/tokens.h"

// Which row of the token store is evaluated, 0..3; set by the sweep before
// each evaluate_section(), read by the evaluator and its error prefix.
extern std::int16_t current_section;
// The current X; written only by the sweep, read by the evaluator.
extern double x_value;

// The binding level of a whole section, a parenthesised expression and a
// function argument: every binary operator may be taken up.
inline constexpr std::int16_t LEVEL_FULL = 99;

enum error_kind : std::int16_t {
  ERR_SYNTAX = 1,
  ERR_NO_LPAREN = 2,
  ERR_NO_RPAREN = 3,
  ERR_BAD_CALL = 4,
};

// Returns the value of row current_section at x_value. Ends the run with
// status 255 on a grammar error.
double evaluate_section();

// Writes the prefix of current_section directly followed by the message of
// the kind as one line on standard output, and ends the run with status
// 255. Never returns.
[[noreturn]] void report_syntax_error(error_kind kind);

// Math error kinds: the word of the report, and whether a line is written.
enum math_error_kind : std::int16_t {
  MATH_DOMAIN = 1,
  MATH_SING = 2,
  MATH_OVERFLOW = 3,
  MATH_UNDERFLOW = 4,
  MATH_TLOSS = 5,
};

// The built-in functions in function-code order, from FN_SIN (-1) down to
// FN_INT (-19): entry -code-1.
extern double (*const FUNCTION_OPERATIONS[FUNCTION_COUNT])(double);

// Returns the function of a (code from FN_SIN to FN_INT); an argument out
// of the function's domain or range gets a math error report and a
// substitute value. Inline, so that the evaluator calls the function
// itself.
inline double apply_function(std::int16_t code, double a) {
  return FUNCTION_OPERATIONS[-code - 1](a);
}

// Returns the base x raised to the exponent y ('^').
double raise_to_power(double x, double y);

// Returns the exact remainder of the dividend x by the divisor y, with the
// dividend's sign (MOD).
double modulo(double x, double y);

// Writes "<name>: <word> error" on standard error for DOMAIN, SING and
// OVERFLOW, nothing for UNDERFLOW and TLOSS. Returns the value to go on
// with: 0 for UNDERFLOW, proposed otherwise.
double report_math_error(math_error_kind kind, const char* name,
                         double proposed);

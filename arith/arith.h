// Arithmetic environment of the run: the flagged exceptions, their report,
// and the trials that test the flags only at their end. The bit-level
// value classes are in arith/ieee.h, the 64-bit-significand format in
// arith/wide_number.h, the abnormal ends and the kept output in
// arith/abnormal_end.h.
#pragma once

#include <cstdint>

#include "arith/ieee.h"

// The exceptions that end a run, numbered as reported; when one operation
// raises several, the lowest number wins.
enum exception_kind : std::int16_t {
  EXC_INVALID = 1,
  EXC_ZERO_DIVIDE = 3,
  EXC_OVERFLOW = 4,
};

// Sets the arithmetic environment for the rest of the run: round to
// nearest, every exception only flagged (nothing traps, on any processor),
// the flags clear; and a SIGFPE sent from outside ends the run as an
// invalid operation. Call it first.
void enable_arithmetic_exceptions();

// The same environment for the calling thread alone (a thread of its own
// may start with another): round to nearest, nothing traps, flags clear.
void enter_arithmetic_environment();

// Ends the run with the arithmetic exception report when the double
// arithmetic since the flags were last cleared raised invalid operation,
// division by zero or overflow (the lowest kind wins); in a trial, abandons
// it. Called after each operation that may raise one, where the run must
// end at that operation.
void check_arithmetic();

// Clears the three flags after work whose outcome the program judges
// itself (the conversion of a literal, where a long double computed in
// software flags its own overflow), so that they are not taken for an
// exception of a later operation.
void clear_arithmetic_flags();

// Whether any of the three flags is raised; clears them. For work that is
// done again in order when it flagged something.
bool take_arithmetic_flags();

// Writes "Floating point error: <text>." for the kind, then ends the run
// through terminate_abnormally(); in a trial, abandons it instead. Never
// returns.
[[noreturn]] void report_arithmetic_exception(exception_kind kind);

// --- trials
//
// A stretch of work can be tried ahead of its turn and kept only when
// nothing in it was reported: in a trial the flags of the three exceptions
// are tested only at the end, and what would report (an arithmetic
// exception found by a check of the program's own, a math error line)
// abandons the trial instead, with nothing written. A trial that is not
// kept is done again in order, where every report comes at its place. Per
// thread.

// Runs work(data) as a trial: the one place that sets the restart point.
// Returns whether it was kept: it ran to its end, nothing in it was
// reported and none of the three flags was raised; the flags are clear
// afterwards either way. Whatever work changed stays changed when it is
// abandoned; the caller must not rely on any of it then.
//
// The contract of the path from here to abandon_trial(): it is left by a
// long jump, which runs no destructor and unwinds nothing. So no object
// with a destructor (nothing that owns memory, a lock, a file or a
// registration) may live in any frame between run_protected and the
// point that abandons, in work, in what it calls, or beside run_protected
// itself; the frames hold plain values and pointers only. No lock may be
// held across a trial, and nothing that a trial abandons may need undoing
// but the flags, which run_protected clears. A signal's handler never
// leaves a trial: it only records its end, and the writer carries it out
// outside every trial.
bool run_protected(void (*work)(void* data), void* data);

// Whether a trial is running on this thread.
bool in_trial();

// Leaves the running trial at once (run_protected() returns false). Never
// returns.
[[noreturn]] void abandon_trial();

// The program's own comparisons signal on a NaN operand, as an ordered
// comparison does on the floating-point unit: call this on each operand
// first.
inline void require_ordered(double value) {
  if (is_nan(value)) {
    report_arithmetic_exception(EXC_INVALID);
  }
}

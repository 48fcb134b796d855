// Arithmetic environment of the run: the flagged exceptions, their report
// and the abnormal end, and the bit-level value classes that the operations
// test on a double's pattern rather than by comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// The exceptions that end a run, numbered as reported; when one operation
// raises several, the lowest number wins.
enum exception_kind : std::int16_t {
  EXC_INVALID = 1,
  EXC_ZERO_DIVIDE = 3,
  EXC_OVERFLOW = 4,
};

// Exit status of a run ended by an arithmetic exception.
inline constexpr int STATUS_ABNORMAL = 3;

// The largest finite double: substitute of most math error reports and the
// value of a literal beyond the double range.
inline constexpr double LARGEST_FINITE = 1.7976931348623157e308;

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

// Writes "Abnormal program termination" and ends the process with status 3
// at once: no stream is flushed, nothing registered at exit runs. Only
// async-signal-safe calls. Never returns.
[[noreturn]] void terminate_abnormally();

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
bool run_protected(void (*work)(void* data), void* data);

// Whether a trial is running on this thread.
bool in_trial();

// Leaves the running trial at once (run_protected() returns false). Never
// returns.
[[noreturn]] void abandon_trial();

// --- interrupts and the kept output

// From here the interrupts (SIGINT, SIGTERM and SIGHUP, those not ignored
// when the run started; Ctrl-C, Ctrl-Break and closing the console on
// Windows) end the run as the interrupt does, so that the shell sees
// 128 + the signal's number, after the kept output (below) is saved.
void end_on_interrupts();

// A SIGFPE sent from outside: ends the run as an invalid operation does
// (the report, status 3), or, while the kept output's owner is in an
// output section, once it leaves it.
void end_on_outside_sigfpe();

// What ends the run abnormally.
enum end_cause {
  END_BY_EXCEPTION,  // an arithmetic exception, or a SIGFPE from outside
  END_BY_INTERRUPT,
};

// Names the function that saves the output that must survive an abnormal
// end (the data file's pending lines): exactly one end runs it, once,
// before its report, with every interrupt held. Null: nothing is kept, and
// nothing is claimed any more.
void keep_on_abnormal_end(void (*save)(end_cause cause));

// The owner of the kept output changes or writes it only inside an output
// section (they nest). An abnormal end that comes meanwhile waits and is
// carried out when the outermost section is left: leave_output_section()
// then does not return.
void enter_output_section();
void leave_output_section();
// Whether an abnormal end waits for the output section to be left (an
// interrupt cut a blocking write short: leave now).
bool abnormal_end_waiting();

// Values at or above 2^1024 - 2^970, halfway between the largest double and
// 2^1024, round to infinity when narrowed to a double (the tie goes to the
// even neighbour, which is 2^1024).
inline constexpr long double DOUBLE_OVERFLOW_EDGE = 0x1.fffffffffffff8p1023L;

// Rounds a 64-bit-significand value to a double; a value that rounds beyond
// the largest double raises the overflow exception (the x87 unit's flags
// never count, so it is tested here).
inline double narrow_to_double(long double value) {
  long double magnitude = value < 0 ? -value : value;
  if (magnitude >= DOUBLE_OVERFLOW_EDGE && magnitude == magnitude) {
    report_arithmetic_exception(EXC_OVERFLOW);
  }
  return static_cast<double>(value);
}

// --- the 64-bit-significand format in software
//
// The direct path of '^' multiplies with a 64-bit significand, rounded to
// nearest (ties to even) after every operation, as the x87 unit does on
// x86-64, where long double is that format and is used as it is. Where
// long double is another format (113 bits on aarch64, plain double
// elsewhere) the same operations are done here on the integers, bit for
// bit the same.

// Whether long double is the x87 unit's format with a 64-bit significand.
inline constexpr bool LONG_DOUBLE_HAS_64_BITS =
    std::numeric_limits<long double>::digits == 64;

// A non-zero finite value: significand * 2^(exponent - 63), the
// significand with its bit 63 set. The exponent range is the program's
// own need (the direct path stays far inside the x87 range).
struct wide_number {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

// x exactly; x finite, normal and not zero.
wide_number wide_of(double x);

// a * b and 1 / a, rounded to 64 bits, ties to even.
wide_number wide_product(wide_number a, wide_number b);
wide_number wide_reciprocal(wide_number a);

// Rounds to a double (subnormals included), ties to even; a value that
// rounds beyond the largest double raises the overflow exception, as
// narrow_to_double() does.
double double_of_wide(wide_number a);

// --- bit-level value classes

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double double_of_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline constexpr std::uint64_t SIGN_MASK = 0x8000000000000000u;
inline constexpr std::uint64_t EXPONENT_MASK = 0x7FF0000000000000u;
inline constexpr std::uint64_t FRACTION_MASK = 0x000FFFFFFFFFFFFFu;

inline bool sign_bit_set(double value) {
  return (bits_of(value) & SIGN_MASK) != 0;
}

// ±0 and the subnormals below 2^-1026: the top 16 bits are zero apart from
// the sign.
inline bool is_zero_like(double value) {
  return (bits_of(value) & 0x7FFF000000000000u) == 0;
}

// Magnitude below 2^-1022: the exponent field is zero.
inline bool is_zero_or_subnormal(double value) {
  return (bits_of(value) & EXPONENT_MASK) == 0;
}

// ±infinity or a NaN: the exponent field is all ones.
inline bool is_non_finite(double value) {
  return (bits_of(value) & EXPONENT_MASK) == EXPONENT_MASK;
}

inline bool is_nan(double value) {
  return is_non_finite(value) && (bits_of(value) & FRACTION_MASK) != 0;
}

// The program's own comparisons signal on a NaN operand, as an ordered
// comparison does on the floating-point unit: call this on each operand
// first.
inline void require_ordered(double value) {
  if (is_nan(value)) {
    report_arithmetic_exception(EXC_INVALID);
  }
}

// Quiet NaNs with a chosen sign, for the substitutes of math error reports.
inline const double POSITIVE_NAN = double_of_bits(0x7FF8000000000000u);
inline const double NEGATIVE_NAN = double_of_bits(0xFFF8000000000000u);

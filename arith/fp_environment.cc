// The arithmetic environment: round to nearest, and the invalid-operation,
// division-by-zero and overflow exceptions of double arithmetic only raise
// their sticky flags, on every processor (most cannot trap them). The
// program tests the flags where an operation may have raised one
// (check_arithmetic) or at the end of a trial.
#include "arith/arith.h"

#include <cfenv>
#include <csetjmp>

#include "arith/abnormal_end.h"
#include "platform/platform.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// x86-64: the flags of MXCSR, which the SSE unit (all double arithmetic)
// raises. The x87 unit (long double) has flags of its own, which never
// count: its results are checked explicitly.
constexpr unsigned MXCSR_FLAGS = 0x3Fu;
constexpr unsigned MXCSR_INVALID_FLAG = 0x01u;
constexpr unsigned MXCSR_ZERO_DIVIDE_FLAG = 0x04u;
constexpr unsigned MXCSR_OVERFLOW_FLAG = 0x08u;
// Every exception masked: an operation only raises its flag.
constexpr unsigned MXCSR_ALL_MASKED = 0x1F80u;
// The x87 unit: 64-bit significands, round to nearest, every exception
// masked. Linux starts every thread so; Windows starts threads with 53-bit
// significands, which would round the long double steps differently.
constexpr unsigned short X87_EXTENDED_MASKED = 0x037Fu;

}  // namespace

// The three flags raised since they were last cleared, as the kind that is
// reported (the lowest number wins), or 0.
static int raised_kind() {
#if defined(__x86_64__)
  unsigned csr = _mm_getcsr();
  if (csr & MXCSR_INVALID_FLAG) {
    return EXC_INVALID;
  }
  if (csr & MXCSR_ZERO_DIVIDE_FLAG) {
    return EXC_ZERO_DIVIDE;
  }
  return (csr & MXCSR_OVERFLOW_FLAG) ? EXC_OVERFLOW : 0;
#else
  int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised & FE_INVALID) {
    return EXC_INVALID;
  }
  if (raised & FE_DIVBYZERO) {
    return EXC_ZERO_DIVIDE;
  }
  return (raised & FE_OVERFLOW) ? EXC_OVERFLOW : 0;
#endif
}

void clear_arithmetic_flags() {
#if defined(__x86_64__)
  _mm_setcsr(_mm_getcsr() & ~MXCSR_FLAGS);
#else
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

void check_arithmetic() {
  int kind = raised_kind();
  if (kind != 0) {
    report_arithmetic_exception(static_cast<exception_kind>(kind));
  }
}

// The restart point of this thread's trial, null outside one.
static thread_local std::jmp_buf* trial_restart = nullptr;

bool run_protected(void (*work)(void*), void* data) {
  std::jmp_buf restart;
  if (setjmp(restart) != 0) {
    trial_restart = nullptr;
    clear_arithmetic_flags();
    return false;
  }
  clear_arithmetic_flags();
  trial_restart = &restart;
  work(data);
  trial_restart = nullptr;
  bool clean = raised_kind() == 0;
  clear_arithmetic_flags();
  return clean;
}

bool in_trial() {
  return trial_restart != nullptr;
}

void abandon_trial() {
  std::longjmp(*trial_restart, 1);
}

// No arithmetic of the program traps, so a SIGFPE comes from elsewhere
// (kill -FPE): it ends the run as an invalid operation does, also in a
// trial.
void enable_arithmetic_exceptions() {
  catch_arithmetic_signal(end_on_outside_sigfpe);
  enter_arithmetic_environment();
}

bool take_arithmetic_flags() {
  bool raised = raised_kind() != 0;
  clear_arithmetic_flags();
  return raised;
}

void enter_arithmetic_environment() {
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__)
  _mm_setcsr(MXCSR_ALL_MASKED);  // round to nearest, nothing traps
  const unsigned short control = X87_EXTENDED_MASKED;
  asm volatile("fldcw %0" : : "m"(control));
#else
  std::fesetenv(FE_DFL_ENV);  // nothing traps
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

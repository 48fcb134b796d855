// Trap setup: the invalid-operation, division-by-zero and overflow
// exceptions of double arithmetic raise SIGFPE at the faulting instruction,
// and the handler turns the signal into the arithmetic exception report.
#include "arith/arith.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// x86-64: the exception mask bits of MXCSR. Only the SSE unit, which does
// all double arithmetic, is unmasked; the x87 unit (long double) stays
// masked, because it would report at its next instruction rather than at
// the faulting one, so its results are checked explicitly instead.
constexpr unsigned MXCSR_INVALID_MASK = 1u << 7;
constexpr unsigned MXCSR_ZERO_DIVIDE_MASK = 1u << 9;
constexpr unsigned MXCSR_OVERFLOW_MASK = 1u << 10;
constexpr unsigned MXCSR_FLAGS = 0x3Fu;
constexpr unsigned MXCSR_TRAPPED_MASKS =
    MXCSR_INVALID_MASK | MXCSR_ZERO_DIVIDE_MASK | MXCSR_OVERFLOW_MASK;
// The flags of the three: invalid operation, division by zero, overflow.
constexpr unsigned MXCSR_TRAPPED_FLAGS = 0x01u | 0x04u | 0x08u;

}  // namespace

// The restart point of this thread's trial, null outside one, and the
// environment to go back to.
static thread_local std::jmp_buf* trial_restart = nullptr;
#if defined(__x86_64__)
static thread_local unsigned trial_saved_csr = 0;
#else
static thread_local std::fenv_t trial_saved_environment;
#endif

void begin_trial(std::jmp_buf* restart) {
#if defined(__x86_64__)
  // Only the SSE unit traps: masking it is the whole change.
  trial_saved_csr = _mm_getcsr();
  _mm_setcsr((trial_saved_csr & ~MXCSR_FLAGS) | MXCSR_TRAPPED_MASKS);
#else
  std::feholdexcept(&trial_saved_environment);
#endif
  trial_restart = restart;
}

bool in_trial() {
  return trial_restart != nullptr;
}

bool end_trial() {
  trial_restart = nullptr;
#if defined(__x86_64__)
  unsigned csr = _mm_getcsr();
  _mm_setcsr(trial_saved_csr & ~MXCSR_FLAGS);
  return (csr & MXCSR_TRAPPED_FLAGS) == 0;
#else
  bool clean = !std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(&trial_saved_environment);
  return clean;
#endif
}

void abandon_trial() {
  std::longjmp(*trial_restart, 1);
}

static exception_kind kind_of_signal(int code) {
  // The kernel already picks the lowest raised exception for si_code.
  switch (code) {
  case FPE_FLTDIV:
  case FPE_INTDIV:
    return EXC_ZERO_DIVIDE;
  case FPE_FLTOVF:
    return EXC_OVERFLOW;
  default:
    return EXC_INVALID;
  }
}

// In a trial the double arithmetic cannot trap, so a SIGFPE there comes
// from elsewhere (kill -FPE): it ends the run as a trap does, not the
// trial.
static void on_arithmetic_signal(int, siginfo_t* info, void*) {
  trial_restart = nullptr;
  report_arithmetic_exception(kind_of_signal(info ? info->si_code : 0));
}

void enable_arithmetic_exceptions() {
  struct sigaction action {};
  action.sa_sigaction = on_arithmetic_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);

  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__)
  unsigned csr = _mm_getcsr() & ~MXCSR_FLAGS;
  csr &= ~(MXCSR_INVALID_MASK | MXCSR_ZERO_DIVIDE_MASK | MXCSR_OVERFLOW_MASK);
  _mm_setcsr(csr);
#else
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

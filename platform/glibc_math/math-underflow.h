/* Raise underflow for a tiny result, as the sources expect. */
#ifndef KURVEX_GLIBC_MATH_UNDERFLOW_H
#define KURVEX_GLIBC_MATH_UNDERFLOW_H

#include <float.h>
#include <math.h>

#include "math-barriers.h"

/* Squares a value below DBL_MIN only for the underflow flag, leaving the value itself unchanged:
   1e-310 squared underflows, while 0 squared is exact and raises nothing. */
#define math_check_force_underflow_nonneg(x)                    \
  do {                                                          \
    __typeof(x) kurvex_t_ = (x);                                \
    if (kurvex_t_ < DBL_MIN) {                                  \
      __typeof(x) kurvex_s_ = kurvex_t_ * kurvex_t_;            \
      math_force_eval(kurvex_s_);                               \
    }                                                           \
  } while (0)
/* The sign goes first, since every negative number is below DBL_MIN: -1e200 would be squared and
   raise overflow. */
#define math_check_force_underflow(x)                           \
  do {                                                          \
    __typeof(x) kurvex_a_ = fabs(x);                            \
    math_check_force_underflow_nonneg(kurvex_a_);               \
  } while (0)

#endif

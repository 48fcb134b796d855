/* Values the compiler must compute at run time (so that the exceptions they
   raise are raised) and may not move or fold. */
#ifndef KURVEX_GLIBC_MATH_BARRIERS_H
#define KURVEX_GLIBC_MATH_BARRIERS_H

#if defined(__x86_64__)
#define KURVEX_FP_REGISTER "+x"
#define KURVEX_FP_INPUT "x"
#elif defined(__aarch64__)
#define KURVEX_FP_REGISTER "+w"
#define KURVEX_FP_INPUT "w"
#else
#define KURVEX_FP_REGISTER "+m"
#define KURVEX_FP_INPUT "m"
#endif

#define math_opt_barrier(x)                                 \
  ({                                                        \
    __typeof(x) kurvex_v_ = (x);                            \
    __asm__("" : KURVEX_FP_REGISTER(kurvex_v_));            \
    kurvex_v_;                                              \
  })
#define math_force_eval(x)                                  \
  ({                                                        \
    __typeof(x) kurvex_v_ = (x);                            \
    __asm__ __volatile__("" : : KURVEX_FP_INPUT(kurvex_v_));            \
  })

#endif

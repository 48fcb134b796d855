/* Included first in every C library source built here: the entry points get
   the names that platform/elementary.h declares (the public names would
   take the place of the system's for the whole process), and the sources
   take their portable branches. */
#ifndef KURVEX_GLIBC_NAMES_H
#define KURVEX_GLIBC_NAMES_H

#define __sin elementary_sin
#define __cos elementary_cos
#define __tan elementary_tan
#define __ieee754_asin elementary_asin
#define __ieee754_acos elementary_acos
#define __atan elementary_atan
#define __ieee754_sinh elementary_sinh
#define __ieee754_cosh elementary_cosh
#define __tanh elementary_tanh
#define __exp elementary_exp
#define __ieee754_exp elementary_exp
#define __expm1 glibc_expm1
#define __log elementary_log
#define __ieee754_log elementary_log
#define __ieee754_log10 elementary_log10
#define __pow elementary_pow
#define __ieee754_pow elementary_pow

/* The library's shared tables and helpers, out of the reserved names. */
#define __branred glibc_branred
#define __sincostab glibc_sincostab
#define __exp_data glibc_exp_data
#define __log_data glibc_log_data
#define __pow_log_data glibc_pow_log_data
#define __math_oflow glibc_math_oflow
#define __math_uflow glibc_math_uflow
#define __math_may_uflow glibc_math_may_uflow
#define __math_divzero glibc_math_divzero
#define __math_invalid glibc_math_invalid
#define __math_check_oflow glibc_math_check_oflow
#define __math_check_uflow glibc_math_check_uflow

/* The shift trick, not the processor's rounding instructions, makes the
   integers of exp and pow's reductions on every target. */
#define TOINT_INTRINSICS 0

#endif

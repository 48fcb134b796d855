/* The attribute, alias and errno macros of glibc's own build. Aliases and
   symbol versions are not wanted here: each function has one name. */
#ifndef KURVEX_GLIBC_SUPPORT_H
#define KURVEX_GLIBC_SUPPORT_H

#include <errno.h>
#include <stdbool.h>

#define attribute_hidden
#define hidden_def(name)
#define strong_alias(name, alias)
#define libm_alias_double(from, to)
#define libm_alias_double_other(from, to)
#define libm_alias_finite(from, to)
#define __set_errno(value) (errno = (value))

#ifndef __glibc_likely
#define __glibc_likely(cond) __builtin_expect((cond), 1)
#define __glibc_unlikely(cond) __builtin_expect((cond), 0)
#endif
/* Defined by the sources themselves up to 2.40, by glibc's build from 2.41
   on; the same text as theirs, so that both definitions may meet. */
/* clang-format off */
#ifndef NOINLINE
#define NOINLINE __attribute__ ((noinline))
#endif
/* clang-format on */
#ifndef __always_inline
#define __always_inline __inline __attribute__((__always_inline__))
#endif

#endif

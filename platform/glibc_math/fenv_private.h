/* The sources set round-to-nearest around their bodies and restore the
   caller's mode after. kurvex computes in round-to-nearest from start to
   end, so there is nothing to set or restore. */
#ifndef KURVEX_GLIBC_FENV_PRIVATE_H
#define KURVEX_GLIBC_FENV_PRIVATE_H
#include <fenv.h>
#define SET_RESTORE_ROUND(mode)
#define SET_RESTORE_ROUND_53BIT(mode)
#endif

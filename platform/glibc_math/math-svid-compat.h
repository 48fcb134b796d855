/* No SVID error handling: the functions report through errno only. */
#define LIBM_SVID_COMPAT 0

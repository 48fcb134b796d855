/* Converting the integer 0 gives +0 on every target built here. */
#define FIX_INT_FP_CONVERT_ZERO 0

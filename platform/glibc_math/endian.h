/* The half of a double that holds its sign and exponent. */
#ifndef KURVEX_GLIBC_ENDIAN_H
#define KURVEX_GLIBC_ENDIAN_H
#if __has_include_next(<endian.h>)
#include_next <endian.h>
#endif
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "only little-endian targets are built"
#endif
#define LITTLE_ENDI 1
#define HIGH_HALF 1
#define LOW_HALF 0
#endif

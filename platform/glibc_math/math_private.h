/* Word access to doubles and the declarations the sources share. */
#ifndef KURVEX_GLIBC_MATH_PRIVATE_H
#define KURVEX_GLIBC_MATH_PRIVATE_H

#include <stdint.h>
#include <string.h>
#include <math.h>

#include "glibc_support.h"
#include "math-barriers.h"

/* Moves doubles to and from their 64-bit patterns, so that the sources can read or replace the
   sign, exponent and mantissa bits as integers. The macros build on two memcpy conversions, which
   avoid the undefined behaviour of a pointer cast. */
static inline uint64_t kurvex_bits_of(double x) {
  uint64_t w;
  memcpy(&w, &x, sizeof w);
  return w;
}

static inline double kurvex_double_of(uint64_t w) {
  double x;
  memcpy(&x, &w, sizeof x);
  return x;
}

/* For 1.0, hi is 0x3ff00000 and lo is 0; hi is signed, so a set sign bit makes it negative. */
#define EXTRACT_WORDS(hi, lo, d)                  \
  do {                                            \
    uint64_t kurvex_w_ = kurvex_bits_of(d);       \
    (hi) = (int32_t)(kurvex_w_ >> 32);            \
    (lo) = (uint32_t)kurvex_w_;                   \
  } while (0)
#define EXTRACT_WORDS64(i, d) ((i) = (int64_t)kurvex_bits_of(d))
/* Without the uint32_t cast a negative lo would be sign-extended and fill the high half with ones. */
#define INSERT_WORDS(d, hi, lo)                                      \
  ((d) = kurvex_double_of(((uint64_t)(uint32_t)(hi) << 32) |         \
                          (uint32_t)(lo)))
#define INSERT_WORDS64(d, i) ((d) = kurvex_double_of((uint64_t)(i)))
#define GET_HIGH_WORD(i, d) ((i) = (int32_t)(kurvex_bits_of(d) >> 32))
#define GET_LOW_WORD(i, d) ((i) = (int32_t)(uint32_t)kurvex_bits_of(d))
/* The low 32 bits are kept; d is evaluated twice, so it must be a plain variable. */
#define SET_HIGH_WORD(d, v)                                          \
  ((d) = kurvex_double_of(((uint64_t)(uint32_t)(v) << 32) |          \
                          (kurvex_bits_of(d) & 0xffffffffu)))
#define SET_LOW_WORD(d, v)                                           \
  ((d) = kurvex_double_of((kurvex_bits_of(d) & ~(uint64_t)0xffffffffu) | \
                          (uint32_t)(v)))

double __ieee754_exp(double);
double __ieee754_log(double);
double __expm1(double);

#endif

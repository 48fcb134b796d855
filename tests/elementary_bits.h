/* The bits of the elementary functions that kurvex's results are checked
   with: per function, a digest of its results over a fixed sequence of
   10^6 arguments, the same constant on every processor and system. Shared
   by the tests (ElementaryBits in elementary_test.cc) and by the configure
   step, which builds glibc's sources with elementary_bits_check.c and
   refuses a source whose functions give other bits. C and C++. */
#ifndef KURVEX_ELEMENTARY_BITS_H
#define KURVEX_ELEMENTARY_BITS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "platform/elementary.h"

enum { ELEMENTARY_BITS_ARGUMENTS = 1000000, ELEMENTARY_BITS_FUNCTIONS = 13 };

/* splitmix64: a fixed sequence on every system. */
struct elementary_bits_generator {
  uint64_t state;
};

static inline uint64_t elementary_bits_next(
    struct elementary_bits_generator* g) {
  uint64_t z = (g->state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

/* Uniform in [lo, hi). */
static inline double elementary_bits_uniform(
    struct elementary_bits_generator* g, double lo, double hi) {
  return lo + (hi - lo) * ((double)(elementary_bits_next(g) >> 11) * 0x1p-53);
}

/* Magnitude uniform in its exponent over [2^lo, 2^hi), random sign when
   signed: every binade gets its share. One draw after the other (the order
   of a call's arguments is the compiler's). */
static inline double elementary_bits_spread(struct elementary_bits_generator* g,
                                            int lo, int hi, int signed_too) {
  double significand = 1.0 + (double)(elementary_bits_next(g) >> 12) * 0x1p-52;
  int binade = lo + (int)(elementary_bits_next(g) % (unsigned)(hi - lo));
  int negative = signed_too && (elementary_bits_next(g) & 1) != 0;
  double m = ldexp(significand, binade);
  return negative ? -m : m;
}

/* pow in a one-argument shape: the exponent is drawn from the argument's
   own bits, so that one sequence gives both. */
static inline double elementary_bits_pow_exponent(double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return (double)((int64_t)(bits % 200001) - 100000) / 2048.0;
}

static inline double elementary_bits_pow(double x) {
  return elementary_pow(x, elementary_bits_pow_exponent(x));
}

/* Arguments of each function: half over its usual range, half spread over
   its whole domain, subnormals and huge values included. */
struct elementary_bits_case {
  const char* name;
  double (*function)(double);
  double lo, hi;            /* the usual range */
  int spread_lo, spread_hi; /* binades of the spread half */
  int signed_spread;
  uint64_t digest; /* FNV-1a of the results' bits, little-endian */
};

/* clang-format off */
static const struct elementary_bits_case ELEMENTARY_BITS_CASES[ELEMENTARY_BITS_FUNCTIONS] = {
  { "sin",   elementary_sin,      -100, 100, -1074, 1024, 1, 0x48C573A568BE45ACu },
  { "cos",   elementary_cos,      -100, 100, -1074, 1024, 1, 0x6D1979460EA462E0u },
  { "tan",   elementary_tan,      -100, 100, -1074, 1024, 1, 0xA8423BC0477AFD86u },
  { "asin",  elementary_asin,     -1, 1, -1074, 0, 1, 0xDF6BBD1B352CE212u },
  { "acos",  elementary_acos,     -1, 1, -1074, 0, 1, 0xF37B8E3A7D46882Au },
  { "atan",  elementary_atan,     -20, 20, -1074, 1024, 1, 0x3C07C77C93B4EBECu },
  { "sinh",  elementary_sinh,     -30, 30, -1074, 10, 1, 0x5EA34BAE4ACE5F2Fu },
  { "cosh",  elementary_cosh,     -30, 30, -1074, 10, 1, 0x65308E7452FBAD17u },
  { "tanh",  elementary_tanh,     -10, 10, -1074, 6, 1, 0xA7CF3337D60AF2EDu },
  { "exp",   elementary_exp,      -745, 709.7, -1074, 10, 1, 0xDA8B0858C115D416u },
  { "log",   elementary_log,      0.25, 4, -1074, 1024, 0, 0xAB69871736CC3F81u },
  { "log10", elementary_log10,    0.25, 4, -1074, 1024, 0, 0x0639215E6CC7F453u },
  { "pow",   elementary_bits_pow, 0, 30, -40, 40, 0, 0x32A515FF17F7D2E2u },
};
/* clang-format on */

/* The i-th argument of the sequence that g draws for f. */
static inline double elementary_bits_argument(
    const struct elementary_bits_case* f, struct elementary_bits_generator* g,
    int i) {
  return i % 2 == 0 ? elementary_bits_uniform(g, f->lo, f->hi)
                    : elementary_bits_spread(g, f->spread_lo, f->spread_hi,
                                             f->signed_spread);
}

static inline uint64_t elementary_bits_of(double y) {
  uint64_t bits;
  memcpy(&bits, &y, sizeof bits);
  return bits;
}

/* Every sequence starts from this seed. */
static inline struct elementary_bits_generator elementary_bits_start(void) {
  struct elementary_bits_generator g = { 0x6B75727665780000u };
  return g;
}

/* The digest of f's results over its sequence. */
static inline uint64_t elementary_bits_digest(
    const struct elementary_bits_case* f) {
  struct elementary_bits_generator g = elementary_bits_start();
  uint64_t digest = 0xCBF29CE484222325u;
  for (int i = 0; i < ELEMENTARY_BITS_ARGUMENTS; ++i) {
    uint64_t bits =
        elementary_bits_of(f->function(elementary_bits_argument(f, &g, i)));
    for (int byte = 0; byte < 8; ++byte) {
      digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001B3u;
    }
  }
  return digest;
}

#endif

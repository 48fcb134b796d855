/* The configure step's check of a glibc source (cmake/glibc_math.cmake):
   built with the functions compiled from it, as kurvex compiles them, it
   writes one line per function, "<name> <digest> <pinned digest>", and
   ends with status 0 when every digest is the pinned one, 1 when not. */
#include <inttypes.h>
#include <stdio.h>

#include "tests/elementary_bits.h"

int main(void) {
  int differing = 0;
  for (int i = 0; i < ELEMENTARY_BITS_FUNCTIONS; ++i) {
    const struct elementary_bits_case* f = &ELEMENTARY_BITS_CASES[i];
    uint64_t digest = elementary_bits_digest(f);
    printf("%s 0x%016" PRIX64 " 0x%016" PRIX64 "\n", f->name, digest,
           f->digest);
    if (digest != f->digest) {
      ++differing;
    }
  }
  return differing == 0 ? 0 : 1;
}

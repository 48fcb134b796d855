// Hit counters of the block shortcuts. In the tests' build of this module
// (KURVEX_HIT_COUNTERS defined) every shortcut of the block path, and each
// boundary case it must take, counts the times this thread took it, so
// that a test can tell that each one still runs: a test of a shortcut that
// had become dead would still pass on the slower path. In every other
// build they are nothing at all.
#pragma once

#include "expr/tokens.h"

enum hit_point : int {
  // The block program: a short block (its points past n repeat the last),
  // a repeated operation done once, numbers of the same bits in one row.
  HIT_SHORT_BLOCK,
  HIT_SHARED_STEP,
  HIT_SHARED_NUMBER,
  // '+' and '*' whose left operand holds no NaN, computed plainly; whose
  // left operand may hold one, computed plainly and found to hold none;
  // and found to hold one, so computed again with the left-NaN rule.
  HIT_ADD_PLAIN,
  HIT_ADD_CHECKED,
  HIT_ADD_REDONE,
  HIT_MULTIPLY_PLAIN,
  HIT_MULTIPLY_CHECKED,
  HIT_MULTIPLY_REDONE,
  // The bit-range test of a block: a range whose ends differ by the sign
  // (EXP's), and an argument exactly on the lowest bits or the highest
  // bits inside the range.
  HIT_RANGE_OF_EACH_SIGN,
  HIT_RANGE_AT_LOW_EDGE,
  HIT_RANGE_AT_HIGH_EDGE,
  // A power with a whole constant exponent from 2 to 8: the direct path
  // for the block (one counter per exponent, and one for a negative
  // exponent), or point by point.
  HIT_DIRECT_POWER_2,
  HIT_DIRECT_POWER_8 = HIT_DIRECT_POWER_2 + 6,
  HIT_DIRECT_POWER_NEGATIVE,
  HIT_DIRECT_POWER_EACH_POINT,
  // A power with a fractional constant exponent: one library call per
  // point, or point by point.
  HIT_FRACTIONAL_POWER_LIBRARY,
  HIT_FRACTIONAL_POWER_EACH_POINT,
  // A function in its common case over the block (entry f of
  // FUNCTION_ROWS at HIT_COMMON_CASE + f), and point by point
  // (HIT_EACH_POINT + f).
  HIT_COMMON_CASE,
  HIT_EACH_POINT = HIT_COMMON_CASE + FUNCTION_COUNT,
  HIT_COUNT = HIT_EACH_POINT + FUNCTION_COUNT,
};

#if defined(KURVEX_HIT_COUNTERS)

inline constexpr bool HIT_COUNTERS = true;

// This thread's counts, by hit_point.
extern thread_local unsigned long hit_counts[HIT_COUNT];

inline void count_hit(int point) {
  ++hit_counts[point];
}

// Counts the point when the condition holds (a boundary case taken).
inline void count_hit_if(int point, bool condition) {
  hit_counts[point] += condition ? 1 : 0;
}

#else

inline constexpr bool HIT_COUNTERS = false;

inline void count_hit(int) {}

inline void count_hit_if(int, bool) {}

#endif

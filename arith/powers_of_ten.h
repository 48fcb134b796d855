// The powers of ten of the whole program, one table: 10^n for every n
// whose power is a non-zero finite double, each the double nearest the
// exact power (the decimal conversion of "1e<n>" gives the same bits;
// repeated multiplication would not). Made by tools/make_ten_table.py.
// 10^0 to 10^22 are the powers a double holds exactly.
#pragma once

#include <iterator>

// Below this exponent the power of ten rounds to zero.
inline constexpr int TEN_LOWEST_NONZERO = -323;
// From here up the power of ten no longer fits a double.
inline constexpr int TEN_FIRST_OVERFLOW = 309;
// The largest power of ten a double holds exactly.
inline constexpr int TEN_LARGEST_EXACT = 22;

inline constexpr double POWERS_OF_TEN[] = {
#include "arith/ten_table.inc"
};
static_assert(std::size(POWERS_OF_TEN) ==
                  TEN_FIRST_OVERFLOW - TEN_LOWEST_NONZERO,
              "one power for every exponent from -323 to 308");

// Beside each normal power d of 10^n (n from TEN_LOWEST_NORMAL on), what
// it lacks of the exact power, relative to it: (10^n - d) / d as the
// nearest double, so that d * (1 + r) is 10^n to about 106 bits.
inline constexpr int TEN_LOWEST_NORMAL = -307;
inline constexpr double POWER_OF_TEN_REMAINDERS[] = {
#include "arith/ten_remainder_table.inc"
};
static_assert(std::size(POWER_OF_TEN_REMAINDERS) ==
                  TEN_FIRST_OVERFLOW - TEN_LOWEST_NORMAL,
              "one remainder for every exponent from -307 to 308");

// 10^n for n from TEN_LOWEST_NONZERO to TEN_FIRST_OVERFLOW - 1.
constexpr double power_of_ten_double(int n) {
  return POWERS_OF_TEN[n - TEN_LOWEST_NONZERO];
}

// The remainder of 10^n, for n from TEN_LOWEST_NORMAL on.
constexpr double power_of_ten_remainder(int n) {
  return POWER_OF_TEN_REMAINDERS[n - TEN_LOWEST_NORMAL];
}

// Number field of the data file: a double in exponent notation with eleven
// significant digits, or one of four words for the values that are not
// finite.
#include "driver/driver.h"

#include <charconv>
#include <cstring>

#include "arith/arith.h"

// Digits after the point: eleven significant digits in all.
static constexpr int FRACTION_DIGITS = 10;

std::size_t format_number_field(double value, char* out) {
  if (is_non_finite(value)) {
    bool negative = sign_bit_set(value);
    const char* word = is_nan(value) ? (negative ? "-NAN" : "+NAN")
                                     : (negative ? "-INF" : "+INF");
    std::memcpy(out, word, 4);
    return 4;
  }
  // to_chars rounds the exact binary value correctly, ties to even, keeps
  // the sign of -0 and writes at least two exponent digits: the field's own
  // layout.
  std::to_chars_result result =
      std::to_chars(out, out + NUMBER_FIELD_MAX, value,
                    std::chars_format::scientific, FRACTION_DIGITS);
  return static_cast<std::size_t>(result.ptr - out);
}

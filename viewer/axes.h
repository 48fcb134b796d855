// zep's axes: the shown ranges, their ticks and labels, each in doubles
// times a power of two (scale.cc).
#pragma once

#include <cstdint>

#include "viewer/reading.h"

// The shown range and its ticks, as doubles times 2^scale: the scale puts
// the largest value of the data near 1, so that no span or step of doubles
// from anywhere in their range (subnormals to the largest finite value)
// overflows or loses bits, and every operation is one IEEE rounding of
// doubles, the same on every processor.
struct axis {
  double low = 0, high = 1;     // the shown range
  double step = 1;              // distance of two ticks
  int scale = 0;                // low, high and step are values * 2^scale
  std::int64_t first_tick = 0;  // ticks are first_tick * step, ...
  int tick_count = 0;
  int decimals = 0;  // digits after the point in every label of the axis
  bool exponent_form = false;
  // What the caller asks for, read by the choice: a logarithmic axis (its
  // values are decimal logarithms, its ticks powers of ten, a step a
  // whole number of decades), and fixed ends (in the picture's values,
  // not scaled).
  bool log = false;
  bool low_fixed = false;
  bool high_fixed = false;
  double fixed_low = 0;
  double fixed_high = 0;
  // On a logarithmic axis: ticks at 1, 2 and 5 times each power of ten,
  // first_tick counting them (three a decade) instead of steps.
  bool log_minor = false;
};

// y: the robust range of the summary, about `labels` ticks, extended to
// tick boundaries.
// A fixed end is the range's end; on a logarithmic axis the ticks are
// powers of ten, with 2 and 5 between where the range is less than about
// `labels` decades.
void choose_y_axis(const data_summary& summary, int labels, axis* y);
// y for a canvas of rows (dots_per_row dots each, the range from the top
// dot to the bottom dot): 2 to `labels` ticks (3 or more where the rows
// allow), each on the top dot of a row and the same number of rows apart,
// a nice step; the range is a whole number of rows, not tick boundaries,
// and among such layouts the data fills the most rows. A logarithmic axis
// or a fixed end takes choose_y_axis's ticks instead.
void choose_y_axis_for_rows(const data_summary& summary, int labels, int rows,
                            int dots_per_row, axis* y);
// x: min..max of the finite x (or the fixed ends) over `extent` units;
// ticks at least min_gap
// units apart, and labels (char_width units a character) that fit between
// them with a character to spare.
void choose_x_axis(const data_summary& summary, double extent, double min_gap,
                   double char_width, axis* x);
// The axes as the rules ask for them (logarithmic, fixed ends), before
// their choice.
void requested_axes(const value_rules& rules, axis* x, axis* y);
double tick_value(const axis& a, int index);
// A value of the data in the axis's units (times 2^scale).
double scaled_value(const axis& a, double value);
// Where a tick stands in the shown range: 0 at low, 1 at high.
double tick_share(const axis& a, int index);
// The label of a tick, NUL-terminated; returns its length.
int format_tick(const axis& a, int index, char* out, int size);
int widest_tick_label(const axis& a);

// Axis ranges, "nice" tick steps (1, 2 or 5 times a power of ten) and tick
// labels. Everything here is in long double: its range holds any sum or
// difference of doubles, so no span can overflow.
#include <cmath>
#include <cstdio>

#include "viewer/viewer.h"

// A range narrower than this fraction of its magnitude is widened to it:
// the data file's numbers have eleven digits, so nothing finer is real, and
// tick indices stay small integers.
static constexpr long double NARROWEST_RELATIVE_SPAN = 1e-9L;
// When the whole y span is more than this many times the 5..95 % span, the
// picture shows the core with a margin of half its span on each side.
static constexpr long double OUTLIER_RATIO = 10;
static constexpr long double CORE_MARGIN = 0.5L;

// Labels in plain decimals between these magnitudes, exponent form outside.
static constexpr long double LARGEST_PLAIN = 1e6L;
static constexpr long double SMALLEST_PLAIN = 1e-3L;

static long double magnitude(long double v) {
  return v < 0 ? -v : v;
}

// Widens [*low, *high] when it is empty or narrower than its values allow.
static void widen(long double* low, long double* high) {
  long double middle = (*low + *high) / 2;
  long double least = magnitude(middle) * NARROWEST_RELATIVE_SPAN;
  if (*high - *low >= least && *high > *low) {
    return;
  }
  long double half = middle == 0 ? 1 : magnitude(middle) / 10;
  *low = middle - half;
  *high = middle + half;
}

// Slack for the rounding of the decimal steps' binary values.
static constexpr long double SLACK = 1e-9L;

// The smallest nice step not below raw.
static long double nice_step(long double raw) {
  long double power = powl(10, floorl(log10l(raw) + SLACK));
  long double fraction = raw / power;
  if (fraction <= 1 + SLACK) {
    return power;
  }
  if (fraction <= 2 + SLACK) {
    return 2 * power;
  }
  if (fraction <= 5 + SLACK) {
    return 5 * power;
  }
  return 10 * power;
}

// The next nice step above a nice step.
static long double next_nice_step(long double step) {
  long double power = powl(10, floorl(log10l(step) + SLACK));
  long double fraction = step / power;
  return fraction < 1.5L ? 2 * power : fraction < 3 ? 5 * power : 10 * power;
}

// Label precision: one for the whole axis, enough to tell ticks apart.
static void choose_label_form(axis* a) {
  long double largest = magnitude(a->low) > magnitude(a->high)
                            ? magnitude(a->low)
                            : magnitude(a->high);
  long double step_exponent = floorl(log10l(a->step) + SLACK);
  a->exponent_form = largest >= LARGEST_PLAIN || largest < SMALLEST_PLAIN;
  if (a->exponent_form) {
    long double lead = floorl(log10l(largest) + SLACK);
    long double digits = lead - step_exponent;
    a->decimals = digits < 0 ? 0 : digits > 10 ? 10 : static_cast<int>(digits);
  } else {
    a->decimals = step_exponent >= 0 ? 0 : static_cast<int>(-step_exponent);
  }
}

// Ticks of the step inside [low, high].
static void place_ticks(axis* a) {
  auto first = static_cast<std::int64_t>(ceill(a->low / a->step - SLACK));
  auto last = static_cast<std::int64_t>(floorl(a->high / a->step + SLACK));
  a->first_tick = first;
  a->tick_count = last >= first ? static_cast<int>(last - first + 1) : 0;
}

// The y values to show: every finite y, or the core with its margins when
// outliers would squash it; never narrower than eleven digits resolve.
static void data_y_range(const data_summary& summary, long double* low_out,
                         long double* high_out) {
  long double low = summary.y_min;
  long double high = summary.y_max;
  long double core_low = summary.y_core_low;
  long double core_high = summary.y_core_high;
  long double core = core_high - core_low;
  if (core > 0 && high - low > OUTLIER_RATIO * core) {
    long double margin = CORE_MARGIN * core;
    low = core_low - margin > low ? core_low - margin : low;
    high = core_high + margin < high ? core_high + margin : high;
  }
  widen(&low, &high);
  *low_out = low;
  *high_out = high;
}

void choose_y_axis(const data_summary& summary, int labels, axis* y) {
  long double low = 0;
  long double high = 0;
  data_y_range(summary, &low, &high);
  long double step = nice_step((high - low) / (labels > 2 ? labels - 1 : 1));
  // Extend to tick boundaries; the step is then checked again, since the
  // extension can add a tick.
  for (;;) {
    long double extended_low = floorl(low / step + SLACK) * step;
    long double extended_high = ceill(high / step - SLACK) * step;
    if ((extended_high - extended_low) / step <= labels || labels < 3) {
      // A value within the slack of a tick stays inside the range.
      low = extended_low < low ? extended_low : low;
      high = extended_high > high ? extended_high : high;
      break;
    }
    step = next_nice_step(step);
  }
  y->low = low;
  y->high = high;
  y->step = step;
  place_ticks(y);
  choose_label_form(y);
}

// Beyond this a row index is not kept as a whole number.
static constexpr long double WHOLE_LIMIT = 1e15L;

// One way to lay the y axis over the rows: a step, the rows between two
// ticks, and the top dot's value in units of step / rows_per_step.
struct row_layout {
  long double step = 0;
  int rows_per_step = 0;
  long double top = 0;  // a whole number
  int tick_count = 0;
  long double off_centre = 0;
};

// The best layout with at least least_ticks ticks (none found: step 0).
// Best: the data fills the most rows, then more ticks, then the data sits
// nearest the middle.
static row_layout best_row_layout(long double low, long double high,
                                  int labels, int rows, int dots_per_row,
                                  int least_ticks) {
  // From the top dot to the bottom dot, in rows.
  long double height = rows - 1.0L / dots_per_row;
  row_layout best;
  long double best_row_value = 0;
  long double step = nice_step((high - low) / height);
  for (int tries = 0; tries < 16; ++tries, step = next_nice_step(step)) {
    if (best.step != 0 && step / (rows - 1) > best_row_value) {
      break;  // every later layout spreads the data over fewer rows
    }
    for (int k = 1; k < rows; ++k) {
      long double row_value = step / k;
      // The top dot at top * row_value, at or above high; the bottom dot
      // at (top - height) * row_value, at or below low.
      long double top_least = ceill(high / row_value - SLACK);
      long double top_most = floorl(low / row_value + height + SLACK);
      // The widening keeps the span above a billionth of the values, so
      // these are far inside 64 bits; the test keeps a cast from overflowing.
      if (!(top_least > -WHOLE_LIMIT && top_most < WHOLE_LIMIT)) {
        continue;
      }
      auto last_top = static_cast<long long>(top_most);
      for (auto whole_top = static_cast<long long>(top_least);
           whole_top <= last_top; ++whole_top) {
        auto top = static_cast<long double>(whole_top);
        // The ticks are the rows top - j * k, j whole: the first of them
        // is top mod k rows down.
        int first_row = static_cast<int>(((whole_top % k) + k) % k);
        int ticks = (rows - 1 - first_row) / k + 1;
        if (ticks < least_ticks || ticks > labels) {
          continue;
        }
        long double above = top * row_value - high;
        long double below = low - (top - height) * row_value;
        long double off_centre = above > below ? above - below : below - above;
        bool better =
            best.step == 0 || row_value < best_row_value * (1 - SLACK) ||
            (row_value <= best_row_value * (1 + SLACK) &&
             (ticks > best.tick_count ||
              (ticks == best.tick_count && off_centre < best.off_centre)));
        if (better) {
          best.step = step;
          best.rows_per_step = k;
          best.top = top;
          best.tick_count = ticks;
          best.off_centre = off_centre;
          best_row_value = row_value;
        }
      }
    }
  }
  return best;
}

void choose_y_axis_for_rows(const data_summary& summary, int labels, int rows,
                            int dots_per_row, axis* y) {
  long double low = 0;
  long double high = 0;
  data_y_range(summary, &low, &high);
  row_layout layout;
  if (rows >= 2 && labels >= 2) {
    layout = best_row_layout(low, high, labels, rows, dots_per_row,
                             labels >= 3 ? 3 : 2);
    if (layout.step == 0) {
      layout = best_row_layout(low, high, labels, rows, dots_per_row, 2);
    }
  }
  if (layout.step == 0) {
    choose_y_axis(summary, labels, y);
    return;
  }
  long double row_value = layout.step / layout.rows_per_step;
  long double height = rows - 1.0L / dots_per_row;
  long double top = layout.top * row_value;
  long double bottom = (layout.top - height) * row_value;
  // A value within the slack of the top or bottom dot stays inside.
  y->high = top > high ? top : high;
  y->low = bottom < low ? bottom : low;
  y->step = layout.step;
  place_ticks(y);
  choose_label_form(y);
}

void choose_x_axis(const data_summary& summary, long double extent,
                   long double min_gap, long double char_width, axis* x) {
  long double low = summary.x_min;
  long double high = summary.x_max;
  widen(&low, &high);
  x->low = low;
  x->high = high;
  // The step whose ticks are at least min_gap apart and whose labels fit
  // between two ticks with a blank to spare.
  long double step = nice_step((high - low) * min_gap / extent);
  for (int tries = 0; tries < 8; ++tries) {
    x->step = step;
    place_ticks(x);
    choose_label_form(x);
    long double gap = step / (high - low) * extent;
    if (gap >= (widest_tick_label(*x) + 1) * char_width || extent < min_gap) {
      break;
    }
    step = next_nice_step(step);
  }
}

long double tick_value(const axis& a, int index) {
  return static_cast<long double>(a.first_tick + index) * a.step;
}

long double tick_share(const axis& a, int index) {
  return (tick_value(a, index) - a.low) / (a.high - a.low);
}

int format_tick(const axis& a, int index, char* out, int size) {
  long double value = tick_value(a, index);
  if (value == 0) {
    value = 0;  // never "-0"
  }
  int length =
      std::snprintf(out, static_cast<std::size_t>(size),
                    a.exponent_form ? "%.*Le" : "%.*Lf", a.decimals, value);
  return length < size ? length : size - 1;
}

int widest_tick_label(const axis& a) {
  int widest = 0;
  char label[64];
  for (int i = 0; i < a.tick_count; ++i) {
    int length = format_tick(a, i, label, sizeof label);
    widest = length > widest ? length : widest;
  }
  return widest;
}

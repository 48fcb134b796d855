// Axis ranges, "nice" tick steps (1, 2 or 5 times a power of ten) and tick
// labels. Each axis works in doubles times a power of two (its scale) that
// brings the largest value of the data near 1: scaling by a power of two is
// exact, so the picture is that of the values themselves, no span or step
// can overflow, subnormal data keeps its bits, and every result is one IEEE
// rounding of doubles, the same on every processor. The powers of ten are
// products of exactly held ones, not the math library's, for the same
// reason.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "arith/powers_of_ten.h"
#include "viewer/axes.h"

// A range narrower than this fraction of its magnitude is widened to it:
// the data file's numbers have eleven digits, so nothing finer is real, and
// tick indices stay small integers.
static constexpr double NARROWEST_RELATIVE_SPAN = 1e-9;
// When the whole y span is more than this many times the 5..95 % span, the
// picture shows the core with a margin of half its span on each side.
static constexpr double OUTLIER_RATIO = 10;
static constexpr double CORE_MARGIN = 0.5;

// Labels in plain decimals between these magnitudes (as decimal exponents:
// 1e6 and 1e-3), exponent form outside.
static constexpr int LARGEST_PLAIN_EXPONENT = 6;
static constexpr int SMALLEST_PLAIN_EXPONENT = -3;

static double magnitude(double v) {
  return v < 0 ? -v : v;
}

// The scale that brings the larger magnitude of two finite doubles into
// [1, 2); 0 for zeros.
static int scale_for(double a, double b) {
  double largest = magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
  return largest == 0 ? 0 : -std::ilogb(largest);
}

double scaled_value(const axis& a, double value) {
  return std::ldexp(value, a.scale);
}

// 10^n times 2^scale, for the decimal exponents of doubles (about -340 to
// 310). 10^22 is the largest power of ten a double holds exactly; larger
// powers are products of it, each renormalized so nothing overflows.
static double power_of_ten(int n, int scale) {
  int count = n < 0 ? -n : n;
  double fraction = 1;
  int exponent = scale;
  for (;;) {
    int part = count < TEN_LARGEST_EXACT ? count : TEN_LARGEST_EXACT;
    fraction = n < 0 ? fraction / power_of_ten_double(part)
                     : fraction * power_of_ten_double(part);
    int binary = 0;
    fraction = std::frexp(fraction, &binary);
    exponent += binary;
    count -= part;
    if (count == 0) {
      break;
    }
  }
  return std::ldexp(fraction, exponent);
}

// Slack for the rounding of the decimal steps' binary values.
static constexpr double SLACK = 1e-9;

// The decimal exponent of a positive value in units of 2^-scale: the
// largest n with 10^n at most the value (within the slack).
static int decimal_exponent(double v, int scale) {
  // log10(2) rounds the estimate; the comparisons then settle it.
  int n = static_cast<int>(
      std::floor((std::ilogb(v) - scale) * 0.30102999566398120));
  double roomy = v * (1 + SLACK);
  while (power_of_ten(n + 1, scale) <= roomy) {
    ++n;
  }
  while (power_of_ten(n, scale) > roomy) {
    --n;
  }
  return n;
}

// Widens [*low, *high] when it is empty or narrower than its values allow.
static void widen(double* low, double* high, int scale) {
  double middle = (*low + *high) / 2;
  double least = magnitude(middle) * NARROWEST_RELATIVE_SPAN;
  if (*high - *low >= least && *high > *low) {
    return;
  }
  // 1 of the values (all are zero, so the scale is 0) or a tenth of them.
  double half = middle == 0 ? std::ldexp(1.0, scale) : magnitude(middle) / 10;
  *low = middle - half;
  *high = middle + half;
}

// The smallest nice step not below raw.
static double nice_step(double raw, int scale) {
  double power = power_of_ten(decimal_exponent(raw, scale), scale);
  double fraction = raw / power;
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
static double next_nice_step(double step, int scale) {
  double power = power_of_ten(decimal_exponent(step, scale), scale);
  double fraction = step / power;
  return fraction < 1.5 ? 2 * power : fraction < 3 ? 5 * power : 10 * power;
}

// Label precision: one for the whole axis, enough to tell ticks apart.
static void choose_label_form(axis* a) {
  double largest = magnitude(a->low) > magnitude(a->high) ? magnitude(a->low)
                                                          : magnitude(a->high);
  int step_exponent = decimal_exponent(a->step, a->scale);
  a->exponent_form =
      largest >= power_of_ten(LARGEST_PLAIN_EXPONENT, a->scale) ||
      largest < power_of_ten(SMALLEST_PLAIN_EXPONENT, a->scale);
  if (a->exponent_form) {
    int lead = largest > 0 ? decimal_exponent(largest, a->scale) : 0;
    int digits = lead - step_exponent;
    a->decimals = digits < 0 ? 0 : digits > 10 ? 10 : digits;
  } else {
    a->decimals = step_exponent >= 0 ? 0 : -step_exponent;
  }
}

// The 1-2-5 ticks of a logarithmic axis: n counts them, three a decade.
static constexpr double LOG10_OF_DIGIT[3] = { 0, 0.30102999566398120,
                                              0.69897000433601880 };
static constexpr int LOG_DIGIT[3] = { 1, 2, 5 };

// Which of 1, 2 and 5 tick n is (0, 1 or 2), and its decade.
static int digit_of(std::int64_t n) {
  auto digit = static_cast<int>(n % 3);
  return digit < 0 ? digit + 3 : digit;
}

static std::int64_t decade_of(std::int64_t n) {
  return (n - digit_of(n)) / 3;
}

// Tick n in the axis's units.
static double minor_tick(const axis& a, std::int64_t n) {
  return std::ldexp(
      static_cast<double>(decade_of(n)) + LOG10_OF_DIGIT[digit_of(n)], a.scale);
}

// The 1-2-5 ticks inside [low, high].
static void place_minor_ticks(axis* a) {
  double slack = std::ldexp(SLACK, a->scale);
  auto n =
      3 * static_cast<std::int64_t>(std::floor(std::ldexp(a->low, -a->scale))) -
      3;
  while (minor_tick(*a, n) < a->low - slack) {
    ++n;
  }
  std::int64_t last = n - 1;
  while (minor_tick(*a, last + 1) <= a->high + slack) {
    ++last;
  }
  a->first_tick = n;
  a->tick_count = static_cast<int>(last - n + 1);
}

// The decade and the digit (1, 2 or 5) of a tick of a logarithmic axis.
static void log_tick_parts(const axis& a, int index, std::int64_t* decade,
                           int* digit) {
  std::int64_t n = a.first_tick + index;
  if (a.log_minor) {
    *decade = decade_of(n);
    *digit = LOG_DIGIT[digit_of(n)];
    return;
  }
  *decade = n * std::llround(std::ldexp(a.step, -a.scale));
  *digit = 1;
}

// Plain labels from 0.001 to 500000, exponent form outside, one form an
// axis.
static void choose_log_label_form(axis* a) {
  a->decimals = 0;
  a->exponent_form = false;
  for (int i = 0; i < a->tick_count; ++i) {
    std::int64_t decade = 0;
    int digit = 1;
    log_tick_parts(*a, i, &decade, &digit);
    if (decade < SMALLEST_PLAIN_EXPONENT || decade >= LARGEST_PLAIN_EXPONENT) {
      a->exponent_form = true;
    }
  }
}

// Ticks of the step inside [low, high].
static void place_ticks(axis* a) {
  auto first = static_cast<std::int64_t>(std::ceil(a->low / a->step - SLACK));
  auto last = static_cast<std::int64_t>(std::floor(a->high / a->step + SLACK));
  a->first_tick = first;
  a->tick_count = last >= first ? static_cast<int>(last - first + 1) : 0;
}

// The y values to show: every finite y, or the core with its margins when
// outliers would squash it; never narrower than eleven digits resolve.
static void data_y_range(const data_summary& summary, int scale,
                         double* low_out, double* high_out) {
  double low = std::ldexp(summary.y_min, scale);
  double high = std::ldexp(summary.y_max, scale);
  double core_low = std::ldexp(summary.y_core_low, scale);
  double core_high = std::ldexp(summary.y_core_high, scale);
  double core = core_high - core_low;
  if (core > 0 && high - low > OUTLIER_RATIO * core) {
    double margin = CORE_MARGIN * core;
    low = core_low - margin > low ? core_low - margin : low;
    high = core_high + margin < high ? core_high + margin : high;
  }
  widen(&low, &high, scale);
  *low_out = low;
  *high_out = high;
}

// The range with the fixed ends of the request in place of the automatic
// ones (auto_low and auto_high, in units of 2^auto_scale): unchanged when
// no end is fixed. An automatic end that the data put beyond the fixed
// one is taken a fifth of the fixed end's magnitude (2 at zero) past it.
static void fix_ends(const axis& want, int auto_scale, double auto_low,
                     double auto_high, int* scale_out, double* low_out,
                     double* high_out) {
  if (!want.low_fixed && !want.high_fixed) {
    *scale_out = auto_scale;
    *low_out = auto_low;
    *high_out = auto_high;
    return;
  }
  // The automatic end was widened in its own scale: unscaled, beside a
  // fixed end, it can pass the largest double (data near 1.8e308). Both
  // ends are kept finite, so that every scale and step stays so.
  constexpr double LARGEST = 1.7976931348623157e308;
  double low =
      want.low_fixed ? want.fixed_low : std::ldexp(auto_low, -auto_scale);
  double high =
      want.high_fixed ? want.fixed_high : std::ldexp(auto_high, -auto_scale);
  if (!(high > low)) {
    double fixed = want.low_fixed ? low : high;
    double twice = fixed == 0 ? 2 : magnitude(fixed) / 5;
    high = want.low_fixed ? low + twice : high;
    low = want.low_fixed ? low : high - twice;
  }
  high = high > LARGEST ? LARGEST : high;
  low = low < -LARGEST ? -LARGEST : low;
  int scale = scale_for(low, high);
  *scale_out = scale;
  *low_out = std::ldexp(low, scale);
  *high_out = std::ldexp(high, scale);
  widen(low_out, high_out, scale);
}

// The 1-2-5 tick at or below v (within the slack), counted as n.
static std::int64_t minor_at_or_below(const axis& a, double v) {
  double slack = std::ldexp(SLACK, a.scale);
  auto n = 3 * static_cast<std::int64_t>(std::floor(std::ldexp(v, -a.scale)));
  while (minor_tick(a, n) > v + slack) {
    --n;
  }
  while (minor_tick(a, n + 1) <= v + slack) {
    ++n;
  }
  return n;
}

// The 1-2-5 ticks of a logarithmic y axis over [low, high], its automatic
// ends extended to ticks; false when that makes more than `labels` + 1.
static bool try_minor_y_ticks(int labels, double low, double high, axis* y) {
  double slack = std::ldexp(SLACK, y->scale);
  if (!y->low_fixed) {
    double below = minor_tick(*y, minor_at_or_below(*y, low));
    low = below < low ? below : low;
  }
  if (!y->high_fixed) {
    std::int64_t n = minor_at_or_below(*y, high - 2 * slack);
    double above = minor_tick(*y, n + 1);
    high = above > high ? above : high;
  }
  y->low = low;
  y->high = high;
  y->log_minor = true;
  place_minor_ticks(y);
  y->log_minor = y->tick_count <= labels + 1;
  return y->log_minor;
}

void choose_y_axis(const data_summary& summary, int labels, axis* y) {
  int data_scale = scale_for(summary.y_min, summary.y_max);
  double data_low = 0;
  double data_high = 0;
  data_y_range(summary, data_scale, &data_low, &data_high);
  int scale = 0;
  double low = 0;
  double high = 0;
  fix_ends(*y, data_scale, data_low, data_high, &scale, &low, &high);
  y->scale = scale;
  y->log_minor = false;
  double step =
      nice_step((high - low) / (labels > 2 ? labels - 1 : 1), scale);
  // A fixed end is not extended to a tick: where that leaves fewer than
  // three ticks inside, a finer step.
  if ((y->low_fixed || y->high_fixed) && labels > 2 &&
      std::floor(high / step + SLACK) - std::ceil(low / step - SLACK) < 2) {
    step = nice_step((high - low) / labels, scale);
  }
  double decade = std::ldexp(1.0, scale);
  if (y->log) {
    if (step < decade && try_minor_y_ticks(labels, low, high, y)) {
      choose_log_label_form(y);
      return;
    }
    step = step < decade ? decade : step;
  }
  // Extend the automatic ends to tick boundaries (on a logarithmic axis to
  // whole decades: a step of several decades would leave decades without
  // data at the ends); the step is then checked again, since the
  // extension can add a tick.
  for (;;) {
    double unit = y->log ? decade : step;
    double extended_low =
        y->low_fixed ? low : std::floor(low / unit + SLACK) * unit;
    double extended_high =
        y->high_fixed ? high : std::ceil(high / unit - SLACK) * unit;
    if ((extended_high - extended_low) / step <= labels || labels < 3) {
      // A value within the slack of a tick stays inside the range.
      low = extended_low < low ? extended_low : low;
      high = extended_high > high ? extended_high : high;
      break;
    }
    step = next_nice_step(step, scale);
  }
  y->low = low;
  y->high = high;
  y->step = step;
  place_ticks(y);
  if (y->log) {
    choose_log_label_form(y);
  } else {
    choose_label_form(y);
  }
}

// Beyond this a row index is not kept as a whole number.
static constexpr double WHOLE_LIMIT = 1e15;

// One way to lay the y axis over the rows: a step, the rows between two
// ticks, and the top dot's value in units of step / rows_per_step.
struct row_layout {
  double step = 0;
  int rows_per_step = 0;
  double top = 0;  // a whole number
  int tick_count = 0;
  double off_centre = 0;
};

// The best layout with at least least_ticks ticks (none found: step 0).
// Best: the data fills the most rows, then more ticks, then the data sits
// nearest the middle.
static row_layout best_row_layout(double low, double high, int scale,
                                  int labels, int rows, int dots_per_row,
                                  int least_ticks) {
  // From the top dot to the bottom dot, in rows.
  double height = rows - 1.0 / dots_per_row;
  row_layout best;
  double best_row_value = 0;
  double step = nice_step((high - low) / height, scale);
  for (int tries = 0; tries < 16;
       ++tries, step = next_nice_step(step, scale)) {
    if (best.step != 0 && step / (rows - 1) > best_row_value) {
      break;  // every later layout spreads the data over fewer rows
    }
    for (int k = 1; k < rows; ++k) {
      double row_value = step / k;
      // The top dot at top * row_value, at or above high; the bottom dot
      // at (top - height) * row_value, at or below low.
      double top_least = std::ceil(high / row_value - SLACK);
      double top_most = std::floor(low / row_value + height + SLACK);
      // The widening keeps the span above a billionth of the values, so
      // these are far inside 64 bits; the test keeps a cast from overflowing.
      if (!(top_least > -WHOLE_LIMIT && top_most < WHOLE_LIMIT)) {
        continue;
      }
      auto last_top = static_cast<long long>(top_most);
      for (auto whole_top = static_cast<long long>(top_least);
           whole_top <= last_top; ++whole_top) {
        auto top = static_cast<double>(whole_top);
        // The ticks are the rows top - j * k, j whole: the first of them
        // is top mod k rows down.
        int first_row = static_cast<int>(((whole_top % k) + k) % k);
        int ticks = (rows - 1 - first_row) / k + 1;
        if (ticks < least_ticks || ticks > labels) {
          continue;
        }
        double above = top * row_value - high;
        double below = low - (top - height) * row_value;
        double off_centre = above > below ? above - below : below - above;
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
  if (y->log || y->low_fixed || y->high_fixed) {
    choose_y_axis(summary, labels, y);
    return;
  }
  y->log_minor = false;
  int scale = scale_for(summary.y_min, summary.y_max);
  double low = 0;
  double high = 0;
  data_y_range(summary, scale, &low, &high);
  row_layout layout;
  if (rows >= 2 && labels >= 2) {
    layout = best_row_layout(low, high, scale, labels, rows, dots_per_row,
                             labels >= 3 ? 3 : 2);
    if (layout.step == 0) {
      layout =
          best_row_layout(low, high, scale, labels, rows, dots_per_row, 2);
    }
  }
  if (layout.step == 0) {
    choose_y_axis(summary, labels, y);
    return;
  }
  double row_value = layout.step / layout.rows_per_step;
  double height = rows - 1.0 / dots_per_row;
  double top = layout.top * row_value;
  double bottom = (layout.top - height) * row_value;
  // A value within the slack of the top or bottom dot stays inside.
  y->scale = scale;
  y->high = top > high ? top : high;
  y->low = bottom < low ? bottom : low;
  y->step = layout.step;
  place_ticks(y);
  choose_label_form(y);
}

void choose_x_axis(const data_summary& summary, double extent,
                   double min_gap, double char_width, axis* x) {
  int data_scale = scale_for(summary.x_min, summary.x_max);
  double data_low = std::ldexp(summary.x_min, data_scale);
  double data_high = std::ldexp(summary.x_max, data_scale);
  widen(&data_low, &data_high, data_scale);
  int scale = 0;
  double low = 0;
  double high = 0;
  fix_ends(*x, data_scale, data_low, data_high, &scale, &low, &high);
  x->scale = scale;
  x->low = low;
  x->high = high;
  x->log_minor = false;
  double step = nice_step((high - low) * min_gap / extent, scale);
  if (x->log) {
    // 1, 2 and 5 in each decade where their narrowest gap (1 to 2, 5 to
    // 10) takes min_gap and their labels fit; else whole decades.
    double decade = std::ldexp(1.0, scale);
    x->log_minor = true;
    place_minor_ticks(x);
    choose_log_label_form(x);
    double gap = LOG10_OF_DIGIT[1] * decade / (high - low) * extent;
    if (step < decade && gap >= min_gap &&
        gap >= (widest_tick_label(*x) + 1) * char_width) {
      return;
    }
    x->log_minor = false;
    step = step < decade ? decade : step;
  }
  // The step whose ticks are at least min_gap apart and whose labels fit
  // between two ticks with a blank to spare.
  for (int tries = 0; tries < 8; ++tries) {
    x->step = step;
    place_ticks(x);
    if (x->log) {
      choose_log_label_form(x);
    } else {
      choose_label_form(x);
    }
    double gap = step / (high - low) * extent;
    if (gap >= (widest_tick_label(*x) + 1) * char_width || extent < min_gap) {
      break;
    }
    step = next_nice_step(step, scale);
  }
}

void requested_axes(const value_rules& rules, axis* x, axis* y) {
  *x = axis{};
  *y = axis{};
  x->log = rules.log_x;
  x->low_fixed = rules.x_low_fixed;
  x->high_fixed = rules.x_high_fixed;
  x->fixed_low = rules.x_low;
  x->fixed_high = rules.x_high;
  y->log = rules.log_y;
  y->low_fixed = rules.y_low_fixed;
  y->high_fixed = rules.y_high_fixed;
  y->fixed_low = rules.y_low;
  y->fixed_high = rules.y_high;
}

double tick_value(const axis& a, int index) {
  if (a.log_minor) {
    return minor_tick(a, a.first_tick + index);
  }
  return static_cast<double>(a.first_tick + index) * a.step;
}

double tick_share(const axis& a, int index) {
  return (tick_value(a, index) - a.low) / (a.high - a.low);
}

// 10^decade times the digit, in plain decimals or as "De+XX".
static int format_log_tick(const axis& a, int index, char* out, int size) {
  std::int64_t decade = 0;
  int digit = 1;
  log_tick_parts(a, index, &decade, &digit);
  char text[400];
  int length = 0;
  if (a.exponent_form) {
    length = std::snprintf(
        text, sizeof text, "%de%c%02lld", digit, decade < 0 ? '-' : '+',
        static_cast<long long>(decade < 0 ? -decade : decade));
  } else if (decade >= 0) {
    text[length++] = static_cast<char>('0' + digit);
    for (std::int64_t i = 0; i < decade; ++i) {
      text[length++] = '0';
    }
  } else {
    text[length++] = '0';
    text[length++] = '.';
    for (std::int64_t i = 1; i < -decade; ++i) {
      text[length++] = '0';
    }
    text[length++] = static_cast<char>('0' + digit);
  }
  length = length < size ? length : size - 1;
  std::memcpy(out, text, static_cast<std::size_t>(length));
  out[length] = '\0';
  return length;
}

int format_tick(const axis& a, int index, char* out, int size) {
  if (a.log) {
    return format_log_tick(a, index, out, size);
  }
  // Unscaled in long double, whose range (the x87 format's on x86, quad
  // precision on aarch64) holds every tick exactly, a subnormal step's
  // ticks too; printf's conversion of it is exact.
  long double value = std::ldexp(
      static_cast<long double>(tick_value(a, index)), -a.scale);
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

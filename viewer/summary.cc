// The first pass over a data file: its counts and ranges, and its y
// values into a histogram whose buckets give the quantiles of y.
#include <cstring>
#include <initializer_list>

#include "arith/ieee.h"
#include "platform/elementary.h"
#include "viewer/reading.h"

// Histogram of y over the order of the doubles: a bucket is the sign, the
// exponent and the top four fraction bits, so its width is a sixteenth of
// its magnitude and its counts fit a fixed table.
static constexpr int BUCKET_SHIFT = 48;
static constexpr int BUCKET_COUNT = 1 << (64 - BUCKET_SHIFT);
static std::uint64_t histogram[BUCKET_COUNT];

static std::uint64_t order_key(double value) {
  std::uint64_t bits = bits_of(value);
  return (bits & SIGN_MASK) != 0 ? ~bits : bits | SIGN_MASK;
}

static double value_of_key(std::uint64_t key) {
  return double_of_bits((key & SIGN_MASK) != 0 ? key & ~SIGN_MASK : ~key);
}

// The bucket holding the value of the given rank (0 = smallest).
static int bucket_of_rank(std::uint64_t rank) {
  std::uint64_t below = 0;
  for (int b = 0; b < BUCKET_COUNT; ++b) {
    below += histogram[b];
    if (below > rank) {
      return b;
    }
  }
  return BUCKET_COUNT - 1;
}

void start_summaries() {
  // The table starts zero; only a second picture in one process clears it
  // (clearing it always would make all of it resident).
  static bool histogram_used = false;
  if (histogram_used) {
    std::memset(histogram, 0, sizeof histogram);
  }
  histogram_used = true;
}

// The y range of the finite points from the histogram's quantiles.
static void find_core(data_summary* summary) {
  if (summary->finite_points == 0) {
    return;
  }
  // The low quantile from its bucket's lower edge and the high one from
  // its bucket's upper edge: the core is never narrower than it is.
  std::uint64_t last = summary->finite_points - 1;
  std::uint64_t low_rank = last / 20;
  std::uint64_t high_rank = last - last / 20;
  auto low_bucket = static_cast<std::uint64_t>(bucket_of_rank(low_rank));
  auto high_bucket = static_cast<std::uint64_t>(bucket_of_rank(high_rank));
  double low = value_of_key(low_bucket << BUCKET_SHIFT);
  double high = value_of_key((high_bucket << BUCKET_SHIFT) |
                             ((std::uint64_t{ 1 } << BUCKET_SHIFT) - 1));
  summary->y_core_low = low > summary->y_min ? low : summary->y_min;
  summary->y_core_high = high < summary->y_max ? high : summary->y_max;
}

// A segment from (x0, y0) to (x1, y1) (picture values, y finite) that
// crosses the fixed x range: its y at both ends of the range count.
static void note_crossing(const value_rules& rules, double x0, double y0,
                          double x1, double y1, data_summary* summary) {
  for (double edge : { rules.x_low, rules.x_high }) {
    // In halves: no difference of two finite doubles overflows.
    double t = (edge / 2 - x0 / 2) / (x1 / 2 - x0 / 2);
    double y = 2 * (y0 / 2 + t * (y1 / 2 - y0 / 2));
    if (is_non_finite(y)) {
      continue;
    }
    bool first = summary->crossings == 0;
    ++summary->crossings;
    summary->crossing_y_min =
        first || y < summary->crossing_y_min ? y : summary->crossing_y_min;
    summary->crossing_y_max =
        first || y > summary->crossing_y_max ? y : summary->crossing_y_max;
  }
}

namespace {

// The point before, for the segments that cross a fixed x range (both ends
// fixed): its x as a picture value, its y as read (its picture value is
// needed only where one crosses).
struct crossing_watch {
  bool watched = false;
  bool have_previous = false;
  double previous_x = 0;
  double previous_y = 0;
};

}  // namespace

static bool is_refusal(line_kind kind) {
  return kind == LINE_MALFORMED || kind == LINE_TOO_LONG ||
         kind == LINE_READ_ERROR || kind == LINE_UNKNOWN_FIELD;
}

// Every finite X counts for the X range, so that the stretches where the
// table holds no value show as such.
static void count_x(double x, data_summary* summary) {
  bool first_x = !summary->have_x;
  summary->have_x = true;
  summary->x_min = first_x || x < summary->x_min ? x : summary->x_min;
  summary->x_max = first_x || x > summary->x_max ? x : summary->x_max;
}

// The segment from the point before to (x, y), where it crosses the fixed
// x range; (x, y) is then the point before.
static void watch_crossing(const value_rules& rules, double x, double y,
                           bool y_usable, crossing_watch* watch,
                           data_summary* summary) {
  double previous_x = watch->previous_x;
  if (watch->have_previous && y_usable &&
      ((previous_x < rules.x_low && x > rules.x_high) ||
       (previous_x > rules.x_high && x < rules.x_low))) {
    double previous_y = watch->previous_y;
    note_crossing(rules, previous_x,
                  rules.log_y ? elementary_log10(previous_y) : previous_y, x,
                  rules.log_y ? elementary_log10(y) : y, summary);
  }
  watch->have_previous = y_usable;
  watch->previous_x = x;
  watch->previous_y = y;
}

// A finite y (positive on a log axis) of a point whose x counted: into the
// y range and the quantiles where the point is inside a fixed x range
// (only those count for the y range).
static void count_y(const value_rules& rules, double x, double y,
                    data_summary* summary) {
  if ((rules.x_low_fixed && x < rules.x_low) ||
      (rules.x_high_fixed && x > rules.x_high)) {
    return;
  }
  y = rules.log_y ? elementary_log10(y) : y;
  if (summary->finite_points == 0) {
    summary->y_min = summary->y_max = y;
  }
  ++summary->finite_points;
  summary->y_min = y < summary->y_min ? y : summary->y_min;
  summary->y_max = y > summary->y_max ? y : summary->y_max;
  // -0 and +0 are one value here.
  ++histogram[order_key(y + 0.0) >> BUCKET_SHIFT];
}

line_kind summarize_data_file(const value_rules& rules, data_summary* summary) {
  *summary = data_summary{};
  double x = 0;
  double y = 0;
  line_kind kind;
  crossing_watch watch;
  watch.watched = rules.x_low_fixed && rules.x_high_fixed;
  while ((kind = next_data_line(&x, &y)) != LINE_END) {
    if (is_refusal(kind)) {
      return kind;
    }
    bool x_usable =
        kind == LINE_POINT && !is_non_finite(x) && !(rules.log_x && !(x > 0));
    if (!x_usable || is_nan(y)) {
      watch.have_previous = false;  // a blank line or a gap breaks the curve
      if (!x_usable) {
        continue;
      }
    }
    x = rules.log_x ? elementary_log10(x) : x;
    count_x(x, summary);
    // Not usable: a gap (NaN, or <= 0 on a log axis) or a point off the
    // scale (an infinity).
    bool y_usable = !is_non_finite(y) && !(rules.log_y && !(y > 0));
    if (watch.watched) {
      watch_crossing(rules, x, y, y_usable, &watch, summary);
    }
    if (y_usable) {
      count_y(rules, x, y, summary);
    }
  }
  summary->lines = data_line_number();
  return LINE_END;
}

void summarize_files(const data_summary* files, int count, data_summary* all) {
  *all = data_summary{};
  for (int i = 0; i < count; ++i) {
    const data_summary& file = files[i];
    if (file.have_x) {
      bool first = !all->have_x;
      all->have_x = true;
      all->x_min = first || file.x_min < all->x_min ? file.x_min : all->x_min;
      all->x_max = first || file.x_max > all->x_max ? file.x_max : all->x_max;
    }
    if (file.finite_points > 0) {
      bool first = all->finite_points == 0;
      all->y_min = first || file.y_min < all->y_min ? file.y_min : all->y_min;
      all->y_max = first || file.y_max > all->y_max ? file.y_max : all->y_max;
      all->finite_points += file.finite_points;
    }
    if (file.crossings > 0) {
      bool first = all->crossings == 0;
      all->crossing_y_min = first || file.crossing_y_min < all->crossing_y_min
                                ? file.crossing_y_min
                                : all->crossing_y_min;
      all->crossing_y_max = first || file.crossing_y_max > all->crossing_y_max
                                ? file.crossing_y_max
                                : all->crossing_y_max;
      all->crossings += file.crossings;
    }
  }
  if (all->finite_points == 0 && all->crossings > 0) {
    // No point in the x range, but segments across it: their y there.
    all->y_min = all->y_core_low = all->crossing_y_min;
    all->y_max = all->y_core_high = all->crossing_y_max;
  }
  find_core(all);
}

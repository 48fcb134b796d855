// The interactive view's arithmetic: zoom, pan and recentre a range of the
// picture's values. The values are first multiplied by the power of two
// that brings the largest of them near 1 (exact, as the axes do), so that
// no span, half span or doubled span of doubles from anywhere in their
// range overflows; each end is then one IEEE rounding of doubles, the same
// on every processor, and an end beyond the largest finite double is put
// on it with the span kept where that can be.
#include <cmath>

#include "viewer/interactive.h"

static constexpr double LARGEST = 1.7976931348623157e308;
// The narrowest span the axes keep (a billionth of the values: finer than
// the data file's eleven digits): no zoom goes below it.
static constexpr double NARROWEST_RELATIVE_SPAN = 1e-9;

static double magnitude(double v) {
  return v < 0 ? -v : v;
}

static int scale_of(double a, double b, double c) {
  double largest = magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
  largest = magnitude(c) > largest ? magnitude(c) : largest;
  return largest == 0 ? 0 : -std::ilogb(largest);
}

// A scaled range back in the values, kept within the finite doubles: an
// end beyond them goes on the largest one and the other end keeps the
// span (scaled, as it was before the move) (if the span itself is wider than
// that allows, the other end goes on the largest of the other sign).
static void unscale(double a, double b, double span, int scale, double* low,
                    double* high) {
  double new_low = std::ldexp(a, -scale);
  double new_high = std::ldexp(b, -scale);
  if (new_high > LARGEST) {
    new_high = LARGEST;
    new_low = std::ldexp(std::ldexp(LARGEST, scale) - span, -scale);
  } else if (new_low < -LARGEST) {
    new_low = -LARGEST;
    new_high = std::ldexp(std::ldexp(-LARGEST, scale) + span, -scale);
  }
  *low = new_low < -LARGEST ? -LARGEST : new_low;
  *high = new_high > LARGEST ? LARGEST : new_high;
}

static double within_doubles(double v) {
  return v > LARGEST ? LARGEST : v < -LARGEST ? -LARGEST : v;
}

// Whether a scaled range is one the axes show as it is.
static bool resolved(double a, double b) {
  double middle = a / 2 + b / 2;
  return b > a && b - a >= magnitude(middle) * NARROWEST_RELATIVE_SPAN;
}

// Takes the new range when it differs from the old one and is not empty.
static bool take(double new_low, double new_high, double* low, double* high) {
  if (!(new_low < new_high) || (new_low == *low && new_high == *high)) {
    return false;
  }
  *low = new_low;
  *high = new_high;
  return true;
}

bool zoom_range(double* low, double* high, double centre, bool in) {
  if (!(centre >= *low && centre <= *high)) {
    centre = *low / 2 + *high / 2;
  }
  int scale = scale_of(*low, *high, centre);
  double a = std::ldexp(*low, scale);
  double b = std::ldexp(*high, scale);
  double c = std::ldexp(centre, scale);
  double new_a = in ? c - (c - a) / 2 : c - (c - a) * 2;
  double new_b = in ? c + (b - c) / 2 : c + (b - c) * 2;
  if (in && !resolved(new_a, new_b)) {
    return false;
  }
  // Zooming out at the end of the doubles: that end stays on it.
  return take(within_doubles(std::ldexp(new_a, -scale)),
              within_doubles(std::ldexp(new_b, -scale)), low, high);
}

bool pan_range(double* low, double* high, int direction) {
  int scale = scale_of(*low, *high, 0);
  double a = std::ldexp(*low, scale);
  double b = std::ldexp(*high, scale);
  double half = (b - a) / 2;
  double shift = direction < 0 ? -half : half;
  double new_low = 0;
  double new_high = 0;
  unscale(a + shift, b + shift, b - a, scale, &new_low, &new_high);
  return take(new_low, new_high, low, high);
}

bool centre_range(double* low, double* high, double centre) {
  int scale = scale_of(*low, *high, centre);
  double a = std::ldexp(*low, scale);
  double b = std::ldexp(*high, scale);
  double c = std::ldexp(centre, scale);
  double half = (b - a) / 2;
  double new_low = 0;
  double new_high = 0;
  unscale(c - half, c + half, b - a, scale, &new_low, &new_high);
  return take(new_low, new_high, low, high);
}

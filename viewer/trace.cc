// The second pass: turns the points of the data file into the visible
// pieces of the curve. A gap or a blank line breaks the curve; a segment
// whose ends are both outside the y range is not drawn (but for one across
// a fixed x range, below); where y changes
// sign and jumps by more than the visible span, or by more than twice the
// span of the 5 % to 95 % core of y where |y| grows towards the jump from
// both sides (a pole, as of TAN(X) or 1/X, on a fine or a coarse table),
// the curve breaks; a segment with one end inside is cut at the frame;
// then what lies outside a fixed x range is cut off. A segment across the
// whole of a fixed x range (no point of it inside) is cut to that range
// first, then to the frame. A point that no drawn segment touches is drawn
// as a dot. On a logarithmic axis a value <= 0 is
// a gap, and the others are drawn by their logarithms.
#include <cmath>

#include "arith/ieee.h"
#include "platform/elementary.h"
#include "viewer/picture.h"

namespace {

struct traced_point {
  double x, y;    // in the plot area's units
  double value;   // y in the y axis's units
  bool inside_y;  // inside the y range
  bool inside;    // inside both ranges
  bool connected;
};

}  // namespace

static bool is_pole(double a, double b, double visible_span) {
  bool sign_change = (a < 0 && b > 0) || (a > 0 && b < 0);
  double jump = b - a;  // an infinity when it overflows: a pole
  return sign_change && (jump < 0 ? -jump : jump) > visible_span;
}

// Cuts the segment from the inside point a towards the outside point b at
// the frame edge b lies beyond. An infinite b gives the vertical limit.
static void cut_at_frame(const traced_point& a, traced_point* b,
                         double extent_y) {
  double edge = b->y < 0 ? 0 : extent_y;
  double t = (edge - a.y) / (b->y - a.y);
  // b beyond the edge by less than the format resolves: it is on it.
  t = t >= 0 && t <= 1 ? t : t > 1 ? 1 : 0;
  // (b->x may be infinite where a tiny x range makes far points so.)
  b->x = t == 0 ? a.x : a.x + t * (b->x - a.x);
  b->y = edge;
}

// Cuts the segment to the plot area's width; false when none of it is
// inside. Both ends are inside the height already, and are left as they
// are where they are inside the width.
static bool cut_to_width(traced_point* from, traced_point* to,
                         double extent_x) {
  if ((from->x < 0 && to->x < 0) || (from->x > extent_x && to->x > extent_x)) {
    return false;
  }
  traced_point a = *from;
  traced_point b = *to;
  traced_point* ends[2] = { from, to };
  for (traced_point* end : ends) {
    if (end->x < 0 || end->x > extent_x) {
      double edge = end->x < 0 ? 0 : extent_x;
      double t = (edge - a.x) / (b.x - a.x);
      end->y = a.y + t * (b.y - a.y);
      end->x = edge;
    }
  }
  return true;
}

// Whether a segment of finite ends runs from one side of the plot area's
// width to the other.
static bool spans_width(const traced_point& a, const traced_point& b,
                        double extent_x) {
  bool finite = !is_non_finite(a.y) && !is_non_finite(b.y) &&
                !is_non_finite(a.x) && !is_non_finite(b.x);
  return finite && ((a.x < 0 && b.x > extent_x) || (b.x < 0 && a.x > extent_x));
}

// 2^scale as a factor, where it is a normal double (else 0): a value
// times it is the bits ldexp gives, one IEEE rounding either way, and much
// cheaper.
static double scale_factor(int scale) {
  return scale >= -1022 && scale <= 1023 ? std::ldexp(1.0, scale) : 0;
}

static double scaled(const axis& a, double factor, double value) {
  return factor != 0 ? value * factor : scaled_value(a, value);
}

draw_outcome stopped_drawing(line_kind kind) {
  return kind == LINE_MALFORMED       ? DRAW_MALFORMED
         : kind == LINE_TOO_LONG      ? DRAW_TOO_LONG
         : kind == LINE_UNKNOWN_FIELD ? DRAW_UNKNOWN_FIELD
                                      : DRAW_READ_ERROR;
}

// Draws the segment between two points, cut at the frame and to the
// width, marking both connected when any of it is drawn.
static void draw_segment(traced_point* previous, traced_point* current,
                         const plot_target& target) {
  traced_point from = *previous;
  traced_point to = *current;
  if (!from.inside_y) {
    cut_at_frame(to, &from, target.extent_y);
  } else if (!to.inside_y) {
    cut_at_frame(from, &to, target.extent_y);
  }
  if (cut_to_width(&from, &to, target.extent_x)) {
    target.segment(from.x, from.y, to.x, to.y);
    previous->connected = current->connected = true;
  }
}

// A segment across the whole x range, both ends beyond it and off the y
// range: what lies over the x range may still be inside the frame, and is
// drawn, marking both ends connected.
static void draw_across_width(traced_point* previous, traced_point* current,
                              const plot_target& target) {
  traced_point from = *previous;
  traced_point to = *current;
  cut_to_width(&from, &to, target.extent_x);
  bool from_inside = from.y >= 0 && from.y <= target.extent_y;
  bool to_inside = to.y >= 0 && to.y <= target.extent_y;
  if (!from_inside && !to_inside) {
    return;
  }
  if (!from_inside) {
    cut_at_frame(to, &from, target.extent_y);
  } else if (!to_inside) {
    cut_at_frame(from, &to, target.extent_y);
  }
  target.segment(from.x, from.y, to.x, to.y);
  previous->connected = current->connected = true;
}

static double magnitude(double v) {
  return v < 0 ? -v : v;
}

// Whether |y| grows from `outer` to `inner` as it does towards a pole: the
// same sign, and at least twice the magnitude (beside a simple pole, as of
// 1/X, the nearer point of each side is more than twice the farther one,
// whatever the step).
static bool grows_towards(double outer, double inner) {
  bool same_sign = (outer < 0 && inner < 0) || (outer > 0 && inner > 0);
  return same_sign && magnitude(inner) >= 2 * magnitude(outer);
}

namespace {

// What the trace of one piece of the curve keeps from point to point.
struct piece_state {
  traced_point previous{};
  bool have_previous = false;
  // The value of the point before previous in the same piece.
  double before_value = 0;
  bool have_before = false;
  // A sign change beside which |y| grew towards it, held until the point
  // after it shows whether |y| falls again from there (a pole: no
  // segment) or not (the segment is drawn): from is its first point,
  // previous its second.
  bool pending = false;
  traced_point pending_from{};
};

// The scales and limits of the trace, the same for every point.
struct trace_frame {
  double x_scale = 0;
  double y_scale = 0;
  double x_factor = 0;
  double y_factor = 0;
  double visible_span = 0;
  // A jump that the points' 5 % to 95 % core does not come near: twice
  // its span.
  double core_jump = 0;
};

}  // namespace

// Settles the held segment: next_value is the value of the point after it
// (have_next: there is one in the piece).
static void settle(piece_state* piece, bool have_next, double next_value,
                   const plot_target& target) {
  if (!piece->pending) {
    return;
  }
  piece->pending = false;
  if (!(have_next && grows_towards(next_value, piece->previous.value))) {
    draw_segment(&piece->pending_from, &piece->previous, target);
  }
  if (piece->pending_from.inside && !piece->pending_from.connected) {
    target.dot(piece->pending_from.x, piece->pending_from.y);
  }
}

// The end of a piece (a blank line, a gap, the file's end): the held
// segment settled, a last point that no segment touches drawn as a dot.
static void end_piece(piece_state* piece, const plot_target& target) {
  settle(piece, false, 0, target);
  if (piece->have_previous && piece->previous.inside &&
      !piece->previous.connected) {
    target.dot(piece->previous.x, piece->previous.y);
  }
  piece->have_previous = piece->have_before = false;
}

// A point read, in the plot area's units and the y axis's.
static traced_point place_point(const value_rules& rules, const axis& x,
                                const axis& y, const trace_frame& frame,
                                double read_x, double read_y) {
  double value_x = scaled(x, frame.x_factor,
                          rules.log_x ? elementary_log10(read_x) : read_x);
  double value_y = scaled(y, frame.y_factor,
                          rules.log_y ? elementary_log10(read_y) : read_y);
  traced_point point{};
  point.x = (value_x - x.low) * frame.x_scale;
  point.y = (y.high - value_y) * frame.y_scale;
  point.value = value_y;
  point.inside_y = value_y >= y.low && value_y <= y.high;
  point.inside = point.inside_y && value_x >= x.low && value_x <= x.high;
  point.connected = false;
  return point;
}

// The segment from the piece's last point to `current`, which then
// becomes its last point. Values on a logarithmic y axis are all
// positive: no pole there. A sign change that jumps by more than the
// visible span is a pole; so is one that jumps by more than twice the
// core's span where |y| grows towards it from both sides (the side after
// it is known at the next point).
static void extend_piece(piece_state* piece, traced_point current, bool log_y,
                         const trace_frame& frame, const plot_target& target) {
  settle(piece, true, current.value, target);
  traced_point& previous = piece->previous;
  bool no_pole =
      log_y || !is_pole(previous.value, current.value, frame.visible_span);
  if (piece->have_previous && (previous.inside_y || current.inside_y) &&
      no_pole) {
    if (!log_y && piece->have_before &&
        is_pole(previous.value, current.value, frame.core_jump) &&
        grows_towards(piece->before_value, previous.value)) {
      piece->pending = true;
      piece->pending_from = previous;
    } else {
      draw_segment(&previous, &current, target);
    }
  }
  if (piece->have_previous && !previous.inside_y && !current.inside_y &&
      spans_width(previous, current, target.extent_x) && no_pole) {
    draw_across_width(&previous, &current, target);
  }
  if (!piece->pending && piece->have_previous && previous.inside &&
      !previous.connected) {
    target.dot(previous.x, previous.y);
  }
  piece->before_value = previous.value;
  piece->have_before = piece->have_previous;
  previous = current;
  piece->have_previous = true;
}

line_kind trace_data_file(std::uint64_t lines, const value_rules& rules,
                          const axis& x, const axis& y, const data_summary& all,
                          const plot_target& target, trace_counts* counts) {
  *counts = trace_counts{};
  trace_frame frame;
  frame.x_scale = target.extent_x / (x.high - x.low);
  frame.y_scale = target.extent_y / (y.high - y.low);
  frame.visible_span = y.high - y.low;
  frame.core_jump =
      2 * (scaled_value(y, all.y_core_high) - scaled_value(y, all.y_core_low));
  frame.x_factor = scale_factor(x.scale);
  frame.y_factor = scale_factor(y.scale);
  piece_state piece;
  double read_x = 0;
  double read_y = 0;
  line_kind kind = LINE_END;
  // The first pass counted the lines (comment lines included); a file that
  // grew since then is drawn as it was.
  while (data_line_number() < lines) {
    kind = next_data_line(&read_x, &read_y);
    if (data_line_number() > lines) {
      kind = LINE_END;  // a line the first pass did not see
    }
    if (kind != LINE_POINT && kind != LINE_BLANK) {
      break;
    }
    bool gap = kind == LINE_POINT && (is_non_finite(read_x) || is_nan(read_y) ||
                                      (rules.log_x && !(read_x > 0)) ||
                                      (rules.log_y && !(read_y > 0)));
    counts->gaps += gap ? 1 : 0;
    if (kind == LINE_BLANK || gap) {
      end_piece(&piece, target);
      continue;
    }
    traced_point current = place_point(rules, x, y, frame, read_x, read_y);
    counts->drawn += current.inside ? 1 : 0;
    counts->clipped += current.inside ? 0 : 1;
    extend_piece(&piece, current, rules.log_y, frame, target);
  }
  end_piece(&piece, target);
  return kind == LINE_POINT || kind == LINE_BLANK ? LINE_END : kind;
}

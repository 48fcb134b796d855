// The sweep: evaluates the three limit sections, then steps X from the
// lower limit towards the upper limit by repeated addition of the
// increment and writes one line per point.
#include "driver/driver.h"

#include "arith/arith.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "messages/messages.h"

// The end tolerance is the increment divided by this: it lets the upper
// limit itself be reached although the additions accumulate rounding.
static constexpr double END_TOLERANCE_DIVISOR = 10000.0;

// A limit is evaluated once, at X = 0, by the walk over its tokens.
static double evaluate_limit(section_index section) {
  section_program program = new_program(section);
  return evaluate_section(program, 0.0);
}

void write_table(const char* data_file_name, bool launch_wanted) {
  if (!open_data_file(data_file_name)) {
    refuse_with_text(MSG_CANNOT_OPEN, data_file_name);
  }
  double lower = evaluate_limit(SECTION_LOWER);
  double upper = evaluate_limit(SECTION_UPPER);
  double increment = evaluate_limit(SECTION_INCREMENT);
  require_ordered(increment);
  if (increment == 0.0) {
    refuse(MSG_ZERO_INCREMENT);
  }
  bool ascending = increment > 0.0;
  double end_value = upper + increment / END_TOLERANCE_DIVISOR;
  require_ordered(end_value);
  require_ordered(lower);
  // The formula's program: recorded at the first point, run at the others.
  section_program formula = new_program(SECTION_FORMULA);
  // No NaN can arise in X from here: adding infinities of opposite sign,
  // the only way, traps as an invalid operation.
  double x = lower;
  bool stalled = false;
  while (ascending ? x <= end_value : x >= end_value) {
    double y = evaluate_section(formula, x);
    append_data_line(x, y);
    double next = x + increment;
    if (next == x) {
      // The increment no longer moves X (below its resolution, or X is
      // infinite): the same line would repeat for ever.
      stalled = true;
      break;
    }
    x = next;
  }
  close_data_file();
  // A stalled table is complete only when X stands on the end value.
  if (stalled && x != end_value) {
    refuse(MSG_INCREMENT_TOO_SMALL);
  }
  if (launch_wanted) {
    launch_graph_program(data_file_name);
  }
}

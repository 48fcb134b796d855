// The run of zep's request: its files opened, both passes over them (or
// the interactive view), and what stops the run reported with its status.
#include "viewer/request.h"

#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "platform/elementary.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "viewer/interactive.h"
#include "viewer/picture.h"

static char report_bytes[8192];

output_buffer report_output(int fd) {
  return output_buffer{ report_bytes, sizeof report_bytes, 0, fd, false };
}

void put_message_line(output_buffer* out, message_id id) {
  put_string(out, message_bytes(id, selected_message_encoding(out->fd)));
  put_bytes(out, "\n", 1);
}

// A message line and, under it, the file name indented by four blanks.
int refuse_with_name(message_id id, const char* name) {
  output_buffer out = report_output(STANDARD_ERROR);
  put_message_line(&out, id);
  if (name != nullptr) {
    put_string(&out, "    ");
    put_terminal_name(&out, name, selected_message_encoding(out.fd));
    put_bytes(&out, "\n", 1);
  }
  flush_output(&out);
  return STATUS_REFUSED;
}

// Whether the start of a line shows three fields or more (split as the
// reader splits them) of which the first two are numbers: a line that
// --using could draw.
static bool shows_three_fields(const char* start, int length,
                               char separator) {
  int fields = 0;
  bool numbers = true;
  const char* p = start;
  const char* end = start + length;
  while (p != nullptr && p < end) {
    field_span field;
    p = next_field(p, end, separator, &field);
    double value = 0;
    numbers = numbers &&
              (fields >= 2 || read_number_field(field.begin, field.end, &value));
    ++fields;
  }
  return fields >= 3 && numbers;
}

// "line N of the data file" and what is wrong with it (after: the text
// after N), then the file name; for a line that is not two numbers, the
// start of the line after its number ("    N | text"), so that a message
// that went into a pipe instead of the table shows. Such a line with three
// fields or more, where --using was not given, is refused as one that
// needs --using.
static int refuse_line(message_id after, const char* name,
                       const view_request& request) {
  output_buffer out = report_output(STANDARD_ERROR);
  message_encoding encoding = selected_message_encoding(out.fd);
  int length = 0;
  bool cut = false;
  const char* start = after == MSG_ZEP_MALFORMED_AFTER
                          ? malformed_line_start(&length, &cut)
                          : nullptr;
  if (start != nullptr && !request.fields_given &&
      shows_three_fields(start, length, request.separator)) {
    after = MSG_ZEP_MANY_FIELDS_AFTER;
  }
  put_string(&out, message_bytes(MSG_ZEP_LINE_BEFORE, encoding));
  put_unsigned(&out, data_line_number());
  put_string(&out, message_bytes(after, encoding));
  put_string(&out, "\n    ");
  put_terminal_name(&out, name, encoding);
  put_bytes(&out, "\n", 1);
  if (start != nullptr) {
    put_string(&out, "    ");
    put_unsigned(&out, data_line_number());
    put_string(&out, " | ");
    put_terminal_bytes(&out, start, length, cut, encoding);
    put_bytes(&out, "\n", 1);
  }
  flush_output(&out);
  return STATUS_REFUSED;
}

static int within(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

// A positive whole number from the environment, or 0.
static int environment_number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return 0;
  }
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < 100000 ? static_cast<int>(value)
                                                     : 0;
}

void terminal_size(const view_request& request, int* columns, int* rows) {
  int width = request.width;
  int height = request.height;
  int window_columns = 0;
  int window_rows = 0;
  bool have_window =
      ::terminal_size(STANDARD_OUTPUT, &window_columns, &window_rows);
  if (width == 0) {
    width = environment_number("COLUMNS");
  }
  if (width == 0 && have_window) {
    width = window_columns;
  }
  if (height == 0) {
    height = environment_number("LINES");
    if (height == 0 && have_window) {
      height = window_rows;
    }
    height = height == 0 ? DEFAULT_ROWS : height - 1;
  }
  *columns =
      within(width == 0 ? DEFAULT_COLUMNS : width, MIN_COLUMNS, MAX_COLUMNS);
  *rows = within(height, MIN_ROWS, MAX_ROWS);
}

void svg_size(const view_request& request, int* width, int* height) {
  *width = within(request.width != 0 ? request.width : DEFAULT_SVG_WIDTH,
                  MIN_SVG_WIDTH, MAX_SVG_WIDTH);
  *height = within(request.height != 0 ? request.height : DEFAULT_SVG_HEIGHT,
                   MIN_SVG_HEIGHT, MAX_SVG_HEIGHT);
}

bool picture_to_standard_output(const view_request& request) {
  return request.svg_name == nullptr || std::strcmp(request.svg_name, "-") == 0;
}

// A refusal of the first pass over file `file`.
static int refuse_first_pass(line_kind kind, const char* name,
                             const view_request& request) {
  if (kind == LINE_MALFORMED) {
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name, request);
  }
  if (kind == LINE_TOO_LONG) {
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name, request);
  }
  if (kind == LINE_UNKNOWN_FIELD) {
    return refuse_with_name(MSG_ZEP_UNKNOWN_FIELD, name);
  }
  return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
}

// Whether the terminal picture is in colour: always, never, or (auto)
// where standard output is a terminal that takes colour and NO_COLOR is
// unset or empty.
bool terminal_colour(const view_request& request) {
  if (request.colour == COLOUR_NEVER) {
    return false;
  }
  if (request.colour == COLOUR_ALWAYS) {
    enable_colour_escapes(STANDARD_OUTPUT);
    return true;
  }
  const char* no_colour = std::getenv("NO_COLOR");
  return (no_colour == nullptr || *no_colour == '\0') &&
         is_terminal(STANDARD_OUTPUT) && enable_colour_escapes(STANDARD_OUTPUT);
}

static int report_outcome(const view_request& request, draw_outcome outcome,
                          int failed_file);

// Both passes over the open data files; returns the status.
static int draw_files(const view_request& request, const value_rules& rules) {
  static data_summary summaries[MAX_DATA_FILES];
  start_summaries();
  for (int i = 0; i < request.file_count; ++i) {
    const char* name = request.data_file_names[i];
    if (!rewind_plot_file(i)) {
      return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
    }
    line_kind first_pass = summarize_data_file(rules, &summaries[i]);
    if (first_pass != LINE_END) {
      return refuse_first_pass(first_pass, name, request);
    }
  }
  picture_data data{ &request, rules, summaries, data_summary{} };
  summarize_files(summaries, request.file_count, &data.all);
  int failed_file = 0;
  draw_outcome outcome =
      request.svg_name != nullptr
          ? draw_svg(data, &failed_file)
          : draw_terminal(data, selected_message_encoding(STANDARD_OUTPUT),
                          terminal_colour(request), &failed_file);
  return report_outcome(request, outcome, failed_file);
}

// The status of a drawing that ended so, and its message.
static int report_outcome(const view_request& request, draw_outcome outcome,
                          int failed_file) {
  const char* name = request.data_file_names[failed_file];
  switch (outcome) {
  case DRAWN:
    return STATUS_OK;
  case DRAW_MALFORMED:
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name, request);
  case DRAW_TOO_LONG:
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name, request);
  case DRAW_UNKNOWN_FIELD:
    return refuse_with_name(MSG_ZEP_UNKNOWN_FIELD, name);
  case DRAW_READ_ERROR:
    return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
  case DRAW_NO_TERMINAL:
    return refuse_with_name(MSG_ZEP_NEEDS_TERMINAL, nullptr);
  case DRAW_CANNOT_OPEN_OUTPUT:
  case DRAW_WRITE_ERROR:
    // Standard output has no name of its own: the message names it.
    // (In the interactive view only the terminal's writes end the run.)
    return picture_to_standard_output(request) || request.interactive
               ? refuse_with_name(MSG_ZEP_CANNOT_WRITE_OUTPUT, nullptr)
               : refuse_with_name(MSG_ZEP_CANNOT_WRITE, request.svg_name);
  }
  return STATUS_OK;
}

// The picture's rules from the request: logarithms of the fixed ends on a
// logarithmic axis.
static value_rules rules_of(const view_request& request) {
  value_rules rules;
  rules.log_x = request.log_x;
  rules.log_y = request.log_y;
  const axis_limits& x = request.x_limits;
  const axis_limits& y = request.y_limits;
  rules.x_low_fixed = x.low_fixed;
  rules.x_high_fixed = x.high_fixed;
  rules.x_low = x.low_fixed && rules.log_x ? elementary_log10(x.low) : x.low;
  rules.x_high =
      x.high_fixed && rules.log_x ? elementary_log10(x.high) : x.high;
  rules.y_low_fixed = y.low_fixed;
  rules.y_high_fixed = y.high_fixed;
  rules.y_low = y.low_fixed && rules.log_y ? elementary_log10(y.low) : y.low;
  rules.y_high =
      y.high_fixed && rules.log_y ? elementary_log10(y.high) : y.high;
  return rules;
}

int run_request(const view_request& request) {
  set_data_fields(request.x_field, request.y_field, !request.fields_given);
  set_data_field_names(request.x_field_name, request.y_field_name);
  set_field_separator(request.separator);

  int status = STATUS_OK;
  for (int i = 0; i < request.file_count && status == STATUS_OK; ++i) {
    const char* name = request.data_file_names[i];
    switch (open_plot_file(i, name)) {
    case OPENED:
      break;
    case OPEN_FAILED:
      status = refuse_with_name(MSG_ZEP_CANNOT_OPEN, name);
      break;
    case OPEN_READ_FAILED:
      status = refuse_with_name(MSG_ZEP_CANNOT_READ, name);
      break;
    case OPEN_SPOOL_FAILED:
      status = refuse_with_name(MSG_ZEP_CANNOT_SPOOL, spool_folder());
      break;
    case OPEN_TERMINAL:
      status = refuse_with_name(MSG_ZEP_DATA_IS_TERMINAL, name);
      break;
    }
  }
  if (status == STATUS_OK && request.interactive) {
    int failed_file = 0;
    draw_outcome outcome =
        run_interactive(request, rules_of(request), &failed_file);
    status = report_outcome(request, outcome, failed_file);
  } else if (status == STATUS_OK) {
    status = draw_files(request, rules_of(request));
  }
  close_plot_files();
  return status;
}

// zep's run: reads the command line (and refuses what it cannot take
// before any file is read), runs the first pass over each file and reports
// what stops the run; canvas.cc and svg.cc draw.
#include <cstdlib>
#include <cstring>

#include "arith/ieee.h"
#include "messages/messages.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "viewer/viewer.h"

static char report_bytes[8192];

static output_buffer report_output(int fd) {
  return output_buffer{ report_bytes, sizeof report_bytes, 0, fd, false };
}

// A message in the encoding of the stream it goes to.
static void put_message_line(output_buffer* out, message_id id) {
  put_string(out, message_bytes(id, selected_message_encoding(out->fd)));
  put_bytes(out, "\n", 1);
}

static void put_usage(output_buffer* out) {
  static const message_id LINES[] = {
    MSG_ZEP_USAGE_SYNOPSIS,    MSG_ZEP_USAGE_PURPOSE, MSG_ZEP_USAGE_SVG,
    MSG_ZEP_USAGE_ASCII,       MSG_ZEP_USAGE_UNICODE, MSG_ZEP_USAGE_SIZE,
    MSG_ZEP_USAGE_TITLE,       MSG_ZEP_USAGE_XLABEL,  MSG_ZEP_USAGE_YLABEL,
    MSG_ZEP_USAGE_XLIM,        MSG_ZEP_USAGE_YLIM,    MSG_ZEP_USAGE_LOG,
    MSG_ZEP_USAGE_USING,       MSG_ZEP_USAGE_COLOR,   MSG_ZEP_USAGE_SUMMARY,
    MSG_ZEP_USAGE_INTERACTIVE, MSG_ZEP_USAGE_HELP,    MSG_ZEP_USAGE_VERSION,
    MSG_ZEP_USAGE_ENVIRONMENT,
  };
  for (message_id id : LINES) {
    put_message_line(out, id);
  }
}

// A message line and, under it, the file name indented by four blanks.
static int refuse_with_name(message_id id, const char* name) {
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

// Whether the start of a line shows three fields or more (separated by
// blanks and tabs) of which the first two are numbers: a line that
// --using could draw.
static bool shows_three_fields(const char* start, int length) {
  int fields = 0;
  bool numbers = true;
  int at = 0;
  while (at < length) {
    while (at < length &&
           (start[at] == ' ' || start[at] == '\t' || start[at] == '\r')) {
      ++at;
    }
    int begin = at;
    while (at < length && start[at] != ' ' && start[at] != '\t' &&
           start[at] != '\r') {
      ++at;
    }
    if (at == begin) {
      break;
    }
    double value = 0;
    numbers = numbers && (fields >= 2 ||
                          read_number_field(start + begin, start + at, &value));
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
static int refuse_line(message_id after, const char* name, bool fields_given) {
  output_buffer out = report_output(STANDARD_ERROR);
  message_encoding encoding = selected_message_encoding(out.fd);
  int length = 0;
  bool cut = false;
  const char* start = after == MSG_ZEP_MALFORMED_AFTER
                          ? malformed_line_start(&length, &cut)
                          : nullptr;
  if (start != nullptr && !fields_given && shows_three_fields(start, length)) {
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

// The usage text on standard error, after the bad-option line and the
// option as written when an option was not understood.
static int refuse_usage(const char* bad_option) {
  output_buffer out = report_output(STANDARD_ERROR);
  if (bad_option != nullptr) {
    put_message_line(&out, MSG_BAD_OPTION);
    put_string(&out, "    ");
    put_terminal_name(&out, bad_option, selected_message_encoding(out.fd));
    put_bytes(&out, "\n", 1);
  }
  put_usage(&out);
  flush_output(&out);
  return STATUS_REFUSED;
}

// "WxH": two whole numbers from 1 to 99999 (a picture takes only some of
// them: size_fits).
static bool read_size(const char* text, int* width, int* height) {
  int* targets[2] = { width, height };
  const char* p = text;
  for (int part = 0; part < 2; ++part) {
    const char* digits = p;
    int value = 0;
    while (*p >= '0' && *p <= '9' && p - digits < 5) {
      value = value * 10 + (*p++ - '0');
    }
    bool separator = part == 0 ? *p == 'x' || *p == 'X' : *p == '\0';
    if (p == digits || value == 0 || !separator) {
      return false;
    }
    *targets[part] = value;
    ++p;
  }
  return true;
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

enum parse_outcome : std::int8_t {
  PARSED,
  PARSE_HELP,
  PARSE_VERSION,
  PARSE_BAD,      // not understood: the usage follows
  PARSE_REFUSED,  // an option's value that cannot be taken: its message
  PARSE_NO_FILE
};

// What a refused option's value was: the message, and the option and its
// value as written.
struct option_refusal {
  message_id id = MSG_BAD_OPTION;
  const char* option = nullptr;
  const char* value = nullptr;  // nullptr: "--option=value" in option
};

// An option with a value: "--name VALUE" or "--name=VALUE". *value is
// nullptr when the option is another one, or "" with *missing when the
// value is not there.
static bool value_option(const char* name, int argc, char** argv, int* i,
                         const char** value, bool* missing) {
  const char* arg = argv[*i];
  std::size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0) {
    return false;
  }
  if (arg[length] == '=') {
    *value = arg + length + 1;
    return true;
  }
  if (arg[length] != '\0') {
    return false;
  }
  if (*i + 1 >= argc) {
    *missing = true;
    *value = "";
    return true;
  }
  *value = argv[++*i];
  return true;
}

// One end of a range: empty (automatic) or a finite number.
static bool read_limit(const char* begin, const char* end, bool* fixed,
                       double* value) {
  *fixed = begin != end;
  return !*fixed ||
         (read_number_field(begin, end, value) && !is_non_finite(*value));
}

// "A:B", either end empty.
static message_id read_limits(const char* text, axis_limits* limits) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) {
    return MSG_ZEP_BAD_LIMIT;
  }
  axis_limits read;
  if (!read_limit(text, colon, &read.low_fixed, &read.low) ||
      !read_limit(colon + 1, colon + std::strlen(colon), &read.high_fixed,
                  &read.high)) {
    return MSG_ZEP_BAD_LIMIT;
  }
  if (read.low_fixed && read.high_fixed && !(read.low < read.high)) {
    return MSG_ZEP_BAD_RANGE;
  }
  *limits = read;
  return MESSAGE_COUNT;
}

// A field number from 1 to MAX_FIELD_NUMBER, up to `stop`.
static const char* read_field_number(const char* p, char stop, int* number) {
  int value = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 4) {
    value = value * 10 + (*p++ - '0');
  }
  if (p == digits || *p != stop || value < 1 || value > MAX_FIELD_NUMBER) {
    return nullptr;
  }
  *number = value;
  return p;
}

static bool read_fields(const char* text, view_request* request) {
  int x = 0;
  int y = 0;
  const char* p = read_field_number(text, ':', &x);
  if (p == nullptr || read_field_number(p + 1, '\0', &y) == nullptr) {
    return false;
  }
  request->x_field = x;
  request->y_field = y;
  request->fields_given = true;
  return true;
}

// An option whose value is checked: MESSAGE_COUNT when taken, else the
// message that refuses it; nothing done (MSG_BAD_OPTION) when arg is no
// such option.
static message_id checked_option(const char* name, const char* value,
                                 view_request* request) {
  if (std::strcmp(name, "--title") == 0) {
    request->title = value;
  } else if (std::strcmp(name, "--xlabel") == 0) {
    request->x_label = value;
  } else if (std::strcmp(name, "--ylabel") == 0) {
    request->y_label = value;
  } else if (std::strcmp(name, "--xlim") == 0) {
    return read_limits(value, &request->x_limits);
  } else if (std::strcmp(name, "--ylim") == 0) {
    return read_limits(value, &request->y_limits);
  } else if (std::strcmp(name, "--log") == 0) {
    bool x = std::strcmp(value, "x") == 0 || std::strcmp(value, "xy") == 0;
    bool y = std::strcmp(value, "y") == 0 || std::strcmp(value, "xy") == 0;
    if (!x && !y) {
      return MSG_ZEP_BAD_LOG;
    }
    request->log_x = x;
    request->log_y = y;
  } else if (std::strcmp(name, "--using") == 0) {
    return read_fields(value, request) ? MESSAGE_COUNT : MSG_ZEP_BAD_FIELDS;
  } else if (std::strcmp(name, "--color") == 0) {
    if (std::strcmp(value, "auto") == 0) {
      request->colour = COLOUR_AUTO;
    } else if (std::strcmp(value, "always") == 0) {
      request->colour = COLOUR_ALWAYS;
    } else if (std::strcmp(value, "never") == 0) {
      request->colour = COLOUR_NEVER;
    } else {
      return MSG_ZEP_BAD_COLOR;
    }
  }
  return MESSAGE_COUNT;
}

static const char* const CHECKED_OPTIONS[] = {
  "--title", "--xlabel", "--ylabel", "--xlim",
  "--ylim",  "--log",    "--using",  "--color",
};

// Where the last --xlim, --ylim and --size stand, for the refusal of a
// range that a logarithmic axis cannot take (known only once --log is
// read) and of a size the picture cannot have (known once its kind is).
struct limit_options {
  const char* x_option = nullptr;
  const char* x_value = nullptr;
  const char* y_option = nullptr;
  const char* y_value = nullptr;
  const char* size_option = nullptr;
  const char* size_value = nullptr;
};

static parse_outcome parse_command_line(int argc, char** argv,
                                        view_request* request,
                                        option_refusal* refusal,
                                        limit_options* limits) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* file = nullptr;
    const char* value = nullptr;
    bool missing = false;
    int option_at = i;
    const char* checked = nullptr;
    for (const char* name : CHECKED_OPTIONS) {
      if (!options_done &&
          value_option(name, argc, argv, &i, &value, &missing)) {
        checked = name;
        break;
      }
    }
    if (checked != nullptr) {
      if (missing) {
        refusal->option = argv[option_at];
        return PARSE_BAD;
      }
      message_id id = checked_option(checked, value, request);
      bool separate = i != option_at;
      if (id != MESSAGE_COUNT) {
        refusal->id = id;
        refusal->option = argv[option_at];
        refusal->value = separate ? value : nullptr;
        return PARSE_REFUSED;
      }
      if (std::strcmp(checked, "--xlim") == 0) {
        limits->x_option = argv[option_at];
        limits->x_value = separate ? value : nullptr;
      } else if (std::strcmp(checked, "--ylim") == 0) {
        limits->y_option = argv[option_at];
        limits->y_value = separate ? value : nullptr;
      }
      continue;
    }
    if (options_done || arg[0] != '-' || arg[1] == '\0') {
      file = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return PARSE_HELP;
    } else if (std::strcmp(arg, "--version") == 0) {
      return PARSE_VERSION;
    } else if (std::strcmp(arg, "-i") == 0 ||
               std::strcmp(arg, "--interactive") == 0) {
      request->interactive = true;
    } else if (std::strcmp(arg, "--summary") == 0) {
      request->svg_summary = true;
    } else if (std::strcmp(arg, "--ascii") == 0) {
      request->canvas = CANVAS_ASCII;
    } else if (std::strcmp(arg, "--unicode") == 0) {
      request->canvas = CANVAS_BRAILLE;
    } else if (std::strcmp(arg, "--size") == 0 ||
               std::strncmp(arg, "--size=", 7) == 0) {
      if (arg[6] != '=' && i + 1 >= argc) {
        refusal->option = arg;
        return PARSE_BAD;
      }
      const char* size = arg[6] == '=' ? arg + 7 : argv[++i];
      const char* size_value = arg[6] == '=' ? nullptr : size;
      if (!read_size(size, &request->width, &request->height)) {
        refusal->id = MSG_ZEP_BAD_SIZE;
        refusal->option = arg;
        refusal->value = size_value;
        return PARSE_REFUSED;
      }
      limits->size_option = arg;
      limits->size_value = size_value;
    } else if ((arg[1] == 'L' || arg[1] == 'l' || arg[1] == 'o') &&
               (arg[2] != '\0' || i + 1 < argc)) {
      const char* option_value = arg[2] != '\0' ? arg + 2 : argv[++i];
      if (arg[1] == 'o') {
        request->svg_name = option_value;
      } else {
        file = option_value;
      }
    } else {
      refusal->option = arg;
      return PARSE_BAD;
    }
    if (file != nullptr) {
      if (request->file_count == MAX_DATA_FILES) {
        refusal->id = MSG_ZEP_TOO_MANY_FILES;
        refusal->option = file;
        return PARSE_REFUSED;
      }
      request->data_file_names[request->file_count++] = file;
    }
  }
  return request->file_count > 0 ? PARSED : PARSE_NO_FILE;
}

// The range of a logarithmic axis must be positive where it is fixed.
static bool positive_where_fixed(const axis_limits& limits) {
  return !(limits.low_fixed && !(limits.low > 0)) &&
         !(limits.high_fixed && !(limits.high > 0));
}

// The refusal of an option's value: its message, then the option as
// written ("--xlim 3:1" or "--xlim=3:1"), or the file name beyond the
// eighth.
static int refuse_option(const option_refusal& refusal) {
  output_buffer out = report_output(STANDARD_ERROR);
  message_encoding encoding = selected_message_encoding(out.fd);
  put_message_line(&out, refusal.id);
  put_string(&out, "    ");
  put_terminal_name(&out, refusal.option, encoding);
  if (refusal.value != nullptr) {
    put_string(&out, " ");
    put_terminal_name(&out, refusal.value, encoding);
  }
  put_bytes(&out, "\n", 1);
  flush_output(&out);
  return STATUS_REFUSED;
}

// A size given with --size that the picture can have: the terminal's
// (also for the interactive view) or, for an SVG picture, the SVG's.
static bool size_fits(const view_request& request) {
  bool svg = request.svg_name != nullptr && !request.interactive;
  int low_width = svg ? MIN_SVG_WIDTH : MIN_COLUMNS;
  int high_width = svg ? MAX_SVG_WIDTH : MAX_COLUMNS;
  int low_height = svg ? MIN_SVG_HEIGHT : MIN_ROWS;
  int high_height = svg ? MAX_SVG_HEIGHT : MAX_ROWS;
  return request.width >= low_width && request.width <= high_width &&
         request.height >= low_height && request.height <= high_height;
}

bool picture_to_standard_output(const view_request& request) {
  return request.svg_name == nullptr || std::strcmp(request.svg_name, "-") == 0;
}

// A refusal of the first pass over file `file`.
static int refuse_first_pass(line_kind kind, const char* name,
                             bool fields_given) {
  if (kind == LINE_MALFORMED) {
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name, fields_given);
  }
  if (kind == LINE_TOO_LONG) {
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name, fields_given);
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
      return refuse_first_pass(first_pass, name, request.fields_given);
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
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name, request.fields_given);
  case DRAW_TOO_LONG:
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name, request.fields_given);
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
  rules.x_low = x.low_fixed && rules.log_x ? picture_log10(x.low) : x.low;
  rules.x_high = x.high_fixed && rules.log_x ? picture_log10(x.high) : x.high;
  rules.y_low_fixed = y.low_fixed;
  rules.y_high_fixed = y.high_fixed;
  rules.y_low = y.low_fixed && rules.log_y ? picture_log10(y.low) : y.low;
  rules.y_high = y.high_fixed && rules.log_y ? picture_log10(y.high) : y.high;
  return rules;
}

static int put_text_on_standard_output(bool usage) {
  output_buffer out = report_output(STANDARD_OUTPUT);
  if (usage) {
    put_usage(&out);
  } else {
    put_string(&out, "zep " ZEP_VERSION "\n");
  }
  flush_output(&out);
  return out.failed ? refuse_with_name(MSG_ZEP_CANNOT_WRITE_OUTPUT, nullptr)
                    : STATUS_OK;
}

int run_viewer(int argc, char** argv) {
  select_message_encoding();
  view_request request;
  option_refusal refusal;
  limit_options limits;
  parse_outcome parsed =
      parse_command_line(argc, argv, &request, &refusal, &limits);
  if (parsed == PARSE_HELP || parsed == PARSE_VERSION) {
    return put_text_on_standard_output(parsed == PARSE_HELP);
  }
  if (parsed == PARSE_REFUSED) {
    return refuse_option(refusal);
  }
  if (parsed != PARSE_BAD && request.interactive) {
    // Before any file is read: the view needs the keyboard and the screen.
    if (!interactive_terminal_available()) {
      return refuse_with_name(MSG_ZEP_NO_INTERACTIVE, nullptr);
    }
    if (!is_terminal(STANDARD_INPUT) || !is_terminal(STANDARD_OUTPUT)) {
      return refuse_with_name(MSG_ZEP_NEEDS_TERMINAL, nullptr);
    }
  }
  if (parsed != PARSE_BAD) {
    // A fixed end that a logarithmic axis cannot take.
    if (request.log_x && !positive_where_fixed(request.x_limits)) {
      return refuse_option(
          { MSG_ZEP_LOG_RANGE, limits.x_option, limits.x_value });
    }
    if (request.log_y && !positive_where_fixed(request.y_limits)) {
      return refuse_option(
          { MSG_ZEP_LOG_RANGE, limits.y_option, limits.y_value });
    }
  }
  // No file name: standard input, unless it is the terminal (where the
  // user asked for nothing).
  if (parsed == PARSE_NO_FILE && !is_terminal(STANDARD_INPUT)) {
    request.data_file_names[0] = "-";
    request.file_count = 1;
    parsed = PARSED;
  }
  if (parsed != PARSED) {
    return refuse_usage(parsed == PARSE_BAD ? refusal.option : nullptr);
  }
  const char* svg_from_environment = std::getenv("ZEP_SVG");
  // The interactive view was asked for in person: kurvex's way of asking
  // for an SVG picture does not count there.
  if (request.svg_name == nullptr && !request.interactive &&
      svg_from_environment != nullptr && *svg_from_environment != '\0') {
    request.svg_name = svg_from_environment;
  }
  if (request.width != 0 && !size_fits(request)) {
    return refuse_option(
        { MSG_ZEP_BAD_SIZE, limits.size_option, limits.size_value });
  }
  set_data_fields(request.x_field, request.y_field, !request.fields_given);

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

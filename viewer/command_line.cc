// zep's command line: reads the request (and refuses what it cannot take
// before any file is read), then hands it to run_request (run.cc).
#include "viewer/viewer.h"

#include <cstdlib>
#include <cstring>

#include "arith/ieee.h"
#include "messages/messages.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "viewer/picture.h"
#include "viewer/request.h"

static void put_usage(output_buffer* out) {
  static const message_id LINES[] = {
    MSG_ZEP_USAGE_SYNOPSIS, MSG_ZEP_USAGE_PURPOSE,   MSG_ZEP_USAGE_SVG,
    MSG_ZEP_USAGE_ASCII,    MSG_ZEP_USAGE_UNICODE,   MSG_ZEP_USAGE_SIZE,
    MSG_ZEP_USAGE_TITLE,    MSG_ZEP_USAGE_XLABEL,    MSG_ZEP_USAGE_YLABEL,
    MSG_ZEP_USAGE_XLIM,     MSG_ZEP_USAGE_YLIM,      MSG_ZEP_USAGE_LOG,
    MSG_ZEP_USAGE_USING,    MSG_ZEP_USAGE_SEPARATOR, MSG_ZEP_USAGE_NAME,
    MSG_ZEP_USAGE_SUMMARY,  MSG_ZEP_USAGE_COLOR,     MSG_ZEP_USAGE_INTERACTIVE,
    MSG_ZEP_USAGE_HELP,     MSG_ZEP_USAGE_VERSION,   MSG_ZEP_USAGE_ENVIRONMENT,
  };
  for (message_id id : LINES) {
    // Where the system has no interactive view, -i is not offered.
    if (id != MSG_ZEP_USAGE_INTERACTIVE || interactive_terminal_available()) {
      put_message_line(out, id);
    }
  }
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

// The room for the two names of --using (NUL-terminated each).
static char field_names[2][1024];

// One field of --using, up to `stop`: a number from 1 to MAX_FIELD_NUMBER,
// or a header line's name (*name; not empty, no ':', not a number); the
// text after it, or nullptr.
static const char* read_field(const char* p, char stop, int* number, char* name,
                              const char** named) {
  const char* end = std::strchr(p, stop);
  if (end == nullptr || (stop == '\0' && std::strchr(p, ':') != nullptr)) {
    return nullptr;
  }
  bool digits = p != end;
  for (const char* d = p; d < end; ++d) {
    digits = digits && *d >= '0' && *d <= '9';
  }
  if (digits) {
    *named = nullptr;
    return read_field_number(p, stop, number);
  }
  double value = 0;
  auto length = static_cast<std::size_t>(end - p);
  if (p == end || read_number_field(p, end, &value) ||
      length >= sizeof field_names[0]) {
    return nullptr;
  }
  std::memcpy(name, p, length);
  name[length] = '\0';
  *named = name;
  return end;
}

static bool read_fields(const char* text, view_request* request) {
  int x = 1;
  int y = 2;
  const char* x_name = nullptr;
  const char* y_name = nullptr;
  const char* p = read_field(text, ':', &x, field_names[0], &x_name);
  if (p == nullptr ||
      read_field(p + 1, '\0', &y, field_names[1], &y_name) == nullptr) {
    return false;
  }
  request->x_field = x;
  request->y_field = y;
  request->x_field_name = x_name;
  request->y_field_name = y_name;
  request->fields_given = true;
  return true;
}

// --separator: one byte that may separate fields, or "\t" for the tab.
static bool read_separator(const char* text, char* separator) {
  char byte = std::strcmp(text, "\\t") == 0 ? '\t' : text[0];
  bool one =
      std::strcmp(text, "\\t") == 0 || (text[0] != '\0' && text[1] == '\0');
  if (!one || !separator_allowed(byte)) {
    return false;
  }
  *separator = byte;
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
  } else if (std::strcmp(name, "--separator") == 0) {
    return read_separator(value, &request->separator) ? MESSAGE_COUNT
                                                      : MSG_ZEP_BAD_SEPARATOR;
  } else if (std::strcmp(name, "--name") == 0) {
    if (request->name_count == MAX_DATA_FILES) {
      return MSG_ZEP_TOO_MANY_NAMES;
    }
    request->curve_names[request->name_count++] = value;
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
  "--title", "--xlabel", "--ylabel", "--xlim",      "--ylim",
  "--log",   "--using",  "--color",  "--separator", "--name",
};

// Where the last --xlim, --ylim and --size stand, for the refusal of a
// range that a logarithmic axis cannot take (known only once --log is
// read) and of a size the picture cannot have (known once its kind is).
struct limit_options {
  const char* x_option = nullptr;
  const char* x_value = nullptr;
  const char* y_option = nullptr;
  const char* y_value = nullptr;
  // Each --name as written, for the refusal of one without its file.
  const char* name_options[MAX_DATA_FILES] = {};
  const char* name_values[MAX_DATA_FILES] = {};
  const char* size_option = nullptr;
  const char* size_value = nullptr;
};

namespace {

// The command line as it is read: the argument at hand, whether "--" has
// ended the options, and what the arguments so far asked for.
struct argument_reader {
  int argc = 0;
  char** argv = nullptr;
  int at = 1;
  bool options_done = false;
  view_request* request = nullptr;
  option_refusal* refusal = nullptr;
  limit_options* limits = nullptr;
};

}  // namespace

// An option of CHECKED_OPTIONS at the argument at hand (its value the
// next argument, or after '='): taken, refused, or (*matched false) none
// of them.
static parse_outcome read_checked_option(argument_reader* r, bool* matched) {
  int option_at = r->at;
  const char* value = nullptr;
  bool missing = false;
  const char* checked = nullptr;
  for (const char* name : CHECKED_OPTIONS) {
    if (value_option(name, r->argc, r->argv, &r->at, &value, &missing)) {
      checked = name;
      break;
    }
  }
  *matched = checked != nullptr;
  if (checked == nullptr) {
    return PARSED;
  }
  const char* option = r->argv[option_at];
  if (missing) {
    r->refusal->option = option;
    return PARSE_BAD;
  }
  // The value as a second argument, for the refusal's second line.
  const char* separate = r->at != option_at ? value : nullptr;
  message_id id = checked_option(checked, value, r->request);
  if (id != MESSAGE_COUNT) {
    r->refusal->id = id;
    r->refusal->option = option;
    r->refusal->value = separate;
    return PARSE_REFUSED;
  }
  limit_options* limits = r->limits;
  if (std::strcmp(checked, "--xlim") == 0) {
    limits->x_option = option;
    limits->x_value = separate;
  } else if (std::strcmp(checked, "--ylim") == 0) {
    limits->y_option = option;
    limits->y_value = separate;
  } else if (std::strcmp(checked, "--name") == 0) {
    int name_at = r->request->name_count - 1;
    limits->name_options[name_at] = option;
    limits->name_values[name_at] = separate;
  }
  return PARSED;
}

// --size WxH or --size=WxH.
static parse_outcome read_size_option(argument_reader* r) {
  const char* arg = r->argv[r->at];
  bool joined = arg[6] == '=';
  if (!joined && r->at + 1 >= r->argc) {
    r->refusal->option = arg;
    return PARSE_BAD;
  }
  const char* size = joined ? arg + 7 : r->argv[++r->at];
  const char* size_value = joined ? nullptr : size;
  if (!read_size(size, &r->request->width, &r->request->height)) {
    r->refusal->id = MSG_ZEP_BAD_SIZE;
    r->refusal->option = arg;
    r->refusal->value = size_value;
    return PARSE_REFUSED;
  }
  r->limits->size_option = arg;
  r->limits->size_value = size_value;
  return PARSED;
}

// The options that take no value; false when arg is none of them.
static bool read_flag(const char* arg, view_request* request) {
  if (std::strcmp(arg, "-i") == 0 || std::strcmp(arg, "--interactive") == 0) {
    request->interactive = true;
  } else if (std::strcmp(arg, "--summary") == 0) {
    request->svg_summary = true;
  } else if (std::strcmp(arg, "--ascii") == 0) {
    request->canvas = CANVAS_ASCII;
  } else if (std::strcmp(arg, "--unicode") == 0) {
    request->canvas = CANVAS_BRAILLE;
  } else {
    return false;
  }
  return true;
}

static parse_outcome add_file(argument_reader* r, const char* file) {
  view_request* request = r->request;
  if (request->file_count == MAX_DATA_FILES) {
    r->refusal->id = MSG_ZEP_TOO_MANY_FILES;
    r->refusal->option = file;
    return PARSE_REFUSED;
  }
  request->data_file_names[request->file_count++] = file;
  return PARSED;
}

// An argument that starts with '-' (and is not "-" alone), before "--".
static parse_outcome read_option(argument_reader* r) {
  const char* arg = r->argv[r->at];
  if (std::strcmp(arg, "--") == 0) {
    r->options_done = true;
    return PARSED;
  }
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    return PARSE_HELP;
  }
  if (std::strcmp(arg, "--version") == 0) {
    return PARSE_VERSION;
  }
  if (read_flag(arg, r->request)) {
    return PARSED;
  }
  if (std::strcmp(arg, "--size") == 0 || std::strncmp(arg, "--size=", 7) == 0) {
    return read_size_option(r);
  }
  // -L and -l name a data file, -o the SVG file: joined or the next
  // argument.
  bool short_with_value = arg[1] == 'L' || arg[1] == 'l' || arg[1] == 'o';
  if (short_with_value && (arg[2] != '\0' || r->at + 1 < r->argc)) {
    const char* value = arg[2] != '\0' ? arg + 2 : r->argv[++r->at];
    if (arg[1] != 'o') {
      return add_file(r, value);
    }
    r->request->svg_name = value;
    return PARSED;
  }
  r->refusal->option = arg;
  return PARSE_BAD;
}

static parse_outcome parse_command_line(int argc, char** argv,
                                        view_request* request,
                                        option_refusal* refusal,
                                        limit_options* limits) {
  argument_reader r;
  r.argc = argc;
  r.argv = argv;
  r.request = request;
  r.refusal = refusal;
  r.limits = limits;
  for (; r.at < argc; ++r.at) {
    const char* arg = argv[r.at];
    parse_outcome outcome = PARSED;
    bool matched = false;
    if (!r.options_done) {
      outcome = read_checked_option(&r, &matched);
    }
    if (!matched) {
      bool file = r.options_done || arg[0] != '-' || arg[1] == '\0';
      outcome = file ? add_file(&r, arg) : read_option(&r);
    }
    if (outcome != PARSED) {
      return outcome;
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
  // A --name for each file at most: the first without its file is
  // refused.
  if (request.name_count > request.file_count) {
    int at = request.file_count;
    return refuse_option({ MSG_ZEP_TOO_MANY_NAMES, limits.name_options[at],
                           limits.name_values[at] });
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
  return run_request(request);
}

// zep's run: reads the command line, runs the first pass and reports what
// stops the run; canvas.cc and svg.cc draw.
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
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

// "line N of the data file" and what is wrong with it (after: the text
// after N), then the file name.
static int refuse_line(message_id after, const char* name) {
  output_buffer out = report_output(STANDARD_ERROR);
  message_encoding encoding = selected_message_encoding(out.fd);
  put_string(&out, message_bytes(MSG_ZEP_LINE_BEFORE, encoding));
  put_unsigned(&out, data_line_number());
  put_string(&out, message_bytes(after, encoding));
  put_string(&out, "\n    ");
  put_terminal_name(&out, name, encoding);
  put_bytes(&out, "\n", 1);
  flush_output(&out);
  return STATUS_REFUSED;
}

// The usage text on standard error, after the bad-option line when an
// option was not understood.
static int refuse_usage(bool bad_option) {
  output_buffer out = report_output(STANDARD_ERROR);
  if (bad_option) {
    put_message_line(&out, MSG_BAD_OPTION);
  }
  put_usage(&out);
  flush_output(&out);
  return STATUS_REFUSED;
}

// "WxH": two whole numbers from 1 to 99999.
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
  PARSE_BAD,
  PARSE_NO_FILE
};

static parse_outcome parse_command_line(int argc, char** argv,
                                        view_request* request) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* file = nullptr;
    if (options_done || arg[0] != '-' || arg[1] == '\0') {
      file = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return PARSE_HELP;
    } else if (std::strcmp(arg, "--ascii") == 0) {
      request->canvas = CANVAS_ASCII;
    } else if (std::strcmp(arg, "--unicode") == 0) {
      request->canvas = CANVAS_BRAILLE;
    } else if (std::strcmp(arg, "--size") == 0 ||
               std::strncmp(arg, "--size=", 7) == 0) {
      const char* size = arg[6] == '='  ? arg + 7
                         : i + 1 < argc ? argv[++i]
                                        : "";
      if (!read_size(size, &request->width, &request->height)) {
        return PARSE_BAD;
      }
    } else if ((arg[1] == 'L' || arg[1] == 'l' || arg[1] == 'o') &&
               (arg[2] != '\0' || i + 1 < argc)) {
      const char* value = arg[2] != '\0' ? arg + 2 : argv[++i];
      if (arg[1] == 'o') {
        request->svg_name = value;
      } else {
        file = value;
      }
    } else {
      return PARSE_BAD;
    }
    if (file != nullptr) {
      if (request->data_file_name != nullptr) {
        return PARSE_BAD;
      }
      request->data_file_name = file;
    }
  }
  return request->data_file_name != nullptr ? PARSED : PARSE_NO_FILE;
}

bool picture_to_standard_output(const view_request& request) {
  return request.svg_name == nullptr || std::strcmp(request.svg_name, "-") == 0;
}

// Both passes over the open data file; returns the status.
static int draw_file(const view_request& request) {
  const char* name = request.data_file_name;
  if (!rewind_plot_file()) {
    return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
  }
  data_summary summary;
  line_kind first_pass = summarize_data_file(&summary);
  if (first_pass == LINE_MALFORMED) {
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name);
  }
  if (first_pass == LINE_TOO_LONG) {
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name);
  }
  if (first_pass == LINE_READ_ERROR) {
    return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
  }
  draw_outcome outcome =
      request.svg_name != nullptr
          ? draw_svg(request, summary)
          : draw_terminal(request, summary,
                          selected_message_encoding(STANDARD_OUTPUT));
  switch (outcome) {
  case DRAWN:
    return STATUS_OK;
  case DRAW_MALFORMED:
    return refuse_line(MSG_ZEP_MALFORMED_AFTER, name);
  case DRAW_TOO_LONG:
    return refuse_line(MSG_ZEP_TOO_LONG_AFTER, name);
  case DRAW_READ_ERROR:
    return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
  case DRAW_CANNOT_OPEN_OUTPUT:
  case DRAW_WRITE_ERROR:
    // Standard output has no name of its own: the message names it.
    return picture_to_standard_output(request)
               ? refuse_with_name(MSG_ZEP_CANNOT_WRITE_OUTPUT, nullptr)
               : refuse_with_name(MSG_ZEP_CANNOT_WRITE, request.svg_name);
  }
  return STATUS_OK;
}

int run_viewer(int argc, char** argv) {
  select_message_encoding();
  view_request request;
  parse_outcome parsed = parse_command_line(argc, argv, &request);
  if (parsed == PARSE_HELP) {
    output_buffer out = report_output(STANDARD_OUTPUT);
    put_usage(&out);
    flush_output(&out);
    return out.failed ? refuse_with_name(MSG_ZEP_CANNOT_WRITE_OUTPUT, nullptr)
                      : STATUS_OK;
  }
  // No file name: standard input, unless it is the terminal (where the
  // user asked for nothing).
  if (parsed == PARSE_NO_FILE && !is_terminal(STANDARD_INPUT)) {
    request.data_file_name = "-";
    parsed = PARSED;
  }
  if (parsed != PARSED) {
    return refuse_usage(parsed == PARSE_BAD);
  }
  const char* svg_from_environment = std::getenv("ZEP_SVG");
  if (request.svg_name == nullptr && svg_from_environment != nullptr &&
      *svg_from_environment != '\0') {
    request.svg_name = svg_from_environment;
  }

  const char* name = request.data_file_name;
  switch (open_plot_file(name)) {
  case OPENED:
    break;
  case OPEN_FAILED:
    return refuse_with_name(MSG_ZEP_CANNOT_OPEN, name);
  case OPEN_READ_FAILED:
    return refuse_with_name(MSG_ZEP_CANNOT_READ, name);
  case OPEN_SPOOL_FAILED:
    return refuse_with_name(MSG_ZEP_CANNOT_SPOOL, spool_folder());
  }
  int status = draw_file(request);
  close_plot_file();
  return status;
}

// What zep's command line asked for, and the run of a request: its files
// opened, the picture drawn or the interactive view shown, what stops the
// run reported (command_line.cc reads the request, run.cc runs it).
#pragma once

#include <cstdint>

#include "messages/messages.h"
#include "viewer/reading.h"

enum canvas_kind : std::int8_t { CANVAS_AUTO, CANVAS_ASCII, CANVAS_BRAILLE };
enum colour_when : std::int8_t { COLOUR_AUTO, COLOUR_ALWAYS, COLOUR_NEVER };

// A range given by --xlim or --ylim, in the data's own values: either end
// may be fixed, the other is then automatic.
struct axis_limits {
  bool low_fixed = false;
  bool high_fixed = false;
  double low = 0;
  double high = 0;
};

struct view_request {
  const char* data_file_names[MAX_DATA_FILES] = {};  // "-": standard input
  int file_count = 0;
  const char* svg_name = nullptr;  // nullptr: draw in the terminal
  canvas_kind canvas = CANVAS_AUTO;
  int width = 0;  // --size: columns (terminal) or pixels (SVG); 0: not given
  int height = 0;
  const char* title = nullptr;  // nullptr: the file names
  const char* x_label = nullptr;
  const char* y_label = nullptr;
  axis_limits x_limits;
  axis_limits y_limits;
  bool log_x = false;
  bool log_y = false;
  int x_field = 1;  // --using, 1-based
  int y_field = 2;
  const char* x_field_name = nullptr;  // --using by a header line's name
  const char* y_field_name = nullptr;
  char separator = DEFAULT_SEPARATOR;            // --separator
  const char* curve_names[MAX_DATA_FILES] = {};  // --name, in file order
  int name_count = 0;
  bool svg_summary = false;   // --summary: the summary lines in the SVG
  bool fields_given = false;  // without --using a line is exactly two fields
  colour_when colour = COLOUR_AUTO;
  bool interactive = false;  // -i: the interactive view
};

// Whether the picture goes to standard output: drawn in the terminal, or
// the SVG picture of "-o -".
bool picture_to_standard_output(const view_request& request);

// Whether the terminal picture is in colour (--color; auto: where standard
// output is a terminal and NO_COLOR is unset or empty), its escapes
// enabled where it is.
bool terminal_colour(const view_request& request);

// Opens the request's files, draws them (or shows the interactive view)
// and closes them; returns the status, a refusal's message written.
int run_request(const view_request& request);

// A message line on standard error and, under it (unless nullptr), the
// name indented by four blanks; returns the status of a refusal.
int refuse_with_name(message_id id, const char* name);

struct output_buffer;
// A buffer for a report or the usage text on stream fd, over the run's one
// report buffer (one report is written at a time).
output_buffer report_output(int fd);
// The message in the encoding of the stream the buffer goes to, and a
// line feed.
void put_message_line(output_buffer* out, message_id id);

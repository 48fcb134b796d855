// Launch of ZEP: the command "ZEP -L<data file>" run through the command
// interpreter, waited for, its outcome ignored.
#include "driver/driver.h"

#include <cstring>

#include "messages/messages.h"
#include "platform/platform.h"

static const char LAUNCH_PREFIX[] = "ZEP -L";
static constexpr std::size_t PREFIX_LENGTH = sizeof LAUNCH_PREFIX - 1;

// Room for the worst case on POSIX: "ZEP -L", then the longest name the
// system opens as a path (4096 bytes with its NUL) made only of quotes,
// each written as four bytes, between the two quotes of the word, and the
// NUL. The data file was opened under that name, so every launch fits.
static constexpr std::size_t LONGEST_NAME = 4095;
static constexpr std::size_t COMMAND_BUFFER_SIZE =
    PREFIX_LENGTH + 2 + 4 * LONGEST_NAME + 1;
static char command_buffer[COMMAND_BUFFER_SIZE];

command_outcome build_launch_command(const char* data_file_name, char* out,
                                     std::size_t size, std::size_t* length) {
  if (size <= PREFIX_LENGTH) {
    return COMMAND_TOO_LONG;
  }
  std::memcpy(out, LAUNCH_PREFIX, PREFIX_LENGTH);
  command_outcome outcome =
      quote_launch_name(data_file_name, out + PREFIX_LENGTH,
                        size - PREFIX_LENGTH, length);
  *length += PREFIX_LENGTH;
  return outcome;
}

void launch_graph_program(const char* data_file_name) {
  std::size_t length = 0;
  switch (build_launch_command(data_file_name, command_buffer,
                               sizeof command_buffer, &length)) {
  case COMMAND_BUILT:
    break;
  case COMMAND_TOO_LONG:
    return;  // longer than any path: no such data file was written
  case COMMAND_NAME_UNSAFE:
    put_message(MSG_LAUNCH_NAME_UNSAFE);
    put_line_end();
    flush_console();
    return;
  }
  flush_console();
  restore_file_size_signal();  // ZEP starts with the signals as kurvex did
  run_through_interpreter(command_buffer);
}

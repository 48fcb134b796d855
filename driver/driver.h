// Command-line driver: the run sequence, the sweep that writes the data
// file, the number field of that file, and the launch of ZEP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The entry point's run sequence: checks the arguments, tokenizes the table
// argument, checks its sections and writes the table. Returns the exit
// status of a complete run; every refused run ends inside with status 255.
int run_command_line(int argc, char** argv);

// Creates or empties the data file, evaluates the limits, sweeps X and
// writes one line per point, closes the file and, when launch_wanted,
// starts ZEP on it. Returns only after a complete run.
void write_table(const char* data_file_name, bool launch_wanted);

// The longest number field: "-d.dddddddddde-ddd".
inline constexpr std::size_t NUMBER_FIELD_MAX = 18;

// Writes the number field of value at out (at least NUMBER_FIELD_MAX bytes,
// not NUL-terminated) and returns its length: 11 significant digits
// correctly rounded, ties to even, a sign only for a set sign bit, two or
// three exponent digits; "+INF", "-INF", "+NAN", "-NAN" by the sign bit.
std::size_t format_number_field(double value, char* out);

// The launch command "ZEP -L<name>" into out (size bytes, with its NUL),
// the name written by the platform's rule so that the command interpreter
// passes it to ZEP unchanged as one argument; *length is the command's
// length when it is built.
command_outcome build_launch_command(const char* data_file_name, char* out,
                                     std::size_t size, std::size_t* length);

// Runs the launch command through the command interpreter and waits for
// it. Its outcome, failure to start included, is ignored.
void launch_graph_program(const char* data_file_name);

// --- the data file, written only through these (the sweep's own buffer
// over write(2), so that an abnormal end can still save complete lines)

// Opens the data file: created when missing, locked and then emptied when
// present, a character device neither locked nor truncated (a terminal
// not buffered beyond one line), the file that standard output (or error)
// is open on written through that descriptor as it stands, unlocked.
// Returns false when it cannot be opened; a file that another run holds
// locked ends the run with its message (status 255), unchanged.
bool open_data_file(const char* name);

// Appends "<x> <y>\r\n". Ends the run with the write-failure message when
// the system refuses the data.
void append_data_line(double x, double y);

// Appends the lines of the count points (xs[i], ys[i]), exactly as count
// calls of append_data_line would, the same write(2) calls at the same byte
// boundaries included.
void append_data_lines(const double* xs, const double* ys, int count);

// The longest line: two fields, a blank and CR LF.
inline constexpr std::size_t DATA_LINE_MAX = 2 * NUMBER_FIELD_MAX + 3;

// Writes the line "<x> <y>\r\n" at out (at least DATA_LINE_MAX bytes) and
// returns its length. Pure: any thread may format lines.
std::size_t format_data_line(double x, double y, char* out);

// Appends count lines formatted by format_data_line, one after another in
// text, line i ending at ends[i]: exactly as count calls of
// append_data_line would, the same write(2) calls at the same byte
// boundaries included. The lines are held where they are, not copied:
// *held is true while the writer still needs the text (its lines are not
// all written out or copied), and the text must stay unchanged until the
// writer clears it.
void append_formatted_lines(const char* text, const std::uint32_t* ends,
                            int count, bool* held);

// Copies the held lines into the buffer: no text is held any more.
void settle_data_lines();

// Writes out what is buffered and closes the file; same failure handling.
void close_data_file();

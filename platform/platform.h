// The system under both programs, one small group of calls per concern:
// the process, files, the console, the launch, interrupts and threads.
// Each group has a POSIX and a Windows implementation (platform/*_posix.cc,
// platform/*_windows.cc); the build takes one of the two. Everything above
// this header is the same code on every system.
#pragma once

#include <cstddef>
#include <cstdint>

// --- the process

// First of all in main. On Windows the arguments are taken again from the
// UTF-16 command line, as UTF-8 (so that any name the user can type
// arrives whole), and the standard streams are put in binary mode (the
// programs write their own CR LF). On POSIX nothing changes.
void prepare_process(int* argc, char*** argv);

// Ends the process with `status` at once: no stream is flushed, no
// exit-time cleanup runs.
[[noreturn]] void end_process_now(int status);

// --- files: descriptors of the C library

constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// An output file, write only: created when missing, emptied when it is a
// file, and opened as it is when the name denotes a character device (a
// terminal, /dev/null, NUL, CON). Not inherited by child processes. -1 when
// it cannot be opened.
int create_output_file(const char* name);
// The data file: as create_output_file, but a regular file is first
// locked (an exclusive advisory lock, held until it is closed or the
// process ends) and only then emptied, so that a second run on the same
// file leaves it as it is. -1 when it cannot be opened; -1 with *in_use
// set when another process holds the lock (the file then unchanged). A
// device is neither locked nor emptied.
int create_data_file(const char* name, bool* in_use);
// A new output file, write only, not inherited: -1 when the name is taken
// already (or the file cannot be made).
int create_new_file(const char* name);
// A file to read, not inherited; -1 when it cannot be opened. A folder
// opens, and reading it fails.
int open_input_file(const char* name);
// A new temporary file to write and read back, already without a name (or
// removed when closed), in the user's folder for temporary files ($TMPDIR,
// else /tmp; on Windows the system's), whose name *folder_name gets; -1
// when none can be made.
int create_spool_file(const char** folder_name);

// STANDARD_OUTPUT or STANDARD_ERROR when the named file is the very file
// that descriptor is open on (the same file, not a copy of its name:
// /dev/stdout, /dev/fd/1, the path it was redirected to); else -1.
int standard_stream_named(const char* name);

// A regular file (one that can be cut back), not a pipe, socket or device.
bool is_regular_file(int fd);
// Whether c separates the folders of a path: '/', and on Windows '\\' too.
bool is_path_separator(char c);
// The bytes written (at least 1), 0 when nothing could be written, or -1
// with errno set (EINTR: try again).
long write_bytes(int fd, const void* bytes, std::size_t count);
// A run of bytes to write.
struct byte_run {
  const char* bytes;
  std::size_t length;
};
// Writes count runs one after another, as one write of all their bytes
// would (at most WRITE_RUNS_MOST bytes in all are taken): the same answer
// as write_bytes.
inline constexpr std::size_t WRITE_RUNS_MOST = 65536;
long write_runs(int fd, const byte_run* runs, int count);
// The bytes read, 0 at the end, or -1 with errno set.
long read_bytes(int fd, void* bytes, std::size_t count);
// The current offset, or -1 (errno EBADF: no such descriptor).
std::int64_t file_offset(int fd);
bool seek_file(int fd, std::int64_t offset);
// Cuts the file to `length` bytes.
bool cut_file(int fd, std::int64_t length);
// false when the system reports that written bytes were lost.
bool close_file(int fd);

// --- the console

bool is_terminal(int fd);
// The size of the terminal or console `fd` writes to, in character cells.
bool terminal_size(int fd, int* columns, int* rows);
// Lets the terminal or console fd writes to show SGR colour escapes
// (ESC [ ... m); false where it cannot. A POSIX terminal takes them as
// they are; a Windows console has its virtual terminal processing turned
// on. Output that is no console passes them on as bytes (true).
bool enable_colour_escapes(int fd);
// The encodings the messages can be written in.
enum message_encoding : std::int16_t {
  ENCODING_SHIFT_JIS,
  ENCODING_UTF8,
  ENCODING_EUC_JP,
};
// The encoding in which messages written to fd (STANDARD_OUTPUT or
// STANDARD_ERROR) show.
// On POSIX the same for both, from the user's locale (setlocale(LC_CTYPE,
// "") is called): Shift-JIS where its codeset is Shift-JIS (SHIFT_JIS,
// SJIS, CP932 or WINDOWS-31J, in any case), EUC-JP where it is EUC-JP
// (EUC-JP or EUCJP), UTF-8 everywhere else, C and POSIX included. When
// that locale is not installed, its name decides (LC_ALL, else LC_CTYPE,
// else LANG, the first that is set and not empty): one that holds SJIS,
// SHIFT_JIS, SHIFT-JIS, CP932 or PCK (in any case) gives Shift-JIS, one
// that holds EUCJP or EUC-JP gives EUC-JP, any other UTF-8.
// On Windows UTF-8 where fd is a console (write_console_text turns it into
// the console's UTF-16), else the ANSI code page of the process decides:
// Shift-JIS for 932, UTF-8 for any other.
message_encoding console_message_encoding(int fd);
// Writes UTF-8 text to fd (STANDARD_OUTPUT or STANDARD_ERROR) where it is
// a console: on Windows as UTF-16 (WriteConsoleW), so that the Japanese
// shows whatever the console's code page; a character cut by the end of
// the text is completed by the next write to fd. NOT_A_CONSOLE, with
// nothing written, where fd is no console, and always on POSIX (a
// terminal there takes the bytes themselves).
enum console_write : std::int16_t {
  NOT_A_CONSOLE,
  CONSOLE_WRITTEN,
  CONSOLE_WRITE_FAILED,
};
console_write write_console_text(int fd, const char* utf8, std::size_t length);
// Text from the command line as the console shows it in the message
// encoding: on POSIX the bytes as received; on Windows the UTF-8 of the
// arguments, converted to Shift-JIS when the messages are (a character it
// lacks becomes '?'). The result is `text` itself or `buffer`.
const char* echo_form(const char* text, message_encoding encoding, char* buffer,
                      std::size_t size);
// --- the language of the messages

enum message_language : std::int16_t {
  LANGUAGE_JAPANESE,  // the programs' own texts
  LANGUAGE_ENGLISH,
};
// The language the user reads. On POSIX the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty names it (locale_language), installed
// or not; none set gives Japanese. On Windows the user's interface
// language: Japanese for Japanese, English for any other.
message_language user_message_language();
// The language a locale name asks for on POSIX: Japanese for a name that
// starts with "ja", for the C locale ("C" or "POSIX", alone or followed by
// '.' or '@') and for none (nullptr or ""); English for any other.
message_language locale_language(const char* name);

// --- the launch

enum command_outcome {
  COMMAND_BUILT,
  COMMAND_TOO_LONG,     // longer than the room given
  COMMAND_NAME_UNSAFE,  // the interpreter would change the name
};

// The data file name written so that the command interpreter passes it
// to ZEP unchanged as one argument (the rest of "ZEP -L<name>"), into
// `out` (with its NUL). *length is its length.
command_outcome quote_launch_name(const char* data_file_name, char* out,
                                  std::size_t size, std::size_t* length);
// Runs `command` through the command interpreter and waits for it to end;
// its outcome is not looked at. false when nothing was started.
bool run_through_interpreter(const char* command);

// --- interrupts

// The interrupts that end a run: on POSIX SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and SIGPIPE (each one that was not
// ignored when the process started); on Windows Ctrl-C, Ctrl-Break and
// closing the console. `on_interrupt` runs with the other interrupts and
// SIGFPE held, on POSIX in the thread the signal interrupted (never a
// worker), on Windows on a thread of its own. It records the end and
// returns, or, when there is nothing for the interrupted thread to finish,
// ends the process with end_by_interrupt. No handler restarts what it
// interrupted: a write that blocks returns at once (EINTR, or the bytes it
// wrote), so that the thread learns at once that the run ends. On Windows
// the console's thread only waits after it returns: the main thread ends
// the process.
void catch_interrupts(void (*on_interrupt)(int interrupt));
// While held, the interrupts and an outside SIGFPE wait; the holds nest in
// one thread, and the outermost release lets them in.
void hold_interrupts();
void release_interrupts();
// Ends the process as the interrupt itself would have.
[[noreturn]] void end_by_interrupt(int interrupt);
// SIGFPE sent from outside (no arithmetic of the program traps), with the
// same rules as an interrupt; nothing where the system has no such signal.
void catch_arithmetic_signal(void (*on_signal)());
// A file size limit as a failing write (EFBIG) rather than the signal
// (SIGXFSZ) that would end the process in the middle of a line, until it
// is restored (before another program starts, which inherits it); nothing
// where there are no such limits.
void ignore_file_size_signal();
void restore_file_size_signal();
// From now on a write that blocks (a pipe or terminal whose reader does
// not read) returns early once `milliseconds` have passed, with the bytes
// it wrote or EINTR; nothing where writes cannot be cut short.
void limit_blocking_writes(int milliseconds);
// Whether that time has passed.
bool blocking_writes_expired();

// --- threads

// The CPUs the process may run on (its affinity mask), at least 1.
int usable_cpu_count();
// Starts up to `count` threads that run work(0), work(1), ... (a start
// that fails ends the row); interrupts are never delivered to them.
// Returns whether any started.
bool start_workers(void (*work)(int), int count);
// Waits for every started thread to return.
void join_workers();
// A short pause of a thread that spins while it waits.
void pause_briefly();
// Zeroed memory of `size` bytes for the workers' tables, kept to the end
// of the run; nullptr when the system refuses it (an address-space limit).
// Only a table that goes in parallel needs those tables, so they are not
// part of the program's static data, which every run must find room for.
void* map_worker_memory(std::size_t size);

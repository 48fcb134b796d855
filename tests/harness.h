// End-to-end harness: runs the built kurvex on a case in a fresh temporary
// directory and compares standard output, standard error, the exit status
// and the data file byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/platform.h"

// A piece of expected standard output: a program message, given here as
// readable UTF-8 and expected in the run's encoding (see
// table_locale_encoding), or raw bytes echoed from the user, expected as
// they are.
struct piece {
  std::string bytes;
  bool localized;
};
inline piece ja(std::string utf8) {
  return { std::move(utf8), true };
}
inline piece raw(std::string bytes) {
  return { std::move(bytes), false };
}

struct named_file {
  std::string name;
  std::string bytes;
};

// The stack_limit of a run with no stack limit at all (`ulimit -s
// unlimited`).
inline constexpr long UNLIMITED_STACK = -1;

// One run. In args and env, "@AUX@" stands for a scratch folder beside the
// working folder (for fake tools and what they record).
struct e2e_case {
  std::string name = {};  // letters, digits and '_' only: it names the test
  std::vector<std::string> args = {};
  std::vector<piece> out = {};
  std::string err = {};
  int status = 0;
  // Expected data file bytes; nullopt: the file must not exist. Either way
  // the working folder must hold nothing else (but the data file's folder,
  // for a name inside one).
  std::optional<std::string> file = std::nullopt;
  std::optional<std::string> existing = std::nullopt;  // data file before
  std::vector<std::string> env = {};          // NAME=value additions
  std::vector<named_file> tools = {};         // executables put in @AUX@
  // Files expected in @AUX@ afterwards; empty bytes: must not exist.
  std::vector<named_file> aux_after = {};
  std::string data_file = "OUT.DAT";
  // Prepares the working folder (links, folders, modes) before the run.
  std::function<void(const std::string& work)> setup = {};
  // RLIMIT_FSIZE for the run, 0 for none.
  long file_size_limit = 0;
  // The run starts with SIGXFSZ ignored (as after trap '' XFSZ); otherwise
  // every signal has its default action, as a shell leaves it.
  bool file_size_signal_ignored = false;
  // RLIMIT_STACK for the run in bytes (soft and hard, as `ulimit -s` sets
  // it), UNLIMITED_STACK for none, 0 to leave the harness's own.
  long stack_limit = 0;
  // The tools go into the working folder instead (where cmd looks for a
  // command first); they do not count as left behind.
  bool tools_in_work = false;
  // A row of the Windows programs only (skipped against the Linux ones).
  bool windows_only = false;
};

// What one run left behind.
struct run_result {
  int status = -1;  // exit status, -1 when killed
  bool signaled = false;
  int signal = 0;
  std::string out;
  std::string err;
  std::optional<std::string> file;  // the data file, when relative
  std::vector<std::string> others;  // anything else in the working folder
  std::vector<std::pair<std::string, std::optional<std::string>>> aux;
};

// Runs kurvex on the case under LC_ALL=locale in a fresh temporary folder,
// removed afterwards.
run_result run_case(const e2e_case& c, const std::string& locale);

// In-process tests of code that runs in the run's arithmetic environment:
// an arithmetic exception raised and not reported by the code ends the
// test binary at the end of the test (as it would end the run), which
// fails the test. The default environment is back after each test.
class checked_arithmetic : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Tests print a case by its name.
inline void PrintTo(const e2e_case& c, std::ostream* os) {
  *os << c.name;
}

// Shift-JIS and EUC-JP forms of a UTF-8 text, by iconv(3) (or, where the
// test's C library has no conversion modules, the iconv command).
std::string to_shift_jis(const std::string& utf8);
std::string to_euc_jp(const std::string& utf8);
// Each text converted by iconv from one encoding to another; "" for one
// that cannot be converted whole. (Where the iconv command converts them,
// several texts are the lines of one file: each without a line feed.)
std::vector<std::string> iconv_each(const std::vector<std::string>& texts,
                                    const char* from, const char* to);

// Printable form of bytes: \r, \n, \xNN.
std::string escaped(const std::string& bytes);

// Locales of the tables that expect Shift-JIS and EUC-JP messages. They
// are not installed on an ordinary machine, so that their names decide;
// where they are installed, their codesets say the same.
inline const std::string SHIFT_JIS_LOCALE = "ja_JP.SJIS";
inline const std::string EUC_JP_LOCALE = "ja_JP.eucJP";

// The encoding the programs write their messages in under LC_ALL=locale,
// for the locales of the tables: C, POSIX and C.UTF-8 (installed; ASCII
// and UTF-8 codesets give UTF-8), SHIFT_JIS_LOCALE and EUC_JP_LOCALE. The
// table of every locale rule is in locale_test.cc.
message_encoding table_locale_encoding(const std::string& locale);

// A program message, given as UTF-8, in an encoding (by iconv).
std::string in_encoding(const std::string& utf8, message_encoding encoding);

// The locale of the tables' English runs. Installed or not, its name asks
// for English, and its codeset (or, where it is not installed, its name)
// for UTF-8.
inline const std::string ENGLISH_LOCALE = "en_US.UTF-8";

// The language the programs write their messages in under LC_ALL=locale,
// for the locales of the tables (and de_DE.UTF-8): English for
// ENGLISH_LOCALE and de_DE.UTF-8, Japanese for the others.
message_language table_locale_language(const std::string& locale);

// Every message of both programs in Japanese (UTF-8) and in English,
// written here as the user reads them, apart from the program's table.
struct message_pair {
  const char* japanese;
  const char* english;
};
extern const std::vector<message_pair> MESSAGE_PAIRS;

// Program messages given in Japanese (UTF-8), in English: every text of
// MESSAGE_PAIRS replaced by its English, the longest first, what else the
// bytes hold (numbers, blanks, line ends) kept in place. Fails the test
// where Japanese is left over.
std::string in_english(const std::string& japanese);

// Program messages given in Japanese (UTF-8) as the programs write them
// under LC_ALL=locale: in English or in Japanese, in the locale's
// encoding.
std::string in_locale_messages(const std::string& japanese,
                               const std::string& locale);

// Whether a run whose messages are expected in Japanese can be made
// against the Windows programs: wine gives them the Japanese interface
// language where LC_MESSAGES is the Japanese locale ja_JP.UTF-8, which the
// test setup builds with localedef, and ANSI code page 932 where LC_CTYPE
// is (the runner starts wine in it for a run under SHIFT_JIS_LOCALE; every
// other run has C.UTF-8, code page 1252, and the English runs C.UTF-8 for
// LC_MESSAGES too, the English interface language).
bool windows_shift_jis_runs();

// Runs the case under LC_ALL=locale and checks every output. Program
// messages are expected in table_locale_encoding(locale), or in `expected`.
void check_case(const e2e_case& c, const std::string& locale);
void check_case(const e2e_case& c, const std::string& locale,
                message_encoding expected);

// Every case of a table runs once in the C locale and once in C.UTF-8,
// both with UTF-8 messages (the first by the rule for a codeset that is
// not Japanese, the second by its UTF-8 codeset), and once in
// ENGLISH_LOCALE, whose messages are the English of the same texts: the
// same status, data file and standard error, and the same lines on
// standard output in the same order; KURVEX_E2E_SUITE_IN names the
// locales.
class e2e_test
    : public ::testing::TestWithParam<std::tuple<e2e_case, std::string>> {};

std::string e2e_name(
    const ::testing::TestParamInfo<std::tuple<e2e_case, std::string>>& info);

#define KURVEX_E2E_SUITE_IN(SUITE, CASES, ...)                                 \
  class SUITE : public e2e_test {};                                            \
  TEST_P(SUITE, Run) {                                                         \
    check_case(std::get<0>(GetParam()), std::get<1>(GetParam()));              \
  }                                                                            \
  INSTANTIATE_TEST_SUITE_P(, SUITE,                                            \
                           ::testing::Combine(::testing::ValuesIn(CASES),      \
                                              ::testing::Values(__VA_ARGS__)), \
                           e2e_name)

#define KURVEX_E2E_SUITE(SUITE, CASES)                                        \
  KURVEX_E2E_SUITE_IN(SUITE, CASES, std::string("C"), std::string("C.UTF-8"), \
                      ENGLISH_LOCALE)

// The usage text as the program prints it, for the cases that expect it.
std::vector<piece> usage_text();

// A data-file line: "<x> <y>\r\n".
std::string line(const std::string& x, const std::string& y);

// The "%.10e" text of a finite value by C's printf: an independent source
// for expected number fields.
std::string printf_field(double value);

// Fills the token store from text, in process, after filling it with a
// pattern that no token row holds (so nothing of an earlier test passes).
void tokenize_text(const std::string& text);

// --- helpers for tests of other programs

std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes,
                mode_t mode);
void remove_tree(const std::string& path);
// A new folder under /tmp ("" after a reported failure).
std::string make_temp_folder();

// The kurvex under test: $KURVEX_UNDER_TEST when set (the tiny-chunk
// build), else kurvex.exe under wine when testing_windows(), else the one
// built beside the tests.
const char* kurvex_path();

// The folder of the scripts that run the Windows programs under wine
// (kurvex, zep, ZEP), from $KURVEX_WINDOWS, or nullptr.
const char* windows_runners();
// Whether the programs under test are the Windows ones, run under wine.
// Their output is redirected there, so the ANSI code page decides the
// messages' encoding: UTF-8 at 1252 (the C.UTF-8 runs are then the same as
// the C runs, and skipped), Shift-JIS at 932, where echoed text is
// converted to Shift-JIS too; the cases that need what Windows lacks (a
// file size limit, a Linux device, a shell-script ZEP, EUC-JP) are skipped
// with their reason.
bool testing_windows();
// The reason a case cannot run against the Windows programs, or nullptr.
const char* windows_skip_reason(const e2e_case& c);

// In a child before exec: every signal at its default action and none
// blocked, as a shell starts a command.
void start_as_a_shell_does();

// Starts kurvex in the folder work with args (after the program's name)
// and exactly the environment env, its output going nowhere, on a table
// far too long to finish; once the data file OUT.DAT holds a first
// buffer (the program has started, which takes long under an emulator)
// and after_ms more, sends it signal_number. Returns its wait status.
int interrupted_run(const std::string& work, std::vector<std::string> args,
                    std::vector<std::string> env, int signal_number,
                    int after_ms);
// The table "X;0;...;1" as far as `bytes` reach, whole lines: what an
// interrupted run of it may keep.
std::string counting_table(std::size_t bytes);

// A process that kills child by SIGKILL after `seconds`, unless it is
// stopped first (stop_watchdog, once child is waited for): the end of a
// run that hangs. The limit that the harness's own runs get.
pid_t start_watchdog(pid_t child, unsigned seconds);
void stop_watchdog(pid_t watchdog);
unsigned run_time_limit_seconds();
// Whether a run of the Windows programs ended as a start that wine failed:
// on a machine short of CPUs wine64 now and then ends at once with status
// 1, before the program runs, with nothing on either stream (the files
// given). Neither kurvex nor zep ends with status 1, and a program that
// never ran has changed nothing, so such a run is started again.
bool wine_did_not_start(int status, const std::string& out_path,
                        const std::string& err_path);

// Whether the process sleeps in a write to a pipe (its reader does not
// read), and the bytes a pipe holds (-1 when it cannot be told).
bool asleep_in_pipe_write(pid_t pid);
int bytes_in_pipe(int fd);
// Reads `count` bytes of fd (SIZE_MAX: to its end) into *into, or less
// when it ends first.
void read_exactly(int fd, std::size_t count, std::string* into);

// Passes when the two byte strings are equal; otherwise shows where they
// first differ, both sides escaped.
::testing::AssertionResult same_bytes(const char* what,
                                      const std::string& expected,
                                      const std::string& actual);

struct program_run {
  int status = -1;  // exit status, -1 when killed
  bool signaled = false;
  std::string out;
  std::string err;
};

// Runs args[0] (a path) in the folder work with exactly the environment
// env (plus the sanitizers' settings) and standard input from /dev/null.
program_run run_program(std::vector<std::string> args,
                        std::vector<std::string> env, const std::string& work);

// A run whose standard output is a pipe of PIPE_ROOM bytes read by the
// test, with /dev/stdout as the data file: the reader takes `stop_after`
// bytes and then stops reading; once kurvex is blocked writing (the pipe
// as full as it gets, the process asleep in the write) it is sent `signals` in turn,
// `pause_ms` apart. Then, unless `drain_first`, the reader waits up to
// RUN_END_WAIT_MS for kurvex to end before it drains the pipe; with it, it
// drains at once. On one CPU or on every CPU the machine gives.
inline constexpr int PIPE_ROOM = 4096;
inline constexpr int RUN_END_WAIT_MS = 20000;
struct piped_case {
  std::vector<std::string> args;  // the data file is /dev/stdout
  std::size_t stop_after = 0;
  std::vector<int> signals = {};
  int pause_ms = 0;
  bool drain_first = false;
  bool one_cpu = false;
};
struct piped_result {
  int status = -1;  // exit status, -1 when killed
  int signal = 0;   // the signal that ended it, 0 for none
  bool blocked = false;      // it was seen blocked in the write
  bool ended_stopped = false;  // it ended while the reader had stopped
  std::string out;  // every byte the reader got
  std::string err;
};
piped_result piped_run(const piped_case& c);

// The launch of ZEP end to end, with a fake interpreter or a fake ZEP that
// record what they were given; and the launch command's quoting in
// process.
#include <sys/stat.h>

#include <cstring>

#include "driver/driver.h"
#include "platform/platform.h"
#include "tests/harness.h"

namespace {

// Records its arguments, one per line in brackets.
const named_file RECORDING_SHELL = {
  "fakesh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > @AUX@/argv\n"
};
// A ZEP on PATH that records its arguments and what the data file held
// when it ran; it fails, which must change nothing.
const named_file RECORDING_ZEP = {
  "ZEP", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > @AUX@/zep-args\n"
         "cat \"${1#-L}\" > @AUX@/zep-saw\nexit 7\n"
};
// Records its arguments, runs the real shell on them with its messages
// kept aside, then records the shell's status: that file exists once the
// shell has ended.
const named_file WRAPPED_SHELL = {
  "shwrap", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > @AUX@/argv\n"
            "/bin/sh \"$@\" 2> @AUX@/sh-err\necho $? > @AUX@/sh-status\n"
};

const std::string SIN_TABLE =
    line("0.0000000000e+00", "0.0000000000e+00") +
    line("7.8539816340e-01", "7.0710678119e-01") +
    line("1.5707963268e+00", "1.0000000000e+00") +
    line("2.3561944902e+00", "7.0710678119e-01") +
    line("3.1415926536e+00", "1.2246467991e-16");
const std::string ONE_LINE = line("0.0000000000e+00", "0.0000000000e+00");

// A legal name that quoting makes four times as long: 18 folders of 200
// quotes each, then f.dat (3,623 bytes, each quote written as '\'').
const int QUOTE_FOLDERS = 18;
std::string quote_folder(int depth) {
  std::string path;
  for (int i = 0; i < depth; ++i) {
    path += std::string(200, '\'') + "/";
  }
  return path;
}
const std::string QUOTES_NAME = quote_folder(QUOTE_FOLDERS) + "f.dat";
void make_quote_folders(const std::string& work) {
  for (int depth = 1; depth <= QUOTE_FOLDERS; ++depth) {
    mkdir((work + "/" + quote_folder(depth)).c_str(), 0700);
  }
}

// clang-format off
const e2e_case CASES[] = {
  { .name = "InterpreterFromComspec",
    .args = { "-R", "SIN(X);0;PI;PI/4", "SIN.DAT" }, .file = SIN_TABLE,
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -LSIN.DAT]\n" } },
    .data_file = "SIN.DAT" },
  { .name = "LowerCaseOption", .args = { "-r", "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=@AUX@/fakesh" },
    .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -LOUT.DAT]\n" } } },
  // Without COMSPEC /bin/sh runs the ZEP found on PATH, after the file is
  // complete; ZEP's failure changes nothing.
  { .name = "ShellFindsZepOnPath", .args = { "-R", "SIN(X);0;PI;PI/4", "SIN.DAT" },
    .file = SIN_TABLE, .env = { "PATH=@AUX@:/usr/bin:/bin" },
    .tools = { RECORDING_ZEP },
    .aux_after = { { "zep-args", "[-LSIN.DAT]\n" }, { "zep-saw", SIN_TABLE } },
    .data_file = "SIN.DAT" },
  { .name = "EmptyComspecMeansShell", .args = { "-R", "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=", "PATH=@AUX@:/usr/bin:/bin" },
    .tools = { RECORDING_ZEP }, .aux_after = { { "zep-args", "[-LOUT.DAT]\n" } } },
  // A name the shell would split or act on reaches ZEP as one argument.
  { .name = "UnsafeNameIsOneWord",
    .args = { "-R", "X;0;0;1", "a b;touch pwned 'q'$(id)" }, .file = ONE_LINE,
    .env = { "PATH=@AUX@:/usr/bin:/bin" }, .tools = { RECORDING_ZEP },
    .aux_after = { { "zep-args", "[-La b;touch pwned 'q'$(id)]\n" },
                   { "zep-saw", ONE_LINE } },
    .data_file = "a b;touch pwned 'q'$(id)" },
  { .name = "LongQuotedNameIsOneWord", .args = { "-R", "X;0;0;1", QUOTES_NAME },
    .file = ONE_LINE, .env = { "PATH=@AUX@:/usr/bin:/bin" },
    .tools = { RECORDING_ZEP },
    .aux_after = { { "zep-args", "[-L" + QUOTES_NAME + "]\n" },
                   { "zep-saw", ONE_LINE } },
    .data_file = QUOTES_NAME, .setup = make_quote_folders },
  { .name = "UnsafeNameQuotedForInterpreter",
    .args = { "-R", "X;0;0;1", "my file.dat" }, .file = ONE_LINE,
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -L'my file.dat']\n" } },
    .data_file = "my file.dat" },
  // A data file that is a character device gets the same launch.
  { .name = "DeviceDataFile", .args = { "-R", "X;0;0;1", "/dev/null" },
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -L/dev/null]\n" } },
    .data_file = "/dev/null" },
  { .name = "NoOptionNoLaunch", .args = { "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=@AUX@/fakesh" },
    .tools = { RECORDING_SHELL }, .aux_after = { { "argv", "" } } },
  // The launch follows an empty table too.
  { .name = "EmptyTableStillLaunches", .args = { "-R", "X;1;0;1", "OUT.DAT" },
    .file = "", .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -LOUT.DAT]\n" } } },
  { .name = "InterpreterMissing", .args = { "-R", "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=@AUX@/no-such-shell" } },
  { .name = "InterpreterNotExecutable", .args = { "-R", "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=/etc/hostname" } },
  // No ZEP on PATH: the real shell fails (127) and kurvex, having waited
  // for it, still succeeds. What the shell says is its own text, whichever
  // shell /bin/sh is, so the wrapper keeps it aside.
  { .name = "ZepMissing", .args = { "-R", "X;0;0;1", "OUT.DAT" },
    .file = ONE_LINE, .env = { "COMSPEC=@AUX@/shwrap" },
    .tools = { WRAPPED_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -LOUT.DAT]\n" },
                   { "sh-status", "127\n" } } },
  // A refused run starts nothing.
  { .name = "NoLaunchAfterZeroIncrement", .args = { "-R", "X;0;1;0", "OUT.DAT" },
    .out = { ja("ｘの増分が０です\r\n") }, .status = 255, .file = "",
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "" } } },
  { .name = "NoLaunchWhenSweepStalls", .args = { "-R", "X;1E20;2E20;1", "OUT.DAT" },
    .out = { ja("ｘの増分が小さすぎます\r\n") }, .status = 255,
    .file = line("1.0000000000e+20", "1.0000000000e+20"),
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "" } } },
  { .name = "LaunchWhenStalledOnEndValue", .args = { "-R", "X;1;1;1E-20", "OUT.DAT" },
    .file = line("1.0000000000e+00", "1.0000000000e+00"),
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "[-c]\n[ZEP -LOUT.DAT]\n" } } },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(Launch, CASES);

TEST(LaunchCommand, Quoting) {
  struct row {
    std::string name;
    std::string command;
  };
  std::string quoted_quotes;
  for (char c : QUOTES_NAME) {
    quoted_quotes += c == '\'' ? "'\\''" : std::string(1, c);
  }
  // clang-format off
  const row ROWS[] = {
    { "OUT.DAT", "ZEP -LOUT.DAT" },
    { "dir/a_b-c+d,e=f:g@h%i.dat", "ZEP -Ldir/a_b-c+d,e=f:g@h%i.dat" },
    { "my file.dat", "ZEP -L'my file.dat'" },
    { "it's", "ZEP -L'it'\\''s'" },
    { "; rm x", "ZEP -L'; rm x'" },
    { "$HOME", "ZEP -L'$HOME'" },
    { "", "ZEP -L''" },
    { "\xe3\x81\x82.dat", "ZEP -L'\xe3\x81\x82.dat'" },
    { QUOTES_NAME, "ZEP -L'" + quoted_quotes + "'" },
  };
  // clang-format on
  static char command[4 * 4096 + 16];
  for (const row& r : ROWS) {
    std::size_t length = 0;
    EXPECT_EQ(build_launch_command(r.name.c_str(), command, sizeof command,
                                   &length),
              COMMAND_BUILT)
        << r.name;
    EXPECT_EQ(length, r.command.size()) << r.name;
    EXPECT_EQ(command, r.command);
  }
  char small[8];
  std::size_t length = 0;
  EXPECT_EQ(build_launch_command("OUT.DAT", small, sizeof small, &length),
            COMMAND_TOO_LONG);
}

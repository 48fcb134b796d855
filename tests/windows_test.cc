// Rows of the Windows programs, run under wine against kurvex.exe: the
// launch through COMSPEC (a recording stand-in, and wine's cmd with a
// recording ZEP), names that cmd would split or change, NUL, and names
// that are not ASCII. Against the Linux programs they are skipped.
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "tests/harness.h"

namespace {

// The stand-in interpreter and ZEP (tests/record_command.cc), read once.
const std::string& recorder_bytes() {
  static const std::string bytes =
      testing_windows()
          ? read_file(std::string(windows_runners()) + "/record_command.exe")
                .value_or("")
          : "";
  return bytes;
}

named_file recorder(const std::string& name) {
  return { name, recorder_bytes() };
}

const std::string TWO_LINES = line("0.0000000000e+00", "0.0000000000e+00") +
                              line("1.0000000000e+00", "1.0000000000e+00");

// wine's own interpreter, which finds ZEP as zep.exe in the current
// folder.
const std::string CMD = "COMSPEC=C:\\windows\\system32\\cmd.exe";

e2e_case through_cmd(const std::string& name, const std::string& data_file) {
  return { .name = name,
           .args = { "-R", "X;0;1;1", data_file },
           .file = TWO_LINES,
           .env = { CMD, "RECORD_FILE=@AUX@/record" },
           .tools = { recorder("zep.exe") },
           .data_file = data_file,
           .tools_in_work = true,
           .windows_only = true };
}

// What the recording ZEP was given: its command line as cmd passed it,
// then its one argument.
e2e_case zep_given(const std::string& name, const std::string& data_file,
                   const std::string& command_tail) {
  e2e_case c = through_cmd(name, data_file);
  c.aux_after = { { "record",
                    "ZEP -L" + command_tail + "\n-L" + data_file + "\n" } };
  return c;
}

const std::string JAPANESE_NAME =
    "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.dat";  // データ.dat

// clang-format off
const e2e_case CASES[] = {
  // The command as the interpreter gets it.
  { .name = "InterpreterGetsSwitchAndCommand",
    .args = { "-R", "X;0;1;1", "OUT.DAT" }, .file = TWO_LINES,
    .env = { "COMSPEC=@AUX@/record.exe", "RECORD_FILE=@AUX@/record" },
    .tools = { recorder("record.exe") },
    .aux_after = { { "record", "\"<COMSPEC>\" /c ZEP -LOUT.DAT\n/c\nZEP\n-LOUT.DAT\n" } },
    .windows_only = true },
  // Without COMSPEC nothing is started, and nothing is said.
  { .name = "NoComspecStartsNothing",
    .args = { "-R", "X;0;1;1", "OUT.DAT" }, .file = TWO_LINES,
    .env = { "RECORD_FILE=@AUX@/record" },
    .tools = { recorder("zep.exe") },
    .aux_after = { { "record", "" } },
    .tools_in_work = true, .windows_only = true },
  // Through cmd, ZEP gets each name whole and unchanged.
  zep_given("PlainName", "OUT.DAT", "OUT.DAT"),
  zep_given("BlankInName", "my file.dat", "\"my file.dat\""),
  // ('<', '>' and '|' are in no Windows file name.)
  zep_given("OperatorsInName", "a&b^c.dat", "\"a&b^c.dat\""),
  zep_given("ParenthesesInName", "x(1).dat", "\"x(1).dat\""),
  zep_given("PercentInName", "50%.dat", "\"50\"%\".dat\""),
  zep_given("VariableInName", "%PATH%.dat", "\"\"%\"PATH\"%\".dat\""),
  zep_given("JapaneseName", JAPANESE_NAME, JAPANESE_NAME),
  // A '!' would be lost where delayed expansion is on: ZEP is not started,
  // one line says why, and the run still succeeds.
  { .name = "ExclamationMarkNotPassed",
    .args = { "-R", "X;0;1;1", "a!b.dat" },
    .out = { ja("ＺＥＰに渡せない文字がファイル名にあります\r\n") },
    .file = TWO_LINES,
    .env = { CMD, "RECORD_FILE=@AUX@/record" },
    .tools = { recorder("zep.exe") },
    .aux_after = { { "record", "" } },
    .data_file = "a!b.dat", .tools_in_work = true, .windows_only = true },
  // NUL is the null device, whatever the folder: no file is made.
  { .name = "NulIsTheNullDevice",
    .args = { "X;0;1;1", "NUL" }, .data_file = "NUL", .windows_only = true },
  { .name = "NulInAnyCase",
    .args = { "X;0;1;1", "nul" }, .data_file = "nul", .windows_only = true },
  // A name that is not ASCII names the file the user typed.
  { .name = "JapaneseDataFile",
    .args = { "X;0;1;1", JAPANESE_NAME }, .file = TWO_LINES,
    .data_file = JAPANESE_NAME, .windows_only = true },
  { .name = "JapaneseNameEchoedInShiftJis",
    .args = { "X;0;1;1", "\xe3\x81\xaa\xe3\x81\x84/OUT.DAT" },  // ない/OUT.DAT
    .out = { ja("出力ファイルが開けません\r\n    ない/OUT.DAT\r\n") },
    .status = 255, .data_file = "\xe3\x81\xaa\xe3\x81\x84/OUT.DAT",
    .windows_only = true },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(WindowsRows, CASES);

namespace {

// Windows' status of a process that Ctrl-C ended (0xC000013A), as wine
// hands it to Linux: its low byte.
constexpr int CTRL_C_STATUS = 0x3A;

}  // namespace

// Ctrl-C ends the run as it ends any Windows program, with the data file
// holding only complete lines (the lines still buffered saved too), and
// ZEP is not started.
TEST(WindowsInterrupts, CtrlCKeepsCompleteLines) {
  if (!testing_windows()) {
    GTEST_SKIP() << "a row of the Windows programs";
  }
  for (int after_ms : { 1, 10, 50 }) {
    SCOPED_TRACE("Ctrl-C after " + std::to_string(after_ms) + " ms");
    std::string work = make_temp_folder();
    write_file(work + "/launcher.exe", recorder_bytes(), 0755);
    // SIGINT to the wine process is Ctrl-C to the program.
    int status = interrupted_run(
        work, { "-R", "X;0;1E9;1", "OUT.DAT" },
        { "COMSPEC=" + work + "/launcher.exe", "RECORD_FILE=" + work + "/launched" },
        SIGINT, after_ms);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), CTRL_C_STATUS);
    EXPECT_FALSE(read_file(work + "/launched").has_value());
    std::string file = read_file(work + "/OUT.DAT").value_or("");
    EXPECT_GT(file.size(), 0u);
    EXPECT_TRUE(same_bytes("data file", counting_table(file.size()), file));
    remove_tree(work);
  }
}

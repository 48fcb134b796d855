// Rows of the Windows programs, run under wine against kurvex.exe: the
// launch through COMSPEC (a recording stand-in, and wine's cmd with a
// recording ZEP), names that cmd would split or change, NUL, and names
// that are not ASCII; at ANSI code page 1252 (UTF-8 messages) and at 932
// (Shift-JIS messages, and echoed text in Shift-JIS); and the messages on
// a console. Against the Linux programs they are skipped.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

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
  // In the encoding of the messages: UTF-8, or Shift-JIS at code page 932.
  { .name = "JapaneseNameEchoed",
    .args = { "X;0;1;1", "\xe3\x81\xaa\xe3\x81\x84/OUT.DAT" },  // ない/OUT.DAT
    .out = { ja("出力ファイルが開けません\r\n"), raw("    ない/OUT.DAT\r\n") },
    .status = 255, .data_file = "\xe3\x81\xaa\xe3\x81\x84/OUT.DAT",
    .windows_only = true },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE_IN(WindowsRows, CASES, std::string("C"),
                    std::string("C.UTF-8"), SHIFT_JIS_LOCALE);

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

namespace {

// What the Windows program (a runner of windows_runners()) writes when its
// standard streams are a Linux terminal: wine gives it a console then, and
// shows that console on the terminal in UTF-8, among escape sequences of
// its own.
std::string on_console(const std::string& program,
                       const std::vector<std::string>& args,
                       const std::string& locale) {
  const std::string work = make_temp_folder();
  const std::string runner = std::string(windows_runners()) + "/" + program;
  int terminal = -1;
  std::string out;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) {
    ADD_FAILURE() << "forkpty";
    return out;
  }
  if (child == 0) {
    if (chdir(work.c_str()) != 0) {
      _exit(127);
    }
    start_as_a_shell_does();
    std::vector<char*> argv = { const_cast<char*>(runner.c_str()) };
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::string lc_all = "LC_ALL=" + locale;
    char* const envp[] = { const_cast<char*>("PATH=/usr/bin:/bin"),
                           lc_all.data(), nullptr };
    alarm(60);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  char bytes[4096];
  for (;;) {
    ssize_t got = read(terminal, bytes, sizeof bytes);
    if (got <= 0) {
      break;  // EIO once the child has closed its side
    }
    out.append(bytes, static_cast<std::size_t>(got));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  remove_tree(work);
  return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace

// On a console the messages go out as UTF-16, so they show whatever its
// code page: at ANSI code page 1252 (console code page 437) as at 932.
// Written as bytes they would show only in the console's code page. A
// name of 1,400 half-width katakana (4,200 bytes of UTF-8) is converted in
// pieces, one of which ends inside a character: it shows whole all the
// same, without a replacement character.
TEST(WindowsConsole, MessagesShowWhateverTheCodePage) {
  if (!testing_windows()) {
    GTEST_SKIP() << "a row of the Windows programs";
  }
  if (!windows_shift_jis_runs()) {
    GTEST_SKIP() << "no ja_JP.UTF-8 locale was built for wine (localedef), "
                    "which gives the Japanese interface language";
  }
  const std::vector<std::string> locales = { "C", SHIFT_JIS_LOCALE };
  std::string katakana;
  for (int i = 0; i < 1400; ++i) {
    katakana += "ｱ";
  }
  struct row {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // each found whole on the terminal
  };
  std::vector<std::string> usage_lines;
  for (const piece& p : usage_text()) {
    for (std::size_t at = 0, end;
         (end = p.bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      // wine may show leading blanks as a cursor movement.
      std::size_t text = p.bytes.find_first_not_of(' ', at);
      usage_lines.push_back(p.bytes.substr(text, end - text));
    }
  }
  const std::vector<row> rows = {
    { "kurvex", { "X;0;1;0", "OUT.DAT" }, { "ｘの増分が０です" } },
    { "kurvex", {}, usage_lines },
    // (wine shows each write of the program apart, among escapes)
    { "kurvex",
      { "ｘ;0;1;1", "OUT.DAT" },
      { "数式の", "文字目でエラーが発生しました", "ｘ;0;1;1" } },
    { "zep", { "ない.dat" }, { "データファイルが開けません", "ない.dat" } },
    { "zep",
      { "--help" },
      { "Usage：ZEP [オプション] [-L]データファイル...（８つまで）",
        "環境変数 ZEP_SVG=FILE は -o FILE と同じです" } },
    { "zep", { katakana }, { "データファイルが開けません" } },
  };
  for (const std::string& locale : locales) {
    for (const row& r : rows) {
      const std::string what = r.program + " " +
                               (r.args.empty() ? "" : r.args[0].substr(0, 12)) +
                               " in " + locale;
      const std::string shown = on_console(r.program, r.args, locale);
      for (const std::string& text : r.shown) {
        EXPECT_NE(shown.find(text), std::string::npos)
            << what << ": " << text << "\n"
            << escaped(shown.substr(0, 1000));
      }
      std::size_t replaced = shown.find("\xef\xbf\xbd");
      EXPECT_EQ(replaced, std::string::npos)
          << what << ": a replacement character\n"
          << escaped(shown.substr(replaced < 200 ? 0 : replaced - 200, 400));
      if (r.args.size() == 1 && r.args[0] == katakana) {
        // wine may show a line twice as it wraps: at least every one.
        EXPECT_GE(count_of(shown, "ｱ"), 1400u) << what;
      }
    }
  }
}

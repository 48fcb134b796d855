// zep end to end: pictures of small data files compared byte for byte with
// golden files at a fixed size, for the braille canvas, the ASCII canvas
// and SVG (which must also be well-formed XML); the command line, the
// refusals, and `kurvex -R` finding the built ZEP on PATH.
//
// With KURVEX_WINDOWS set they run against zep.exe under wine (as
// windows.*), whose output is redirected, so the ANSI code page decides:
// 1252 in every run (UTF-8 messages, the braille canvas by default) but
// those under SHIFT_JIS_LOCALE, which the runner starts at 932 (Shift-JIS
// messages, the ASCII canvas). What Windows has no form of (a pty, $TMPDIR,
// a file size limit, names with control characters, EUC-JP) is skipped
// with its reason.
//
// KURVEX_UPDATE_GOLDEN=1 rewrites the golden files from the runs (look at
// every change before committing it).
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// The zep under test: zep.exe through its runner under wine when
// testing_windows(), else the one built beside the tests.
const std::string& zep_path() {
  static const std::string path =
      testing_windows() ? std::string(windows_runners()) + "/zep" : ZEP_PATH;
  return path;
}

// The kurvex that writes the data files: always the Linux one. The files
// are only zep's input here, kurvex.exe writes the same bytes (its own
// tables check that), and a run under wine costs far more.
const char* table_maker() {
  return KURVEX_PATH;
}

// The locales of the tests of messages: C and C.UTF-8 (UTF-8), the
// Shift-JIS and EUC-JP ones, and the English one. Under wine the Linux
// locale reaches the program only as its code page and its interface
// language: C for 1252 and, where the Japanese locale for wine was built
// (without it every run has the English interface), SHIFT_JIS_LOCALE for
// 932, both Japanese; ENGLISH_LOCALE for 1252 and English.
std::vector<std::string> message_locales() {
  if (testing_windows()) {
    if (windows_shift_jis_runs()) {
      return { "C", SHIFT_JIS_LOCALE, ENGLISH_LOCALE };
    }
    return { ENGLISH_LOCALE };
  }
  return { "C", "C.UTF-8", SHIFT_JIS_LOCALE, EUC_JP_LOCALE, ENGLISH_LOCALE };
}

const char* const NO_SHIFT_JIS_UNDER_WINE =
    "no ja_JP.UTF-8 locale was built for wine (localedef), which gives code "
    "page 932";
const std::string GOLDEN_DIR = ZEP_GOLDEN_DIR;
const std::string FIXED_SIZE = "60x16";

// A data file: made by kurvex from a table argument, or given.
struct data_case {
  std::string name;
  std::string table;  // "" for the bytes below
  std::string bytes;
};

const std::vector<data_case> PICTURES = {
  { "sin", "SIN(X);0;2*PI;PI/32", "" },
  // Poles: three periods of TAN, and 1/X stepping past 0 (a value of
  // about 1.6E15 between -50 and 50).
  { "tan", "TAN(X);-5;5;0.01", "" },
  { "inverse", "1/X;-1;1;0.02", "" },
  // Gaps: +NAN for every negative X.
  { "sqrt", "SQRT(X);-1;4;0.05", "" },
  // NaN fields of both signs, infinities, a blank line, LF and CR LF,
  // isolated points.
  { "nan_lines", "",
    "0 1\r\n1 2\r\n2 +NAN\r\n3 1.5\r\n4 -NAN\r\n5 0\n6 0.5\n\n7 1\n"
    "8 -INF\n9 1\n+INF 3\n10 2\n" },
  // Up to the largest finite value, which reads back as infinity.
  { "exp_huge", "EXP(X);0;709.8;0.2", "" },
  { "constant", "3;0;1;0.1", "" },
  { "single", "X;2;2;1", "" },
  { "empty", "", "" },
};

struct picture_form {
  std::string name;
  std::string locale;
  std::vector<std::string> options;
  std::string extension;
};

const std::vector<picture_form> FORMS = {
  { "braille", "C.UTF-8", { "--size", FIXED_SIZE }, ".txt" },
  // A Shift-JIS locale: the ASCII canvas by default, the summary line in
  // Shift-JIS.
  { "ascii", SHIFT_JIS_LOCALE, { "--size", FIXED_SIZE }, ".txt" },
  { "svg", "C.UTF-8", { "-o", "-" }, ".svg" },
};

bool update_golden() {
  const char* update = std::getenv("KURVEX_UPDATE_GOLDEN");
  return update != nullptr && *update != '\0';
}

std::string golden_path(const std::string& name) {
  return GOLDEN_DIR + "/" + name;
}

// Compares with the golden file (or rewrites it when asked).
void check_golden(const std::string& name, const std::string& actual) {
  if (update_golden()) {
    write_file(golden_path(name), actual, 0644);
    return;
  }
  std::optional<std::string> expected = read_file(golden_path(name));
  ASSERT_TRUE(expected.has_value()) << "no golden file " << name;
  EXPECT_TRUE(same_bytes(name.c_str(), *expected, actual));
}

// Fresh working folder holding the case's data file.
class zep_folder {
 public:
  explicit zep_folder(const data_case& data)
      : root_(make_temp_folder()), file_name_(data.name + ".dat") {
    std::string path = root_ + "/" + file_name_;
    if (data.table.empty()) {
      write_file(path, data.bytes, 0644);
    } else {
      program_run made = run_program({ table_maker(), data.table, path },
                                     { "LC_ALL=C" }, root_);
      EXPECT_EQ(made.status, 0) << data.table << made.out;
    }
  }
  ~zep_folder() {
    remove_tree(root_);
  }
  zep_folder(const zep_folder&) = delete;
  zep_folder& operator=(const zep_folder&) = delete;

  const std::string& root() const {
    return root_;
  }
  // The data file's name in root().
  const std::string& file_name() const {
    return file_name_;
  }

 private:
  std::string root_;
  std::string file_name_;
};

program_run run_zep(const std::string& work, std::vector<std::string> args,
                    std::vector<std::string> env) {
  args.insert(args.begin(), zep_path());
  env.push_back("PATH=/usr/bin:/bin");
  return run_program(args, env, work);
}

// Well-formed XML, by xmllint.
void expect_well_formed(const std::string& work, const std::string& svg) {
  write_file(work + "/check.svg", svg, 0644);
  program_run check =
      run_program({ "/usr/bin/xmllint", "--noout", "check.svg" }, {}, work);
  EXPECT_EQ(check.status, 0) << check.err;
  unlink((work + "/check.svg").c_str());
}

void PrintTo(const data_case& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const picture_form& f, std::ostream* os) {
  *os << f.name;
}

class zep_picture
    : public ::testing::TestWithParam<std::tuple<data_case, picture_form>> {};

TEST_P(zep_picture, MatchesGolden) {
  const data_case& data = std::get<0>(GetParam());
  const picture_form& form = std::get<1>(GetParam());
  if (form.locale == SHIFT_JIS_LOCALE && testing_windows() &&
      !windows_shift_jis_runs()) {
    GTEST_SKIP() << NO_SHIFT_JIS_UNDER_WINE;
  }
  zep_folder folder(data);
  std::vector<std::string> args = form.options;
  args.push_back(folder.file_name());
  program_run run = run_zep(folder.root(), args, { "LC_ALL=" + form.locale });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  check_golden(data.name + "." + form.name + form.extension, run.out);
  if (form.name == "svg") {
    expect_well_formed(folder.root(), run.out);
    // Numbers never follow the locale: the C locale gives the same bytes.
    program_run c_locale = run_zep(folder.root(), args, { "LC_ALL=C" });
    EXPECT_TRUE(same_bytes("svg in the C locale", run.out, c_locale.out));
  }
}

std::string picture_name(
    const ::testing::TestParamInfo<std::tuple<data_case, picture_form>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(, zep_picture,
                         ::testing::Combine(::testing::ValuesIn(PICTURES),
                                            ::testing::ValuesIn(FORMS)),
                         picture_name);

// Pictures of the options, alone and together: the data files (made in
// one folder) and the options, drawn in each form; golden files
// options_NAME.FORM.
struct option_picture {
  std::string name;
  std::vector<data_case> files;
  std::vector<std::string> options;
};

const data_case SIN_FILE = { "sin", "SIN(X);0;2*PI;PI/32", "" };
const data_case COS_FILE = { "cos", "COS(X);0;2*PI;PI/32", "" };
const data_case EXP_FILE = { "exp", "EXP(X);-10;10;0.1", "" };

const std::vector<option_picture> OPTION_PICTURES = {
  { "title", { SIN_FILE }, { "--title", "Sine, one period" } },
  { "labels",
    { SIN_FILE },
    { "--xlabel", "X in radians", "--ylabel", "SIN(X)" } },
  { "no_title", { SIN_FILE }, { "--title=" } },
  // A fixed x range cuts the curve at both sides; only its points count
  // for the y range.
  { "xlim", { SIN_FILE }, { "--xlim", "1:4" } },
  { "xlim_low", { SIN_FILE }, { "--xlim=2.5:" } },
  { "ylim", { SIN_FILE }, { "--ylim", "-0.5:0.5" } },
  { "ylim_high", { SIN_FILE }, { "--ylim", ":0.25" } },
  { "log_y", { EXP_FILE }, { "--log", "y" } },
  // The negative half of the sine: gaps on a log axis.
  { "log_y_gaps", { SIN_FILE }, { "--log", "y" } },
  // LOG(X) over a log x axis, and X^2 over both: straight lines.
  { "log_x", { { "log", "LOG(X);0.1;100;0.1", "" } }, { "--log", "x" } },
  { "log_xy", { { "square", "X^2;0.1;10;0.1", "" } }, { "--log", "xy" } },
  { "log_ylim", { EXP_FILE }, { "--log", "y", "--ylim", "1e-3:1e3" } },
  { "using",
    { { "columns", "",
        "# x  sin  x^2\n0 0 0\n1 0.84 1\n2 0.91 4\n"
        "3 0.14 9\n\n4 -0.76 16\n5 -0.96 25\n" } },
    { "--using", "1:3" } },
  { "using_swapped",
    { { "columns", "",
        "0 0 0\n1 0.84 1\n2 0.91 4\n"
        "3 0.14 9\n4 -0.76 16\n" } },
    { "--using", "3:2" } },
  { "two_files", { SIN_FILE, COS_FILE }, {} },
  { "three_files",
    { SIN_FILE, COS_FILE, { "line", "", "0 -1\n6.3 1\n" } },
    { "--title", "Three" } },
  { "two_files_log_y",
    { { "square", "X^2;0.1;10;0.1", "" },
      { "exp2", "EXP(X/2);0.1;10;0.1", "" } },
    { "--log", "y", "--title", "X^2 and EXP(X/2)", "--xlabel", "X", "--ylabel",
      "Y" } },
  { "two_files_xlim", { SIN_FILE, EXP_FILE }, { "--xlim", "-2:2" } },
  // A fixed x range between two points: the segment across it is cut to
  // the frame and drawn, with the y range fixed or taken from where the
  // segment crosses the range's ends.
  { "xlim_between_points",
    { { "tri", "", "0 0\n10 10\n20 0\n" } },
    { "--xlim", "4:6", "--ylim", "0:10" } },
  { "xlim_between_points_auto_y",
    { { "tri", "", "0 0\n10 10\n20 0\n" } },
    { "--xlim", "12:15" } },
  { "colour", { SIN_FILE, COS_FILE }, { "--color", "always" } },
  // --summary: the summary lines in the SVG too (the terminal has them
  // always).
  { "summary", { SIN_FILE, COS_FILE }, { "--summary" } },
  // CSV: a comment line, a header line (whose names become the axes'
  // names), a blank line that breaks the curve and an empty field (a gap).
  { "csv_header",
    { { "wave", "",
        "# made by hand\nt,amplitude\n0,0\n0.5,0.48\n1,0.84\n1.5,1.0\n"
        "2,0.91\n\n2.5 , 0.6\n3,0.14\n3.5,\n4,-0.76\n4.5,-0.98\n"
        "5,-0.96\n" } },
    {} },
  // Two files with header lines: their y names in the legend, the x name
  // under the axis, no y name (the files' differ).
  { "csv_legend",
    { { "voltage", "",
        "\"t\",\"voltage\"\n0,1\n1,2.5\n2,2\n3,3.5\n4,3\n" },
      { "current", "", "t,current\n0,0.5\n1,0.7\n2,1.4\n3,1.1\n4,1.9\n" } },
    {} },
  // --name in place of the header's and the file's names.
  { "csv_names",
    { { "voltage", "", "t,voltage\n0,1\n1,2.5\n2,2\n3,3.5\n4,3\n" },
      SIN_FILE },
    { "--name", "U (V)", "--name=sine" } },
  // --separator ';' (the comma a byte of a field), a field named by
  // --using, an empty field.
  { "separator",
    { { "semicolon", "",
        "# x;a;b\nx ; a ; b\n0;1;0\n1;;1\n2;3;4\n3;2;9\n\n4;1;16\n" } },
    { "--separator", ";", "--using", "x:b" } },
};

class zep_option_picture : public ::testing::TestWithParam<
                               std::tuple<option_picture, picture_form>> {};

void PrintTo(const option_picture& p, std::ostream* os) {
  *os << p.name;
}

TEST_P(zep_option_picture, MatchesGolden) {
  const option_picture& picture = std::get<0>(GetParam());
  const picture_form& form = std::get<1>(GetParam());
  if (form.locale == SHIFT_JIS_LOCALE && testing_windows() &&
      !windows_shift_jis_runs()) {
    GTEST_SKIP() << NO_SHIFT_JIS_UNDER_WINE;
  }
  std::string root = make_temp_folder();
  std::vector<std::string> args = picture.options;
  args.insert(args.end(), form.options.begin(), form.options.end());
  for (const data_case& file : picture.files) {
    std::string name = file.name + ".dat";
    if (file.table.empty()) {
      write_file(root + "/" + name, file.bytes, 0644);
    } else {
      program_run made =
          run_program({ table_maker(), file.table, name }, { "LC_ALL=C" }, root);
      ASSERT_EQ(made.status, 0) << file.table << made.out;
    }
    args.push_back(name);
  }
  program_run run = run_zep(root, args, { "LC_ALL=" + form.locale });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  check_golden("options_" + picture.name + "." + form.name + form.extension,
               run.out);
  if (form.name == "svg") {
    expect_well_formed(root, run.out);
  }
  remove_tree(root);
}

std::string option_picture_name(
    const ::testing::TestParamInfo<std::tuple<option_picture, picture_form>>&
        info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// Every picture in every form, but colour in SVG: colour is the terminal's.
std::vector<std::tuple<option_picture, picture_form>> option_picture_forms() {
  std::vector<std::tuple<option_picture, picture_form>> all;
  for (const option_picture& picture : OPTION_PICTURES) {
    for (const picture_form& form : FORMS) {
      if (picture.name != "colour" || form.name != "svg") {
        all.emplace_back(picture, form);
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(, zep_option_picture,
                         ::testing::ValuesIn(option_picture_forms()),
                         option_picture_name);

const data_case& sin_case() {
  return PICTURES[0];
}

std::string golden(const std::string& name) {
  return read_file(golden_path(name)).value_or("<no golden " + name + ">");
}

// The golden picture zep draws on the terminal by default under C.UTF-8
// (and under wine at code page 1252): braille.
std::string default_picture(const std::string& data_name) {
  return golden(data_name + ".braille.txt");
}

// Every way of naming the file and of giving the size draws the same
// picture.
TEST(zep_command_line, EveryFormDrawsTheSamePicture) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  zep_folder folder(sin_case());
  const std::string terminal = default_picture("sin");
  const std::string braille = golden("sin.braille.txt");
  const std::string svg = golden("sin.svg.svg");
  struct form {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string expected;
  };
  const std::vector<form> forms = {
    { { "--size", FIXED_SIZE, "-Lsin.dat" }, {}, terminal },
    { { "-L", "sin.dat", "--size", FIXED_SIZE }, {}, terminal },
    { { "--size=" + FIXED_SIZE, "--", "sin.dat" }, {}, terminal },
    { { "--unicode", "--size", FIXED_SIZE, "sin.dat" }, {}, braille },
    // COLUMNS and LINES (one line left for the prompt).
    { { "sin.dat" }, { "COLUMNS=60", "LINES=17" }, terminal },
    // --size before COLUMNS and LINES.
    { { "--size", FIXED_SIZE, "sin.dat" },
      { "COLUMNS=99", "LINES=40" },
      terminal },
    { { "-o", "-", "sin.dat" }, {}, svg },
    { { "-Lsin.dat" }, { "ZEP_SVG=-" }, svg },
  };
  for (const form& f : forms) {
    std::vector<std::string> env = f.env;
    env.push_back("LC_ALL=C.UTF-8");
    program_run run = run_zep(folder.root(), f.args, env);
    std::string call = f.args[0] + " " + f.args.back();
    EXPECT_EQ(run.status, 0) << call;
    EXPECT_TRUE(same_bytes(call.c_str(), f.expected, run.out));
  }
}

TEST(zep_command_line, SvgGoesToTheNamedFile) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  zep_folder folder(sin_case());
  program_run by_option = run_zep(folder.root(), { "-o", "a.svg", "sin.dat" },
                                  { "LC_ALL=C.UTF-8" });
  program_run by_environment =
      run_zep(folder.root(), { "-Lsin.dat" }, { "ZEP_SVG=b.svg", "LC_ALL=C" });
  EXPECT_EQ(by_option.status, 0);
  EXPECT_EQ(by_environment.status, 0);
  EXPECT_EQ(by_option.out + by_environment.out, "");
  EXPECT_TRUE(same_bytes("-o a.svg", golden("sin.svg.svg"),
                         read_file(folder.root() + "/a.svg").value_or("")));
  EXPECT_TRUE(same_bytes("ZEP_SVG=b.svg", golden("sin.svg.svg"),
                         read_file(folder.root() + "/b.svg").value_or("")));
}

// Program messages in the run's language and encoding.
std::string in_locale(const std::string& utf8, const std::string& locale) {
  return in_locale_messages(utf8, locale);
}

std::string usage_in(const std::string& locale) {
  return in_locale(
      "Usage：ZEP [オプション] [-L]データファイル...（８つまで）\n"
      "　　　　データファイル（- は標準入力）のグラフを表示します\n"
      "-o FILE       ＳＶＧ画像をファイルに書きます（- は標準出力）\n"
      "--ascii       ＡＳＣＩＩ文字で描きます\n"
      "--unicode     点字の文字で描きます\n"
      "--size WxH    大きさ（桁数x行数、ＳＶＧでは画素数）\n"
      "--title TEXT  表題（既定はファイル名）\n"
      "--xlabel TEXT ｘ軸の名前\n"
      "--ylabel TEXT ｙ軸の名前\n"
      "--xlim A:B    ｘ軸の範囲（片方を空けると自動）\n"
      "--ylim A:B    ｙ軸の範囲（片方を空けると自動）\n"
      "--log x|y|xy  対数の軸\n"
      "--using X:Y   描く欄の番号か名前（既定は 1:2）\n"
      "--separator C 欄の区切りの文字（空白のほか。既定は ,）\n"
      "--name NAME   凡例の曲線の名前（ファイルの順に一つずつ）\n"
      "--summary     ＳＶＧ画像にも要約の行を書きます\n"
      "--color WHEN  端末の色（auto、always、never）\n" +
          // Windows has no interactive view: -i is not offered there.
          std::string(
              testing_windows()
                  ? ""
                  : "-i            端末で拡大・移動して値を読みます\n") +
          "--help        この説明を表示します\n"
          "--version     版を表示します\n"
          "環境変数 ZEP_SVG=FILE は -o FILE と同じです\n",
      locale);
}

struct refusal_case {
  std::string name;
  std::vector<std::string> args;
  std::string out;  // UTF-8 texts, expected in the run's encoding
  std::string err;
  int status;
};

TEST(zep_command_line, HelpAndRefusals) {
  // An option that is not understood is named under the message, and the
  // usage follows.
  auto bad = [](const std::string& option) {
    return "無効なオプションを発見しました\n    " + option + "\n@USAGE@";
  };
  // A size the picture cannot have is refused alike at every value, with
  // the option as written.
  auto size = [](const std::string& written) {
    return "--size には端末では 30x8 から 400x200、ＳＶＧでは 200x150 から "
           "2000x2000 までの大きさを指定します\n    " +
           written + "\n";
  };
  const std::vector<refusal_case> cases = {
    { "help", { "--help" }, "@USAGE@", "", 0 },
    { "help before a bad option", { "--help", "--bad" }, "@USAGE@", "", 0 },
    { "version", { "--version", "sin.dat" }, "zep 1.1\n", "", 0 },
    { "unknown option",
      { "--colour", "never", "a.dat" },
      "",
      bad("--colour"),
      255 },
    { "unknown short option", { "-x", "a.dat" }, "", bad("-x"), 255 },
    { "size without rows",
      { "--size", "60", "a.dat" },
      "",
      size("--size 60"),
      255 },
    { "size of zero",
      { "--size", "0x10", "a.dat" },
      "",
      size("--size 0x10"),
      255 },
    { "size of one", { "--size=1x1", "a.dat" }, "", size("--size=1x1"), 255 },
    { "size below the rows",
      { "--size", "30x7", "a.dat" },
      "",
      size("--size 30x7"),
      255 },
    { "size beyond the columns",
      { "--size", "401x200", "a.dat" },
      "",
      size("--size 401x200"),
      255 },
    { "size of five digits",
      { "--size", "99999x99999", "a.dat" },
      "",
      size("--size 99999x99999"),
      255 },
    { "size of six digits",
      { "--size", "100000x10", "a.dat" },
      "",
      size("--size 100000x10"),
      255 },
    { "terminal size for SVG",
      { "-o", "-", "--size", "60x16", "a.dat" },
      "",
      size("--size 60x16"),
      255 },
    { "SVG size beyond",
      { "-o", "-", "--size", "2001x150", "a.dat" },
      "",
      size("--size 2001x150"),
      255 },
    { "size trailing",
      { "--size", "60x16x", "a.dat" },
      "",
      size("--size 60x16x"),
      255 },
    { "size without its value",
      { "sin.dat", "--size" },
      "",
      bad("--size"),
      255 },
    { "title without its text",
      { "sin.dat", "--title" },
      "",
      bad("--title"),
      255 },
    { "xlim without its range",
      { "sin.dat", "--xlim" },
      "",
      bad("--xlim"),
      255 },
    { "a near name", { "--titles", "t", "sin.dat" }, "", bad("--titles"), 255 },
    { "missing file",
      { "missing.dat" },
      "",
      "データファイルが開けません\n    missing.dat\n",
      255 },
    { "folder", { "-L." }, "", "データファイルが読めません\n    .\n", 255 },
    { "missing svg folder",
      { "-o", "no/such.svg", "sin.dat" },
      "",
      "ＳＶＧファイルに書き込めません\n    no/such.svg\n",
      255 },
    // The smallest and largest sizes are drawn.
    { "smallest terminal",
      { "--ascii", "--size", "30x8", "empty.dat" },
      "@ANY@",
      "",
      0 },
    { "largest SVG",
      { "-o", "big.svg", "--size", "2000x2000", "empty.dat" },
      "",
      "",
      0 },
  };
  zep_folder folder(sin_case());
  write_file(folder.root() + "/empty.dat", "", 0644);
  for (const std::string& locale : message_locales()) {
    for (const refusal_case& c : cases) {
      auto expand = [&](std::string text) {
        std::size_t at = text.find("@USAGE@");
        std::string usage = at == std::string::npos ? "" : usage_in(locale);
        if (at != std::string::npos) {
          text.erase(at, 7);
        }
        return in_locale(text, locale) + usage;
      };
      program_run run = run_zep(folder.root(), c.args, { "LC_ALL=" + locale });
      std::string what = c.name + " in " + locale;
      EXPECT_EQ(run.status, c.status) << what;
      if (c.out == "@ANY@") {
        EXPECT_FALSE(run.out.empty()) << what;
      } else {
        EXPECT_TRUE(
            same_bytes((what + ": stdout").c_str(), expand(c.out), run.out));
      }
      EXPECT_TRUE(
          same_bytes((what + ": stderr").c_str(), expand(c.err), run.err));
    }
  }
}

program_run run_zep_shell(const std::string& work, const std::string& script,
                          const std::vector<std::string>& args,
                          std::vector<std::string> env);
std::string renamed(std::string picture, const std::string& from,
                    const std::string& to);

// Options that cannot be taken are refused with their message and the
// option as written, status 255, before any file is read (the data file
// named here does not exist).
TEST(zep_command_line, RefusedOptions) {
  struct row {
    std::vector<std::string> args;
    std::string message;  // UTF-8
    std::string shown;    // the option as echoed
  };
  const std::string not_number = "範囲の端が数値ではありません";
  const std::string empty = "範囲が空か逆向きです";
  const std::string log_range = "対数の軸の範囲は正の数でなければなりません";
  const std::string log = "--log には x、y、xy のどれかを指定します";
  const std::string fields =
      "--using には X:Y の形で１から５１２までの欄の番号か見出しの名前を指定します";
  const std::string colour =
      "--color には auto、always、never のどれかを指定します";
  const std::string separator =
      "--separator には数値や注釈に使わない１バイトの文字を指定します";
  const std::string names = "--name がデータファイルより多くあります";
  const std::vector<row> rows = {
    { { "--xlim", "3:1" }, empty, "--xlim 3:1" },
    { { "--xlim=2:2" }, empty, "--xlim=2:2" },
    { { "--ylim", "-0:0" }, empty, "--ylim -0:0" },
    { { "--ylim", "1" }, not_number, "--ylim 1" },
    { { "--ylim", "" }, not_number, "--ylim " },
    { { "--xlim", "a:1" }, not_number, "--xlim a:1" },
    { { "--xlim", "1:2:3" }, not_number, "--xlim 1:2:3" },
    { { "--xlim", "0:+INF" }, not_number, "--xlim 0:+INF" },
    { { "--ylim", "NAN:" }, not_number, "--ylim NAN:" },
    { { "--ylim", "1,5:2" }, not_number, "--ylim 1,5:2" },
    { { "--log", "y", "--ylim", "0:1" }, log_range, "--ylim 0:1" },
    { { "--ylim=-1:", "--log", "xy" }, log_range, "--ylim=-1:" },
    { { "--xlim", ":0", "--log", "x" }, log_range, "--xlim :0" },
    { { "--log", "z" }, log, "--log z" },
    { { "--log", "" }, log, "--log " },
    { { "--log=yx" }, log, "--log=yx" },
    { { "--log", "X" }, log, "--log X" },
    { { "--using", "0:2" }, fields, "--using 0:2" },
    { { "--using", "1:513" }, fields, "--using 1:513" },
    { { "--using", "1" }, fields, "--using 1" },
    { { "--using", "1:2:3" }, fields, "--using 1:2:3" },
    { { "--using", "-1:2" }, fields, "--using -1:2" },
    { { "--using=1:" }, fields, "--using=1:" },
    { { "--color", "yes" }, colour, "--color yes" },
    { { "--color=" }, colour, "--color=" },
    { { "a", "b", "c", "d", "e", "f", "g", "h", "i" },
      "データファイルは８つまでです",
      "i" },
    // The first refusal in the line is the one reported.
    { { "--log", "q", "--using", "0:0" }, log, "--log q" },
    // A name of --using is not empty, not a number, without a ':'.
    { { "--using", "t:" }, fields, "--using t:" },
    { { "--using", ":y" }, fields, "--using :y" },
    { { "--using", "t:1.5" }, fields, "--using t:1.5" },
    { { "--using", "t:y:z" }, fields, "--using t:y:z" },
    { { "--separator", "x" }, separator, "--separator x" },
    { { "--separator", "" }, separator, "--separator " },
    { { "--separator", ";;" }, separator, "--separator ;;" },
    { { "--separator", " " }, separator, "--separator  " },
    { { "--separator=#" }, separator, "--separator=#" },
    { { "--separator", "." }, separator, "--separator ." },
    { { "--separator", "-" }, separator, "--separator -" },
    { { "--separator", "5" }, separator, "--separator 5" },
    // More names than files: the first without its file.
    { { "--name", "a", "--name=b", "--name", "c" }, names, "--name=b" },

  };
  std::string work = make_temp_folder();
  for (const std::string& locale : message_locales()) {
    for (const row& r : rows) {
      std::vector<std::string> args = r.args;
      args.push_back("missing.dat");
      program_run run = run_zep(work, args, { "LC_ALL=" + locale });
      std::string what = r.shown + " in " + locale;
      EXPECT_EQ(run.status, 255) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_TRUE(same_bytes(
          what.c_str(),
          in_locale(r.message + "\n", locale) + "    " + r.shown + "\n",
          run.err));
    }
  }
  // Fixed ends that a logarithmic axis takes, and eight files, are drawn.
  write_file(work + "/empty.dat", "", 0644);
  program_run taken = run_zep(work,
                              { "--log", "xy", "--xlim", "1e-3:", "--ylim",
                                ":1e300", "--size", "40x12", "empty.dat" },
                              { "LC_ALL=C" });
  EXPECT_EQ(taken.status, 0) << taken.err;
  std::vector<std::string> eight(8, "empty.dat");
  eight.insert(eight.begin(), { "--ascii", "--size", "40x20" });
  program_run files = run_zep(work, eight, { "LC_ALL=C" });
  EXPECT_EQ(files.status, 0) << files.err;
  remove_tree(work);
}

// Several files: each read in the order given, standard input among them
// (and "-" twice is the same data), a refusal naming the file it is about.
TEST(zep_reading, SeveralFiles) {
  data_case data{ "sin", "SIN(X);0;2*PI;PI/32", "" };
  zep_folder folder(data);
  write_file(folder.root() + "/bad.dat", "1 2\n3\n", 0644);
  write_file(folder.root() + "/s.dat",
             read_file(folder.root() + "/sin.dat").value_or(""), 0644);
  program_run both =
      run_zep(folder.root(), { "-o", "-", "sin.dat", "s.dat" }, { "LC_ALL=C" });
  program_run piped = run_zep_shell(
      folder.root(), "cat sin.dat | \"$0\" -o - sin.dat -", {}, { "LC_ALL=C" });
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(same_bytes("sin.dat and a pipe", renamed(both.out, "s.dat", "-"),
                         piped.out));
  program_run twice = run_zep_shell(
      folder.root(), "cat sin.dat | \"$0\" -o - - -", {}, { "LC_ALL=C" });
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_NE(twice.out.find("<title>-, -</title>"), std::string::npos);
  for (const char* form : { "--ascii", "-o" }) {
    std::vector<std::string> args = { form, "sin.dat", "bad.dat" };
    if (std::string(form) == "-o") {
      args.insert(args.begin() + 1, "-");
    }
    program_run bad = run_zep(folder.root(), args, { "LC_ALL=C" });
    EXPECT_EQ(bad.status, 255) << form;
    EXPECT_EQ(bad.out, "") << form;
    EXPECT_EQ(
        bad.err,
        in_locale("データファイルの2行目が二つの数値ではありません\n", "C") +
            "    bad.dat\n    2 | 3\n")
        << form;
  }
  program_run missing =
      run_zep(folder.root(), { "sin.dat", "nothing.dat" }, { "LC_ALL=C" });
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, in_locale("データファイルが開けません\n", "C") +
                             "    nothing.dat\n");
}

// --using: a line needs the higher numbered field (else it is not two
// numbers, the line quoted), the fields after it are not read, and a long
// line keeps only the fields up to it.
TEST(zep_reading, UsingTakesTheNamedFields) {
  struct row {
    std::string name;
    std::string bytes;
    std::string expected;  // the summary line, or the refusal's last line
  };
  const std::string blanks(3000, ' ');
  const std::vector<row> rows = {
    { "more fields", "0 x 1 y z\n1 x 2\n", "2 点  欠損 0  範囲外 0  f.dat" },
    { "too few", "0 x 1\n1 2\n", "    2 | 1 2" },
    { "not a number", "0 x 1\n1 2 y\n", "    2 | 1 2 y" },
    { "long line", "0 x 1" + blanks + "junk " + std::string(2000, 'j') + "\n",
      "1 点  欠損 0  範囲外 0  f.dat" },
    { "long line, too few", "0" + blanks + "1\n", "    1 | 0..." },
  };
  data_case data{ "f", "", "" };
  zep_folder folder(data);
  for (const row& r : rows) {
    write_file(folder.root() + "/f.dat", r.bytes, 0644);
    program_run run =
        run_zep(folder.root(), { "--using", "1:3", "--size", "40x10", "f.dat" },
                { "LC_ALL=C.UTF-8" });
    std::string text = run.status == 0 ? run.out : run.err;
    EXPECT_TRUE(text.ends_with(in_locale(r.expected, "C.UTF-8") + "\n"))
        << r.name << "\n"
        << text;
  }
}

TEST(zep_reading, MalformedLineIsNamedByItsNumber) {
  struct row {
    std::string bytes;
    std::string line;   // its number; "" for none
    std::string quote;  // the start of the line, as shown
    // What is wrong with it: not two numbers, or (three fields or more
    // without --using) a line that needs --using.
    std::string after = "行目が二つの数値ではありません";
  };
  const std::string many =
      "行目に欄が三つ以上あります（--using X:Y で二つを選びます）";
  const std::vector<row> files = {
    { "1 2\r\n3 x\r\n", "2", "3 x" },
    { "1 2\n\n1 2 3\n", "3", "1 2 3", many },
    { "1\n", "1", "1" },
    // A comma separates fields: 1,5 2 is three numbers.
    { "1 2\n1,5 2\n", "2", "1,5 2", many },
    { "1 2\n  \t3 4 5  \t\n", "2", "3 4 5", many },
    { "1 2\n3 4", "", "" },  // a last line without its line feed is data
    { "1 2\n3 4 5", "2", "3 4 5", many },
    // (--using would not draw them either)
    { "1 2\n3 x 5\r\n", "2", "3 x 5" },
    { "1 2\n3 4 x\n", "2", "3 4 x", many },
    { "1 2\n1,5 2 3\n", "2", "1,5 2 3", many },
  };
  for (const row& r : files) {
    data_case data{ "bad", "", r.bytes };
    zep_folder folder(data);
    for (const std::string& locale : message_locales()) {
      program_run run =
          run_zep(folder.root(), { "--size", FIXED_SIZE, "bad.dat" },
                  { "LC_ALL=" + locale });
      if (r.line.empty()) {
        EXPECT_EQ(run.status, 0) << escaped(r.bytes);
        continue;
      }
      EXPECT_EQ(run.status, 255) << escaped(r.bytes);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(same_bytes(
          escaped(r.bytes).c_str(),
          in_locale("データファイルの" + r.line + r.after + "\n    bad.dat\n",
                    locale) +
              "    " + r.line + " | " + r.quote + "\n",
          run.err));
    }
  }
}

// The start of a line that is not two numbers (at most 72 bytes, "..."
// after a cut, a character the cut split left out, control characters and
// bytes that are not UTF-8 escaped) shows what went into the table: here
// kurvex's message, written into the pipe instead of the table.
TEST(zep_reading, MalformedLineIsQuoted) {
  const std::string long_text = std::string(80, 'a');
  const std::string japanese = std::string(70, 'a') + "表示";
  struct row {
    std::string name;
    std::string bytes;
    std::string quote;
  };
  const std::vector<row> rows = {
    { "72 bytes", std::string(72, 'b') + "\n", std::string(72, 'b') },
    { "cut", long_text + "\n", std::string(72, 'a') + "..." },
    // 表 takes the bytes 71 to 73 of the line: left out whole.
    { "cut character", japanese + "\n", std::string(70, 'a') + "..." },
    { "controls", "1\x01\x1b[2J 2 3\n", "1\\x01\\x1b[2J 2 3" },
    { "not UTF-8", "1 \xff 3\n", "1 \\xff 3" },
    { "NUL", std::string("1 2\0 3\n", 7), "1 2\\x00 3" },
    { "long line", "1 2 3" + std::string(3000, ' ') + "\n", "1 2 3..." },
  };
  for (const row& r : rows) {
    data_case data{ "bad", "", r.bytes };
    zep_folder folder(data);
    program_run run =
        run_zep(folder.root(), { "--size", FIXED_SIZE, "bad.dat" },
                { "LC_ALL=C.UTF-8" });
    EXPECT_EQ(run.status, 255) << r.name;
    std::size_t at = run.err.find("    1 | ");
    EXPECT_EQ(at == std::string::npos ? run.err : run.err.substr(at + 8),
              r.quote + "\n")
        << r.name;
  }
  if (testing_windows()) {
    return;  // kurvex here is the Linux one, and the pipe a Linux pipe
  }
  data_case data{ "sin", "SIN(X);0;1;0.5", "" };
  zep_folder folder(data);
  for (const std::string& locale : message_locales()) {
    program_run run = run_zep_shell(
        folder.root(), "\"$1\" 'SIN(X;0;1;1' /dev/stdout | \"$0\" --size 60x16",
        { table_maker() }, { "LC_ALL=" + locale });
    const std::string message =
        in_locale("計算式において（に対応する）がありません", locale);
    EXPECT_EQ(run.status, 255) << locale;
    EXPECT_TRUE(same_bytes(
        locale.c_str(),
        in_locale("データファイルの1行目が二つの数値ではありません\n    -\n",
                  locale) +
            "    1 | " + message + "\n",
        run.err));
  }
}

// Comment lines (first non-blank byte '#') are no part of the curve: not
// points, gaps or breaks. The same points with and without them draw the
// same pictures.
TEST(zep_reading, CommentLinesAreSkipped) {
  const std::string plain = "0 1\n1 3\n2 +NAN\n3 2\n\n4 1\n5 0\n";
  const std::string long_comment = "# " + std::string(3000, 'c') + "\n";
  const std::vector<std::string> commented = {
    "# x y\n" + plain,
    "#\n  # indented\r\n0 1\n1 3\n# between\n2 +NAN\n\t#tab\n3 2\n\n"
    "4 1\n#\n5 0\n# last, without a line feed",
    // Between two points of a stretch, and beside a blank line.
    "0 1\n#a\n1 3\n2 +NAN\n3 2\n#b\n\n#c\n4 1\n5 0\n",
    // Longer than any data line: skipped without being held.
    long_comment + "0 1\n1 3\n2 +NAN\n3 2\n\n4 1\n" + long_comment +
        "5 0\n" + long_comment.substr(0, 2500),
  };
  data_case data{ "comments", "", plain };
  zep_folder folder(data);
  const std::vector<std::vector<std::string>> forms = {
    { "--unicode", "--size", "40x12", "comments.dat" },
    { "--ascii", "--size", "40x12", "comments.dat" },
    { "-o", "-", "comments.dat" },
  };
  std::vector<std::string> expected;
  for (const auto& args : forms) {
    expected.push_back(run_zep(folder.root(), args, { "LC_ALL=C.UTF-8" }).out);
  }
  for (const std::string& bytes : commented) {
    write_file(folder.root() + "/comments.dat", bytes, 0644);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      program_run run = run_zep(folder.root(), forms[f], { "LC_ALL=C.UTF-8" });
      EXPECT_EQ(run.status, 0) << escaped(bytes);
      EXPECT_EQ(run.err, "") << escaped(bytes);
      EXPECT_TRUE(same_bytes(escaped(bytes).substr(0, 60).c_str(),
                             expected[f], run.out));
    }
  }
  // The plain pictures hold 5 points and a gap.
  EXPECT_NE(expected[0].find(in_locale("5 点  欠損 1  範囲外 0", "C.UTF-8")),
            std::string::npos)
      << expected[0];
}

// CSV lines and other separators: the same points, written with commas
// (with or without blanks around them), another separator, or an empty
// field where the blank-separated file has +NAN, draw the same pictures.
// A line of blanks only is a blank line whatever the separator.
TEST(zep_reading, SeparatedLinesDrawAsBlankSeparated) {
  const std::string plain = "0 1\n1 3\n2 +NAN\n3 2\n\n4 1\n5 0\n";
  const std::string blanks(2000, ' ');
  struct row {
    std::string name;
    std::string bytes;
    std::vector<std::string> options;
  };
  const std::vector<row> rows = {
    { "commas", "0,1\n1,3\n2,+NAN\n3,2\n\n4,1\n5,0\n", {} },
    { "blanks around commas",
      "0 , 1\r\n 1\t,3\n2 ,\n3,\t2\n \t\n4,1\n5,0", {} },
    { "commas and blanks", "0,1\n1 3\n2,\n3,2\n\n4 , 1\n5 0\n", {} },
    { "semicolons", "0;1\n1 ; 3\n2;\n3;2\n\n4;1\n5;0\n", { "--separator", ";" } },
    { "tabs", "0\t1\n1\t3\n2\t\n3\t2\n\t\n4\t1\n5\t0\n",
      { "--separator", "\\t" } },
    { "a field of --using", "0,1,a\n1,3,b\n2,,c\n3,2,d\n\n4,1,e\n5,0,f\n",
      { "--using", "1:2" } },
    { "long line", "0,1\n1" + blanks + "," + blanks + "3\n2," + blanks +
                       "\n3,2\n\n4,1\n5,0\n", {} },
  };
  data_case data{ "separated", "", plain };
  zep_folder folder(data);
  const std::vector<std::vector<std::string>> forms = {
    { "--ascii", "--size", "40x12" },
    { "-o", "-" },
  };
  std::vector<std::string> expected;
  for (std::vector<std::string> args : forms) {
    args.push_back("separated.dat");
    expected.push_back(run_zep(folder.root(), args, { "LC_ALL=C.UTF-8" }).out);
  }
  for (const row& r : rows) {
    write_file(folder.root() + "/separated.dat", r.bytes, 0644);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      std::vector<std::string> args = r.options;
      args.insert(args.end(), forms[f].begin(), forms[f].end());
      args.push_back("separated.dat");
      program_run run = run_zep(folder.root(), args, { "LC_ALL=C.UTF-8" });
      std::string what = r.name + " " + forms[f][0];
      EXPECT_EQ(run.status, 0) << what << run.err;
      EXPECT_EQ(run.err, "") << what;
      EXPECT_TRUE(same_bytes(what.c_str(), expected[f], run.out));
    }
  }
}

// The header line: the first line that is neither a comment line nor
// blank, when none of its fields is a number. Its names are the axes'
// (unless --xlabel or --ylabel say otherwise; quotes around a name left
// out, a name cut to 64 bytes), and --using may name its fields; it must
// have the fields a line has.
TEST(zep_reading, HeaderLineNamesTheFields) {
  struct row {
    std::string name;
    std::string bytes;
    std::vector<std::string> options;
    int status;
    std::string start;  // of standard output, or standard error's text
  };
  const std::string malformed = "行目が二つの数値ではありません\n    h.dat\n";
  const std::string unknown =
      "--using の名前の欄がデータファイルの見出しの行にありません\n    h.dat\n";
  const std::string frame = "    +-----";
  const std::vector<row> rows = {
    { "names", "t amplitude\n0 1\n1 2\n", {}, 0, "amplitude\n" + frame },
    { "after comments and blank lines", "# c\n\n \t\nx,y\n0,1\n1,2\n", {}, 0,
      "y\n" + frame },
    { "quoted", "\"a\",\"b\"\n0,1\n1,2\n", {}, 0, "b\n" + frame },
    { "--ylabel first", "t,v\n0,1\n1,2\n", { "--ylabel", "Y" }, 0,
      "Y\n" + frame },
    { "--ylabel empty", "t,v\n0,1\n1,2\n", { "--ylabel=" }, 0, frame },
    { "cut", "x," + std::string(70, 'n') + "\n0,1\n1,2\n", {}, 0,
      std::string(64, 'n') + "\n" + frame },
    { "by name", "t v c\n0 1 2\n1 2 3\n", { "--using", "t:c" }, 0,
      "c\n" + frame },
    { "by name and number", "t v c\n0 1 2\n1 2 3\n", { "--using", "1:v" }, 0,
      "v\n" + frame },
    { "by number", "t v c\n0 1 2\n1 2 3\n", { "--using", "1:3" }, 0,
      "c\n" + frame },
    { "header only", "x,y\n", {}, 0, "y\n" },
    { "three fields", "a,b,c\n0,1,2\n", {}, 255,
      "データファイルの1" + malformed + "    1 | a,b,c\n" },
    { "second line of words", "x y\nu v\n", {}, 255,
      "データファイルの2" + malformed + "    2 | u v\n" },
    { "words after data", "1 2\nx y\n", {}, 255,
      "データファイルの2" + malformed + "    2 | x y\n" },
    { "unknown name", "t v\n0 1\n", { "--using", "t:w" }, 255, unknown },
    { "no header line", "# t v\n0 1\n", { "--using", "t:v" }, 255, unknown },
    { "long first line", "0 1" + std::string(2000, ' ') + "\n",
      { "--using", "t:v" }, 255, unknown },
  };
  data_case data{ "h", "", "" };
  zep_folder folder(data);
  for (const row& r : rows) {
    write_file(folder.root() + "/h.dat", r.bytes, 0644);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), { "--ascii", "--size", "40x12", "h.dat" });
    program_run run = run_zep(folder.root(), args, { "LC_ALL=C.UTF-8" });
    EXPECT_EQ(run.status, r.status) << r.name << run.err;
    if (r.status == 0) {
      EXPECT_TRUE(run.out.starts_with(r.start)) << r.name << "\n" << run.out;
      EXPECT_EQ(run.err, "") << r.name;
    } else {
      EXPECT_EQ(run.out, "") << r.name;
      EXPECT_TRUE(same_bytes(r.name.c_str(), in_locale(r.start, "C.UTF-8"),
                             run.err));
    }
  }
}

// A '#' after the numbers does not start a comment: the line holds more
// than two fields. Comment lines count in the line's number.
TEST(zep_reading, HashAfterNumbersIsMalformed) {
  const std::vector<std::tuple<std::string, std::string, std::string>> files = {
    { "# a\n# b\n1 2 # note\n", "3", "1 2 # note" },
    { "1 2#note\n", "1", "1 2#note" },
    { "1 # 2\n", "1", "1 # 2" },
    { "# " + std::string(2000, 'c') + "\n1 2\nx y\n", "3", "x y" },
  };
  for (const auto& [bytes, line, quote] : files) {
    // Two numbers and more fields: the line --using would draw.
    const std::string after = quote == "1 2 # note"
                                  ? "行目に欄が三つ以上あります（--using X:Y "
                                    "で二つを選びます）\n"
                                  : "行目が二つの数値ではありません\n";
    data_case data{ "bad", "", bytes };
    zep_folder folder(data);
    program_run run = run_zep(folder.root(), { "--size", FIXED_SIZE, "bad.dat" },
                              { "LC_ALL=C.UTF-8" });
    EXPECT_EQ(run.status, 255) << escaped(bytes);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(same_bytes(
        escaped(bytes).substr(0, 60).c_str(),
        in_locale("データファイルの" + line + after + "    bad.dat\n",
                  "C.UTF-8") +
            "    " + line + " | " + quote + "\n",
        run.err));
  }
}

// Lines longer than the reader holds (1,024 bytes): blanks before, between
// and after the two fields take no room however many there are, also
// across the 64 KiB reads, and such a line is a point, a break or a comment
// as a short one would be; a line whose two fields take more than 1,024
// bytes (one blank between them) is too long, one with a third field is
// not two numbers.
TEST(zep_reading, LongLinesAreReadByTheirFields) {
  const std::string plain = "0 1\n1 3\n2 +NAN\n3 2\n\n4 1\n5 0\n";
  const std::string head = "0 1\n";
  const std::string tail = "\n2 +NAN\n3 2\n\n4 1\n5 0\n";
  const std::string blanks(2000, ' ');
  // Comment lines ("#\n") that fill `bytes`, so that the next line starts
  // there: no part of the picture, but counted in the line numbers.
  auto comments = [](std::size_t bytes) {
    std::string lines;
    while (lines.size() + 2 <= bytes) {
      lines += "#\n";
    }
    return lines;
  };
  // The second line of `plain` (1 3) as `line`, after comment lines that
  // end `before` bytes short of the first 64 KiB read (an even number).
  const std::size_t READ = 64 * 1024;
  auto at_read_end = [&](std::size_t before, const std::string& line) {
    return comments(READ - before - head.size()) + head + line + tail;
  };
  struct drawn_row {
    std::string name;
    std::string bytes;
  };
  const std::vector<drawn_row> drawn = {
    { "blank tail", head + "1 3" + blanks + tail },
    { "blank tail CR LF", head + "1 3" + blanks + "\r" + tail },
    { "tabs and CRs", head + "1 3\t\r" + std::string(3000, '\t') + "\r\r" + tail },
    { "blank head", head + blanks + "1 3" + tail },
    { "blanks between", head + "1" + blanks + "\t3" + tail },
    { "longest fields", head + "1." + std::string(1020, '0') + " 3" + blanks +
                            tail },
    { "blank line", "0 1\n1 3\n2 +NAN\n3 2\n" + blanks + "\r\n4 1\n5 0\n" },
    { "long comment", head + "# " + std::string(3000, 'c') + "\n1 3" + tail },
    { "comment after blanks", head + blanks + "# c\n1 3" + tail },
    { "comment after a buffer of blanks",
      head + std::string(70000, ' ') + "#c\n1 3" + tail },
    { "last line without its line feed", plain.substr(0, plain.size() - 1) +
                                            blanks },
    // Short where the first read ends, long in the next.
    { "across the read", at_read_end(10, "1 3" + blanks) },
    // Long where the first read ends: its fields are held across it.
    { "fields held across the read", at_read_end(1500, "1 3" + blanks) },
    { "field across the read",
      at_read_end(1504, blanks.substr(500) + "1.000000 3" + blanks) },
    { "longer than the buffer",
      at_read_end(1500, "1 3" + std::string(150000, ' ')) },
  };
  data_case data{ "long", "", plain };
  zep_folder folder(data);
  const std::vector<std::vector<std::string>> forms = {
    { "--ascii", "--size", "40x12", "long.dat" },
    { "-o", "-", "long.dat" },
  };
  std::vector<std::string> expected;
  for (const auto& args : forms) {
    expected.push_back(run_zep(folder.root(), args, { "LC_ALL=C.UTF-8" }).out);
  }
  // 5 points and a gap.
  EXPECT_NE(expected[0].find(in_locale("5 点  欠損 1  範囲外 0", "C.UTF-8")),
            std::string::npos)
      << expected[0];
  for (const drawn_row& row : drawn) {
    write_file(folder.root() + "/long.dat", row.bytes, 0644);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      program_run run = run_zep(folder.root(), forms[f], { "LC_ALL=C.UTF-8" });
      std::string what = row.name + " " + forms[f][0];
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.err, "") << what;
      EXPECT_TRUE(same_bytes(what.c_str(), expected[f], run.out));
    }
  }

  struct refused_row {
    std::string name;
    std::string bytes;
    std::string line;        // its number
    std::string what;        // the message after the number
    std::string quote = "";  // for a line that is not two numbers: its start
  };
  const std::string too_long = "行目が長すぎます";
  const std::string not_two = "行目が二つの数値ではありません";
  const std::string digits(3000, '7');
  const std::vector<refused_row> refused = {
    { "3000 digits", head + digits + "\n", "2", too_long },
    { "2000-digit X", std::string(2000, '1') + " 2\n", "1", too_long },
    { "2000-digit Y", head + "1 " + std::string(2000, '1') + "\n", "2",
      too_long },
    { "fields one byte too long",
      head + "1." + std::string(1021, '0') + " 3" + blanks + tail, "2",
      too_long },
    { "two fields of 600",
      head + digits.substr(0, 600) + " " + digits.substr(0, 600) + " 3\n", "2",
      too_long },
    { "digits without a line feed", head + digits, "2", too_long },
    { "digits across the read", at_read_end(10, digits + blanks),
      std::to_string((READ - 10 - head.size()) / 2 + 2), too_long },
    { "digits held across the read",
      at_read_end(1504, blanks.substr(500) + digits),
      std::to_string((READ - 1504 - head.size()) / 2 + 2), too_long },
    { "third field", head + "1 3 " + digits + "\n", "2",
      "行目に欄が三つ以上あります（--using X:Y で二つを選びます）",
      "1 3 " + digits.substr(0, 68) + "..." },
    // The start shown is where a third field is seen.
    { "third field after blanks", head + "1 3" + blanks + "x\n", "2", not_two,
      "1 3..." },
    { "hash after blanks", head + "1 3" + blanks + "# note\n", "2", not_two,
      "1 3..." },
    { "one field", head + blanks + "1" + blanks + "\n", "2", not_two, "1..." },
  };
  for (const refused_row& row : refused) {
    write_file(folder.root() + "/long.dat", row.bytes, 0644);
    for (const std::string& locale : message_locales()) {
      program_run run = run_zep(folder.root(), forms[0], { "LC_ALL=" + locale });
      std::string what = row.name + " in " + locale;
      EXPECT_EQ(run.status, 255) << what;
      EXPECT_EQ(run.out, "") << what;
      std::string quote =
          row.quote.empty() ? "" : "    " + row.line + " | " + row.quote + "\n";
      EXPECT_TRUE(same_bytes(what.c_str(),
                             in_locale("データファイルの" + row.line +
                                           row.what + "\n    long.dat\n",
                                       locale) +
                                 quote,
                             run.err));
    }
  }
}

// Outside bytes in the file name: escaped on the terminal, valid UTF-8 and
// XML in the SVG.
TEST(zep_reading, FileNameIsShownSafely) {
  if (testing_windows()) {
    GTEST_SKIP() << "a Windows name is UTF-16 and holds no control "
                    "characters or '<': no such file can be named";
  }
  data_case data{ "plain", "", "0 0\n1 1\n" };
  zep_folder folder(data);
  const std::string odd = "a\x01<&\xff\xc3\xa9\x1b[2J.dat";
  ASSERT_EQ(rename((folder.root() + "/plain.dat").c_str(),
                   (folder.root() + "/" + odd).c_str()),
            0);
  program_run terminal = run_zep(folder.root(), { "--size", FIXED_SIZE, odd },
                                 { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(terminal.status, 0);
  EXPECT_NE(terminal.out.find("  a\\x01<&\\xff\xc3\xa9\\x1b[2J.dat\n"),
            std::string::npos)
      << escaped(terminal.out);
  program_run svg =
      run_zep(folder.root(), { "-o", "-", odd }, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(svg.status, 0);
  EXPECT_NE(svg.out.find("<title>a\xef\xbf\xbd&lt;&amp;\xef\xbf\xbd\xc3\xa9"
                         "\xef\xbf\xbd[2J.dat</title>"),
            std::string::npos)
      << svg.out;
  expect_well_formed(folder.root(), svg.out);
}

// A name that is not ASCII, on the terminal in the encoding of the
// messages: on Linux the bytes as received (they are the terminal's own;
// in UTF-8 what is not UTF-8 is escaped), on Windows converted from the
// UTF-16 argument to Shift-JIS when the messages are. A Shift-JIS
// character stays whole where its second byte is '\\' (表 is 0x95 0x5C).
// In the SVG title it is UTF-8 either way.
TEST(zep_reading, NameIsShownInTheMessageEncoding) {
  const std::string japanese = "データ表.dat";
  struct row {
    std::string name;
    std::string locale;
    std::string shown;
  };
  std::vector<row> rows;
  if (testing_windows()) {
    rows = { { japanese, "C", japanese } };
    if (windows_shift_jis_runs()) {
      rows.push_back({ japanese, SHIFT_JIS_LOCALE, to_shift_jis(japanese) });
    }
  } else {
    const std::string shift_jis = to_shift_jis(japanese);
    const std::string escaped_shift_jis = "\\x83f\\x81[\\x83^\\x95\\x5c.dat";
    const std::string euc_jp = to_euc_jp(japanese);
    rows = {
      { japanese, "C.UTF-8", japanese },
      { japanese, "C", japanese },
      { japanese, SHIFT_JIS_LOCALE, japanese },
      { japanese, EUC_JP_LOCALE, japanese },
      { shift_jis, SHIFT_JIS_LOCALE, shift_jis },
      { shift_jis, "C", escaped_shift_jis },
      { shift_jis, "C.UTF-8", escaped_shift_jis },
      { euc_jp, EUC_JP_LOCALE, euc_jp },
    };
  }
  data_case data{ "plain", "", "0 0\n1 1\n" };
  zep_folder folder(data);
  std::string current = folder.root() + "/plain.dat";
  for (const row& r : rows) {
    const std::string path = folder.root() + "/" + r.name;
    ASSERT_EQ(rename(current.c_str(), path.c_str()), 0);
    current = path;
    const std::string what = escaped(r.name) + " in " + r.locale;
    program_run terminal =
        run_zep(folder.root(), { "--size", FIXED_SIZE, r.name },
                { "LC_ALL=" + r.locale });
    EXPECT_EQ(terminal.status, 0) << what;
    EXPECT_TRUE(terminal.out.ends_with(
        in_locale("2 点  欠損 0  範囲外 0", r.locale) + "  " + r.shown + "\n"))
        << what << "\n"
        << escaped(terminal.out);
    program_run missing =
        run_zep(folder.root(), { "x" + r.name }, { "LC_ALL=" + r.locale });
    EXPECT_EQ(missing.status, 255) << what;
    EXPECT_TRUE(same_bytes(what.c_str(),
                           in_locale("データファイルが開けません\n", r.locale) +
                               "    x" + r.shown + "\n",
                           missing.err));
  }
  ASSERT_EQ(rename(current.c_str(), (folder.root() + "/" + japanese).c_str()),
            0);
  program_run svg =
      run_zep(folder.root(), { "-o", "-", japanese }, { "LC_ALL=C" });
  EXPECT_EQ(svg.status, 0);
  EXPECT_NE(svg.out.find("<title>" + japanese + "</title>"), std::string::npos)
      << svg.out;
}

// A '\\' in the name: on Linux a character of the name, escaped so that no
// escape is ambiguous; on Windows it separates folders and is shown as it
// is.
TEST(zep_reading, BackslashIsShownAsTheSystemTakesIt) {
  data_case data{ "plain", "", "0 0\n1 1\n" };
  zep_folder folder(data);
  std::string name;
  std::string shown;
  if (testing_windows()) {
    ASSERT_EQ(mkdir((folder.root() + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(rename((folder.root() + "/plain.dat").c_str(),
                     (folder.root() + "/sub/plain.dat").c_str()),
              0);
    name = shown = "sub\\plain.dat";
  } else {
    name = "a\\b.dat";
    shown = "a\\x5cb.dat";
    ASSERT_EQ(rename((folder.root() + "/plain.dat").c_str(),
                     (folder.root() + "/" + name).c_str()),
              0);
  }
  for (const std::string& locale : message_locales()) {
    const std::string what = shown + " in " + locale;
    program_run terminal =
        run_zep(folder.root(), { "--ascii", "--size", FIXED_SIZE, name },
                { "LC_ALL=" + locale });
    EXPECT_EQ(terminal.status, 0) << what;
    EXPECT_TRUE(terminal.out.ends_with("  " + shown + "\n"))
        << what << "\n"
        << escaped(terminal.out);
    program_run missing =
        run_zep(folder.root(), { "x" + name }, { "LC_ALL=" + locale });
    EXPECT_EQ(missing.status, 255) << what;
    EXPECT_TRUE(same_bytes(("missing " + what).c_str(),
                           in_locale("データファイルが開けません\n", locale) +
                               "    x" + shown + "\n",
                           missing.err));
  }
}

// The README's picture is what the command in docs/maintainers.md makes
// today.
TEST(zep_launch, ReadmePictureIsCurrent) {
  std::string work = make_temp_folder();
  program_run table = run_program(
      { table_maker(), "SIN(X)*EXP(-X/10);0;8*PI;PI/64", "damped.dat" },
      { "LC_ALL=C" }, work);
  ASSERT_EQ(table.status, 0);
  program_run picture =
      run_zep(work, { "-o", "-", "damped.dat" }, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(picture.status, 0);
  EXPECT_TRUE(same_bytes(
      "docs/damped.svg",
      read_file(std::string(DOCS_DIR) + "/damped.svg").value_or("<missing>"),
      picture.out));
  remove_tree(work);
}

// The README's picture of two curves on a logarithmic axis is what the
// command in docs/maintainers.md makes today.
TEST(zep_launch, ReadmeTwoCurvesAreCurrent) {
  std::string work = make_temp_folder();
  for (const auto& [table, name] :
       std::vector<std::pair<std::string, std::string>>{
           { "X^2;0.1;10;0.1", "square.dat" },
           { "EXP(X/2);0.1;10;0.1", "exp2.dat" } }) {
    ASSERT_EQ(
        run_program({ table_maker(), table, name }, { "LC_ALL=C" }, work).status,
        0);
  }
  program_run picture = run_zep(work,
                                { "--log", "y", "--title", "X^2 and EXP(X/2)",
                                  "-o", "-", "square.dat", "exp2.dat" },
                                { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(picture.status, 0);
  EXPECT_TRUE(same_bytes("docs/two-curves.svg",
                         read_file(std::string(DOCS_DIR) + "/two-curves.svg")
                             .value_or("<missing>"),
                         picture.out));
  remove_tree(work);
}

// The manual's picture of two CSV files, whose header lines name the
// curves in the legend and the x axis, is what its command makes today.
TEST(zep_launch, CsvLegendPictureIsCurrent) {
  std::string work = make_temp_folder();
  write_file(work + "/tokyo.csv",
             "month,Tokyo\n1,5.4\n2,6.1\n3,9.4\n4,14.3\n5,18.8\n6,21.9\n"
             "7,25.7\n8,26.9\n9,23.3\n10,18.0\n11,12.5\n12,7.7\n",
             0644);
  write_file(work + "/sapporo.csv",
             "month,Sapporo\n1,-3.2\n2,-2.7\n3,1.1\n4,7.3\n5,13.0\n6,17.0\n"
             "7,21.1\n8,22.3\n9,18.6\n10,12.1\n11,5.2\n12,-0.9\n",
             0644);
  program_run picture = run_zep(work,
                                { "--title", "Mean temperature", "--ylabel",
                                  "degrees C", "-o", "-", "tokyo.csv",
                                  "sapporo.csv" },
                                { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(picture.status, 0);
  EXPECT_TRUE(same_bytes("docs/csv-legend.svg",
                         read_file(std::string(DOCS_DIR) + "/csv-legend.svg")
                             .value_or("<missing>"),
                         picture.out));
  remove_tree(work);
}

// What the tests of a terminal cannot have under wine.
const char* const NO_PTY_UNDER_WINE =
    "wine rewrites what a program writes to a pty (a Windows console is no "
    "pty)";

// A run of zep in the folder work on a 60x17 terminal (its standard input,
// output and error), with LC_ALL=C.UTF-8 and `env` and nothing else.
program_run run_on_terminal(const std::string& work,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& env = {}) {
  winsize size{};
  size.ws_col = 60;
  size.ws_row = 17;
  int terminal = -1;
  program_run result;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) {
    ADD_FAILURE() << "forkpty";
    return result;
  }
  if (child == 0) {
    if (chdir(work.c_str()) != 0) {
      _exit(127);
    }
    // Raw output: no LF to CR LF on the way.
    termios mode{};
    tcgetattr(STDOUT_FILENO, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    std::vector<char*> argv = { const_cast<char*>(zep_path().c_str()) };
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp = { const_cast<char*>("LC_ALL=C.UTF-8") };
    for (const std::string& setting : env) {
      envp.push_back(const_cast<char*>(setting.c_str()));
    }
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  char bytes[4096];
  for (;;) {
    ssize_t got = read(terminal, bytes, sizeof bytes);
    if (got <= 0) {
      break;  // EIO once the child has closed its side
    }
    result.out.append(bytes, static_cast<std::size_t>(got));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  result.signaled = WIFSIGNALED(status);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Without --size, COLUMNS or LINES the picture takes the terminal's size,
// leaving the last line for the prompt (NO_COLOR: without colour).
TEST(zep_command_line, TakesTheTerminalsSize) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  if (testing_windows()) {
    GTEST_SKIP() << NO_PTY_UNDER_WINE;
  }
  zep_folder folder(sin_case());
  program_run run =
      run_on_terminal(folder.root(), { "sin.dat" }, { "NO_COLOR=1" });
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(
      same_bytes("on a 60x17 terminal", golden("sin.braille.txt"), run.out));
}

// The picture without its colour escapes (ESC [ digits m).
std::string without_colour(const std::string& picture) {
  std::string plain;
  for (std::size_t at = 0; at < picture.size(); ++at) {
    if (picture[at] == '\x1b' && at + 1 < picture.size() &&
        picture[at + 1] == '[') {
      std::size_t end = picture.find('m', at);
      at = end == std::string::npos ? picture.size() : end;
      continue;
    }
    plain += picture[at];
  }
  return plain;
}

// --color auto: colour on a terminal unless NO_COLOR is set and not
// empty; never in a pipe; --color always and never whatever the output.
// The colour only adds escapes around the dots.
TEST(zep_command_line, ColourWhereTheTerminalTakesIt) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  if (testing_windows()) {
    GTEST_SKIP() << NO_PTY_UNDER_WINE;
  }
  zep_folder folder(sin_case());
  const std::string plain = golden("sin.braille.txt");
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool terminal;
    bool colour;
  };
  const std::vector<row> rows = {
    { { "sin.dat" }, {}, true, true },
    { { "sin.dat" }, { "NO_COLOR=" }, true, true },
    { { "sin.dat" }, { "NO_COLOR=1" }, true, false },
    { { "--color", "never", "sin.dat" }, {}, true, false },
    { { "--color=always", "sin.dat" }, { "NO_COLOR=1" }, true, true },
    { { "--size", FIXED_SIZE, "sin.dat" }, {}, false, false },
    { { "--color", "always", "--size", FIXED_SIZE, "sin.dat" },
      {},
      false,
      true },
    { { "--color", "auto", "--size", FIXED_SIZE, "sin.dat" },
      {},
      false,
      false },
  };
  for (const row& r : rows) {
    std::vector<std::string> env = r.env;
    program_run run;
    if (r.terminal) {
      run = run_on_terminal(folder.root(), r.args, env);
    } else {
      env.push_back("LC_ALL=C.UTF-8");
      run = run_zep(folder.root(), r.args, env);
    }
    std::string what = r.args[0] + (r.env.empty() ? "" : " " + r.env[0]) +
                       (r.terminal ? " on a terminal" : " in a pipe");
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.out.find("\x1b[34m") != std::string::npos, r.colour) << what;
    EXPECT_TRUE(same_bytes(what.c_str(), plain, without_colour(run.out)));
  }
}

// A data file that is a terminal (kurvex -R ... /dev/stdout on a terminal
// makes ZEP read the keyboard) is refused instead of waited on.
TEST(zep_command_line, TerminalAsDataFileIsRefused) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_PTY_UNDER_WINE;
  }
  zep_folder folder(sin_case());
  for (const char* name : { "-", "/dev/stdin", "/dev/tty" }) {
    program_run run = run_on_terminal(folder.root(), { "sin.dat", name });
    EXPECT_EQ(run.status, 255) << name;
    EXPECT_EQ(run.out, in_locale("データファイルが端末です\n", "C.UTF-8") +
                           "    " + name + "\n")
        << name;
  }
}

// No file name with the terminal as standard input: the usage text (on
// standard error, which is the terminal too).
TEST(zep_command_line, NoFileOnATerminalShowsTheUsage) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_PTY_UNDER_WINE;
  }
  zep_folder folder(sin_case());
  program_run run = run_on_terminal(folder.root(), {});
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(same_bytes("no file on a terminal", usage_in("C.UTF-8"), run.out));
}

// The picture of a golden file as drawn from a data file of another name.
std::string renamed(std::string picture, const std::string& from,
                    const std::string& to) {
  for (std::size_t at = 0; (at = picture.find(from, at)) != std::string::npos;
       at += to.size()) {
    picture.replace(at, from.size(), to);
  }
  return picture;
}

// zep through /bin/sh: $0 is zep, $1... the arguments after the script.
program_run run_zep_shell(const std::string& work, const std::string& script,
                          const std::vector<std::string>& args,
                          std::vector<std::string> env) {
  std::vector<std::string> argv = { "/bin/sh", "-c", script, zep_path() };
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back("PATH=/usr/bin:/bin");
  return run_program(argv, env, work);
}

// A picture that cannot be written to standard output (here /dev/full)
// is reported as such: the message names standard output, which has no
// file name, status 255. An SVG picture to a named file does not touch
// standard output, and a named file that cannot be written keeps its name.
TEST(zep_output, FailedStandardOutputIsReported) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  struct row {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;  // UTF-8 texts, expected in the run's encoding
    int status;
  };
  const std::string failed = "標準出力に書き込めません\n";
  const std::vector<row> rows = {
    { "ascii", { "--ascii", "--size", FIXED_SIZE, "sin.dat" }, {}, failed,
      255 },
    { "braille", { "--unicode", "--size", FIXED_SIZE, "sin.dat" }, {}, failed,
      255 },
    { "default canvas", { "sin.dat" }, {}, failed, 255 },
    { "svg", { "-o", "-", "sin.dat" }, {}, failed, 255 },
    { "svg by ZEP_SVG", { "sin.dat" }, { "ZEP_SVG=-" }, failed, 255 },
    { "empty frame", { "--ascii", "empty.dat" }, {}, failed, 255 },
    { "help", { "--help" }, {}, failed, 255 },
    { "svg file", { "-o", "a.svg", "sin.dat" }, {}, "", 0 },
    { "svg file on the device",
      { "-o", "/dev/full", "sin.dat" },
      {},
      "ＳＶＧファイルに書き込めません\n    /dev/full\n",
      255 },
  };
  zep_folder folder(sin_case());
  write_file(folder.root() + "/empty.dat", "", 0644);
  for (const std::string& locale : message_locales()) {
    for (const row& r : rows) {
      if (testing_windows() && r.args.size() > 1 && r.args[1] == "/dev/full") {
        continue;  // a Linux device named to the Windows program
      }
      std::vector<std::string> env = r.env;
      env.push_back("LC_ALL=" + locale);
      program_run run = run_zep_shell(
          folder.root(), "exec \"$0\" \"$@\" > /dev/full", r.args, env);
      std::string what = r.name + " in " + locale;
      EXPECT_EQ(run.status, r.status) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_TRUE(same_bytes(what.c_str(), in_locale(r.err, locale), run.err));
    }
  }
  // Written last in the last locale: its summary line in its language (an
  // SVG picture is UTF-8 in every locale).
  const std::string svg = golden("sin.svg.svg");
  EXPECT_TRUE(same_bytes(
      "-o a.svg",
      table_locale_language(message_locales().back()) == LANGUAGE_ENGLISH
          ? in_english(svg)
          : svg,
      read_file(folder.root() + "/a.svg").value_or("")));
}

// Under wine: the copies of standard input (zep*.tmp) in the folders for
// temporary files of the prefix's users.
std::vector<std::string> windows_spool_copies() {
  namespace fs = std::filesystem;
  std::vector<std::string> copies;
  const fs::path users = fs::path(windows_runners()).parent_path() /
                         "wine-prefix" / "drive_c" / "users";
  std::error_code error;
  for (const fs::directory_entry& user : fs::directory_iterator(users, error)) {
    for (const char* temp : { "Temp", "AppData/Local/Temp" }) {
      for (const fs::directory_entry& file :
           fs::directory_iterator(user.path() / temp, error)) {
        std::string name = file.path().filename().string();
        if (name.starts_with("zep") && name.ends_with(".tmp")) {
          copies.push_back(file.path().string());
        }
      }
    }
  }
  return copies;
}

// The copies of standard input that zep left behind: in `spool`, or under
// wine in the system's folder. There the zep of another test may hold its
// copy for a moment: a copy counts when it is still there seconds later.
std::vector<std::string> spool_copies_left(const std::string& spool) {
  if (!testing_windows()) {
    program_run left = run_program({ "/bin/ls", "-A", spool }, {}, spool);
    return left.out.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{ left.out };
  }
  std::vector<std::string> left = windows_spool_copies();
  for (int wait = 0; wait < 100 && !left.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::erase_if(left, [](const std::string& path) {
      return !std::filesystem::exists(path);
    });
  }
  return left;
}

// Standard input, piped or redirected, as "-" or without a name, draws the
// same picture as the file (its name shown as "-"); a pipe is copied once
// into a temporary file that is gone afterwards (on Linux in $TMPDIR; on
// Windows in the system's folder, GetTempPathW, which the environment of a
// test cannot move under wine: there, a TMPDIR would only move wine's own
// server folder).
TEST(zep_input, StandardInputDrawsTheFilesPicture) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  zep_folder folder(sin_case());
  const std::string spool = folder.root() + "/spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  const std::string braille = renamed(default_picture("sin"), "sin.dat", "-");
  const std::string svg = renamed(golden("sin.svg.svg"), "sin.dat", "-");
  struct form {
    std::string script;
    std::string expected;
  };
  const std::vector<form> forms = {
    { "cat sin.dat | \"$0\" --size 60x16 -", braille },
    { "cat sin.dat | \"$0\" --size 60x16", braille },
    { "cat sin.dat | \"$0\" -L- --size 60x16", braille },
    { "cat sin.dat | \"$0\" -o - -", svg },
    { "cat sin.dat | \"$0\" -o -", svg },
    // A file as standard input is read where it stands, without a copy.
    { "\"$0\" --size 60x16 - < sin.dat", braille },
    { "\"$0\" -o - < sin.dat", svg },
  };
  std::vector<std::string> env = { "LC_ALL=C.UTF-8" };
  if (!testing_windows()) {
    env.push_back("TMPDIR=" + spool);
  }
  for (const form& f : forms) {
    program_run run = run_zep_shell(folder.root(), f.script, {}, env);
    EXPECT_EQ(run.status, 0) << f.script;
    EXPECT_EQ(run.err, "") << f.script;
    EXPECT_TRUE(same_bytes(f.script.c_str(), f.expected, run.out));
  }
  // The copy was unlinked as soon as it was made (on Windows: it is
  // deleted when closed).
  std::vector<std::string> left = spool_copies_left(spool);
  EXPECT_TRUE(left.empty()) << left.front();
}

// Longer than the read buffer, and standard input that stands after a
// first line already taken by the shell.
TEST(zep_input, LongPipeAndStandardInputAtAnOffset) {
  data_case data{ "long", "SIN(X*7)*EXP(-X/30);0;100;0.01", "" };
  zep_folder folder(data);
  program_run from_file =
      run_zep(folder.root(), { "-o", "-", "long.dat" }, { "LC_ALL=C" });
  program_run from_pipe = run_zep_shell(folder.root(),
                                        "cat long.dat | \"$0\" -o - -", {},
                                        { "LC_ALL=C" });
  EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
  EXPECT_TRUE(same_bytes("10001 lines through a pipe",
                         renamed(from_file.out, "long.dat", "-"),
                         from_pipe.out));
  std::string bytes = read_file(folder.root() + "/long.dat").value_or("");
  write_file(folder.root() + "/rest.dat", bytes.substr(bytes.find('\n') + 1),
             0644);
  program_run rest =
      run_zep(folder.root(), { "-o", "-", "rest.dat" }, { "LC_ALL=C" });
  const std::string script = "{ read first; \"$0\" -o - -; } < long.dat";
  program_run after_first =
      run_zep_shell(folder.root(), script, {}, { "LC_ALL=C" });
  EXPECT_EQ(after_first.status, 0) << after_first.err;
  EXPECT_TRUE(same_bytes(script.c_str(), renamed(rest.out, "rest.dat", "-"),
                         after_first.out));
}

// A FIFO named as the data file is read once, like a pipe.
TEST(zep_input, NamedFifoIsReadOnce) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  zep_folder folder(sin_case());
  ASSERT_EQ(mkfifo((folder.root() + "/fifo.dat").c_str(), 0600), 0);
  program_run run = run_zep_shell(
      folder.root(),
      "cat sin.dat > fifo.dat & \"$0\" --size 60x16 fifo.dat; s=$?; wait; "
      "exit $s",
      {}, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(same_bytes("fifo.dat",
                         renamed(default_picture("sin"), "sin.dat", "fifo.dat"),
                         run.out));
  // Named twice, it is opened once: both curves are its data.
  program_run twice = run_zep_shell(
      folder.root(),
      "cat sin.dat > fifo.dat & \"$0\" --size 60x16 sin.dat sin.dat > a.txt; "
      "timeout 30 \"$0\" --size 60x16 fifo.dat fifo.dat; s=$?; wait; exit $s",
      {}, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_TRUE(same_bytes(
      "fifo.dat fifo.dat",
      renamed(read_file(folder.root() + "/a.txt").value_or(""), "sin.dat",
              "fifo.dat"),
      twice.out));
}

// Without a name and with no data on standard input: an empty frame, as
// for an empty file.
TEST(zep_input, EmptyStandardInputDrawsAnEmptyFrame) {
  data_case data{ "empty", "", "" };
  zep_folder folder(data);
  program_run from_file = run_zep(folder.root(), { "--size", FIXED_SIZE, "-" },
                                  { "LC_ALL=C.UTF-8" });
  program_run no_name =
      run_zep(folder.root(), { "--size", FIXED_SIZE }, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(no_name.status, 0);
  EXPECT_TRUE(same_bytes("standard input /dev/null",
                         renamed(default_picture("empty"), "empty.dat", "-"),
                         no_name.out));
  EXPECT_TRUE(same_bytes("- from /dev/null", no_name.out, from_file.out));
}

// The copy that cannot be made (no such folder) or written (a file size
// limit of 512 bytes): the message names the folder, status 255, nothing
// drawn, nothing left behind.
TEST(zep_input, FailedCopyIsReported) {
  if (testing_windows()) {
    GTEST_SKIP() << "Windows has no file size limit, and the copy goes to "
                    "the system's folder for temporary files (wine takes "
                    "no TEMP or TMP from Linux): neither failure can be made";
  }
  zep_folder folder(sin_case());
  const std::string spool = folder.root() + "/spool";
  ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
  struct failure {
    std::string script;
    std::string folder;
  };
  const std::vector<failure> failures = {
    { "cat sin.dat | \"$0\" -", folder.root() + "/missing" },
    { "ulimit -f 1; cat sin.dat | \"$0\" -", spool },
    { "ulimit -f 1; cat sin.dat | \"$0\" -o - -", spool },
  };
  for (const std::string& locale : message_locales()) {
    for (const failure& f : failures) {
      program_run run = run_zep_shell(folder.root(), f.script, {},
                                      { "LC_ALL=" + locale, "TMPDIR=" + f.folder });
      std::string what = f.script + " in " + locale;
      EXPECT_EQ(run.status, 255) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_TRUE(same_bytes(
          what.c_str(),
          in_locale("一時ファイルに書き込めません\n", locale) + "    " +
              f.folder + "\n",
          run.err));
    }
  }
  program_run left = run_program({ "/bin/ls", "-A", spool }, {}, folder.root());
  EXPECT_EQ(left.out, "");
}

// A point a hair outside the y range (-1 under a tick 0 with a step of
// 5e307) ends a segment on the frame, not at a point of NaN.
TEST(zep_reading, PointNextToTheFrameIsDrawn) {
  data_case data{ "edge", "", "0 -1\n1 1\n2 1.2e308\n" };
  zep_folder folder(data);
  for (const char* canvas : { "--unicode", "--ascii" }) {
    program_run run =
        run_zep(folder.root(), { canvas, "--size", "40x10", "edge.dat" },
                { "LC_ALL=C.UTF-8" });
    EXPECT_EQ(run.status, 0) << canvas;
    EXPECT_NE(run.out.find(in_locale("3 点  欠損 0  範囲外 0", "C.UTF-8")),
              std::string::npos)
        << run.out;
  }
}

// Values near the largest double with one end of their range fixed: the
// automatic end, a tenth beyond the values, lies past the largest double
// and is drawn at it (this once hung zep in an endless search for a step).
TEST(zep_reading, FixedEndBesideTheLargestDoubles) {
  struct row {
    const char* data;
    std::vector<std::string> limit;
    int points;
  };
  const std::vector<row> rows = {
    { "1.71349e+308 -1\n", { "--xlim", "-1e300:" }, 1 },
    { "-1.71349e+308 -1\n", { "--xlim", ":1e300" }, 1 },
    { "1 1.7e308\n2 1.75e308\n", { "--ylim", "-1e300:" }, 2 },
    { "1 -1.7e308\n2 -1.75e308\n", { "--ylim", ":1e300" }, 2 },
  };
  data_case data{ "huge", "", "" };
  zep_folder folder(data);
  for (const row& r : rows) {
    write_file(folder.root() + "/huge.dat", r.data, 0644);
    std::vector<std::string> svg_args = r.limit;
    svg_args.insert(svg_args.end(), { "-o", "-", "huge.dat" });
    std::vector<std::string> text_args = r.limit;
    text_args.insert(text_args.end(),
                     { "--ascii", "--size", "40x10", "huge.dat" });
    program_run svg = run_zep(folder.root(), svg_args, { "LC_ALL=C" });
    program_run text = run_zep(folder.root(), text_args,
                               { std::string("LC_ALL=") + ENGLISH_LOCALE });
    std::string what = escaped(r.data) + " " + r.limit[0] + " " + r.limit[1];
    EXPECT_EQ(svg.status, 0) << what;
    EXPECT_EQ(svg.err, "") << what;
    expect_well_formed(folder.root(), svg.out);
    EXPECT_EQ(text.status, 0) << what;
    EXPECT_EQ(text.err, "") << what;
    std::string counted =
        std::to_string(r.points) + " points  gaps 0  off scale 0";
    EXPECT_NE(text.out.find(counted), std::string::npos) << what << "\n"
                                                         << text.out;
  }
}

// A y label as an exact decimal: digits times ten to the exponent.
struct decimal {
  __int128 digits = 0;
  int exponent = 0;
};

bool read_label(const std::string& text, decimal* out) {
  std::size_t at = 0;
  bool negative = at < text.size() && text[at] == '-';
  at += negative ? 1 : 0;
  __int128 digits = 0;
  int after_point = -1;
  bool any = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      after_point += after_point >= 0 ? 1 : 0;
      any = true;
    } else if (c == '.' && after_point < 0) {
      after_point = 0;
    } else {
      break;
    }
  }
  int exponent = 0;
  if (at < text.size() && text[at] == 'e') {
    exponent = std::stoi(text.substr(at + 1));
    at = text.size();
  }
  out->digits = negative ? -digits : digits;
  out->exponent = exponent - (after_point > 0 ? after_point : 0);
  return any && at == text.size();
}

// The rows (0 = top of the canvas) and the texts of the y labels of a
// terminal picture of the given height.
void labelled_rows(const std::string& picture, int height,
                   std::vector<int>* rows, std::vector<std::string>* texts) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = picture.find('\n', at)) !=
                                std::string::npos;
       at = end + 1) {
    lines.push_back(picture.substr(at, end - at));
  }
  ASSERT_EQ(static_cast<int>(lines.size()), height);
  std::size_t frame = lines[0].find('+');
  for (int r = 0; r + 1 < height - 3; ++r) {
    const std::string& row = lines[static_cast<std::size_t>(r) + 1];
    ASSERT_GT(row.size(), frame);
    if (row[frame] == '+') {
      std::string label = row.substr(0, frame);
      label.erase(0, label.find_first_not_of(' '));
      label.erase(label.find_last_not_of(' ') + 1);
      rows->push_back(r);
      texts->push_back(label);
    }
  }
}

// At every height, the labelled rows of the terminal picture are the same
// number of rows apart and their values the same step apart.
TEST(zep_picture_ticks, LabelledRowsAreEvenlySpaced) {
  const std::vector<data_case> ranges = {
    { "point", "", "0 2.15\n" },
    { "sine", "SIN(X);0;6;0.01", "" },
    { "offset", "", "0 0.13\n1 0.87\n2 0.5\n" },
    { "small", "", "0 -3e-5\n1 -1.2e-5\n" },
    { "pole", "TAN(X);-5;5;0.01", "" },
    { "huge", "", "0 -1\n1 1.2e308\n" },
  };
  std::vector<int> heights;
  for (int h = 8; h <= 30; ++h) {
    heights.push_back(h);
  }
  heights.insert(heights.end(), { 47, 100, 200 });
  for (const data_case& data : ranges) {
    zep_folder folder(data);
    for (const char* canvas : { "--unicode", "--ascii" }) {
      for (int height : heights) {
        std::string size = "40x" + std::to_string(height);
        program_run run =
            run_zep(folder.root(), { canvas, "--size", size, folder.file_name() },
                    { "LC_ALL=C.UTF-8" });
        std::string what = data.name + " " + canvas + " " + size;
        ASSERT_EQ(run.status, 0) << what;
        std::vector<int> rows;
        std::vector<std::string> texts;
        labelled_rows(run.out, height, &rows, &texts);
        ASSERT_GE(rows.size(), 2u) << what << "\n" << run.out;
        EXPECT_LE(rows.size(), 5u) << what << "\n" << run.out;
        if (height >= 11) {
          EXPECT_GE(rows.size(), 3u) << what << "\n" << run.out;
        }
        std::vector<decimal> values(texts.size());
        int least_exponent = 1000;
        for (std::size_t i = 0; i < texts.size(); ++i) {
          ASSERT_TRUE(read_label(texts[i], &values[i])) << texts[i];
          if (values[i].digits != 0 && values[i].exponent < least_exponent) {
            least_exponent = values[i].exponent;
          }
        }
        auto scaled = [&](const decimal& d) {
          __int128 v = d.digits;
          for (int e = least_exponent; e < d.exponent && d.digits != 0; ++e) {
            v *= 10;
          }
          return v;
        };
        for (std::size_t i = 2; i < rows.size(); ++i) {
          EXPECT_EQ(rows[i] - rows[i - 1], rows[1] - rows[0])
              << what << "\n" << run.out;
          EXPECT_TRUE(scaled(values[i - 1]) - scaled(values[i]) ==
                      scaled(values[0]) - scaled(values[1]))
              << what << "\n" << run.out;
        }
        if (data.name != "pole") {
          EXPECT_NE(run.out.find(in_locale("範囲外 0", "C.UTF-8")),
                    std::string::npos)
              << what << "\n"
              << run.out;
        }
      }
    }
  }
}

// A pole breaks the curve on a fine table and on a coarse one alike: where
// y changes sign and jumps by more than the visible span, or by more than
// twice the span of the core of y with |y| growing towards the jump from
// both sides. A zero crossing, a steep one too, and noise are not broken.
TEST(zep_reading, PolesBreakOnFineAndCoarseTables) {
  struct row {
    std::string table;
    int pieces;  // of the SVG's curve
  };
  const std::vector<row> rows = {
    { "1/(X-0.05);-1;1;0.01", 2 },
    { "1/(X-0.05);-1;1;0.1", 2 },
    { "1/(X-0.05);-3;3;0.3", 2 },
    { "TAN(X);-5;5;0.1", 5 },
    { "-1/X^3;-2;2;0.15", 2 },
    // Where the rule stops: of fewer than 21 points the core is the whole
    // range, and the jump (24 here) is less than the visible span.
    { "1/(X-0.05);-2;2;0.3", 1 },
    { "SIN(X*3);0;20;0.7", 1 },
    { "X^3-X;-2;2;0.1", 1 },
    { "100*X;-1;1;0.5", 1 },
    // Noise (a fixed sequence of the generator): values of both signs,
    // jumps of any size between them.
    { "", 1 },
  };
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 2000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += std::to_string(i) + " " +
             std::to_string(static_cast<int>((state >> 8) % 2001) - 1000) +
             "\n";
  }
  for (const row& r : rows) {
    data_case data{ "pole", r.table, noise };
    zep_folder folder(data);
    program_run run =
        run_zep(folder.root(), { "-o", "-", "pole.dat" }, { "LC_ALL=C" });
    EXPECT_EQ(run.status, 0) << r.table;
    std::size_t path = run.out.find("stroke=\"#1f5fbf\" stroke-width=\"1.5\"");
    ASSERT_NE(path, std::string::npos) << r.table;
    std::string curve =
        run.out.substr(path, run.out.find("\"/>", path) - path);
    EXPECT_EQ(std::count(curve.begin(), curve.end(), 'M'), r.pieces)
        << (r.table.empty() ? "noise" : r.table);
  }
}

// The SVG picture has no summary lines unless --summary asks for them;
// they are then in the language of the messages (UTF-8 in every locale),
// the rest of the picture the same bytes.
TEST(zep_reading, SummaryInTheSvgOnlyWhenAsked) {
  zep_folder folder(sin_case());
  program_run plain =
      run_zep(folder.root(), { "-o", "-", "sin.dat" }, { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(plain.out.find("<text x=\"42\" y=\"488\">"), std::string::npos);
  for (const std::string& locale : message_locales()) {
    program_run run =
        run_zep(folder.root(), { "--summary", "-o", "-", "sin.dat" },
                { "LC_ALL=" + locale });
    EXPECT_EQ(run.status, 0) << locale;
    EXPECT_NE(run.out.find(table_locale_language(locale) == LANGUAGE_ENGLISH
                               ? "65 points  gaps 0  off scale 0</text>"
                               : "65 点  欠損 0  範囲外 0</text>"),
              std::string::npos)
        << locale << "\n"
        << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
  }
}

// A long table makes a small SVG: four vertices at most per pixel column
// of a piece of the curve (its summary line, asked for, counts them).
TEST(zep_reading, LongTableMakesSmallSvg) {
  data_case data{ "long", "SIN(X*7)*EXP(-X/30);0;100;0.0005", "" };
  zep_folder folder(data);
  program_run run =
      run_zep(folder.root(), { "--summary", "-o", "-", "long.dat" },
              { "LC_ALL=C.UTF-8" });
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.out.size(), 32u * 1024) << "for 200001 points";
  EXPECT_NE(run.out.find(">200001 "), std::string::npos);
  expect_well_formed(folder.root(), run.out);
}

// Random files of numbers, specials, blanks and junk: zep draws them or
// names a malformed line; it never crashes, and every SVG it writes is
// well-formed.
TEST(zep_reading, RandomFilesAreDrawnOrRefused) {
  const std::vector<std::string> fields = {
    "0",
    "1",
    "-1",
    "2.5",
    "1.7976931349e+308",
    "-1.7976931349e+308",
    "4.9406564584e-324",
    "1e-400",
    "+INF",
    "-INF",
    "+NAN",
    "-NAN",
    "-0.0000000000e+00",
    "1.0000000000e+00",
    "123456789e300",
    "nan",
    "x",
    "1e",
    "",
    "1.5E+3",
  };
  const std::vector<std::string> separators = { " ", "  ", "\t", "" };
  const std::vector<std::string> ends = { "\n", "\r\n", "\n\n", "\r\r\n" };
  std::mt19937 random(20261220);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  data_case data{ "random", "", "" };
  zep_folder folder(data);
  for (int file = 0; file < 60; ++file) {
    std::string bytes;
    int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      // Mostly good lines, so that most files get drawn.
      bool good = random() % 8 != 0;
      bytes += (good ? pick(fields).substr(0, 0) + std::to_string(i % 7)
                     : pick(fields)) +
               (good ? " " : pick(separators)) + pick(fields) + pick(ends);
    }
    write_file(folder.root() + "/random.dat", bytes, 0644);
    program_run terminal =
        run_zep(folder.root(), { "--size", "40x10", "random.dat" },
                { "LC_ALL=C.UTF-8" });
    program_run svg =
        run_zep(folder.root(), { "-o", "-", "random.dat" }, { "LC_ALL=C" });
    EXPECT_TRUE(terminal.status == 0 || terminal.status == 255)
        << escaped(bytes);
    EXPECT_EQ(terminal.status, svg.status) << escaped(bytes);
    EXPECT_EQ(terminal.status == 0, terminal.err.empty()) << escaped(bytes);
    if (svg.status == 0) {
      expect_well_formed(folder.root(), svg.out);
    }
  }
}

// kurvex -R with the built ZEP first on PATH draws the table it wrote. On
// Windows kurvex.exe runs "ZEP -Lsin.dat" through wine's cmd, which finds
// ZEP.exe in the current folder first (wine shows Windows programs no
// Linux PATH).
TEST(zep_launch, KurvexShowsTheTable) {
  if (update_golden()) {
    GTEST_SKIP();
  }
  std::string work = make_temp_folder();
  std::vector<std::string> env = { "LC_ALL=C.UTF-8", "COLUMNS=60", "LINES=17" };
  if (testing_windows()) {
    std::optional<std::string> zep =
        read_file(std::string(windows_runners()) + "/zep.exe");
    ASSERT_TRUE(zep.has_value()) << "no zep.exe beside the runners";
    write_file(work + "/ZEP.exe", *zep, 0755);
    env.push_back("COMSPEC=C:\\windows\\system32\\cmd.exe");
  } else {
    const std::string& zep = zep_path();
    env.push_back("PATH=" + zep.substr(0, zep.rfind('/')) + ":/usr/bin:/bin");
  }
  program_run run =
      run_program({ kurvex_path(), "-R", sin_case().table, "sin.dat" }, env, work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(same_bytes("kurvex -R", default_picture("sin"), run.out));
  remove_tree(work);
}

}  // namespace

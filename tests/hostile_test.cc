// Hostile input: table arguments and data-file names at the edges of
// what the program accepts, each with its exact outcome.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/harness.h"

namespace {

// Joins count copies of text; a count of zero or less gives an empty string. The counts in CASES
// set the exact length of a table argument: 249 parentheses plus the six characters of ";0;0;1"
// make 255, and "1" with 124 times "+1" (249) plus the same six make 255 again.
std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

// Numbers in the data file carry ten decimals and a signed exponent, so a zero is compared as this
// exact text.
const std::string ZERO = "0.0000000000e+00";
// The whole file for "X;0;0;1": x starts and ends at 0, which leaves one row with X = 0. It has to
// stay below ZERO and above CASES, since the strings of one source file are built in the order
// they are defined.
const std::string ONE_LINE = line(ZERO, ZERO);
const std::string SYNTAX = "計算式において文法上のエラーが見つかりました\r\n";

// clang-format off
const e2e_case CASES[] = {
  // --- the token store at its limits
  { .name = "OpenParenthesesOnly", .args = { repeat("(", 249) + ";0;0;1", "OUT.DAT" },
    .out = { ja(SYNTAX) }, .status = 255, .file = "" },
  { .name = "DeepParentheses",
    .args = { repeat("(", 122) + "X" + repeat(")", 122) + ";0;0;1", "OUT.DAT" },
    .file = ONE_LINE },
  { .name = "DeepFunctionCalls",
    .args = { repeat("ABS(", 49) + "X" + repeat(")", 49) + ";-1;-1;1", "OUT.DAT" },
    .file = line("-1.0000000000e+00", "1.0000000000e+00") },
  { .name = "UnclosedDeepCalls", .args = { repeat("SIN(", 62) + ";0;0;1", "OUT.DAT" },
    .out = { ja(SYNTAX) }, .status = 255, .file = "" },
  { .name = "LongSum", .args = { "1" + repeat("+1", 124) + ";0;0;1", "OUT.DAT" },
    .file = line(ZERO, "1.2500000000e+02") },
  { .name = "RowOf255Tokens", .args = { "1" + repeat("+1", 127), "OUT.DAT" },
    .out = { ja("ｘの下限が指定されていません\r\n") }, .status = 255 },
  { .name = "RowOf255Signs", .args = { repeat("-", 249) + ";0;0;1", "OUT.DAT" },
    .out = { ja(SYNTAX) }, .status = 255, .file = "" },
  { .name = "LongLiteral", .args = { repeat("9", 249) + ";0;0;1", "OUT.DAT" },
    .file = line(ZERO, "1.0000000000e+249") },
  { .name = "LongExponent", .args = { "1E" + repeat("9", 247) + ";0;0;1", "OUT.DAT" },
    .file = line(ZERO, "1.7976931349e+308") },
  { .name = "SemicolonsOnly", .args = { ";;;;;;", "OUT.DAT" },
    .out = { ja("数式がありません\r\n") }, .status = 255 },

  // --- bytes and blanks
  { .name = "InvalidUtf8InTable", .args = { "\xff\xfe;0;0;1", "OUT.DAT" },
    .out = { ja("数式の1文字目でエラーが発生しました\r\n"), raw("    \xff\xfe;0;0;1\r\n") },
    .status = 255 },
  { .name = "ControlByteInTable", .args = { "X\x01;0;0;1", "OUT.DAT" },
    .out = { ja("数式の2文字目でエラーが発生しました\r\n"), raw("    X\x01;0;0;1\r\n") },
    .status = 255 },
  { .name = "BlanksAndTabsEverywhere", .args = { "\t X \t;\t 0 \t; 1 \t;\t1\t", "OUT.DAT" },
    .file = ONE_LINE + line("1.0000000000e+00", "1.0000000000e+00") },
  { .name = "InvalidUtf8FileName", .args = { "X;0;0;1", "\xff\xfe.dat" },
    .file = ONE_LINE, .data_file = "\xff\xfe.dat" },
  { .name = "FileNameStartingWithDash", .args = { "X;0;0;1", "-o.dat" },
    .file = ONE_LINE, .data_file = "-o.dat" },

  // --- data files that cannot be written
  { .name = "EmptyFileName", .args = { "X;0;0;1", "" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    \r\n") }, .status = 255,
    .data_file = "" },
  { .name = "FileNameIsDirectory", .args = { "X;0;0;1", "/tmp" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    /tmp\r\n") }, .status = 255,
    .data_file = "/tmp" },
  { .name = "LineFeedInFileName", .args = { "X;0;0;1", "nodir/a\nb" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    nodir/a\r\nb\r\n") },
    .status = 255, .data_file = "nodir/a\nb" },
};
// clang-format on

}  // namespace

// The two tests below call run_case themselves: one also looks at r.others, the other expects a
// different result for the superuser.
KURVEX_E2E_SUITE(HostileInput, CASES);

TEST(HostileFiles, SymbolicLinkWritesThroughToItsTarget) {
  e2e_case c = { .name = "Link", .args = { "X;0;0;1", "LINK.DAT" },
                 .data_file = "LINK.DAT" };
  c.setup = [](const std::string& work) {
    // 10000 bytes are far more than the one-row table, so old text left behind the new row would
    // show in r.file. The unnamed stream closes at the end of the statement, before the program
    // runs.
    std::ofstream(work + "/TARGET.DAT") << std::string(10000, 'x');
    // The link text is relative and resolves from the link's own folder, so it stays inside work.
    // A failed ASSERT leaves only this lambda, not the test.
    ASSERT_EQ(symlink("TARGET.DAT", (work + "/LINK.DAT").c_str()), 0);
  };
  run_result r = run_case(c, "C");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.file, ONE_LINE);  // read through the link: the target, truncated
  EXPECT_EQ(r.others, std::vector<std::string>{ "TARGET.DAT" });
}

TEST(HostileFiles, ReadOnlyFile) {
  e2e_case c = { .name = "ReadOnly", .args = { "X;0;0;1", "OUT.DAT" } };
  c.setup = [](const std::string& work) {
    std::ofstream(work + "/OUT.DAT") << "old";
    // The mode changes after the text is written, because an ordinary user could not open a 0444
    // file for writing.
    chmod((work + "/OUT.DAT").c_str(), 0444);
  };
  run_result r = run_case(c, "C");
  // The program runs under the same user as the test, so the test's own effective user decides
  // which outcome is due.
  if (geteuid() == 0) {
    // The superuser may write any file: the table replaces the old text.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.file, ONE_LINE);
  } else {
    EXPECT_EQ(r.status, 255);
    // Under the C locale messages are Japanese in UTF-8, so the plain literal matches byte for
    // byte.
    EXPECT_EQ(r.out, "出力ファイルが開けません\r\n    OUT.DAT\r\n");
    // The refused open comes before any truncation, so the old text survives.
    EXPECT_EQ(r.file, "old");
  }
}

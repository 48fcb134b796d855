// The command line end to end: argument count, option, length refusal and
// the section checks, with "nothing created" wherever a run is refused
// before the data file; and the messages whole in the Japanese locales.
#include "tests/harness.h"

namespace {

const std::string ZERO_LINE = line("0.0000000000e+00", "0.0000000000e+00");
// A 255-byte and a 256-byte table argument.
const std::string TABLE_255 = std::string(249, '1') + ";0;0;1";
const std::string TABLE_256 = std::string(250, '1') + ";0;0;1";

// clang-format off
const e2e_case CASES[] = {
  // --- usage
  { .name = "NoArguments", .args = {}, .out = usage_text(), .status = 255 },
  { .name = "OneArgument", .args = { "X;0;1;1" }, .out = usage_text(),
    .status = 255 },
  { .name = "FourArguments", .args = { "-R", "X;0;1;1", "OUT.DAT", "MORE" },
    .out = usage_text(), .status = 255 },

  // --- option
  { .name = "UnknownOption", .args = { "-x", "X;0;1;1", "OUT.DAT" },
    .out = { ja("無効なオプションを発見しました\r\n"), raw("    -x\r\n") },
    .status = 255 },
  { .name = "OptionIsExact", .args = { "-RR", "X;0;1;1", "OUT.DAT" },
    .out = { ja("無効なオプションを発見しました\r\n"), raw("    -RR\r\n") },
    .status = 255 },
  { .name = "OptionWithoutDash", .args = { "R", "X;0;1;1", "OUT.DAT" },
    .out = { ja("無効なオプションを発見しました\r\n"), raw("    R\r\n") },
    .status = 255 },
  { .name = "OptionEchoKeepsLineFeedAsCrLf",
    .args = { "-a\nb", "X;0;1;1", "OUT.DAT" },
    .out = { ja("無効なオプションを発見しました\r\n"), raw("    -a\r\nb\r\n") },
    .status = 255 },
  // With two arguments "-R" is the table argument: R is no word.
  { .name = "OptionAloneIsTableArgument", .args = { "-R", "OUT.DAT" },
    .out = { ja("数式の3文字目でエラーが発生しました\r\n"), raw("    -R\r\n") },
    .status = 255 },

  // --- length of the table argument
  { .name = "Table255BytesAccepted", .args = { TABLE_255, "OUT.DAT" },
    .file = line("0.0000000000e+00", "1.1111111111e+248") },
  { .name = "Table256BytesRefused", .args = { TABLE_256, "OUT.DAT" },
    .out = { ja("数式が長すぎます\r\n") }, .status = 255 },
  { .name = "LongTableRefusedWithOption",
    .args = { "-R", TABLE_256, "OUT.DAT" },
    .out = { ja("数式が長すぎます\r\n") }, .status = 255 },

  // --- section checks, in their order
  { .name = "EmptyFormula", .args = { ";0;1;1", "OUT.DAT" },
    .out = { ja("数式がありません\r\n") }, .status = 255 },
  { .name = "EmptyArgument", .args = { "", "OUT.DAT" },
    .out = { ja("数式がありません\r\n") }, .status = 255 },
  { .name = "BlanksOnlyFormula", .args = { " \t ;0;1;1", "OUT.DAT" },
    .out = { ja("数式がありません\r\n") }, .status = 255 },
  { .name = "NoLowerLimit", .args = { "X;;1;1", "OUT.DAT" },
    .out = { ja("ｘの下限が指定されていません\r\n") }, .status = 255 },
  { .name = "FormulaOnly", .args = { "X", "OUT.DAT" },
    .out = { ja("ｘの下限が指定されていません\r\n") }, .status = 255 },
  { .name = "XInLowerLimit", .args = { "X;X;1;1", "OUT.DAT" },
    .out = { ja("ｘの下限の式にｘを使ってはいけません\r\n") }, .status = 255 },
  { .name = "NoUpperLimit", .args = { "X;0", "OUT.DAT" },
    .out = { ja("ｘの上限が指定されていません\r\n") }, .status = 255 },
  { .name = "XInUpperLimit", .args = { "X;0;2*x;1", "OUT.DAT" },
    .out = { ja("ｘの上限の式にｘを使ってはいけません\r\n") }, .status = 255 },
  { .name = "NoIncrement", .args = { "X;0;1", "OUT.DAT" },
    .out = { ja("ｘの増分が指定されていません\r\n") }, .status = 255 },
  { .name = "XInIncrement", .args = { "X;0;1;X", "OUT.DAT" },
    .out = { ja("ｘの増分の式にｘを使ってはいけません\r\n") }, .status = 255 },
  // The lower limit is checked for X before the upper limit is looked at.
  { .name = "LowerCheckedBeforeUpper", .args = { "X;X;;1", "OUT.DAT" },
    .out = { ja("ｘの下限の式にｘを使ってはいけません\r\n") }, .status = 255 },
  { .name = "EmptyFormulaBeforeLimits", .args = { ";X;;", "OUT.DAT" },
    .out = { ja("数式がありません\r\n") }, .status = 255 },
  // The tokenizer comes first: its message wins over every section check.
  { .name = "UnknownWordBeforeSectionChecks", .args = { ";0;ZZ;1", "OUT.DAT" },
    .out = { ja("数式の6文字目でエラーが発生しました\r\n"), raw("    ;0;ZZ;1\r\n") },
    .status = 255 },
  { .name = "ExistingFileUntouchedWhenRefused",
    .args = { "X;0;1", "OUT.DAT" },
    .out = { ja("ｘの増分が指定されていません\r\n") }, .status = 255,
    .file = "old contents\n", .existing = "old contents\n" },

  // --- accepted runs
  { .name = "ConstantFormula", .args = { "2;0;1;1", "OUT.DAT" },
    .file = line("0.0000000000e+00", "2.0000000000e+00") +
            line("1.0000000000e+00", "2.0000000000e+00") },
  { .name = "LowerCaseKeywords", .args = { "sin(x)*pi;0;0;1", "OUT.DAT" },
    .file = ZERO_LINE },
  { .name = "TextAfterFourthSectionIgnored",
    .args = { "X;0;0;1;FOO $", "OUT.DAT" }, .file = ZERO_LINE },
};

// Messages in Shift-JIS and EUC-JP, whole: the usage text, a refusal with
// its echoed argument, and echoed text that is not ASCII, which stays as
// received (on Windows it arrives as UTF-16, and is written in Shift-JIS
// with the messages).
const e2e_case JAPANESE_LOCALE_CASES[] = {
  { .name = "NoArguments", .args = {}, .out = usage_text(), .status = 255 },
  { .name = "UnknownOption", .args = { "-x", "X;0;1;1", "OUT.DAT" },
    .out = { ja("無効なオプションを発見しました\r\n"), raw("    -x\r\n") },
    .status = 255 },
  { .name = "ZeroIncrement", .args = { "X;0;1;0", "OUT.DAT" },
    .out = { ja("ｘの増分が０です\r\n") }, .status = 255, .file = "" },
  { .name = "JapaneseFormulaEchoed", .args = { "ｘ+1;0;1;1", "OUT.DAT" },
    .out = { ja("数式の1文字目でエラーが発生しました\r\n"),
             raw("    ｘ+1;0;1;1\r\n") },
    .status = 255 },
  { .name = "JapaneseFileNameEchoed", .args = { "X;0;1;1", "ない/OUT.DAT" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    ない/OUT.DAT\r\n") },
    .status = 255, .data_file = "ない/OUT.DAT" },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(CommandLine, CASES);
KURVEX_E2E_SUITE_IN(CommandLineInJapaneseLocales, JAPANESE_LOCALE_CASES,
                    SHIFT_JIS_LOCALE, EUC_JP_LOCALE);

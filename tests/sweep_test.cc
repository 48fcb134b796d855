// The sweep end to end: how many points, the accumulated X, descending
// sweeps, empty tables, the zero increment, the end of a sweep that no
// longer moves, and the data file's bytes.
#include "tests/harness.h"

namespace {

// A line whose two fields are the same (the formula X).
std::string same(const std::string& v) {
  return line(v, v);
}

const std::string ZERO = "0.0000000000e+00";

// The lines of the formula X for X = 0, 1, ..., count - 1.
std::string counting_lines(int count) {
  std::string lines;
  for (int x = 0; x < count; ++x) {
    lines += same(printf_field(x));
  }
  return lines;
}

// clang-format off
const e2e_case CASES[] = {
  // --- the overview's typical run
  { .name = "SineOverHalfPeriod", .args = { "SIN(X);0;PI;PI/4", "SIN.DAT" },
    .file = line(ZERO, ZERO) +
            line("7.8539816340e-01", "7.0710678119e-01") +
            line("1.5707963268e+00", "1.0000000000e+00") +
            line("2.3561944902e+00", "7.0710678119e-01") +
            line("3.1415926536e+00", "1.2246467991e-16"),
    .data_file = "SIN.DAT" },

  // --- shapes of the sweep
  // The eleventh X is ten additions of 0.1, just below 1.
  { .name = "TenthsUpToOne", .args = { "X;0;1;0.1", "OUT.DAT" },
    .file = same(ZERO) + same("1.0000000000e-01") + same("2.0000000000e-01") +
            same("3.0000000000e-01") + same("4.0000000000e-01") +
            same("5.0000000000e-01") + same("6.0000000000e-01") +
            same("7.0000000000e-01") + same("8.0000000000e-01") +
            same("9.0000000000e-01") + same("1.0000000000e+00") },
  // Ten subtractions of 0.1 from 1 leave 1.3877787808e-16, not zero.
  { .name = "TenthsDownFromOne", .args = { "X;1;0;-0.1", "OUT.DAT" },
    .file = same("1.0000000000e+00") + same("9.0000000000e-01") +
            same("8.0000000000e-01") + same("7.0000000000e-01") +
            same("6.0000000000e-01") + same("5.0000000000e-01") +
            same("4.0000000000e-01") + same("3.0000000000e-01") +
            same("2.0000000000e-01") + same("1.0000000000e-01") +
            same("1.3877787808e-16") },
  { .name = "DescendingEndsOnUpperLimit", .args = { "X;2;0;-1", "OUT.DAT" },
    .file = same("2.0000000000e+00") + same("1.0000000000e+00") + same(ZERO) },
  { .name = "StepBeyondEndTolerance", .args = { "X;0;1;0.3", "OUT.DAT" },
    .file = same(ZERO) + same("3.0000000000e-01") + same("6.0000000000e-01") +
            same("9.0000000000e-01") },
  { .name = "OnePointUp", .args = { "X;0;0;1", "OUT.DAT" }, .file = same(ZERO) },
  { .name = "OnePointDown", .args = { "X;0;0;-1", "OUT.DAT" }, .file = same(ZERO) },
  { .name = "IncrementAwayFromUpperLimit", .args = { "X;1;0;0.1", "OUT.DAT" },
    .file = "" },
  { .name = "ExistingFileEmptiedByEmptyTable", .args = { "X;1;0;0.1", "OUT.DAT" },
    .file = "", .existing = std::string(100000, 'x') },
  { .name = "ExistingFileTruncatedNotOverwritten", .args = { "X;0;0;1", "OUT.DAT" },
    .file = same(ZERO), .existing = std::string(5000, 'x') + "\r\n" },
  { .name = "ThreeDigitExponents", .args = { "X;1E300;1E301;1E300", "OUT.DAT" },
    .file = same("1.0000000000e+300") + same("2.0000000000e+300") +
            same("3.0000000000e+300") + same("4.0000000000e+300") +
            same("5.0000000000e+300") + same("6.0000000000e+300") +
            same("7.0000000000e+300") + same("8.0000000000e+300") +
            same("9.0000000000e+300") + same("1.0000000000e+301") },

  // --- values
  { .name = "NegativeZeroKeepsSign", .args = { "X*(0-1);0;0;1", "OUT.DAT" },
    .file = line(ZERO, "-0.0000000000e+00") },
  { .name = "TieToEven", .args = { "1/65536;0;0;1", "OUT.DAT" },
    .file = line(ZERO, "1.5258789062e-05") },
  { .name = "MathErrorsDuringSweep", .args = { "SQRT(X);-2;2;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\nsqrt: DOMAIN error\r\n",
    .file = line("-2.0000000000e+00", "+NAN") +
            line("-1.0000000000e+00", "+NAN") + line(ZERO, ZERO) +
            line("1.0000000000e+00", "1.0000000000e+00") +
            line("2.0000000000e+00", "1.4142135624e+00") },
  { .name = "NegativeNanSubstitute", .args = { "LN(X);-1;-1;1", "OUT.DAT" },
    .err = "log: DOMAIN error\r\n",
    .file = line("-1.0000000000e+00", "-NAN") },
  { .name = "InfinityFromTen", .args = { "TEN(5000)*X;-1;1;2", "OUT.DAT" },
    .file = line("-1.0000000000e+00", "-INF") +
            line("1.0000000000e+00", "+INF") },
  { .name = "MathErrorInLimitBecomesLimit", .args = { "X;LN(0);LN(0);1", "OUT.DAT" },
    .err = "log: SING error\r\nlog: SING error\r\n",
    .file = same("-1.7976931349e+308") },
  { .name = "OperatorValuesEndToEnd",
    .args = { "2^3^2+7 MOD 4*2+2*-3+2^-1;0;0;1", "OUT.DAT" },
    .file = line(ZERO, "5.1350000000e+02") },

  // --- refusals after the file exists
  { .name = "ZeroIncrement", .args = { "X;0;1;0", "OUT.DAT" },
    .out = { ja("ｘの増分が０です\r\n") }, .status = 255, .file = "",
    .existing = "old\r\n" },
  { .name = "ZeroIncrementByExpression", .args = { "X;0;1;1-1", "OUT.DAT" },
    .out = { ja("ｘの増分が０です\r\n") }, .status = 255, .file = "" },
  { .name = "NegativeZeroIncrement", .args = { "X;0;1;0*(0-1)", "OUT.DAT" },
    .out = { ja("ｘの増分が０です\r\n") }, .status = 255, .file = "" },
  // A faulty formula with no point to compute is never evaluated.
  { .name = "FaultyFormulaWithoutPoints", .args = { "X+;1;0;1", "OUT.DAT" },
    .file = "" },
  { .name = "FaultyFormulaAtFirstPoint", .args = { "X+;0;1;1", "OUT.DAT" },
    .out = { ja("計算式において文法上のエラーが見つかりました\r\n") },
    .status = 255, .file = "" },
  { .name = "LimitErrorBeforeIncrementCheck", .args = { "X;(0;1;0", "OUT.DAT" },
    .out = { ja("下限の計算式において（に対応する）がありません\r\n") },
    .status = 255, .file = "" },
  { .name = "MissingDirectory", .args = { "X;0;1;1", "nodir/OUT.DAT" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    nodir/OUT.DAT\r\n") },
    .status = 255, .data_file = "nodir/OUT.DAT" },
  { .name = "UnopenableFileEvaluatesNoLimit", .args = { "X;1/0;1;1", "nodir/x" },
    .out = { ja("出力ファイルが開けません\r\n"), raw("    nodir/x\r\n") },
    .status = 255, .data_file = "nodir/x" },
  { .name = "FullDevice", .args = { "X;0;1;1", "/dev/full" },
    .out = { ja("出力ファイルに書き込めません\r\n"), raw("    /dev/full\r\n") },
    .status = 255, .data_file = "/dev/full" },
  // A disk that fills up in the middle of a line: the file is cut back to
  // the last complete line (28 lines of 35 bytes fit in 1000).
  { .name = "DiskFullKeepsCompleteLines", .args = { "X;0;10000;1", "OUT.DAT" },
    .out = { ja("出力ファイルに書き込めません\r\n"), raw("    OUT.DAT\r\n") },
    .status = 255, .file = counting_lines(28), .file_size_limit = 1000 },
  { .name = "NullDevice", .args = { "X;0;100;1", "/dev/null" },
    .data_file = "/dev/null" },

  // --- a sweep that no longer moves
  { .name = "IncrementBelowResolutionAtEnd", .args = { "X;1;1;1E-20", "OUT.DAT" },
    .file = same("1.0000000000e+00") },
  { .name = "IncrementBelowResolution", .args = { "X;1E20;2E20;1", "OUT.DAT" },
    .out = { ja("ｘの増分が小さすぎます\r\n") }, .status = 255,
    .file = same("1.0000000000e+20") },
  { .name = "InfiniteLimits", .args = { "X;TEN(5000);TEN(5000);1", "OUT.DAT" },
    .file = same("+INF") },
  { .name = "InfiniteLowerLimitDescending",
    .args = { "X;TEN(5000);0;-1", "OUT.DAT" },
    .out = { ja("ｘの増分が小さすぎます\r\n") }, .status = 255,
    .file = same("+INF") },
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(Sweep, CASES);

// The sweep end to end: how many points, the accumulated X, descending
// sweeps, empty tables, the zero increment, the end of a sweep that no
// longer moves, and the data file's bytes.
#include <cmath>
#include <cstdio>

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

namespace {

const std::string DIVIDE_BY_ZERO =
    "Floating point error: Divide by 0.\r\nAbnormal program termination\r\n";
const std::string OVERFLOW =
    "Floating point error: Overflow.\r\nAbnormal program termination\r\n";

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

// The sweep takes points a block at a time and does a block with anything
// to report again point by point: a fault, a report, the end of the table,
// an X that no longer moves and a step of X that overflows, each at every
// place of the first blocks, must come out as from points taken one by
// one.
TEST(SweepBlocks, EveryPlaceOfTheFirstBlocks) {
  for (int p = 0; p <= 70; ++p) {
    SCOPED_TRACE("point " + std::to_string(p));
    const std::string at = std::to_string(p);
    e2e_case fault = { .args = { "1/(X-" + at + ");0;100;1", "OUT.DAT" },
                       .err = DIVIDE_BY_ZERO, .status = 3, .file = "" };
    e2e_case one_report = { .args = { "LN(ABS(X-" + at + "));0;70;1",
                                      "OUT.DAT" },
                            .err = "log: SING error\r\n", .file = "" };
    e2e_case reports_before = { .args = { "SQRT(X-" + at + ");0;70;1",
                                          "OUT.DAT" },
                                .file = "" };
    for (int x = 0; x <= 70; ++x) {
      const std::string field = printf_field(x);
      if (x < p) {
        *fault.file += line(field, printf_field(1.0 / (x - p)));
        reports_before.err += "sqrt: DOMAIN error\r\n";
        *reports_before.file += line(field, "+NAN");
      } else {
        *reports_before.file += line(field, printf_field(std::sqrt(x - p)));
      }
      *one_report.file +=
          line(field, x == p ? "-1.7976931349e+308"
                             : printf_field(std::log(std::fabs(x - p))));
    }
    e2e_case ends = { .args = { "X;0;" + at + ";1", "OUT.DAT" },
                      .file = counting_lines(p + 1) };
    // 2^53 + 1 rounds back to 2^53: X stops moving after point p.
    e2e_case stalls = { .args = { "X;" + number(0x1p53 - p) + ";2E16;1",
                                  "OUT.DAT" },
                        .out = { ja("ｘの増分が小さすぎます\r\n") },
                        .status = 255, .file = "" };
    for (int i = 0; i <= p; ++i) {
      *stalls.file += same(printf_field(0x1p53 - p + i));
    }
    // X steps by 1E306 up to 1.79E308 (and the tolerance); the step after
    // the last point leaves the doubles.
    double lower = 1.79e308 - p * 1e306;
    e2e_case overflows = { .args = { "X;" + number(lower) + ";1.79E308;1E306",
                                     "OUT.DAT" },
                           .file = "" };
    double end = 1.79e308 + 1e306 / 10000.0;
    for (double x = lower; x <= end; x += 1e306) {
      *overflows.file += same(printf_field(x));
      if (std::isinf(x + 1e306)) {
        overflows.err = OVERFLOW;
        overflows.status = 3;
        break;
      }
    }
    for (const e2e_case* c :
         { &fault, &one_report, &reports_before, &ends, &stalls, &overflows }) {
      check_case(*c, "C");
    }
  }
}

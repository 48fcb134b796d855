// Arithmetic exceptions end to end: the report, status 3, and what the data
// file keeps (every complete line before the fault, never a partial one).
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "tests/harness.h"

namespace {

// Builds both lines of an abnormal end, each closed by CR LF: report("Domain") gives "Floating
// point error: Domain." and then "Abnormal program termination". Rows that expect a math error
// line first put that line in front, so the order of the two messages is checked as well.
std::string report(const std::string& kind) {
  return "Floating point error: " + kind + ".\r\nAbnormal program termination\r\n";
}

// These strings are built at program start, in the order written here, and the rows of CASES copy
// them. They must stay above the table, or the rows would read strings that are not yet
// constructed.
const std::string DOMAIN = report("Domain");
const std::string DIVIDE = report("Divide by 0");
const std::string OVERFLOW = report("Overflow");
// Zero as "%.10e" prints it. It serves as the X column of the sweeps 0;0;1 and, in
// UnderflowIsQuiet, also as the result, since 1E-200 * 1E-200 is below the smallest double.
const std::string ZERO = "0.0000000000e+00";

// The lines of 1/X for X = -20 .. -1.
std::string reciprocal_lines() {
  std::string lines;
  // Stops at -1 because the next point of the sweep, X = 0, raises the exception. That leaves 20
  // lines, from -20 with -5.0000000000e-02 to -1 with -1.0000000000e+00.
  for (int x = -20; x <= -1; ++x) {
    // The 1.0 matters: x is an int, and 1 / x would be an integer division, giving 0 for every x
    // but -1.
    lines += line(printf_field(x), printf_field(1.0 / x));
  }
  return lines;
}

// X for X = 1E308 + k*1E307 while below the end value.
std::string large_lines() {
  std::string lines;
  // X is accumulated by repeated addition instead of computed as 1E308 + k*1E307, so that its
  // rounding errors build up as they do in a sweep that adds the increment each time.
  double x = 1E308;
  // Counted by k, not by comparing x: the eight values run from 1E308 to 1.7E308, and the next,
  // 1.8E308, is above the largest double (about 1.7977E308). The last x += here reaches infinity
  // too, but the loop ends before that value is used.
  for (int k = 0; k < 8; ++k, x += 1E307) {
    lines += line(printf_field(x), printf_field(x));
  }
  return lines;
}

// A shell script for COMSPEC that writes its arguments, one on each line, to argv under @AUX@.
// NoLaunchAfterException names it so that a launch despite the exception would leave a trace.
const named_file RECORDING_SHELL = {
  "fakesh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > @AUX@/argv\n"
};

// clang-format off
const e2e_case CASES[] = {
  // --- the three kinds at the four operators
  { .name = "DivideByZeroKeepsEarlierLine", .args = { "1/X;-1;1;1", "OUT.DAT" },
    .err = DIVIDE, .status = 3,
    .file = line("-1.0000000000e+00", "-1.0000000000e+00") },
  { .name = "ZeroByZeroIsDomain", .args = { "X/0;0;1;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "NonZeroByZero", .args = { "X/0;1;2;1", "OUT.DAT" },
    .err = DIVIDE, .status = 3, .file = "" },
  { .name = "ProductOverflow", .args = { "X*X;1E200;1E200;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "SumOverflow", .args = { "X+X;1E308;1E308;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "QuotientOverflow", .args = { "X/1E-10;1E300;1E300;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "InfinityMinusInfinity", .args = { "TEN(5000)-TEN(5000);0;0;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "ZeroTimesInfinity", .args = { "0*TEN(5000);0;0;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "InfinityByInfinity", .args = { "TEN(5000)/TEN(5000);0;0;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  // Rounding down to the largest double is no overflow.
  { .name = "RoundsDownToLargest", .args = { "EXP(1000)*0.5*2;0;0;1", "OUT.DAT" },
    .err = "exp: OVERFLOW error\r\n",
    .file = line(ZERO, "1.7976931349e+308") },
  { .name = "InfinitiesAreOrdinaryOperands",
    .args = { "TEN(5000)+1+TEN(5000)/0+1/TEN(5000);0;0;1", "OUT.DAT" },
    .file = line(ZERO, "+INF") },
  { .name = "QuietNanPassesArithmetic", .args = { "SQRT(-1)*0+1;0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n", .file = line(ZERO, "+NAN") },
  { .name = "UnderflowIsQuiet", .args = { "TEN(-200)*TEN(-200);0;0;1", "OUT.DAT" },
    .file = line(ZERO, ZERO) },

  // --- math error reports followed by an exception
  { .name = "ExpReportThenOverflow", .args = { "EXP(1000)*2;0;0;1", "OUT.DAT" },
    .err = "exp: OVERFLOW error\r\n" + OVERFLOW, .status = 3, .file = "" },
  { .name = "ExpReportOnly", .args = { "EXP(1000)*0.5;0;0;1", "OUT.DAT" },
    .err = "exp: OVERFLOW error\r\n", .file = line(ZERO, "8.9884656743e+307") },
  { .name = "SqrtReportOnly", .args = { "SQRT(-1)+1;0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n", .file = line(ZERO, "+NAN") },
  { .name = "SignOfNan", .args = { "SGN(SQRT(-1));0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "LogarithmOfNan", .args = { "LN(SQRT(-1));0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "Log10OfNan", .args = { "LOG(SQRT(-1));0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "NegativeNanLogIsReport", .args = { "LN(LN(-1));0;0;1", "OUT.DAT" },
    .err = "log: DOMAIN error\r\nlog: DOMAIN error\r\n",
    .file = line(ZERO, "-NAN") },
  { .name = "TanhOfNan", .args = { "TANH(SQRT(-1));0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n", .file = line(ZERO, "1.0000000000e+00") },

  // --- TEN, DEG and the direct power
  { .name = "TenBeyondInteger", .args = { "TEN(10000000000000000000);0;0;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "TenOfNan", .args = { "TEN(SQRT(-1));0;0;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "TenOfInfinity", .args = { "TEN(TEN(5000));0;0;1", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "TenOverflow", .args = { "TEN(400);0;0;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "TenOverflowAtFirstExponent", .args = { "TEN(309);0;0;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "TenInfinity", .args = { "TEN(5000);0;0;1", "OUT.DAT" },
    .file = line(ZERO, "+INF") },
  { .name = "DegOverflow", .args = { "DEG(1E307);0;0;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "DirectPowerOverflow", .args = { "1.2^4000;0;0;1", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "ExponentialPowerReport", .args = { "1.3^4000;0;0;1", "OUT.DAT" },
    .err = "pow: OVERFLOW error\r\n", .file = line(ZERO, "1.7976931349e+308") },

  // --- the sweep's own arithmetic and tests
  { .name = "LimitDividesByZero", .args = { "X;1/0;2;1", "OUT.DAT" },
    .err = DIVIDE, .status = 3, .file = "", .existing = "old" },
  { .name = "NanIncrement", .args = { "X;0;1;SQRT(-1)", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "NanLowerLimit", .args = { "X;SQRT(-1);1;1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "NanUpperLimit", .args = { "X;0;SQRT(-1);1", "OUT.DAT" },
    .err = "sqrt: DOMAIN error\r\n" + DOMAIN, .status = 3, .file = "" },
  { .name = "EndValueOverflows", .args = { "X;0;1.7976931348623157E308;1E305", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = "" },
  { .name = "EndValueInfinitiesOfOppositeSign",
    .args = { "X;0;TEN(5000);0-TEN(5000)", "OUT.DAT" },
    .err = DOMAIN, .status = 3, .file = "" },
  { .name = "NextXOverflows", .args = { "X;1E308;1.7E308;1E307", "OUT.DAT" },
    .err = OVERFLOW, .status = 3, .file = large_lines() },
  { .name = "LongTableKeepsCompleteLines", .args = { "1/X;-20;0;1", "OUT.DAT" },
    .err = DIVIDE, .status = 3, .file = reciprocal_lines() },
  // A character device keeps every line as it goes.
  { .name = "DeviceLosesNothing", .args = { "1/X;-2;0;1", "/dev/stdout" },
    .out = { raw(line("-2.0000000000e+00", "-5.0000000000e-01") +
                 line("-1.0000000000e+00", "-1.0000000000e+00")) },
    .err = DIVIDE, .status = 3, .data_file = "/dev/stdout" },
  { .name = "NoLaunchAfterException", .args = { "-R", "1/(X-1);0;1;1", "OUT.DAT" },
    .err = DIVIDE, .status = 3,
    .file = line(ZERO, "-1.0000000000e+00"),
    .env = { "COMSPEC=@AUX@/fakesh" }, .tools = { RECORDING_SHELL },
    .aux_after = { { "argv", "" } } },
};
// clang-format on

}  // namespace

// Some rows worked out: EXP(1000) is reported and replaced by the largest double, so *2 then
// overflows while *0.5 gives 8.9884656743e+307. DEG(1E307) is about 5.7E308, which is too large.
// In EndValueOverflows the limit is already the largest double, and even a ten-thousandth of the
// increment, 1E301, carries the end value past it. LimitDividesByZero starts with a file holding
// "old" and expects it empty, so the old contents are gone even when a limit fails.
KURVEX_E2E_SUITE(ArithmeticExceptions, CASES);

// Every interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGPIPE by kill) at several moments of a long sweep: the run
// ends by the signal, the data file holds only complete lines (the first
// N points exactly), and ZEP is never started. Which N depends on the
// moment; that the lines still in the buffer are saved too is shown
// without timing in data_file_test.cc.
TEST(Interrupts, EndByTheSignalWithCompleteLines) {
  // Run without and with -R, since the check that nothing was launched says most when a launch was
  // asked for. With 8 signals and 4 delays this makes 64 runs.
  for (bool launch : { false, true }) {
    for (int signal_number : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGPIPE }) {
      for (int after_ms : { 1, 3, 10, 25 }) {
        SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " +
                     std::to_string(after_ms) + " ms" +
                     (launch ? " with -R" : ""));
        // A new folder for each run, so that neither a launched marker nor an OUT.DAT of an
        // earlier run can decide this one.
        std::string work = make_temp_folder();
        // The script must be executable (0755); otherwise a launch would fail without leaving the
        // marker, and the check below would pass for the wrong reason.
        write_file(work + "/fakesh",
                   "#!/bin/sh\ntouch " + work + "/launched\n", 0755);
        // About 1E9 points, so that the sweep is still running when the latest signal comes, after
        // 25 ms. A run that finished first would exit normally and fail the WIFSIGNALED check.
        std::vector<std::string> args = { "X;0;1E9;1", "OUT.DAT" };
        if (launch) {
          args.insert(args.begin(), "-R");
        }
        // The result is a raw wait status, to be taken apart with the macros of sys/wait.h, not an
        // exit code.
        int status = interrupted_run(work, args, { "COMSPEC=" + work + "/fakesh" },
                                     signal_number, after_ms);
        // An ASSERT, because WTERMSIG means something only for a process that a signal ended.
        // Catching the signal and exiting with a status of its own choice would not pass.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_FALSE(read_file(work + "/launched").has_value());
        // A run interrupted before OUT.DAT exists counts as an empty table: zero complete lines
        // are a valid outcome.
        std::string file = read_file(work + "/OUT.DAT").value_or("");
        // How many points were written depends on timing, so the expected table is chosen by the
        // size found. X stays non-negative and below 1E100, so each line is 35 bytes (two fields
        // of 16, a space, CR LF), and three points make 105.
        EXPECT_TRUE(same_bytes("data file", counting_table(file.size()), file));
        remove_tree(work);
      }
    }
  }
}

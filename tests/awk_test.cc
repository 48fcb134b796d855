// Differential test against the system's awk: the same formula over the
// same range, X accumulated the same way, written with "%.10e %.10e\r\n"
// by awk's own printf. Skipped when no awk is installed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness.h"

namespace {

// The numbers are kept as text so that the same characters reach both programs and each converts
// them itself. The two expressions must do the same operations in the same order, or their last
// printed digits could differ.
struct awk_row {
  const char* name;
  const char* formula;   // kurvex
  const char* awk_expr;  // the same in awk, in x
  const char* lower;
  const char* upper;
  // Its sign sets the direction of the sweep. It must not be zero: with lower at or above upper,
  // awk's loop would never end.
  const char* increment;
};

// clang-format off
const awk_row ROWS[] = {
  { "Polynomial", "X^3-2*X^2+X/3-7", "x^3-2*x^2+x/3-7", "-3", "3", "0.01" },
  { "Descending", "X*X-1/(X+100)", "x*x-1/(x+100)", "5", "-5", "-0.03" },
  { "Trigonometry", "SIN(X)*COS(2*X)+ATAN(X)", "sin(x)*cos(2*x)+atan2(x,1)",
    "-10", "10", "0.05" },
  { "Exponentials", "EXP(-X/3)*LN(X+1)+SQRT(X)", "exp(-x/3)*log(x+1)+sqrt(x)",
    "0", "50", "0.125" },
  { "Damped", "SIN(X)*EXP(-X/10)", "sin(x)*exp(-x/10)", "0", "100", "0.1" },
  { "TinySteps", "X", "x", "1", "1.0001", "0.0000007" },
  { "HugeValues", "X*X", "x*x", "1E150", "2E150", "1E148" },
  { "NegativeZero", "0-X", "0-x", "0", "0", "1" },
};
// clang-format on

std::string find_awk() {
  // The first path that exists wins, so a named mawk or gawk is preferred to whatever /usr/bin/awk
  // points to.
  for (const char* path : { "/usr/bin/mawk", "/usr/bin/gawk", "/usr/bin/awk" }) {
    struct stat st;
    if (stat(path, &st) == 0) {
      return path;
    }
  }
  return "";
}

// Read in binary so that CR LF is compared as written. A file that can't be opened gives an empty
// string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

TEST(AwkDifferential, SameTables) {
  const std::string awk = find_awk();
  if (awk.empty()) {
    GTEST_SKIP() << "no awk on this machine";
  }
  // A writable array, since mkdtemp replaces the X's in place.
  char dir_template[] = "/tmp/kurvex-awk-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  for (const awk_row& row : ROWS) {
    SCOPED_TRACE(row.name);
    const std::string ours = dir + "/ours.dat";
    const std::string theirs = dir + "/theirs.dat";
    std::string table = std::string(row.formula) + ";" + row.lower + ";" +
                       row.upper + ";" + row.increment;
    // The single quotes keep the shell from interpreting ';', '*' and parentheses, so no row may
    // contain a single quote.
    std::string run = std::string("LC_ALL=C ") + kurvex_path() + " '" + table +
                      "' " + ours;
    ASSERT_EQ(std::system(run.c_str()), 0);
    // The end value lies a ten-thousandth of a step beyond the limit, so that accumulated rounding
    // does not lose the last point: for -3 to 3 by 0.01 it is 3.000001, for 5 to -5 by -0.03 it is
    // -5.000003.
    std::string program =
        std::string("BEGIN { lo = ") + row.lower + "; hi = " + row.upper +
        "; inc = " + row.increment + "; end = hi + inc / 10000; " +
        "for (x = lo; inc > 0 ? x <= end : x >= end; x += inc) " +
        "printf \"%.10e %.10e\\r\\n\", x, " + row.awk_expr + " }";
    std::string awk_run = "LC_ALL=C " + awk + " '" + program + "' > " + theirs;
    ASSERT_EQ(std::system(awk_run.c_str()), 0);
    std::string expected = slurp(theirs);
    // Without this, two empty files would count as equal tables.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(slurp(ours), expected);
  }
  std::system(("rm -rf " + dir).c_str());
}

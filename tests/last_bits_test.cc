// Tables made to show the last bit of every elementary function: each is a
// function minus its own leading eleven digits over 20 points, so that the
// data file's eleven digits are those of the result's lowest bits. The
// files are the same bytes on every processor and system (LastBits), and
// on x86-64 glibc without FMA they are what awk computes with the C
// library's own functions (LastBitsAgainstAwk).
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/harness.h"

namespace {

// The numbers are kept as text so that kurvex and awk both parse the same decimal digits. In Sin4,
// the sine at the lower limit is about -0.4286 and the constant cancels its first eleven digits,
// leaving roughly 1e-11 or less. Eleven digits of that remainder reach down to about 1e-22, while
// neighbouring doubles near 0.43 are about 5.6e-17 apart, so a change of one last bit alters the
// printed field.
struct last_bit_row {
  // Names both the test and the golden file, so it must be unique, and renaming a row means
  // renaming its .dat file.
  const char* name;
  const char* formula;
  // awk's log is the natural logarithm, so it stands beside LN; the base-ten LOG rows have no
  // counterpart.
  const char* awk_expr;  // the same in awk, in x; empty where awk has none
  const char* lower;
  // Lies about 19.5 increments above lower, so that rounding in the repeated addition cannot add
  // or drop a point. In Sin1 the range 1.2714e-06 divided by 6.52e-08 is 19.5, which gives steps 0
  // to 19, or 20 points.
  const char* upper;
  const char* increment;
};

// clang-format off
const last_bit_row ROWS[] = {
  { "Sin1", "SIN(X)-4.6998560236e-01", "sin(x)-4.6998560236e-01", "71704.2", "71704.2000012714", "6.52e-08" },
  { "Sin2", "SIN(X)+4.9421128875e-01", "sin(x)+4.9421128875e-01", "3.65852", "3.6585200000649354", "3.33e-12" },
  { "Sin3", "SIN(X)-1.0893481499e-01", "sin(x)-1.0893481499e-01", "-22.1003", "-22.10029999960805", "2.01e-11" },
  { "Sin4", "SIN(X)+4.2859989822e-01", "sin(x)+4.2859989822e-01", "-0.4429425544312764", "-0.4429425544234179", "4.03e-13" },
  { "Cos1", "COS(X)+8.9087127086e-01", "cos(x)+8.9087127086e-01", "16.1795", "16.17950000028665", "1.47e-11" },
  { "Cos2", "COS(X)-8.8310842387e-01", "cos(x)-8.8310842387e-01", "435997.0", "435997.0000077415", "3.97e-07" },
  { "Cos3", "COS(X)-8.3539021497e-01", "cos(x)-8.3539021497e-01", "0.581954", "0.5819540000103155", "5.29e-13" },
  { "Cos4", "COS(X)+8.9990941160e-01", "cos(x)+8.9990941160e-01", "-9.876012552047186", "-9.876012551872076", "8.98e-12" },
  { "Tan1", "TAN(X)-5.0192913670e+00", "", "1.37414", "1.3741400000243749", "1.25e-12" },
  { "Tan2", "TAN(X)-5.5860011493e-01", "", "0.509422", "0.5094220000090285", "4.63e-13" },
  { "Tan3", "TAN(X)-8.3347398462e-02", "", "0.0831552", "0.0831552000014742", "7.56e-14" },
  { "Tan4", "TAN(X)+6.0620390169e-02", "", "-0.06054629689125268", "-0.06054629689017823", "5.51e-14" },
  { "Asin1", "ASIN(X)-7.0936489477e-01", "", "0.651352", "0.651352000011544", "5.92e-13" },
  { "Asin2", "ASIN(X)+5.5735811944e-01", "", "-0.528946", "-0.5289459999906205", "4.81e-13" },
  { "Asin3", "ASIN(X)-1.3558301657e-01", "", "0.135168", "0.1351680000023985", "1.23e-13" },
  { "Asin4", "ASIN(X)-2.0930438326e-01", "", "0.2077795147862993", "0.2077795147899848", "1.89e-13" },
  { "Acos1", "ACOS(X)-1.2501911060e+00", "", "0.315141", "0.3151410000055965", "2.87e-13" },
  { "Acos2", "ACOS(X)-2.2937161528e+00", "", "-0.661577", "-0.6615769999882609", "6.02e-13" },
  { "Acos3", "ACOS(X)-1.2859447627e+00", "", "0.281015", "0.281015000004992", "2.56e-13" },
  { "Acos4", "ACOS(X)-7.1490883354e-01", "", "0.7551530083921347", "0.7551530084055312", "6.87e-13" },
  { "Atan1", "ATAN(X)+1.0803979441e+00", "", "-1.87301", "-1.8730099999668501", "1.7e-12" },
  { "Atan2", "ATAN(X)-1.5706723617e+00", "", "8066.79", "8066.79000014313", "7.34e-09" },
  { "Atan3", "ATAN(X)-1.5695789382e+00", "", "821.43", "821.4300000145664", "7.47e-10" },
  { "Atan4", "ATAN(X)+7.9812123592e-02", "", "-0.07998202358830664", "-0.079982023586889", "7.27e-14" },
  { "Sinh1", "SINH(X)-5.5209898700e+07", "", "18.5198", "18.5198000003276", "1.68e-11" },
  { "Sinh2", "SINH(X)+3.2727393452e+05", "", "-13.3917", "-13.3916999997621", "1.22e-11" },
  { "Sinh3", "SINH(X)-1.5772730528e+03", "", "8.0566", "8.056600000142934", "7.33e-12" },
  { "Sinh4", "SINH(X)+2.9996179134e+03", "", "-8.69938740568065", "-8.699387405526405", "7.91e-12" },
  { "Cosh1", "COSH(X)-1.5782669130e+05", "", "12.6624", "12.66240000022425", "1.15e-11" },
  { "Cosh2", "COSH(X)-8.5889197582e+02", "", "7.44879", "7.448790000132015", "6.77e-12" },
  { "Cosh3", "COSH(X)-4.4504821899e+04", "", "-11.3965", "-11.3964999997972", "1.04e-11" },
  { "Cosh4", "COSH(X)-2.4339469839e+10", "", "24.608512323341046", "24.608512323777845", "2.24e-11" },
  { "Tanh1", "TANH(X)-9.8041038910e-01", "", "2.30803", "2.30803000004095", "2.1e-12" },
  { "Tanh2", "TANH(X)-2.5167473881e-01", "", "0.2572", "0.257200000004563", "2.34e-13" },
  { "Tanh3", "TANH(X)+1.1022037948e-01", "", "-0.11067", "-0.11066999999803051", "1.01e-13" },
  { "Tanh4", "TANH(X)+1.4831438211e-01", "", "-0.1494164628723409", "-0.1494164628696889", "1.36e-13" },
  { "Exp1", "EXP(X)-1.4412353522e+47", "exp(x)-1.4412353522e+47", "108.587", "108.5870000019266", "9.88e-11" },
  { "Exp2", "EXP(X)-8.7173735790e-86", "exp(x)-8.7173735790e-86", "-195.857", "-195.856999996529", "1.78e-10" },
  { "Exp3", "EXP(X)-3.9137972594e-33", "exp(x)-3.9137972594e-33", "-74.6208", "-74.62079999867595", "6.79e-11" },
  { "Exp4", "EXP(X)-2.4291837779e-92", "exp(x)-2.4291837779e-92", "-210.95027324839006", "-210.95027324464607", "1.92e-10" },
  { "Ln1", "LN(X)+4.0586946752e+01", "log(x)+4.0586946752e+01", "2.36218e-18", "2.3621800000419254e-18", "2.15e-30" },
  { "Ln2", "LN(X)+4.2367166829e+01", "log(x)+4.2367166829e+01", "3.98266e-19", "3.9826600000705903e-19", "3.62e-31" },
  { "Ln3", "LN(X)-1.5441848851e+01", "log(x)-1.5441848851e+01", "5085220.0", "5085220.00009009", "4.62e-06" },
  { "Ln4", "LN(X)-2.2922199656e+01", "log(x)-2.2922199656e+01", "9015396330.384521", "9015396330.544422", "0.0082" },
  { "Log1", "LOG(X)-1.2489495829e+01", "", "3086710000000.0", "3086710000054.795", "2.81" },
  { "Log2", "LOG(X)-1.6270543640e+00", "", "42.3696", "42.36960000075075", "3.85e-11" },
  { "Log3", "LOG(X)-5.7238044453e+00", "", "529425.0", "529425.000009399", "4.82e-07" },
  { "Log4", "LOG(X)-9.6858670480e+00", "", "4851399599.227119", "4851399599.313114", "0.00441" },
  { "Power1", "X^(-11.85)-4.8653794909e-12", "x^(-11.85)-4.8653794909e-12", "9.00894", "9.008940000159706", "8.19e-12" },
  { "Power2", "X^(-13.763)-1.1265364095e-13", "x^(-13.763)-1.1265364095e-13", "8.72573", "8.725730000154831", "7.94e-12" },
  { "Power3", "X^(-17.202)-3.0177098884e+01", "x^(-17.202)-3.0177098884e+01", "0.820318", "0.820318000014547", "7.46e-13" },
  { "Power4", "X^(-8.582)-1.5185876302e-11", "x^(-8.582)-1.5185876302e-11", "18.22261068501317", "18.222610685336868", "1.66e-11" },
};
// clang-format on

std::string golden_path(const last_bit_row& row) {
  // Both tests find their expected bytes through this path, so kurvex and awk are held to the same
  // files.
  return std::string(LAST_BITS_DIR) + "/" + row.name + ".dat";
}

// Turns each row into a case that expects exit status 0, no output and the golden bytes as the
// data file; everything not set here keeps the defaults of e2e_case.
std::vector<e2e_case> last_bit_cases() {
  std::vector<e2e_case> cases;
  for (const last_bit_row& row : ROWS) {
    e2e_case c;
    c.name = row.name;
    // Joins the fields into one specification, for Sin1
    // "SIN(X)-4.6998560236e-01;71704.2;71704.2000012714;6.52e-08".
    c.args = { std::string(row.formula) + ";" + row.lower + ";" + row.upper +
                   ";" + row.increment,
               "OUT.DAT" };
    c.file = read_file(golden_path(row));
    // An absent golden file would leave c.file as nullopt, which to the harness means that no data
    // file may exist. The failure reported here names the real cause; the case is still added.
    if (!c.file) {
      ADD_FAILURE() << "no golden table " << golden_path(row);
    }
    cases.push_back(c);
  }
  return cases;
}

// Filled during static initialization, so the golden files are read before any test runs.
const std::vector<e2e_case> LAST_BIT_CASES = last_bit_cases();

}  // namespace

// One locale is enough here, as these cases expect no messages whose encoding could differ.
KURVEX_E2E_SUITE_IN(LastBits, LAST_BIT_CASES, std::string("C"));

// awk with glibc's functions as they are on an x86-64 processor without
// FMA: the same loop over X, printed by its printf.
TEST(LastBitsAgainstAwk, SameTables) {
#if !defined(__x86_64__) || !defined(__GLIBC__) || defined(KURVEX_EMULATED)
  GTEST_SKIP() << "awk's functions are glibc's x86-64 ones only on x86-64";
#else
  struct stat st;
  if (stat("/usr/bin/mawk", &st) != 0) {
    GTEST_SKIP() << "no mawk on this machine";
  }
  // glibc picks its variants of the math functions by processor features, and those using FMA can
  // round the last bit differently. The features are switched off under two spellings because
  // glibc versions name them differently. The setting goes in front of the command because glibc
  // reads it when a process starts.
  const std::string tunables =
      "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA";
  // A writable array, because mkdtemp replaces the X's in place.
  char dir_template[] = "/tmp/kurvex-last-bits-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string theirs = std::string(dir_template) + "/theirs.dat";
  int compared = 0;
  for (const last_bit_row& row : ROWS) {
    if (*row.awk_expr == '\0') {
      continue;
    }
    SCOPED_TRACE(row.name);
    // The loop must add inc to x repeatedly, as computing lo + i * inc would round differently and
    // change the printed digits. The upper limit is widened by a ten-thousandth of a step, so that
    // accumulated rounding does not lose a point lying on it. The doubled backslashes leave \r\n
    // for awk itself to interpret.
    std::string program =
        std::string("BEGIN { lo = ") + row.lower + "; hi = " + row.upper +
        "; inc = " + row.increment + "; end = hi + inc / 10000; " +
        "for (x = lo; inc > 0 ? x <= end : x >= end; x += inc) " +
        "printf \"%.10e %.10e\\r\\n\", x, " + row.awk_expr + " }";
    // The single quotes keep the shell from touching the program, so no awk_expr may contain one.
    // LC_ALL=C keeps the decimal point a dot, and the redirection overwrites the table of the row
    // before.
    std::string run = "LC_ALL=C " + tunables + " /usr/bin/mawk '" + program +
                      "' > " + theirs;
    ASSERT_EQ(std::system(run.c_str()), 0);
    // Compares optionals: a missing golden file is nullopt and differs from awk's table, so it
    // fails instead of passing unnoticed.
    EXPECT_EQ(read_file(theirs), read_file(golden_path(row)));
    ++compared;
  }
  // The sine, cosine, exponential, LN and power rows have an awk form, four each, which makes 20.
  // The check keeps the test from passing with little compared if these expressions are emptied;
  // removing such a row means lowering the number.
  EXPECT_GE(compared, 20);
  std::system((std::string("rm -rf ") + dir_template).c_str());
#endif
}

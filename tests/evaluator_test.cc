// Evaluator: values and binding order in process (equivalence tables
// compared by bits), and the grammar errors end to end, where the message
// carries the section's prefix.
#include <string>

#include "arith/ieee.h"
#include "expr/eval.h"
#include "expr/tokens.h"
#include "tests/harness.h"

namespace {

class Evaluator : public checked_arithmetic {
 protected:
  // The formula's value at x, from a fresh token store.
  static double value_of(const std::string& formula, double x = 0.0) {
    tokenize_text(formula);
    static section_evaluator program;
    start_program(program, SECTION_FORMULA);
    return evaluate_section(program, x);
  }
};

struct value_row {
  const char* formula;
  double value;
};

// clang-format off
const value_row VALUES[] = {
  { "2^3^2", 512.0 },
  { "8/2/2", 2.0 },
  { "7 MOD 4 MOD 3", 0.0 },
  { "1+2*3 MOD 4", 3.0 },
  { "7 MOD 4*2", 7.0 },
  { "2^3*4", 32.0 },
  { "-2^2", -4.0 },
  { "(-3)", -3.0 },
  { "-2*3+1", -5.0 },
  { "-0", 0.0 },              // 0-0: +0
  { "+X", 2.5 },
  { "10-4-3", 3.0 },
  { "2*(3+4)", 14.0 },
  { "SQRT(16)+ABS(-2)", 6.0 },
  { "INT(-X)", -3.0 },
  // a sign directly after another operator negates what follows
  { "2*-3", -6.0 },
  { "2^-1", 0.5 },
  { "1--1", 2.0 },
  { "1+2*-3", -5.0 },
  { "1/-2", -0.5 },
  { "2*-3^2", -18.0 },
  { "2*+3", 6.0 },
  { "2*--3", 6.0 },
  { "X*-0", -0.0 },
  { "2*-3*4", -24.0 },
  { "7 MOD -4*2", 7.0 },
};
// clang-format on

struct equivalence_row {
  const char* formula;
  const char* equivalent;
};

// clang-format off
const equivalence_row EQUIVALENCES[] = {
  { "2^3^2", "2^(3^2)" },
  { "X^X^0.5", "X^(X^0.5)" },
  { "7 MOD 3*2", "7 MOD (3*2)" },
  { "17 MOD 5 MOD 3", "(17 MOD 5) MOD 3" },
  { "X+7 MOD 3", "X+(7 MOD 3)" },
  { "-X^2", "0-(X^2)" },
  { "-X*3+1", "(0-(X*3))+1" },
  { "X/3/7", "(X/3)/7" },
  { "X-3-7", "(X-3)-7" },
  { "X*3^2", "X*(3^2)" },
  { "2^-X^2", "2^(0-(X^2))" },
  { "X*-X^2*3", "(X*(0-X^2))*3" },
  { "SIN(X)^2+COS(X)^2", "(SIN(X)^2)+(COS(X)^2)" },
  { "X MOD 2^2", "X MOD (2^2)" },
  { "1/X*X", "(1/X)*X" },
  // A short group "(a op b)" is computed without the operator loop; "(X)"
  // in place of X takes the loop: both must agree bit for bit.
  { "(X*3)", "((X)*3)" },
  { "(7/X)", "(7/(X))" },
  { "(X MOD 0.3)", "((X) MOD 0.3)" },
  { "(X+X)", "((X)+X)" },
  { "(2-X)", "((2)-X)" },
  { "SQRT(X+0.5)", "SQRT((X)+0.5)" },
  { "2*(X-2)^2", "2*((X)-2)^2" },
};
// clang-format on

}  // namespace

TEST_F(Evaluator, Values) {
  for (const value_row& row : VALUES) {
    EXPECT_EQ(bits_of(value_of(row.formula, 2.5)), bits_of(row.value))
        << row.formula;
  }
}

TEST_F(Evaluator, BindingEquivalences) {
  for (const equivalence_row& row : EQUIVALENCES) {
    for (double x : { 0.7, 2.5, 3.0 }) {
      EXPECT_EQ(bits_of(value_of(row.formula, x)),
                bits_of(value_of(row.equivalent, x)))
          << row.formula << " vs " << row.equivalent << " at " << x;
    }
  }
}

TEST_F(Evaluator, EverySectionFromItsFirstSlot) {
  tokenize_text("X*2;1+1;3*PI;-0.5");
  const double expected[] = { 8.0, 2.0, 3 * 3.141592653589793, -0.5 };
  for (std::int16_t section = 0; section < SECTION_COUNT; ++section) {
    static section_evaluator program;
    start_program(program, static_cast<section_index>(section));
    EXPECT_EQ(bits_of(evaluate_section(program, 4.0)),
              bits_of(expected[section]));
  }
}

namespace {

const char* const PREFIXES[] = {
  "計算式において",
  "下限の計算式において",
  "上限の計算式において",
  "増分の計算式において",
};

struct grammar_row {
  const char* name;
  const char* text;  // without X, so that it also stands in a limit section
  const char* message;
};

// clang-format off
const grammar_row GRAMMAR_ERRORS[] = {
  { "UnclosedParenthesis", "(1+2", "（に対応する）がありません" },
  { "UnopenedParenthesis", "1+2)", "）に対応する（がありません" },
  { "EmptyParentheses", "()", "）に対応する（がありません" },
  { "CallWithoutParenthesis", "SIN 2", "関数の呼出方法が間違っています" },
  { "UnclosedCall", "SIN(2", "（に対応する）がありません" },
  { "CallThenParenthesis", "SIN(2)(2)", "文法上のエラーが見つかりました" },
  { "MissingRightOperand", "2-", "文法上のエラーが見つかりました" },
  { "ModWithoutLeftOperand", "MOD 3", "文法上のエラーが見つかりました" },
  { "TwoNumbers", "1 2", "文法上のエラーが見つかりました" },
  { "NoImplicitMultiplication", "2(3)", "文法上のエラーが見つかりました" },
  { "TrailingOperator", "2*", "文法上のエラーが見つかりました" },
  { "LeadingOperator", "*2", "文法上のエラーが見つかりました" },
  { "DoubledPower", "2^^3", "文法上のエラーが見つかりました" },
  { "SignAlone", "-", "文法上のエラーが見つかりました" },
  { "SignAfterOperatorAlone", "2*-", "文法上のエラーが見つかりました" },
  { "EmptyArgument", "ABS()", "）に対応する（がありません" },
};
// clang-format on

// Every grammar error in every section: the limits are met before any line
// is written, the formula at the first point; the data file is empty.
std::vector<e2e_case> grammar_cases() {
  std::vector<e2e_case> cases;
  for (const grammar_row& row : GRAMMAR_ERRORS) {
    for (int section = 0; section < SECTION_COUNT; ++section) {
      std::string texts[SECTION_COUNT] = { "1", "0", "1", "1" };
      texts[section] = row.text;
      e2e_case c;
      c.name = std::string(row.name) + "InSection" + std::to_string(section);
      c.args = { texts[0] + ";" + texts[1] + ";" + texts[2] + ";" + texts[3],
                 "OUT.DAT" };
      c.out = { ja(std::string(PREFIXES[section]) + row.message + "\r\n") };
      c.status = 255;
      c.file = "";
      cases.push_back(c);
    }
  }
  return cases;
}

const std::vector<e2e_case> GRAMMAR_CASES = grammar_cases();

}  // namespace

KURVEX_E2E_SUITE(GrammarErrors, GRAMMAR_CASES);

namespace {

// A formula's value at X = 2, as its one data-file line.
e2e_case value_case(const char* name, const char* formula, const char* value) {
  e2e_case c;
  c.name = name;
  c.args = { std::string(formula) + ";2;2;1", "OUT.DAT" };
  c.file = line("2.0000000000e+00", value);
  return c;
}

// clang-format off
const e2e_case VALUE_CASES[] = {
  value_case("PowerGroupsRight", "2^3^2", "5.1200000000e+02"),
  value_case("DivisionGroupsLeft", "8/2/2", "2.0000000000e+00"),
  value_case("ModGroupsLeft", "7 MOD 4 MOD 3", "0.0000000000e+00"),
  value_case("ModBetweenMulAndAdd", "1+2*3 MOD 4", "3.0000000000e+00"),
  value_case("ModRightOperandIsProduct", "7 MOD 4*2", "7.0000000000e+00"),
  value_case("PowerBeforeProduct", "2^3*4", "3.2000000000e+01"),
  value_case("LeadingSignOverPower", "-2^2", "-4.0000000000e+00"),
  value_case("LeadingSignOverPowerOfX", "-X^2", "-4.0000000000e+00"),
  value_case("SignInParentheses", "(-3)", "-3.0000000000e+00"),
  value_case("LeadingPlus", "+X", "2.0000000000e+00"),
  value_case("LeadingMinusZeroIsPlusZero", "-0", "0.0000000000e+00"),
  value_case("SignAfterTimes", "2*-3", "-6.0000000000e+00"),
  value_case("SignAfterPower", "2^-1", "5.0000000000e-01"),
  value_case("SignAfterMinus", "1--1", "2.0000000000e+00"),
  value_case("SignAfterTimesInSum", "1+2*-3", "-5.0000000000e+00"),
  value_case("SignAfterDivide", "1/-2", "-5.0000000000e-01"),
  value_case("SignOverPowerAfterTimes", "2*-3^2", "-1.8000000000e+01"),
  value_case("SignOverPowerChain", "2^-X^2", "6.2500000000e-02"),
  value_case("SignAfterTimesNegativeZero", "X*-0", "-0.0000000000e+00"),
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(EvaluatorValues, VALUE_CASES);

namespace {

// Two NaNs meeting in one operation give the left operand's NaN, for every
// operator: LN(-1) is a negative NaN, SQRT(-1) a positive one. A sign that
// follows decides more than the text: LN of a positive NaN is an invalid
// operation, of a negative one a DOMAIN report.
e2e_case nan_case(const char* name, const char* formula, const char* value,
                  const char* err) {
  e2e_case c = value_case(name, formula, value);
  c.err = err;
  return c;
}

// The same sum the other way round is a positive NaN: LOG of it is an
// invalid operation, and the run ends abnormally before the line.
e2e_case positive_nan_in_log() {
  e2e_case c;
  c.name = "PositiveSumOfNaNsIsInvalidInLog";
  c.args = { "LOG(ACOS(X)+1*-ACOS(X));2;2;1", "OUT.DAT" };
  c.err =
      "acos: DOMAIN error\r\nacos: DOMAIN error\r\n"
      "Floating point error: Domain.\r\nAbnormal program termination\r\n";
  c.status = 3;
  c.file = "";
  return c;
}

// clang-format off
const e2e_case NAN_CASES[] = {
  nan_case("SumOfNegativeAndPositiveNaN", "LN(-1)+SQRT(-1)", "-NAN",
           "log: DOMAIN error\r\nsqrt: DOMAIN error\r\n"),
  nan_case("SumOfPositiveAndNegativeNaN", "SQRT(-1)+LN(-1)", "+NAN",
           "sqrt: DOMAIN error\r\nlog: DOMAIN error\r\n"),
  nan_case("ProductOfNegativeAndPositiveNaN", "LN(-1)*SQRT(-1)", "-NAN",
           "log: DOMAIN error\r\nsqrt: DOMAIN error\r\n"),
  nan_case("ProductOfPositiveAndNegativeNaN", "SQRT(-1)*LN(-1)", "+NAN",
           "sqrt: DOMAIN error\r\nlog: DOMAIN error\r\n"),
  nan_case("DifferenceOfNaNs", "LN(-1)-SQRT(-1)", "-NAN",
           "log: DOMAIN error\r\nsqrt: DOMAIN error\r\n"),
  nan_case("QuotientOfNaNs", "SQRT(-1)/LN(-1)", "+NAN",
           "sqrt: DOMAIN error\r\nlog: DOMAIN error\r\n"),
  nan_case("SumOfNaNsAfterAGroup", "(X+1)*SQRT(-X)+LN(-X)", "+NAN",
           "sqrt: DOMAIN error\r\nlog: DOMAIN error\r\n"),
  nan_case("NegativeSumOfNaNsIsReportedByLog", "LOG(1*-ACOS(X)+ACOS(X))",
           "-NAN",
           "acos: DOMAIN error\r\nacos: DOMAIN error\r\n"
           "log10: DOMAIN error\r\n"),
  positive_nan_in_log(),
};
// clang-format on

}  // namespace

KURVEX_E2E_SUITE(EvaluatorNaNs, NAN_CASES);

// The benchmark's workloads, shared by the driver and the reference loop:
// each as kurvex's table argument, the same formula in awk, and the
// range.
#pragma once

namespace bench {

struct workload {
  const char* name;
  const char* formula;   // kurvex
  const char* awk_expr;  // awk, in x; null where awk lacks the functions
  const char* lower;
  const char* upper;
  const char* increment;
};

// W4 uses only functions that awk computes with the same library calls,
// and non-integer exponents (the same pow()), so that every output can be
// compared byte for byte.
// clang-format off
inline constexpr workload WORKLOADS[] = {
  { "W1", "X", "x", "0", "1000000", "1" },
  { "W2", "SIN(X)*EXP(-X/10)", "sin(x)*exp(-x/10)", "0", "100", "0.0001" },
  { "W3", "X^5-3*X^4+2*X^3-X^2+7*X-1", "x^5-3*x^4+2*x^3-x^2+7*x-1",
    "-10", "10", "0.00002" },
  { "W4",
    "SIN(X)*COS(X/3)+ATAN(X*2)^1.5-EXP(-X)*LN(X+1)+SQRT(X+0.5)/ABS(X-2)"
    "+SGN(X-0.5)*INT(X*7) MOD 3+RAD(DEG(X))*TEN(2)-X^2.5"
    "+COS(SIN(X)/2)^0.5*(X+1)/(X+2)-LN(EXP(X/4)+SQRT(X))+ATAN(X)*SIN(X*3)"
    "+ABS(SIN(X*5)-COS(X*4))^1.25-(X MOD 0.3)*EXP(X)/(1+X*X)",
    "sin(x)*cos(x/3)+atan2(x*2,1)^1.5-exp(-x)*log(x+1)"
    "+sqrt(x+0.5)/((x-2)<0?-(x-2):(x-2))"
    "+((((x-0.5)>0)-((x-0.5)<0))*int(x*7))%3"
    "+((x*57.29577951308232)*0.017453292519943295)*100-x^2.5"
    "+cos(sin(x)/2)^0.5*(x+1)/(x+2)-log(exp(x/4)+sqrt(x))+atan2(x,1)*sin(x*3)"
    "+((sin(x*5)-cos(x*4))<0?-(sin(x*5)-cos(x*4)):(sin(x*5)-cos(x*4)))^1.25"
    "-(x%0.3)*exp(x)/(1+x*x)",
    "0", "1", "0.000001" },
  // W6 and W7 together use every function and operator, with nested
  // parentheses and signs after operators, as formulas a user would write
  // (whole and fractional powers, sums of quotients); awk lacks half of
  // the functions.
  { "W6",
    "SIN(X)^2-COS(2*X)/(1+X^2)+TAN(X/4)*ASIN(X/2)-ACOS(-X/3)+ATAN(3*X-1)"
    "-SINH(X/5)*COSH(X/7)+TANH(2*-X)+LN(1+X^2)-LOG(2+X)*EXP(-X^2/2)"
    "+(SIN(X)+COS(X))/(2+SIN(3*X))-ATAN(X^2)/(1+EXP(X))+COS(X/2)^3",
    nullptr, "0", "1", "0.000001" },
  { "W7",
    "SQRT(ABS(X-0.5))*SGN(X-0.3)+INT(10*X) MOD 3-RAD(DEG(X))+TEN(2)*X^3"
    "-(X^2-1)/(X^2+1)*2^-X+X*-(1-X)^4/(X+0.1) MOD 0.7+((X+1)*(X+2)-X)^0.5"
    "-1/(1+X*X*(1+X))+ABS(X-0.25)^1.5*TEN(-1)-INT(X*100)/100",
    nullptr, "0", "1", "0.000001" },
};
// clang-format on

}  // namespace bench

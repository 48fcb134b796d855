// The elementary functions of the built-ins, from the system's math
// library where it is accurate. glibc's are within an ulp and almost
// always correctly rounded, on every processor it runs on. MinGW-w64's
// come from the x87 unit (sin(PI) is 1.2246063538e-16 there, not
// 1.2246467991e-16), so on Windows each is computed in binary128 by GCC's
// libquadmath and rounded once to a double: the same results as glibc's
// for all but 1 to 3 in a thousand arguments of sin, cos, tan, asin,
// acos, atan, exp, log and pow (in the last bit only; sinh, cosh, tanh
// and log10 differ in the last bit for about one in ten, where glibc's
// are not correctly rounded).
#pragma once

#if defined(_WIN32)

double elementary_sin(double x);
double elementary_cos(double x);
double elementary_tan(double x);
double elementary_asin(double x);
double elementary_acos(double x);
double elementary_atan(double x);
double elementary_sinh(double x);
double elementary_cosh(double x);
double elementary_tanh(double x);
double elementary_exp(double x);
double elementary_log(double x);
double elementary_log10(double x);
double elementary_pow(double x, double y);

#else

#include <cmath>

inline double elementary_sin(double x) { return std::sin(x); }
inline double elementary_cos(double x) { return std::cos(x); }
inline double elementary_tan(double x) { return std::tan(x); }
inline double elementary_asin(double x) { return std::asin(x); }
inline double elementary_acos(double x) { return std::acos(x); }
inline double elementary_atan(double x) { return std::atan(x); }
inline double elementary_sinh(double x) { return std::sinh(x); }
inline double elementary_cosh(double x) { return std::cosh(x); }
inline double elementary_tanh(double x) { return std::tanh(x); }
inline double elementary_exp(double x) { return std::exp(x); }
inline double elementary_log(double x) { return std::log(x); }
inline double elementary_log10(double x) { return std::log10(x); }
inline double elementary_pow(double x, double y) { return std::pow(x, y); }

#endif

// The elementary functions on Windows: binary128 results of libquadmath,
// rounded once to a double (the conversion raises overflow where the
// double would be infinite, as glibc's functions do).
#include "platform/elementary.h"

#include <quadmath.h>

double elementary_sin(double x) { return static_cast<double>(sinq(x)); }
double elementary_cos(double x) { return static_cast<double>(cosq(x)); }
double elementary_tan(double x) { return static_cast<double>(tanq(x)); }
double elementary_asin(double x) { return static_cast<double>(asinq(x)); }
double elementary_acos(double x) { return static_cast<double>(acosq(x)); }
double elementary_atan(double x) { return static_cast<double>(atanq(x)); }
double elementary_sinh(double x) { return static_cast<double>(sinhq(x)); }
double elementary_cosh(double x) { return static_cast<double>(coshq(x)); }
double elementary_tanh(double x) { return static_cast<double>(tanhq(x)); }
double elementary_exp(double x) { return static_cast<double>(expq(x)); }
double elementary_log(double x) { return static_cast<double>(logq(x)); }
double elementary_log10(double x) { return static_cast<double>(log10q(x)); }
double elementary_pow(double x, double y) {
  return static_cast<double>(powq(x, y));
}

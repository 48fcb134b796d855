// The elementary functions of the built-ins: glibc's own double
// implementations, built into kurvex from the sources of a glibc release
// whose results are the bits the tests pin (cmake/glibc_math.cmake), with
// the same flags for every target, never chosen by the processor at run
// time. Each is a sequence of IEEE double operations
// without fused multiply-add, so its result is the same bits on x86-64
// with or without FMA, on aarch64 and on Windows: the bits glibc itself
// gives on an x86-64 processor without FMA. They expect round-to-nearest,
// the mode kurvex runs in from start to end.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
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
#ifdef __cplusplus
}
#endif

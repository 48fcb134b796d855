// Reference loop: the benchmark's formulas compiled in, X accumulated as
// kurvex does, both fields by std::to_chars, CR LF, a 64 KiB buffer and
// write(2). What a straightforward C++ program for one table costs. It
// computes as kurvex must: a power with a whole exponent by squaring in
// the 64-bit-significand format (long double on x86-64), rounded once to a
// double, the other powers and the elementary functions by the same
// functions kurvex calls (platform/elementary.h: glibc's own, built in
// without fused multiply-add), not the system's library, whose variants
// for this processor may give other last bits at another speed.
//
// Built a second time as compiled_loop (OWN_NUMBER_FIELD defined), with
// kurvex's own number field in place of std::to_chars: the same table with
// nothing left to interpret, the floor under any evaluator of the formula.
//
//   reference_loop W1|W2|W3|W4|W6|W7 LOWER UPPER INCREMENT OUT
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/elementary.h"

#ifdef OWN_NUMBER_FIELD
#include "driver/driver.h"
#endif

namespace {

constexpr std::size_t BUFFER_SIZE = 65536;
char buffer[BUFFER_SIZE];
std::size_t used = 0;
int out_fd = -1;

void flush() {
  if (write(out_fd, buffer, used) != static_cast<ssize_t>(used)) {
    std::perror("write");
    std::exit(1);
  }
  used = 0;
}

void field(double v) {
#ifdef OWN_NUMBER_FIELD
  used += format_number_field(v, buffer + used);
#else
  used = static_cast<std::size_t>(
      std::to_chars(buffer + used, buffer + BUFFER_SIZE, v,
                    std::chars_format::scientific, 10)
          .ptr -
      buffer);
#endif
}

// x^N, N from 1 to 15, by left-to-right binary powering in long double, as
// kurvex's '^' does with a whole exponent; the compiler sees the
// multiplications and shares x*x between the powers of one formula.
template <unsigned N>
inline long double long_power(double x) {
  if constexpr (N == 1) {
    return x;
  } else {
    long double half = long_power<N / 2>(x);
    long double square = half * half;
    if constexpr (N % 2 == 1) {
      return square * x;
    } else {
      return square;
    }
  }
}

template <unsigned N>
inline double power(double x) {
  return static_cast<double>(long_power<N>(x));
}

double sgn(double v) {
  return v < 0 ? -1.0 : v == 0 ? 0.0 : 1.0;
}

double w1(double x) {
  return x;
}

double w2(double x) {
  return elementary_sin(x) * elementary_exp(-x / 10);
}

double w3(double x) {
  return power<5>(x) - 3 * power<4>(x) + 2 * power<3>(x) - power<2>(x) + 7 * x -
         1;
}

double w4(double x) {
  return elementary_sin(x) * elementary_cos(x / 3) +
         elementary_pow(elementary_atan(x * 2), 1.5) -
         elementary_exp(-x) * elementary_log(x + 1) +
         std::sqrt(x + 0.5) / std::fabs(x - 2) +
         std::fmod(sgn(x - 0.5) * std::floor(x * 7), 3) +
         ((x * 57.29577951308232) * 0.017453292519943295) * 100 -
         elementary_pow(x, 2.5) +
         elementary_pow(elementary_cos(elementary_sin(x) / 2), 0.5) * (x + 1) /
             (x + 2) -
         elementary_log(elementary_exp(x / 4) + std::sqrt(x)) +
         elementary_atan(x) * elementary_sin(x * 3) +
         elementary_pow(
             std::fabs(elementary_sin(x * 5) - elementary_cos(x * 4)), 1.25) -
         std::fmod(x, 0.3) * elementary_exp(x) / (1 + x * x);
}

double w6(double x) {
  return power<2>(elementary_sin(x)) -
         elementary_cos(2 * x) / (1 + power<2>(x)) +
         elementary_tan(x / 4) * elementary_asin(x / 2) -
         elementary_acos(-x / 3) + elementary_atan(3 * x - 1) -
         elementary_sinh(x / 5) * elementary_cosh(x / 7) +
         elementary_tanh(2 * -x) + elementary_log(1 + power<2>(x)) -
         elementary_log10(2 + x) * elementary_exp(-power<2>(x) / 2) +
         (elementary_sin(x) + elementary_cos(x)) / (2 + elementary_sin(3 * x)) -
         elementary_atan(power<2>(x)) / (1 + elementary_exp(x)) +
         power<3>(elementary_cos(x / 2));
}

double w7(double x) {
  return std::sqrt(std::fabs(x - 0.5)) * sgn(x - 0.3) +
         std::fmod(std::floor(10 * x), 3) -
         (x * 57.29577951308232) * 0.017453292519943295 + 100 * power<3>(x) -
         (power<2>(x) - 1) / (power<2>(x) + 1) * elementary_pow(2, -x) +
         std::fmod(x * -power<4>(1 - x) / (x + 0.1), 0.7) +
         elementary_pow((x + 1) * (x + 2) - x, 0.5) -
         1 / (1 + x * x * (1 + x)) +
         elementary_pow(std::fabs(x - 0.25), 1.5) * 0.1 -
         std::floor(x * 100) / 100;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(
        stderr,
        "usage: reference_loop W1|W2|W3|W4|W6|W7 LOWER UPPER INCREMENT OUT\n");
    return 2;
  }
  double (*f)(double) = std::strcmp(argv[1], "W1") == 0   ? w1
                        : std::strcmp(argv[1], "W2") == 0 ? w2
                        : std::strcmp(argv[1], "W3") == 0 ? w3
                        : std::strcmp(argv[1], "W6") == 0 ? w6
                        : std::strcmp(argv[1], "W7") == 0 ? w7
                                                          : w4;
  double lower = std::strtod(argv[2], nullptr);
  double upper = std::strtod(argv[3], nullptr);
  double increment = std::strtod(argv[4], nullptr);
  out_fd = open(argv[5], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0) {
    std::perror(argv[5]);
    return 1;
  }
  double end = upper + increment / 10000;
  for (double x = lower; increment > 0 ? x <= end : x >= end; x += increment) {
    if (BUFFER_SIZE - used < 64) {
      flush();
    }
    double y = f(x);
    field(x);
    buffer[used++] = ' ';
    field(y);
    buffer[used++] = '\r';
    buffer[used++] = '\n';
  }
  flush();
  close(out_fd);
  return 0;
}

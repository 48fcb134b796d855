// The test support that needs no process of its own: the arithmetic
// fixture, printable bytes, and the helpers of the in-process tables. The
// same on every system, so that the unit tests also run where the
// end-to-end harness does not (Windows).
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "arith/arith.h"
#include "expr/tokens.h"
#include "tests/harness.h"

void checked_arithmetic::SetUp() {
  enable_arithmetic_exceptions();
}

void checked_arithmetic::TearDown() {
  check_arithmetic();
  std::fesetenv(FE_DFL_ENV);
  std::signal(SIGFPE, SIG_DFL);
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string line(const std::string& x, const std::string& y) {
  return x + " " + y + "\r\n";
}

std::string printf_field(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10e", value);
  return text;
}

void tokenize_text(const std::string& text) {
  std::memset(token_code, 0x55, sizeof token_code);
  std::memset(token_value, 0, sizeof token_value);
  std::strcpy(table_text, text.c_str());
  tokenize_table();
}


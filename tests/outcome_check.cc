/*
 * Matches the captured results of one run against fixed shapes and reports the first mismatch as
 * text, with an empty string meaning a match. Standard error is parsed first, because whether it
 * holds an exception report decides if the exit status is plausible. The data file, when there is
 * one, is then checked line by line whatever the status. Last, the status selects what standard
 * output may hold and whether the data file must exist. The helpers keep no state between calls.
 */
#include "tests/outcome_check.h"

#include <cstring>
#include <initializer_list>

#include "messages/messages.h"

namespace {

std::string message_text(message_id id) {
  return message_bytes(id, ENCODING_UTF8);
}

std::string message_line(message_id id) {
  return message_text(id) + "\r\n";
}

// A text shorter than the prefix gives false: compare clamps the length and does not throw.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "-d.dddddddddde+dd", "e+ddd", or one of the four words.
bool is_number_field(const std::string& f) {
  if (f == "+INF" || f == "-INF" || f == "+NAN" || f == "-NAN") {
    return true;
  }
  std::size_t i = f[0] == '-' ? 1 : 0;
  // 16 is the shortest unsigned form: digit, point, ten decimals, 'e', exponent sign and two
  // exponent digits. Testing it first keeps the fixed indexes below in range; an empty field also
  // stops here.
  if (f.size() < i + 16 || !is_digit(f[i]) || f[i + 1] != '.') {
    return false;
  }
  for (std::size_t k = i + 2; k < i + 12; ++k) {
    if (!is_digit(f[k])) {
      return false;
    }
  }
  if (f[i + 12] != 'e' || (f[i + 13] != '+' && f[i + 13] != '-')) {
    return false;
  }
  // For "-1.5000000000e+02", i is 1 and the size 17, so 17 - 15 leaves 2 exponent digits.
  std::size_t digits = f.size() - (i + 14);
  if (digits != 2 && digits != 3) {
    return false;
  }
  for (std::size_t k = i + 14; k < f.size(); ++k) {
    if (!is_digit(f[k])) {
      return false;
    }
  }
  // A leading 0 is accepted only when all ten decimals are 0 too, so "0.5000000000e+00" fails as
  // not normalized.
  return f[i] != '0' || f.compare(i + 2, 10, "0000000000") == 0;
}

// An empty file passes, since a run can stop before its first line.
std::string check_data_file(const std::string& file) {
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      return "data file ends in a partial line";
    }
    std::string text = file.substr(at, end - at);
    std::size_t blank = text.find(' ');
    // The split is at the first blank, so a second blank lands in the right-hand field and makes
    // it fail.
    if (blank == std::string::npos || !is_number_field(text.substr(0, blank)) ||
        !is_number_field(text.substr(blank + 1))) {
      return "bad data line: " + text;
    }
    at = end + 2;
  }
  return "";
}

// Accepts any number of math reports, then at most one exception report, which must be the end of
// the text. Sets *exception only when that report is complete.
std::string check_stderr(const std::string& err, bool err_cut,
                         bool* exception) {
  static const char* const NAMES[] = { "sqrt", "log", "log10", "exp", "sinh",
                                       "cosh", "asin", "acos", "pow" };
  static const char* const WORDS[] = { "DOMAIN", "SING", "OVERFLOW" };
  static const char* const KINDS[] = { "Domain", "Divide by 0", "Overflow" };
  *exception = false;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find("\r\n", at);
    if (end == std::string::npos) {
      // In a cut capture the broken last line may be the exception report itself, so *exception
      // stays false and the caller allows for that.
      return err_cut ? "" : "stderr ends in a partial line";
    }
    std::string text = err.substr(at, end - at);
    at = end + 2;
    bool known = false;
    for (const char* name : NAMES) {
      for (const char* word : WORDS) {
        known = known || text == std::string(name) + ": " + word + " error";
      }
    }
    if (known) {
      continue;
    }
    for (const char* kind : KINDS) {
      if (text == std::string("Floating point error: ") + kind + ".") {
        known = true;
      }
    }
    // at is already past this line, so the rest must be exactly the termination line, with nothing
    // after it.
    if (!known || err.substr(at) != "Abnormal program termination\r\n") {
      return "unknown stderr line: " + text;
    }
    *exception = true;
    return "";
  }
  return "";
}

// Messages that come before the data file is opened.
bool is_before_open(const std::string& out, const std::string& table) {
  for (message_id id : { MSG_TABLE_TOO_LONG, MSG_NO_FORMULA, MSG_NO_LOWER,
                         MSG_X_IN_LOWER, MSG_NO_UPPER, MSG_X_IN_UPPER,
                         MSG_NO_INCREMENT, MSG_X_IN_INCREMENT }) {
    if (out == message_line(id)) {
      return true;
    }
  }
  // The unknown-word report: the position, then the upper-cased text.
  std::string before = message_text(MSG_BAD_WORD_BEFORE);
  std::string after = message_text(MSG_BAD_WORD_AFTER) + "\r\n    ";
  if (!starts_with(out, before)) {
    return false;
  }
  std::size_t i = before.size();
  long position = 0;
  // The bound stops the loop once position has six digits, so a long run of digits cannot overflow
  // it.
  while (i < out.size() && is_digit(out[i]) && position < 100000) {
    position = position * 10 + (out[i++] - '0');
  }
  // Positions count from 1 and may be one past the end: 1 to 6 for a table of 5 bytes.
  if (position < 1 || position > static_cast<long>(table.size()) + 1 ||
      out.compare(i, after.size(), after) != 0) {
    return false;
  }
  std::string echo;
  for (char c : table) {
    // Only ASCII letters change, so the bytes of UTF-8 characters are echoed as they came.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
    if (c == '\n') {
      echo += '\r';
    }
    echo += c;
  }
  return out.substr(i + after.size()) == echo + "\r\n";
}

bool is_after_open(const std::string& out, const std::string& data_name) {
  for (message_id id : { MSG_ZERO_INCREMENT, MSG_INCREMENT_TOO_SMALL }) {
    if (out == message_line(id)) {
      return true;
    }
  }
  if (out == message_line(MSG_CANNOT_WRITE) + "    " + data_name + "\r\n") {
    return true;
  }
  // The prefix has no line end of its own; the error text follows on the same line and brings it.
  for (message_id prefix : { MSG_PREFIX_FORMULA, MSG_PREFIX_LOWER,
                             MSG_PREFIX_UPPER, MSG_PREFIX_INCREMENT }) {
    for (message_id error : { MSG_ERR_SYNTAX, MSG_ERR_NO_LPAREN,
                              MSG_ERR_NO_RPAREN, MSG_ERR_BAD_CALL }) {
      if (out == message_text(prefix) + message_line(error)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string check_outcome(const std::string& table,
                          const std::string& data_name, int status,
                          const std::string& out, const std::string& err,
                          const std::optional<std::string>& file,
                          bool err_cut) {
  bool exception = false;
  std::string problem = check_stderr(err, err_cut, &exception);
  if (!problem.empty()) {
    return problem;
  }
  // Status 3 and an exception report must come together. The one exemption is status 3 with a cut
  // capture, where the report may be lost; a report with status 0 fails even then.
  if (exception != (status == 3) && !(err_cut && status == 3)) {
    return "status " + std::to_string(status) + " with that stderr";
  }
  if (file) {
    problem = check_data_file(*file);
    if (!problem.empty()) {
      return problem;
    }
  }
  switch (status) {
  case 0:
    if (!out.empty()) {
      return "status 0 with output";
    }
    return file ? "" : "status 0 without a data file";
  case 3:
    return out.empty() ? "" : "status 3 with output";
  case 255:
    // The two groups of messages differ in the file they leave: none before the open, one after
    // it, even if empty.
    if (is_before_open(out, table)) {
      return file ? "data file created before the checks" : "";
    }
    if (is_after_open(out, data_name)) {
      return file ? "" : "data file missing after a later refusal";
    }
    return "unknown stdout for status 255";
  default:
    return "status " + std::to_string(status);
  }
}

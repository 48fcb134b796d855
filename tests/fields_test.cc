// The splitting of a data line into fields (viewer/fields.cc): blanks
// between fields are one separator, so is one separator byte with blanks
// around it, and two separator bytes hold an empty field.
#include <string>
#include <vector>

#include "tests/harness.h"
#include "viewer/reading.h"

namespace {

// The fields of a line, each in brackets.
std::string split(const std::string& line, char separator) {
  std::string fields;
  const char* p = line.data();
  const char* end = line.data() + line.size();
  while (p != nullptr) {
    field_span field{};
    p = next_field(p, end, separator, &field);
    fields += "[" + std::string(field.begin, field.end) + "]";
  }
  return fields;
}

TEST(viewer_fields, SplitsAtBlanksAndOneSeparator) {
  struct row {
    std::string line;
    char separator;
    std::string fields;
  };
  const std::vector<row> rows = {
    { "1 2", ',', "[1][2]" },
    { "1  \t 2", ',', "[1][2]" },
    { "  1 2  ", ',', "[1][2]" },
    { "1,2", ',', "[1][2]" },
    { "1 , 2", ',', "[1][2]" },
    { "1\t,\t2\r", ',', "[1][2]" },
    { "1,,2", ',', "[1][][2]" },
    { "1, ,2", ',', "[1][][2]" },
    { ",2", ',', "[][2]" },
    { "1,", ',', "[1][]" },
    { "1 ,", ',', "[1][]" },
    { ",", ',', "[][]" },
    { "1", ',', "[1]" },
    { "", ',', "[]" },
    { "1,2 3", ',', "[1][2][3]" },
    { "x,y", ',', "[x][y]" },
    // Another separator: the comma is then a byte of a field.
    { "1;2", ';', "[1][2]" },
    { "1 ; 2;;3", ';', "[1][2][][3]" },
    { "1,5;2", ';', "[1,5][2]" },
    { "1 2", ';', "[1][2]" },
    { "a|b | c", '|', "[a][b][c]" },
    // The tab as the separator is no blank: two tabs hold an empty field.
    { "1\t2", '\t', "[1][2]" },
    { "1\t\t2", '\t', "[1][][2]" },
    { "1 \t 2", '\t', "[1][2]" },
    { "\t2", '\t', "[][2]" },
    { "1 2", '\t', "[1][2]" },
  };
  for (const row& r : rows) {
    EXPECT_EQ(split(r.line, r.separator), r.fields)
        << escaped(r.line) << " with " << escaped(std::string(1, r.separator));
  }
}

TEST(viewer_fields, SeparatorIsNoByteOfANumberOrAComment) {
  for (int c = 0; c < 256; ++c) {
    auto byte = static_cast<char>(c);
    bool expected = c == '\t' || c == ',' || c == ';' || c == '|' ||
                    c == ':' || c == '/' || c == '!' || c == '"' ||
                    c == '$' || c == '%' || c == '&' || c == '\'' ||
                    c == '(' || c == ')' || c == '*' || c == '<' ||
                    c == '=' || c == '>' || c == '?' || c == '@' ||
                    c == '[' || c == '\\' || c == ']' || c == '^' ||
                    c == '_' || c == '`' || c == '{' || c == '}' || c == '~';
    EXPECT_EQ(separator_allowed(byte), expected) << c;
  }
}

}  // namespace

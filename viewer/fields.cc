// The fields of a data line: blanks (spaces, tabs, CRs) between two
// fields, however many, are one separator, and so is the separator byte
// (',' unless --separator names another) with blanks around it. Two
// separator bytes with nothing but blanks between them hold an empty
// field.
#include "viewer/reading.h"

bool is_field_blank(char c, char separator) {
  return (c == ' ' || c == '\t' || c == '\r') && c != separator;
}

bool separator_allowed(char c) {
  bool digit = c >= '0' && c <= '9';
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // A byte of a number (digits, letters of INF, NAN and the exponent,
  // '.', '+', '-'), of a comment ('#'), of the line's end, a blank other
  // than the tab, a NUL or a byte outside ASCII cannot separate fields.
  return c == '\t' || (c > ' ' && c < 0x7F && !digit && !letter && c != '.' &&
                       c != '+' && c != '-' && c != '#');
}

const char* next_field(const char* p, const char* end, char separator,
                       field_span* field) {
  while (p < end && is_field_blank(*p, separator)) {
    ++p;
  }
  field->begin = p;
  while (p < end && !is_field_blank(*p, separator) && *p != separator) {
    ++p;
  }
  field->end = p;
  while (p < end && is_field_blank(*p, separator)) {
    ++p;
  }
  if (p == end) {
    return nullptr;
  }
  if (*p != separator) {
    return p;  // blanks alone between the two fields
  }
  // The separator byte: the next field starts after it, and is empty
  // when the line ends there.
  return p + 1;
}

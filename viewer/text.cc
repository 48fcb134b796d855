// The output buffer, and the texts that carry outside bytes: the data file
// name on a terminal line and in XML, and the summary line.
#include <cerrno>
#include <cstring>

#include "messages/messages.h"
#include "platform/platform.h"
#include "viewer/picture.h"

void flush_output(output_buffer* out) {
  // A console (Windows) takes the UTF-8 as UTF-16.
  if (out->length > 0 && !out->failed) {
    console_write to_console = write_console_text(
        out->fd, out->bytes, static_cast<std::size_t>(out->length));
    if (to_console != NOT_A_CONSOLE) {
      out->failed = to_console == CONSOLE_WRITE_FAILED;
      out->length = 0;
      return;
    }
  }
  int done = 0;
  while (done < out->length && !out->failed) {
    long wrote = write_bytes(out->fd, out->bytes + done,
                             static_cast<std::size_t>(out->length - done));
    if (wrote > 0) {
      done += static_cast<int>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      out->failed = true;
    }
  }
  out->length = 0;
}

void put_bytes(output_buffer* out, const char* bytes, int count) {
  while (count > 0) {
    if (out->length == out->capacity) {
      flush_output(out);
    }
    int room = out->capacity - out->length;
    int piece = count < room ? count : room;
    std::memcpy(out->bytes + out->length, bytes,
                static_cast<std::size_t>(piece));
    out->length += piece;
    bytes += piece;
    count -= piece;
  }
}

void put_string(output_buffer* out, const char* text) {
  put_bytes(out, text, static_cast<int>(std::strlen(text)));
}

void put_unsigned(output_buffer* out, std::uint64_t value) {
  char digits[24];
  int length = 0;
  do {
    digits[sizeof digits - 1 - length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  put_bytes(out, digits + sizeof digits - length, length);
}

static void put_hex_escape(output_buffer* out, unsigned char byte) {
  static const char HEX[] = "0123456789abcdef";
  char text[4] = { '\\', 'x', HEX[byte >> 4], HEX[byte & 15] };
  put_bytes(out, text, 4);
}

// Length of the well-formed UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF), or 0; *code receives its code point.
static int utf8_sequence(const unsigned char* p, std::uint32_t* code) {
  unsigned char lead = p[0];
  int length = lead < 0x80                    ? 1
               : lead >= 0xC2 && lead <= 0xDF ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  if (length == 0) {
    return 0;
  }
  std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      return 0;
    }
    value = (value << 6) | (p[i] & 0x3F);
  }
  static const std::uint32_t SMALLEST[] = { 0, 0, 0x80, 0x800, 0x10000 };
  if (value < SMALLEST[length] || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code = value;
  return length;
}

// Length of the Shift-JIS character at p: 2 for a lead byte followed by a
// trail byte (which may be '\\' or another ASCII byte), else 1.
static int shift_jis_sequence(const unsigned char* p) {
  bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
  bool trail = (p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFC);
  return lead && trail ? 2 : 1;
}

// Room for the name in the console's form; a longer one is shown as
// received.
static char echo_bytes[16384];

// NUL-terminated text on a terminal line: control characters (and, in
// UTF-8, bytes that are not UTF-8) as \xNN, '\\' too unless it separates
// folders; in Shift-JIS a two-byte character stays whole.
static void put_escaped(output_buffer* out, const unsigned char* p,
                        message_encoding encoding) {
  const bool utf8 = encoding == ENCODING_UTF8;
  while (*p != 0) {
    std::uint32_t code = 0;
    // EUC-JP: every byte of a character is 0x80 or more, so each byte
    // stands alone here.
    int length = utf8                             ? utf8_sequence(p, &code)
                 : encoding == ENCODING_SHIFT_JIS ? shift_jis_sequence(p)
                                                  : 1;
    if (!utf8) {
      code = *p;
    }
    // A '\\' is escaped as well (so that an escape is never ambiguous),
    // unless it separates folders.
    bool control = code < 0x20 || code == 0x7F ||
                   (utf8 && code >= 0x80 && code < 0xA0) ||
                   (*p == '\\' && !is_path_separator('\\'));
    if (length == 0 || control) {
      put_hex_escape(out, *p);
      ++p;
      continue;
    }
    put_bytes(out, reinterpret_cast<const char*>(p), length);
    p += length;
  }
}

void put_terminal_name(output_buffer* out, const char* name,
                       message_encoding encoding) {
  put_escaped(out,
              reinterpret_cast<const unsigned char*>(
                  echo_form(name, encoding, echo_bytes, sizeof echo_bytes)),
              encoding);
}

// The length of the character at p (of at most `left` bytes) in the
// encoding, or 0 when it would run past them.
static int character_length(const unsigned char* p, int left,
                            message_encoding encoding) {
  int length = 1;
  if (encoding == ENCODING_UTF8) {
    length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
  } else if (encoding == ENCODING_SHIFT_JIS) {
    bool lead =
        (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
    length = lead ? 2 : 1;
  } else {
    length = p[0] == 0x8F ? 3 : p[0] >= 0x80 ? 2 : 1;
  }
  return length <= left ? length : 0;
}

void put_terminal_bytes(output_buffer* out, const char* bytes, int length,
                        bool cut, message_encoding encoding) {
  // The bytes as NUL-terminated text (a NUL among them ends it early, and
  // is shown as its escape).
  static unsigned char text[QUOTED_LINE_MOST + 1];
  int kept = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  while (kept < length && kept < QUOTED_LINE_MOST) {
    int size = character_length(p + kept, length - kept, encoding);
    if (size == 0 && cut) {
      break;  // a character that the cut split
    }
    size = size == 0 ? length - kept : size;
    for (int i = 0; i < size; ++i) {
      text[kept + i] = p[kept + i];
    }
    kept += size;
  }
  for (int start = 0; start < kept;) {
    int end = start;
    while (end < kept && text[end] != 0) {
      ++end;
    }
    text[end < kept ? end : kept] = 0;
    put_escaped(out, text + start, encoding);
    if (end < kept) {
      put_hex_escape(out, 0);
      ++end;
    }
    start = end;
  }
  if (cut) {
    put_string(out, "...");
  }
}

int terminal_columns(const char* bytes, int length, message_encoding encoding) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  int columns = 0;
  for (int at = 0; at < length;) {
    if (encoding != ENCODING_UTF8) {
      // A character of two or three bytes (0x80 or more) is wide, but for
      // the half-width katakana (one byte in Shift-JIS, SS2 and one in
      // EUC-JP).
      int size = character_length(p + at, length - at, encoding);
      size = size == 0 ? 1 : size;
      bool half = size == 1 || (encoding == ENCODING_EUC_JP && p[at] == 0x8E);
      columns += half ? 1 : 2;
      at += size;
      continue;
    }
    std::uint32_t code = 0;
    int size = utf8_sequence(p + at, &code);
    if (size == 0) {
      ++columns;
      ++at;
      continue;
    }
    bool wide = (code >= 0x1100 && code <= 0x115F) ||
                (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
                (code >= 0xAC00 && code <= 0xD7A3) ||
                (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFE30 && code <= 0xFE4F) ||
                (code >= 0xFF00 && code <= 0xFF60) ||
                (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    columns += wide ? 2 : 1;
    at += size;
  }
  return columns;
}

void put_xml_name(output_buffer* out, const char* name) {
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  while (*p != 0) {
    std::uint32_t code = 0;
    int length = utf8_sequence(p, &code);
    // XML 1.0 allows neither most C0 controls nor U+FFFE and U+FFFF.
    bool allowed = length > 0 && (code >= 0x20 || code == '\t') &&
                   code != 0xFFFE && code != 0xFFFF;
    if (!allowed) {
      put_string(out, "\xEF\xBF\xBD");
      p += length > 0 ? length : 1;
      continue;
    }
    switch (code) {
    case '<':
      put_string(out, "&lt;");
      break;
    case '>':
      put_string(out, "&gt;");
      break;
    case '&':
      put_string(out, "&amp;");
      break;
    case '"':
      put_string(out, "&quot;");
      break;
    case '\'':
      put_string(out, "&apos;");
      break;
    default:
      put_bytes(out, reinterpret_cast<const char*>(p), length);
    }
    p += length;
  }
}

void put_summary(output_buffer* out, const trace_counts& counts, bool any_point,
                 message_encoding encoding) {
  if (!any_point) {
    put_string(out, message_bytes(MSG_ZEP_NO_POINTS, encoding));
    return;
  }
  put_unsigned(out, counts.drawn);
  put_string(out, " ");
  put_string(out, message_bytes(MSG_ZEP_POINTS, encoding));
  put_string(out, "  ");
  put_string(out, message_bytes(MSG_ZEP_GAPS, encoding));
  put_string(out, " ");
  put_unsigned(out, counts.gaps);
  put_string(out, "  ");
  put_string(out, message_bytes(MSG_ZEP_CLIPPED, encoding));
  put_string(out, " ");
  put_unsigned(out, counts.clipped);
}

int bytes_within_columns(const char* bytes, int length, int columns,
                         message_encoding encoding) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  int at = 0;
  int used = 0;
  while (at < length) {
    int size = character_length(p + at, length - at, encoding);
    size = size == 0 ? length - at : size;
    int width = terminal_columns(bytes + at, size, encoding);
    if (used + width > columns) {
      break;
    }
    used += width;
    at += size;
  }
  return at;
}

const char* curve_name(const view_request& request, int file) {
  if (file < request.name_count) {
    return request.curve_names[file];
  }
  const char* name = header_field_name(file, 1);
  if (*name == '\0') {
    return request.data_file_names[file];
  }
  for (int other = 0; other < request.file_count; ++other) {
    if (other != file && std::strcmp(header_field_name(other, 1), name) == 0) {
      return request.data_file_names[file];
    }
  }
  return name;
}

// The name all the files' header lines give the field of the axis, or
// nullptr.
static const char* common_header_name(const view_request& request, int axis) {
  const char* name = header_field_name(0, axis);
  for (int file = 1; file < request.file_count; ++file) {
    if (std::strcmp(header_field_name(file, axis), name) != 0) {
      return nullptr;
    }
  }
  return *name == '\0' ? nullptr : name;
}

const char* x_axis_name(const view_request& request) {
  return request.x_label != nullptr ? request.x_label
                                    : common_header_name(request, 0);
}

const char* y_axis_name(const view_request& request) {
  return request.y_label != nullptr ? request.y_label
                                    : common_header_name(request, 1);
}

// The keys of the interactive view: the bytes a terminal sends for them
// (a byte, or an escape sequence: ESC [ or ESC O, parameters, a final
// byte) decoded into what they ask for.
#include "viewer/interactive.h"

// The key at the start of the bytes and how many bytes it took; *more when
// the bytes end inside an escape sequence.
key_code decode_key(const char* bytes, int count, int* used, bool* more) {
  *used = 1;
  *more = false;
  switch (bytes[0]) {
  case '+':
    return KEY_ZOOM_IN;
  case '-':
    return KEY_ZOOM_OUT;
  case '<':
    return KEY_PAN_LEFT;
  case '>':
    return KEY_PAN_RIGHT;
  case '\t':
    return KEY_NEXT_FILE;
  case 'a':
    return KEY_AUTOSCALE;
  case '0':
    return KEY_FIRST_VIEW;
  case 'l':
    return KEY_LOG_Y;
  case 's':
    return KEY_SVG;
  case 'q':
  case '\x04':  // Ctrl-D: the end of input, typed
    return KEY_QUIT;
  case '\x1b':
    break;
  default:
    return KEY_NONE;
  }
  if (count == 1) {
    *more = true;
    return KEY_QUIT;  // Esc, unless more bytes follow
  }
  if (bytes[1] != '[' && bytes[1] != 'O') {
    // ESC and a byte at once (Alt and a key): no Esc, the byte is read as
    // a key of its own.
    return KEY_NONE;
  }
  // ESC [ or ESC O, parameters, a final byte.
  int at = 2;
  while (at < count && bytes[at] >= 0x20 && bytes[at] <= 0x3F) {
    ++at;
  }
  if (at == count) {
    *more = true;
    return KEY_NONE;
  }
  *used = at + 1;
  bool plain = at == 2 || bytes[1] == 'O';
  switch (bytes[at]) {
  case 'A':
    return KEY_Y_IN;
  case 'B':
    return KEY_Y_OUT;
  case 'C':
    return KEY_CURSOR_RIGHT;
  case 'D':
    return KEY_CURSOR_LEFT;
  case '~':
    if (!plain && at == 3 && bytes[2] == '5') {
      return KEY_PAN_LEFT;  // Page Up
    }
    if (!plain && at == 3 && bytes[2] == '6') {
      return KEY_PAN_RIGHT;  // Page Down
    }
    return KEY_NONE;
  default:
    return KEY_NONE;
  }
}

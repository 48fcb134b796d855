// The console on Windows: its size, the message encoding (UTF-8 for a
// console, which is written in UTF-16; the ANSI code page's when the
// output is redirected), and the console's own writer.
#include "platform/platform.h"

#include <io.h>
#include <cstring>

#include "platform/wide_text_windows.h"

static constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

static HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A console, not merely a character device (NUL is one too).
bool is_terminal(int fd) {
  DWORD mode;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

bool terminal_size(int fd, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(handle_of(fd), &info) == 0) {
    return false;
  }
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

bool enable_colour_escapes(int fd) {
  DWORD mode;
  HANDLE console = handle_of(fd);
  if (GetConsoleMode(console, &mode) == 0) {
    return true;
  }
  // Consoles before Windows 10 refuse the mode.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) !=
             0;
}

// A console shows the bytes of WriteFile in its code page, which is
// seldom the one of the text: the messages go to it as UTF-16 instead.
// Redirected, they are for whatever reads them, which is taken to follow
// the ANSI code page.
message_encoding console_message_encoding(int fd) {
  if (is_terminal(fd)) {
    return ENCODING_UTF8;
  }
  return GetACP() == SHIFT_JIS_CODE_PAGE ? ENCODING_SHIFT_JIS : ENCODING_UTF8;
}

// The text is converted a piece at a time; a byte of UTF-8 gives at most
// one UTF-16 unit.
static constexpr std::size_t CONSOLE_PIECE = 4096;
static constexpr std::size_t LONGEST_CUT = 3;
static char piece_bytes[LONGEST_CUT + CONSOLE_PIECE];
static wchar_t piece_units[LONGEST_CUT + CONSOLE_PIECE];
// For each standard stream, the first bytes of a sequence that the end of
// its last text cut.
static char cut_bytes[STANDARD_ERROR + 1][LONGEST_CUT];
static std::size_t cut_length[STANDARD_ERROR + 1];

// The length of the whole UTF-8 sequences at the start of bytes: all of
// them but a last sequence that the end cuts. Bytes that are not UTF-8
// count as whole (they become U+FFFD).
static std::size_t whole_sequences(const char* bytes, std::size_t length) {
  std::size_t trail = 0;
  while (trail < LONGEST_CUT && trail < length &&
         (static_cast<unsigned char>(bytes[length - 1 - trail]) & 0xC0) ==
             0x80) {
    ++trail;
  }
  if (trail == length) {
    return length;
  }
  auto lead = static_cast<unsigned char>(bytes[length - 1 - trail]);
  std::size_t sequence = lead >= 0xF0   ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
  return sequence > trail + 1 ? length - 1 - trail : length;
}

static bool write_units(HANDLE console, const wchar_t* units, DWORD count) {
  while (count > 0) {
    DWORD written = 0;
    if (WriteConsoleW(console, units, count, &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    units += written;
    count -= written;
  }
  return true;
}

console_write write_console_text(int fd, const char* utf8, std::size_t length) {
  if (fd < 0 || fd > STANDARD_ERROR || !is_terminal(fd)) {
    return NOT_A_CONSOLE;
  }
  HANDLE console = handle_of(fd);
  do {
    std::size_t held = cut_length[fd];
    std::size_t taken = length < CONSOLE_PIECE ? length : CONSOLE_PIECE;
    std::memcpy(piece_bytes, cut_bytes[fd], held);
    std::memcpy(piece_bytes + held, utf8, taken);
    utf8 += taken;
    length -= taken;
    std::size_t total = held + taken;
    std::size_t whole = whole_sequences(piece_bytes, total);
    cut_length[fd] = total - whole;
    std::memcpy(cut_bytes[fd], piece_bytes + whole, total - whole);
    if (whole == 0) {
      continue;
    }
    int units =
        MultiByteToWideChar(CP_UTF8, 0, piece_bytes, static_cast<int>(whole),
                            piece_units, static_cast<int>(whole));
    if (units <= 0 ||
        !write_units(console, piece_units, static_cast<DWORD>(units))) {
      return CONSOLE_WRITE_FAILED;
    }
  } while (length > 0);
  return CONSOLE_WRITTEN;
}

static wchar_t wide_echo[WIDE_TEXT_ROOM];

// The arguments are UTF-8 (prepare_process); a Shift-JIS console gets
// them in Shift-JIS, which is never longer.
const char* echo_form(const char* text, message_encoding encoding, char* buffer,
                      std::size_t size) {
  if (encoding != ENCODING_SHIFT_JIS || std::strlen(text) + 1 > size ||
      !to_wide(text, wide_echo, WIDE_TEXT_ROOM) ||
      !from_wide(wide_echo, buffer, static_cast<int>(size),
                 SHIFT_JIS_CODE_PAGE)) {
    return text;
  }
  return buffer;
}

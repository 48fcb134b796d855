// The keys of zep's interactive view (viewer/keys.cc): the bytes a
// terminal sends, decoded, with what each took and whether the bytes ended
// inside a key.
#include <cstring>
#include <vector>

#include "tests/harness.h"
#include "viewer/interactive.h"

namespace {

struct key_case {
  const char* bytes;
  key_code key;
  int used;
  bool more;
};

// clang-format off
const std::vector<key_case> KEY_CASES = {
  { "+",          KEY_ZOOM_IN,      1, false },
  { "-",          KEY_ZOOM_OUT,     1, false },
  { "<",          KEY_PAN_LEFT,     1, false },
  { ">",          KEY_PAN_RIGHT,    1, false },
  { "\t",         KEY_NEXT_FILE,    1, false },
  { "a",          KEY_AUTOSCALE,    1, false },
  { "0",          KEY_FIRST_VIEW,   1, false },
  { "l",          KEY_LOG_Y,        1, false },
  { "s",          KEY_SVG,          1, false },
  { "q",          KEY_QUIT,         1, false },
  { "\x04",       KEY_QUIT,         1, false },
  { "x",          KEY_NONE,         1, false },
  { "++",         KEY_ZOOM_IN,      1, false },
  { "\x1b[A",     KEY_Y_IN,         3, false },
  { "\x1b[B",     KEY_Y_OUT,        3, false },
  { "\x1b[C",     KEY_CURSOR_RIGHT, 3, false },
  { "\x1b[D",     KEY_CURSOR_LEFT,  3, false },
  { "\x1bOA",     KEY_Y_IN,         3, false },
  { "\x1bOD",     KEY_CURSOR_LEFT,  3, false },
  { "\x1b[5~",    KEY_PAN_LEFT,     4, false },
  { "\x1b[6~",    KEY_PAN_RIGHT,    4, false },
  { "\x1b[1;5C",  KEY_CURSOR_RIGHT, 6, false },  // Ctrl-Right: as Right
  { "\x1b[C+",    KEY_CURSOR_RIGHT, 3, false },
  // Only a lone ESC is Esc: with a byte after it, that byte is a key.
  { "\x1bq",      KEY_NONE,         1, false },
  { "\x1b\x1b[A", KEY_NONE,         1, false },
  // Cut by the end of the bytes: the rest is still to come.
  { "\x1b",       KEY_QUIT,         1, true },
  { "\x1b[",      KEY_NONE,         1, true },
  { "\x1b[5",     KEY_NONE,         1, true },
  { "\x1bO",      KEY_NONE,         1, true },
};
// clang-format on

TEST(zep_keys, DecodesWhatTheTerminalSends) {
  for (const key_case& c : KEY_CASES) {
    int used = -1;
    bool more = false;
    key_code key = decode_key(c.bytes, static_cast<int>(std::strlen(c.bytes)),
                              &used, &more);
    EXPECT_EQ(static_cast<int>(key), static_cast<int>(c.key))
        << escaped(c.bytes);
    EXPECT_EQ(more, c.more) << escaped(c.bytes);
    if (!c.more) {
      EXPECT_EQ(used, c.used) << escaped(c.bytes);
    }
  }
}

// A burst of arrow keys, decoded a key at a time: every key found whole,
// none taken for Esc.
TEST(zep_keys, BurstOfArrowsIsArrowsOnly) {
  std::string burst;
  for (int i = 0; i < 40; ++i) {
    burst += "\x1b[C";
  }
  int at = 0;
  int keys = 0;
  while (at < static_cast<int>(burst.size())) {
    int used = 0;
    bool more = false;
    key_code key = decode_key(
        burst.data() + at, static_cast<int>(burst.size()) - at, &used, &more);
    ASSERT_FALSE(more);
    ASSERT_EQ(key, KEY_CURSOR_RIGHT);
    at += used;
    ++keys;
  }
  EXPECT_EQ(keys, 40);
}

}  // namespace

// Messages: every Shift-JIS row is the iconv conversion of its UTF-8 row.
#include "messages/messages.h"

#include <string>

#include "tests/harness.h"

TEST(Messages, ShiftJisRowsMatchIconv) {
  for (int id = 0; id < MESSAGE_COUNT; ++id) {
    auto m = static_cast<message_id>(id);
    std::string utf8 = message_bytes(m, ENCODING_UTF8);
    EXPECT_EQ(escaped(message_bytes(m, ENCODING_SHIFT_JIS)),
              escaped(to_shift_jis(utf8)))
        << "message " << id << ": " << utf8;
  }
}

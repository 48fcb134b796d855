// Messages: every Shift-JIS row is the iconv conversion of its UTF-8 row,
// and so is every EUC-JP row; the conversion from Shift-JIS to EUC-JP
// gives iconv's bytes for every character it takes.
#include "messages/messages.h"

#include <string>
#include <vector>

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

TEST(Messages, EucJpRowsMatchIconv) {
  for (int id = 0; id < MESSAGE_COUNT; ++id) {
    auto m = static_cast<message_id>(id);
    std::string utf8 = message_bytes(m, ENCODING_UTF8);
    EXPECT_EQ(escaped(message_bytes(m, ENCODING_EUC_JP)),
              escaped(to_euc_jp(utf8)))
        << "message " << id << ": " << utf8;
  }
}

namespace {

std::string converted(const std::string& shift_jis) {
  char out[16];
  long length = euc_jp_from_shift_jis(shift_jis.c_str(), out, sizeof out);
  return length < 0 ? "(refused)"
                    : std::string(out, static_cast<std::size_t>(length));
}

}  // namespace

// Every two-byte code of JIS X 0208's 94 rows (lead bytes 0x81-0x9F and
// 0xE0-0xEF, every trail byte) that iconv converts from SHIFT_JIS to
// EUC-JP, every half-width katakana, and ASCII but for 0x5C and 0x7E
// (which iconv's SHIFT_JIS takes for the yen sign and the overline).
TEST(Messages, ShiftJisToEucJpMatchesIconv) {
  std::vector<std::string> codes;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) {
      continue;
    }
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail != 0x7F) {
        codes.push_back({ static_cast<char>(lead), static_cast<char>(trail) });
      }
    }
  }
  for (int kana = 0xA1; kana <= 0xDF; ++kana) {
    codes.push_back({ static_cast<char>(kana) });
  }
  for (int ascii = 0x20; ascii < 0x7F; ++ascii) {
    if (ascii != 0x5C && ascii != 0x7E) {
      codes.push_back({ static_cast<char>(ascii) });
    }
  }
  const std::vector<std::string> by_iconv =
      iconv_each(codes, "SHIFT_JIS", "EUC-JP");
  ASSERT_EQ(by_iconv.size(), codes.size());
  std::size_t compared = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (by_iconv[i].empty()) {
      continue;  // a code no character has
    }
    ++compared;
    EXPECT_EQ(escaped(converted(codes[i])), escaped(by_iconv[i]))
        << "Shift-JIS " << escaped(codes[i]);
  }
  // JIS X 0208 has 6,879 characters, and there are 63 half-width katakana
  // and 93 ASCII characters here.
  EXPECT_GE(compared, 6879u + 63u + 93u);
}

// What is not JIS X 0208, half-width katakana or ASCII is refused, and so
// is a form that does not fit.
TEST(Messages, ShiftJisToEucJpRefuses) {
  for (const char* text : { "\x81", "\x81\x7f", "\x81\x3f", "\x81\xfd",
                            "\xf0\x40", "\xfa\x40", "\x80", "\xa0" }) {
    EXPECT_EQ(converted(text), "(refused)") << escaped(text);
  }
  char out[5];
  EXPECT_EQ(euc_jp_from_shift_jis("\x82\xa0\x82\xa2", out, sizeof out), 4);
  EXPECT_EQ(euc_jp_from_shift_jis("\x82\xa0\x82\xa2", out, 4), -1);
  EXPECT_EQ(euc_jp_from_shift_jis("\xb1", out, 2), -1);
  EXPECT_EQ(euc_jp_from_shift_jis("\xb1", out, 3), 2);
  EXPECT_EQ(std::string(out), "\x8e\xb1");
}

// The English column: each id's Japanese and English are one pair of the
// tests' own list of both languages (so every English row sits at the
// id of its Japanese); English is printable ASCII, without the two bytes
// that Shift-JIS shows otherwise ('\' and '~'), and the same bytes in
// every encoding.
TEST(Messages, EnglishRowsPairWithTheirJapanese) {
  for (int id = 0; id < MESSAGE_COUNT; ++id) {
    auto m = static_cast<message_id>(id);
    const std::string japanese =
        message_text(m, LANGUAGE_JAPANESE, ENCODING_UTF8);
    const std::string english =
        message_text(m, LANGUAGE_ENGLISH, ENCODING_UTF8);
    bool paired = false;
    for (const message_pair& pair : MESSAGE_PAIRS) {
      paired = paired || (japanese == pair.japanese && english == pair.english);
    }
    EXPECT_TRUE(paired) << "message " << id << ": \"" << japanese
                        << "\" with \"" << english << "\"";
    for (unsigned char ch : english) {
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && ch != '\\' && ch != '~')
          << "message " << id << ": " << escaped(english);
    }
    for (message_encoding encoding :
         { ENCODING_SHIFT_JIS, ENCODING_EUC_JP, ENCODING_UTF8 }) {
      EXPECT_EQ(message_text(m, LANGUAGE_ENGLISH, encoding), english)
          << "message " << id;
    }
  }
  EXPECT_EQ(MESSAGE_PAIRS.size(), static_cast<std::size_t>(MESSAGE_COUNT));
}

// message_bytes is the Japanese text until select_message_encoding() runs
// (and in these tests' own process, whose locale variables are the
// harness's).
TEST(Messages, JapaneseBeforeTheLanguageIsChosen) {
  EXPECT_EQ(selected_message_language(), LANGUAGE_JAPANESE);
  EXPECT_STREQ(message_bytes(MSG_NO_FORMULA, ENCODING_UTF8),
               message_text(MSG_NO_FORMULA, LANGUAGE_JAPANESE, ENCODING_UTF8));
}

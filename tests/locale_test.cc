// Message encoding by locale, for both programs: Shift-JIS where the
// locale's codeset is Shift-JIS, EUC-JP where it is EUC-JP, UTF-8
// everywhere else (C and POSIX included); a locale that is not installed
// is judged by its name. Each row is checked on the exact bytes of one
// message of kurvex (standard output) and one of zep (standard error),
// expected as iconv converts them. Numbers are read with '.' in every
// locale.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

const e2e_case NO_FORMULA = { .name = "NoFormula", .args = { ";0;1;1", "OUT.DAT" },
                              .out = { ja("数式がありません\r\n") }, .status = 255 };

struct locale_row {
  std::string what;
  std::vector<std::string> env;  // the locale variables of the run
  message_encoding expected;
  message_language language = LANGUAGE_JAPANESE;
};

const char* encoding_name(message_encoding encoding) {
  switch (encoding) {
  case ENCODING_SHIFT_JIS:
    return "Shift-JIS";
  case ENCODING_EUC_JP:
    return "EUC-JP";
  case ENCODING_UTF8:
    break;
  }
  return "UTF-8";
}

// kurvex's zero-increment message on standard output and zep's message
// for a data file it cannot open on standard error, under the row's
// variables (and `more`, such as LOCPATH).
void check_row(const locale_row& row,
               const std::vector<std::string>& more = {}) {
  const std::string what =
      row.what + ", expecting " + encoding_name(row.expected);
  SCOPED_TRACE(what);
  const std::string work = make_temp_folder();
  std::vector<std::string> env = { "PATH=/usr/bin:/bin" };
  env.insert(env.end(), row.env.begin(), row.env.end());
  env.insert(env.end(), more.begin(), more.end());
  auto in_row_language = [&](const std::string& japanese) {
    return row.language == LANGUAGE_ENGLISH
               ? in_english(japanese)
               : in_encoding(japanese, row.expected);
  };
  program_run kurvex =
      run_program({ kurvex_path(), "X;0;1;0", "OUT.DAT" }, env, work);
  EXPECT_EQ(kurvex.status, 255);
  EXPECT_TRUE(same_bytes("kurvex's standard output",
                         in_row_language("ｘの増分が０です\r\n"), kurvex.out));
  EXPECT_EQ(kurvex.err, "");
  program_run zep = run_program({ ZEP_PATH, "ない.dat" }, env, work);
  EXPECT_EQ(zep.status, 255);
  EXPECT_EQ(zep.out, "");
  // The name is echoed as received: UTF-8 bytes here, whatever the
  // encoding of the message.
  EXPECT_TRUE(same_bytes(
      "zep's standard error",
      in_row_language("データファイルが開けません\n") + "    ない.dat\n",
      zep.err));
  remove_tree(work);
}

// What `locale charmap` says of the locale (under the extra variables):
// the codeset the system gives it.
std::string charmap_of(const std::string& locale,
                       const std::string& locpath = "") {
  std::string command = (locpath.empty() ? "" : "LOCPATH=" + locpath + " ") +
                        "LC_ALL='" + locale + "' locale charmap 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr &&
         std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    out += buffer;
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

// The language the name of an installed locale asks for: Japanese for
// ja_*, C and POSIX, English for any other.
message_language language_of_name(const std::string& locale) {
  return locale.starts_with("ja") || locale == "C" || locale == "POSIX" ||
                 locale.starts_with("C.") || locale.starts_with("POSIX.")
             ? LANGUAGE_JAPANESE
             : LANGUAGE_ENGLISH;
}

message_encoding encoding_of_charmap(const std::string& charmap) {
  return charmap == "SHIFT_JIS" ? ENCODING_SHIFT_JIS
         : charmap == "EUC-JP"  ? ENCODING_EUC_JP
                                : ENCODING_UTF8;
}

}  // namespace

// Locales that no ordinary machine has installed (setlocale fails), so
// that the name decides; where one is installed after all, its codeset is
// the one its name says, which gives the same.
TEST(MessageEncoding, LocaleNotInstalledDecidedByName) {
  const std::vector<locale_row> rows = {
    { "ja_JP.SJIS", { "LC_ALL=ja_JP.SJIS" }, ENCODING_SHIFT_JIS },
    { "ja_JP.sjis", { "LC_ALL=ja_JP.sjis" }, ENCODING_SHIFT_JIS },
    { "ja_JP.Shift_JIS", { "LC_ALL=ja_JP.Shift_JIS" }, ENCODING_SHIFT_JIS },
    { "ja_JP.SHIFT-JIS", { "LC_ALL=ja_JP.SHIFT-JIS" }, ENCODING_SHIFT_JIS },
    { "ja_JP.PCK", { "LC_ALL=ja_JP.PCK" }, ENCODING_SHIFT_JIS },
    { "ja_JP.CP932", { "LC_ALL=ja_JP.CP932" }, ENCODING_SHIFT_JIS },
    { "ja_JP.cp932", { "LC_ALL=ja_JP.cp932" }, ENCODING_SHIFT_JIS },
    { "ja_JP.eucJP", { "LC_ALL=ja_JP.eucJP" }, ENCODING_EUC_JP },
    { "ja_JP.EUC-JP", { "LC_ALL=ja_JP.EUC-JP" }, ENCODING_EUC_JP },
    { "ja_JP.eucjp", { "LC_ALL=ja_JP.eucjp" }, ENCODING_EUC_JP },
    { "xx_YY.UTF-8",
      { "LC_ALL=xx_YY.UTF-8" },
      ENCODING_UTF8,
      LANGUAGE_ENGLISH },
    { "xx_YY.utf8", { "LC_ALL=xx_YY.utf8" }, ENCODING_UTF8, LANGUAGE_ENGLISH },
    { "ja_JP.UTF-8", { "LC_ALL=ja_JP.UTF-8" }, ENCODING_UTF8 },
    { "ja_JP", { "LC_ALL=ja_JP" }, ENCODING_UTF8 },
    { "ja_KX", { "LC_ALL=ja_KX" }, ENCODING_UTF8 },
    { "en_US", { "LC_ALL=en_US" }, ENCODING_UTF8, LANGUAGE_ENGLISH },
    { "garbage", { "LC_ALL=garbage" }, ENCODING_UTF8, LANGUAGE_ENGLISH },
  };
  for (const locale_row& row : rows) {
    check_row(row);
  }
}

// The variables in the order setlocale reads them: LC_ALL, LC_CTYPE,
// LANG, an empty one as if unset; the first set one names the locale,
// which is judged by its codeset when installed and by its name when not.
TEST(MessageEncoding, LcAllThenLcCtypeThenLang) {
  const std::vector<locale_row> rows = {
    { "LC_CTYPE before LANG",
      { "LC_ALL=", "LC_CTYPE=ja_JP.SJIS", "LANG=C.UTF-8" },
      ENCODING_SHIFT_JIS },
    { "LANG alone", { "LC_ALL=", "LANG=ja_JP.eucJP" }, ENCODING_EUC_JP },
    { "an empty LC_CTYPE",
      { "LC_ALL=", "LC_CTYPE=", "LANG=ja_JP.PCK" },
      ENCODING_SHIFT_JIS },
    { "LC_ALL before the others",
      { "LC_ALL=ja_JP.eucJP", "LC_CTYPE=ja_JP.SJIS", "LANG=ja_JP.SJIS" },
      ENCODING_EUC_JP },
    { "an installed LC_CTYPE",
      { "LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=ja_JP.SJIS" },
      ENCODING_UTF8 },
    { "LC_CTYPE=C.UTF-8, LANG=C",
      { "LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C" },
      ENCODING_UTF8 },
    { "LANG=xx.UTF-8",
      { "LC_ALL=", "LANG=xx.UTF-8" },
      ENCODING_UTF8,
      LANGUAGE_ENGLISH },
    { "LANG=C", { "LC_ALL=", "LANG=C" }, ENCODING_UTF8 },
    { "none set", { "LC_ALL=" }, ENCODING_UTF8 },
  };
  for (const locale_row& row : rows) {
    check_row(row);
  }
}

// Every locale the machine has (C, POSIX and C.UTF-8 at least), expected
// by the codeset that `locale charmap` gives it.
TEST(MessageEncoding, InstalledLocalesByTheirCodeset) {
  FILE* pipe = popen("locale -a 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> locales;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string name = buffer;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
      name.pop_back();
    }
    if (!name.empty()) {
      locales.push_back(name);
    }
  }
  pclose(pipe);
  for (const char* always : { "C", "POSIX", "C.UTF-8" }) {
    if (std::find(locales.begin(), locales.end(), always) == locales.end()) {
      locales.push_back(always);
    }
  }
  for (const std::string& locale : locales) {
    const std::string charmap = charmap_of(locale);
    check_row({ locale + " (" + charmap + ")",
                { "LC_ALL=" + locale },
                encoding_of_charmap(charmap),
                language_of_name(locale) });
  }
}

// Japanese locales built for the test (localedef into a folder that
// LOCPATH names): the codeset decides, also where the name says nothing
// of it (ja_KX, ja_KY) or names another one (ja_KZ@sjis, UTF-8).
TEST(MessageEncoding, JapaneseLocalesByTheirCodeset) {
  char dir_template[] = "/tmp/kurvex-locale-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  struct built {
    const char* name;
    const char* charmap;
    message_encoding expected;
  };
  const built locales[] = {
    { "ja_JP.SJIS", "SHIFT_JIS", ENCODING_SHIFT_JIS },
    { "ja_KX", "SHIFT_JIS", ENCODING_SHIFT_JIS },
    { "ja_JP.eucJP", "EUC-JP", ENCODING_EUC_JP },
    { "ja_KY", "EUC-JP", ENCODING_EUC_JP },
    { "ja_JP.UTF-8", "UTF-8", ENCODING_UTF8 },
    { "ja_KZ@sjis", "UTF-8", ENCODING_UTF8 },
  };
  std::string skipped;
  for (const built& locale : locales) {
    // SHIFT_JIS is not ASCII at 0x5C and 0x7E (yen sign, overline), which
    // localedef warns of.
    const std::string command = std::string("localedef -i ja_JP -f ") +
                                locale.charmap + " --no-warnings=ascii " + dir +
                                "/" + locale.name + " >/dev/null 2>&1";
    std::system(command.c_str());
    // Installed as asked, by the system's own account.
    if (charmap_of(locale.name, dir) != locale.charmap) {
      skipped += std::string(" ") + locale.name;
      continue;
    }
    check_row({ std::string(locale.name) + " (" + locale.charmap + ", built)",
                { "LC_ALL=" + std::string(locale.name) },
                locale.expected },
              { "LOCPATH=" + dir });
  }
  remove_tree(dir);
  if (!skipped.empty()) {
    GTEST_SKIP() << "localedef (or the ja_JP source, or a charmap) is "
                    "missing here; not built:"
                 << skipped;
  }
}

TEST(MessageEncoding, CommaLocaleStillReadsPoint) {
  // A locale whose decimal point is a comma, built into a private folder.
  char dir_template[] = "/tmp/kurvex-locale-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string command = "localedef -i de_DE -f UTF-8 " + dir +
                              "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::system(("rm -rf " + dir).c_str());
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  }
  e2e_case c = { .name = "Comma", .args = { "X*2.5;0;1;0.5", "OUT.DAT" },
                 .file = line("0.0000000000e+00", "0.0000000000e+00") +
                         line("5.0000000000e-01", "1.2500000000e+00") +
                         line("1.0000000000e+00", "2.5000000000e+00"),
                 .env = { "LOCPATH=" + dir } };
  check_case(c, "de_DE.UTF-8", ENCODING_UTF8);
  c = NO_FORMULA;
  c.env = { "LOCPATH=" + dir };
  check_case(c, "de_DE.UTF-8", ENCODING_UTF8);
  std::system(("rm -rf " + dir).c_str());
}

// --- the language of the messages

// The language a locale name asks for: "ja" at its start, the C locale or
// no name for Japanese, any other name for English (installed or not).
TEST(MessageLanguage, LocaleNames) {
  struct row {
    const char* name;
    message_language expected;
  };
  // clang-format off
  const row rows[] = {
    { nullptr,              LANGUAGE_JAPANESE },
    { "",                   LANGUAGE_JAPANESE },
    { "C",                  LANGUAGE_JAPANESE },
    { "C.UTF-8",            LANGUAGE_JAPANESE },
    { "C.utf8",             LANGUAGE_JAPANESE },
    { "POSIX",              LANGUAGE_JAPANESE },
    { "POSIX@euro",         LANGUAGE_JAPANESE },
    { "ja",                 LANGUAGE_JAPANESE },
    { "ja_JP",              LANGUAGE_JAPANESE },
    { "ja_JP.UTF-8",        LANGUAGE_JAPANESE },
    { "ja_JP.SJIS",         LANGUAGE_JAPANESE },
    { "ja_JP.eucJP",        LANGUAGE_JAPANESE },
    { "japanese",           LANGUAGE_JAPANESE },
    { "en_US.UTF-8",        LANGUAGE_ENGLISH },
    { "en_GB",              LANGUAGE_ENGLISH },
    { "de_DE.UTF-8",        LANGUAGE_ENGLISH },
    { "fr_FR",              LANGUAGE_ENGLISH },
    { "zh_CN.GB18030",      LANGUAGE_ENGLISH },
    { "CA",                 LANGUAGE_ENGLISH },  // not the C locale
    { "Cx.UTF-8",           LANGUAGE_ENGLISH },
    { "POSIXLY",            LANGUAGE_ENGLISH },
    { "j",                  LANGUAGE_ENGLISH },
    { "JA_JP",              LANGUAGE_ENGLISH },  // "ja" is lower case
    { "garbage",            LANGUAGE_ENGLISH },
  };
  // clang-format on
  for (const row& r : rows) {
    EXPECT_EQ(locale_language(r.name), r.expected)
        << (r.name == nullptr ? "(none)" : r.name);
  }
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// names the language; LC_CTYPE and the other categories do not count.
TEST(MessageLanguage, FirstSetOfLcAllLcMessagesLang) {
  struct row {
    const char* lc_all;  // nullptr: unset
    const char* lc_messages;
    const char* lang;
    const char* lc_ctype;
    message_language expected;
  };
  // clang-format off
  const row rows[] = {
    { nullptr,       nullptr,       nullptr,       nullptr,       LANGUAGE_JAPANESE },
    { "",            "",            "",            "",            LANGUAGE_JAPANESE },
    { nullptr,       nullptr,       nullptr,       "en_US.UTF-8", LANGUAGE_JAPANESE },
    { nullptr,       nullptr,       "en_US.UTF-8", nullptr,       LANGUAGE_ENGLISH },
    { nullptr,       nullptr,       "ja_JP.UTF-8", "en_US.UTF-8", LANGUAGE_JAPANESE },
    { nullptr,       "de_DE.UTF-8", "ja_JP.UTF-8", nullptr,       LANGUAGE_ENGLISH },
    { nullptr,       "ja_JP.SJIS",  "en_US.UTF-8", nullptr,       LANGUAGE_JAPANESE },
    { nullptr,       "C",           "en_US.UTF-8", nullptr,       LANGUAGE_JAPANESE },
    { "",            "",            "fr_FR",       nullptr,       LANGUAGE_ENGLISH },
    { "",            "fr_FR",       "",            nullptr,       LANGUAGE_ENGLISH },
    { "en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", nullptr,       LANGUAGE_ENGLISH },
    { "ja_JP.eucJP", "en_US.UTF-8", "en_US.UTF-8", nullptr,       LANGUAGE_JAPANESE },
    { "C.UTF-8",     "en_US.UTF-8", "en_US.UTF-8", nullptr,       LANGUAGE_JAPANESE },
    { "POSIX",       "fr_FR",       nullptr,       nullptr,       LANGUAGE_JAPANESE },
  };
  // clang-format on
  const char* const names[] = { "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE" };
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value == nullptr ? std::nullopt
                                     : std::optional<std::string>(value));
  }
  for (const row& r : rows) {
    const char* values[] = { r.lc_all, r.lc_messages, r.lang, r.lc_ctype };
    std::string shown;
    for (int i = 0; i < 4; ++i) {
      if (values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], values[i], 1);
        shown += std::string(" ") + names[i] + "=" + values[i];
      }
    }
    EXPECT_EQ(user_message_language(), r.expected) << shown;
  }
  for (int i = 0; i < 4; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

// Both programs end to end: the language by LC_ALL, LC_MESSAGES and LANG,
// the encoding by LC_ALL, LC_CTYPE and LANG, each on its own.
TEST(MessageLanguage, ChosenApartFromTheEncoding) {
  const std::vector<locale_row> rows = {
    { "English, LANG",
      { "LANG=en_US.UTF-8" },
      ENCODING_UTF8,
      LANGUAGE_ENGLISH },
    { "English in a Shift-JIS codeset",
      { "LC_CTYPE=ja_JP.SJIS", "LC_MESSAGES=en_US.UTF-8" },
      ENCODING_SHIFT_JIS,
      LANGUAGE_ENGLISH },
    { "Japanese messages, an English LANG",
      { "LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8" },
      ENCODING_UTF8 },
    { "Japanese in EUC-JP, LC_MESSAGES=C",
      { "LC_MESSAGES=C", "LANG=ja_JP.eucJP" },
      ENCODING_EUC_JP },
    { "an English LC_CTYPE does not count",
      { "LC_CTYPE=en_US.UTF-8" },
      ENCODING_UTF8 },
    { "LC_ALL before LC_MESSAGES",
      { "LC_ALL=fr_FR", "LC_MESSAGES=ja_JP.UTF-8" },
      ENCODING_UTF8,
      LANGUAGE_ENGLISH },
  };
  for (const locale_row& row : rows) {
    check_row(row);
  }
}

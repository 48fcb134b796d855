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
  program_run kurvex =
      run_program({ kurvex_path(), "X;0;1;0", "OUT.DAT" }, env, work);
  EXPECT_EQ(kurvex.status, 255);
  EXPECT_TRUE(same_bytes("kurvex's standard output",
                         in_encoding("ｘの増分が０です\r\n", row.expected),
                         kurvex.out));
  EXPECT_EQ(kurvex.err, "");
  program_run zep = run_program({ ZEP_PATH, "ない.dat" }, env, work);
  EXPECT_EQ(zep.status, 255);
  EXPECT_EQ(zep.out, "");
  // The name is echoed as received: UTF-8 bytes here, whatever the
  // encoding of the message.
  EXPECT_TRUE(
      same_bytes("zep's standard error",
                 in_encoding("データファイルが開けません\n", row.expected) +
                     "    ない.dat\n",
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
    { "xx_YY.UTF-8", { "LC_ALL=xx_YY.UTF-8" }, ENCODING_UTF8 },
    { "xx_YY.utf8", { "LC_ALL=xx_YY.utf8" }, ENCODING_UTF8 },
    { "ja_JP.UTF-8", { "LC_ALL=ja_JP.UTF-8" }, ENCODING_UTF8 },
    { "ja_JP", { "LC_ALL=ja_JP" }, ENCODING_UTF8 },
    { "ja_KX", { "LC_ALL=ja_KX" }, ENCODING_UTF8 },
    { "en_US", { "LC_ALL=en_US" }, ENCODING_UTF8 },
    { "garbage", { "LC_ALL=garbage" }, ENCODING_UTF8 },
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
    { "LANG=xx.UTF-8", { "LC_ALL=", "LANG=xx.UTF-8" }, ENCODING_UTF8 },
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
                encoding_of_charmap(charmap) });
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

// Message encoding by locale, and numbers read with '.' in every locale.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/harness.h"

namespace {

const e2e_case NO_FORMULA = { .name = "NoFormula", .args = { ";0;1;1", "OUT.DAT" },
                              .out = { ja("数式がありません\r\n") }, .status = 255 };

}  // namespace

TEST(MessageEncoding, LocaleNotInstalledDecidedByName) {
  // None of these is installed here, so setlocale fails and the name rules.
  for (const char* locale : { "ja_JP.UTF-8", "xx_YY.utf8", "ja_JP.SJIS",
                              "ja_JP", "POSIX" }) {
    SCOPED_TRACE(locale);
    check_case(NO_FORMULA, locale);
  }
}

TEST(MessageEncoding, LcCtypeAndLangWhenLcAllIsUnset) {
  e2e_case c = NO_FORMULA;
  c.env = { "LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C" };
  check_case(c, "UTF-8 by LC_CTYPE");
  c.env = { "LC_ALL=", "LANG=xx.UTF-8" };
  check_case(c, "UTF-8 by LANG");
  c.env = { "LC_ALL=", "LANG=C" };
  check_case(c, "C");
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
  check_case(c, "de_DE.UTF-8");
  c = NO_FORMULA;
  c.env = { "LOCPATH=" + dir };
  check_case(c, "de_DE.UTF-8");
  std::system(("rm -rf " + dir).c_str());
}

// The Windows launch command: how each data file name is written after
// "ZEP -L" so that cmd passes it to ZEP unchanged as one argument (cmd
// keeps everything inside double quotes but %VAR%; ZEP's C library takes
// the quotes away again and reads \" as a quote).
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"

TEST(WindowsLaunchCommand, NamesAsCmdPassesThem) {
  struct row {
    std::string name;
    std::string command;
  };
  // clang-format off
  const row ROWS[] = {
    { "OUT.DAT", "ZEP -LOUT.DAT" },
    { "C:\\data\\out.dat", "ZEP -LC:\\data\\out.dat" },
    { "dir/a_b-c+d,e=f;g@h.dat", "ZEP -Ldir/a_b-c+d,e=f;g@h.dat" },
    { "my file.dat", "ZEP -L\"my file.dat\"" },
    { "a&b|c<d>e^f(g)", "ZEP -L\"a&b|c<d>e^f(g)\"" },
    { "", "ZEP -L\"\"" },
    { "50%", "ZEP -L\"50\"%\"\"" },
    { "a%PATH%b", "ZEP -L\"a\"%\"PATH\"%\"b\"" },
    // Backslashes before a quote the command adds are doubled.
    { "dir name\\", "ZEP -L\"dir name\\\\\"" },
    { "a\\%b", "ZEP -L\"a\\\\\"%\"b\"" },
    { "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.dat", "ZEP -L\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.dat" },
  };
  // clang-format on
  static char command[1024];
  for (const row& r : ROWS) {
    std::size_t length = 0;
    ASSERT_EQ(build_launch_command(r.name.c_str(), command, sizeof command,
                                   &length),
              COMMAND_BUILT)
        << r.name;
    EXPECT_EQ(std::string(command, length), r.command) << r.name;
  }
}

TEST(WindowsLaunchCommand, RefusesWhatCmdWouldChange) {
  static char command[1024];
  for (const char* name : { "a!b", "!PATH!", "tab\there" }) {
    std::size_t length = 0;
    EXPECT_EQ(build_launch_command(name, command, sizeof command, &length),
              COMMAND_NAME_UNSAFE)
        << name;
  }
  char small[8];
  std::size_t length = 0;
  EXPECT_EQ(build_launch_command("OUT.DAT", small, sizeof small, &length),
            COMMAND_TOO_LONG);
}

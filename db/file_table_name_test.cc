/*
 * Checks how names are put together, first with rows of input and expected result, then at the
 * host's length limits. NameBuild runs on a table the fixture has already built; it reads that
 * table's current drive, sets its last error on refusal and opens no file. The destination string
 * is looked at after a refusal too, since a refused name must leave it as it was.
 */
#include <gtest/gtest.h>

#include "db/file_table.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

constexpr std::size_t kMaxPath = 4095;

class FileTableNameTest : public FileTableTestBase {};

TEST_F(FileTableNameTest, BuildsNames) {
  struct Case {
    const char* prefix;
    const char* ext;
    std::string name;
    // Counts the bytes of the name that are used: CUSTNAMEXYZ with 8 is cut to CUSTNAME before
    // blanks are trimmed and the extension added.
    int length;
    const char* built;
  };
  const Case kCases[] = {
      {"", ".DBF", "cust", 4, "CUST.DBF"},
      {"C:\\DATA\\", ".DBF", "cust      ", 10, "C:\\DATA\\CUST.DBF"},  // blanks trimmed
      {"C:\\DATA\\", ".DBF", "sub\\cust", 8, "SUB\\CUST.DBF"},         // has a path: no prefix
      {"C:\\DATA\\", ".DBF", "d:cust", 6, "D:CUST.DBF"},
      {"", ".DBF", "cust.old", 8, "CUST.OLD"},
      {"", ".NDX", "CUSTNAMEXYZ", 8, "CUSTNAME.NDX"},  // at most `length` bytes
      {"", "", "plain", 5, "PLAIN"},
      {"", ".DBF", "my.dir\\cust", 11, "MY.DIR\\CUST.DBF"},
      {"", ".DBF", "\\data\\x", 7, "C:\\DATA\\X.DBF"},
      {"", ".TXT", "/data/x", 7, "C:DATA\\X.TXT"},  // a leading '/' or ':' gives way
      {"", "", ":x.txt", 6, "C:X.TXT"},
      {"", "", "d:/a:b/c.txt", 12, "D:\\A\\B\\C.TXT"},
      {"", ".DBF", "m\xFCller", 6, "M\xFCLLER.DBF"},  // only ASCII letters change
      {"c:\\a.very.long.directory.name.that.dos.never.allowed.here\\", ".DBF", "x", 1,
       "C:\\A.VERY.LONG.DIRECTORY.NAME.THAT.DOS.NEVER.ALLOWED.HERE\\X.DBF"},
  };
  for (const Case& c : kCases) {
    std::string dest = "unchanged";
    EXPECT_EQ(table_.NameBuild(dest, c.prefix, c.ext, c.name, c.length), 0) << c.name;
    EXPECT_EQ(dest, c.built) << c.name;
  }
}

TEST_F(FileTableNameTest, CurrentDriveSetting) {
  table_.set_current_drive("D:");
  std::string dest;
  ASSERT_EQ(table_.NameBuild(dest, "", ".DBF", "\\x", 2), 0);
  EXPECT_EQ(dest, "D:\\X.DBF");
}

TEST_F(FileTableNameTest, HostLengthLimits) {
  std::string dest;
  const std::string name251(251, 'a');
  ASSERT_EQ(table_.NameBuild(dest, "", ".DBF", name251, 251), 0);  // 255 bytes
  EXPECT_EQ(dest.size(), 255u);

  dest = "unchanged";
  // With .DBF this makes a component of 256 bytes, one over the limit, though the whole name is
  // far below 4095.
  const std::string name252(252, 'a');
  EXPECT_EQ(table_.NameBuild(dest, "", ".DBF", name252, 252), 84);
  EXPECT_EQ(table_.last_error(), 84);
  EXPECT_EQ(dest, "unchanged");

  std::string dir;  // 16 components of 254 bytes and their separators: 4080 bytes
  // A round adds 254 + 1 = 255 bytes and no component is too long, so only the total length can
  // cause the refusal below.
  for (int i = 0; i < 16; ++i) dir.append(254, 'd').push_back('\\');
  EXPECT_EQ(table_.NameBuild(dest, dir, ".DBF", "abcdefghijkl", 12), 84);  // 4096 bytes
  EXPECT_EQ(table_.NameBuild(dest, dir, ".DB", "abcdefghijkl", 12), 0);    // 4095: fits
  EXPECT_EQ(dest.size(), kMaxPath);
}

}  // namespace
}  // namespace kr::db

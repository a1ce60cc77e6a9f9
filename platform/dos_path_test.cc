/*
 * Checks DOS name resolution, mostly against an in-memory tree that the fixture builds anew for
 * each test. The tests set drive roots and current directories, then compare host paths through a
 * helper that turns errors into text. A final test repeats the case-insensitive lookup on a real
 * temporary directory, where the host's own file system supplies the listings.
 */
#include "platform/dos_path.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"
#include "platform/posix_file_system.h"
#include "platform/test_temp_dir.h"

namespace kr::platform {
namespace {

// The tree mixes lower-case and mixed-case names, so an upper-case DOS name resolves correctly
// only if the spelling on disk is taken over.
class DosPathsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs_.CreateDirectory("/data").ok());
    ASSERT_TRUE(fs_.CreateDirectory("/data/Sub").ok());
    ASSERT_TRUE(fs_.WriteFile("/data/customer.dbf", "").ok());
    ASSERT_TRUE(fs_.WriteFile("/data/Sub/Notes.txt", "").ok());
    ASSERT_TRUE(fs_.CreateDirectory("/mnt").ok());
    ASSERT_TRUE(fs_.CreateDirectory("/mnt/d").ok());
    ASSERT_TRUE(fs_.WriteFile("/mnt/d/report.frm", "").ok());
  }
  // Gives the host path, or the error number in angle brackets such as "<84>", so one string
  // comparison covers success and failure.
  std::string Host(std::string_view dos) {
    auto r = paths_.ToHost(dos);
    if (r.ok()) return r.value();
    std::string code = std::to_string(r.status().code());  // "<84>"
    code.insert(code.begin(), '<');
    code.push_back('>');
    return code;
  }

  MemoryFileSystem fs_;
  // Declared after fs_ because it keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  DosPaths paths_{fs_};
};

TEST_F(DosPathsTest, MapsNamesToHostPaths) {
  // Lower-case letter and trailing slash are deliberate: the mapping must serve "D:" names and
  // yield "/mnt/d/report.frm" without a doubled slash.
  paths_.SetDriveRoot('d', "/mnt/d/");
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case kCases[] = {
      {"C:\\DATA\\CUSTOMER.DBF", "/data/customer.dbf"},  // case-insensitive lookup
      {"c:/data/SUB/notes.TXT", "/data/Sub/Notes.txt"},  // either separator, either case
      {"\\DATA\\NEW.DBF", "/data/NEW.DBF"},              // a new name keeps its spelling
      {"\\NODIR\\X\\Y.DBF", "/NODIR/X/Y.DBF"},           // so do missing directories
      {"\\DATA\\.\\SUB\\..\\CUSTOMER.DBF", "/data/customer.dbf"},
      {"\\..\\..\\DATA", "/data"},  // ".." stops at the root
      {"D:\\REPORT.FRM", "/mnt/d/report.frm"},
      {"D:REPORT.FRM", "/mnt/d/report.frm"},  // drive-relative, at its root
      {"C:\\DATA\\", "/data"},
      {"\\", "/"},
      {"E:\\X", "<10>"},  // no root for E:
  };
  for (const Case& c : kCases) EXPECT_EQ(Host(c.dos), c.host) << c.dos;
}

TEST_F(DosPathsTest, ExactMatchWinsOverCaseVariants) {
  // With the fixture's customer.dbf there are now three spellings that differ only in case.
  ASSERT_TRUE(fs_.WriteFile("/data/CUSTOMER.DBF", "").ok());
  ASSERT_TRUE(fs_.WriteFile("/data/Customer.dbf", "").ok());
  EXPECT_EQ(Host("\\DATA\\CUSTOMER.DBF"), "/data/CUSTOMER.DBF");
  EXPECT_EQ(Host("\\DATA\\customer.dbf"), "/data/customer.dbf");
  EXPECT_EQ(Host("\\DATA\\CUSTOMER.dbf"), "/data/CUSTOMER.DBF");  // first in byte order
}

TEST_F(DosPathsTest, RelativeNamesUseTheCurrentDirectory) {
  ASSERT_TRUE(paths_.ChangeDirectory("\\DATA\\SUB").ok());
  // The directory is reported as spelt on disk, not as typed in the call above.
  EXPECT_EQ(paths_.CurrentDirectory('C'), "\\data\\Sub");
  EXPECT_EQ(Host("NOTES.TXT"), "/data/Sub/Notes.txt");
  EXPECT_EQ(Host("..\\CUSTOMER.DBF"), "/data/customer.dbf");
  EXPECT_EQ(Host("C:NOTES.TXT"), "/data/Sub/Notes.txt");
  EXPECT_EQ(Host("\\DATA"), "/data");  // a leading backslash starts at the root

  EXPECT_EQ(paths_.ChangeDirectory("\\NOWHERE").code(), 79);
  EXPECT_EQ(paths_.ChangeDirectory("\\DATA\\CUSTOMER.DBF").code(), 79);  // not a directory
  // Neither failed change may have touched the directory set before.
  EXPECT_EQ(paths_.CurrentDirectory('C'), "\\data\\Sub");

  paths_.SetDriveRoot('D', "/mnt/d");
  // A refused drive must leave C: current; the lower-case letter accepted next is reported back in
  // upper case.
  EXPECT_EQ(paths_.SetCurrentDrive('e').code(), 10);
  ASSERT_TRUE(paths_.SetCurrentDrive('d').ok());
  EXPECT_EQ(paths_.current_drive(), 'D');
  EXPECT_EQ(Host("REPORT.FRM"), "/mnt/d/report.frm");
  EXPECT_EQ(Host("C:NOTES.TXT"), "/data/Sub/Notes.txt");  // C: keeps its own directory
}

TEST_F(DosPathsTest, LengthLimits) {
  const std::string longest(kMaxComponentBytes, 'A');
  // One separator and 255 bytes sit exactly at the component limit; one more byte must be refused.
  const std::string dos = '\\' + longest;
  EXPECT_EQ(Host(dos), '/' + longest);
  EXPECT_EQ(Host(dos + 'B'), "<84>");

  std::string path;  // 16 components of 255 bytes: 4096 bytes with the slashes
  for (int i = 0; i < 16; ++i) path += dos;
  EXPECT_EQ(Host(path), "<84>");
  // Cutting one byte shortens the last component to 254. On drive C each backslash becomes one
  // slash, so the host path is also 4095 bytes long.
  path.resize(kMaxPathBytes);  // exactly at the limit
  EXPECT_EQ(Host(path).size(), kMaxPathBytes);
}

// Uses PosixFileSystem so that the exact-name checks and listings come from real directories.
TEST(DosPathsPosixTest, FindsHostFilesWithoutRegardToCase) {
  TestTempDir temp;
  ASSERT_FALSE(temp.path().empty());
  PosixFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory(temp.path() + "/Data").ok());
  ASSERT_TRUE(fs.Create(temp.path() + "/Data/customer.dbf").ok());
  DosPaths paths(fs);
  paths.SetDriveRoot('G', temp.path());
  auto host = paths.ToHost("G:\\DATA\\CUSTOMER.DBF");
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host.value(), temp.path() + "/Data/customer.dbf");
  EXPECT_TRUE(fs.Exists(host.value()));

  // The existing directory takes its disk spelling "Data", while the new file keeps "NEW.DBF" as
  // given.
  auto fresh = paths.ToHost("g:/data/NEW.DBF");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh.value(), temp.path() + "/Data/NEW.DBF");

  // The default C: root is the host root.
  auto rooted = paths.ToHost("C:" + temp.path() + "\\DATA");
  ASSERT_TRUE(rooted.ok());
  EXPECT_EQ(rooted.value(), temp.path() + "/Data");
}

}  // namespace
}  // namespace kr::platform

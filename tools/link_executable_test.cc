#include "tools/link_executable.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kr::link {
namespace {

namespace fs = std::filesystem;

TEST(LinkExecutable, OverlayNames) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"ORDERS.KVO", true},
      {"orders", true},
      {"A_B-C$1.KVO", true},
      {"ABCDEFGHIJKLMNOPQRST.KVO", true},    // 24 bytes
      {"ABCDEFGHIJKLMNOPQRSTU.KVO", false},  // 25
      {"", false},
      {".hidden", false},  // a leading '.' would read as "not linked"
      {"apps/orders.kvo", false},
      {"..\\orders", false},
      {"C:ORDERS", false},
      {"my orders", false},
      {"ord;rm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckOverlayName(c.name).empty(), c.ok) << c.name;
}

// A program with one name area: the 9 marker bytes padded with 16 zeros to kNameRoom, between the
// given head and tail.
std::string Image(std::string_view before, std::string_view after) {
  std::string area(kNameMarker);
  area.resize(kNameRoom, '\0');
  return std::string(before) + area + std::string(after);
}

TEST(LinkExecutable, WritesOnlyTheNameArea) {
  // The literal is split because E and F are hex digits and would otherwise be read as part of the
  // \x7f escape.
  std::string image = Image("HEAD\x7f" "ELF", "TAIL");
  std::string original = image;
  std::string why;
  ASSERT_TRUE(LinkImage(image, "ORDERS.KVO", &why)) << why;
  ASSERT_EQ(image.size(), original.size());
  std::size_t at = original.find(kNameMarker);
  EXPECT_EQ(image.substr(0, at), original.substr(0, at));
  // The explicit length of 11 keeps the closing zero, which a plain literal conversion would drop.
  EXPECT_EQ(image.substr(at, 11), std::string("ORDERS.KVO\0", 11));
  EXPECT_EQ(image.substr(at + kNameRoom), "TAIL");
}

TEST(LinkExecutable, RefusesImagesWithoutOneArea) {
  std::string why;
  std::string none = "no area here";
  EXPECT_FALSE(LinkImage(none, "A", &why));
  std::string twice = Image("", "") + Image("", "");
  EXPECT_FALSE(LinkImage(twice, "A", &why));
  EXPECT_NE(why.find("more than once"), std::string::npos);
  // The marker alone is 9 bytes long, so it is found once but the 25-byte area runs past the end.
  std::string cut(kNameMarker);
  EXPECT_FALSE(LinkImage(cut, "A", &why));
}

class LinkRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    dir_ = fs::temp_directory_path() /
           ("kr_link_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const fs::path& p, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are on disk when Write
    // returns.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Both streams are emptied first, so they hold the messages of the latest run only. dir_ serves
  // as the program's own directory, which makes dir_/tamrel the default program.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunTamrelLink(args, dir_.string(), out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(LinkRun, CopiesTheProgramWithItsModeAndTheName) {
  fs::path runtime = dir_ / "tamrel";
  Write(runtime, Image("prog", "rest"));
  // This is mode 0750, unlike the 0755 used when the mode cannot be read, so equal permissions
  // below mean that the mode was copied.
  fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::path output = dir_ / "orders";
  ASSERT_EQ(Run({"ORDERS.KVO", output.string()}), 0) << err_.str();
  std::string got = Read(output);
  std::string want = Image("prog", "rest");
  std::string why;
  ASSERT_TRUE(LinkImage(want, "ORDERS.KVO", &why));
  EXPECT_EQ(got, want);
  EXPECT_EQ(fs::status(output).permissions(), fs::status(runtime).permissions());
  // Only the output and the program are left: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(LinkRun, ErrorsLeaveTheOutputAlone) {
  fs::path output = dir_ / "orders";
  Write(output, "old");
  fs::path plain = dir_ / "plain";
  Write(plain, "a program without an area");
  EXPECT_EQ(Run({"--runtime", plain.string(), "ORDERS", output.string()}), 1);
  EXPECT_NE(err_.str().find("no overlay name area"), std::string::npos);
  EXPECT_EQ(Run({"--runtime", (dir_ / "missing").string(), "ORDERS", output.string()}), 1);
  // The name is refused before the program is read, so the missing area in plain plays no part.
  EXPECT_EQ(Run({"--runtime", plain.string(), "../ORDERS", output.string()}), 1);
  EXPECT_EQ(Read(output), "old");
  EXPECT_EQ(Run({"--runtime", plain.string(), "ORDERS", plain.string()}), 1);  // itself
  EXPECT_EQ(Run({"ORDERS"}), 2);
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("Usage: tamrel-link"), std::string::npos);
}

}  // namespace
}  // namespace kr::link

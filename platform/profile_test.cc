/*
 * Checks the profile parser, its loader and the choice of path. Parse is given its text directly:
 * one sample that must be accepted and then searched, and a table of texts that must each be
 * refused with a fitting message. The loader runs on a MemoryFileSystem, while the path test
 * changes the process's environment and puts it back.
 */
#include "platform/profile.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "platform/memory_file_system.h"

namespace kr::platform {
namespace {

constexpr std::string_view kSample =
    "; settings of the host\r\n"
    "orphan=never found\r\n"
    "[Intl]\r\n"
    "  sCountry = United Kingdom  \r\n"
    "iDate=1\r\n"
    "sCountry=Second entry\r\n"
    "Empty=\r\n"
    "\r\n"
    "# another comment\n"
    "[ Windows ]\n"
    "Device=Printer,driver,LPT1:\n"
    "[intl]\n"
    "sLanguage=enu\n";

TEST(ProfileTest, FindsEntriesWithoutRegardToCase) {
  Result<Profile> p = Profile::Parse(kSample, "test");
  ASSERT_TRUE(p.ok()) << p.status().ToString();
  struct Case {
    std::string_view section, key;
    std::optional<std::string> want;
  } cases[] = {
      {"INTL", "SCOUNTRY", "United Kingdom"},  // first entry wins, blanks trimmed
      {"intl", "scountry", "United Kingdom"},
      {"Intl", "iDate", "1"},
      {"intl", "empty", ""},
      {"WINDOWS", "DEVICE", "Printer,driver,LPT1:"},  // only the first '=' splits
      {"INTL", "SLANGUAGE", "enu"},                   // a repeated section continues
      {"INTL", "NOSUCHKEY", std::nullopt},
      {"NOSECTION", "SCOUNTRY", std::nullopt},
      {"", "ORPHAN", std::nullopt},
  };
  // Comparing whole optionals keeps an entry with an empty value ("empty") apart from a missing
  // one ("NOSUCHKEY").
  for (const Case& c : cases) EXPECT_EQ(p->Get(c.section, c.key), c.want) << c.section << ";" << c.key;
}

TEST(ProfileTest, RefusesDamagedText) {
  // The second line has 4 + 1024 bytes, so "key=" carries it over the limit.
  std::string long_line = "[A]\nkey=" + std::string(kProfileMaxLine, 'x') + "\n";
  // The NUL is appended as a char because a C string literal would end at it.
  std::string with_nul = std::string("[A]\nkey=a") + '\0' + "b\n";
  struct Case {
    std::string text;
    std::string_view why;
  } cases[] = {
      {long_line, "line 2: line too long"},
      {with_nul, "line 2: NUL byte"},
      {"[A\nk=v\n", "line 1: section without ']'"},
      {"[  ]\n", "line 1: empty section name"},
      {"[A]\njust words\n", "line 2: not key=value"},
      {"[A]\n =v\n", "line 2: empty key"},
      {std::string(kProfileMaxBytes + 1, '\n'), "larger than"},
  };
  for (const Case& c : cases) {
    Result<Profile> p = Profile::Parse(c.text, "W.INI");
    ASSERT_FALSE(p.ok()) << c.why;
    EXPECT_EQ(p.status().code(), err::kReadFailed);
    EXPECT_NE(p.status().context().find(c.why), std::string::npos) << p.status().context();
    EXPECT_NE(p.status().context().find("W.INI"), std::string::npos);
  }
  // A line of exactly the limit is accepted.
  std::string at_limit = "[A]\nk=" + std::string(kProfileMaxLine - 2, 'y') + "\n";
  // "k=" and 1022 more bytes make 1024, and Parse refuses only what is larger.
  EXPECT_TRUE(Profile::Parse(at_limit, "ok").ok());
}

TEST(ProfileTest, LoadsThroughTheFileSystem) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.WriteFile("/win.ini", kSample).ok());
  Result<Profile> p = LoadProfile(fs, "/win.ini");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->Get("intl", "idate"), "1");

  Result<Profile> missing = LoadProfile(fs, "/none.ini");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->Get("intl", "idate"), std::nullopt);

  ASSERT_TRUE(fs.WriteFile("/big.ini", std::string(kProfileMaxBytes + 10, '\n')).ok());
  // LoadProfile reads at most one byte over the limit, which is enough for Parse to refuse the
  // text for its size.
  EXPECT_EQ(LoadProfile(fs, "/big.ini").status().code(), err::kReadFailed);

  FaultyFileSystem faulty(fs);
  faulty.FailNth(FaultyFileSystem::Op::kRead, 1);
  // A failed read must come back as an error, not as the empty profile that a missing file gives.
  EXPECT_FALSE(LoadProfile(faulty, "/win.ini").ok());
}

TEST(ProfileTest, PathComesFromTheEnvironment) {
  const char* saved_wininini = std::getenv("KORVEL_WININI");
  const char* saved_home = std::getenv("HOME");
  // The values are copied because setenv and unsetenv may invalidate what getenv returned;
  // afterwards the old pointers serve only as "was set" flags. The checks use EXPECT, so a
  // mismatch does not skip the restoring at the end.
  std::string wininini = saved_wininini ? saved_wininini : "", home = saved_home ? saved_home : "";

  ::setenv("KORVEL_WININI", "/etc/special.ini", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(ProfilePath(), "/etc/special.ini");
  ::setenv("KORVEL_WININI", "", 1);
  EXPECT_EQ(ProfilePath(), "/home/u/.config/korvel/win.ini");
  ::unsetenv("KORVEL_WININI");
  ::unsetenv("HOME");
  EXPECT_EQ(ProfilePath(), "");

  // Both variables are unset at this point, so one that was absent at the start stays absent.
  if (saved_wininini) ::setenv("KORVEL_WININI", wininini.c_str(), 1);
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace kr::platform

/*
 * Checks how configuration text becomes field values and complaints, and in what order the places
 * for a system file are tried. The reading tests start from a default Configuration, pass text to
 * ReadConfiguration and compare the fields and the returned messages, so a line that was refused
 * shows as the old value still standing. The lookup test works on an in-memory file system and
 * adds the candidates from the last place tried to the first, so each new file has to win over
 * those already there.
 */
#include "shell/configuration.h"

#include <gtest/gtest.h>

#include "db/file_table.h"
#include "platform/memory_file_system.h"

namespace kr::shell {
namespace {

TEST(Configuration, Lines) {
  struct Case {
    const char* text;
    // A pointer to member lets one table check different fields, but only int ones; the string
    // field editor is checked in WholeFiles instead.
    int Configuration::*field;
    int want;
    const char* complaint;  // "" for none
  } cases[] = {
      {"FILES 30", &Configuration::files, 30, ""},
      {"FILE 30", &Configuration::files, 30, ""},  // an abbreviation of four letters
      {"FIL 30", &Configuration::files, 20, ""},   // too short: passed over silently
      {"FILESX 30", &Configuration::files, 20, "Unrecognized Word FILESX in Config.dat File"},
      {"MEMVAR 10", &Configuration::memvar, 128, "Config.dat MEMVAR :10: out of Range"},
      {"memvar = 256", &Configuration::memvar, 256, ""},
      {"MEMSIZE=32000", &Configuration::memsize, 32000, ""},
      {"MEMSIZE 32001", &Configuration::memsize, 16384, "Config.dat MEMSIZE :32001: out of Range"},
      {"NOMUSIC", &Configuration::nomusic, 1, ""},
      {"IBMFONT 0", &Configuration::ibmfont, 1, ""},  // a switch ignores its value
      {"WTYPE 0x10", &Configuration::wtype, 0, ""},   // reads as 0
      {"WTYPE 32", &Configuration::wtype, 32, ""},
      {"BORDER", &Configuration::wtype, 1, ""},
      {"MAXP 7", &Configuration::maxprocs, 7, ""},  // the first entry beginning with it
      {"DECIMALS 8", &Configuration::decimals, 2, "Config.dat DECIMALS :8: out of Range"},
      {"DECI 0", &Configuration::decimals, 0, ""},
      {"TABSIZE 65537", &Configuration::tabsize, 1, ""},  // 16-bit: 65537 is 1
      {"CONSTANTS 61440", &Configuration::constants, 61440, ""},
      {"CAPTION 255", &Configuration::caption, 255, ""},
      {"\tFILES\t=\t40", &Configuration::files, 40, ""},
      {"* a remark", &Configuration::files, 20, ""},
      {"", &Configuration::files, 20, ""},
      {"PICTBUFFERS 3000", &Configuration::pictbuf, 4000, ""},  // more than 9 letters
  };
  for (const Case& c : cases) {
    // Each row needs its own defaults: "FIL 30" expects 20 and would see the 30 left by the row
    // before it.
    Configuration config;
    std::vector<std::string> complaints = ReadConfiguration(c.text, config);
    EXPECT_EQ(config.*(c.field), c.want) << c.text;
    if (*c.complaint == '\0') {
      EXPECT_TRUE(complaints.empty()) << c.text << ": " << complaints[0];
    } else {
      // Stops the test before complaints[0] is read from an empty vector.
      ASSERT_EQ(complaints.size(), 1u) << c.text;
      EXPECT_EQ(complaints[0], c.complaint);
    }
  }
}

TEST(Configuration, WholeFiles) {
  Configuration config;
  // The hex escape ends at the M because M is no hex digit; a word starting with A to F placed
  // there would become part of the escape. MEMVAR 300 has no line end of its own, only the Ctrl+Z.
  std::vector<std::string> complaints = ReadConfiguration(
      "FILES 30\r\nEDITOR notepad\r\nBOGUS 1\r\nWBEGIN 16909060\r\nMEMVAR 300\x1AMEMSIZE 500\r\n",
      config);
  EXPECT_EQ(config.files, 30);
  EXPECT_EQ(config.editor, "NOTEPAD");
  // The value is above 65535, so this word is not cut to 16 bits as TABSIZE is.
  EXPECT_EQ(config.wbegin, 16909060);
  EXPECT_EQ(config.memvar, 300);
  EXPECT_EQ(config.memsize, 16384);  // after the Ctrl+Z
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_EQ(complaints[0], "Unrecognized Word BOGUS in Config.dat File");

  // A text longer than 39 characters is not kept; a line is cut at 80.
  Configuration texts;
  // The whole line has 49 characters, so it is the limit on the text that applies here and not the
  // cut at 80.
  ReadConfiguration("EDITOR \"" + std::string(40, 'e') + "\"\n", texts);
  EXPECT_EQ(texts.editor, "");
  Configuration cut;
  // 72 spaces and the 8 characters of "FILES 33" make exactly 80, so nothing is lost.
  EXPECT_TRUE(ReadConfiguration(std::string(72, ' ') + "FILES 33\n", cut).empty());
  EXPECT_EQ(cut.files, 33);
  // Cut after the word: no value, so "1", which is out of range.
  complaints = ReadConfiguration(std::string(75, ' ') + "FILES 44\n", cut);
  // The same object is used again, so the 33 shows that a refused value leaves the earlier one and
  // does not bring back the default of 20.
  EXPECT_EQ(cut.files, 33);
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_EQ(complaints[0], "Config.dat FILES :1: out of Range");
}

TEST(Configuration, SystemFileOrder) {
  platform::MemoryFileSystem fs;
  db::FileTable files(fs);
  files.Build(20);
  ASSERT_TRUE(fs.CreateDirectory("/work").ok());
  ASSERT_TRUE(fs.CreateDirectory("/start").ok());
  ASSERT_TRUE(fs.CreateDirectory("/SYSTEM").ok());
  ASSERT_TRUE(files.paths().ChangeDirectory("C:\\WORK").ok());
  EXPECT_EQ(FindSystemFile(files, "config.dat", "C:\\START\\"), "");
  ASSERT_TRUE(fs.Create("/config.dat").ok());
  EXPECT_EQ(FindSystemFile(files, "config.dat", "C:\\START\\"), "\\config.dat");
  ASSERT_TRUE(fs.Create("/start/config.dat").ok());
  EXPECT_EQ(FindSystemFile(files, "config.dat", "C:\\START\\"), "C:\\START\\config.dat");
  ASSERT_TRUE(fs.Create("/SYSTEM/config.dat").ok());
  EXPECT_EQ(FindSystemFile(files, "config.dat", "C:\\START\\"), "\\SYSTEM\\config.dat");
  ASSERT_TRUE(fs.Create("/work/config.dat").ok());
  EXPECT_EQ(FindSystemFile(files, "config.dat", "C:\\START\\"), "config.dat");
  std::string text;
  // The file was created empty, so only the return value tells a successful read from a failed
  // one.
  EXPECT_TRUE(ReadSmallFile(files, "config.dat", &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ReadSmallFile(files, "missing.dat", &text));
}

}  // namespace
}  // namespace kr::shell

/*
 * Tests the parser and the image layout against a generated source that is complete and valid.
 * Each test takes the lines from CompleteLines, changes a few, joins them and parses the result,
 * so a fault can come only from the changed lines. Line n gives error n until something is
 * inserted, which lets the expected line numbers be read off the cases. The layout test parses
 * first, because BuildErrDat needs a complete table.
 */
#include "resources/err_dat_builder.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kr::resources {
namespace {

// Lines "n Text n" for every error number, in order (line n gives error n).
std::vector<std::string> CompleteLines() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 165; ++n) lines.push_back(std::to_string(n) + " Text " + std::to_string(n));
  return lines;
}

// The last line gets an end too, so the joined source has as many line ends as lines.
std::string Join(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string source;
  for (const std::string& line : lines) source += line + end;
  return source;
}

TEST(ParseErrTextsTest, ReadsTextsMarksAndComments) {
  std::vector<std::string> lines = CompleteLines();
  // Index n - 1 holds error n, so these changes must come before the two insertions below shift
  // the indexes.
  lines[11] = "12 [F] Calling overlay cannot be reloaded";
  lines[12] = "13   [F]   Spaced out";
  lines[13] = "14 [F]x is text";
  lines.insert(lines.begin(), "# a comment");
  lines.insert(lines.begin() + 1, "   ");
  ErrTable table;
  ASSERT_EQ(ParseErrTexts(Join(lines, "\r\n"), table), std::nullopt);
  EXPECT_EQ(table[0].text, "Text 1");
  EXPECT_FALSE(table[0].fatal);
  EXPECT_EQ(table[0].line, 3);
  EXPECT_EQ(table[11].text, "Calling overlay cannot be reloaded");
  EXPECT_TRUE(table[11].fatal);
  EXPECT_EQ(table[12].text, "Spaced out");
  EXPECT_TRUE(table[12].fatal);
  EXPECT_EQ(table[13].text, "[F]x is text");
  EXPECT_FALSE(table[13].fatal);
  EXPECT_EQ(table[164].text, "Text 165");
}

// `message` need only be a part of the reported text, so a case can name just the telling words.
struct BadCase {
  int number;  // the line of this error is replaced; 0 appends the line
  std::string line;
  int fault_line;
  std::string message;
};

TEST(ParseErrTextsTest, RefusesBadSourceWithItsLine) {
  const BadCase kCases[] = {
      {0, "12 Again", 166, "error 12 is already given on line 12"},
      {1, "0 Zero", 1, "error number 0 is outside 1-165"},
      {2, "166 Past the end", 2, "error number 166 is outside 1-165"},
      {3, "99999999999999999999 Huge", 3, "is outside 1-165"},
      {4, "4 " + std::string(61, 'x'), 4, "61 characters long, more than 60"},
      {5, "5 Tab\there", 5, "byte 0x09"},
      {6, "6 Caf\xE9", 6, "byte 0xE9"},
      {7, "7 Ends with a period.", 7, "ends in a period"},
      {8, "8 Ends with a blank ", 8, "ends in a blank"},
      {9, "9", 9, "no text after error number 9"},
      {10, "10 [F]", 10, "no text after error number 10"},
      {11, "x11 Text", 11, "expected an error number"},
      {12, "12\tText", 12, "expected a blank after the error number"},
      {57, "# 57 left out", 165, "no text for error 57"},
  };
  for (const BadCase& c : kCases) {
    std::vector<std::string> lines = CompleteLines();
    if (c.number == 0) {
      lines.push_back(c.line);
    } else {
      lines[c.number - 1] = c.line;
    }
    ErrTable table;
    const std::optional<SourceError> fault = ParseErrTexts(Join(lines), table);
    // An ASSERT, since the checks below dereference `fault`; if it fails, the remaining cases are
    // not run.
    ASSERT_TRUE(fault.has_value()) << c.line;
    EXPECT_EQ(fault->line, c.fault_line) << c.line;
    EXPECT_NE(fault->message.find(c.message), std::string::npos)
        << c.line << " gave: " << fault->message;
  }
}

TEST(BuildErrDatTest, LaysOutRecords) {
  std::vector<std::string> lines = CompleteLines();
  lines[11] = "12 [F] Fatal one";
  lines[164] = "165 " + std::string(60, 'z');
  ErrTable table;
  ASSERT_EQ(ParseErrTexts(Join(lines), table), std::nullopt);
  const std::string image = BuildErrDat(table);
  ASSERT_EQ(image.size(), 10328u);
  // 6 characters of text, 55 blanks and the mark make 62; the blanks cover the padding and byte
  // 60. A text of 60 leaves only byte 60 blank.
  EXPECT_EQ(image.substr(62 * 1 + 36, 62), "Text 1" + std::string(55, ' ') + "0");
  EXPECT_EQ(image.substr(62 * 12 + 36, 62), "Fatal one" + std::string(52, ' ') + "1");
  EXPECT_EQ(image.substr(62 * 165 + 36, 62), std::string(60, 'z') + " 0");
  // Checks the kind of characters in the 98 header bytes, not the wording, so the header text can
  // change within letters, blanks and hyphens.
  EXPECT_EQ(image.substr(0, 98).find_first_not_of(
                " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"),
            std::string::npos);
}

}  // namespace
}  // namespace kr::resources

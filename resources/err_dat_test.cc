// Checks the ERR.DAT that the build generated from err_texts.txt, reading it
// as the run time does: record n is the 62 bytes at 62 * n + 36.
#include <cctype>
#include <fstream>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int kLast = 165;

std::string ReadErrDat() {
  std::ifstream in(KR_ERR_DAT_PATH, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string Record(const std::string& dat, int n) { return dat.substr(62 * n + 36, 62); }

// The message as the run time takes it: bytes 0-59, trailing blanks removed.
std::string Text(const std::string& record) {
  const std::string text = record.substr(0, 60);
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The run time's rule: fatal when byte 61 is above '0' or equal to 1.
bool IsFatal(const std::string& record) {
  const unsigned char mark = static_cast<unsigned char>(record[61]);
  return mark > '0' || mark == 1;
}

bool IsPrintable(const std::string& bytes) {
  for (const char c : bytes) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(ErrDatFileTest, EveryRecordIsLaidOut) {
  const std::string dat = ReadErrDat();
  ASSERT_EQ(dat.size(), 62u * 165 + 36 + 62);
  EXPECT_TRUE(IsPrintable(dat.substr(0, 62 + 36)));
  for (int n = 1; n <= kLast; ++n) {
    const std::string record = Record(dat, n);
    const std::string text = Text(record);
    EXPECT_FALSE(text.empty()) << n;
    EXPECT_NE(text.back(), '.') << n;
    EXPECT_TRUE(IsPrintable(record.substr(0, 60))) << n;  // so the padding is blanks
    EXPECT_EQ(record[60], ' ') << n;
    EXPECT_TRUE(record[61] == '0' || record[61] == '1') << n;
  }
}

TEST(ErrDatFileTest, OnlyTheReloadFailureIsFatal) {
  const std::string dat = ReadErrDat();
  ASSERT_EQ(dat.size(), 10328u);
  std::set<int> fatal;
  for (int n = 1; n <= kLast; ++n) {
    if (IsFatal(Record(dat, n))) fatal.insert(n);
  }
  EXPECT_EQ(fatal, std::set<int>{12});
}

TEST(ErrDatFileTest, TextsNameTheirOwnCondition) {
  const std::string dat = ReadErrDat();
  ASSERT_EQ(dat.size(), 10328u);
  const struct {
    int number;
    const char* word;
  } kKeyWords[] = {
      {1, "zero"},       {2, "not found"},   {3, "number"},     {4, "date"},     {9, "memory"},
      {11, "no table"},  {12, "overlay"},    {26, "write"},     {29, "sharing"}, {39, "end"},
      {43, "read"},      {74, "date"},       {79, "not found"}, {82, "index"},   {83, "position"},
      {118, "too long"}, {133, "procedure"}, {160, "slot"},     {57, "57"},
  };
  for (const auto& k : kKeyWords) {
    EXPECT_NE(Lower(Text(Record(dat, k.number))).find(k.word), std::string::npos)
        << k.number << ": " << Text(Record(dat, k.number));
  }
  // A text that names an error number names its own.
  for (int n = 1; n <= kLast; ++n) {
    const std::string text = Text(Record(dat, n));
    std::size_t at = text.find("error ");
    if (at == std::string::npos || at + 6 >= text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[at + 6])))
      continue;
    EXPECT_EQ(std::stoi(text.substr(at + 6)), n) << text;
  }
}

}  // namespace

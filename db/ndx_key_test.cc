// Key forms and the key comparison.
#include "db/ndx_key.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "db/ndx_test_util.h"

namespace kr::db {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(NdxKeyTest, CharacterComparison) {
  struct Case {
    std::string a, b;
    bool ignore_case;
    int want;
  } cases[] = {
      {"ABC", "ABD", false, -1},
      {"SMITH   ", "SM", false, 0},  // over the shorter length
      {"SM", "SMITH   ", false, 0},
      {"abc", "ABC", false, 1},
      {"abc", "ABC", true, 0},
      {"[", "a", true, -1},  // only letters fold: '[' 0x5B < 'a'
      {"Z", "a", false, -1},
      {"Z", "a", true, 1},
      {std::string("A\0X", 3), std::string("A\0Y", 3), false, 0},  // stops at a zero byte
      {std::string("A\0", 2), "AB", false, -1},
      {"\x80", "A", false, 1},  // bytes are unsigned
      {"", "ANY", false, 0},
  };
  for (const Case& c : cases) {
    NdxKeyRule rule{NdxKeyType::kCharacter, c.ignore_case};
    EXPECT_EQ(Sign(CompareNdxKeys(rule, c.a, c.b)), c.want) << c.a << " vs " << c.b;
  }
}

// Keys longer than eight bytes are compared a word at a time: the first
// difference decides unless a zero byte comes before it.
TEST(NdxKeyTest, LongCharacterKeysStopAtTheFirstZeroByte) {
  auto bytes = [](std::string s, std::size_t at, char c) {
    s[at] = c;
    return s;
  };
  const std::string base = "CUST10000042        ";  // 20 bytes
  struct Case {
    std::string a, b;
    int want;
  } cases[] = {
      {base, base, 0},
      {bytes(base, 17, 'A'), base, 1},                      // in the third word
      {bytes(base, 19, '\x01'), base, -1},                  // in the tail after the words
      {bytes(bytes(base, 9, '\0'), 12, 'Z'), bytes(base, 9, '\0'), 0},  // zero, then a difference
      {bytes(base, 12, '\0'), base, -1},                    // zero where they differ
      {bytes(bytes(base, 3, 'A'), 5, '\0'), base, -1},      // difference before a zero
      {bytes(base, 8, '\xF0'), base, 1},                    // unsigned within a word
      {bytes(base, 0, '\0'), bytes(base, 0, '\0'), 0},
      {base, base.substr(0, 11), 0},                        // a prefix of 11
      {base.substr(0, 11) + "9", base, 1},
  };
  NdxKeyRule rule{NdxKeyType::kCharacter, false};
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareNdxKeys(rule, c.a, c.b)), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareNdxKeys(rule, c.b, c.a)), -c.want) << c.b << " vs " << c.a;
  }
  // Random keys over a small alphabet with zero bytes, of lengths 0-24,
  // against the rule as written: bytes in order up to the first zero.
  auto reference = [](std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y ? -1 : 1;
      if (x == 0) break;
    }
    return 0;
  };
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const char alphabet[] = {'\0', 'A', 'B', '\xFF'};
  for (int i = 0; i < 20000; ++i) {
    std::string a(next() % 25, 'A'), b;
    for (char& ch : a) ch = alphabet[(next() >> 8) % 4];
    b = a.substr(0, next() % (a.size() + 1));
    b.resize(next() % 25, 'A');
    if (!b.empty() && next() % 2) b[(next() >> 8) % b.size()] = alphabet[(next() >> 8) % 4];
    ASSERT_EQ(Sign(CompareNdxKeys(rule, a, b)), reference(a, b)) << i;
  }
}

TEST(NdxKeyTest, NumericKeysAreLittleEndianDoublesInValueOrder) {
  EXPECT_EQ(NumericKey(1.0), Hex("000000000000f03f"));
  EXPECT_EQ(NumericKey(-2.5), Hex("00000000000004c0"));
  EXPECT_EQ(NumericKey(-0.0), NumericKey(0.0));
  EXPECT_EQ(DateKey(719178), NumericKey(719178.0));
  EXPECT_EQ(NumericKeyValue(DateKey(-3)), -3.0);
  NdxKeyRule rule{NdxKeyType::kNumeric, false};
  const double ordered[] = {
      -std::numeric_limits<double>::infinity(), -1e300,      -12, -7, -5, -0.5, 0, 1e-300, 3, 1e300,
      std::numeric_limits<double>::infinity(),  std::nan("")};
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(Sign(CompareNdxKeys(rule, NumericKey(ordered[i]), NumericKey(ordered[j]))), want)
          << ordered[i] << " vs " << ordered[j];
    }
  }
}

TEST(NdxKeyTest, CharacterKeysArePaddedOrCutToTheKeyLength) {
  EXPECT_EQ(CharacterKey("AB", 4), "AB  ");
  EXPECT_EQ(CharacterKey("ABCDEF", 4), "ABCD");
  EXPECT_EQ(CharacterKey("", 2), "  ");
  struct Case {
    std::size_t value;
    int key;
  } lengths[] = {{0, 0}, {1, 2}, {7, 8}, {8, 8}, {243, 244}, {245, 246}};
  for (const Case& c : lengths) EXPECT_EQ(CharacterKeyLength(c.value), c.key) << c.value;
}

}  // namespace
}  // namespace kr::db

/*
 * Checks the pure helpers behind the comparison and pattern ops, which need neither a machine nor
 * a stack. The text tests pin down both orders, with exact off and on, and the pattern table fixes
 * the wildcard rules case by case.
 */
#include "interp/expressions.h"

#include <gtest/gtest.h>

namespace kr::interp {
namespace {

TEST(CompareText, ExactOffComparesAsManyBytesAsTheRightHas) {
  // Only one byte is compared, because the right text has one. Swapping the operands, as in the
  // next check, gives "smaller" instead of "equal", so this order is not symmetric.
  EXPECT_EQ(CompareText("AB", "A", false), 0);  // AB = A
  EXPECT_LT(CompareText("A", "AB", false), 0);  // A < AB
  EXPECT_EQ(CompareText("", "", false), 0);
  EXPECT_EQ(CompareText("X", "", false), 0);  // everything begins with the empty text
  EXPECT_LT(CompareText("", "X", false), 0);
  EXPECT_GT(CompareText("b", "a", false), 0);
  EXPECT_LT(CompareText("B", "a", false), 0);     // case matters
  EXPECT_GT(CompareText("\xE9", "z", false), 0);  // bytes are unsigned
}

TEST(CompareText, ExactOnGivesOneConsistentOrder) {
  EXPECT_NE(CompareText("AB", "A", true), 0);
  EXPECT_NE(CompareText("A", "AB", true), 0);
  // A proper prefix is the smaller, and the order is antisymmetric.
  EXPECT_LT(CompareText("A", "AB", true), 0);
  EXPECT_GT(CompareText("AB", "A", true), 0);
  // The first differing byte decides before length does.
  EXPECT_GT(CompareText("ZEBRA", "A", true), 0);
  EXPECT_LT(CompareText("A", "ZEBRA", true), 0);
  EXPECT_EQ(CompareText("SAME", "SAME", true), 0);
}

// In these rows '*' must take at least one character, so "ab*" does not match "ab".
TEST(PatternMatches, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] =
      {
          {"abcde", "ab*e", true}, {"ab", "ab*", false},  {"ABC", "A?C", true},
          {"AC", "A?C", false},    {"abc", "abc", true},  {"abc", "abd", false},
          {"abc", "*", true},      {"", "", true},        {"", "*", false},
          {"abc", "ab", false},    {"xAy", "x*ay", true},  // '*' looks for upper case first
          {"xay", "x*Ay", true},                           // then lower case
          {"abc", "a*z", false},
      };
  for (const Case& c : cases)
    EXPECT_EQ(PatternMatches(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(RelationHolds, EveryRelation) {
  EXPECT_TRUE(RelationHolds(Rel::kGt, 1));
  EXPECT_FALSE(RelationHolds(Rel::kGt, 0));
  EXPECT_TRUE(RelationHolds(Rel::kGe, 0));
  EXPECT_TRUE(RelationHolds(Rel::kLt, -1));
  EXPECT_TRUE(RelationHolds(Rel::kLe, 0));
  EXPECT_TRUE(RelationHolds(Rel::kEq, 0));
  // Only the sign of c counts, since memcmp may return values beyond 1 and -1.
  EXPECT_TRUE(RelationHolds(Rel::kNe, 2));
  EXPECT_FALSE(RelationHolds(Rel::kNe, 0));
}

}  // namespace
}  // namespace kr::interp

// The layout of listing lines (wrapping, columns) and the text of values in
// a listing.
#include "print/record_listing.h"

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"

namespace kr::print {
namespace {

using Lines = std::vector<std::string>;

// `what` names the case in a failure message only. `want` holds the lines without line ends, as
// ListingLines returns them.
struct LayoutCase {
  const char* what;
  std::string prefix;
  std::vector<ListedValue> values;
  Lines want;
};

class ListingLinesTest : public ::testing::TestWithParam<LayoutCase> {};

// The whole vector is compared, so a missing line, an extra line or a blank left at a line's end
// fails the case.
TEST_P(ListingLinesTest, Lays) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(ListingLines(c.prefix, c.values), c.want) << c.what;
}

// In the case with two wrapped values, the prefix ">" puts the first value in column 1 with width
// 1. The second starts at 1 + 1 + 1 = 3 with width 2, and "Z" at 3 + 2 + 1 = 6. Their
// continuations "b" and "e" return to columns 1 and 3. In the line-break case, 0x8D followed by LF
// counts as one break, and the closing CR LF adds no empty line. The literal with \x07 is split in
// two because a hex escape would otherwise take the "b" after it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingLinesTest,
    ::testing::Values(
        LayoutCase{"values one space apart, blanks kept inside the line, none at its end",
                   "     1  ",
                   {{"ANN     ", 0}, {" 30", 0}, {"x  ", 0}},
                   {"     1  ANN       30 x"}},
        LayoutCase{"break after the last word that fits; the rest in the same column",
                   "* ",
                   {{"one two three four", 9}},
                   {"* one two", "  three", "  four"}},
        LayoutCase{"a space just past the width still lets the whole width fit",
                   "",
                   {{"abcd efg", 4}},
                   {"abcd", "efg"}},
        LayoutCase{"no space: cut at the width", "", {{"abcdefghij", 4}}, {"abcd", "efgh", "ij"}},
        LayoutCase{"leading blanks of continuations and trailing blanks dropped",
                   "",
                   {{"ab     cd   ", 3}},
                   {"ab", "cd"}},
        LayoutCase{"own line breaks: CR LF, LF, CR and the soft return",
                   "",
                   {{"a\r\nb\nc\rd\x8D\ne\r\n", 10}},
                   {"a", "b", "c", "d", "e"}},
        LayoutCase{"an empty line of the text stays an empty line",
                   "",
                   {{"a\r\n\r\nb", 10}},
                   {"a", "", "b"}},
        LayoutCase{"a wrapped value before others is padded to its width",
                   "",
                   {{"aa bb", 3}, {"X", 0}},
                   {"aa  X", "bb"}},
        LayoutCase{"two wrapped values continue each in its own column",
                   ">",
                   {{"a b c", 1}, {"d e", 2}, {"Z", 0}},
                   {">a d  Z", " b e", " c"}},
        LayoutCase{"an empty wrapped value takes its width and no line",
                   "",
                   {{"", 3}, {"Z", 0}},
                   {"    Z"}},
        LayoutCase{"control bytes show as blanks",
                   "",
                   {{"a\x07"
                     "b",
                     0},
                    {"c\td", 9}},
                   {"a b c d"}}));

// Uses 51 identical values, one past the limit, each needing two lines at width 1. The last must
// still show its "a" on the first line but lose its "b".
TEST(ListingLinesLimit, OnlyTheFirstFiftyWrappedValuesContinue) {
  std::vector<ListedValue> values(kMaxWrappedValues + 1, ListedValue{"a b", 1});
  Lines lines = ListingLines("", values);
  // An ASSERT, because the checks below index lines[0] and lines[1].
  ASSERT_EQ(lines.size(), 2u);
  std::string want_first, want_second;
  for (int i = 0; i <= kMaxWrappedValues; ++i) {
    want_first += i == 0 ? "a" : " a";
    // The 51st value adds nothing here, not even its separating blank, since no line ends in
    // blanks. The second line is thus 50 letters and 49 blanks.
    if (i < kMaxWrappedValues) want_second += i == 0 ? "b" : " b";
  }
  EXPECT_EQ(lines[0], want_first);
  EXPECT_EQ(lines[1], want_second);
}

// Sets only the tag and the member that goes with it; the rest of the Value stays as constructed.
// The two helpers further down do the same with `word`.
Value Numeric(double d) {
  Value v;
  v.tag = Tag::kNumeric;
  v.number = d;
  return v;
}

// In the cases below, width 0 and decimals -1 stand for a value with nothing recorded.
// `decimals_setting` and `fixed` are what SET DECIMALS and SET FIXED would hold.
struct TextCase {
  const char* what;
  Value value;
  int width, decimals;  // recorded
  int decimals_setting;
  bool fixed;
  std::string want;
};

class ListTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ListTextTest, Shows) {
  const TextCase& c = GetParam();
  // Each case starts from new Settings and changes two entries, so no case depends on the one
  // before it.
  interp::Settings s;
  s[interp::kDecimals] = static_cast<std::int16_t>(c.decimals_setting);
  s[interp::kFixed] = c.fixed ? 1 : 0;
  EXPECT_EQ(ListText(c.value, c.width, c.decimals, s), c.want) << c.what;
}

Value IntegerValue(std::int16_t n) {
  Value v;
  v.tag = Tag::kInteger;
  v.word = n;
  return v;
}

Value LogicalValue(bool b) {
  Value v;
  v.tag = Tag::kLogical;
  v.word = b ? 1 : 0;
  return v;
}

// With width 7 and two recorded decimals, 3.5 shows as "   3.50" under DECIMALS 2 and as "    3.5"
// under DECIMALS 4; both results fill the 7 columns. With no width recorded the results are 17
// long: 13 blanks and "2.50", or 11 blanks and "0.3333".
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextTest,
    ::testing::Values(
        TextCase{"integer without padding", IntegerValue(-42), 0, -1, 2, false, "-42"},
        TextCase{"logical", LogicalValue(true), 0, -1, 2, false, ".T."},
        TextCase{"field decimals, trimmed to the setting", Numeric(3.5), 7, 2, 2, false, "   3.50"},
        TextCase{"field decimals, a longer setting trims the zero", Numeric(3.5), 7, 2, 4, false,
                 "    3.5"},
        TextCase{"no decimals recorded: free format", Numeric(2.5), 0, -1, 2, false,
                 "             2.50"},
        TextCase{"free format with another setting", Numeric(2.5), 0, -1, 4, false,
                 "              2.5"},
        TextCase{"fixed: the setting's decimals", Numeric(1.0 / 3), 0, -1, 4, true,
                 "           0.3333"}));

// An array stands for the types that have no listing text. Only RunError is caught, so an
// exception of another type also fails the test.
TEST(ListTextTypes, OtherTypesRaise75) {
  Value v;
  v.tag = Tag::kArray;
  try {
    (void)ListText(v, 0, -1, interp::Settings());
    // Reached only if ListText returns; without it a call that raises nothing would pass.
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, err::kNullString);
  }
}

}  // namespace
}  // namespace kr::print

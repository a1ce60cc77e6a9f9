// Storing values into fields, decoding them back, blanking, display text.
#include "db/dbf_field.h"

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "db/dbf_test_util.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::FieldOf;

// Sets the tag and leaves the rest at its defaults, enough for the cases that are refused by tag.
Value Make(Tag tag) {
  Value v;
  v.tag = tag;
  return v;
}
// Dereferences the day number unchecked, so the arguments must form a real date.
Value Date(int y, int m, int d) {
  Value v = Make(Tag::kDate);
  v.date = *DayNumber(y, m, d);
  return v;
}

// Fields: C3, C20, N6.2, N4, L, D, M, P.
class DbfFieldTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    FileTableTestBase::SetUp();
    ASSERT_TRUE(
        dbf_.Create("f", {FieldOf("C3", 'C', 3), FieldOf("C20", 'C', 20), FieldOf("N62", 'N', 6, 2),
                          FieldOf("N4", 'N', 4), FieldOf("L", 'L', 1), FieldOf("D", 'D', 8),
                          FieldOf("M", 'M', 10), FieldOf("P", 'P', 10)})
            .ok());
    // The tests read and write the bytes of this appended record, so it must exist before they
    // start.
    ASSERT_TRUE(dbf_.AppendBlank().ok());
  }
  std::string Bytes(int i) { return std::string(dbf_.FieldBytes(i)); }
  // Copies without padding or a length check: shorter text leaves old bytes at the end and longer
  // text runs past the field, so callers pass text of the full width.
  void SetBytes(int i, std::string_view s) {
    std::copy(s.begin(), s.end(), dbf_.MutableFieldBytes(i));
  }

  DbfTable dbf_{table_};
  // The defaults matter to the expected texts: date style 0 without the century gives "03/15/91",
  // and two decimals give "5.00".
  FieldTextSettings st_;
};

// These serve as field indexes and must keep the order of the list in SetUp.
enum { kC3, kC20, kN62, kN4, kL, kD, kM, kP };

TEST_F(DbfFieldTest, StoreGivesTheRecordText) {
  struct Case {
    int field;
    Value value;
    const char* bytes;
  };
  FieldTextSettings british;
  british.date_style = 1;
  // For 5 in C20, the 17 formatted positions are followed by three padding spaces. The value
  // -1.005 has no exact binary form and lies slightly nearer zero, which agrees with " -1.00".
  const Case cases[] = {
      {kC3, CharacterValue("ab"), "ab "},
      {kC3, CharacterValue("abcdef"), "abc"},
      {kC20, NumericValue(5), "             5.00   "},
      {kC3, NumericValue(5), "5.0"},  // leading blanks dropped: the digits stay
      {kC3, IntegerValue(42), "42."},
      {kC3, LogicalValue(true), "Y  "},
      {kC20, Date(1991, 3, 15), "03/15/91            "},
      {kN62, NumericValue(3.14159), "  3.14"},
      {kN62, NumericValue(-1.005), " -1.00"},
      {kN62, CharacterValue(" 12.345abc"), " 12.35"},
      {kN62, IntegerValue(-7), " -7.00"},
      {kN4, NumericValue(123456), "****"},
      {kL, LogicalValue(false), "N"},
      {kL, CharacterValue("yes"), "Y"},
      {kL, CharacterValue("no"), "N"},
      {kL, CharacterValue("t"), "Y"},
      {kL, CharacterValue(""), "N"},
      {kD, Date(2000, 2, 29), "20000229"},
      {kD, CharacterValue("12/31/1999"), "19991231"},
      {kD, CharacterValue("  /  /  "), "        "},
      {kD, CharacterValue("19910315"), "19910315"},
  };
  // The cases share one record, so a later store into the same field also shows that the earlier
  // text is fully replaced, as with "Y  " after "42.".
  for (const Case& c : cases) {
    ASSERT_TRUE(StoreField(dbf_, c.field, c.value, st_).ok()) << c.bytes;
    EXPECT_EQ(Bytes(c.field), c.bytes);
  }
  // Style 1 puts the day first; 15 could not be a month, so this passes only if the style reaches
  // the parser.
  ASSERT_TRUE(StoreField(dbf_, kD, CharacterValue("15/03/1991"), british).ok());
  EXPECT_EQ(Bytes(kD), "19910315");
  EXPECT_NE(dbf_.dirty() & kDirtyRecord, 0);
}

TEST_F(DbfFieldTest, StoreRefuses) {
  struct Case {
    int field;
    Value value;
    int code;
  };
  // The two text dates fail in parsing, the others because the tag does not suit the field. M and
  // P fields refuse even Character values.
  const Case cases[] = {
      {kD, CharacterValue("13/45/91"), err::kInvalidDateText},
      {kD, CharacterValue("hello"), err::kInvalidDateText},
      {kD, NumericValue(1), err::kWrongKind},
      {kL, NumericValue(1), err::kWrongKind},
      {kN62, LogicalValue(true), err::kWrongKind},
      {kN62, Date(2000, 1, 1), err::kWrongKind},
      {kC3, Make(Tag::kMemo), err::kWrongKind},
      {kM, CharacterValue("text"), err::kWrongKind},
      {kP, CharacterValue("text"), err::kWrongKind},
  };
  for (const Case& c : cases) {
    // Comparing with the earlier bytes checks that a refusal leaves the field untouched.
    std::string before = Bytes(c.field);
    EXPECT_EQ(StoreField(dbf_, c.field, c.value, st_).code(), c.code) << c.field;
    EXPECT_EQ(Bytes(c.field), before);
  }
}

TEST_F(DbfFieldTest, FetchDecodes) {
  SetBytes(kN62, "-12.50");
  EXPECT_EQ(FetchField(dbf_, kN62).number, -12.5);
  // A blank numeric field reads as zero and cannot be told apart from a stored zero by its value.
  SetBytes(kN4, "    ");
  EXPECT_EQ(FetchField(dbf_, kN4).number, 0);
  for (char c : std::string("TtYy")) {
    SetBytes(kL, std::string(1, c));
    EXPECT_EQ(FetchField(dbf_, kL).word, 1) << c;
  }
  for (char c : std::string("NnFf ?")) {
    SetBytes(kL, std::string(1, c));
    EXPECT_EQ(FetchField(dbf_, kL).word, 0) << c;
  }
  // The blank results come from different checks: "00000000" fails on the year, "1991 3 5" on the
  // space in the month, and "19911345" on the day number.
  const std::pair<const char*, std::int32_t> dates[] = {
      {"19910315", *DayNumber(1991, 3, 15)},
      {"        ", kBlankDate},
      {"00000000", kBlankDate},
      {"19911345", kBlankDate},
      {"1991 3 5", kBlankDate},
  };
  for (const auto& [text, day] : dates) {
    SetBytes(kD, text);
    Value v = FetchField(dbf_, kD);
    // A blank date keeps the Date tag, so callers must compare the day itself.
    EXPECT_EQ(v.tag, Tag::kDate);
    EXPECT_EQ(v.date, day) << text;
  }
  SetBytes(kC3, "x y");
  EXPECT_EQ(FetchField(dbf_, kC3).text, "x y");
}

TEST_F(DbfFieldTest, MemoFields) {
  // The appended record starts with blank memo fields, hence block 0 and the lower-case markers.
  EXPECT_EQ(MemoBlock(dbf_, kM), 0u);
  EXPECT_EQ(FetchField(dbf_, kM).text, "note");
  EXPECT_EQ(FetchField(dbf_, kM).tag, Tag::kMemo);
  EXPECT_EQ(DisplayText(dbf_, kP, st_), "pict");
  SetBytes(kM, "      4711");
  // Ten nines exceed 32 bits, so this fails if the block number is narrowed.
  SetBytes(kP, "9999999999");
  EXPECT_EQ(MemoBlock(dbf_, kM), 4711u);
  EXPECT_EQ(MemoBlock(dbf_, kP), 9999999999u);
  EXPECT_EQ(DisplayText(dbf_, kM, st_), "NOTE");
  EXPECT_EQ(DisplayText(dbf_, kP, st_), "PICT");
  // A stray letter after the digits voids the whole number instead of leaving 12.
  SetBytes(kM, "   12x    ");
  EXPECT_EQ(MemoBlock(dbf_, kM), 0u);
}

TEST_F(DbfFieldTest, BlankAndDisplay) {
  // Stores a nonzero value first, so that blanking has something to replace.
  ASSERT_TRUE(StoreField(dbf_, kN62, NumericValue(9), st_).ok());
  BlankField(dbf_, kN62);
  EXPECT_EQ(Bytes(kN62), "  0.00");
  BlankField(dbf_, kN4);
  EXPECT_EQ(Bytes(kN4), "   0");
  BlankField(dbf_, kD);
  EXPECT_EQ(Bytes(kD), "        ");
  SetBytes(kD, "19991231");
  EXPECT_EQ(DisplayText(dbf_, kD, st_), "12/31/99");
  // Style 4 separates with dashes, and the century flag widens the year to four digits.
  FieldTextSettings german{4, true, 2};
  EXPECT_EQ(DisplayText(dbf_, kD, german), "31-12-1999");
  SetBytes(kL, "t");
  EXPECT_EQ(DisplayText(dbf_, kL, st_), "Y");
  // Number text that StoreField would not produce shows that display returns the bytes without
  // reformatting them.
  SetBytes(kN62, " 1.5  ");
  EXPECT_EQ(DisplayText(dbf_, kN62, st_), " 1.5  ");
}

}  // namespace
}  // namespace kr::db

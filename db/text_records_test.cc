// The SDF and DELIMITED lines of records: columns and their widths, dates
// written as YYYYMMDD and read in both forms, enclosers and separators,
// memo fields left out, the round trip through a table's record, and the
// cutting of a text file into lines.
#include "db/text_records.h"

#include <gtest/gtest.h>

#include "core/date_text.h"
#include "db/dbf_test_util.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::FieldOf;
using Texts = std::vector<std::optional<std::string>>;

// NAME C6, QTY N6.2, NOTE M10, BORN D8, OK L1: the memo in the middle, so
// that passing it over shows in the columns after it.
std::vector<DbfField> Fields() {
  // The widths add up to 31, so a record of these fields takes 32 bytes with the deletion mark.
  Result<std::vector<DbfField>> f = PrepareDbfFields(
      {FieldOf("NAME", 'C', 6), FieldOf("QTY", 'N', 6, 2), FieldOf("NOTE", 'M', 10),
       FieldOf("BORN", 'D', 8), FieldOf("OK", 'L', 1)});
  // EXPECT and not ASSERT, because a fatal assertion can be used only in a function returning
  // void.
  EXPECT_TRUE(f.ok());
  return f.value();
}

TextForm Sdf() { return TextForm{kTextSdf, kDefaultEncloser}; }
TextForm Delimited(char with = kDefaultEncloser) { return TextForm{kTextDelimited, with}; }

// Whole lines are compared, so a column shifted by one character shows. Some records carry a 5 as
// the last byte of NOTE; it must not turn up in the line, and BORN must follow QTY directly.
TEST(TextRecordsTest, EncodeGivesTheLineOfEachLayout) {
  struct Case {
    const char* what;
    TextForm form;
    const char* record;  // mark, NAME, QTY, NOTE, BORN, OK
    const char* line;
  } cases[] = {
      {"sdf", Sdf(), " ALICE   3.14         519901231Y", "ALICE   3.1419901231Y"},
      {"sdf blank date, deleted", Sdf(), "*BOB   -12.50                  N", "BOB   -12.50        N"},
      {"sdf no date, logical T", Sdf(), " X       0.00          19901399T", "X       0.00        Y"},
      {"sdf blank logical", Sdf(), " X       0.00          19901231 ", "X       0.0019901231N"},
      {"delimited", Delimited(), " ALICE   3.14         519901231Y", "\"ALICE\",3.14,19901231,Y"},
      {"delimited with |", Delimited('|'), " AB      5.50          19901231T", "|AB|,5.50,19901231,Y"},
      {"blank date gives nothing", Delimited(), "*BOB   -12.50                  N", "\"BOB\",-12.50,,N"},
      {"encloser doubled", Delimited(), " A\"B     1.00          19901231N", "\"A\"\"B\",1.00,19901231,N"},
      {"empty text", Delimited(), "         1.00          19901231N", "\"\",1.00,19901231,N"},
      {"blank", Delimited(' '), " ALICE   3.14         519901231Y", "ALICE 3.14 19901231 Y"},
      {"blank, text with a space", Delimited(' '), " DA Z    3.14          19901231Y", "\"DA Z\" 3.14 19901231 Y"},
      {"blank, text opening with a quote", Delimited(' '), " 'A      3.14                  Y", "\"'A\" 3.14  Y"},
      {"blank, empty text", Delimited(' '), "         3.14                  Y", " 3.14  Y"},
  };
  std::vector<DbfField> fields = Fields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards the literals themselves: a miscounted space would shift the fields behind it and make
    // the comparison below misleading.
    ASSERT_EQ(std::string(c.record).size(), 32u);
    EXPECT_EQ(EncodeRecordLine(c.record, fields, c.form), c.line);
  }
}

TEST(TextRecordsTest, SdfColumnsAreExactlyTheFieldWidths) {
  // Whatever the bytes, every column has its width: the line of a record is
  // the sum of the widths of the fields with a text column.
  std::vector<DbfField> fields = Fields();
  for (const char* record : {" ALICE   3.14         519901231Y", "*                   ??????? x",
                             " ABCDEF******         119000101N"}) {
    SCOPED_TRACE(record);
    // The sum is 21; NOTE's ten bytes and the deletion mark have no part in it.
    EXPECT_EQ(EncodeRecordLine(record, fields, Sdf()).size(), 6u + 6 + 8 + 1);
  }
}

// An empty pair of braces is a field the line does not reach, "" a value that is there but empty.
// In "sdf cut inside a column" the line has nine characters: NAME takes six, QTY gets the
// remaining three, and the next column would start at 12, past the end. In "more values than
// fields" NOTE takes no value, so the 2 goes to BORN and the 3 to OK, and the rest is not read.
TEST(TextRecordsTest, DecodeGivesTheTextOfEachField) {
  struct Case {
    const char* what;
    TextForm form;
    const char* line;
    Texts texts;  // NAME, QTY, NOTE (never), BORN, OK
  } cases[] = {
      {"sdf", Sdf(), "ALICE   3.1419901231Y", {"ALICE ", "  3.14", {}, "19901231", "Y"}},
      {"sdf cut inside a column", Sdf(), "ALICE   3", {"ALICE ", "  3", {}, {}, {}}},
      {"sdf ends at a column", Sdf(), "ALICE ", {"ALICE ", {}, {}, {}, {}}},
      {"sdf empty line", Sdf(), "", {{}, {}, {}, {}, {}}},
      {"sdf longer line", Sdf(), "ALICE   3.1419901231YZZZ", {"ALICE ", "  3.14", {}, "19901231", "Y"}},
      {"delimited", Delimited(), "\"A,B\",5,19901231,Y", {"A,B", "5", {}, "19901231", "Y"}},
      {"single quotes doubled", Delimited(), "'it''s',1", {"it's", "1", {}, {}, {}}},
      {"the WITH character encloses", Delimited('|'), "|a,b|,2,,N", {"a,b", "2", {}, "", "N"}},
      {"a quote inside a bare value", Delimited(), "ab\"c,3", {"ab\"c", "3", {}, {}, {}}},
      {"blanks around enclosed values", Delimited(), " \"A\" ,5", {"A", "5", {}, {}, {}}},
      {"text after the closer dropped", Delimited(), "\"A\"xyz,5", {"A", "5", {}, {}, {}}},
      {"unterminated quote", Delimited(), "\"abc", {"abc", {}, {}, {}, {}}},
      {"a separator at the end", Delimited(), "\"A\",", {"A", "", {}, {}, {}}},
      {"empty line", Delimited(), "", {"", {}, {}, {}, {}}},
      {"more values than fields", Delimited(), "a,1,2,3,4,5", {"a", "1", {}, "2", "3"}},
      {"blank", Delimited(' '), "ALICE 3.14 19901231 Y", {"ALICE", "3.14", {}, "19901231", "Y"}},
      {"blank with enclosed text", Delimited(' '), "\"DA Z\" 1  N", {"DA Z", "1", {}, "", "N"}},
  };
  std::vector<DbfField> fields = Fields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeRecordLine(c.line, fields, c.form), c.texts);
  }
}

// A table without a memo field, so entry i of the decoded texts belongs to field i of the table.
// Its record has 1 + 6 + 6 + 8 + 1 = 22 bytes.
class TextRecordsTableTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    // The base comes first, since dbf_ works on the table_ it provides. A failed ASSERT in SetUp
    // keeps the test body from running.
    FileTableTestBase::SetUp();
    ASSERT_TRUE(dbf_.Create("t", {FieldOf("NAME", 'C', 6), FieldOf("QTY", 'N', 6, 2),
                                  FieldOf("BORN", 'D', 8), FieldOf("OK", 'L', 1)})
                    .ok());
    ASSERT_TRUE(dbf_.AppendBlank().ok());
  }
  // Stores the decoded texts into a blank record; the record's bytes.
  std::string Store(const Texts& texts, const FieldTextSettings& st) {
    std::string blank(dbf_.buffer().size(), ' ');
    // Starting from blanks keeps the bytes of the previous round out of the result: a field
    // without a text must come back blank, not with an old value that happens to match.
    dbf_.SetRecord(blank);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!texts[i]) continue;
      Status s = StoreFieldText(dbf_, static_cast<int>(i), *texts[i], st);
      // Not fatal, as the helper returns a string; the remaining fields are stored all the same
      // and the code is shown with the failure.
      EXPECT_TRUE(s.ok()) << s.code();
    }
    return dbf_.buffer();
  }

  // Declared in the derived class, so it is built after the base's table_ and destroyed before it.
  DbfTable dbf_{table_};
};

// The cases run on one record without a reset between them, so the blank dates also show that an
// earlier date is overwritten. The number 3.126 is rounded to the field's two decimals, and an
// empty number is stored as 0.00 where an empty date stays blank.
TEST_F(TextRecordsTableTest, StoredTextsGiveTheFieldValues) {
  struct Case {
    const char* what;
    int field;
    const char* text;
    int style;
    const char* bytes;
  } cases[] = {
      {"text cut to the width", 0, "ABCDEFGH", 0, "ABCDEF"},
      {"text padded", 0, "AB", 0, "AB    "},
      {"number", 1, " 3.126", 0, "  3.13"},
      {"number without blanks", 1, "-12.5", 0, "-12.50"},
      {"empty number", 1, "", 0, "  0.00"},
      {"date YYYYMMDD", 2, "19901231", 0, "19901231"},
      {"date in the style", 2, "12/31/90", 0, "19901231"},
      {"date in another style", 2, "31.12.1990", 5, "19901231"},
      {"YYYYMMDD in any style", 2, "20240229", 5, "20240229"},
      {"blank date", 2, "        ", 0, "        "},
      {"empty date", 2, "", 0, "        "},
      {"no date", 2, "garbage", 0, "        "},
      {"logical y", 3, "y", 0, "Y"},
      {"logical T", 3, "T", 0, "Y"},
      {"logical N", 3, "N", 0, "N"},
      {"logical other", 3, "?", 0, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldTextSettings st;
    st.date_style = c.style;
    ASSERT_TRUE(StoreFieldText(dbf_, c.field, c.text, st).ok());
    EXPECT_EQ(dbf_.FieldBytes(c.field), c.bytes);
  }
}

// The records bring together what could break a layout: separators and quotes inside a name, a
// name opening with a quote, an empty name, a blank date and an overflowed number. Their deletion
// marks are all blank, because a line carries no mark and Store starts from a blank one.
TEST_F(TextRecordsTableTest, EveryLayoutReadsBackTheRecordItWrote) {
  const std::string records[] = {
      " ALICE   3.1419901231Y", " A,B \"Z -0.5020240229N", " 'X Y' ***.**        Y",
      "        12.00        N", " it's    0.0019000101Y"};
  const TextForm forms[] = {Sdf(), Delimited(), Delimited('|'), Delimited('\''), Delimited(' ')};
  FieldTextSettings st;
  for (const TextForm& form : forms) {
    for (const std::string& record : records) {
      SCOPED_TRACE(std::string(1, form.encloser) + " " + record);
      std::string line = EncodeRecordLine(record, dbf_.fields(), form);
      std::string back = Store(DecodeRecordLine(line, dbf_.fields(), form), st);
      // An overflowed number reads as 0; everything else comes back.
      ASSERT_EQ(record.size(), 22u);
      std::string want = record;
      // Position 7 is the end of mark and NAME, and 13 the start of BORN, so exactly the six bytes
      // of QTY are replaced.
      if (want.find('*') != std::string::npos) want = record.substr(0, 7) + "  0.00" + record.substr(13);
      EXPECT_EQ(back, want) << line;
    }
  }
}

// The reader is drained after each chunk, so lines handed out early and state carried between
// chunks are both exercised. Tab stops are four columns apart.
std::vector<std::string> Lines(std::initializer_list<std::string_view> chunks, std::size_t max = 100,
                               bool finish = true) {
  TextLineReader r(max, 4);
  std::vector<std::string> out;
  std::string line;
  for (std::string_view c : chunks) {
    r.Feed(c);
    while (r.Next(line)) out.push_back(line);
  }
  if (finish) r.Finish();
  while (r.Next(line)) out.push_back(line);
  return out;
}

TEST(TextLineReaderTest, CutsLinesAtEveryKindOfEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines({"A\r\nB\nC\rD"}), (V{"A", "B", "C", "D"}));
  // The empty line in the middle counts, but the line end closing B adds no fourth line.
  EXPECT_EQ(Lines({"A\r\n\r\nB\r\n"}), (V{"A", "", "B"}));
  EXPECT_EQ(Lines({"A\r", "\nB"}), (V{"A", "B"}));  // CR LF across two reads
  EXPECT_EQ(Lines({"A\n\nB"}), (V{"A", "", "B"}));
  // The second chunk arrives after the text has ended and is ignored.
  EXPECT_EQ(Lines({"A\r\n\x1A", "B\r\n"}), (V{"A"}));  // 0x1A ends the text
  EXPECT_EQ(Lines({"A\x1A"}), (V{"A"}));
  EXPECT_EQ(Lines({""}), V{});
  // b stands at column 4; the first tab after it leads to 8 and the second to 12, which makes
  // seven spaces.
  EXPECT_EQ(Lines({"a\tb\t\tc"}), (V{"a   b       c"}));
  // ABCD is complete at four characters without a line end, and EF goes on as a line of its own
  // until the CR LF.
  EXPECT_EQ(Lines({"ABCDEF\r\nGH"}, 4), (V{"ABCD", "EF", "GH"}));
  EXPECT_EQ(Lines({"ABCD\r\nE"}, 4), (V{"ABCD", "E"}));  // the full line's own end
  // The tab itself fills the line to its maximum, so C opens the next one.
  EXPECT_EQ(Lines({"AB\tC"}, 4), (V{"AB  ", "C"}));
  EXPECT_EQ(Lines({"A\r\nB"}, 100, false), (V{"A"}));  // B waits for its end
}

}  // namespace
}  // namespace kr::db

/*
 * Checks the memory-variable file in both directions: variables in a store become records and then
 * bytes, and bytes go back through records into a store. FiveVariablesFile spells out the expected
 * bytes by hand, and the save, restore and damaged-file tests all work from that one image. The
 * fixture runs the whole path through Save and Restore, while the decode tests hand bytes straight
 * to DecodeMemoryFile. Restoring is tried on an empty store, over variables that already exist and
 * with records that must be refused. Number and date texts are tested apart, by reading back what
 * was written.
 */
#include "memvars/memory_file.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "core/text_value.h"
#include "memvars/arrays.h"

namespace kr::memvars {
namespace {

constexpr int T(Tag t) { return static_cast<int>(t); }

// Bytes from hex pairs; blanks are ignored.
std::string Hex(std::string_view hex) {
  std::string out;
  // Holds the first digit of a pair, or -1 while none is waiting, so a blank may even stand inside
  // a pair. "4E" gives 4 * 16 + 14 = 78, the letter N.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

// A view, not a copy: the string must live until the decoder has returned. A temporary built in
// the same full expression does.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::int32_t Day(int y, int m, int d) { return DayNumber(y, m, d).value(); }

// Bytes 16 to 35 of each record head in the images below.
constexpr std::string_view kZeros20 = "00000000000000000000 00000000000000000000";

// SAVE's file of five variables, created in this order: N = 5 (Numeric, 0
// decimals), C = "AB" in a buffer of 10, L = .T. (public), D = 01/02/90 and
// I = 7 (Integer).
std::string FiveVariablesFile() {
  std::string f = Hex("0F FF FF FF");
  // A record head takes 44 bytes: the name in 11, the type at 11, the width at 12 and 13 with the
  // low byte first, decimals at 14, flags at 15, 20 zero bytes and 8 bytes for the value in binary
  // (zeros for a Character). The value's text follows, as long as the width says: 1100 is 0x0011 =
  // 17, here 16 blanks and "5". The damaged-file cases patch bytes by these offsets.
  f += Hex("4E 00000000000000000000 08 1100 00 03") + Hex(kZeros20) + Hex("0000000000001440");
  f += std::string(16, ' ') + "5";
  f += Hex("43 00000000000000000000 09 0A00 00 03") + Hex(kZeros20) + Hex("0000000000000000");
  // The unused part of the buffer is written too, as zeros, so that the text fills its width of
  // 10.
  f += "AB" + std::string(8, '\0');
  // Flags 07 against 03 in the other records: the public bit is 04.
  f += Hex("4C 00000000000000000000 06 0100 00 07") + Hex(kZeros20) + Hex("0100000000000000");
  f += "Y";
  // D4150B00 with the low byte first is 0x0B15D4 = 726484, the day number of 2 January 1990.
  f += Hex("44 00000000000000000000 07 0800 00 03") + Hex(kZeros20) + Hex("D4150B0000000000");
  f += "01/02/90";
  f += Hex("49 00000000000000000000 05 1100 00 03") + Hex(kZeros20) + Hex("0700000000000000");
  f += std::string(16, ' ') + "7";
  return f + Hex("0000");
}

class MemoryFileTest : public ::testing::Test {
 protected:
  FieldEntry& Make(const std::string& name, const Value& v, int decimals = 0) {
    FieldEntry& d = *store_.Create(name, kNoOwner).value();
    // EXPECT, because ASSERT returns without a value and this method has to return the descriptor.
    EXPECT_TRUE(StoreValue(store_, d, v, decimals).ok());
    return d;
  }
  void MakeFive() {
    Make("N", NumericValue(5));
    FieldEntry& c = *store_.Create("C", kNoOwner).value();
    // The buffer gets its width of 10 before the assignment. Stored through Make, "AB" would be
    // only as wide as its text.
    ASSERT_TRUE(SetType(store_, c, T(Tag::kCharacter), 10, 0).ok());
    ASSERT_TRUE(Assign(store_, c, CharacterValue("AB"), 2, context_).ok());
    Make("L", LogicalValue(true)).flags |= kFlagPublic;
    Value d;
    d.tag = Tag::kDate;
    d.date = Day(1990, 1, 2);
    Make("D", d);
    Make("I", IntegerValue(7));
  }
  std::string Save(ReleaseMode mode = ReleaseMode::kAll, std::string_view skeleton = {}) {
    return EncodeMemoryFile(RecordsOfStore(store_, mode, skeleton, context_));
  }
  // A decoding error comes back before `into` is touched; later errors come from the restoring
  // itself.
  Status Restore(VariableStore& into, const std::string& file) {
    Result<std::vector<MemRecord>> records = DecodeMemoryFile(Bytes(file));
    if (!records.ok()) return records.status();
    return RestoreRecords(into, records.value(), context_);
  }
  // Names in slot order with free slots passed over, so comparing the list checks the order as
  // well.
  std::vector<std::string> Names(const VariableStore& s) const {
    std::vector<std::string> out;
    for (int i = 0; i < s.count(); ++i) {
      if (s.slot(i) != nullptr) out.push_back(s.slot(i)->name);
    }
    return out;
  }

  VariableStore store_{StoreConfig{32, 4000}};
  AssignContext context_;
};

// Records follow the slots, so MakeFive has to create its variables in the order of the image.
TEST_F(MemoryFileTest, SaveWritesTheRecordLayoutByteForByte) {
  MakeFive();
  EXPECT_EQ(Save(), FiveVariablesFile());
}

// Reads the hand-written image and not the output of Save, so a mistake made alike in writing and
// reading cannot cancel out.
TEST_F(MemoryFileTest, RestoreGivesBackEveryTypeWithItsWidth) {
  VariableStore into{StoreConfig{32, 4000}};
  ASSERT_TRUE(Restore(into, FiveVariablesFile()).ok());
  ASSERT_EQ(Names(into), (std::vector<std::string>{"N", "C", "L", "D", "I"}));
  const FieldEntry& n = *into.FindMemvar("N");
  EXPECT_EQ(n.type, T(Tag::kNumeric));
  EXPECT_EQ(n.number, 5);
  EXPECT_EQ(n.decimals, 0);
  const FieldEntry& c = *into.FindMemvar("C");
  EXPECT_EQ(c.type, T(Tag::kCharacter));
  // The eight zero bytes of padding are not part of the text, yet the width of 10 survives.
  EXPECT_EQ(c.text, "AB");
  EXPECT_EQ(c.width, 10);
  const FieldEntry& l = *into.FindMemvar("L");
  EXPECT_EQ(l.type, T(Tag::kLogical));
  EXPECT_EQ(l.word, 1);
  EXPECT_TRUE(l.flags & kFlagPublic);
  EXPECT_FALSE(into.FindMemvar("N")->flags & kFlagPublic);
  EXPECT_EQ(into.FindMemvar("D")->date, Day(1990, 1, 2));
  // An Integer comes back through the assignment: Numeric, 17 wide, 0 decimals.
  const FieldEntry& i = *into.FindMemvar("I");
  EXPECT_EQ(i.type, T(Tag::kNumeric));
  EXPECT_EQ(i.number, 7);
  EXPECT_EQ(i.width, 17);
  EXPECT_EQ(i.decimals, 0);
  // Saved again, the restored variables give the same file but for I.
  std::string again = EncodeMemoryFile(RecordsOfStore(into, ReleaseMode::kAll, {}, context_));
  std::string want = FiveVariablesFile();
  std::size_t i_at = want.size() - 2 - 17 - kMemRecordSize;
  EXPECT_EQ(again.substr(0, i_at), want.substr(0, i_at));
}

// ARR, AUNSET and AEXPR begin with A too, so if an array, an unset variable or an expression were
// written, it would show up under "A*" as well as under ALL.
TEST_F(MemoryFileTest, OnlyValuesAreWrittenAndLikeOrExceptChooseByName) {
  Make("ALPHA", NumericValue(1));
  Make("GONE", NumericValue(2));
  Make("AMOUNT", CharacterValue("x"));
  ASSERT_TRUE(Declare(store_, *store_.Create("ARR", kNoOwner).value(), 2, 0).ok());
  (void)store_.Create("AUNSET", kNoOwner);
  Make("BETA", LogicalValue(false));
  std::uint16_t block[] = {10, 1, 0xFFFE};
  Value e;
  e.tag = Tag::kExpression;
  e.block = block;
  Make("AEXPR", e);
  // Released only after the others exist, so that none of them can take over its slot.
  ASSERT_TRUE(store_.ReleaseOne(*store_.FindMemvar("GONE")).ok());  // a free slot in the middle

  struct Case {
    const char* name;
    ReleaseMode mode;
    const char* skeleton;
    std::vector<std::string> restored;
  };
  const Case cases[] = {
      {"all", ReleaseMode::kAll, "", {"ALPHA", "AMOUNT", "BETA"}},
      {"like", ReleaseMode::kLike, "A*", {"ALPHA", "AMOUNT"}},
      {"except", ReleaseMode::kExcept, "A*", {"BETA"}},
      {"like one", ReleaseMode::kLike, "?ETA", {"BETA"}},
      {"like none", ReleaseMode::kLike, "Z*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariableStore into{StoreConfig{32, 4000}};
    ASSERT_TRUE(Restore(into, Save(c.mode, c.skeleton)).ok());
    EXPECT_EQ(Names(into), c.restored);
  }
}

TEST_F(MemoryFileTest, RestoringOverExistingVariablesRetypesOnlyWhenNeeded) {
  Make("KEEPDEC", NumericValue(1.5), 3);          // Numeric stays Numeric: decimals kept
  Make("WIDER", CharacterValue("abcdefghijkl"));  // 12 wide, file says 4
  Make("RETYPE", LogicalValue(true));             // Logical, file says Character
  // target and ref are read again after the restore, so the test relies on descriptors keeping
  // their addresses through it.
  FieldEntry& target = Make("TARGET", NumericValue(0));
  FieldEntry& ref = *store_.Create("REF", kNoOwner).value();
  store_.Enroll(target);
  Value p;
  p.tag = Tag::kPointer;
  p.pointer = PointerPayload(target.id);
  ASSERT_TRUE(StoreValue(store_, ref, p, 0).ok());

  std::vector<MemRecord> file(4);
  // The text fills the stated width: 13 blanks and "2.25" make 17. The record says 0 decimals, but
  // KEEPDEC must stay at 3.
  file[0] = {"KEEPDEC", T(Tag::kNumeric), 17, 0, 3, {}, std::string(13, ' ') + "2.25"};
  // The length is given because the literal would otherwise end at its first zero byte.
  file[1] = {"WIDER", T(Tag::kCharacter), 4, 0, 3, {}, std::string("xy\0\0", 4)};
  file[2] = {"RETYPE", T(Tag::kCharacter), 3, 0, 3, {}, "new"};
  file[3] = {"REF", T(Tag::kNumeric), 17, 0, 3, {}, std::string(15, ' ') + "42"};
  ASSERT_TRUE(RestoreRecords(store_, file, context_).ok());

  const FieldEntry& k = *store_.FindMemvar("KEEPDEC");
  EXPECT_EQ(k.number, 2.25);
  EXPECT_EQ(k.decimals, 3);
  const FieldEntry& w = *store_.FindMemvar("WIDER");
  EXPECT_EQ(w.text, "xy");
  EXPECT_EQ(w.width, 12);  // a buffer never shrinks
  const FieldEntry& r = *store_.FindMemvar("RETYPE");
  EXPECT_EQ(r.type, T(Tag::kCharacter));
  EXPECT_EQ(r.text, "new");
  // The reference still refers, and what it refers to took the value.
  EXPECT_EQ(ref.type, T(Tag::kPointer));
  EXPECT_EQ(target.number, 42);
}

// The good record for X comes first, so storing record by record would leave X at 9. X still at 1
// shows that the whole list is checked before anything is stored, and Names shows that no variable
// was made for the bad record. The cases share one store, which works only while each leaves it as
// it was.
TEST_F(MemoryFileTest, ACheckFailureChangesNothing) {
  Make("X", NumericValue(1));
  struct Case {
    const char* name;
    MemRecord bad;
    int error;
  };
  const Case cases[] = {
      {"date the style cannot read",
       {"D", T(Tag::kDate), 8, 0, 3, {}, "99/99/99"},
       err::kInvalidDateText},
      {"picture", {"P", kMemTypePicture, 0, 0, 3, {}, Hex("04000000")}, err::kNotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MemRecord> file = {
        {"X", T(Tag::kNumeric), 17, 0, 3, {}, std::string(16, ' ') + "9"}, c.bad};
    EXPECT_EQ(RestoreRecords(store_, file, context_).code(), c.error);
    EXPECT_EQ(store_.FindMemvar("X")->number, 1);
    EXPECT_EQ(Names(store_), std::vector<std::string>{"X"});
  }
}

// The record itself is well formed; the failure appears only on storing, when 2000 bytes do not
// fit a text space of 400. BIG must not stay behind without a value, where it would hold a slot.
TEST_F(MemoryFileTest, AVariableMadeForAFailingRecordIsReleasedAgain) {
  VariableStore tight{StoreConfig{32, 400}};
  MemRecord big{"BIG", T(Tag::kCharacter), 2000, 0, 3, {}, std::string(2000, 'b')};
  EXPECT_EQ(RestoreRecord(tight, big, context_).code(), err::kTextSpaceFull);
  EXPECT_EQ(tight.FindMemvar("BIG"), nullptr);
  EXPECT_EQ(tight.live(), 0);
}

TEST_F(MemoryFileTest, RecordFlagsKeepOnlyTheKnownBits) {
  // "T" is read as true, just like the "Y" that saving writes.
  std::vector<MemRecord> file = {{"F", T(Tag::kLogical), 1, 0, 0xFF, {}, "T"}};
  ASSERT_TRUE(RestoreRecords(store_, file, context_).ok());
  EXPECT_EQ(store_.FindMemvar("F")->flags, kFlagCreated | kFlagChanged | kFlagPublic);
  EXPECT_EQ(store_.FindMemvar("F")->word, 1);
}

TEST_F(MemoryFileTest, NumbersAreWrittenSoThatTheyReadBack) {
  struct Case {
    double value;
    int width;
    int decimals;
  };
  // 5 and -2.5 fit as plain digits, and -7.25e-5 rounds to zero. The others are too wide for 17
  // columns: 1e20 has 21 digits, -1e16 needs 18 with its sign and the last has 18 digits. They
  // need a shorter form that may lose digits.
  const Case cases[] = {
      {5, 17, 0},
      {-2.5, 17, 2},
      {1e20, 17, 0},
      {-1e16, 17, 0},
      {1.5e300, 17, 2},
      {-7.25e-5, 17, 2},
      {123456789012345678.0, 17, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string data = NumberData(c.value, c.width, c.decimals, 2);
    ASSERT_EQ(data.size(), static_cast<std::size_t>(c.width));
    double back = TextToNumber(data);
    // A value rounded to zero would give a ratio near 0, so it is compared by difference. The
    // large ones are compared by ratio, since a fixed tolerance means nothing at 1.5e300.
    if (c.value != 0 && std::abs(c.value) < 1e-3)
      EXPECT_NEAR(back, 0, 0.005);  // rounded to the decimals, as the text shows it
    else
      EXPECT_NEAR(back / c.value, 1.0, 1e-9);  // digits may go, the magnitude stays
  }
  EXPECT_EQ(NumberData(5, 17, 0, 2), std::string(16, ' ') + "5");
  EXPECT_EQ(TextToNumber(NumberData(HUGE_VAL, 17, 0, 2)), HUGE_VAL);
  EXPECT_EQ(NumberData(12345, 3, 0, 2), "***");  // no form fits three columns
}

TEST_F(MemoryFileTest, DatesReadBackInTheStyleTheyWereSavedIn) {
  // The years lie on both sides of 2000, where two digits could mean either century. The blank
  // date has to come back blank.
  const std::int32_t days[] = {Day(1990, 1, 2), Day(2020, 12, 31), Day(1901, 3, 1), kBlankDate};
  for (int century = 0; century < 2; ++century) {
    for (int style = 0; style < kDateStyleCount; ++style) {
      for (std::int32_t day : days) {
        SCOPED_TRACE(testing::Message()
                     << "style " << style << " century " << century << " day " << day);
        std::string text = DateData(day, style, century != 0);
        EXPECT_LE(text.size(), static_cast<std::size_t>(kMemMaxDateWidth));
        // Parsing gets the style but not the century setting, so the text alone must tell which
        // century is meant.
        EXPECT_EQ(ParseDateText(text, style), day);
      }
    }
  }
  // The styled text when it reads back; the century is written whole.
  EXPECT_EQ(DateData(Day(1990, 1, 2), 0, false), "01/02/90");
  EXPECT_EQ(DateData(Day(1990, 1, 2), 0, true), "01/02/1990");
  // "01/02/20" would not read back as 2020, so the eight digits of year, month and day are written
  // instead.
  EXPECT_EQ(DateData(Day(2020, 1, 2), 0, false), "20200102");
  // Style 11 takes the eight digits even for 1990, where style 0 keeps a two-digit year.
  EXPECT_EQ(DateData(Day(1990, 1, 2), 11, false), "19900102");
}

// ---- Damaged files ----

std::string WithByte(std::string f, std::size_t at, std::uint8_t b) {
  // f is a copy, so the good image stays whole and calls can be nested to patch both bytes of a
  // width.
  f[at] = static_cast<char>(b);
  return f;
}

TEST(MemoryFileDecodeTest, DamagedFilesGiveTheirErrorNumber) {
  const std::string good = FiveVariablesFile();
  // Each offset adds the heads and texts before it. N has 17 bytes of text, C 10 and L 1, so N
  // starts at 4, C at 4 + 44 + 17 = 65 and D at 65 + 54 + 45 = 164.
  const std::size_t first = kMemSignatureSize;             // the first record, N
  const std::size_t second = first + kMemRecordSize + 17;  // C
  const std::size_t fourth = second + kMemRecordSize + 10 + kMemRecordSize + 1;           // D
  std::string long_width = WithByte(WithByte(good, first + 12, 0xFF), first + 13, 0x07);  // 2047
  struct Case {
    const char* name;
    std::string file;
    int error;
  };
  // A file that stops too early gives the end-of-file error wherever it is cut, even between two
  // records, because the end marker is then missing. Bytes that cannot belong to a record give
  // kErrNotMemoryFile. The cuts fall in C: 20 bytes into its head, and after 4 of its 10 text
  // bytes.
  const Case cases[] = {
      {"empty", "", err::kEndOfFile},
      {"signature cut", Hex("0FFFFF"), err::kEndOfFile},
      {"wrong signature", WithByte(good, 1, 0xFE), kErrNotMemoryFile},
      {"no end marker", Hex("0FFFFFFF"), err::kEndOfFile},
      {"cut after a record", good.substr(0, second), err::kEndOfFile},
      {"record head cut", good.substr(0, second + 20), err::kEndOfFile},
      {"value cut", good.substr(0, second + kMemRecordSize + 4), err::kEndOfFile},
      {"unknown type", WithByte(good, first + 11, 10), kErrNotMemoryFile},
      {"numeric width 0", WithByte(WithByte(good, first + 12, 0), first + 13, 0),
       kErrNotMemoryFile},
      {"width above 2046", long_width, kErrNotMemoryFile},
      {"date width 11", WithByte(good, fourth + 12, 11), kErrNotMemoryFile},
      {"name with a dash", WithByte(good, first + 1, '-'), kErrNotMemoryFile},
      {"name starting with a digit", WithByte(good, first, '9'), kErrNotMemoryFile},
      {"name of a control byte", WithByte(good, first, 0x01), kErrNotMemoryFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeMemoryFile(Bytes(c.file)).status().code(), c.error);
  }
}

TEST(MemoryFileDecodeTest, NamesAreCutAtTheirTenthByteAndMadeUpperCase) {
  // The name fills all 11 bytes with no closing zero, and the "k" in the last one is dropped.
  std::string f = Hex("0FFFFFFF") + "abcdefghijk" + Hex("06 0100 00 00") + Hex(kZeros20) +
                  Hex("0000000000000000") + "Y" + Hex("00");  // the end marker's first byte only
  Result<std::vector<MemRecord>> r = DecodeMemoryFile(Bytes(f));
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_EQ(r.value()[0].name, "ABCDEFGHIJ");
  EXPECT_EQ(r.value()[0].Text(), "Y");
}

TEST(MemoryFileDecodeTest, PictureObjectsAreMeasuredByTheirOwnLengths) {
  // The width is 0 and says nothing about the size, so the decoder has to find the object's end
  // from the object itself.
  const std::string head = Hex("0FFFFFFF") + "P" + std::string(10, '\0') + Hex("10 0000 00 03") +
                           Hex(kZeros20) + Hex("0000000000000000");
  // The first word is zero here, and 3 bytes of data follow a 32-byte header. In the block form
  // the first word counts the whole object, its two leading words included: 6 fits "0600 0000
  // AABB", 2 is less than the words alone take, and 8 runs past the end.
  std::string header_form = Hex("0000 0100 0300") + std::string(26, 'h') + "abc";  // 32 + 3
  struct Case {
    const char* name;
    std::string object;
    int error;  // 0: decodes, the object whole
  };
  const Case cases[] = {
      {"block", Hex("0600 0000 AABB"), 0},
      {"header and data", header_form, 0},
      {"block shorter than its words", Hex("0200 0000"), kErrNotMemoryFile},
      {"block cut", Hex("0800 0000 AABB"), err::kEndOfFile},
      {"header cut", header_form.substr(0, 20), err::kEndOfFile},
      {"data cut", header_form.substr(0, 34), err::kEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without an end marker, so that a cut object is really cut.
    Result<std::vector<MemRecord>> r =
        DecodeMemoryFile(Bytes(head + c.object + (c.error ? "" : std::string(2, '\0'))));
    EXPECT_EQ(r.status().code(), c.error);
    if (r.ok()) {
      ASSERT_EQ(r.value().size(), 1u);
      EXPECT_EQ(r.value()[0].data, c.object);
    }
  }
}

TEST(MemoryFileDecodeTest, AnEmptyCharacterValueHasWidthZero) {
  // Width 0 is valid for a Character, though refused for a Numeric above. With no text the file is
  // 4 + 44 + 2 = 50 bytes.
  MemRecord r{"E", T(Tag::kCharacter), 0, 0, 3, {}, ""};
  std::string f = EncodeMemoryFile(std::span<const MemRecord>(&r, 1));
  Result<std::vector<MemRecord>> back = DecodeMemoryFile(Bytes(f));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value()[0].width, 0);
  EXPECT_EQ(f.size(), kMemSignatureSize + kMemRecordSize + kMemEndSize);
}

}  // namespace
}  // namespace kr::memvars

// Header decoding, its checks against damaged and foreign headers, field
// preparation for new tables and the memo file's name.
#include "db/dbf_header.h"

#include <functional>

#include <gtest/gtest.h>

#include "base/coding.h"
#include "base/error_code.h"
#include "core/value.h"
#include "db/dbf_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::FromHex;
using testing_dbf::SmallHeader;

// The pointer goes into the string's own storage, so it must be taken again after anything that
// resizes the string.
std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

// "F" and the number (not "F" + ...: GCC 12 gives a false -Wrestrict alarm).
std::string NumberedName(int i) {
  std::string s = std::to_string(i);
  s.insert(s.begin(), 'F');
  return s;
}

// A header of n C fields of width w each, named F1, F2, ...; with the 0x0D
// mark unless `terminate` is false.
std::string ManyFields(int n, int w, bool terminate = true) {
  // Starting from zeros supplies the NUL padding of the names and zero decimals. With n = 2 and
  // the mark the size is 32 + 64 + 1 = 97, which is also what goes into the header length.
  std::string h(32 + 32 * n + (terminate ? 1 : 0), '\0');
  auto* p = Bytes(h);
  p[0] = 0x03;
  EncodeLE16(p + 8, static_cast<std::uint16_t>(h.size()));
  EncodeLE16(p + 10, static_cast<std::uint16_t>(1 + n * w));
  for (int i = 0; i < n; ++i) {
    std::string name = NumberedName(i + 1);
    // The longest name used here, F129, has four characters, so the copy stays clear of the type
    // byte at 11.
    std::copy(name.begin(), name.end(), h.begin() + 32 + 32 * i);
    p[32 + 32 * i + 11] = 'C';
    p[32 + 32 * i + 16] = static_cast<std::uint8_t>(w);
  }
  if (terminate) p[h.size() - 1] = 0x0D;
  return h;
}

// The widths 6, 6, 8 and 1 add up to 21, so the record length is 22 with the deletion mark; the
// header length is 32 + 4 * 32 + 1 = 161.
TEST(DbfHeaderTest, DecodesTheSmallTable) {
  Result<DbfHeader> h = DecodeDbfHeader(SmallHeader());
  ASSERT_TRUE(h.ok()) << h.status().ToString();
  EXPECT_EQ(h->version, 0x03);
  EXPECT_EQ(h->year, 126);
  EXPECT_EQ(h->month, 12);
  EXPECT_EQ(h->day, 22);
  EXPECT_EQ(h->record_count, 3u);
  EXPECT_EQ(h->header_length, 161);
  EXPECT_EQ(h->record_length, 22);
  ASSERT_EQ(h->fields.size(), 4u);
  struct Want {
    const char* name;
    Tag tag;
    int width, decimals, offset;
  };
  // Offsets start at 1, behind the deletion mark, and grow by the width of the field before: 1, 1
  // + 6 = 7, 7 + 6 = 13, 13 + 8 = 21.
  const Want want[] = {{"NAME", Tag::kCharacter, 6, 0, 1},
                       {"QTY", Tag::kNumeric, 6, 2, 7},
                       {"BORN", Tag::kDate, 8, 0, 13},
                       {"OK", Tag::kLogical, 1, 0, 21}};
  for (int i = 0; i < 4; ++i) {
    const DbfField& f = h->fields[static_cast<std::size_t>(i)];
    EXPECT_EQ(f.name, want[i].name);
    EXPECT_EQ(f.type, static_cast<int>(want[i].tag));
    EXPECT_EQ(f.width, want[i].width);
    EXPECT_EQ(f.decimals, want[i].decimals);
    EXPECT_EQ(f.offset, want[i].offset);
  }
}

TEST(DbfHeaderTest, ForeignNamesAndFloatFields) {
  std::string h = SmallHeader();
  auto* p = Bytes(h);
  // "qty" in lower case with garbage after its NUL; QTY typed F.
  p[32 + 32] = 'q';
  p[32 + 32 + 1] = 't';
  p[32 + 32 + 2] = 'y';
  // Byte 3 is still the NUL that ends the name, so this byte lies behind it and is ignored; before
  // the NUL, 0xFF would fail the range check.
  p[32 + 32 + 4] = 0xFF;
  p[32 + 32 + 11] = 'F';
  Result<DbfHeader> d = DecodeDbfHeader(h);
  ASSERT_TRUE(d.ok()) << d.status().ToString();
  EXPECT_EQ(d->fields[1].name, "QTY");
  EXPECT_EQ(d->fields[1].type, static_cast<int>(Tag::kNumeric));
  EXPECT_EQ(d->fields[1].letter, 'F');
  // Encoding keeps the F.
  EXPECT_EQ(static_cast<std::uint8_t>(EncodeDbfHeader(*d)[32 + 32 + 11]), 'F');
}

TEST(DbfHeaderTest, DamagedHeadersGive42) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // The undamaged header is 161 bytes long with a record length of 22, so 400 reaches past the
  // bytes, and 21 and 23 miss on either side. The mark put at byte 32 ends the list before the
  // first descriptor. The cut leaves 106 bytes while the header still claims 161.
  const Case cases[] = {
      {"version byte", [](std::string& h) { h[0] = 0x30; }},
      {"version 0x8B", [](std::string& h) { h[0] = static_cast<char>(0x8B); }},
      {"header length 32", [](std::string& h) { EncodeLE16(Bytes(h) + 8, 32); }},
      {"header length 10", [](std::string& h) { EncodeLE16(Bytes(h) + 8, 10); }},
      {"header length past the bytes", [](std::string& h) { EncodeLE16(Bytes(h) + 8, 400); }},
      {"record length one short", [](std::string& h) { EncodeLE16(Bytes(h) + 10, 21); }},
      {"record length one long", [](std::string& h) { EncodeLE16(Bytes(h) + 10, 23); }},
      {"name byte 0x80", [](std::string& h) { h[32 + 1] = static_cast<char>(0x80); }},
      {"name byte 0x1F", [](std::string& h) { h[32 + 1] = 0x1F; }},
      {"name of 11 characters", [](std::string& h) { std::fill_n(h.begin() + 32, 11, 'A'); }},
      {"empty name", [](std::string& h) { h[32] = 0; }},
      {"width 0", [](std::string& h) { h[32 + 16] = 0; }},
      {"width 255", [](std::string& h) { h[32 + 16] = static_cast<char>(0xFF); }},
      {"no field", [](std::string& h) { h[32] = 0x0D; }},
      {"cut descriptors", [](std::string& h) { h.resize(32 + 32 * 2 + 10); }},
  };
  for (const Case& c : cases) {
    std::string h = SmallHeader();
    c.damage(h);
    Result<DbfHeader> d = DecodeDbfHeader(h);
    EXPECT_EQ(d.status().code(), err::kBadHeader) << c.what;
  }
}

TEST(DbfHeaderTest, UnknownTypeLetterIsNamed) {
  std::string h = SmallHeader();
  // Byte 32 + 64 starts the third descriptor, BORN, and 11 is its type byte; the context has to
  // name both the field and the letter.
  h[32 + 64 + 11] = 'B';
  Result<DbfHeader> d = DecodeDbfHeader(h);
  ASSERT_EQ(d.status().code(), err::kBadHeader);
  EXPECT_NE(d.status().context().find("BORN"), std::string::npos) << d.status().context();
  EXPECT_NE(d.status().context().find("type B"), std::string::npos) << d.status().context();
}

TEST(DbfHeaderTest, FieldLimits) {
  // 128 fields open even without the 0x0D mark; a 129th descriptor (here
  // with width 0, inside the header length) is never read.
  std::string h = ManyFields(128, 1, false);
  Result<DbfHeader> d = DecodeDbfHeader(h);
  ASSERT_TRUE(d.ok()) << d.status().ToString();
  EXPECT_EQ(d->fields.size(), 128u);
  std::string more = ManyFields(129, 1, false);
  // ManyFields wrote 1 + 129 = 130, but only 128 fields count, so the record length must be 1 +
  // 128 = 129 or the header would be refused for a wrong sum.
  EncodeLE16(Bytes(more) + 10, 129);
  more[32 + 32 * 128 + 16] = 0;
  Result<DbfHeader> m = DecodeDbfHeader(more);
  ASSERT_TRUE(m.ok()) << m.status().ToString();
  EXPECT_EQ(m->fields.size(), 128u);
  // Widths summing to 4000 pass, 4001 fail.
  std::string fit = ManyFields(16, 250);
  ASSERT_TRUE(DecodeDbfHeader(fit).ok());
  std::string over = fit;
  over[32 + 16] = static_cast<char>(251);
  // The record length follows the new sum, 1 + 4001, so that the limit of 4000 refuses the header
  // and not a mismatch.
  EncodeLE16(Bytes(over) + 10, 4002);
  EXPECT_EQ(DecodeDbfHeader(over).status().code(), err::kBadHeader);
}

TEST(DbfHeaderTest, DescriptorsStopAtTheHeaderLength) {
  // One descriptor, no 0x0D mark, and a field-like 32 bytes after the header.
  std::string h = ManyFields(2, 3, false);
  // The string has 96 bytes, but a length of 64 covers just the prefix and one descriptor, and the
  // record length of 1 + 3 = 4 matches that. Reading the second descriptor too would make the sum
  // 6 and fail.
  EncodeLE16(Bytes(h) + 8, 64);
  EncodeLE16(Bytes(h) + 10, 4);
  Result<DbfHeader> d = DecodeDbfHeader(h);
  ASSERT_TRUE(d.ok()) << d.status().ToString();
  EXPECT_EQ(d->fields.size(), 1u);
}

TEST(DbfHeaderTest, EncodesWhatDecodes) {
  Result<DbfHeader> d = DecodeDbfHeader(SmallHeader());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(EncodeDbfHeader(*d), SmallHeader());
  // A memo field makes the version 0x83.
  DbfHeader m = *d;
  // Only the letter changes; the type tag still says character and the version still holds 0x03,
  // so the encoder has to work the version out from the letters.
  m.fields[0].letter = 'M';
  EXPECT_EQ(static_cast<std::uint8_t>(EncodeDbfHeader(m)[0]), 0x83);
}

using testing_dbf::FieldOf;

TEST(DbfHeaderTest, PrepareNormalises) {
  Result<std::vector<DbfField>> r = PrepareDbfFields(
      {FieldOf("name", 'C', 6), FieldOf("born", 'D', 3, 2), FieldOf("ok", 'L', 9),
       FieldOf("note", 'M', 4), FieldOf("qty", 'N', 6, 2), FieldOf("amt", 'F', 8, 3)});
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  const std::vector<DbfField>& f = r.value();
  EXPECT_EQ(f[0].name, "NAME");
  EXPECT_EQ(f[1].width, 8);
  EXPECT_EQ(f[1].decimals, 0);
  EXPECT_EQ(f[2].width, 1);
  EXPECT_EQ(f[3].width, 10);
  EXPECT_EQ(f[3].type, static_cast<int>(Tag::kMemo));
  EXPECT_EQ(f[4].decimals, 2);
  EXPECT_EQ(f[5].type, static_cast<int>(Tag::kNumeric));
  // Offsets use the normalised widths: BORN counts 8 and not 3, OK 1 and not 9, NOTE 10 and not 4,
  // which puts AMT at 32.
  EXPECT_EQ(f[5].offset, 1 + 6 + 8 + 1 + 10 + 6);
}

TEST(DbfHeaderTest, PrepareRefuses) {
  std::vector<DbfField> too_many;
  // Width 1 keeps the sum at 129, far below 4000, so it is the field count that gets refused.
  for (int i = 0; i < 129; ++i) too_many.push_back(FieldOf(NumberedName(i), 'C', 1));
  std::vector<DbfField> too_wide;
  for (int i = 0; i < 16; ++i) too_wide.push_back(FieldOf(NumberedName(i), 'C', 250));
  too_wide.push_back(FieldOf("LAST", 'C', 1));
  // The lower-case a repeats A only once names are upper-cased. N with width 3 and 2 decimals
  // lacks room, since a digit, the point and two decimals take 4.
  const std::vector<DbfField> cases[] = {
      {},
      too_many,
      too_wide,
      {FieldOf("", 'C', 5)},
      {FieldOf("ELEVENCHARS", 'C', 5)},
      {FieldOf("A B", 'C', 5)},
      {FieldOf("A", 'C', 5), FieldOf("a", 'N', 5)},
      {FieldOf("A", 'X', 5)},
      {FieldOf("A", 'C', 0)},
      {FieldOf("A", 'C', 255)},
      {FieldOf("A", 'N', 3, 2)},
  };
  // The cases carry no labels, so the message gives the index: 0 is the empty list, 6 the repeated
  // name, 10 the decimals.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(PrepareDbfFields(cases[i]).status().code(), err::kBadHeader) << "case " << i;
  }
}

TEST(DbfHeaderTest, FieldEntryCarriesTheDescriptor) {
  FieldEntry e = ToFieldEntry(FieldOf("QTY", 'N', 6, 2), 3);
  EXPECT_EQ(e.name, "QTY");
  EXPECT_EQ(e.width, 6);
  EXPECT_EQ(e.decimals, 2);
  EXPECT_EQ(e.area, 3);
}

}  // namespace
}  // namespace kr::db

// Opening, creating and closing tables, record movement, appends and the
// header rules, over an in-memory file system with injected faults.
#include "db/dbf_table.h"

#include <gtest/gtest.h>

#include "base/coding.h"
#include "base/error_code.h"
#include "core/date_text.h"
#include "db/dbf_field.h"
#include "db/dbf_test_util.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::FromHex;
using testing_dbf::kSmallRecords;
using testing_dbf::SmallHeader;
using testing_dbf::SmallTable;

// The date already in SmallHeader: bytes 7E 0C 16 are 126, 12 and 22, with the year counted from
// 1900. A header stamped with it can be compared byte for byte.
constexpr HeaderDate kToday{2026, 12, 22};

using testing_dbf::FieldOf;

// The fields of SmallHeader, but with names in lower case: a created header must still match the
// upper-case names there, which exercises the normalising in Create. The widths 6, 6, 8 and 1 plus
// the deletion mark make the 22-byte record.
std::vector<DbfField> SmallFields() {
  return {FieldOf("name", 'C', 6), FieldOf("qty", 'N', 6, 2), FieldOf("born", 'D', 8),
          FieldOf("ok", 'L', 1)};
}

// Runs one table over the file system and file table inherited from the base fixture. Being a
// member of the derived class, dbf_ is destroyed before the inherited table_, which has to outlive
// it.
class DbfTableTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    FileTableTestBase::SetUp();
    dbf_.set_today(kToday);
  }
  // Opens /T.DBF holding `bytes`.
  Status OpenWith(std::string_view bytes, int flags = kDefaultOpenFlags) {
    // Stored under the name that opening "t" has to arrive at: upper case, with .DBF added.
    Put("/T.DBF", bytes);
    return dbf_.Open("t", flags);
  }
  std::string FieldText(int i) { return std::string(dbf_.FieldBytes(i)); }

  DbfTable dbf_{table_};
  FieldTextSettings st_;
};

TEST_F(DbfTableTest, CreateAppendCloseWritesTheExactBytes) {
  ASSERT_TRUE(dbf_.Create("t", SmallFields()).ok());
  EXPECT_EQ(dbf_.file_name(), "T.DBF");
  // A new table: the header alone, count 0.
  std::string fresh = SmallHeader();
  // Byte 4 is the low byte of the record count, 3 in SmallHeader; the other count bytes are zero
  // already.
  fresh[4] = 0;
  EXPECT_EQ(Contents("/T.DBF"), fresh);
  struct Row {
    const char* name;
    double qty;
    const char* born;
    bool ok;
    bool deleted;
  };
  // The values cover rounding and blanks: 3.14159 goes into N6.2 as "  3.14", "12/31/90" is stored
  // as 19901231 and the empty date as eight blanks.
  const Row rows[] = {{"alice", 3.14159, "12/31/90", true, false},
                      {"BOB", -12.5, "", false, true},
                      {"CAROL", 0, "02/29/2000", true, false}};
  for (const Row& r : rows) {
    ASSERT_TRUE(dbf_.AppendBlank().ok());
    ASSERT_TRUE(StoreField(dbf_, 0, CharacterValue(r.name), st_).ok());
    ASSERT_TRUE(StoreField(dbf_, 1, NumericValue(r.qty), st_).ok());
    ASSERT_TRUE(StoreField(dbf_, 2, CharacterValue(r.born), st_).ok());
    ASSERT_TRUE(StoreField(dbf_, 3, LogicalValue(r.ok), st_).ok());
    // The mark is set while the new record is still pending, so the one Commit below writes it
    // together with the fields.
    if (r.deleted) dbf_.Delete();
    ASSERT_TRUE(dbf_.Commit(false).ok());
  }
  ASSERT_TRUE(dbf_.Close().ok());
  std::string want = SmallTable();
  // Our own text for row 1's name and row 3's logical.
  want.replace(161 + 1, 6, "alice ");
  // 161 + 44 + 21 = 226 is the last byte of the third record. A true logical is stored as Y, where
  // the sample data has T.
  want[161 + 22 * 2 + 21] = 'Y';
  EXPECT_EQ(Contents("/T.DBF"), want);
}

TEST_F(DbfTableTest, OpenReadsTheRecords) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  EXPECT_EQ(dbf_.record_count(), 3u);
  EXPECT_TRUE(dbf_.at_bof());
  EXPECT_EQ(dbf_.record_number(), 0u);
  ASSERT_TRUE(dbf_.Goto(2).ok());
  EXPECT_TRUE(dbf_.deleted());
  EXPECT_EQ(FieldText(0), "BOB   ");
  EXPECT_EQ(FetchField(dbf_, 1).number, -12.5);
  EXPECT_EQ(FetchField(dbf_, 2).date, kBlankDate);
  ASSERT_TRUE(dbf_.Goto(3).ok());
  EXPECT_FALSE(dbf_.deleted());
  EXPECT_EQ(dbf_.previous_record(), 2u);
  EXPECT_EQ(FetchField(dbf_, 3).word, 1);  // 'T'
  // Out of range: nothing moves.
  std::int64_t pos = Position(dbf_.slot());
  EXPECT_EQ(dbf_.Goto(0).code(), err::kBeginningOfFile);
  EXPECT_EQ(dbf_.Goto(4).code(), err::kFileNotFound);
  // A refused Goto may not even seek, and the record number must still match what the buffer
  // holds.
  EXPECT_EQ(Position(dbf_.slot()), pos);
  EXPECT_EQ(dbf_.record_number(), 3u);
  EXPECT_EQ(dbf_.dbt_name(), "T.DBT");
}

TEST_F(DbfTableTest, DamagedFiles) {
  std::string count_too_big = SmallTable();
  // Claims five records where the file holds three, which Open accepts.
  EncodeLE32(reinterpret_cast<std::uint8_t*>(count_too_big.data()) + 4, 5);
  struct Case {
    const char* what;
    std::string bytes;
    int open_code;
  };
  std::string past_end = SmallHeader();
  // Sets the header length in bytes 8 and 9 to 500, although the file has 161 bytes.
  EncodeLE16(reinterpret_cast<std::uint8_t*>(past_end.data()) + 8, 500);
  std::string bad_length = SmallTable();
  // The low byte of the record length: 30 disagrees with the field widths, which add up to 22 with
  // the deletion mark.
  bad_length[10] = 30;
  std::string bad_version = SmallTable();
  bad_version[0] = 0x04;
  const Case cases[] = {
      {"empty file", "", err::kBadHeader},
      {"short header", SmallHeader().substr(0, 9), err::kBadHeader},
      {"prefix only", SmallHeader().substr(0, 32), err::kBadHeader},
      {"cut descriptors", SmallHeader().substr(0, 100), err::kBadHeader},
      {"header length past the end", past_end, err::kBadHeader},
      {"record length wrong", bad_length, err::kBadHeader},
      {"bad version byte", bad_version, err::kBadHeader},
      {"count larger than the file", count_too_big, 0},
  };
  // The accepted case has to come last, because it leaves the table open for the checks after the
  // loop and Open requires that no table is open.
  for (const Case& c : cases) {
    EXPECT_EQ(OpenWith(c.bytes).code(), c.open_code) << c.what;
    if (c.open_code != 0) {
      EXPECT_FALSE(dbf_.is_open()) << c.what;
      EXPECT_EQ(table_.Inspect(0).open, false) << c.what;  // the slot was given back
    }
  }
  // The count past the file: the records beyond read as end of file.
  ASSERT_TRUE(dbf_.is_open());
  EXPECT_TRUE(dbf_.Goto(3).ok());
  // Record 4 lies within the claimed count of 5, so it is not refused with 79. Its offset, 161 + 3
  // * 22 = 227, is the end of the file, so the read finds nothing and gives 39.
  EXPECT_EQ(dbf_.Goto(4).code(), err::kEndOfFile);
  EXPECT_TRUE(dbf_.at_eof());
  EXPECT_EQ(FieldText(0), "      ");
  // A blanked numeric field shows zero with its decimals, not spaces.
  EXPECT_EQ(FieldText(1), "  0.00");
}

TEST_F(DbfTableTest, OpenErrors) {
  EXPECT_EQ(dbf_.Open("nothere").code(), err::kFileNotFound);
  Put("/T.DBF", SmallTable());
  // This fault strikes when the slot is already open, so the checks below show that Open gives it
  // back.
  fs_.FailNth(Op::kRead, 2);  // the whole-header read
  EXPECT_EQ(dbf_.Open("t").code(), err::kReadFailed);
  EXPECT_FALSE(dbf_.is_open());
  EXPECT_FALSE(table_.Inspect(0).open);
  // A failed record read is reported as such, not as the end of the file.
  ASSERT_TRUE(dbf_.Open("t").ok());
  // Armed after the open, so that it hits the record read in Goto.
  fs_.FailNth(Op::kRead, 1);
  EXPECT_EQ(dbf_.Goto(2).code(), err::kReadFailed);
  EXPECT_TRUE(dbf_.at_eof());
  // The number moves to 2 because the read was tried, even though the fields are now blank.
  EXPECT_EQ(dbf_.record_number(), 2u);
}

TEST_F(DbfTableTest, AnOpenThatFailsWithoutAnErrorNumberIsStillAFailure) {
  // A file table that was never built refuses every open without setting
  // its last error; the table must not report that as success.
  Put("/T.DBF", SmallTable());
  FileTable unbuilt(fs_);
  DbfTable dbf(unbuilt);
  Status s = dbf.Open("t");
  EXPECT_FALSE(s.ok());
  // The table's own fallback number, used because last_error() is 0 here.
  EXPECT_EQ(s.code(), err::kOpenRefused);
  EXPECT_FALSE(dbf.is_open());
}

TEST_F(DbfTableTest, RecordOffsetsPass2GiB) {
  // 300 million records of 22 bytes: the last starts near 6.6 GB. The file is
  // short, so the read finds nothing, but the position is not refused.
  std::string h = SmallHeader();
  EncodeLE32(reinterpret_cast<std::uint8_t*>(h.data()) + 4, 300000000);
  ASSERT_TRUE(OpenWith(h).ok());
  EXPECT_EQ(dbf_.Goto(300000000).code(), err::kEndOfFile);
  // 161 + 6,599,999,978 = 6,600,000,139, more than 32 bits can hold. The read got no bytes, so the
  // slot still stands where Goto put it.
  EXPECT_EQ(Position(dbf_.slot()), 161 + std::int64_t{299999999} * 22);
}

TEST_F(DbfTableTest, ReadOnlyUseLeavesTheFileUntouched) {
  std::string before = SmallTable();
  // The year 1990 differs from today's date in the fixture, so a restamp at Close would show in
  // the comparison.
  before[1] = 90;  // an old date
  ASSERT_TRUE(OpenWith(before, kModeRead).ok());
  ASSERT_TRUE(dbf_.Goto(1).ok());
  ASSERT_TRUE(dbf_.Goto(3).ok());
  ASSERT_TRUE(dbf_.Close().ok());
  EXPECT_EQ(Contents("/T.DBF"), before);
}

TEST_F(DbfTableTest, AppendToAnEmptyTableAndTheHeaderCount) {
  ASSERT_TRUE(dbf_.Create("t", SmallFields()).ok());
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  ASSERT_TRUE(StoreField(dbf_, 0, CharacterValue("X"), st_).ok());
  ASSERT_TRUE(dbf_.Commit(false).ok());
  EXPECT_EQ(dbf_.record_number(), 1u);
  std::string file = Contents("/T.DBF");
  ASSERT_EQ(file.size(), 161u + 22u);
  // Seven bytes: the blank deletion mark, then the name padded to its width of 6.
  EXPECT_EQ(file.substr(161, 7), " X     ");
  EXPECT_EQ(file[4], 0);  // the count waits
  ASSERT_TRUE(dbf_.FlushHeader().ok());
  EXPECT_EQ(Contents("/T.DBF")[4], 1);
  // With the update flag the count is written at once.
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  ASSERT_TRUE(dbf_.Commit(true).ok());
  EXPECT_EQ(Contents("/T.DBF")[4], 2);
  // Without the flag the file keeps the count 2 after this commit, until Close brings it to 3.
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  ASSERT_TRUE(dbf_.Commit(false).ok());
  EXPECT_EQ(Contents("/T.DBF")[4], 2);
  ASSERT_TRUE(dbf_.Close().ok());
  EXPECT_EQ(Contents("/T.DBF")[4], 3);
}

TEST_F(DbfTableTest, ChangesReachTheFileAtCommit) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  // Differs from the date in the file, so the header bytes prove that Close restamped it; 2027 is
  // stored as 127.
  dbf_.set_today({2027, 1, 2});
  ASSERT_TRUE(dbf_.Goto(1).ok());
  dbf_.Delete();
  ASSERT_TRUE(StoreField(dbf_, 1, NumericValue(7), st_).ok());
  EXPECT_EQ(Contents("/T.DBF"), SmallTable());  // nothing written yet
  ASSERT_TRUE(dbf_.Commit(false).ok());
  // Goto reads over the buffer without committing it, so the Commit above has to come first. The
  // Recall that follows is left for Close to commit.
  ASSERT_TRUE(dbf_.Goto(2).ok());
  dbf_.Recall();
  ASSERT_TRUE(dbf_.Close().ok());
  std::string want = SmallTable();
  // Thirteen bytes: the deletion mark, six for the name and six for the quantity, where 7 becomes
  // "  7.00".
  want.replace(161, 13, "*ALICE   7.00");
  want[161 + 22] = ' ';
  want[1] = 127;  // the date of the change
  want[2] = 1;
  want[3] = 2;
  EXPECT_EQ(Contents("/T.DBF"), want);
}

TEST_F(DbfTableTest, CommitAtTheEndDropsTheChangeWithoutRecursion) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  ASSERT_TRUE(dbf_.Goto(3).ok());
  EXPECT_EQ(dbf_.Goto(3).code(), 0);
  // Read past the last record: end of file.
  ASSERT_EQ(table_.Seek64(dbf_.slot(), 161 + 3 * 22, 0), 161 + 3 * 22);
  // The slot stands at byte 227, the end of the file, so there is no whole record to read.
  EXPECT_EQ(dbf_.ReadRecord().code(), err::kEndOfFile);
  ASSERT_TRUE(dbf_.at_eof());
  // No record stands behind the buffer at end of file, so Commit has to drop this value, go back
  // to record 3 and load its fields again.
  ASSERT_TRUE(StoreField(dbf_, 0, CharacterValue("GHOST"), st_).ok());
  ASSERT_TRUE(dbf_.Commit(false).ok());
  EXPECT_EQ(dbf_.record_number(), 3u);
  EXPECT_EQ(FieldText(0), "CAROL ");
  EXPECT_EQ(dbf_.dirty(), 0);
  ASSERT_TRUE(dbf_.Close().ok());
  EXPECT_EQ(Contents("/T.DBF"), SmallTable());
}

TEST_F(DbfTableTest, AppendCancelGoesBack) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  ASSERT_TRUE(dbf_.Goto(2).ok());
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  EXPECT_TRUE(dbf_.append_pending());
  // The listing counts the pending record: three in the file and one in the buffer.
  EXPECT_EQ(StructureLines(dbf_, st_)[1], "\r\nNumber of Data Records: 4");
  ASSERT_TRUE(dbf_.AppendCancel().ok());
  EXPECT_FALSE(dbf_.append_pending());
  // Back to the record that was current when the append began, not to the last one.
  EXPECT_EQ(dbf_.record_number(), 2u);
  EXPECT_EQ(FieldText(0), "BOB   ");
  ASSERT_TRUE(dbf_.Close().ok());
  // AppendBegin marked the table changed, so the date is restamped; the
  // records are as they were.
  EXPECT_EQ(Contents("/T.DBF").substr(4), SmallTable().substr(4));
}

TEST_F(DbfTableTest, FailedAppendKeepsTheOldRecords) {
  struct Case {
    const char* what;
    std::function<void(platform::FaultyFileSystem&)> arm;
  };
  // Both faults are set for the first write after arming, which is the record write in Commit.
  const Case cases[] = {
      {"write fails", [](platform::FaultyFileSystem& fs) { fs.FailNth(Op::kWrite, 1); }},
      {"disk full", [](platform::FaultyFileSystem& fs) { fs.ShortenNthWrite(1, 5); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenWith(SmallTable()).ok());
    ASSERT_TRUE(dbf_.AppendBlank().ok());
    c.arm(fs_);
    Status s = dbf_.Commit(false);
    EXPECT_EQ(s.code(), err::kWriteFailed) << c.what;
    EXPECT_EQ(s.context(), "T.DBF") << c.what;
    EXPECT_EQ(dbf_.record_count(), 3u) << c.what;
    EXPECT_TRUE(dbf_.append_pending()) << c.what;
    // The pending record must go before Close, which commits the buffer: with the fault used up,
    // the record would be written after all.
    ASSERT_TRUE(dbf_.AppendCancel().ok());
    ASSERT_TRUE(dbf_.Close().ok()) << c.what;
    ASSERT_TRUE(dbf_.Open("t").ok()) << c.what;
    // Read afresh from the header, so the failed append must not have raised the count in the file
    // either.
    EXPECT_EQ(dbf_.record_count(), 3u) << c.what;
    ASSERT_TRUE(dbf_.Goto(3).ok()) << c.what;
    EXPECT_EQ(FieldText(0), "CAROL ") << c.what;
    ASSERT_TRUE(dbf_.Close().ok());
  }
}

TEST_F(DbfTableTest, AppendPastTheSizeLimitIsRefused) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  // Four records need 161 + 88 = 249 bytes; this limit is 248, one byte short.
  dbf_.set_size_limit(161 + 4 * 22 - 1);
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  EXPECT_EQ(dbf_.Commit(false).code(), err::kWriteFailed);
  EXPECT_EQ(dbf_.record_count(), 3u);
  EXPECT_EQ(Contents("/T.DBF").size(), SmallTable().size());
  dbf_.set_size_limit(161 + 4 * 22);
  // A file of exactly the limit is allowed. The refused record is still pending, so the same
  // buffer is committed without a second AppendBlank.
  EXPECT_TRUE(dbf_.Commit(false).ok());
  EXPECT_EQ(dbf_.record_count(), 4u);
}

TEST_F(DbfTableTest, FailedHeaderWriteAtCloseIsReported) {
  ASSERT_TRUE(OpenWith(SmallTable()).ok());
  ASSERT_TRUE(dbf_.AppendBlank().ok());
  ASSERT_TRUE(dbf_.Commit(false).ok());
  // Armed once the record is written, so it strikes the header rewrite in Close, which must still
  // give up the slot.
  fs_.FailNth(Op::kWrite, 1);
  EXPECT_EQ(dbf_.Close().code(), err::kWriteFailed);
  EXPECT_FALSE(dbf_.is_open());
  EXPECT_FALSE(table_.Inspect(0).open);
}

TEST_F(DbfTableTest, CreateRefusesBadFieldsBeforeTouchingTheFile) {
  Put("/T.DBF", SmallTable());
  // Width 0 fails the field check. Create truncates the file, so a later check would already have
  // cost the existing table its records.
  EXPECT_EQ(dbf_.Create("t", {FieldOf("A", 'C', 0)}).code(), err::kBadHeader);
  EXPECT_EQ(Contents("/T.DBF"), SmallTable());
  EXPECT_FALSE(dbf_.is_open());
}

TEST_F(DbfTableTest, StructureLines) {
  // The total of 19 in the expected lines is 10 + 8 and one byte for the deletion mark.
  ASSERT_TRUE(dbf_.Create("t", {FieldOf("NAME", 'C', 10), FieldOf("AMOUNT", 'N', 8, 2)}).ok());
  std::vector<std::string> lines = StructureLines(dbf_, st_);
  const std::vector<std::string> want = {
      "\r\nStructure for database: T.DBF",
      "\r\nNumber of Data Records: 0",
      "\r\nDate of last update: 12/22/26",
      "\nField   Field Name  Type            Width   Dec",
      "\r\n1       NAME        Character          10     0",
      "\r\n2       AMOUNT      Numeric             8     2",
      "\r\n**Total**                              19\n",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace kr::db

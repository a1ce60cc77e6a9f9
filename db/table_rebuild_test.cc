// Table maintenance over an in-memory file system: blank records appended
// and inserted, PACK and ZAP (with memo files), structure tables both ways,
// and the relative position; every writing operation also with a write,
// sync or rename failing on the way, after which the table must hold what
// it held before.
#include "db/table_rebuild.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "base/coding.h"
#include "base/error_code.h"
#include "db/dbf_field.h"
#include "db/dbf_test_util.h"
#include "db/dbt_memo.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::FieldOf;
using testing_dbf::kSmallRecords;
using testing_dbf::SmallHeader;
using testing_dbf::SmallTable;

// The 161 bytes are a 32-byte table header, four 32-byte field descriptors and one closing byte:
// 32 + 4 * 32 + 1.
constexpr std::size_t kHeader = 161;  // the small table's header length
// One deletion flag and the fields NAME 6, QTY 6, BORN 8 and OK 1: 1 + 6 + 6 + 8 + 1 = 22. Record
// n starts at kHeader + (n - 1) * kRecord.
constexpr std::size_t kRecord = 22;
// A fourth record in raw form, exactly kRecord bytes long; its leading blank is the deletion flag
// of a record that is not deleted.
constexpr char kDave[] = " DAVE    1.0020010101Y";

// The small table's header with its record count set to n.
std::string HeaderWithCount(std::uint32_t n) {
  std::string h = SmallHeader();
  // The count is a little-endian 32-bit number at offset 4. Nothing else changes, so a test can
  // pair this header with as many raw records as it needs.
  EncodeLE32(reinterpret_cast<std::uint8_t*>(h.data()) + 4, n);
  return h;
}
std::uint32_t CountOf(const std::string& file) {
  return DecodeLE32(reinterpret_cast<const std::uint8_t*>(file.data()) + 4);
}
// The records of a table file with the small header, as the header counts them.
std::vector<std::string> RecordsOf(const std::string& file) {
  // The header decides how many records are looked for, not the file size. Bytes after the counted
  // records are ignored, and a record the header counts but the file does not fully hold comes out
  // as "<missing>", so a comparison fails with readable output.
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < CountOf(file); ++i) {
    std::size_t at = kHeader + i * kRecord;
    out.push_back(at + kRecord <= file.size() ? file.substr(at, kRecord) : "<missing>");
  }
  return out;
}
// A blank record is blanks throughout, the deletion flag included, so it also counts as not
// deleted.
std::string Blank() { return std::string(kRecord, ' '); }
// prefix + n; not written as "x" + std::to_string(n), on which GCC 12 gives
// a false -Wrestrict alarm.
std::string Label(std::string_view prefix, long n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

// Each test starts with a fresh /T.DBF of three records: ALICE, BOB (marked deleted) and CAROL.
// Tests work through areas_ and then read the raw file back, so what they check is what reached
// the file and not what a buffer holds.
class TableRebuildTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    FileTableTestBase::SetUp();
    Put("/T.DBF", SmallTable());
  }
  WorkArea& Opened(int n = 0, std::string_view name = "T") {
    Status s = areas_.Use(n, name, "");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns a reference.
    EXPECT_TRUE(s.ok()) << s.ToString();
    return *areas_.area(n);
  }
  std::string Name(const WorkArea& a) const { return std::string(a.table.FieldBytes(0)); }
  // The names of the files in the root directory, sorted.
  std::vector<std::string> Files() {
    auto names = mem_.ListDirectory("/");
    std::vector<std::string> out = names.ok() ? names.value() : std::vector<std::string>{};
    // Sorted so that the comparisons do not depend on the order in which the directory is listed.
    // A failed listing gives an empty list, which matches none of the expected ones.
    std::sort(out.begin(), out.end());
    return out;
  }
  // A table NAME C5, NOTE M with one record per text ("" for no memo),
  // the records listed in `deleted` marked deleted; closed again.
  void PutMemoTable(const std::vector<std::string>& notes, const std::vector<int>& deleted) {
    ASSERT_TRUE(areas_.Create(0, "M", {FieldOf("NAME", 'C', 5), FieldOf("NOTE", 'M', 10)}).ok());
    WorkArea& a = *areas_.area(0);
    for (std::size_t i = 0; i < notes.size(); ++i) {
      // Each append commits the record before it, so the field, memo and deletion changes made
      // below reach the file on the next round. The last record is committed by the Close after
      // the loop.
      ASSERT_TRUE(AppendBlankRecord(areas_, a).ok());
      // Names are numbered from 1 like the records, so "R3" is physical record 3 until a pack
      // moves it. The numbers in `deleted` count the same way.
      ASSERT_TRUE(StoreField(a.table, 0, CharacterValue(Label("R", static_cast<long>(i + 1))), {}).ok());
      if (!notes[i].empty()) {
        ASSERT_TRUE(MemoSet(a.memo, a.memo_fields[1], notes[i]).ok());
        // MemoSet is given only the memo and its field, so the table has to be told separately
        // that the current record has a memo change to commit.
        a.table.MarkDirty(kDirtyMemo);
      }
      if (std::count(deleted.begin(), deleted.end(), static_cast<int>(i + 1))) a.table.Delete();
    }
    ASSERT_TRUE(areas_.Close(0).ok());
  }
  // Each record of area a's table: its name, '*' when deleted, and its memo text.
  std::vector<std::string> MemoRecords(WorkArea& a) {
    std::vector<std::string> out;
    // Walks the physical record numbers, so records marked deleted are listed too. Record 2 with
    // the text "gone" reads "R2:gone", or "R2*:gone" once it is marked deleted.
    for (std::uint32_t n = 1; n <= a.table.record_count(); ++n) {
      EXPECT_TRUE(areas_.GoRecord(a, n).ok());
      MemoField& f = a.memo_fields[1];
      EXPECT_TRUE(MemoLoad(a.memo, a.table.FieldBytes(1), f).ok());
      std::string name(a.table.FieldBytes(0));
      out.push_back(name.substr(0, name.find(' ')) + (a.table.deleted() ? "*" : "") + ":" +
                    std::string(MemoText(f)));
    }
    return out;
  }

  WorkAreas areas_{table_};
};

// Checks that the append first commits the waiting change to record 1 and then writes both the new
// record and the raised count, all without a close.
TEST_F(TableRebuildTest, AppendBlankPutsRecordAndCountInTheFileAtOnce) {
  WorkArea& a = Opened();
  ASSERT_TRUE(areas_.GoRecord(a, 1).ok());
  ASSERT_TRUE(StoreField(a.table, 0, CharacterValue("ZED"), {}).ok());  // a change waits
  ASSERT_TRUE(AppendBlankRecord(areas_, a).ok());
  EXPECT_EQ(a.table.record_number(), 4u);
  EXPECT_FALSE(a.table.append_pending());
  std::string file = Contents("/T.DBF");
  // Record and count must already be there: 161 + 4 * 22 = 249 bytes. The same size after the
  // close below shows that closing does not write the new record a second time.
  EXPECT_EQ(file.size(), kHeader + 4 * kRecord);  // before any close
  EXPECT_EQ(RecordsOf(file), (std::vector<std::string>{" ZED     3.1419901231Y",
                                                       "*BOB   -12.50        N",
                                                       " CAROL   0.0020000229T", Blank()}));
  ASSERT_TRUE(areas_.Close(0).ok());
  EXPECT_EQ(CountOf(Contents("/T.DBF")), 4u);
  EXPECT_EQ(Contents("/T.DBF").size(), kHeader + 4 * kRecord);
}

// An append makes two writes, first the record and then the header, and each is made to fail or
// stop short in turn. The record goes first so that a failure there leaves a header that still
// counts three records.
TEST_F(TableRebuildTest, AFailedAppendLeavesTheFileWithItsRecords) {
  struct Case {
    const char* what;
    int fail_write;   // the n-th write fails
    int short_write;  // or is cut to 7 bytes
    // The count sits in bytes 4 to 7. A header write cut to 7 bytes still delivers byte 4, the low
    // byte, so the count already reads 4; that does no harm, since the fourth record was written
    // before it.
    std::uint32_t count_after;  // a header cut after its count bytes counts the new record
  } cases[] = {
      {"record write fails", 1, 0, 3},
      {"record write cut short", 0, 1, 3},
      {"header write fails", 2, 0, 3},
      {"header write cut short", 0, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("/T.DBF", SmallTable());
    WorkArea& a = Opened();
    if (c.fail_write) fs_.FailNth(Op::kWrite, c.fail_write);
    if (c.short_write) fs_.ShortenNthWrite(c.short_write, 7);
    EXPECT_EQ(AppendBlankRecord(areas_, a).code(), err::kWriteFailed);
    // Passing 0 disarms the fault, so that the cancel and close below can write normally.
    fs_.FailNth(Op::kWrite, 0);
    std::string file = Contents("/T.DBF");
    EXPECT_EQ(CountOf(file), c.count_after);
    std::vector<std::string> records = RecordsOf(file);
    // Only the three old records are compared. In the case that counts four, the new record is
    // dropped here.
    records.resize(3);
    EXPECT_EQ(records, RecordsOf(SmallTable()));
    // Takes back a record that is still pending, so that Close does not try to append it again.
    // The result is ignored because a case may leave nothing to cancel.
    areas_.area(0)->table.AppendCancel().ok();
    (void)areas_.Close(0);
    // The file opens again and counts no record it does not hold.
    file = Contents("/T.DBF");
    // At most, not equal: bytes of a record that was cut short may stay behind the counted ones,
    // but the header must not count further than the file reaches.
    EXPECT_LE(kHeader + CountOf(file) * kRecord, file.size());
    EXPECT_TRUE(areas_.Use(1, "T", "").ok());
    (void)areas_.Close(1);
  }
}

// Runs each starting position against a table of four records and compares the whole file, so a
// record moved wrongly, lost or doubled shows up.
TEST_F(TableRebuildTest, InsertShiftsTheFollowingRecordsOnePosition) {
  // Raw record images with their deletion flags. r[1] is BOB, marked deleted, which is the record
  // the hidden cases turn on.
  const std::string r[] = {std::string(kSmallRecords, kRecord),
                           std::string(kSmallRecords + kRecord, kRecord),
                           std::string(kSmallRecords + 2 * kRecord, kRecord), kDave};
  struct Case {
    const char* what;
    std::uint32_t start;  // 0: before the first record, 5: end of file
    bool before;
    bool hide_deleted;
    // The new record's number. "After" means before the next visible record: after record 1 with
    // BOB hidden, the next visible one is record 3, so the blank lands at 3 and BOB stays at 2.
    std::uint32_t at;
    std::vector<std::string> after;
  } cases[] = {
      {"before record 2", 2, true, false, 2, {r[0], Blank(), r[1], r[2], r[3]}},
      {"after record 2", 2, false, false, 3, {r[0], r[1], Blank(), r[2], r[3]}},
      {"before record 1", 1, true, false, 1, {Blank(), r[0], r[1], r[2], r[3]}},
      {"before the first record", 0, true, false, 1, {Blank(), r[0], r[1], r[2], r[3]}},
      {"after the last record", 4, false, false, 5, {r[0], r[1], r[2], r[3], Blank()}},
      {"at end of file", 5, true, false, 5, {r[0], r[1], r[2], r[3], Blank()}},
      // Hidden records move like the others: physical order is kept.
      {"before record 3, deleted hidden", 3, true, true, 3, {r[0], r[1], Blank(), r[2], r[3]}},
      {"after record 1, deleted hidden", 1, false, true, 3, {r[0], r[1], Blank(), r[2], r[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("/T.DBF", HeaderWithCount(4) + kSmallRecords + kDave);
    WorkArea& a = Opened();
    areas_.set_hide_deleted(c.hide_deleted);
    if (c.start == 0) {
      // Position 0 cannot be reached by a record number, so the area is put before the first
      // record directly. The beginning-of-file code is the expected answer here, not a failure.
      ASSERT_EQ(areas_.EnterBof(a).code(), err::kBeginningOfFile);
    } else {
      (void)areas_.GoRecord(a, c.start);
    }
    ASSERT_TRUE(InsertBlankRecord(areas_, a, c.before).ok());
    EXPECT_EQ(a.table.record_number(), c.at);
    EXPECT_EQ(a.table.buffer(), Blank());
    EXPECT_EQ(RecordsOf(Contents("/T.DBF")), c.after);  // header count included
    // areas_ is shared by all cases, so the setting is put back before the next one opens its
    // table.
    areas_.set_hide_deleted(false);
    ASSERT_TRUE(areas_.Close(0).ok());
  }
}

// With no record to insert before, `before` makes no difference: the blank becomes record 1 and
// the count goes from 0 to 1.
TEST_F(TableRebuildTest, InsertIntoAnEmptyTableAppends) {
  Put("/T.DBF", HeaderWithCount(0));
  WorkArea& a = Opened();
  ASSERT_TRUE(InsertBlankRecord(areas_, a, true).ok());
  EXPECT_EQ(a.table.record_number(), 1u);
  EXPECT_EQ(RecordsOf(Contents("/T.DBF")), std::vector<std::string>{Blank()});
}

// Fails the first write, then the second and so on, until an insert gets through, so every write
// of the operation is the failing one once. Inserting before record 1 moves all four records and
// so makes the longest run of writes.
TEST_F(TableRebuildTest, AFailedInsertLosesNoRecord) {
  const std::string original = HeaderWithCount(4) + kSmallRecords + kDave;
  const std::vector<std::string> before = RecordsOf(original);
  for (int n = 1;; ++n) {
    SCOPED_TRACE(Label("failing write ", n));
    // Bounds the loop in case the insert never succeeds.
    ASSERT_LT(n, 20);
    Put("/T.DBF", original);
    WorkArea& a = Opened();
    (void)areas_.GoRecord(a, 1);
    fs_.FailNth(Op::kWrite, n);
    Status s = InsertBlankRecord(areas_, a, true);
    fs_.FailNth(Op::kWrite, 0);
    // Read before the cancel and close, so that this is the file just as the failed insert left
    // it.
    std::vector<std::string> records = RecordsOf(Contents("/T.DBF"));
    for (const std::string& r : before) {
      // Only presence is checked, not position or number. If the insert stops after record 4 was
      // copied to 5 and record 3 to 4, the file holds records 1, 2, 3, 3, 4, and each original is
      // still found.
      EXPECT_NE(std::find(records.begin(), records.end(), r), records.end()) << r;
    }
    areas_.area(0)->table.AppendCancel().ok();
    (void)areas_.Close(0);
    if (s.ok()) break;
    EXPECT_EQ(s.code(), err::kWriteFailed);
  }
}

// Packs out BOB, the only deleted record, and checks both the file and the state of the area
// afterwards.
TEST_F(TableRebuildTest, PackKeepsTheUndeletedRecordsInOrder) {
  WorkArea& a = Opened();
  bool filter_ran = false;
  a.filter = [&]() -> Result<bool> {
    filter_ran = true;
    return true;
  };
  std::vector<std::pair<long, long>> progress;
  ASSERT_TRUE(PackTable(areas_, 0, [&](long d, long t) { progress.emplace_back(d, t); }).ok());
  std::string file = Contents("/T.DBF");
  EXPECT_EQ(file[0], SmallTable()[0]);
  // Bytes 4 to 7 hold the count, which is checked on its own. Bytes 1 to 3 are left out because a
  // DBF header keeps the date of its last update there.
  EXPECT_EQ(file.substr(8, kHeader - 8), SmallHeader().substr(8));  // the same structure
  EXPECT_EQ(file.substr(kHeader), std::string(kSmallRecords, kRecord) +
                                      std::string(kSmallRecords + 2 * kRecord, kRecord));
  EXPECT_EQ(CountOf(file), 2u);
  EXPECT_EQ(Files(), std::vector<std::string>{"T.DBF"});  // nothing left behind
  WorkArea& after = *areas_.area(0);
  EXPECT_EQ(after.alias, "T");
  EXPECT_EQ(after.table.record_number(), 1u);
  EXPECT_TRUE(after.filter != nullptr);
  EXPECT_TRUE(filter_ran);  // back in force for the move to the first record
  EXPECT_FALSE(areas_.hide_deleted());
  // Three records never reach the first report, which comes at kProgressStep, 10.
  EXPECT_TRUE(progress.empty());
}

TEST_F(TableRebuildTest, PackReportsProgressEveryTenRecords) {
  std::string records;
  for (int i = 0; i < 25; ++i) records += kDave;
  Put("/T.DBF", HeaderWithCount(25) + records);
  Opened();
  std::vector<std::pair<long, long>> progress;
  ASSERT_TRUE(PackTable(areas_, 0, [&](long d, long t) { progress.emplace_back(d, t); }).ok());
  // Reports come after records 10 and 20 only. There is no closing call at 25, so a caller cannot
  // take the last report as the end of the work.
  EXPECT_EQ(progress, (std::vector<std::pair<long, long>>{{10, 25}, {20, 25}}));
}

TEST_F(TableRebuildTest, PackOfAnAllDeletedTableLeavesItEmptyWithItsStructure) {
  std::string records = kSmallRecords;
  // Sets the deletion flags of records 1 and 3, at offsets 0 and 44. Record 2 carries one already,
  // so nothing is left to keep.
  records[0] = records[2 * kRecord] = '*';
  Put("/T.DBF", SmallTable().substr(0, kHeader) + records);
  WorkArea& a = Opened();
  // With SET DELETED on, every record is hidden before the pack starts, and the setting must still
  // be on afterwards.
  areas_.set_hide_deleted(true);
  ASSERT_TRUE(PackTable(areas_, 0, {}).ok());
  EXPECT_TRUE(areas_.hide_deleted());
  std::string file = Contents("/T.DBF");
  EXPECT_EQ(file.size(), kHeader);
  EXPECT_EQ(CountOf(file), 0u);
  EXPECT_EQ(file.substr(8), SmallHeader().substr(8));
  // In a table without records the area is at the end and at the beginning of the file at once.
  EXPECT_TRUE(a.table.at_eof());
  EXPECT_TRUE(areas_.area(0)->table.at_bof());
}

TEST_F(TableRebuildTest, PackWithMemoFieldsKeepsTheMemoContents) {
  std::string long_note(700, 'x');  // two blocks
  PutMemoTable({"first", "gone", "", long_note}, {2});
  WorkArea& a = Opened(0, "M");
  ASSERT_TRUE(PackTable(areas_, 0, {}).ok());
  EXPECT_EQ(MemoRecords(a), (std::vector<std::string>{"R1:first", "R3:", "R4:" + long_note}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"M.DBF", "M.DBT", "T.DBF"}));
  // The memo file holds the kept contents only: header, "first", then the
  // long text with its NUL and two 0x1A.
  EXPECT_EQ(Contents("/M.DBT").size(), 2 * 512u + 703);
}

// Fails the n-th call of one operation for n = 1, 2, ... until PACK gets
// through: every failure is reported, the table and its memo file are then
// either exactly as before or exactly as packed (never a mix), and no file
// is left over; the filter and SET DELETED are back in every case.
TEST_F(TableRebuildTest, AFailurePartWayThroughPackLeavesTheTableWhole) {
  PutMemoTable({"one", "two", "three"}, {2});
  const std::string dbf = Contents("/M.DBF"), dbt = Contents("/M.DBT");
  Opened(0, "M");
  ASSERT_TRUE(PackTable(areas_, 0, {}).ok());
  ASSERT_TRUE(areas_.Close(0).ok());
  // A pack without faults gives the reference files. The check that the two memo files differ
  // matters: were they equal, a new table beside the old memo file could not be told from a proper
  // result.
  const std::string packed_dbf = Contents("/M.DBF"), packed_dbt = Contents("/M.DBT");
  ASSERT_NE(packed_dbt, dbt);
  struct Fault {
    const char* what;
    std::function<void(int)> arm;  // makes the n-th call from now fail
    // When true, a reported failure must leave the old files. Replace, open and read calls can
    // also come once the new files are in place, so after those either complete state is accepted.
    bool before_swap;               // every such call comes before the new files are in place
  };
  const std::vector<Fault> faults = {
      {"write fails", [&](int n) { fs_.FailNth(Op::kWrite, n); }, true},
      {"write cut short", [&](int n) { fs_.ShortenNthWrite(n, 3); }, true},
      {"create fails", [&](int n) { fs_.FailNth(Op::kCreate, n); }, true},
      {"sync fails", [&](int n) { fs_.FailNth(Op::kSync, n); }, true},
      {"replace fails", [&](int n) { fs_.FailNth(Op::kReplace, n); }, false},
      {"open fails", [&](int n) { fs_.FailNth(Op::kOpen, n); }, false},
      {"read fails", [&](int n) { fs_.FailNth(Op::kRead, n); }, false},
  };
  for (const Fault& fault : faults) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(Label(std::string(fault.what) + ", call ", n));
      ASSERT_LT(n, 60);
      Put("/M.DBF", dbf);
      Put("/M.DBT", dbt);
      WorkArea& a = Opened(0, "M");
      // Alternates with n, so that restoring SET DELETED is tested from both settings.
      bool hide = n % 2 == 0;
      areas_.set_hide_deleted(hide);
      a.filter = [] { return Result<bool>(true); };
      // Armed only after the table is open, so calls are counted from the start of the pack.
      fault.arm(n);
      Status s = PackTable(areas_, 0, {});
      fault.arm(0);
      EXPECT_EQ(areas_.hide_deleted(), hide);
      // A failure may leave the area empty, for instance when the table cannot be opened again, so
      // the filter is checked only if the area still holds a table.
      if (WorkArea* after = areas_.area(0)) {
        EXPECT_TRUE(after->filter != nullptr);
        ASSERT_TRUE(areas_.Close(0).ok());
      }
      std::string now_dbf = Contents("/M.DBF"), now_dbt = Contents("/M.DBT");
      // Both files are compared as a pair; a table from one state with a memo file from the other
      // matches neither and fails the test.
      bool as_before = now_dbf == dbf && now_dbt == dbt;
      bool as_packed = now_dbf == packed_dbf && now_dbt == packed_dbt;
      EXPECT_TRUE(as_before || as_packed) << s.ToString();
      if (!s.ok() && fault.before_swap) {
        EXPECT_TRUE(as_before);
      }
      EXPECT_EQ(Files(), (std::vector<std::string>{"M.DBF", "M.DBT", "T.DBF"}));
      if (s.ok()) {
        EXPECT_TRUE(as_packed);
        // Success at n = 1 would mean that the armed call was never made and the fault tested
        // nothing.
        EXPECT_GT(n, 1);  // the operation was reached and failed at least once
        break;
      }
    }
  }
}

TEST_F(TableRebuildTest, ZapLeavesAnEmptyTableAndAnEmptyMemoFile) {
  PutMemoTable({"one", "two"}, {});
  WorkArea& a = Opened(0, "M");
  // The header of a table with two fields: 32 + 2 * 32 + 1 = 97 bytes, which is also the size of
  // the whole file once it is emptied.
  std::string header = Contents("/M.DBF").substr(0, 32 + 2 * 32 + 1);
  ASSERT_TRUE(ZapTable(areas_, 0).ok());
  EXPECT_EQ(a.table.record_count(), 0u);
  EXPECT_TRUE(a.table.at_eof());
  std::string file = Contents("/M.DBF");
  EXPECT_EQ(file.size(), header.size());
  EXPECT_EQ(CountOf(file), 0u);
  EXPECT_EQ(file.substr(8), header.substr(8));
  EXPECT_EQ(Contents("/M.DBT").size(), 513u);  // a new memo file
  EXPECT_EQ(Files(), (std::vector<std::string>{"M.DBF", "M.DBT", "T.DBF"}));
}

TEST_F(TableRebuildTest, StructureExtendedAndCreateFromRoundTrip) {
  Opened();
  ASSERT_TRUE(CopyStructureExtended(areas_, 0, "S").ok());
  EXPECT_EQ(areas_.area(kScratchArea), nullptr);
  std::string s = Contents("/S.DBF");
  // The structure table has four fields, so its header is again 161 bytes. Its records are 1 + 10
  // + 1 + 3 + 3 = 18 bytes, one for each of the four fields of T.
  ASSERT_EQ(s.size(), 32u + 4 * 32 + 1 + 4 * 18);
  // Little-endian: 4 records, header length 0xA1 = 161, record length 0x12 = 18.
  EXPECT_EQ(s.substr(4, 8), testing_dbf::FromHex("04000000 A1 00 12 00"));
  // The first descriptor: the name padded with NULs to 11 bytes, the type 0x43 ('C'), four zero
  // bytes, then width 10 and no decimals.
  EXPECT_EQ(s.substr(32, 32), testing_dbf::FromHex(
      "4649454C445F4E414D4500 43 00000000 0A 00 0000000000000000000000000000"));
  EXPECT_EQ(s.substr(32 + 4 * 32 + 1), " NAME      C  6  0"
                                       " QTY       N  6  2"
                                       " BORN      D  8  0"
                                       " OK        L  1  0");

  ASSERT_TRUE(areas_.Close(0).ok());
  ASSERT_TRUE(CreateFromStructure(areas_, 1, "NEW", "S").ok());
  EXPECT_EQ(areas_.area(1), nullptr);
  EXPECT_EQ(areas_.area(kScratchArea), nullptr);
  std::string made = Contents("/NEW.DBF");
  EXPECT_EQ(made.size(), kHeader);
  // From the count on, the created table has the same header as T with no records, so no name,
  // type, width or decimals were lost on the way through the structure table.
  EXPECT_EQ(made.substr(4), HeaderWithCount(0).substr(4));
  EXPECT_EQ(made[0], SmallHeader()[0]);
}

TEST_F(TableRebuildTest, CreateFromRefusesAnUnsoundStructureBeforeWritingAnything) {
  // Area 0 is empty, so this gives a structure table with a sound header and no records, to which
  // the cases below add their own.
  ASSERT_TRUE(CopyStructureExtended(areas_, 0, "EMPTY").ok());  // no table: no records
  const std::string skeleton = Contents("/EMPTY.DBF");
  EXPECT_EQ(CountOf(skeleton), 0u);
  auto with = [&](const std::string& records) {
    std::string file = skeleton + records;
    // The count has to match the records added. Two records are 36 bytes, and 36 / 18 = 2.
    EncodeLE32(reinterpret_cast<std::uint8_t*>(file.data()) + 4,
               static_cast<std::uint32_t>(records.size() / 18));
    return file;
  };
  ASSERT_TRUE(areas_.Create(0, "ONE", {FieldOf("A", 'C', 3)}).ok());
  // One record is added so that this table is refused for its missing fields and not for being
  // empty, which has a code of its own.
  ASSERT_TRUE(AppendBlankRecord(areas_, *areas_.area(0)).ok());
  ASSERT_TRUE(areas_.Close(0).ok());
  const std::string one_field = Contents("/ONE.DBF");
  struct Case {
    const char* what;
    std::string structure;
    std::string name;
    int code;
  } cases[] = {
      {"no records", skeleton, "NEW", kErrEmptyStructure},
      {"unknown type", with(" A         X  5  0"), "NEW", err::kBadHeader},
      {"width 0", with(" A         C  0  0"), "NEW", err::kBadHeader},
      {"width 300", with(" A         C300  0"), "NEW", err::kBadHeader},
      {"empty name", with("           C  5  0"), "NEW", err::kBadHeader},
      {"repeated name", with(" A         C  5  0 a         N  5  0"), "NEW", err::kBadHeader},
      {"too few fields", one_field, "NEW", err::kBadHeader},
      {"itself", with(" A         C  5  0"), "STRUCT", kErrFileInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("/STRUCT.DBF", c.structure);
    EXPECT_EQ(CreateFromStructure(areas_, 0, c.name, "STRUCT").code(), c.code);
    EXPECT_FALSE(mem_.Exists("/NEW.DBF"));
    // In the "itself" case the new table would take the place of the structure table being read,
    // so the refusal must also leave that file byte for byte as it was.
    EXPECT_EQ(Contents("/STRUCT.DBF"), c.structure);
    EXPECT_EQ(areas_.area(0), nullptr);
  }
  // Lower-case letters and names are taken upper case; L gets width 1.
  Put("/STRUCT.DBF", with(" name      c  5  0 flag      l  9  3"));
  ASSERT_TRUE(CreateFromStructure(areas_, 0, "NEW", "STRUCT").ok());
  ASSERT_TRUE(areas_.Use(0, "NEW", "").ok());
  const std::vector<DbfField>& f = areas_.area(0)->table.fields();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].name, "NAME");
  EXPECT_EQ(f[1].letter, 'L');
  EXPECT_EQ(f[1].width, 1);
  EXPECT_EQ(f[1].decimals, 0);
}

// The position is the number of visible records from the top up to the current one. On CAROL,
// record 3, it is 3 with all visible, 2 with BOB hidden and 1 with ALICE hidden as well. On hidden
// BOB only ALICE counts, which gives 1.
TEST_F(TableRebuildTest, RelativePositionCountsVisibleRecordsAndComesBack) {
  WorkArea& a = Opened();
  bool skip_alice = false;
  // Captures skip_alice by reference, so each case switches the filter without setting it again.
  // The name is compared at its full width of 6, with the trailing blank.
  a.filter = [&]() -> Result<bool> { return !(skip_alice && Name(a) == "ALICE "); };
  struct Case {
    const char* what;
    bool hide_deleted, skip_alice;
    std::uint32_t start;  // 4: end of file
    std::uint32_t position;
  } cases[] = {
      {"all visible", false, false, 3, 3},
      {"BOB hidden, on CAROL", true, false, 3, 2},
      {"ALICE and BOB hidden, on CAROL", true, true, 3, 1},
      {"on hidden BOB", true, false, 2, 1},
      {"at end of file", true, false, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas_.set_hide_deleted(c.hide_deleted);
    skip_alice = c.skip_alice;
    (void)areas_.GoRecord(a, c.start);
    Result<std::uint32_t> p = areas_.RelativePosition(a);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value(), c.position);
    // Counting has to visit other records, so the area must be back where it was, end of file
    // (number 4) included.
    EXPECT_EQ(a.table.record_number(), c.start);
    EXPECT_EQ(a.table.at_eof(), c.start == 4);
  }
  a.filter = [] { return Result<bool>(Status::Error(err::kNotALogical)); };
  (void)areas_.GoRecord(a, 2);
  // The filter's own error is reported as kErrFilterFailed, and the position is restored on this
  // path too.
  EXPECT_EQ(areas_.RelativePosition(a).status().code(), kErrFilterFailed);
  EXPECT_EQ(a.table.record_number(), 2u);
}

TEST_F(TableRebuildTest, CancellingANewRecordDropsItsMemoText) {
  PutMemoTable({"one"}, {});
  WorkArea& a = Opened(0, "M");
  ASSERT_TRUE(areas_.GoRecord(a, 1).ok());
  // Called on the table itself because AppendBlankRecord would write the record at once; here it
  // has to stay pending so that there is something to cancel.
  ASSERT_TRUE(a.table.AppendBlank().ok());
  ASSERT_TRUE(MemoSet(a.memo, a.memo_fields[1], "given up").ok());
  a.table.MarkDirty(kDirtyMemo);
  // The cancel goes through areas_, which must also drop the memo text. If the field stayed marked
  // as changed after the return to record 1, the close would store "given up" there.
  ASSERT_TRUE(areas_.AppendCancel(a).ok());
  EXPECT_EQ(a.table.record_number(), 1u);
  EXPECT_FALSE(a.memo_fields[1].changed);
  ASSERT_TRUE(areas_.Close(0).ok());  // commits nothing into record 1
  WorkArea& again = Opened(0, "M");
  EXPECT_EQ(MemoRecords(again), std::vector<std::string>{"R1:one"});
}

TEST_F(TableRebuildTest, UniqueSiblingNamesKeepDirectoryAndExtension) {
  Result<std::string> name = UniqueSiblingName(table_, "C:\\DATA\\CUST.DBF");
  ASSERT_TRUE(name.ok());
  // The directory takes 8 characters, "T$" 2, the hex digits 6 and the extension 4. The digits
  // therefore end at offset 16, where the extension is checked.
  ASSERT_EQ(name.value().size(), std::string("C:\\DATA\\T$123456.DBF").size());
  EXPECT_EQ(name.value().substr(0, 10), "C:\\DATA\\T$");
  EXPECT_EQ(name.value().substr(16), ".DBF");
  // Neither name was used for a file, yet the second call gives another one, so names also differ
  // between calls and not only from existing files.
  EXPECT_NE(name.value(), UniqueSiblingName(table_, "C:\\DATA\\CUST.DBF").value());
}

}  // namespace
}  // namespace kr::db

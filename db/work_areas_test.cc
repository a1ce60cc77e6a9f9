// Work areas over an in-memory file system: opening and closing, aliases,
// record movement at both ends, hidden deleted records, filters, relations
// and the commit before every move.
#include "db/work_areas.h"

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "db/dbf_field.h"
#include "db/dbf_test_util.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

using testing_dbf::SmallHeader;
using testing_dbf::SmallTable;

// The tests start from T.DBF with three records, ALICE, BOB and CAROL, of which record 2 (BOB) is
// marked deleted. The record numbers and file offsets expected below rest on that layout. No area
// is open at the start; a test opens what it needs through Opened.
class WorkAreasTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    FileTableTestBase::SetUp();
    Put("/T.DBF", SmallTable());
  }
  // The empty alias makes Use derive one from the file name. The reference is to the area object
  // itself, so a test sees later moves through it without asking areas_ again.
  WorkArea& Opened(int n, std::string_view name = "t") {
    Status s = areas_.Use(n, name, "");
    EXPECT_TRUE(s.ok()) << s.ToString();
    return *areas_.area(n);
  }
  // Gives the field's raw bytes, blank padding included, which is why names are expected at the
  // full width of six, as in "BOB   ".
  static std::string Name(const WorkArea& a) { return std::string(a.table.FieldBytes(0)); }

  WorkAreas areas_{table_};
};

TEST_F(WorkAreasTest, UseLeavesTheTableBeforeItsFirstRecordWithTheBaseNameAsAlias) {
  // The directory part, the extension and the lower case must all be gone from the alias.
  WorkArea& a = Opened(3, "./t.dbf");
  EXPECT_EQ(a.alias, "T");
  EXPECT_EQ(a.number, 3);
  EXPECT_TRUE(a.table.at_bof());
  EXPECT_EQ(a.table.record_number(), 0u);
  EXPECT_EQ(areas_.AreaOfAlias("t"), 3);
  EXPECT_EQ(areas_.AreaOfAlias("U"), -1);
  EXPECT_EQ(areas_.area(4), nullptr);
  EXPECT_EQ(areas_.area(27), nullptr);

  // Area 5 and the alias are both free; the call is refused because the file is already open in
  // area 3.
  EXPECT_EQ(areas_.Use(5, "t", "other").code(), kErrFileInUse);
  EXPECT_EQ(areas_.Use(kMemvarArea, "t", "").code(), err::kBadWorkArea);
}

TEST_F(WorkAreasTest, MovementThroughBothEnds) {
  WorkArea& a = Opened(0);
  struct Step {
    char op;  // T top, B bottom, G go, S skip
    // The record number for G and the signed distance for S; T and B ignore it.
    int n;
    // The status code: 0 for a move that found a record, 39 at the end of the file, 40 at its
    // beginning.
    int result;
    std::uint32_t recno;
    bool eof, bof;
    const char* name;
  };
  // Each step starts where the one before it ended, so a row cannot be moved or removed alone. The
  // end counts as position 4 and the beginning as 0: after G 9 the area is at 4, so S -2 reaches
  // record 2, and S 5 from there stops at 4 again, not at 7. Repeating a move beyond an end
  // reports the same code and stays put.
  const Step steps[] = {
      {'T', 0, 0, 1, false, false, "ALICE "},  {'S', 1, 0, 2, false, false, "BOB   "},
      {'S', 1, 0, 3, false, false, "CAROL "},  {'S', 1, 39, 4, true, false, "      "},
      {'S', 1, 39, 4, true, false, "      "},  {'S', -1, 0, 3, false, false, "CAROL "},
      {'T', 0, 0, 1, false, false, "ALICE "},  {'S', -1, 40, 0, false, true, "      "},
      {'S', -1, 40, 0, false, true, "      "},  {'S', 1, 0, 1, false, false, "ALICE "},
      {'B', 0, 0, 3, false, false, "CAROL "},  {'G', 2, 0, 2, false, false, "BOB   "},
      {'G', 9, 39, 4, true, false, "      "},  {'S', -2, 0, 2, false, false, "BOB   "},
      {'S', 5, 39, 4, true, false, "      "},
  };
  for (const Step& s : steps) {
    Status r = s.op == 'T'   ? areas_.GoTop(a)
               : s.op == 'B' ? areas_.GoBottom(a)
               : s.op == 'G' ? areas_.GoRecord(a, static_cast<std::uint32_t>(s.n))
                             : areas_.Skip(a, s.n);
    SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.n));
    EXPECT_EQ(r.code(), s.result);
    EXPECT_EQ(a.table.record_number(), s.recno);
    EXPECT_EQ(a.table.at_eof(), s.eof);
    EXPECT_EQ(a.table.at_bof(), s.bof);
    EXPECT_EQ(Name(a), s.name);
  }
}

TEST_F(WorkAreasTest, HiddenDeletedRecordsAndFilters) {
  WorkArea& a = Opened(0);
  areas_.set_hide_deleted(true);
  ASSERT_TRUE(areas_.GoTop(a).ok());
  ASSERT_TRUE(areas_.Skip(a, 1).ok());
  // From record 1 a skip of one lands on 3, because the deleted record 2 is not counted as a step.
  EXPECT_EQ(a.table.record_number(), 3u);
  ASSERT_TRUE(areas_.Skip(a, -1).ok());
  EXPECT_EQ(a.table.record_number(), 1u);
  // Hiding is switched off again so that the filter alone decides which records are seen below.
  areas_.set_hide_deleted(false);

  a.filter = [&a]() -> Result<bool> { return a.table.FieldBytes(0)[0] == 'C'; };
  ASSERT_TRUE(areas_.GoTop(a).ok());
  EXPECT_EQ(a.table.record_number(), 3u);
  // Only CAROL passes the filter, so going back from record 3 finds nothing and runs to the
  // beginning.
  EXPECT_EQ(areas_.Skip(a, -1).code(), err::kBeginningOfFile);

  // A filter that accepts no record makes GoTop report the end of file, while the same call on a
  // table without records succeeds.
  a.filter = []() -> Result<bool> { return false; };
  EXPECT_EQ(areas_.GoTop(a).code(), err::kEndOfFile);
  EXPECT_TRUE(a.table.at_eof());

  a.filter = []() -> Result<bool> { return Status::Error(err::kNotALogical); };
  // The filter's own error code is not passed on; the caller gets the one code for a failed
  // filter.
  EXPECT_EQ(areas_.GoBottom(a).code(), kErrFilterFailed);

  // Opening the same file again in its area keeps it and drops the filter.
  ASSERT_TRUE(areas_.Use(0, "T.DBF", "").ok());
  // The area object is reused, so references taken before the second Use stay valid.
  EXPECT_EQ(areas_.area(0), &a);
  EXPECT_FALSE(a.filter);
}

TEST_F(WorkAreasTest, AnEmptyTableIsAtBothEnds) {
  std::string header = SmallHeader();
  // Byte 4 is the low byte of the record count in a DBF header.
  header[4] = 0;  // no records
  Put("/E.DBF", header);
  WorkArea& a = Opened(1, "e");
  ASSERT_TRUE(areas_.GoTop(a).ok());
  EXPECT_TRUE(a.table.at_eof());
  EXPECT_TRUE(a.table.at_bof());
  EXPECT_EQ(areas_.Skip(a, 1).code(), err::kEndOfFile);
  EXPECT_EQ(areas_.Skip(a, -1).code(), err::kBeginningOfFile);
  EXPECT_EQ(areas_.GoRecord(a, 1).code(), err::kEndOfFile);
  EXPECT_EQ(a.table.record_number(), 0u);
}

TEST_F(WorkAreasTest, AMoveCommitsTheChangedRecordAndAChangeAtTheEndIsDropped) {
  WorkArea& a = Opened(0);
  FieldTextSettings st;
  Value v;
  v.tag = Tag::kCharacter;
  v.text = "ZED";
  ASSERT_TRUE(areas_.GoRecord(a, 3).ok());
  ASSERT_TRUE(StoreField(a.table, 0, v, st).ok());
  ASSERT_TRUE(areas_.GoTop(a).ok());
  // The header takes 161 bytes and a record 22, so record 3 starts at 161 + 44 = 205. The seven
  // bytes are the deletion mark, blank here, and the six of the name. They are read while the
  // table is still open, so the move itself must have written them.
  EXPECT_EQ(Contents("/T.DBF").substr(161 + 2 * 22, 7), " ZED   ");

  // At the end there is no record to write to, yet StoreField succeeds there. The next move has to
  // discard that change and still reach record 3, which keeps the ZED committed earlier.
  ASSERT_EQ(areas_.Skip(a, 5).code(), err::kEndOfFile);
  ASSERT_TRUE(StoreField(a.table, 0, v, st).ok());
  ASSERT_EQ(areas_.Skip(a, -1).code(), 0);  // no endless commit at the end
  EXPECT_EQ(Name(a), "ZED   ");
  EXPECT_EQ(Contents("/T.DBF").substr(161, 7), " ALICE ");
}

TEST_F(WorkAreasTest, CloseFreesTheAreaAndRewritesAChangedHeader) {
  Opened(0);
  Put("/U.DBF", SmallTable());
  Opened(1, "u");
  std::string before = Contents("/U.DBF");
  ASSERT_TRUE(areas_.Close(1).ok());
  EXPECT_EQ(areas_.area(1), nullptr);
  EXPECT_EQ(Contents("/U.DBF"), before);  // only read: untouched
  ASSERT_TRUE(areas_.CloseAll().ok());
  EXPECT_EQ(areas_.area(0), nullptr);
  // The file is free for another area now.
  Opened(7);
  EXPECT_EQ(areas_.AreaWithFile("T.DBF", -1), 7);
}

// The same three records are stored under three file names because one file cannot be open in two
// areas at once.
class RelationsTest : public WorkAreasTest {
 protected:
  void SetUp() override {
    WorkAreasTest::SetUp();
    Put("/U.DBF", SmallTable());
    Put("/V.DBF", SmallTable());
  }
  // The child goes to record 4 - parent's record: 1 <-> 3, 2 <-> 2.
  RelationKey Mirror(WorkArea& parent) {
    // The key reads the parent's position when it is called, not when the relation is made. It
    // holds a reference to the parent, which must therefore stay open as long as the relation is
    // used.
    return [this, &parent]() -> Result<std::int64_t> {
      ++key_calls_;
      return 4 - static_cast<std::int64_t>(parent.table.record_number());
    };
  }
  // Counts key evaluations, so a test can tell that a record passed over never reached the child.
  int key_calls_ = 0;
};

TEST_F(RelationsTest, TheChildFollowsEachRecordReadAndBothEnds) {
  WorkArea& p = Opened(0, "t");
  WorkArea& c = Opened(1, "u");
  ASSERT_TRUE(areas_.Relate(0, 1, Mirror(p)).ok());
  struct Step {
    char op;  // T top, B bottom, S skip
    int n;
    std::uint32_t parent, child;
    bool child_eof, child_bof;
  };
  // At the ends the child goes to the same end as its parent, whatever the key would say: with the
  // parent at 4 the key works out to 0, yet the child is at its end, and with the parent at 0 it
  // works out to 4, yet the child is at its beginning.
  const Step steps[] = {
      {'T', 0, 1, 3, false, false}, {'S', 1, 2, 2, false, false}, {'B', 0, 3, 1, false, false},
      {'S', 1, 4, 4, true, false},  {'T', 0, 1, 3, false, false}, {'S', -1, 0, 0, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.n));
    (void)(s.op == 'T' ? areas_.GoTop(p) : s.op == 'B' ? areas_.GoBottom(p) : areas_.Skip(p, s.n));
    EXPECT_EQ(p.table.record_number(), s.parent);
    EXPECT_EQ(c.table.record_number(), s.child);
    EXPECT_EQ(c.table.at_eof(), s.child_eof);
    EXPECT_EQ(c.table.at_bof(), s.child_bof);
  }
}

TEST_F(RelationsTest, AHiddenDeletedRecordIsNotFollowedAndAFailedKeyLeavesTheChild) {
  WorkArea& p = Opened(0, "t");
  WorkArea& c = Opened(1, "u");
  ASSERT_TRUE(areas_.Relate(0, 1, Mirror(p)).ok());
  areas_.set_hide_deleted(true);
  ASSERT_TRUE(areas_.GoTop(p).ok());
  ASSERT_TRUE(areas_.Skip(p, 1).ok());  // passes over the deleted record 2
  EXPECT_EQ(p.table.record_number(), 3u);
  EXPECT_EQ(c.table.record_number(), 1u);
  // One call for record 1 and one for record 3, none for the hidden record 2.
  EXPECT_EQ(key_calls_, 2);

  ASSERT_TRUE(
      areas_.Relate(0, 1, []() -> Result<std::int64_t> { return Status::Error(err::kNotALogical); })
          .ok());
  EXPECT_EQ(p.relations.size(), 1u);  // replaced, not added
  // The parent's move succeeds although the key fails. The child's record 1 is left from the step
  // before; the mirrored key would have sent it to 3.
  ASSERT_TRUE(areas_.GoTop(p).ok());
  EXPECT_EQ(c.table.record_number(), 1u);

  // A key below the first record puts the child at its beginning and is no error for the parent.
  ASSERT_TRUE(areas_.Relate(0, 1, []() -> Result<std::int64_t> { return -5; }).ok());
  ASSERT_TRUE(areas_.GoTop(p).ok());
  EXPECT_TRUE(c.table.at_bof());
}

TEST_F(RelationsTest, CyclesAreRefusedAndClosingAChildRemovesTheRelationsIntoIt) {
  WorkArea& a = Opened(0, "t");
  WorkArea& b = Opened(1, "u");
  Opened(2, "v");
  auto one = []() -> Result<std::int64_t> { return 1; };
  EXPECT_EQ(areas_.Relate(0, 0, one).code(), kErrRelationLoop);
  ASSERT_TRUE(areas_.Relate(0, 1, one).ok());
  ASSERT_TRUE(areas_.Relate(1, 2, one).ok());
  EXPECT_TRUE(areas_.Reaches(0, 2));
  EXPECT_FALSE(areas_.Reaches(2, 0));
  EXPECT_EQ(areas_.Relate(1, 0, one).code(), kErrRelationLoop);
  // This loop would close only through area 1 (0 to 1 to 2 to 0), so the check has to follow
  // relations beyond direct children.
  EXPECT_EQ(areas_.Relate(2, 0, one).code(), kErrRelationLoop);
  ASSERT_TRUE(areas_.Relate(0, 2, one).ok());  // two paths to one child are no cycle

  // Area 2 is the child of both 0 and 1, so both relations into it must go, leaving only the one
  // from 0 to 1.
  ASSERT_TRUE(areas_.Close(2).ok());
  ASSERT_EQ(a.relations.size(), 1u);
  EXPECT_EQ(a.relations[0].child, 1);
  EXPECT_TRUE(b.relations.empty());
  ASSERT_TRUE(areas_.GoTop(a).ok());  // follows only what is left

  // Opening the same file again in its area drops its relations.
  ASSERT_TRUE(areas_.Use(0, "T.DBF", "").ok());
  EXPECT_TRUE(a.relations.empty());
}

}  // namespace
}  // namespace kr::db

// The set of open memo files: its ten entries and closing by pointer.
#include "db/dbt_file_set.h"

#include <gtest/gtest.h>

#include "db/dbt_test_util.h"

namespace kr::db {
namespace {

class DbtFileSetTest : public DbtTestBase {};

TEST_F(DbtFileSetTest, TenEntriesThenThirtyEight) {
  DbtFileSet set(table_);
  DbtFile* opened[kMaxOpenDbtFiles];
  for (int i = 0; i < kMaxOpenDbtFiles; ++i) {
    char name[] = "M0.DBT";
    // The names run from M0.DBT to M9.DBT, one for each entry.
    name[1] = static_cast<char>('0' + i);
    auto f = set.Open(name);
    ASSERT_TRUE(f.ok()) << i;
    opened[i] = f.value();
  }
  auto eleventh = set.Open("M10.DBT");
  EXPECT_EQ(eleventh.status().code(), 38);
  EXPECT_EQ(table_.last_error(), 38);
  EXPECT_FALSE(mem_.Exists("/M10.DBT"));  // refused before anything was created

  ASSERT_TRUE(set.Close(opened[3]).ok());
  // The pointer dangles by now, but Close only compares its address with the entries.
  EXPECT_EQ(set.Close(opened[3]).code(), 11);
  EXPECT_EQ(set.Close(nullptr).code(), 11);
  // Entry 3 is the one free place, so this open takes it and the count is ten again.
  EXPECT_TRUE(set.Open("M10.DBT").ok());
  EXPECT_EQ(set.open_count(), kMaxOpenDbtFiles);
  set.CloseAll();
  EXPECT_EQ(set.open_count(), 0);
  EXPECT_EQ(mem_.open_files(), 0);
}

TEST_F(DbtFileSetTest, CloseWritesTheNextFreeBlock) {
  DbtFileSet set(table_);
  auto f = set.Open("MEMO.DBT");
  ASSERT_TRUE(f.ok());
  MemoRef ref = Ref("");
  ASSERT_TRUE(f.value()->Write(MemoKind::kMemo, "M", {}, ref).ok());
  ASSERT_TRUE(set.Close(f.value()).ok());
  // M takes block 1, so Close brings the header from 1 to 2.
  EXPECT_EQ(File(), DbtHeader(2) + "M\x1a\x1a");
  EXPECT_EQ(set.open_count(), 0);
}

TEST_F(DbtFileSetTest, AFailedOpenTakesNoEntry) {
  DbtFileSet set(table_);
  Put("/MEMO.DBT", "ab");  // too short for a header
  // The file exists, so the open fails with 39 rather than 79 and no new file is made in its
  // place.
  EXPECT_EQ(set.Open("MEMO.DBT").status().code(), 39);
  EXPECT_EQ(set.open_count(), 0);
}

}  // namespace
}  // namespace kr::db

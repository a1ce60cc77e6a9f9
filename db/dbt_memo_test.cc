// The memo contents of a record: loading on demand, setting, saving at commit
// with the in-place rule, and releasing.
#include "db/dbt_memo.h"

#include <gtest/gtest.h>

#include "db/dbt_test_util.h"

namespace kr::db {
namespace {

class DbtMemoTest : public DbtTestBase {
 protected:
  // Memo A (600 bytes, blocks 1-2) and memo B (block 3) right after it.
  void PutTwoMemos() {
    // 600 + 2 + 422 = 1024 bytes fill blocks 1 and 2, so B starts at byte 512 + 1024 = 1536. The
    // length 4 keeps the bytes after B's NUL in the string.
    Put("/MEMO.DBT", DbtHeader(4) + std::string(600, 'a') + "\x1a\x1a" + Zeros(422) +
                         std::string("B\0\x1a\x1a", 4));
  }
  std::string MemoB() const { return File().substr(1536, 4); }
};

TEST_F(DbtMemoTest, LoadsOnDemandAndGivesTheTextWithoutItsNul) {
  PutTwoMemos();
  auto dbt = OpenMemo();
  MemoField a, b, none;
  ASSERT_TRUE(MemoLoad(dbt.get(), "         1", a).ok());
  ASSERT_TRUE(MemoLoad(dbt.get(), "         3", b).ok());
  ASSERT_TRUE(MemoLoad(dbt.get(), "          ", none).ok());
  EXPECT_EQ(MemoText(a), std::string(600, 'a'));  // another writer's: no NUL
  EXPECT_EQ(MemoText(b), "B");
  EXPECT_EQ(b.bytes, std::string("B\0", 2));
  // A blank reference gives an empty content, which counts as loaded, so it is not looked up
  // again.
  EXPECT_TRUE(none.loaded);
  EXPECT_EQ(MemoText(none), "");
  EXPECT_EQ(a.on_disk.Blocks(), 2);

  // A loaded field is not read again, so a pending text survives.
  ASSERT_TRUE(MemoSet(dbt.get(), b, "changed").ok());
  int reads = fs_.calls(Op::kRead);
  ASSERT_TRUE(MemoLoad(dbt.get(), "         3", b).ok());
  EXPECT_EQ(fs_.calls(Op::kRead), reads);
  EXPECT_EQ(MemoText(b), "changed");
}

TEST_F(DbtMemoTest, WithoutAMemoFile) {
  MemoField f;
  EXPECT_EQ(MemoLoad(nullptr, "         1", f).code(), 97);
  EXPECT_EQ(MemoSet(nullptr, f, "x").code(), 3);
  EXPECT_FALSE(f.loaded);
}

TEST_F(DbtMemoTest, ADamagedReferenceLeavesTheFieldUnloaded) {
  PutTwoMemos();
  auto dbt = OpenMemo();
  MemoField f;
  // The file is 1540 bytes long, and block 9999 would start past five million.
  EXPECT_EQ(MemoLoad(dbt.get(), "      9999", f).code(), 97);
  EXPECT_FALSE(f.loaded);
}

TEST_F(DbtMemoTest, SaveAllRewritesByTheLengthOnDisk) {
  // MemoSet adds a NUL and Write two marks, so 1021 bytes become 1024 and fit A's two blocks,
  // while 1022 become 1025 and go to block 4. In the last case the reference names block 1, but
  // the field's extent was not filled by a load and has block 0, so even ten bytes are appended.
  struct Case {
    const char* name;
    bool load_first;
    std::size_t new_length;
    const char* ref_after;
  } cases[] = {
      {"shorter, loaded: in place", true, 10, "         1"},
      {"as long as fits, loaded: in place", true, 1021, "         1"},
      {"longer, loaded: to the end", true, 1022, "         4"},
      {"never loaded: to the end", false, 10, "         4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutTwoMemos();
    auto dbt = OpenMemo();
    MemoRef ref = Ref("         1");
    MemoField a;
    if (c.load_first) {
      ASSERT_TRUE(MemoLoad(dbt.get(), RefText(ref), a).ok());
    }
    std::string text(c.new_length, 't');
    ASSERT_TRUE(MemoSet(dbt.get(), a, text).ok());
    // The entry views ref and does not copy it, so the block set by Write shows in ref after the
    // save.
    MemoFieldRef fields[] = {{&a, ref}};
    ASSERT_TRUE(MemoSaveAll(dbt.get(), fields).ok());
    EXPECT_EQ(RefText(ref), c.ref_after);
    EXPECT_FALSE(a.loaded);
    EXPECT_EQ(MemoB(), std::string("B\0\x1a\x1a", 4));
    // Stored with its NUL, then the two marks.
    std::size_t at = static_cast<std::size_t>(512 * ParseMemoRef(c.ref_after));
    EXPECT_EQ(File().substr(at, text.size() + 3), text + std::string("\0\x1a\x1a", 3));
    // The next free block reaches the header at Close, so this must come before the check of the
    // first four bytes.
    ASSERT_TRUE(dbt->Close().ok());
    std::int64_t blocks = (static_cast<std::int64_t>(text.size()) + 3 + 511) / 512;
    // In place it stays 4. Appended, 1022 bytes need (1022 + 3 + 511) / 512 = 3 blocks, which
    // gives 7.
    std::uint32_t next_free = ParseMemoRef(c.ref_after) == 1 ? 4 : 4 + blocks;
    EXPECT_EQ(File().substr(0, 4), DbtHeader(next_free).substr(0, 4));
  }
}

TEST_F(DbtMemoTest, SaveAllWritesOnlyChangedFieldsAndReleasesAll) {
  PutTwoMemos();
  auto dbt = OpenMemo();
  MemoRef ra = Ref("         1"), rb = Ref("         3");
  MemoField a, b;
  ASSERT_TRUE(MemoLoad(dbt.get(), RefText(ra), a).ok());
  ASSERT_TRUE(MemoLoad(dbt.get(), RefText(rb), b).ok());
  ASSERT_TRUE(MemoSet(dbt.get(), b, "bee").ok());
  std::string before = File();
  MemoFieldRef fields[] = {{&a, ra}, {&b, rb}};
  ASSERT_TRUE(MemoSaveAll(dbt.get(), fields).ok());
  EXPECT_EQ(File().substr(0, 1536), before.substr(0, 1536));  // A untouched
  // The text, its NUL and two marks are 6 bytes and fit B's one block, so B is rewritten at byte
  // 1536 and the file grows by two bytes.
  EXPECT_EQ(File().substr(1536), std::string("bee\0\x1a\x1a", 6));
  EXPECT_FALSE(a.loaded);
  EXPECT_FALSE(b.loaded);
  EXPECT_EQ(b.bytes, "");
}

TEST_F(DbtMemoTest, AFailedSaveStopsAndKeepsTheFieldPending) {
  PutTwoMemos();
  auto dbt = OpenMemo();
  MemoRef ra = Ref("         1"), rb = Ref("         3");
  MemoField a, b;
  // Neither field is loaded first, so both saves are appends; the first takes block 4 and makes 5
  // the next free block.
  ASSERT_TRUE(MemoSet(dbt.get(), a, "first").ok());
  ASSERT_TRUE(MemoSet(dbt.get(), b, "second").ok());
  fs_.FailNth(Op::kWrite, 2);  // the first field's append works, the second's fails
  MemoFieldRef fields[] = {{&a, ra}, {&b, rb}};
  EXPECT_EQ(MemoSaveAll(dbt.get(), fields).code(), 26);
  EXPECT_EQ(RefText(ra), "         4");
  EXPECT_FALSE(a.changed);
  EXPECT_EQ(RefText(rb), "         3");
  EXPECT_TRUE(b.changed);
  EXPECT_EQ(MemoText(b), "second");
  // A fresh field is needed here, as b is loaded and MemoLoad would leave it alone.
  MemoField old_b;
  ASSERT_TRUE(MemoLoad(dbt.get(), RefText(rb), old_b).ok());
  EXPECT_EQ(MemoText(old_b), "B");

  // Saving again writes what is still pending, and only that.
  ASSERT_TRUE(MemoSaveAll(dbt.get(), fields).ok());
  EXPECT_EQ(RefText(ra), "         4");
  EXPECT_EQ(RefText(rb), "         5");
}

TEST_F(DbtMemoTest, ReleaseAllForgetsChanges) {
  PutTwoMemos();
  auto dbt = OpenMemo();
  MemoRef ra = Ref("         1");
  MemoField a;
  ASSERT_TRUE(MemoSet(dbt.get(), a, "dropped").ok());
  MemoFieldRef fields[] = {{&a, ra}};
  MemoReleaseAll(fields);
  EXPECT_FALSE(a.loaded);
  EXPECT_FALSE(a.changed);
  std::string before = File();
  // A released field is neither loaded nor changed, so the save skips it and writes nothing.
  ASSERT_TRUE(MemoSaveAll(dbt.get(), fields).ok());
  EXPECT_EQ(File(), before);
}

}  // namespace
}  // namespace kr::db

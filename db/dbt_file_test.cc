// The memo file: names, block references, creating, reading, writing with the
// in-place rule, damaged and foreign files, and failing writes.
#include "db/dbt_file.h"

#include <gtest/gtest.h>

#include "db/dbt_test_util.h"

namespace kr::db {
namespace {

class DbtFileTest : public DbtTestBase {};

// The dots in v1.2 and DATA.OLD stay, and a backslash separates directories as a slash does.
// cust.backup.dbf is cut at its first dot, not its last, while the leading dot of .hidden does not
// count as an extension.
TEST(DbtFileNameTest, ChangesOnlyTheLastComponent) {
  struct Case {
    const char* table;
    const char* memo;
  } cases[] = {
      {"./x.dbf", "./X.DBT"},
      {"data/v1.2/cust.dbf", "data/v1.2/CUST.DBT"},
      {"C:\\DATA.OLD\\CUST", "C:\\DATA.OLD\\CUST.DBT"},
      {"cust.backup.dbf", "CUST.DBT"},
      {"/tmp/.hidden", "/tmp/.HIDDEN.DBT"},
      {"B:NOTES.", "B:NOTES.DBT"},
  };
  for (const Case& c : cases) EXPECT_EQ(DbtFileName(c.table), c.memo) << c.table;
}

// 4294967297 is 2^32 + 1 and would come out as 1 if cut to 32 bits. Text after the digits is
// dropped, but abc has no digits before it and gives 0.
TEST(MemoRefTest, ParsesInSixtyFourBits) {
  struct Case {
    const char* ref;
    std::int64_t block;
  } cases[] = {
      {"         1", 1},          {"          ", 0},          {"0000000012", 12},
      {"9999999999", 9999999999}, {"4294967297", 4294967297}, {"        -1", -1},
      {"       -17", -17},        {"   12abc  ", 12},         {"abc       ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMemoRef(c.ref), c.block) << c.ref;
  EXPECT_EQ(FormatMemoRef(1), "         1");
  EXPECT_EQ(FormatMemoRef(4294967295), "4294967295");
}

TEST_F(DbtFileTest, CreateWritesTheEmptyFile) {
  ASSERT_TRUE(DbtFile::Create(table_, "MEMO.DBT").ok());
  EXPECT_EQ(File(), Hex("01000000") + Zeros(508) + Hex("1a"));
  auto f = OpenMemo();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->next_free(), 1);
}

TEST_F(DbtFileTest, TwoMemosByteForByte) {
  ASSERT_TRUE(DbtFile::Create(table_, "MEMO.DBT").ok());
  auto f = OpenMemo();
  MemoRef a = Ref(""), b = Ref("");
  // The length 6 makes the NUL part of the content; a string built from the literal alone would
  // end before it.
  ASSERT_TRUE(f->Write(MemoKind::kMemo, std::string("HELLO\0", 6), {}, a).ok());
  ASSERT_TRUE(f->Write(MemoKind::kMemo, std::string("WORLD\0", 6), {}, b).ok());
  EXPECT_EQ(RefText(a), "         1");
  EXPECT_EQ(RefText(b), "         2");
  EXPECT_EQ(f->next_free(), 3);
  // The first memo overwrites the 0x1A after the header; the second starts at
  // the next block boundary, the gap zero-filled. The header waits for Close.
  std::string body = Hex("48454c4c4f00 1a1a") + Zeros(504) + Hex("574f524c4400 1a1a");
  // Six bytes and two marks use 8 bytes of block 1, which leaves 504 zeros up to byte 1024, where
  // block 2 starts.
  EXPECT_EQ(File(), DbtHeader(1) + body);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(File(), DbtHeader(3) + body);

  auto g = OpenMemo();
  auto first = g->Read(RefText(a));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->bytes, std::string("HELLO\0", 6));
  EXPECT_EQ(first->terminator, 2);
  EXPECT_EQ(first->block, 1);
  auto second = g->Read(RefText(b));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->bytes, std::string("WORLD\0", 6));
}

TEST_F(DbtFileTest, CloseLeavesAnUnchangedFileUntouched) {
  Put("/MEMO.DBT", DbtHeader(2) + Hex("41 1a1a"));
  auto f = OpenMemo();
  ASSERT_TRUE(f->Read("         1").ok());
  // Counted after the open and the read, so a difference can only come from Close. The next free
  // block is still 2, as on disk.
  int writes = fs_.calls(Op::kWrite);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(fs_.calls(Op::kWrite), writes);
  EXPECT_EQ(f->Close().code(), 11);
}

// Memo A at block 1, memo B right after it at block `b_block`; A is
// rewritten. In place exactly when the new text with its terminator needs no
// more blocks than A occupies with the terminator bytes it really has.
TEST_F(DbtFileTest, InPlaceRuleCountsTheTerminatorOnDisk) {
  // 600 + 2 bytes occupy two blocks: 1022 + 2 = 1024 still fits, 1023 + 2 = 1025 needs a third.
  // With a single mark, 511 + 1 = 512 is one block, so 511 new bytes, 513 with their two marks,
  // must move. Counting the old terminator as two bytes would give A two blocks and let the write
  // run into B.
  struct Case {
    const char* name;
    std::size_t old_length;
    std::string terminator;
    std::size_t new_length;
    bool in_place;
  } cases[] = {
      {"shorter", 600, "\x1a\x1a", 3, true},
      {"same blocks", 600, "\x1a\x1a", 1022, true},
      {"one byte too many", 600, "\x1a\x1a", 1023, false},
      {"510 fits one block", 510, "\x1a\x1a", 510, true},
      {"511 needs two", 510, "\x1a\x1a", 511, false},
      {"single mark, one block", 511, "\x1a", 510, true},
      {"single mark, would spill", 511, "\x1a", 511, false},
      {"longer", 3, "\x1a\x1a", 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string a(c.old_length, 'a');
    std::string a_disk = a + c.terminator;
    std::int64_t a_blocks = (static_cast<std::int64_t>(a_disk.size()) + 511) / 512;
    std::size_t b_at = static_cast<std::size_t>(512 * (1 + a_blocks));
    // The header is block 0 and B takes one block after A. With 602 bytes, A has blocks 1 and 2, B
    // has 3, and 4 is free.
    std::string image = DbtHeader(static_cast<std::uint32_t>(2 + a_blocks)) + a_disk;
    image += Zeros(b_at - image.size()) + "B" + "\x1a\x1a";
    Put("/MEMO.DBT", image);
    auto f = OpenMemo();
    MemoRef ref = Ref("         1");
    auto old = f->Read(RefText(ref));
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old->bytes, a);
    ASSERT_EQ(old->terminator, static_cast<int>(c.terminator.size()));

    std::string text(c.new_length, 'n');
    ASSERT_TRUE(f->Write(MemoKind::kMemo, text, ExtentOf(old.value()), ref).ok());
    std::string disk = File();
    if (c.in_place) {
      EXPECT_EQ(RefText(ref), "         1");
      EXPECT_EQ(f->next_free(), 2 + a_blocks);
      EXPECT_EQ(disk.substr(512, text.size() + 2), text + "\x1a\x1a");
    } else {
      std::int64_t moved = 2 + a_blocks;  // the next free block, right after B
      EXPECT_EQ(RefText(ref), FormatMemoRef(moved));
      // A text of 1023 bytes moves to block 4 and needs (1023 + 2 + 511) / 512 = 3 blocks, so the
      // next free block becomes 7.
      EXPECT_EQ(f->next_free(), moved + (static_cast<std::int64_t>(text.size()) + 2 + 511) / 512);
      EXPECT_EQ(disk.substr(static_cast<std::size_t>(512 * moved)), text + "\x1a\x1a");
      EXPECT_EQ(disk.substr(512, a_disk.size()), a_disk);  // old blocks are left alone
    }
    EXPECT_EQ(disk.substr(b_at, 3), "B\x1a\x1a");  // the next memo survives
    auto again = f->Read(RefText(ref));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->bytes, text);
  }
}

TEST_F(DbtFileTest, AnExtentOfAnotherBlockIsNotRewrittenInPlace) {
  Put("/MEMO.DBT", DbtHeader(3) + Hex("41 1a1a") + Zeros(509) + Hex("42 1a1a"));
  auto f = OpenMemo();
  auto a = f->Read("         1");
  ASSERT_TRUE(a.ok());
  MemoRef ref = Ref("         2");  // the field now names block 2
  // C would fit into either block, but the extent describes block 1 while the reference holds 2.
  // Its length says nothing about block 2, so the text is appended as block 3.
  ASSERT_TRUE(f->Write(MemoKind::kMemo, "C", ExtentOf(a.value()), ref).ok());
  EXPECT_EQ(RefText(ref), "         3");
  EXPECT_EQ(File().substr(512, 3), "A\x1a\x1a");
  EXPECT_EQ(File().substr(1024), "B\x1a\x1a" + Zeros(509) + "C\x1a\x1a");
}

TEST_F(DbtFileTest, AppendAfterTheEndWhenTheFileIsLongerThanNextFree) {
  // next_free says 1, but a memo already occupies block 1 (a stale header).
  Put("/MEMO.DBT", DbtHeader(1) + Hex("41 1a1a"));
  auto f = OpenMemo();
  MemoRef ref = Ref("");
  // The file is 512 + 3 = 515 bytes long, so the first boundary after its end is byte 1024, block
  // 2. Going by the header alone would overwrite A.
  ASSERT_TRUE(f->Write(MemoKind::kMemo, "B", {}, ref).ok());
  EXPECT_EQ(RefText(ref), "         2");
  EXPECT_EQ(f->next_free(), 3);
  EXPECT_EQ(File(), DbtHeader(1) + "A\x1a\x1a" + Zeros(509) + "B\x1a\x1a");
}

TEST_F(DbtFileTest, PicturesHaveNoTerminator) {
  Put("/MEMO.DBT", DbtHeader(1) + "\x1a");
  auto f = OpenMemo();
  MemoRef ref = Ref("");
  // Exactly one block: with two marks it would be 514 bytes and move the next free block to 3.
  std::string picture(512, 'p');
  ASSERT_TRUE(f->Write(MemoKind::kPicture, picture, {}, ref).ok());
  EXPECT_EQ(f->next_free(), 2);
  EXPECT_EQ(File(), DbtHeader(1) + picture);
}

// The two marks need not share a block: in one case the first is the last byte of block 1 and the
// second opens block 2. A y in that place leaves the count at 1, as does the end of the file.
TEST_F(DbtFileTest, ForeignMemos) {
  struct Case {
    const char* name;
    std::string block;
    std::string bytes;
    int terminator;
  } cases[] = {
      {"two marks, no NUL", "note\x1a\x1a", "note", 2},
      {"one mark", std::string("note\x1a", 5) + "junk", "note", 1},
      {"NUL kept", std::string("note\0\x1a\x1a", 7), std::string("note\0", 5), 2},
      {"no terminator at the end", "note", "note", 0},
      {"marks across a block", std::string(511, 'x') + "\x1a" + "\x1a", std::string(511, 'x'), 2},
      {"one mark ending a block", std::string(511, 'x') + "\x1a" + "y", std::string(511, 'x'), 1},
      {"mark at the file's end", std::string(511, 'x') + "\x1a", std::string(511, 'x'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("/MEMO.DBT", DbtHeader(9) + c.block);
    auto f = OpenMemo();
    auto m = f->Read("         1");
    ASSERT_TRUE(m.ok()) << m.status().ToString();
    EXPECT_EQ(m->bytes, c.bytes);
    EXPECT_EQ(m->terminator, c.terminator);
  }
}

TEST_F(DbtFileTest, DamagedReferencesAndContents) {
  std::string image = DbtHeader(2) + "A\x1a\x1a";
  // Of the references below 1, -1 alone is an error. 4294967297 cut to 32 bits would find A at
  // block 1 and pass as a good reference. The last file has 5121 bytes of text, one more than the
  // limit for finding a mark.
  struct Case {
    const char* name;
    std::string file;
    const char* ref;
    int code;  // 0: an empty content
  } cases[] = {
      {"blank", image, "          ", 0},
      {"zero", image, "         0", 0},
      {"minus one", image, "        -1", 97},
      {"other negative", image, "        -5", 0},
      {"past the end", image, "         2", 97},
      {"ten digits", image, "9999999999", 97},
      {"2^32 + 1 does not wrap to 1", image, "4294967297", 97},
      {"no mark in ten blocks", DbtHeader(12) + std::string(5121, 'x'), "         1", 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("/MEMO.DBT", c.file);
    auto f = OpenMemo();
    auto m = f->Read(c.ref);
    if (c.code == 0) {
      ASSERT_TRUE(m.ok());
      EXPECT_EQ(m->block, 0);
      EXPECT_EQ(m->bytes, "");
    } else {
      EXPECT_EQ(m.status().code(), c.code);
    }
  }
}

TEST_F(DbtFileTest, ContentOfExactlyTenBlocksEndingTheFileIsRead) {
  // 10 * 512 = 5120 bytes reach the search limit just where the file ends, so the end closes the
  // content. One byte more, as in the test above, gives 97.
  Put("/MEMO.DBT", DbtHeader(11) + std::string(5120, 'x'));
  auto f = OpenMemo();
  auto m = f->Read("         1");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->bytes.size(), 5120u);
  EXPECT_EQ(m->terminator, 0);
}

TEST_F(DbtFileTest, HeaderTooShortRefusesTheOpen) {
  for (std::size_t n : {0u, 3u}) {
    Put("/MEMO.DBT", Zeros(n));
    auto f = DbtFile::Open(table_, "MEMO.DBT");
    EXPECT_EQ(f.status().code(), 39) << n;
    // A refused open must give its file back, or it would stay open with no owner.
    EXPECT_EQ(mem_.open_files(), 0);
  }
}

TEST_F(DbtFileTest, NextFreeBeyondTheFile) {
  // Within the gap that may be filled: zeros up to the block.
  Put("/MEMO.DBT", DbtHeader(3) + "\x1a");
  auto f = OpenMemo();
  MemoRef ref = Ref("");
  // The file ends at byte 513 and block 3 starts at 1536, so 1023 zeros go between.
  ASSERT_TRUE(f->Write(MemoKind::kMemo, "M", {}, ref).ok());
  EXPECT_EQ(RefText(ref), "         3");
  EXPECT_EQ(File(), DbtHeader(3) + "\x1a" + Zeros(1023) + "M\x1a\x1a");
  // Closed before Put replaces the file; the assignment to f below destroys this object only after
  // the new one is open.
  ASSERT_TRUE(f->Close().ok());

  // Beyond it: 97, the file and the reference untouched.
  std::string far = DbtHeader(0xFFFFFFFF) + "\x1a";
  Put("/MEMO.DBT", far);
  f = OpenMemo();
  MemoRef kept = Ref("         7");
  // Block 4294967295 starts about 2 * 10^12 bytes into the file, far beyond the 32749 bytes a gap
  // may have.
  EXPECT_EQ(f->Write(MemoKind::kMemo, "M", {}, kept).code(), 97);
  EXPECT_EQ(RefText(kept), "         7");
  EXPECT_EQ(f->next_free(), 0xFFFFFFFF);
  EXPECT_EQ(File(), far);
}

TEST_F(DbtFileTest, AZeroNextFreeNeverWritesIntoTheHeader) {
  // The file is just the four number bytes, all zero. A content at block 0 would cover the header,
  // so it goes to block 1 and bytes 4 to 511 are filled with zeros.
  Put("/MEMO.DBT", Zeros(4));
  auto f = OpenMemo();
  MemoRef ref = Ref("");
  ASSERT_TRUE(f->Write(MemoKind::kMemo, "M", {}, ref).ok());
  EXPECT_EQ(RefText(ref), "         1");
  EXPECT_EQ(File(), Zeros(512) + "M\x1a\x1a");
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(File(), DbtHeader(2) + "M\x1a\x1a");
}

TEST_F(DbtFileTest, OpenForTableCreatesOnlyAMissingFile) {
  auto f = DbtFile::OpenForTable(table_, "MEMO.DBT");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(File(), DbtHeader(1) + "\x1a");
  ASSERT_TRUE(f.value()->Close().ok());

  std::string image = DbtHeader(2) + "A\x1a\x1a";
  Put("/MEMO.DBT", image);
  mem_.SetBusy("/MEMO.DBT", true);
  auto busy = DbtFile::OpenForTable(table_, "MEMO.DBT");
  // A busy file exists, so its 29 is passed on; only 79 leads to a create.
  EXPECT_EQ(busy.status().code(), 29);
  mem_.SetBusy("/MEMO.DBT", false);
  // A create in answer to this failure would truncate the file, and the comparison with image
  // would show it.
  fs_.FailNth(Op::kOpen, 1, EIO);
  auto refused = DbtFile::OpenForTable(table_, "MEMO.DBT");
  EXPECT_EQ(refused.status().code(), 10);
  EXPECT_EQ(File(), image);  // never replaced by a new file

  ASSERT_TRUE(mem_.CreateDirectory("/NOTES.DBT").ok());
  auto directory = DbtFile::OpenForTable(table_, "NOTES.DBT");
  EXPECT_EQ(directory.status().code(), 10);
  EXPECT_TRUE(mem_.DirectoryExists("/NOTES.DBT"));
}

// ---- Failing writes ----

TEST_F(DbtFileTest, FailedAppendKeepsTheOldMemoReachable) {
  struct Case {
    const char* name;
    bool shorten;  // a full disk rather than a refused write
  } cases[] = {{"refused", false}, {"short", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("/MEMO.DBT", DbtHeader(2) + "OLD\x1a\x1a");
    auto f = OpenMemo();
    MemoRef ref = Ref("         1");
    auto old = f->Read(RefText(ref));
    ASSERT_TRUE(old.ok());
    // Both cases must end in 26: a write that stores fewer bytes than asked counts as failed.
    if (c.shorten) {
      fs_.ShortenNthWrite(1, 100);
    } else {
      fs_.FailNth(Op::kWrite, 1, ENOSPC);
    }
    std::string text(700, 'n');  // too long for block 1: appended
    EXPECT_EQ(f->Write(MemoKind::kMemo, text, ExtentOf(old.value()), ref).code(), 26);
    EXPECT_EQ(table_.last_error(), 26);
    // A reference set before the data is complete would name a block without a whole memo, and the
    // old text would be lost to the record.
    EXPECT_EQ(RefText(ref), "         1");
    EXPECT_EQ(f->next_free(), 2);
    auto still = f->Read(RefText(ref));
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still->bytes, "OLD");
    // The next append goes past whatever the failed one left.
    ASSERT_TRUE(f->Write(MemoKind::kMemo, text, ExtentOf(old.value()), ref).ok());
    auto now = f->Read(RefText(ref));
    ASSERT_TRUE(now.ok());
    EXPECT_EQ(now->bytes, text);
    EXPECT_EQ(File().substr(512, 5), "OLD\x1a\x1a");
  }
}

TEST_F(DbtFileTest, FailedInPlaceWriteKeepsTheOldMemo) {
  Put("/MEMO.DBT", DbtHeader(2) + "OLD TEXT\x1a\x1a");
  auto f = OpenMemo();
  MemoRef ref = Ref("         1");
  auto old = f->Read(RefText(ref));
  ASSERT_TRUE(old.ok());
  fs_.FailNth(Op::kWrite, 1);
  // NEW with its marks is 5 bytes and fits in block 1, so the write aims at the old text itself.
  // Being refused, it leaves those bytes as they were.
  EXPECT_EQ(f->Write(MemoKind::kMemo, "NEW", ExtentOf(old.value()), ref).code(), 26);
  auto still = f->Read(RefText(ref));
  ASSERT_TRUE(still.ok());
  EXPECT_EQ(still->bytes, "OLD TEXT");
}

TEST_F(DbtFileTest, FailedHeaderWriteAtCloseIsReported) {
  Put("/MEMO.DBT", DbtHeader(1) + "\x1a");
  auto f = OpenMemo();
  MemoRef ref = Ref("");
  ASSERT_TRUE(f->Write(MemoKind::kMemo, "M", {}, ref).ok());
  // Armed after the memo is written, so the write that fails is the header's.
  fs_.FailNth(Op::kWrite, 1);
  EXPECT_EQ(f->Close().code(), 26);
  EXPECT_EQ(mem_.open_files(), 0);  // closed even so
  // The header keeps its stale 1 though block 1 is in use; a later append still goes after the end
  // of the file.
  EXPECT_EQ(File().substr(0, 4), Hex("01000000"));
}

TEST_F(DbtFileTest, FailedReadIsReported) {
  Put("/MEMO.DBT", DbtHeader(2) + "A\x1a\x1a");
  auto f = OpenMemo();
  // Set after the open, which reads the header itself and would use up the failure.
  fs_.FailNth(Op::kRead, 1);
  EXPECT_EQ(f->Read("         1").status().code(), 43);
}

}  // namespace
}  // namespace kr::db

// Slots, opening and creating, closing, and the operations on names.
#include "db/file_table.h"

#include <gtest/gtest.h>

#include "db/file_table_test_util.h"
#include "platform/posix_file_system.h"
#include "platform/test_temp_dir.h"

namespace kr::db {
namespace {

// SetUp has already built the table with the default slot count, so a test can open files at once.
// Faults are armed on fs_, while host files and open handles are checked on mem_ beneath it.
class FileTableTest : public FileTableTestBase {};

// Does not use the fixture, because its SetUp would build the slots.
TEST(FileTableUnbuiltTest, NoSlotsBeforeBuild) {
  platform::MemoryFileSystem mem;
  ASSERT_TRUE(mem.WriteFile("/A.DAT", "x").ok());
  FileTable table(mem);
  EXPECT_EQ(table.Open("A.DAT", 1), -1);
  EXPECT_EQ(table.Create("B.DAT", 3), -1);
  // The refused Create must leave no new file on the host either.
  EXPECT_FALSE(mem.Exists("/B.DAT"));
  EXPECT_EQ(RaisedCode([&] { (void)table.Read(0, nullptr, 0); }), 160);
}

TEST_F(FileTableTest, EleventhOpenOfTenFails) {
  Put("/A.DAT", "x");
  table_.Build(10);
  // One file may be open many times; each open takes a slot of its own and returns its number,
  // here 0 to 9.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(table_.Open("A.DAT", 1), i);
  EXPECT_EQ(table_.Open("A.DAT", 1), -1);
  EXPECT_EQ(table_.last_error(), 38);
  EXPECT_EQ(mem_.open_files(), 10);  // the eleventh host handle was closed again
}

// With five slots, closing 1 does not bring it back at once: 3 and 4 have never been used and go
// first. After 0 and 3 are closed as well, the free slots are 0, 1 and 3, and they are given out
// in that order.
TEST_F(FileTableTest, SlotsAreUsedOnceInOrderThenLowestFreeFirst) {
  Put("/A.DAT", "x");
  table_.Build(5);
  EXPECT_EQ(table_.Open("A.DAT", 1), 0);
  EXPECT_EQ(table_.Open("A.DAT", 1), 1);
  EXPECT_EQ(table_.Open("A.DAT", 1), 2);
  EXPECT_EQ(table_.Close(1), 0);
  EXPECT_EQ(table_.Open("A.DAT", 1), 3);  // never-used slots first
  EXPECT_EQ(table_.Open("A.DAT", 1), 4);
  EXPECT_EQ(table_.Close(0), 0);
  EXPECT_EQ(table_.Close(3), 0);
  EXPECT_EQ(table_.Open("A.DAT", 1), 0);  // then the lowest free slot
  EXPECT_EQ(table_.Open("A.DAT", 1), 1);
  EXPECT_EQ(table_.Open("A.DAT", 1), 3);
}

TEST_F(FileTableTest, RebuildClosesEverySlot) {
  Put("/A.DAT", "x");
  table_.Open("A.DAT", 1);
  table_.Open("A.DAT", 0x22);
  table_.Build(12);
  EXPECT_EQ(mem_.open_files(), 0);
  EXPECT_EQ(table_.slot_count(), 12);
  // The rebuilt table hands out slots from 0 again, as if nothing had been opened.
  EXPECT_EQ(table_.Open("A.DAT", 1), 0);
}

TEST_F(FileTableTest, RefusedOpensSetTheirNumbers) {
  Put("/A.DAT", "x");
  Put("/BUSY.DAT", "x");
  ASSERT_TRUE(mem_.CreateDirectory("/DIR").ok());
  mem_.SetBusy("/BUSY.DAT", true);
  struct Case {
    const char* what;
    // A std::string rather than a pointer, because the last row builds its 256-byte name at run
    // time. That is one byte over the component limit, so it gives 84.
    std::string path;
    std::function<void()> arrange;
    int error;
  };
  const Case kCases[] = {
      {"not found", "MISSING.DAT", [] {}, 79},
      {"sharing", "BUSY.DAT", [] {}, 29},
      {"lock", "A.DAT", [&] { fs_.FailNth(Op::kOpen, 1, EACCES); }, 29},
      {"host out of handles", "A.DAT", [&] { fs_.FailNth(Op::kOpen, 1, EMFILE); }, 38},
      {"other", "A.DAT", [&] { fs_.FailNth(Op::kOpen, 1, EIO); }, 10},
      {"a directory", "DIR", [] {}, 10},
      {"drive without root", "Q:\\A.DAT", [] {}, 10},
      {"name too long", std::string(256, 'N'), [] {}, 84},
  };
  for (const Case& c : kCases) {
    // Arming the fault here, just before the call, makes it hit this row's own open. Armed while
    // the array was being built, it would strike an earlier row.
    c.arrange();
    // Cleared so that a number left by the row before cannot pass for this row's; several rows
    // expect the same one.
    table_.last_error() = 0;
    EXPECT_EQ(table_.Open(c.path, 1), -1) << c.what;
    EXPECT_EQ(table_.last_error(), c.error) << c.what;
  }
  EXPECT_EQ(mem_.open_files(), 0);
}

TEST_F(FileTableTest, OpenFindsFilesWithoutRegardToCaseAndCopiesTheName) {
  ASSERT_TRUE(mem_.CreateDirectory("/data").ok());
  Put("/data/customer.dbf", "abc");
  std::string name = "\\DATA\\CUSTOMER.DBF";
  int slot = table_.Open(name, 3);
  ASSERT_GE(slot, 0);
  // The caller's string changes while the slot is open, and Inspect must still give the opened
  // name. The slot therefore may not keep a view into the caller's storage.
  name.assign("overwritten");
  EXPECT_EQ(table_.Inspect(slot).name, "\\DATA\\CUSTOMER.DBF");
  EXPECT_EQ(ReadText(slot, 3), "abc");
  EXPECT_NE(table_.Handle(slot), nullptr);
  EXPECT_EQ(table_.Handle(slot + 1), nullptr);
}

TEST_F(FileTableTest, CreateTruncatesAndNamesNewFilesAsGiven) {
  ASSERT_TRUE(mem_.CreateDirectory("/data").ok());
  Put("/data/old.txt", "old contents");
  int slot = table_.Create("\\DATA\\OLD.TXT", 3);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Contents("/data/old.txt"), "");
  // 0x06 is 4 + 2; clearing bit 2, whose value is 4, leaves the 0x02 that Inspect shows. The
  // directory is matched to the existing /data whatever its case, but the new file keeps the
  // capitals it was given.
  int fresh = table_.Create("\\DATA\\NEW.TXT", 0x06);
  ASSERT_GE(fresh, 0);
  EXPECT_TRUE(mem_.Exists("/data/NEW.TXT"));
  EXPECT_EQ(table_.Inspect(fresh).mode, 0x02);  // bit 2 cleared
}

// Kept as the flags say: only bit 1 reopens a created file for writing, so
// Create(path, 1) gives a handle that cannot write.
TEST_F(FileTableTest, CreateWithFlagsOneGivesAnUnwritableHandle) {
  int slot = table_.Create("RO.DAT", 1);
  ASSERT_GE(slot, 0);
  // Create itself succeeds, so the missing write access shows only here, as -1 with error 26.
  EXPECT_EQ(WriteText(slot, "x"), -1);
  EXPECT_EQ(table_.last_error(), 26);
  int writable = table_.Create("RW.DAT", 2);
  EXPECT_EQ(WriteText(writable, "x"), 1);
  EXPECT_EQ(table_.Close(writable), 0);
  EXPECT_EQ(Contents("/RW.DAT"), "x");
}

TEST_F(FileTableTest, RefusedCreateIsError10) {
  EXPECT_EQ(table_.Create("\\NODIR\\A.DAT", 3), -1);
  EXPECT_EQ(table_.last_error(), 10);
  fs_.FailNth(Op::kCreate, 1, ENOSPC);
  // The first refusal left 10 here as well, so without the reset the last check would pass on the
  // old number.
  table_.last_error() = 0;
  EXPECT_EQ(table_.Create("A.DAT", 3), -1);
  EXPECT_EQ(table_.last_error(), 10);
}

TEST_F(FileTableTest, CloseOutsideTheTableDoesNothing) {
  // A value no call here would set: it shows that closing outside the table neither sets nor
  // clears the last error.
  table_.last_error() = 7;
  EXPECT_EQ(table_.Close(-1), 0);
  EXPECT_EQ(table_.Close(table_.slot_count()), 0);
  EXPECT_EQ(table_.Close(1000), 0);
  EXPECT_EQ(table_.last_error(), 7);
  EXPECT_EQ(table_.Close(0), -1);  // inside but free
}

// A failed close still frees the slot and the host handle, so a caller must not close the slot
// again or expect to retry the write. The pending bytes make Close do the writing, which is where
// the first two faults strike.
TEST_F(FileTableTest, CloseReportsAFailedWriteBack) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case kCases[] = {
      {"write fails", [&] { fs_.FailNth(Op::kWrite, 1, ENOSPC); }},
      {"write is short", [&] { fs_.ShortenNthWrite(1, 4); }},
      {"host refuses the close", [&] { fs_.FailNth(Op::kClose, 1, EIO); }},
  };
  for (const Case& c : kCases) {
    // The same name serves each round, because Create truncates whatever the round before left.
    int slot = table_.Create("OUT.DAT", 0x42);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(WriteText(slot, "0123456789"), 10);  // pending in the buffer
    c.arrange();
    EXPECT_EQ(table_.Close(slot), -1) << c.what;
    EXPECT_EQ(table_.last_error(), 26) << c.what;
    EXPECT_FALSE(table_.Inspect(slot).open) << c.what;
    EXPECT_EQ(mem_.open_files(), 0) << c.what;
  }
}

TEST_F(FileTableTest, CloseAllIsSilent) {
  int slot = table_.Create("OUT.DAT", 0x42);
  ASSERT_EQ(WriteText(slot, "abc"), 3);
  table_.Open("OUT.DAT", 1);
  // The write-back of the pending bytes fails during CloseAll, yet the last error stays 0 and both
  // handles are closed. A caller that must know whether its data arrived has to use Close on the
  // slot.
  fs_.FailNth(Op::kWrite, 1, ENOSPC);
  table_.last_error() = 0;
  table_.CloseAll();
  EXPECT_EQ(table_.last_error(), 0);
  EXPECT_EQ(mem_.open_files(), 0);
}

// The same bad number raises different codes: 160 from Read, Write and Seek, but 38 from
// CheckSlot, which also refuses a slot that is in range but free. RaisedCode gives 0 when nothing
// is raised.
TEST_F(FileTableTest, BadSlotNumbersRaise) {
  Put("/A.DAT", "x");
  int slot = table_.Open("A.DAT", 1);
  char c;
  EXPECT_EQ(RaisedCode([&] { (void)table_.Read(-1, &c, 1); }), 160);
  EXPECT_EQ(RaisedCode([&] { (void)table_.Write(table_.slot_count(), &c, 1); }), 160);
  EXPECT_EQ(RaisedCode([&] { (void)table_.Seek(-5, 0, 0); }), 160);
  EXPECT_EQ(RaisedCode([&] { table_.CheckSlot(-1); }), 38);
  EXPECT_EQ(RaisedCode([&] { table_.CheckSlot(table_.slot_count()); }), 38);
  EXPECT_EQ(RaisedCode([&] { table_.CheckSlot(slot + 1); }), 38);  // free
  EXPECT_EQ(RaisedCode([&] { table_.CheckSlot(slot); }), 0);
}

TEST_F(FileTableTest, DeleteRenameAndExists) {
  Put("/a.dat", "first");
  Put("/b.dat", "second");
  EXPECT_TRUE(table_.Exists("A.DAT"));
  EXPECT_FALSE(table_.Exists("C.DAT"));

  // B.DAT matches the existing /b.dat, so the refusal is decided without regard to case and leaves
  // both files as they were.
  EXPECT_EQ(table_.Rename("A.DAT", "B.DAT"), 79);  // never replaces
  EXPECT_EQ(table_.last_error(), 79);
  EXPECT_EQ(Contents("/a.dat"), "first");
  EXPECT_EQ(Contents("/b.dat"), "second");
  EXPECT_EQ(table_.Rename("A.DAT", "C.DAT"), 0);
  EXPECT_EQ(Contents("/C.DAT"), "first");

  EXPECT_EQ(table_.Delete("B.DAT"), 0);
  EXPECT_FALSE(mem_.Exists("/b.dat"));
  // The refused Rename also gave 79; the reset makes sure the number checked below comes from
  // Delete.
  table_.last_error() = 0;
  EXPECT_EQ(table_.Delete("B.DAT"), 79);
  EXPECT_EQ(table_.last_error(), 79);
  EXPECT_EQ(table_.Rename("MISSING.DAT", "D.DAT"), 79);
}

TEST_F(FileTableTest, ReplaceAndSync) {
  Put("/a.dat", "first");
  Put("/b.dat", "second");
  // Unlike Rename, Replace overwrites an existing target, and the result keeps the host's
  // spelling, /b.dat.
  EXPECT_EQ(table_.Replace("A.DAT", "B.DAT"), 0);
  EXPECT_FALSE(mem_.Exists("/a.dat"));
  EXPECT_EQ(Contents("/b.dat"), "first");
  EXPECT_EQ(table_.Replace("MISSING.DAT", "B.DAT"), 79);
  EXPECT_EQ(table_.last_error(), 79);

  // Pending write-behind bytes reach the file before it is made durable.
  int slot = table_.Open("B.DAT", kModeRead | kModeWrite | kModeWriteBehind);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(WriteText(slot, "FI"), 2);
  // The two bytes are still in the buffer, so the host file is unchanged. Sync then writes them
  // over the first two of "first", which gives "FIrst".
  EXPECT_EQ(Contents("/b.dat"), "first");
  EXPECT_EQ(table_.Sync(slot), 0);
  EXPECT_EQ(Contents("/b.dat"), "FIrst");
  fs_.FailNth(Op::kSync, 1);
  // Sync returns the error number itself, not -1 as Close does.
  EXPECT_EQ(table_.Sync(slot), 26);
  EXPECT_EQ(table_.last_error(), 26);
  EXPECT_EQ(table_.Close(slot), 0);
  EXPECT_EQ(table_.Sync(slot), 26);  // a free slot
}

TEST_F(FileTableTest, DefaultDirectoryForms) {
  ASSERT_TRUE(mem_.CreateDirectory("/DEF").ok());
  ASSERT_TRUE(mem_.CreateDirectory("/other").ok());
  Put("/DEF/CUST.DBF", "in default");
  Put("/other/here.dbf", "here");
  table_.set_default_directory("C:\\DEF\\");

  // There is no CUST.DBF in /other, so the file part alone is joined to the default directory, and
  // the argument is rewritten to the path that opened.
  std::string path = "\\OTHER\\CUST.DBF";
  int slot = table_.OpenInDefault(path, 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(path, "C:\\DEF\\CUST.DBF");  // the path that worked
  EXPECT_EQ(ReadText(slot, 10), "in default");

  path = "\\OTHER\\HERE.DBF";  // found as given: the path stays
  EXPECT_GE(table_.OpenInDefault(path, 1), 0);
  EXPECT_EQ(path, "\\OTHER\\HERE.DBF");

  // Found in neither place: the argument must stay as given, not hold the last path tried.
  path = "\\OTHER\\NONE.DBF";
  EXPECT_EQ(table_.OpenInDefault(path, 1), -1);
  EXPECT_EQ(table_.last_error(), 79);
  EXPECT_EQ(path, "\\OTHER\\NONE.DBF");

  // The drive is dropped along with any directory, so X: needs no root for CUST.DBF to be found in
  // the default directory.
  EXPECT_TRUE(table_.ExistsInDefault("X:CUST.DBF"));
  EXPECT_TRUE(table_.ExistsInDefault("\\other\\here.dbf"));
  // The file is in /other, which a bare name does not search.
  EXPECT_FALSE(table_.ExistsInDefault("HERE.DBF"));

  EXPECT_GE(table_.CreateInDefault("NEW.DBF", 3), 0);
  EXPECT_TRUE(mem_.Exists("/DEF/NEW.DBF"));
  EXPECT_GE(table_.CreateInDefault("\\OTHER\\NEW.DBF", 3), 0);  // rooted: as given
  EXPECT_TRUE(mem_.Exists("/other/NEW.DBF"));

  table_.set_default_directory("\\");  // one character: none
  EXPECT_GE(table_.CreateInDefault("TOP.DBF", 3), 0);
  EXPECT_TRUE(mem_.Exists("/TOP.DBF"));
  // /DEF/CUST.DBF still exists, but with no default directory set there is no second place to
  // look, so the open fails.
  path = "\\OTHER\\CUST.DBF";
  EXPECT_EQ(table_.OpenInDefault(path, 1), -1);
  EXPECT_FALSE(table_.ExistsInDefault("CUST.DBF"));
}

// Runs the main operations against the real host, to show that the DOS name rules hold beyond the
// in-memory file system.
TEST(FileTablePosixTest, RealFilesThroughDosNames) {
  platform::TestTempDir temp;
  ASSERT_FALSE(temp.path().empty());
  platform::PosixFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory(temp.path() + "/data").ok());
  FileTable table(fs);
  table.Build(kDefaultSlotCount);
  // D: is mapped to the temporary directory, so the D: names below stay inside it.
  table.paths().SetDriveRoot('D', temp.path());

  int slot = table.Create("D:\\DATA\\CUST.DBF", 0x43);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(table.Write(slot, "hello", 5), 5);
  // Closing first puts the five bytes in the file, so the later Open reads them from the host and
  // not from this slot's buffer.
  ASSERT_EQ(table.Close(slot), 0);
  EXPECT_TRUE(fs.Exists(temp.path() + "/data/CUST.DBF"));

  // A small drive letter, forward slashes and mixed case must all lead to the same host file,
  // /data/CUST.DBF.
  slot = table.Open("d:/Data/cust.dbf", 0x22);
  ASSERT_GE(slot, 0);
  char buf[5];
  EXPECT_EQ(table.Read(slot, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(table.Close(slot), 0);

  ASSERT_GE(table.Create("D:\\DATA\\OTHER.DBF", 3), 0);
  // OTHER.DBF was just created, so this is refused with 79 and CUST.DBF stays in place for the
  // next rename.
  EXPECT_EQ(table.Rename("D:\\DATA\\CUST.DBF", "D:\\DATA\\OTHER.DBF"), 79);
  EXPECT_EQ(table.Rename("D:\\DATA\\CUST.DBF", "D:\\DATA\\MOVED.DBF"), 0);
  EXPECT_TRUE(fs.Exists(temp.path() + "/data/MOVED.DBF"));
  EXPECT_FALSE(table.Exists("D:\\DATA\\CUST.DBF"));
  EXPECT_EQ(table.Delete("D:\\data\\moved.DBF"), 0);
  EXPECT_FALSE(fs.Exists(temp.path() + "/data/MOVED.DBF"));
}

}  // namespace
}  // namespace kr::db

// The file-system contract, run over the in-memory and the POSIX file system,
// then what only the test file systems do.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"
#include "platform/posix_file_system.h"
#include "platform/test_temp_dir.h"

namespace kr::platform {
namespace {

enum class Kind { kMemory, kPosix };

// Runs each TEST_P once per file system. Tests build paths with P() below dir_, so the same body
// works in the in-memory "/t" and in a real temporary directory.
class FileSystemTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kMemory) {
      fs_ = std::make_unique<MemoryFileSystem>();
      ASSERT_TRUE(fs_->CreateDirectory("/t").ok());
      dir_ = "/t";
    } else {
      fs_ = std::make_unique<PosixFileSystem>();
      ASSERT_FALSE(temp_.path().empty());
      dir_ = temp_.path();
    }
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  // Reads through a fresh handle, up to 4096 bytes. A failed open comes back as the status in
  // angle brackets, so a comparison fails with the reason visible.
  std::string Slurp(const std::string& path) {
    auto f = fs_->Open(path, false);
    if (!f.ok()) return "<" + f.status().ToString() + ">";
    std::string data(4096, '\0');
    auto n = f.value()->ReadAt(0, data.data(), data.size());
    data.resize(n.ok() ? n.value() : 0);
    return data;
  }

  // Create makes the file empty and does not open it, so writing needs a separate Open. The
  // function returns void because the ASSERT macros leave it with a plain return.
  void Put(const std::string& path, const std::string& data) {
    ASSERT_TRUE(fs_->Create(path).ok());
    auto f = fs_->Open(path, true);
    ASSERT_TRUE(f.ok());
    auto n = f.value()->WriteAt(0, data.data(), data.size());
    ASSERT_TRUE(n.ok());
    ASSERT_EQ(n.value(), data.size());
    ASSERT_TRUE(f.value()->Close().ok());
  }

  // Declared before fs_, so the file system is destroyed before the temporary directory object.
  TestTempDir temp_;
  std::unique_ptr<FileSystem> fs_;
  std::string dir_;
};

TEST_P(FileSystemTest, PositionedTransfers) {
  Put(P("a"), "hello");
  auto f = fs_->Open(P("a"), true);
  ASSERT_TRUE(f.ok());
  File& file = *f.value();
  // "hello" ends at offset 5, so two bytes at offset 8 make the size 10 and leave zeros at 5 to 7.
  ASSERT_EQ(file.WriteAt(8, "XY", 2).value(), 2u);  // leaves a gap of zeros
  EXPECT_EQ(file.Size().value(), 10);
  char buf[16] = {};
  // Asks for 16 bytes from offset 3 of a 10-byte file, which leaves 7.
  EXPECT_EQ(file.ReadAt(3, buf, 16).value(), 7u);  // short only at the end
  // The explicit length keeps the embedded zeros, which would otherwise end the string after "lo".
  EXPECT_EQ(std::string(buf, 7), std::string("lo\0\0\0XY", 7));
  EXPECT_EQ(file.ReadAt(10, buf, 4).value(), 0u);
  EXPECT_EQ(file.ReadAt(50, buf, 4).value(), 0u);
  EXPECT_TRUE(file.Close().ok());
  // A second close must report failure rather than succeed quietly.
  EXPECT_FALSE(file.Close().ok());
}

TEST_P(FileSystemTest, CreateTruncates) {
  Put(P("a"), "old contents");
  ASSERT_TRUE(fs_->Create(P("a")).ok());
  EXPECT_EQ(Slurp(P("a")), "");
}

TEST_P(FileSystemTest, ReadOnlyHandleRefusesWrites) {
  Put(P("a"), "abc");
  auto f = fs_->Open(P("a"), false);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f.value()->WriteAt(0, "z", 1).ok());
  EXPECT_EQ(Slurp(P("a")), "abc");
}

TEST_P(FileSystemTest, RefusalsCarryTheirNumbers) {
  EXPECT_EQ(fs_->Open(P("missing"), false).status().code(), 79);
  EXPECT_EQ(fs_->Open(dir_, false).status().code(), 10);  // a directory is not a file
  // The missing part here is the parent directory, which gives the same number as a missing file.
  EXPECT_EQ(fs_->Create(P("nodir/a")).code(), 79);
  EXPECT_EQ(fs_->Delete(P("missing")).code(), 79);
}

TEST_P(FileSystemTest, RenameNeverReplaces) {
  Put(P("a"), "first");
  Put(P("b"), "second");
  // Both contents are compared afterwards, since a refused rename must leave source and target as
  // they were.
  EXPECT_FALSE(fs_->Rename(P("a"), P("b")).ok());
  EXPECT_EQ(Slurp(P("a")), "first");
  EXPECT_EQ(Slurp(P("b")), "second");
  ASSERT_TRUE(fs_->Rename(P("a"), P("c")).ok());
  EXPECT_FALSE(fs_->Exists(P("a")));
  EXPECT_EQ(Slurp(P("c")), "first");
  EXPECT_EQ(fs_->Rename(P("missing"), P("d")).code(), 79);
}

TEST_P(FileSystemTest, ReplaceTakesTheNameOverInOneStep) {
  Put(P("new"), "fresh");
  Put(P("old"), "stale");
  // Opened before the replacement, so it refers to the old file itself and not to whatever the
  // name means later.
  auto held = fs_->Open(P("old"), false);  // a handle of the replaced file keeps its contents
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(fs_->Replace(P("new"), P("old")).ok());
  EXPECT_FALSE(fs_->Exists(P("new")));
  EXPECT_EQ(Slurp(P("old")), "fresh");
  char buf[5];
  ASSERT_EQ(held.value()->ReadAt(0, buf, 5).value(), 5u);
  EXPECT_EQ(std::string(buf, 5), "stale");

  ASSERT_TRUE(fs_->Replace(P("old"), P("free")).ok());  // no file at the target: a rename
  EXPECT_EQ(Slurp(P("free")), "fresh");
  ASSERT_TRUE(fs_->CreateDirectory(P("sub")).ok());
  // After the refused replacement and the one with a missing source, "free" must still hold its
  // contents.
  EXPECT_FALSE(fs_->Replace(P("free"), P("sub")).ok());
  EXPECT_EQ(fs_->Replace(P("missing"), P("free")).code(), 79);
  EXPECT_EQ(Slurp(P("free")), "fresh");
}

TEST_P(FileSystemTest, SyncKeepsWhatWasWrittenAndFailsOnAClosedFile) {
  Put(P("a"), "");
  auto f = fs_->Open(P("a"), true);
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.value()->WriteAt(0, "data", 4).value(), 4u);
  EXPECT_TRUE(f.value()->Sync().ok());
  // Slurp opens a second handle while the writer is still open, so the data must be visible beyond
  // the handle that wrote it.
  EXPECT_EQ(Slurp(P("a")), "data");
  ASSERT_TRUE(f.value()->Close().ok());
  EXPECT_FALSE(f.value()->Sync().ok());
}

TEST_P(FileSystemTest, ExistsListAndDelete) {
  Put(P("a"), "x");
  ASSERT_TRUE(fs_->CreateDirectory(P("sub")).ok());
  EXPECT_TRUE(fs_->Exists(P("a")));
  EXPECT_FALSE(fs_->Exists(P("sub")));  // directories are not files
  EXPECT_FALSE(fs_->Exists(P("zz")));
  auto names = fs_->ListDirectory(dir_);
  ASSERT_TRUE(names.ok());
  // Listings have no fixed order, so they are sorted before the comparison.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(names.value(), (std::vector<std::string>{"a", "sub"}));
  EXPECT_EQ(fs_->ListDirectory(P("a")).status().code(), 79);  // not a directory
  ASSERT_TRUE(fs_->Delete(P("a")).ok());
  EXPECT_FALSE(fs_->Exists(P("a")));
}

TEST_P(FileSystemTest, OpenHandleOutlivesDelete) {
  Put(P("a"), "kept");
  auto f = fs_->Open(P("a"), false);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(fs_->Delete(P("a")).ok());
  // The name is gone, yet the handle opened earlier must still reach the contents.
  char buf[4];
  EXPECT_EQ(f.value()->ReadAt(0, buf, 4).value(), 4u);
  EXPECT_EQ(std::string(buf, 4), "kept");
}

TEST_P(FileSystemTest, FreeSpaceOfFilesAndDirectoriesOnly) {
  Put(P("a"), "x");
  // The volume can be named by a directory or by a file on it; a path that does not exist is
  // refused below.
  for (const std::string& path : {dir_, P("a")}) {
    Result<std::int64_t> space = fs_->FreeSpace(path);
    ASSERT_TRUE(space.ok()) << path;
    EXPECT_GT(space.value(), 0) << path;
  }
  EXPECT_EQ(fs_->FreeSpace(P("missing")).status().code(), 79);
}

// The lambda supplies readable suffixes, so the runs are named Memory and Posix instead of being
// numbered.
INSTANTIATE_TEST_SUITE_P(Both, FileSystemTest, testing::Values(Kind::kMemory, Kind::kPosix),
                         [](const auto& info) {
                           return info.param == Kind::kMemory ? "Memory" : "Posix";
                         });

TEST(MemoryFileSystemTest, OpenLimitAndBusyFiles) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.WriteFile("/a", "x").ok());
  fs.set_max_open_files(1);
  auto first = fs.Open("/a", false);
  ASSERT_TRUE(first.ok());
  // The limit counts handles, not distinct files: a second open of the same file is refused while
  // the first is held.
  EXPECT_EQ(fs.Open("/a", false).status().code(), 38);
  EXPECT_EQ(fs.open_files(), 1);
  first.value().reset();  // destruction closes
  EXPECT_EQ(fs.open_files(), 0);
  fs.SetBusy("/a", true);
  EXPECT_EQ(fs.Open("/a", false).status().code(), 29);
  // Clearing the mark makes the file open again, which shows that the refusal came from the mark
  // and not from the open limit.
  fs.SetBusy("/a", false);
  EXPECT_TRUE(fs.Open("/a", false).ok());
}

// Faults are set on the wrapper, while mem shows what really reached the underlying files.
TEST(FaultyFileSystemTest, FailsTheNthCallOnly) {
  MemoryFileSystem mem;
  ASSERT_TRUE(mem.WriteFile("/a", "abcdef").ok());
  FaultyFileSystem fs(mem);
  auto f = fs.Open("/a", true);
  ASSERT_TRUE(f.ok());
  // Of the three writes below only the second fails, and ENOSPC is reported as 10.
  fs.FailNth(FaultyFileSystem::Op::kWrite, 2, ENOSPC);
  EXPECT_TRUE(f.value()->WriteAt(0, "1", 1).ok());
  EXPECT_EQ(f.value()->WriteAt(1, "2", 1).status().code(), 10);
  EXPECT_TRUE(f.value()->WriteAt(2, "3", 1).ok());
  // Offset 1 still holds 'b' because the failed write stored nothing, while the writes before and
  // after it took effect.
  EXPECT_EQ(mem.ReadFile("/a"), "1b3def");
  // The failed call is counted as well.
  EXPECT_EQ(fs.calls(FaultyFileSystem::Op::kWrite), 3);

  fs.FailNth(FaultyFileSystem::Op::kRead, 1);
  char c;
  EXPECT_FALSE(f.value()->ReadAt(0, &c, 1).ok());
  EXPECT_TRUE(f.value()->ReadAt(0, &c, 1).ok());

  // The file was already opened once above, yet the very next open fails: the position is counted
  // from this request, not from the wrapper's creation.
  fs.FailNth(FaultyFileSystem::Op::kOpen, 1, EACCES);
  EXPECT_EQ(fs.Open("/a", false).status().code(), 29);
  EXPECT_TRUE(fs.Open("/a", false).ok());
}

TEST(FaultyFileSystemTest, FailedSyncAndReplaceChangeNothing) {
  MemoryFileSystem mem;
  ASSERT_TRUE(mem.WriteFile("/a", "new").ok());
  ASSERT_TRUE(mem.WriteFile("/b", "old").ok());
  FaultyFileSystem fs(mem);
  auto f = fs.Open("/a", true);
  ASSERT_TRUE(f.ok());
  fs.FailNth(FaultyFileSystem::Op::kSync, 1, EIO);
  EXPECT_FALSE(f.value()->Sync().ok());
  // A fault is used up once it has struck, so repeating the same call succeeds.
  EXPECT_TRUE(f.value()->Sync().ok());
  fs.FailNth(FaultyFileSystem::Op::kReplace, 1, EIO);
  EXPECT_FALSE(fs.Replace("/a", "/b").ok());
  // Reading through mem confirms that the injected failure left both names and contents alone.
  EXPECT_EQ(mem.ReadFile("/a"), "new");
  EXPECT_EQ(mem.ReadFile("/b"), "old");
  EXPECT_TRUE(fs.Replace("/a", "/b").ok());
  EXPECT_EQ(mem.ReadFile("/b"), "new");
  // One failed and one successful call make two.
  EXPECT_EQ(fs.calls(FaultyFileSystem::Op::kReplace), 2);
}

TEST(MemoryFileSystemTest, FreeSpaceIsTheFigureSet) {
  MemoryFileSystem fs;
  // Without a figure set, the in-memory system reports its default constant; the next lines check
  // that a set figure is returned exactly.
  EXPECT_EQ(fs.FreeSpace("/").value(), MemoryFileSystem::kDefaultFreeSpace);
  fs.set_free_space(12345);
  EXPECT_EQ(fs.FreeSpace("/").value(), 12345);
}

TEST(FaultyFileSystemTest, ListingsAndFreeSpaceFailOnDemand) {
  MemoryFileSystem mem;
  ASSERT_TRUE(mem.WriteFile("/a", "x").ok());
  FaultyFileSystem fs(mem);
  fs.FailNth(FaultyFileSystem::Op::kList, 1, EIO);
  EXPECT_EQ(fs.ListDirectory("/").status().code(), 10);
  EXPECT_EQ(fs.ListDirectory("/").value(), (std::vector<std::string>{"a"}));
  // Set for the second call, so the first and third succeed, and EACCES arrives as 29.
  fs.FailNth(FaultyFileSystem::Op::kFreeSpace, 2, EACCES);
  EXPECT_TRUE(fs.FreeSpace("/").ok());
  EXPECT_EQ(fs.FreeSpace("/").status().code(), 29);
  EXPECT_TRUE(fs.FreeSpace("/a").ok());
  EXPECT_EQ(fs.calls(FaultyFileSystem::Op::kFreeSpace), 3);
}

// A short count is a successful result, not an error status, so a writer has to compare the count
// with what it asked for.
TEST(FaultyFileSystemTest, ShortWriteIsAFullDisk) {
  MemoryFileSystem mem;
  ASSERT_TRUE(mem.WriteFile("/a", "").ok());
  FaultyFileSystem fs(mem);
  auto f = fs.Open("/a", true);
  ASSERT_TRUE(f.ok());
  // The first write is to store only 3 bytes: of "abcdef" just "abc" arrives.
  fs.ShortenNthWrite(1, 3);
  EXPECT_EQ(f.value()->WriteAt(0, "abcdef", 6).value(), 3u);
  EXPECT_EQ(mem.ReadFile("/a"), "abc");
  // Continuing at offset 3, the count returned before, completes the contents.
  EXPECT_EQ(f.value()->WriteAt(3, "def", 3).value(), 3u);
  EXPECT_EQ(mem.ReadFile("/a"), "abcdef");
}

}  // namespace
}  // namespace kr::platform

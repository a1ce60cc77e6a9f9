// Reads, writes, seeks, buffers and mode changes, including mixed buffered
// and unbuffered use and injected host failures.
#include <gtest/gtest.h>

#include "db/file_table.h"
#include "db/file_table_test_util.h"

namespace kr::db {
namespace {

// Each character is the hex digit of its own offset, so an expected text also tells where it was
// read: "ABCDEF" can only come from offset 10 onwards.
constexpr char kSixteen[] = "0123456789ABCDEF";

class FileTableIoTest : public FileTableTestBase {
 protected:
  // Opens /F.DAT holding `bytes` with `flags`.
  int OpenWith(std::string_view bytes, int flags) {
    // The file must exist before Open, which never creates one. Its size also sets the buffer's
    // capacity, so kSixteen gives a buffered slot 16 bytes unless a limit is lowered first.
    Put("/F.DAT", bytes);
    return table_.Open("F.DAT", flags);
  }
};

TEST_F(FileTableIoTest, ReadCrossingTheEnd) {
  // Read-ahead: 0, the position kept, no error.
  int ahead = OpenWith(kSixteen, 0x22);
  ASSERT_EQ(table_.Seek(ahead, 10, 0), 10);
  char buf[10];
  // Bytes 10 to 19 pass the loaded end at 16, so the buffer is refilled at 10 and gets 6 bytes.
  // Ten do not fit in those 6, hence 0 with nothing copied, while the 6-byte read below still
  // succeeds.
  EXPECT_EQ(table_.Read(ahead, buf, 10), 0);
  EXPECT_EQ(Position(ahead), 10);
  EXPECT_EQ(table_.last_error(), 0);
  EXPECT_EQ(ReadText(ahead, 6), "ABCDEF");

  // Unbuffered: the 6 bytes there are, error 39, the position past them.
  int plain = table_.Open("F.DAT", 1);
  ASSERT_EQ(table_.Seek(plain, 10, 0), 10);
  EXPECT_EQ(table_.Read(plain, buf, 10), 6);
  EXPECT_EQ(std::string(buf, 6), "ABCDEF");
  EXPECT_EQ(table_.last_error(), 39);
  EXPECT_EQ(Position(plain), 16);
  EXPECT_EQ(table_.Seek(plain, 0, 1), 16);
}

TEST_F(FileTableIoTest, BufferSizes) {
  struct Case {
    const char* what;
    std::size_t file_size;
    std::size_t buffer_limit;
    std::size_t allocation_limit;
    std::size_t capacity;
  };
  const std::size_t kAny = SIZE_MAX;
  // Size and limit pick the first try, and the allocation limit then drives the 512-byte steps. In
  // "small file, no heap" 1000 is refused and the search stops, although 488 would pass the limit
  // of 600. An empty file starts from kBufferLimit itself, so a lowered buffer limit does not
  // shrink its buffer.
  const Case kCases[] = {
      {"empty file", 0, kBufferLimit, kAny, 32768},
      {"empty file, short heap", 0, kBufferLimit, 20000, 19968},  // 32768 - 25 * 512
      {"small file", 1000, kBufferLimit, kAny, 1000},
      {"small file, no heap", 1000, kBufferLimit, 600, 0},  // 488 is below 512
      {"large file", 40000, kBufferLimit, kAny, 32768},
      {"lowered limit", 40000, 4096, kAny, 4096},
      {"empty file, lowered limit", 0, 4096, kAny, 32768},
  };
  int n = 0;
  for (const Case& c : kCases) {
    // Both limits must be set before Open, because the buffer is allocated there.
    table_.set_buffer_limit(c.buffer_limit);
    table_.set_allocation_limit(c.allocation_limit);
    std::string host = "/S";
    host += std::to_string(n++);
    Put(host, std::string(c.file_size, 'x'));
    int slot = table_.Open(host.substr(1), 0x22);
    ASSERT_GE(slot, 0) << c.what;
    EXPECT_EQ(table_.Inspect(slot).capacity, c.capacity) << c.what;
    table_.Close(slot);
  }
}

TEST_F(FileTableIoTest, SlotWithoutBufferWorksUnbuffered) {
  table_.set_allocation_limit(10);  // refuses the 16 bytes, and 512 less is nothing
  int slot = OpenWith(kSixteen, 0x23);
  ASSERT_EQ(table_.Inspect(slot).capacity, 0u);
  char buf[10];
  EXPECT_EQ(table_.Seek(slot, 10, 0), 10);
  // The mode still has the read-ahead bit, but Read also asks for a buffer before it takes the
  // buffered path. Without one it reads directly, so the 6 bytes left are given instead of 0.
  EXPECT_EQ(table_.Read(slot, buf, 10), 6);  // the unbuffered outcome
  EXPECT_EQ(table_.last_error(), 39);
}

TEST_F(FileTableIoTest, SeekToTheBufferEndKeepsIt) {
  table_.set_buffer_limit(8);
  int slot = OpenWith(kSixteen, 0x22);
  // Counted after Open, whose own fill is a host read too.
  int reads = fs_.calls(Op::kRead);
  EXPECT_EQ(table_.Seek(slot, 8, 0), 8);  // buffer_start 0 + valid 8
  EXPECT_EQ(fs_.calls(Op::kRead), reads);
  EXPECT_EQ(table_.Inspect(slot).buffer_start, 0);
  // 9 lies past 0 + 8, so the buffer is reloaded from offset 9 and holds the 7 bytes left in the
  // file.
  EXPECT_EQ(table_.Seek(slot, 9, 0), 9);  // one further: refilled there
  EXPECT_EQ(fs_.calls(Op::kRead), reads + 1);
  EXPECT_EQ(table_.Inspect(slot).buffer_start, 9);
  EXPECT_EQ(ReadText(slot, 4), "9ABC");
}

TEST_F(FileTableIoTest, SeekPastPendingBytesWritesThemBack) {
  int slot = table_.Create("W.DAT", 0x42);
  ASSERT_EQ(WriteText(slot, "0123456789"), 10);
  int writes = fs_.calls(Op::kWrite);
  // Offset 10 is the end of the pending run (0 + 10), where the next write would continue it, so
  // nothing is written. Offset 11 would leave a gap in the run, which therefore has to reach the
  // file first.
  EXPECT_EQ(table_.Seek(slot, 10, 0), 10);
  EXPECT_EQ(fs_.calls(Op::kWrite), writes);
  EXPECT_EQ(Contents("/W.DAT"), "");
  EXPECT_EQ(table_.Seek(slot, 11, 0), 11);
  EXPECT_EQ(fs_.calls(Op::kWrite), writes + 1);
  EXPECT_EQ(Contents("/W.DAT"), "0123456789");
}

TEST_F(FileTableIoTest, ReadAndWriteClearTheLastError) {
  int slot = OpenWith(kSixteen, 3);
  table_.last_error() = 99;
  EXPECT_EQ(ReadText(slot, 2), "01");
  EXPECT_EQ(table_.last_error(), 0);
  table_.last_error() = 99;
  EXPECT_EQ(WriteText(slot, "x"), 1);
  EXPECT_EQ(table_.last_error(), 0);
}

TEST_F(FileTableIoTest, WriteFailures) {
  int slot = OpenWith(kSixteen, 3);
  fs_.FailNth(Op::kWrite, 1, EIO);
  EXPECT_EQ(WriteText(slot, "abc"), -1);
  EXPECT_EQ(table_.last_error(), 26);
  // A failed write leaves the position alone, so the next one starts at 0 again. The shortened
  // write moves it by the 2 bytes that were stored, not by the 6 asked for.
  EXPECT_EQ(Position(slot), 0);
  fs_.ShortenNthWrite(1, 2);  // a full disk
  EXPECT_EQ(WriteText(slot, "abcdef"), 2);
  EXPECT_EQ(table_.last_error(), 26);
  EXPECT_EQ(Position(slot), 2);
  EXPECT_EQ(Contents("/F.DAT"), "ab23456789ABCDEF");
}

TEST_F(FileTableIoTest, UnbufferedReadFailureAndAdvance) {
  int slot = OpenWith(kSixteen, 1);
  fs_.FailNth(Op::kRead, 1, EIO);
  char buf[4];
  EXPECT_EQ(table_.Read(slot, buf, 4), -1);
  EXPECT_EQ(table_.last_error(), 43);
  EXPECT_EQ(Position(slot), 0);
  EXPECT_EQ(ReadText(slot, 4), "0123");
  EXPECT_EQ(Position(slot), 4);
}

TEST_F(FileTableIoTest, SeekRefusals) {
  int slot = OpenWith(kSixteen, 1);
  EXPECT_EQ(table_.Seek(slot, -1, 0), -1);
  EXPECT_EQ(table_.last_error(), 83);
  table_.last_error() = 0;
  // An unknown origin has no base to count from and is refused with the same error as a position
  // out of range.
  EXPECT_EQ(table_.Seek(slot, 0, 3), -1);
  EXPECT_EQ(table_.last_error(), 83);
  // The refused seeks did not move the position: 16 - 4 gives 12, and 2 further on gives 14.
  EXPECT_EQ(table_.Seek(slot, -4, 2), 12);
  EXPECT_EQ(table_.Seek(slot, 2, 1), 14);
}

TEST_F(FileTableIoTest, Seek64PassesTwoGibibytesWithoutWrapping) {
  int slot = OpenWith(kSixteen, 1);
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  // A position far past the end of the file is accepted, since only the range is checked. The slot
  // has no buffer, so nothing is read there.
  EXPECT_EQ(table_.Seek64(slot, kFar, 0), kFar);
  EXPECT_EQ(table_.Seek64(slot, 8, 1), kFar + 8);
  EXPECT_EQ(table_.Seek64(slot, -4, 2), 12);
  struct Case {
    std::int64_t offset;
    int origin;
  } refused[] = {{-1, 0},
                 {(std::int64_t{1} << 62) + 1, 0},
                 {std::numeric_limits<std::int64_t>::max(), 1},
                 {std::numeric_limits<std::int64_t>::min(), 2},
                 {0, 3}};
  // The position is 12 here, so adding the largest 64-bit offset to it would wrap. The check
  // compares the offset with 2^62 - 12 instead, and the smallest offset with -16, the negated file
  // size.
  for (const Case& c : refused) {
    table_.last_error() = 0;
    EXPECT_EQ(table_.Seek64(slot, c.offset, c.origin), -1) << c.offset;
    EXPECT_EQ(table_.last_error(), 83);
    EXPECT_EQ(Position(slot), 12);
  }
  // The 32-bit form keeps its limit.
  ASSERT_EQ(table_.Seek64(slot, std::numeric_limits<std::int32_t>::max(), 0),
            std::numeric_limits<std::int32_t>::max());
  // From 2^31 - 1 there are 0 bytes of room left for the 32-bit form, so an offset of 1 is
  // refused.
  EXPECT_EQ(table_.Seek(slot, 1, 1), -1);
  EXPECT_EQ(table_.last_error(), 83);
}

// ---- Mixed buffered and unbuffered use ----

TEST_F(FileTableIoTest, UnbufferedReadSeesPendingWrites) {
  int slot = OpenWith(kSixteen, 0x43);
  ASSERT_EQ(WriteText(slot, "ab"), 2);  // pending
  ASSERT_EQ(table_.Seek(slot, 0, 0), 0);
  // A write-behind slot has no buffered read. The direct read writes "ab" back first, otherwise it
  // would give the old "0123".
  EXPECT_EQ(ReadText(slot, 4), "ab23");
}

TEST_F(FileTableIoTest, LargeWriteAfterPendingBytesLandsAfterThem) {
  int slot = OpenWith(kSixteen, 0x43);  // capacity 16
  ASSERT_EQ(WriteText(slot, "abc"), 3);
  // 20 bytes do not fit in 16, so the write goes straight to the file at position 3. "abc" has to
  // be written back before it to keep the order of the two writes.
  ASSERT_EQ(WriteText(slot, "ZZZZZZZZZZZZZZZZZZZZ"), 20);  // too large: unbuffered
  EXPECT_EQ(Contents("/F.DAT"), "abcZZZZZZZZZZZZZZZZZZZZ");
  EXPECT_EQ(Position(slot), 23);
}

TEST_F(FileTableIoTest, UnbufferedWritePatchesReadAheadBytes) {
  int slot = OpenWith(kSixteen, 0x23);
  ASSERT_EQ(ReadText(slot, 4), "0123");
  ASSERT_EQ(WriteText(slot, "zz"), 2);  // read-ahead slots write through
  int reads = fs_.calls(Op::kRead);
  // Offset 2 lies inside the loaded 0 to 16, so the seek keeps the buffer, in which bytes 4 and 5
  // were replaced by the direct write.
  ASSERT_EQ(table_.Seek(slot, 2, 0), 2);
  EXPECT_EQ(ReadText(slot, 6), "23zz67");
  EXPECT_EQ(fs_.calls(Op::kRead), reads);  // from the patched buffer
  EXPECT_EQ(Contents("/F.DAT"), "0123zz6789ABCDEF");
}

TEST_F(FileTableIoTest, ReadAheadSeesBytesAppendedThroughTheSlot) {
  int slot = OpenWith("0123", 0x23);  // capacity 4: the buffer ends at the end
  ASSERT_EQ(ReadText(slot, 4), "0123");
  ASSERT_EQ(WriteText(slot, "4567"), 4);
  ASSERT_EQ(table_.Seek(slot, 4, 0), 4);
  // The write began where the 4-byte buffer ends, so there was nothing to patch, and the seek to 4
  // kept the old buffer. The read needs bytes up to 8, past the loaded end, and this forces the
  // refill that finds the new bytes.
  EXPECT_EQ(ReadText(slot, 4), "4567");
}

TEST_F(FileTableIoTest, RelativeSeeksCountPendingBytes) {
  int slot = table_.Create("W.DAT", 0x42);
  ASSERT_EQ(WriteText(slot, "0123456789"), 10);
  EXPECT_EQ(table_.Seek(slot, 0, 2), 10);  // empty file + 10 pending
  EXPECT_EQ(table_.Seek(slot, -4, 1), 6);
  // The write lands at offset 6 of the run and ends at 8. The pending count stays at the larger
  // value, 10, so "89" is not lost on close.
  ASSERT_EQ(WriteText(slot, "XY"), 2);  // over pending bytes
  EXPECT_EQ(table_.Seek(slot, 0, 2), 10);
  ASSERT_EQ(table_.Close(slot), 0);
  EXPECT_EQ(Contents("/W.DAT"), "012345XY89");

  int ahead = OpenWith(kSixteen, 0x22);
  ASSERT_EQ(ReadText(ahead, 4), "0123");
  EXPECT_EQ(table_.Seek(ahead, 2, 1), 6);  // from the position, not the fill's end
  EXPECT_EQ(ReadText(ahead, 2), "67");
}

TEST_F(FileTableIoTest, FailedWriteBackKeepsPendingBytes) {
  int slot = OpenWith(kSixteen, 0x43);  // capacity 16
  ASSERT_EQ(WriteText(slot, "abcdefghij"), 10);
  fs_.FailNth(Op::kWrite, 1, ENOSPC);
  // 10 + 7 passes the capacity of 16. The old run must be written before the new bytes may take
  // its place, so a failure refuses the new bytes and keeps the old ones.
  EXPECT_EQ(WriteText(slot, "klmnopq"), -1);  // needs a write-back, which fails
  EXPECT_EQ(table_.last_error(), 26);
  EXPECT_EQ(Position(slot), 10);
  // Each injected failure hits one write only, so it is armed again before every call that should
  // fail. The last ReleaseBuffer has none and saves all 10 bytes.
  fs_.FailNth(Op::kWrite, 1, ENOSPC);
  EXPECT_EQ(table_.SetMode(slot, 0x22), 26);  // the slot stays as it was
  // The mask drops kModeClean, which the table keeps for itself above the caller's byte.
  EXPECT_EQ(table_.Inspect(slot).mode & 0xFF, 0x43);
  fs_.FailNth(Op::kWrite, 1, ENOSPC);
  EXPECT_EQ(table_.ReleaseBuffer(slot), 26);
  EXPECT_EQ(table_.Inspect(slot).valid, 10u);
  EXPECT_EQ(table_.ReleaseBuffer(slot), 0);
  EXPECT_EQ(table_.Inspect(slot).capacity, 0u);
  EXPECT_EQ(Contents("/F.DAT"), "abcdefghijABCDEF");
}

// ---- Mode changes ----

TEST_F(FileTableIoTest, ModeChangeNeverWritesBackLoadedBytes) {
  int slot = OpenWith(kSixteen, 0x23);
  ASSERT_EQ(ReadText(slot, 4), "0123");  // all 16 bytes loaded
  ASSERT_EQ(table_.SetMode(slot, 0x43), 0);
  EXPECT_EQ(table_.Inspect(slot).valid, 0u);
  EXPECT_NE(table_.Inspect(slot).mode & kModeClean, 0);
  // This slot is unbuffered, so its "zz" is in the file at once. Had the first slot kept its 16
  // loaded bytes as pending, closing it would put "AB" back over them.
  int other = table_.Open("F.DAT", 3);  // the file changes meanwhile
  ASSERT_EQ(table_.Seek(other, 10, 0), 10);
  ASSERT_EQ(WriteText(other, "zz"), 2);
  ASSERT_EQ(WriteText(slot, "W"), 1);
  ASSERT_EQ(table_.Close(slot), 0);
  EXPECT_EQ(Contents("/F.DAT"), "0123W56789zzCDEF");
}

TEST_F(FileTableIoTest, NoFalseEndAfterModeChange) {
  int slot = OpenWith(kSixteen, 3);
  ASSERT_EQ(ReadText(slot, 2), "01");
  ASSERT_EQ(table_.SetMode(slot, 0x23), 0);  // gets an empty buffer
  EXPECT_EQ(table_.Inspect(slot).buffer_start, 2);
  // An empty buffer counts as not loaded, so the read fills it at position 2 rather than taking it
  // for the end of the file. The same holds after the next mode change, at position 6.
  EXPECT_EQ(ReadText(slot, 4), "2345");
  ASSERT_EQ(table_.SetMode(slot, 0x22), 0);  // kept but emptied
  EXPECT_EQ(ReadText(slot, 4), "6789");
  ASSERT_EQ(table_.SetMode(slot, 3), 0);  // freed
  EXPECT_EQ(table_.Inspect(slot).capacity, 0u);
  EXPECT_EQ(ReadText(slot, 2), "AB");
}

TEST_F(FileTableIoTest, FailedFillLeavesTheBufferEmpty) {
  fs_.FailNth(Op::kRead, 1, EIO);
  int slot = OpenWith(kSixteen, 0x22);  // the fill at open fails
  ASSERT_GE(slot, 0);
  EXPECT_EQ(table_.last_error(), 43);
  EXPECT_EQ(table_.Inspect(slot).valid, 0u);
  // Clearing the flag cannot cause a stray write, because a write-back does nothing while no bytes
  // are valid.
  EXPECT_EQ(table_.Inspect(slot).mode & kModeClean, 0);
  EXPECT_EQ(ReadText(slot, 4), "0123");  // the next read loads it

  table_.Close(slot);
  table_.set_buffer_limit(8);
  slot = table_.Open("F.DAT", 0x22);
  ASSERT_EQ(ReadText(slot, 4), "0123");
  fs_.FailNth(Op::kRead, 1, EIO);
  char buf[4];
  EXPECT_EQ(table_.Read(slot, buf, 6), -1);  // crosses the buffer: refill fails
  EXPECT_EQ(table_.last_error(), 43);
  EXPECT_EQ(table_.Inspect(slot).valid, 0u);
  // The failed read left the position at 4, and the emptied buffer is loaded again from there.
  EXPECT_EQ(ReadText(slot, 4), "4567");
  fs_.FailNth(Op::kRead, 1, EIO);
  EXPECT_EQ(table_.Seek(slot, 0, 0), -1);  // before the buffer: refill fails
  EXPECT_EQ(table_.last_error(), 43);
  EXPECT_EQ(table_.Inspect(slot).valid, 0u);
  // The seek sets the position before it refills, so although it gave -1 the slot now stands at 0,
  // and this read starts there.
  EXPECT_EQ(ReadText(slot, 4), "0123");
}

TEST_F(FileTableIoTest, LargeReadOnReadAheadSlotGoesDirect) {
  table_.set_buffer_limit(8);
  int slot = OpenWith(kSixteen, 0x22);
  // 12 bytes exceed the capacity of 8, so they are read directly and the position moves to 12. The
  // buffer still holds offsets 0 to 7, so the next read has to refill it.
  EXPECT_EQ(ReadText(slot, 12), "0123456789AB");
  EXPECT_EQ(ReadText(slot, 4), "CDEF");
}

// ---- Lines ----

struct LineCase {
  const char* what;
  std::string bytes;
  int tab_size;
  bool expand;
  // Limits the bytes consumed, not the length of the line, which tabs can make longer.
  int max;
  // Each call's line and result, and the last error after the last call.
  std::vector<std::pair<std::string, int>> calls;
  int last_error;
};

// Both kinds of slot run the same cases because their reads report the end differently: a direct
// read sets error 39 itself, a read-ahead one only gives 0. ReadLine has to hide that difference.
class FileTableLineTest : public FileTableTestBase,
                          public testing::WithParamInterface<int /*flags*/> {};

TEST_P(FileTableLineTest, ReadsLines) {
  // In "tab, CR LF" the tab is met after 2 bytes and adds 2 spaces, and the CR is the 5th byte.
  // The LF is left for the next call, which drops it, meets the end and gives 0. In "two lines"
  // that LF counts, so the second call gives 4. In "expansion beyond max" the three tabs start at
  // byte counts 0, 1 and 2 and add 8 + 7 + 6 = 21 spaces.
  const LineCase kCases[] = {
      {"tab, CR LF", "AB\tC\r\n", 4, true, 100, {{"AB  C", 5}, {"", 0}}, 39},
      {"two lines", "AB\r\nCD\r\n", 4, true, 100, {{"AB", 3}, {"CD", 4}, {"", 0}}, 39},
      {"no CR at the end", "XY", 4, true, 100, {{"XY", 2}, {"", 0}}, 39},
      {"end mark", "XY\x1A", 4, true, 100, {{"XY", 3}, {"", 0}}, 39},
      {"mark after CR LF", "A\r\n\x1A", 4, true, 100, {{"A", 2}, {"", 0}}, 39},
      {"only a mark", "\x1A", 4, true, 100, {{"", 0}}, 39},
      {"max bytes", "ABCDEF\r", 4, true, 4, {{"ABCD", 4}, {"EF", 3}}, 0},
      {"tab kept", "A\tB\r", 4, false, 100, {{"A\tB", 4}}, 0},
      {"wide tab", "A\tB\r", 8, true, 100, {{"A       B", 4}}, 0},
      {"tab stops count bytes", "\t\tX\r", 4, true, 3, {{"       X", 3}}, 0},
      {"expansion beyond max", "\t\t\t", 8, true, 3, {{std::string(21, ' '), 3}}, 0},
  };
  for (const LineCase& c : kCases) {
    Put("/T.TXT", c.bytes);
    int slot = table_.Open("T.TXT", GetParam());
    ASSERT_GE(slot, 0) << c.what;
    // The tab size belongs to the table, not the slot, so it carries over from case to case unless
    // set each time.
    table_.set_tab_size(c.tab_size);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      // Old text in the line must be cleared, also by a call that reads nothing.
      std::string line = "junk";
      EXPECT_EQ(table_.ReadLine(line, c.max, slot, c.expand), c.calls[i].second)
          << c.what << " call " << i;
      EXPECT_EQ(line, c.calls[i].first) << c.what << " call " << i;
    }
    EXPECT_EQ(table_.last_error(), c.last_error) << c.what;
    table_.Close(slot);
  }
}

TEST_P(FileTableLineTest, ReadErrorGivesMinusOne) {
  Put("/T.TXT", "ABC\r");
  table_.set_buffer_limit(2);  // read-ahead must reload within the line
  int slot = table_.Open("T.TXT", GetParam());
  // Armed after Open, so the fill there succeeds. The read-ahead slot then takes "AB" from its
  // buffer and fails on the third byte, the unbuffered one on the first, and both drop the partial
  // count for -1.
  fs_.FailNth(Op::kRead, 1, EIO);
  std::string line;
  EXPECT_EQ(table_.ReadLine(line, 100, slot, true), -1);
  EXPECT_EQ(table_.last_error(), 43);
}

INSTANTIATE_TEST_SUITE_P(Slots, FileTableLineTest, testing::Values(1, 0x22), [](const auto& info) {
  return info.param == 1 ? "Unbuffered" : "ReadAhead";
});

}  // namespace
}  // namespace kr::db

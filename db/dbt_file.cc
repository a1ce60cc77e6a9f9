/*
 * Keeps memo contents in a file of fixed-size blocks, to which a table record refers by a block
 * number written as text. Block 0 is the header, and its first four bytes hold the next free
 * block. Reading turns the reference into an offset and collects blocks up to an end mark or the
 * end of the file. Writing reuses the old blocks when the new content fits; otherwise it extends
 * the file and changes the caller's reference. The next free block advances in memory and reaches
 * the header at Close. Reads and writes share one slot position, so each operation seeks first.
 */
#include "db/dbt_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/coding.h"
#include "base/error_code.h"

namespace kr::db {
namespace {

constexpr char kMark = static_cast<char>(kEndOfFileMark);
constexpr std::size_t kHeaderPrefix = 4;
// Largest transfer handed to the file table at once.
constexpr std::size_t kPiece = 32768;
// The header holds the next free block in 4 bytes.
constexpr std::int64_t kMaxNextFree = std::numeric_limits<std::uint32_t>::max();

// The fallback keeps a failure without an error number from turning into a status of 0.
Status LastError(FileTable& files, int fallback) {
  int e = files.last_error();
  return Status::Error(e != 0 ? e : fallback);
}

// Rounds up, with a minimum of one block: 0 bytes take one, a full block takes one, and one byte
// more takes two.
std::int64_t BlocksFor(std::int64_t bytes) {
  return std::max<std::int64_t>(1, (bytes + kDbtBlockSize - 1) / kDbtBlockSize);
}

}  // namespace

// Keeps the directory as given and cuts the last component at its first dot: "dir/a.b.dbf" gives
// "dir/A.DBT". Only ASCII letters are raised, whatever the locale.
std::string DbtFileName(std::string_view table_name) {
  std::size_t sep = table_name.find_last_of("/\\:");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  std::string dir(table_name.substr(0, start));
  std::string base(table_name.substr(start));
  std::size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);  // ".X" has no extension
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return dir + base + ".DBT";
}

// Skips leading blanks, takes an optional sign and stops at the first non-digit: "        12"
// gives 12. A blank reference gives 0, which Read treats as an empty memo.
std::int64_t ParseMemoRef(std::string_view ref) {
  std::size_t i = 0;
  while (i < ref.size() && (ref[i] == ' ' || ref[i] == '\t')) ++i;
  bool negative = false;
  if (i < ref.size() && (ref[i] == '-' || ref[i] == '+')) negative = ref[i++] == '-';
  std::int64_t value = 0;
  // At most 10 characters reach here, so 64 bits cannot overflow.
  for (int digits = 0; i < ref.size() && digits < 10 && ref[i] >= '0' && ref[i] <= '9';
       ++i, ++digits) {
    value = value * 10 + (ref[i] - '0');
  }
  return negative ? -value : value;
}

// Right-aligns the number in exactly kMemoRefWidth characters, the length that Write copies into
// the reference.
std::string FormatMemoRef(std::int64_t block) {
  std::string digits = std::to_string(block);
  if (digits.size() >= kMemoRefWidth) return digits.substr(digits.size() - kMemoRefWidth);
  return std::string(kMemoRefWidth - digits.size(), ' ') + digits;
}

// ---- Opening and closing ----

Status DbtFile::Create(FileTable& files, std::string_view path) {
  int slot = files.Create(path, kModeRead | kModeWrite);
  if (slot < 0) return LastError(files, err::kOpenRefused);
  // One block of zeros and a mark just behind it. The length is then one byte past the start of
  // block 1, the case in which Write puts the first memo over the mark.
  std::string image(static_cast<std::size_t>(kDbtBlockSize) + 1, '\0');
  image[0] = 1;
  image.back() = kMark;
  int written = files.Write(slot, image.data(), static_cast<std::uint16_t>(image.size()));
  bool ok = written == static_cast<int>(image.size());
  // The slot is closed even after a failed write, and a failed close counts as a failed write.
  if (files.Close(slot) != 0) ok = false;
  return ok ? Status::Ok() : Status::Error(err::kWriteFailed);
}

Result<std::unique_ptr<DbtFile>> DbtFile::Open(FileTable& files, std::string path, int flags) {
  int slot = files.OpenInDefault(path, flags & (kModeRead | kModeWrite));
  if (slot < 0) return LastError(files, err::kOpenRefused);
  std::uint8_t prefix[kHeaderPrefix];
  if (files.Read(slot, prefix, kHeaderPrefix) != static_cast<int>(kHeaderPrefix)) {
    // Taken before the slot is closed, so that the result describes the read.
    Status s = LastError(files, err::kEndOfFile);
    (void)files.Close(slot);
    return s;
  }
  std::int64_t next_free = DecodeLE32(prefix);
  return std::unique_ptr<DbtFile>(new DbtFile(files, slot, std::move(path), next_free));
}

Result<std::unique_ptr<DbtFile>> DbtFile::OpenForTable(FileTable& files, std::string path,
                                                       int flags) {
  auto opened = Open(files, path, flags);
  // Only a missing file is created. Any other failure is returned as it is, so a memo file that
  // exists but does not open is left alone.
  if (opened.ok() || opened.status().code() != err::kFileNotFound) return opened;
  if (Status s = Create(files, path); !s.ok()) return s;
  return Open(files, std::move(path), flags);
}

// Discards the result; a caller that needs to know whether the header was written calls Close
// itself.
DbtFile::~DbtFile() {
  if (slot_ >= 0) (void)Close();
}

Status DbtFile::Close() {
  if (slot_ < 0) return Status::Error(err::kNoTable);
  bool header_failed = false;
  // Without new blocks the header is not written, so a file used just for reading stays as it was.
  if (next_free_ != next_free_on_disk_) {
    std::uint8_t prefix[kHeaderPrefix];
    EncodeLE32(prefix, static_cast<std::uint32_t>(next_free_));
    header_failed = files_.Seek64(slot_, 0, 0) != 0 ||
                    files_.Write(slot_, prefix, kHeaderPrefix) != static_cast<int>(kHeaderPrefix);
    if (!header_failed) next_free_on_disk_ = next_free_;
  }
  // The slot is given up even when the header failed, and the header's error takes precedence.
  bool close_failed = files_.Close(slot_) != 0;
  slot_ = -1;
  if (header_failed) return Status::Error(err::kWriteFailed);
  if (close_failed) return Status::Error(err::kCloseFailed);
  return Status::Ok();
}

// ---- Transfers ----

Result<std::int64_t> DbtFile::FileSize() {
  platform::File* f = files_.Handle(slot_);
  if (f == nullptr) return Status::Error(err::kReadFailed);
  auto size = f->Size();
  if (!size.ok()) return Status::Error(err::kReadFailed);
  return size.value();
}

Status DbtFile::WriteAt(std::int64_t position, std::string_view bytes) {
  if (files_.Seek64(slot_, position, 0) < 0) return Status::Error(err::kSeekFailed);
  while (!bytes.empty()) {
    // The length is passed in 16 bits, so larger contents go in pieces: 70000 bytes become 32768,
    // 32768 and 4464. A failure part way leaves the earlier pieces in the file.
    std::size_t n = std::min(bytes.size(), kPiece);
    int r = files_.Write(slot_, bytes.data(), static_cast<std::uint16_t>(n));
    if (r != static_cast<int>(n)) return Status::Error(err::kWriteFailed);
    bytes.remove_prefix(n);
  }
  return Status::Ok();
}

Result<std::size_t> DbtFile::ReadSome(char* dest, std::size_t n) {
  int r = files_.Read(slot_, dest, static_cast<std::uint16_t>(n));
  if (r < 0) return Status::Error(err::kReadFailed);
  return static_cast<std::size_t>(r);
}

// ---- Reading ----

Result<MemoContent> DbtFile::Read(std::string_view ref) {
  if (slot_ < 0) return Status::Error(err::kNoTable);
  std::int64_t block = ParseMemoRef(ref);
  // -1 is an error, while 0 and the other negative numbers give empty content.
  if (block == -1) return Status::Error(err::kMemoInvalid);
  MemoContent content;
  if (block <= 0) return content;
  auto size = FileSize();
  if (!size.ok()) return size.status();
  std::int64_t start = block * kDbtBlockSize;  // block < 10^10: no overflow
  if (start >= size.value()) return Status::Error(err::kMemoInvalid);
  if (files_.Seek64(slot_, start, 0) < 0) return Status::Error(err::kSeekFailed);
  content.block = block;

  char piece[kDbtBlockSize];
  std::int64_t remaining = size.value() - start;
  while (true) {
    if (remaining == 0) return content;  // the file ends: no terminator
    // Checked before each block, so content may pass the limit by less than one block if its mark
    // or the end of the file follows there.
    if (static_cast<std::int64_t>(content.bytes.size()) >= kMemoReadLimit) {
      return Status::Error(err::kMemoInvalid);
    }
    auto want = static_cast<std::size_t>(std::min(remaining, kDbtBlockSize));
    auto got = ReadSome(piece, want);
    if (!got.ok()) return got.status();
    std::size_t n = got.value();
    remaining -= static_cast<std::int64_t>(n);
    const char* mark = static_cast<const char*>(std::memchr(piece, kMark, n));
    if (mark == nullptr) {
      content.bytes.append(piece, n);
      if (n < want) return content;  // the file shrank under us: what was read
      continue;
    }
    auto at = static_cast<std::size_t>(mark - piece);
    content.bytes.append(piece, at);
    content.terminator = 1;
    // The second mark may be the first byte of the next block. The slot already stands there, so
    // reading one byte settles it without a seek.
    if (at + 1 < n) {
      if (piece[at + 1] == kMark) content.terminator = 2;
    } else if (remaining > 0) {
      char next = 0;
      auto one = ReadSome(&next, 1);
      if (!one.ok()) return one.status();
      if (one.value() == 1 && next == kMark) content.terminator = 2;
    }
    return content;
  }
}

// ---- Writing ----

Status DbtFile::Write(MemoKind kind, std::string_view content, const MemoExtent& old,
                      std::span<char, kMemoRefWidth> ref) {
  if (slot_ < 0) return Status::Error(err::kNoTable);
  std::string data(content);
  // The two marks count towards the blocks needed; other kinds are stored as given.
  if (kind == MemoKind::kMemo) data.append(2, kMark);
  std::int64_t blocks = BlocksFor(static_cast<std::int64_t>(data.size()));

  std::int64_t current = ParseMemoRef(std::string_view(ref.data(), ref.size()));
  // Rewriting in place requires that the extent still describes the block in the reference. The
  // reference and the next free block then stay as they are.
  if (old.block > 0 && old.block == current && blocks <= old.Blocks()) {
    return WriteAt(current * kDbtBlockSize, data);
  }

  auto size = FileSize();
  if (!size.ok()) return size.status();
  std::int64_t length = size.value();
  std::int64_t free_start = next_free_ * kDbtBlockSize;  // next_free_ < 2^32: no overflow
  std::int64_t start_block;
  std::int64_t write_from;
  // With B for the block size, a new file has next free block 1 and length B + 1: writing starts
  // at B with no gap.
  if (length <= free_start + 1) {
    // At the next free block: a trailing 0x1A there is overwritten, a file
    // short of it is filled with zeros.
    start_block = next_free_;
    write_from = std::min(length, free_start);
  } else {
    // The file is longer than its header says, so content goes behind the existing bytes: length
    // 2B + 1 gives block 3 and a gap of B - 1 zeros.
    start_block = (length + kDbtBlockSize - 1) / kDbtBlockSize;
    write_from = length;
  }
  if (start_block < 1) {  // a damaged header must never send content into it
    start_block = 1;
    write_from = std::min(length, kDbtBlockSize);
  }
  std::int64_t gap = start_block * kDbtBlockSize - write_from;
  // The gap is built in memory below, so a far too large block number in the header must not
  // decide its size.
  if (gap > kMaxGapFill) return Status::Error(err::kMemoInvalid);
  std::int64_t new_next_free = start_block + blocks;
  if (new_next_free > kMaxNextFree) return Status::Error(err::kMemoInvalid);

  data.insert(0, static_cast<std::size_t>(gap), '\0');
  if (Status s = WriteAt(write_from, data); !s.ok()) return s;
  // Updated after the write succeeded, so a failure leaves the reference on the old block and the
  // next free block unmoved.
  next_free_ = new_next_free;
  std::string text = FormatMemoRef(start_block);
  std::memcpy(ref.data(), text.data(), kMemoRefWidth);
  return Status::Ok();
}

}  // namespace kr::db

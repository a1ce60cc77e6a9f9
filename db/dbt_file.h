// A DBT memo file: 512-byte blocks, block n at byte 512 n. Block 0 is the
// header: bytes 0-3 the next free block (unsigned little-endian), 508 zero
// bytes. Each content starts at a block boundary; a memo's text is followed
// by 0x1A 0x1A, a picture (the picture layer's header and data) by nothing.
// A new file is 513 bytes: the header with next free block 1, then 0x1A.
//
// A record keeps a content's first block number as 10 characters of decimal
// digits, right-aligned with leading spaces; spaces or a number of 0 or below
// mean no content.
//
// Files from other writers are read without trust: memo texts may end with
// one 0x1A or two, and may or may not carry the trailing NUL this system
// writes; block numbers are checked against the file's size; nothing is read
// past the end of the file. The file only grows: blocks a moved content
// leaves behind are never reused.
//
// All access goes through the file table, unbuffered, with 64-bit positions.
// Errors (Status codes): 26 a write failed or the header could not be
// written; 83 positioning failed; 97 an invalid block reference, a memo
// without terminator within its first 10 blocks, or a gap too long to fill;
// 43 a read failed; others as the file table's open and create give them.
#ifndef KR_DB_DBT_FILE_H_
#define KR_DB_DBT_FILE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/status.h"
#include "db/file_table.h"

namespace kr::db {

inline constexpr std::int64_t kDbtBlockSize = 512;
inline constexpr std::size_t kMemoRefWidth = 10;  // characters of a block reference
// A memo's terminator must appear within this many bytes of its first block.
inline constexpr std::int64_t kMemoReadLimit = 10 * kDbtBlockSize;
// Longest run of zero bytes an append writes to reach its block.
inline constexpr std::int64_t kMaxGapFill = 32749;

enum class MemoKind { kMemo, kPicture };

// The memo file's name for a table file: the last path component from its
// first '.' on replaced by ".DBT" (or ".DBT" appended when it has no '.'
// after its first character), that component upper-cased; the directories
// before it are kept as given, dots and all.
std::string DbtFileName(std::string_view table_name);

// The block number a 10-character reference holds: leading blanks, an
// optional sign and up to 10 digits, read in 64 bits (text after the digits
// is ignored). 0 for blanks or no digits.
std::int64_t ParseMemoRef(std::string_view ref);
// The 10-character reference of a block: decimal, right-aligned, leading
// spaces. REQUIRES: 0 < block < 10^10.
std::string FormatMemoRef(std::int64_t block);

// A content as read from the file.
struct MemoContent {
  std::int64_t block = 0;  // first block; 0 when the reference names none
  std::string bytes;       // the content before its terminator
  int terminator = 0;      // 0x1A bytes found right after it: 0, 1 or 2
};

// A content's extent on disk as the writer must know it to decide whether a
// new content fits in its place.
struct MemoExtent {
  std::int64_t block = 0;  // 0: none known, so a new content goes to the end
  std::int64_t length = 0;
  int terminator = 0;
  // Blocks the content occupies: ceil((length + terminator) / 512).
  std::int64_t Blocks() const {
    return (length + terminator + kDbtBlockSize - 1) / kDbtBlockSize;
  }
};
inline MemoExtent ExtentOf(const MemoContent& c) {
  return MemoExtent{c.block, static_cast<std::int64_t>(c.bytes.size()), c.terminator};
}

class DbtFile {
 public:
  // Creates (or truncates) the file and writes the 513 bytes of a new one.
  // The file is closed again.
  static Status Create(FileTable& files, std::string_view path);
  // Opens an existing file (in the default directory when not found as
  // given, as the file table's OpenInDefault does) with the access bits of
  // `flags` (buffering bits are dropped: the file works unbuffered) and reads
  // its next free block. A file shorter than 4 bytes fails with 39.
  // REQUIRES: `files` outlives the DbtFile.
  static Result<std::unique_ptr<DbtFile>> Open(FileTable& files, std::string path,
                                               int flags = kModeRead | kModeWrite);
  // The memo file of a table that has one: opened; when it does not exist
  // (79 and nothing else), created empty and opened. Any other failure is
  // given as it is, never answered by a new file.
  static Result<std::unique_ptr<DbtFile>> OpenForTable(FileTable& files, std::string path,
                                                       int flags = kModeRead | kModeWrite);

  ~DbtFile();  // closes a file still open, reporting nothing
  DbtFile(const DbtFile&) = delete;
  DbtFile& operator=(const DbtFile&) = delete;

  // Writes the next free block into the header when it changed, and closes.
  // 26 when the header could not be written (the file is closed even so), 8
  // when the close failed.
  Status Close();

  // Reads the content the reference names. A reference of 0 or below gives an
  // empty content with block 0, except -1, which gives 97. A block at or past
  // the end of the file gives 97. A memo's content ends before its first
  // 0x1A, or at the end of the file; no 0x1A within 5120 bytes while the file
  // goes on gives 97. A picture's bytes are not read here.
  Result<MemoContent> Read(std::string_view ref);

  // Writes `content` as the field's new content and sets `ref` (10
  // characters) to its block. When `old` names the block `ref` holds and the
  // new content with its terminator needs no more blocks than `old`
  // occupies, the content is written there; otherwise it is appended at the
  // next free block (or at the first block boundary after the end of the
  // file, when the file is longer) and the next free block advances past it.
  // A failed write leaves `ref` and the next free block as they were, so the
  // old content stays reachable.
  Status Write(MemoKind kind, std::string_view content, const MemoExtent& old,
               std::span<char, kMemoRefWidth> ref);

  std::int64_t next_free() const { return next_free_; }
  std::int64_t next_free_on_disk() const { return next_free_on_disk_; }
  int slot() const { return slot_; }
  const std::string& path() const { return path_; }

 private:
  DbtFile(FileTable& files, int slot, std::string path, std::int64_t next_free)
      : files_(files), slot_(slot), path_(std::move(path)),
        next_free_(next_free), next_free_on_disk_(next_free) {}

  Result<std::int64_t> FileSize();
  // Writes `bytes` at `position` in pieces the file table takes.
  Status WriteAt(std::int64_t position, std::string_view bytes);
  // Reads up to n bytes at the slot's position; a short count only at the end.
  Result<std::size_t> ReadSome(char* dest, std::size_t n);

  FileTable& files_;
  int slot_ = -1;  // -1 once closed
  std::string path_;
  std::int64_t next_free_ = 1;
  std::int64_t next_free_on_disk_ = 1;
};

}  // namespace kr::db

#endif  // KR_DB_DBT_FILE_H_

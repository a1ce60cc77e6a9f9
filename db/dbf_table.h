// An open DBF table: its header, the record buffer and the record-level
// operations that every table statement rests on. All file access goes
// through the file table. Offsets are computed in 64 bits, so a table may
// pass 2 GiB while its record count fits 32 bits.
//
// Results: Status with an error number (base/error_code.h and the numbers
// below); 39 (no record read) and 40 (record number below 1) are ordinary
// outcomes, not failures. The work-area layer moves the pointer: it commits
// the buffer before any move, applies SET DELETED, filters and relations.
// The memo layer owns M and P contents; this layer keeps their block numbers.
#ifndef KR_DB_DBF_TABLE_H_
#define KR_DB_DBF_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/status.h"
#include "db/dbf_header.h"
#include "db/file_table.h"

namespace kr::db {

// `dirty` bits.
inline constexpr std::uint8_t kDirtyRecord = 0x02;  // the buffer differs from the file
inline constexpr std::uint8_t kDirtyMemo = 0x40;    // a memo value waits for the memo file
inline constexpr std::uint8_t kDirtyMemoLoaded = 0x80;

inline constexpr int kDefaultOpenFlags = kModeRead | kModeWrite;
// Largest table file an append may make, by default.
inline constexpr std::int64_t kDefaultTableSizeLimit = std::int64_t{1} << 40;

// The date the header records: year (1900-2155), month, day.
struct HeaderDate {
  int year = 1900;
  int month = 1;
  int day = 1;
};
// Today's date in local time.
HeaderDate TodayLocal();

class DbfTable {
 public:
  // REQUIRES: `files` outlives the table.
  explicit DbfTable(FileTable& files) : files_(files) {}
  ~DbfTable();  // closes an open table, reporting nothing
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // The date written into headers (default: today, read at construction).
  void set_today(HeaderDate d) { today_ = d; }
  // Appends that would make the file larger than this fail with 26.
  void set_size_limit(std::int64_t bytes) { size_limit_ = bytes; }
  void set_area(std::uint8_t area) { area_ = area; }

  // Opens `name` (as given: ".DBF" is added when the last component has no
  // extension) through the file table's OpenInDefault with `flags`. The open
  // failure's number; 42 for a file too short for a header, a header that
  // does not decode (DecodeDbfHeader) or cannot be read whole; 43 for a
  // failed read. The slot is closed again on every failure. The record
  // buffer starts blank, the pointer before the first record (at_bof).
  // REQUIRES: no table open.
  Status Open(std::string_view name, int flags = kDefaultOpenFlags);
  // Creates (truncating) `name` with the fields (PrepareDbfFields checks and
  // normalises them; its 42 comes before any file is touched) and writes the
  // header with no records. The table is left open, changed, at_bof and
  // at_eof. REQUIRES: no table open.
  Status Create(std::string_view name, std::vector<DbfField> fields);
  // Commits the buffer; when the table changed since it was opened, the
  // header's date and record count are rewritten; closes the slot. The first
  // error is the result (a refused close gives 8); the slot is closed and
  // the table state dropped in every case.
  Status Close();
  // Writes a complete new header (date today) from the fields and the count.
  Status WriteHeader();
  // Rewrites bytes 1-7 (date today, record count) in place; 43 when the
  // header reads short, 83 when positioning fails.
  Status UpdateHeader();
  // Brings the file's record count up to date after appends (the statement
  // layer calls it when an appending statement ends). Nothing when no
  // append happened since the last flush.
  Status FlushHeader();

  // ---- Records ----

  // Reads the record at the slot's position into the buffer. 39 (or the
  // read's 43) when no whole record is there: at_eof, every field blanked.
  Status ReadRecord();
  // Goes to record n: 40 for n < 1 and 79 beyond the count (nothing moves),
  // 83 when positioning fails, else ReadRecord's result; record_number
  // becomes n whenever the read was tried.
  Status Goto(std::uint32_t n);
  // Writes a pending new record (Append) or a changed record buffer. At
  // end or beginning of file a change is dropped and the pointer goes to
  // the last or first record.
  Status Commit(bool update_header);
  // Writes the pending new record at the end; the count grows only when the
  // write succeeded. 26 when the file would pass the size limit or the write
  // failed; the record stays pending then.
  Status Append(bool update_header);
  // Makes the buffer a pending new record (committing a pending one first).
  Status AppendBegin();
  // AppendBegin and the whole buffer filled with spaces.
  Status AppendBlank();
  // Drops a pending new record and goes back to the record before it.
  Status AppendCancel();
  // Leaves the current record for end of file (at_end) or beginning of
  // file: no pending record or change, every field blanked, record_number
  // record_count + 1 or 0 (0 for an empty table, which is at both ends).
  // The caller commits first.
  void EnterEnd(bool at_end);
  // Both ends at once, as in an empty table: what an area shows when its
  // master index holds no record of a table that has some.
  void EnterEmptyView();
  // Replaces the whole record buffer by `record` (the deletion mark, then
  // the fields) and marks it changed; written at the next commit.
  // REQUIRES: record.size() == buffer().size().
  void SetRecord(std::string_view record);
  void Delete();  // marks the current record deleted (written at commit)
  void Recall();

  // ---- State ----

  bool is_open() const { return slot_ >= 0; }
  int slot() const { return slot_; }
  const std::string& file_name() const { return file_name_; }
  const DbfHeader& header() const { return header_; }  // as read or written; count below
  const std::vector<DbfField>& fields() const { return header_.fields; }
  int FieldIndex(std::string_view name) const;  // -1 when there is none
  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t record_number() const { return record_number_; }
  std::uint32_t previous_record() const { return previous_record_; }
  bool at_bof() const { return at_bof_; }
  bool at_eof() const { return at_eof_; }
  bool changed() const { return changed_; }
  bool append_pending() const { return append_pending_; }
  bool deleted() const { return deleted_mark_ == '*'; }
  std::uint8_t dirty() const { return dirty_; }
  void MarkDirty(std::uint8_t bits) { dirty_ |= bits; }
  std::uint16_t data_length() const { return static_cast<std::uint16_t>(buffer_.size() - 1); }
  // The record buffer: the deletion mark, then the fields.
  const std::string& buffer() const { return buffer_; }
  // The bytes of field i inside the buffer. REQUIRES: i is a field index.
  std::string_view FieldBytes(int i) const;
  char* MutableFieldBytes(int i);
  // The name memo files take for this table (as opened or created).
  const std::string& dbt_name() const { return dbt_name_; }

 private:
  std::int64_t RecordOffset(std::uint32_t n) const;  // n from 1
  void BlankFields();
  void Reset();
  Status Fail(int code) const;  // code with the file name as context
  // The file table's last error, or `fallback` when an operation failed
  // without one (a table never built, say): a failure is never success.
  int FileError(int fallback) const {
    return files_.last_error() != 0 ? files_.last_error() : fallback;
  }

  FileTable& files_;
  HeaderDate today_ = TodayLocal();
  std::int64_t size_limit_ = kDefaultTableSizeLimit;
  std::uint8_t area_ = 1;

  int slot_ = -1;
  std::string file_name_;
  std::string dbt_name_;
  DbfHeader header_;
  std::uint32_t record_count_ = 0;
  std::uint32_t record_number_ = 0;
  std::uint32_t previous_record_ = 0;
  bool at_bof_ = true;
  bool at_eof_ = false;
  bool changed_ = false;
  bool append_pending_ = false;
  bool count_pending_ = false;  // the file's count lags record_count_
  std::uint8_t dirty_ = 0;
  char deleted_mark_ = ' ';
  std::string buffer_;
};

}  // namespace kr::db

#endif  // KR_DB_DBF_TABLE_H_

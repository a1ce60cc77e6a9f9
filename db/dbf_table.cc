/*
 * Reads, changes and writes the records of one DBF table through a single record buffer, whose
 * first byte is the deletion mark. Goto fills the buffer; SetRecord, Delete and Recall change it
 * in memory, and Commit puts the result on disk. Appending has two stages: AppendBegin marks the
 * buffer as a new record, and Append, reached through Commit, writes it and raises the count. The
 * count in the file's header may lag until UpdateHeader runs, from Close, FlushHeader or an append
 * that asks for it.
 */
#include "db/dbf_table.h"

#include <ctime>
#include <utility>

#include "base/coding.h"
#include "base/error_code.h"
#include "db/dbf_field.h"
#include "db/dbt_file.h"

namespace kr::db {

HeaderDate TodayLocal() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return HeaderDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

DbfTable::~DbfTable() {
  // Only the slot is released: a pending append, an edited record or a lagging header count is
  // lost unless Close was called before.
  if (is_open()) files_.Close(slot_);
}

Status DbfTable::Fail(int code) const { return Status::Error(code, file_name_); }

// Does not close the slot, so callers close it first. today_ and size_limit_ are left alone and
// outlast a table.
void DbfTable::Reset() {
  slot_ = -1;
  file_name_.clear();
  dbt_name_.clear();
  header_ = DbfHeader{};
  record_count_ = record_number_ = previous_record_ = 0;
  at_bof_ = true;
  at_eof_ = false;
  changed_ = append_pending_ = count_pending_ = false;
  dirty_ = 0;
  deleted_mark_ = ' ';
  buffer_.clear();
}

std::int64_t DbfTable::RecordOffset(std::uint32_t n) const {
  // Records count from 1: with a header of 161 bytes and records of 22, record 3 starts at 161 + 2
  // * 22 = 205. The product needs 64 bits, as a 32-bit one could overflow. n must not be 0, since
  // n - 1 would wrap.
  return std::int64_t{header_.header_length} +
         std::int64_t{n - 1} * static_cast<std::int64_t>(buffer_.size());
}

std::string_view DbfTable::FieldBytes(int i) const {
  const DbfField& f = header_.fields[static_cast<std::size_t>(i)];
  return std::string_view(buffer_).substr(f.offset, f.width);
}

// Writing through this pointer leaves dirty_ unchanged, and Commit skips an existing record unless
// kDirtyRecord is set. The pointer is good only until the buffer is resized.
char* DbfTable::MutableFieldBytes(int i) {
  return buffer_.data() + header_.fields[static_cast<std::size_t>(i)].offset;
}

int DbfTable::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < header_.fields.size(); ++i) {
    if (header_.fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void DbfTable::BlankFields() {
  for (int i = 0; i < static_cast<int>(header_.fields.size()); ++i) BlankField(*this, i);
}

Status DbfTable::Open(std::string_view name, int flags) {
  std::string path;
  if (int e = files_.NameBuild(path, "", ".DBF", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  int slot = files_.OpenInDefault(path, flags);
  if (slot < 0) return Status::Error(FileError(err::kOpenRefused), path);
  // The old state is dropped only now, so a name or open error leaves the object as it was. The
  // table must be closed beforehand, since an earlier slot is forgotten here, not closed.
  Reset();
  slot_ = slot;
  file_name_ = path;
  auto fail = [&](int code, std::string context) {
    files_.Close(slot_);
    Reset();
    return Status::Error(code, path + (context.empty() ? "" : ": " + context));
  };
  std::uint8_t prefix[10] = {};
  int got = files_.Read(slot_, prefix, sizeof prefix);
  if (got < 0) return fail(FileError(err::kReadFailed), "");
  if (got < static_cast<int>(sizeof prefix)) return fail(err::kBadHeader, "header too short");
  std::uint16_t length = DecodeLE16(prefix + 8);
  if (length < kDbfMinHeaderLength) return fail(err::kBadHeader, "header length");
  std::string bytes(length, '\0');
  if (files_.Seek64(slot_, 0, 0) < 0) return fail(FileError(err::kReadFailed), "");
  got = files_.Read(slot_, bytes.data(), length);
  if (got < 0) return fail(FileError(err::kReadFailed), "");
  if (got != length) return fail(err::kBadHeader, "header length past the end");
  Result<DbfHeader> h = DecodeDbfHeader(bytes);
  if (!h.ok()) return fail(h.status().code(), h.status().context());
  header_ = std::move(h.value());
  record_count_ = header_.record_count;
  buffer_.assign(header_.record_length, ' ');
  dbt_name_ = DbtFileName(path);
  BlankFields();
  return Status::Ok();
}

Status DbfTable::Create(std::string_view name, std::vector<DbfField> fields) {
  Result<std::vector<DbfField>> prepared = PrepareDbfFields(std::move(fields));
  if (!prepared.ok()) return prepared.status();
  std::string path;
  if (int e = files_.NameBuild(path, "", ".DBF", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  int slot = files_.CreateInDefault(path, kDefaultOpenFlags);
  if (slot < 0) return Status::Error(FileError(err::kOpenRefused), path);
  Reset();
  slot_ = slot;
  file_name_ = path;
  dbt_name_ = DbtFileName(path);
  header_.fields = std::move(prepared.value());
  changed_ = at_bof_ = at_eof_ = true;
  // Must come before the buffer is sized, as it sets header_.record_length from the encoded bytes.
  Status s = WriteHeader();
  if (!s.ok()) {
    files_.Close(slot_);
    Reset();
    return s;
  }
  buffer_.assign(header_.record_length, ' ');
  BlankFields();
  return Status::Ok();
}

Status DbfTable::WriteHeader() {
  header_.year = static_cast<std::uint8_t>(today_.year - 1900);
  header_.month = static_cast<std::uint8_t>(today_.month);
  header_.day = static_cast<std::uint8_t>(today_.day);
  header_.record_count = record_count_;
  std::string bytes = EncodeDbfHeader(header_);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  header_.version = p[0];
  header_.header_length = DecodeLE16(p + 8);
  header_.record_length = DecodeLE16(p + 10);
  if (files_.Seek64(slot_, 0, 0) < 0) return Fail(err::kSeekFailed);
  int put = files_.Write(slot_, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  if (put != static_cast<int>(bytes.size())) return Fail(FileError(err::kWriteFailed));
  count_pending_ = false;
  return Status::Ok();
}

Status DbfTable::UpdateHeader() {
  // Eight bytes are read, patched and written back, so the version in byte 0 stays as the file has
  // it; the lengths and descriptors behind them are not touched.
  std::uint8_t head[8];
  if (files_.Seek64(slot_, 0, 0) < 0) return Fail(err::kSeekFailed);
  int got = files_.Read(slot_, head, sizeof head);
  if (got < 0) return Fail(FileError(err::kReadFailed));
  if (got != static_cast<int>(sizeof head)) return Fail(err::kReadFailed);
  header_.year = static_cast<std::uint8_t>(today_.year - 1900);
  header_.month = static_cast<std::uint8_t>(today_.month);
  header_.day = static_cast<std::uint8_t>(today_.day);
  header_.record_count = record_count_;
  head[1] = header_.year;
  head[2] = header_.month;
  head[3] = header_.day;
  EncodeLE32(head + 4, record_count_);
  if (files_.Seek64(slot_, 0, 0) < 0) return Fail(err::kSeekFailed);
  if (files_.Write(slot_, head, sizeof head) != static_cast<int>(sizeof head)) {
    return Fail(FileError(err::kWriteFailed));
  }
  count_pending_ = false;
  return Status::Ok();
}

Status DbfTable::FlushHeader() {
  if (!is_open() || !count_pending_) return Status::Ok();
  return UpdateHeader();
}

Status DbfTable::Close() {
  if (!is_open()) return Status::Ok();
  Status result = Commit(false);
  // At either end of the table Commit moves to a record, and finding none there is no reason to
  // report a failed close.
  if (result.code() == err::kEndOfFile || result.code() == err::kBeginningOfFile) result = Status();
  if (changed_) {
    Status s = UpdateHeader();
    if (result.ok()) result = std::move(s);
  }
  if (files_.Close(slot_) != 0 && result.ok()) result = Fail(err::kCloseFailed);
  Reset();
  return result;
}

// ---- Records ----

Status DbfTable::ReadRecord() {
  int n = static_cast<int>(buffer_.size());
  int got = files_.Read(slot_, buffer_.data(), static_cast<std::uint16_t>(n));
  // A short read counts as end of file even if some bytes arrived; BlankFields clears what they
  // left in the fields.
  if (got != n) {
    int code = got < 0 ? FileError(err::kReadFailed) : err::kEndOfFile;
    at_eof_ = true;
    BlankFields();
    return Status::Error(code);
  }
  previous_record_ = record_number_;
  dirty_ = 0;
  at_bof_ = at_eof_ = false;
  deleted_mark_ = buffer_[0] == '*' ? '*' : ' ';
  return Status::Ok();
}

Status DbfTable::Goto(std::uint32_t n) {
  if (n < 1) return Status::Error(err::kBeginningOfFile);
  if (n > record_count_) return Status::Error(err::kFileNotFound);
  if (files_.Seek64(slot_, RecordOffset(n), 0) < 0) return Fail(err::kSeekFailed);
  Status s = ReadRecord();
  // Set after ReadRecord, which saves the old number in previous_record_. The number moves even
  // when the read fails.
  record_number_ = n;
  return s;
}

Status DbfTable::Commit(bool update_header) {
  // Must come before the test for an empty table, because the first record is appended while the
  // count is still 0. update_header has an effect only on this path.
  if (append_pending_) return Append(update_header);
  if (record_count_ == 0) return Status::Ok();
  if (at_eof_ || at_bof_) {
    dirty_ = 0;  // a change made at end or beginning of file has no record
    return Goto(at_eof_ ? record_count_ : 1);
  }
  if ((dirty_ & kDirtyRecord) == 0 || record_number_ == 0) return Status::Ok();
  if (files_.Seek64(slot_, RecordOffset(record_number_), 0) < 0) return Fail(err::kSeekFailed);
  int n = static_cast<int>(buffer_.size());
  if (files_.Write(slot_, buffer_.data(), static_cast<std::uint16_t>(n)) != n) {
    return Fail(FileError(err::kWriteFailed));
  }
  dirty_ = 0;
  changed_ = true;
  return Status::Ok();
}

Status DbfTable::Append(bool update_header) {
  std::int64_t size = static_cast<std::int64_t>(buffer_.size());
  std::int64_t offset = RecordOffset(record_count_ + 1);
  // At UINT32_MAX the + 1 above wraps to 0 and offset means nothing, so this test must stand
  // before the first use of offset.
  if (record_count_ == UINT32_MAX || offset + size > size_limit_) return Fail(err::kWriteFailed);
  if (files_.Seek64(slot_, offset, 0) < 0) return Fail(err::kSeekFailed);
  int n = static_cast<int>(size);
  if (files_.Write(slot_, buffer_.data(), static_cast<std::uint16_t>(n)) != n) {
    return Fail(FileError(err::kWriteFailed));
  }
  // An earlier failure returns with the count and append_pending_ unchanged, so a later Commit
  // tries again at the same offset.
  ++record_count_;
  files_.Seek64(slot_, offset, 0);
  at_bof_ = at_eof_ = false;
  record_number_ = record_count_;
  dirty_ = 0;
  append_pending_ = false;
  changed_ = true;
  count_pending_ = true;
  if (update_header) return UpdateHeader();
  return Status::Ok();
}

Status DbfTable::AppendBegin() {
  // Only a pending append is saved here; edits to an existing record are not. Without AppendBlank
  // the new record starts with the field contents already in the buffer.
  if (append_pending_) {
    Status s = Commit(false);
    if (!s.ok()) return s;
  }
  append_pending_ = true;
  dirty_ |= kDirtyRecord;
  changed_ = true;
  at_eof_ = at_bof_ = false;
  buffer_[0] = ' ';
  deleted_mark_ = ' ';
  previous_record_ = record_number_;
  return Status::Ok();
}

Status DbfTable::AppendBlank() {
  Status s = AppendBegin();
  if (!s.ok()) return s;
  buffer_.assign(buffer_.size(), ' ');
  return Status::Ok();
}

Status DbfTable::AppendCancel() {
  if (!append_pending_) return Status::Ok();
  append_pending_ = false;
  dirty_ = 0;
  // previous_record_ may be 0, or count + 1 after EnterEnd: with 3 records, 4 names no record to
  // return to, so both end flags are set instead.
  if (record_count_ > 0 && previous_record_ >= 1 && previous_record_ <= record_count_) {
    return Goto(previous_record_);
  }
  at_eof_ = at_bof_ = true;
  buffer_.assign(buffer_.size(), ' ');
  return Status::Ok();
}

void DbfTable::EnterEnd(bool at_end) {
  append_pending_ = false;
  dirty_ = 0;
  deleted_mark_ = ' ';
  if (!buffer_.empty()) buffer_[0] = ' ';
  BlankFields();
  bool empty = record_count_ == 0;
  at_eof_ = at_end || empty;
  at_bof_ = !at_end || empty;
  // With 3 records the end is number 4; the beginning, and either end of an empty table, is 0.
  record_number_ = at_end && !empty ? record_count_ + 1 : 0;
}

void DbfTable::EnterEmptyView() {
  EnterEnd(true);
  // Set after EnterEnd, which clears this flag when the table has records.
  at_bof_ = true;
}

void DbfTable::SetRecord(std::string_view record) {
  // The record must be exactly as long as the old buffer, because buffer_.size() serves as the
  // record size in offsets, reads and writes.
  buffer_.assign(record);
  deleted_mark_ = buffer_[0] == '*' ? '*' : ' ';
  dirty_ |= kDirtyRecord;
  changed_ = true;
}

void DbfTable::Delete() {
  if (buffer_.empty() || deleted_mark_ == '*') return;
  buffer_[0] = deleted_mark_ = '*';
  dirty_ |= kDirtyRecord;
  changed_ = true;
}

void DbfTable::Recall() {
  // A mark byte other than '*' was read as not deleted, so Recall returns here and leaves that
  // byte as it is.
  if (buffer_.empty() || deleted_mark_ == ' ') return;
  buffer_[0] = deleted_mark_ = ' ';
  dirty_ |= kDirtyRecord;
  changed_ = true;
}

}  // namespace kr::db

/*
 * Builds for each record a byte string whose plain byte order is the wanted sort order, passes key
 * and whole record through an external sort, and appends the records to a new table with memo
 * contents of its own. TableSort::Begin checks the request; the caller then moves the source and
 * calls AddCurrent for each record to include, and Write drains the sorter into the target. The
 * source area is kept by number, so it must stay open until Write returns, as memo contents are
 * read only then. CopyFieldValue works apart from the sort but shares its memo copying.
 */
#include "db/table_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/error_code.h"
#include "core/value.h"
#include "db/dbt_file.h"
#include "db/dbt_memo.h"

namespace kr::db {
namespace {

bool IsType(int type, Tag t) { return type == static_cast<int>(t); }
bool IsMemoType(int type) { return IsType(type, Tag::kMemo) || IsType(type, Tag::kPicture); }

// Ending on a record boundary is a position, not a failure, so Write lets these codes pass when it
// closes the target.
bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

// Must equal the bytes SortKeyInto appends for the same field, since Begin sums these into the key
// length the sorter is built with. An N field of width 6 counts 8, two C fields of width 3 count
// 6.
std::size_t SegmentLength(const DbfField& f) {
  if (IsType(f.type, Tag::kNumeric)) return 8;
  if (IsType(f.type, Tag::kLogical)) return 1;
  return f.width;
}

}  // namespace

std::string OrderedNumberKey(double d) {
  if (d == 0) d = 0;  // -0 sorts with 0
  auto bits = std::bit_cast<std::uint64_t>(d);
  // As unsigned integers, 1.0 (3FF0...) becomes BFF0..., -1.0 (BFF0...) becomes 400F FF..., and
  // -2.0 (C000...) becomes 3FFF FF..., so -2 < -1 < 1. Complementing reverses the negatives, whose
  // raw bits grow with magnitude.
  bits = (bits >> 63) != 0 ? ~bits : bits ^ (std::uint64_t{1} << 63);
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
  return out;
}

std::string SortKeyOf(const DbfTable& t, std::span<const SortKeyField> keys) {
  std::string key;
  SortKeyInto(key, t, keys);
  return key;
}

// Field indexes are not checked here; for a sort, Begin has already done so.
void SortKeyInto(std::string& key, const DbfTable& t, std::span<const SortKeyField> keys) {
  key.clear();
  for (const SortKeyField& k : keys) {
    const DbfField& f = t.fields()[static_cast<std::size_t>(k.field)];
    std::size_t start = key.size();
    if (IsType(f.type, Tag::kNumeric)) {
      key += OrderedNumberKey(FetchField(t, k.field).number);
    } else if (IsType(f.type, Tag::kLogical)) {
      key += FetchField(t, k.field).word != 0 ? '\1' : '\0';
    } else {
      std::string_view text = t.FieldBytes(k.field);
      key.append(text);
      // Only the key is folded, and the record keeps its case. Bytes outside A-Z stay as stored.
      if (IsType(f.type, Tag::kCharacter)) {
        for (std::size_t i = start; i < key.size(); ++i) {
          if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] - 'A' + 'a');
        }
      }
    }
    // Starts at this field's segment, so earlier segments keep their own direction. 'a' (61)
    // becomes 9E and 'b' (62) becomes 9D, which puts b first; equal segments stay equal.
    if (k.descending) {
      for (std::size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
    }
  }
}

std::string DirectoryOf(std::string_view path) {
  // The separator stays: "C:OUT.DBF" gives "C:", and "OUT.DBF" gives an empty string.
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

Status CopyMemoContent(DbtFile* from, std::string_view ref, bool picture, DbtFile* to,
                       std::span<char, kMemoRefWidth> dest) {
  const std::string source_ref(ref);  // `dest` may be the same bytes
  // Blanking first means that an early return, error or not, never leaves a block number of the
  // source's memo file in the target record.
  std::fill(dest.begin(), dest.end(), ' ');
  // Tested before the picture check, so an empty picture field copies without error.
  if (ParseMemoRef(source_ref) == 0) return Status::Ok();
  if (picture) return Status::Error(err::kNotAvailable, "picture contents");
  MemoField memo;
  if (Status s = MemoLoad(from, source_ref, memo); !s.ok()) return s;
  if (memo.bytes.empty()) return Status::Ok();
  // A target memo file is needed only once there is content to store.
  if (to == nullptr) return Status::Error(err::kMemoInvalid);
  return to->Write(MemoKind::kMemo, memo.bytes, MemoExtent{}, dest);
}

Status CopyFieldValue(WorkArea& from, int from_field, WorkArea& to, int to_field,
                      const FieldTextSettings& settings) {
  const DbfField& f = from.table.fields()[static_cast<std::size_t>(from_field)];
  const DbfField& g = to.table.fields()[static_cast<std::size_t>(to_field)];
  if (!IsMemoType(f.type) && !IsMemoType(g.type)) {
    return StoreField(to.table, to_field, FetchField(from.table, from_field), settings);
  }
  if (f.type != g.type) return Status::Ok();
  if (g.width != kMemoRefWidth || f.width != kMemoRefWidth) return Status::Error(err::kMemoInvalid);
  std::span<char, kMemoRefWidth> dest(to.table.MutableFieldBytes(to_field), kMemoRefWidth);
  Status s;
  const auto i = static_cast<std::size_t>(from_field);
  if (i < from.memo_fields.size() && from.memo_fields[i].loaded && from.memo_fields[i].changed) {
    // A content changed in the record and not written yet is taken as it is.
    std::fill(dest.begin(), dest.end(), ' ');
    const std::string& bytes = from.memo_fields[i].bytes;
    if (!bytes.empty()) {
      if (IsType(f.type, Tag::kPicture)) return Status::Error(err::kNotAvailable, "picture contents");
      if (to.memo == nullptr) return Status::Error(err::kMemoInvalid);
      s = to.memo->Write(MemoKind::kMemo, bytes, MemoExtent{}, dest);
    }
  } else {
    s = CopyMemoContent(from.memo, from.table.FieldBytes(from_field),
                        IsType(f.type, Tag::kPicture), to.memo, dest);
  }
  // The bytes were changed directly in the record buffer, so the table has to be told.
  if (s.ok()) to.table.MarkDirty(kDirtyRecord);
  return s;
}

// ---- SORT ----

Result<std::unique_ptr<TableSort>> TableSort::Begin(WorkAreas& areas, int source,
                                                    std::vector<SortKeyField> keys,
                                                    std::string target, TableSortOptions options) {
  WorkArea* a = areas.area(source);
  if (a == nullptr) return Status::Error(err::kNoTable);
  if (keys.empty()) return Status::Error(kErrNoSortKey, "SORT without a key");
  const std::vector<DbfField>& fields = a->table.fields();
  std::size_t key_length = 0;
  for (const SortKeyField& k : keys) {
    if (k.field < 0 || static_cast<std::size_t>(k.field) >= fields.size()) {
      return Status::Error(kErrSortKeyTypes, "SORT key is not a field");
    }
    const DbfField& f = fields[static_cast<std::size_t>(k.field)];
    // Comparing with the first key is enough to make all types equal. Its index was range-checked
    // in the first pass, and the memo test catches a lone memo key, which would match itself.
    if (IsMemoType(f.type) || f.type != fields[static_cast<std::size_t>(keys[0].field)].type) {
      return Status::Error(kErrSortKeyTypes, f.name);
    }
    key_length += SegmentLength(f);
  }
  if (key_length == 0) return Status::Error(kErrNoSortKey, "SORT key of length 0");
  if (areas.AreaWithFile(target, -1) >= 0) return Status::Error(kErrFileInUse, target);
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<TableSort>(new TableSort(areas, source, std::move(keys), std::move(target),
                                                  key_length, std::move(options)));
}

// The sorter's options are built from target_ and options_, so sort_ must stay declared after them
// in the class. The progress callback holds `this`, so the object must keep its address.
TableSort::TableSort(WorkAreas& areas, int source, std::vector<SortKeyField> keys,
                     std::string target, std::size_t key_length, TableSortOptions options)
    : areas_(areas),
      source_(source),
      keys_(std::move(keys)),
      target_(std::move(target)),
      options_(std::move(options)),
      total_(static_cast<long>(areas.area(source)->table.record_count())),
      sort_(areas.files(), key_length, areas.area(source)->table.buffer().size(), {},
            [this] {
              ExternalSortOptions o;
              o.temp_directory = DirectoryOf(target_);
              o.run_bytes = options_.run_bytes;
              if (options_.progress) {
                o.progress = [this](std::uint64_t n) { options_.progress(static_cast<long>(n), total_); };
              }
              return o;
            }()) {
  sort_.Reserve(static_cast<std::uint64_t>(total_));
}

// The record number goes along to order equal keys. The record still carries the source's memo
// references, which WriteRecord replaces.
Status TableSort::AddCurrent() {
  const DbfTable& t = areas_.area(source_)->table;
  SortKeyInto(key_, t, keys_);
  return sort_.Add(key_, t.record_number(), t.buffer());
}

Status TableSort::WriteRecord(WorkArea& from, WorkArea& to, std::string_view record) {
  DbfTable& t = to.table;
  if (Status s = t.AppendBegin(); !s.ok()) return s;
  // The raw copy fits because the target was created with the source's fields.
  t.SetRecord(record);
  const std::vector<DbfField>& fields = t.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!IsMemoType(fields[i].type)) continue;
    int field = static_cast<int>(i);
    if (fields[i].width != kMemoRefWidth) return Status::Error(err::kMemoInvalid, t.file_name());
    std::span<char, kMemoRefWidth> dest(t.MutableFieldBytes(field), kMemoRefWidth);
    Status s = CopyMemoContent(from.memo, t.FieldBytes(field), IsType(fields[i].type, Tag::kPicture),
                               to.memo, dest);
    if (!s.ok()) return s;
  }
  return areas_.Commit(to, false);
}

Status TableSort::Write() {
  // The target is created only after this succeeds, so a failed sort leaves no table behind.
  if (Status s = sort_.Finish(); !s.ok()) return s;
  WorkArea& from = *areas_.area(source_);
  FileTable& files = areas_.files();
  if (Status s = areas_.Create(kScratchArea, target_, from.table.fields()); !s.ok()) {
    (void)areas_.Close(kScratchArea);
    return s;
  }
  WorkArea& to = *areas_.area(kScratchArea);
  // Both paths are copied now because the cleanup needs them after the area is closed.
  const std::string path = to.table.file_name();
  const std::string memo_path = to.memo != nullptr ? to.memo->path() : std::string();
  // The file table sizes a write-behind buffer by the file: the new table
  // gets a full one once it is that long.
  const std::uint64_t buffered_from =
      (kBufferLimit + to.table.data_length()) / (to.table.data_length() + 1u) + 1;
  Status s;
  std::string key;
  std::string record;
  std::uint32_t number = 0;
  long done = 0;
  for (;;) {
    Result<bool> r = sort_.Next(key, number, &record);
    if (!r.ok()) {
      s = r.status();
      break;
    }
    if (!r.value()) break;
    s = WriteRecord(from, to, record);
    if (!s.ok()) break;
    // Holds for one record only. With a limit of 1000 and a data length of 99 it would be (1000 +
    // 99) / 100 + 1 = 11, the 11th record.
    if (static_cast<std::uint64_t>(done) + 1 == buffered_from) {
      (void)files.SetMode(to.table.slot(), kDefaultOpenFlags);
      (void)files.SetMode(to.table.slot(), kModeRead | kModeWrite | kModeWriteBehind);
    }
    // The increment comes first so records are counted even without a callback. The total is the
    // source's record count, so a narrower scope ends below it.
    if (++done % kSortProgressStep == 0 && options_.progress) options_.progress(done, total_);
  }
  // Closed on failure too, before the files are deleted; an earlier error takes precedence over
  // the one from closing.
  Status closed = areas_.Close(kScratchArea);
  if (s.ok() && !AtAnEnd(closed)) s = closed;
  if (!s.ok()) {
    // A table half written is no result: it goes with its memo file.
    (void)files.Delete(path);
    if (!memo_path.empty()) (void)files.Delete(memo_path);
  }
  return s;
}

}  // namespace kr::db

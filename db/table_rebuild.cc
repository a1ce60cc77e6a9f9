#include "db/table_rebuild.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "core/value.h"
#include "db/dbf_field.h"
#include "db/dbt_file.h"
#include "db/dbt_memo.h"

namespace kr::db {
namespace {

constexpr int kErrNotYet = err::kNotAvailable;
constexpr std::uint16_t kCopyChunk = 32768;

bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

bool IsMemoType(int type) {
  return type == static_cast<int>(Tag::kMemo) || type == static_cast<int>(Tag::kPicture);
}

bool HasMemoFields(const DbfTable& t) {
  return std::any_of(t.fields().begin(), t.fields().end(),
                     [](const DbfField& f) { return IsMemoType(f.type); });
}

// The file-table error of a failed name operation, with the name as context.
Status NameFailure(FileTable& files, std::string_view path) {
  return Status::Error(files.last_error() != 0 ? files.last_error() : err::kWriteFailed,
                       std::string(path));
}

// Opens `path` once more and makes it durable.
Status SyncFile(FileTable& files, std::string_view path) {
  int slot = files.Open(path, kModeRead | kModeWrite);
  if (slot < 0) return NameFailure(files, path);
  int e = files.Sync(slot);
  if (files.Close(slot) != 0 && e == 0) e = err::kWriteFailed;
  return e == 0 ? Status::Ok() : Status::Error(e, std::string(path));
}

// Copies the file `from` to a new file `to` and makes the copy durable.
Status CopyFile(FileTable& files, std::string_view from, std::string_view to) {
  int in = files.Open(from, kModeRead);
  if (in < 0) return NameFailure(files, from);
  int out = files.Create(to, kModeRead | kModeWrite);
  if (out < 0) {
    Status s = NameFailure(files, to);
    (void)files.Close(in);
    (void)files.Delete(to);  // a create may fail after making the file
    return s;
  }
  std::vector<char> buffer(kCopyChunk);
  int e = 0;
  for (;;) {
    int got = files.Read(in, buffer.data(), kCopyChunk);
    if (got < 0) {
      e = err::kReadFailed;
      break;
    }
    if (got > 0 && files.Write(out, buffer.data(), static_cast<std::uint16_t>(got)) != got) {
      e = err::kWriteFailed;
      break;
    }
    if (got < kCopyChunk) break;
  }
  if (e == 0) e = files.Sync(out);
  (void)files.Close(in);
  if (files.Close(out) != 0 && e == 0) e = err::kWriteFailed;
  if (e != 0) {
    (void)files.Delete(to);
    return Status::Error(e, std::string(to));
  }
  return Status::Ok();
}

// Appends a copy of a's current record to `to`; memo contents are copied
// into to's memo file, each field getting the new block.
Status CopyRecord(WorkArea& from, WorkArea& to) {
  DbfTable& t = to.table;
  if (Status s = t.AppendBegin(); !s.ok()) return s;
  t.SetRecord(from.table.buffer());
  const std::vector<DbfField>& fields = from.table.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!IsMemoType(fields[i].type)) continue;
    int field = static_cast<int>(i);
    std::string_view ref = from.table.FieldBytes(field);
    char* dest = t.MutableFieldBytes(field);
    std::fill(dest, dest + fields[i].width, ' ');
    if (ParseMemoRef(ref) == 0) continue;
    if (fields[i].type == static_cast<int>(Tag::kPicture)) {
      return Status::Error(kErrNotYet, from.table.file_name() + ": picture contents");
    }
    MemoField& memo = from.memo_fields[i];
    if (Status s = MemoLoad(from.memo, ref, memo); !s.ok()) return s;
    if (memo.bytes.empty()) continue;
    if (to.memo == nullptr || fields[i].width != kMemoRefWidth) return Status::Error(err::kMemoInvalid);
    Status s = to.memo->Write(MemoKind::kMemo, memo.bytes, MemoExtent{},
                              std::span<char, kMemoRefWidth>(dest, kMemoRefWidth));
    if (!s.ok()) return s;
  }
  return t.Commit(false);
}

// Copies every visible record of `from`, from the top, to `to`.
Status CopyVisibleRecords(WorkAreas& areas, WorkArea& from, WorkArea& to,
                          const RebuildProgress& progress) {
  long total = static_cast<long>(from.table.record_count());
  long done = 0;
  Status s = areas.GoTop(from);
  while (s.ok() && !from.table.at_eof()) {
    if (Status c = CopyRecord(from, to); !c.ok()) return c;
    if (++done % kProgressStep == 0 && progress) progress(done, total);
    s = areas.Skip(from, 1);
  }
  return AtAnEnd(s) ? Status::Ok() : s;
}

// Takes an area's indexes out of its list while the area's records are
// rewritten; Restore puts them back and builds them over the records then
// in the file. Indexes never put back are closed.
class IndexesAside {
 public:
  IndexesAside(WorkAreas& areas, WorkArea& a) : areas_(areas), held_(std::move(a.indexes)) {
    a.indexes.clear();
  }
  ~IndexesAside() {
    for (auto& index : held_) (void)index->tree->Close();
  }
  IndexesAside(const IndexesAside&) = delete;
  IndexesAside& operator=(const IndexesAside&) = delete;

  // `a` is the area again, or null when it was closed meanwhile.
  Status Restore(WorkArea* a) {
    if (a == nullptr || held_.empty()) return Status::Ok();
    Status first = Status::Ok();
    for (auto& index : held_) {
      Status s = areas_.AddIndex(*a, std::move(index));
      if (first.ok()) first = s;
    }
    held_.clear();
    // Each keeps its order number, so the master stays the master.
    Status s = areas_.RebuildIndexes(*a);
    return first.ok() ? s : first;
  }

 private:
  WorkAreas& areas_;
  AreaIndexList held_;
};

// Puts the new files in place of the old ones: the memo file first, the
// table file last. The old memo file is kept in a copy until the table file
// is in place, so a failure of either step can put the old pair back.
Status SwapIn(FileTable& files, const std::string& path, const std::string& memo_path,
              const std::string& temp, const std::string& temp_memo, bool memo) {
  std::string backup;
  if (memo) {
    Result<std::string> b = UniqueSiblingName(files, memo_path);
    if (!b.ok()) return b.status();
    backup = b.value();
    if (Status s = CopyFile(files, memo_path, backup); !s.ok()) return s;
    if (files.Replace(temp_memo, memo_path) != 0) {
      Status s = NameFailure(files, memo_path);
      (void)files.Delete(backup);
      return s;
    }
  }
  if (files.Replace(temp, path) != 0) {
    Status s = NameFailure(files, path);
    if (memo && files.Replace(backup, memo_path) != 0) {
      return Status::Error(s.code(), path + ": old memo file kept as " + backup);
    }
    return s;
  }
  if (memo) (void)files.Delete(backup);
  return Status::Ok();
}

// Rewrites area n's table into a new file (the visible records when
// `copy`, none otherwise) and puts it in place of the old one.
Status Rebuild(WorkAreas& areas, int n, bool copy, const RebuildProgress& progress) {
  FileTable& files = areas.files();
  WorkArea* a = areas.area(n);
  // A command running over the area (PACK called from its FOR condition,
  // say) goes on with the files it has.
  if (a->holds > 0) return Status::Error(kErrAreaHeld, a->table.file_name());
  if (Status s = areas.Commit(*a, true); !AtAnEnd(s)) return s;
  if (a->table.record_count() == 0) return Status::Ok();
  const std::string path = a->table.file_name();
  // The memo file as it was found (it may lie in the default directory).
  const std::string memo_path = a->memo != nullptr ? a->memo->path() : a->table.dbt_name();
  const bool memo = HasMemoFields(a->table);
  Result<std::string> name = UniqueSiblingName(files, path);
  if (!name.ok()) return name.status();
  const std::string temp = name.value();
  const std::string temp_memo = DbtFileName(temp);

  // The indexes stand aside while the records are copied in their file
  // order, and are built again over the new file.
  IndexesAside aside(areas, *a);
  Status s = areas.Create(kScratchArea, temp, a->table.fields());
  if (s.ok() && copy) s = CopyVisibleRecords(areas, *a, *areas.area(kScratchArea), progress);
  Status closed = areas.Close(kScratchArea);
  if (s.ok()) s = closed;
  if (s.ok()) s = SyncFile(files, temp);
  if (s.ok() && memo) s = SyncFile(files, temp_memo);
  if (s.ok()) s = areas.CloseFiles(n);
  if (s.ok()) s = SwapIn(files, path, memo_path, temp, temp_memo, memo);
  if (!s.ok()) {
    (void)files.Delete(temp);
    if (memo) (void)files.Delete(temp_memo);
  }
  if (!a->table.is_open()) {
    Status r = areas.ReopenFiles(n, path);
    if (s.ok()) s = r;
  }
  Status r = aside.Restore(areas.area(n));
  return s.ok() ? r : s;
}

// Sets the filter aside and hides deleted records while alive; puts both
// back on the way out, whatever happened meanwhile.
class PackSettings {
 public:
  PackSettings(WorkAreas& areas, int n) : areas_(areas), n_(n), hide_(areas.hide_deleted()) {
    filter_ = std::move(areas.area(n)->filter);
    areas.area(n)->filter = nullptr;
    areas.set_hide_deleted(true);
  }
  ~PackSettings() {
    areas_.set_hide_deleted(hide_);
    if (WorkArea* a = areas_.area(n_)) a->filter = std::move(filter_);
  }
  PackSettings(const PackSettings&) = delete;
  PackSettings& operator=(const PackSettings&) = delete;

 private:
  WorkAreas& areas_;
  int n_;
  bool hide_;
  RecordFilter filter_;
};

Status ToFirstRecord(WorkAreas& areas, int n, Status s) {
  WorkArea* a = areas.area(n);
  if (a == nullptr) return s;
  Status g = areas.GoTop(*a);
  return s.ok() && !AtAnEnd(g) ? g : s;
}

// The numeric value of field i of a structure record (a number, or text
// read as one), clamped to 0..limit.
int NumberOf(const DbfTable& t, int i, int limit) {
  Value v = FetchField(t, i);
  double d = v.tag == Tag::kNumeric ? v.number
             : v.tag == Tag::kCharacter ? std::strtod(v.text.c_str(), nullptr)
                                        : 0;
  if (!(d > 0)) return 0;
  return d >= limit ? limit : static_cast<int>(d);
}

std::string RightAligned(int value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void PutField(DbfTable& t, int i, std::string_view text) {
  const DbfField& f = t.fields()[static_cast<std::size_t>(i)];
  std::string padded(text.substr(0, f.width));
  padded.resize(f.width, ' ');
  std::copy(padded.begin(), padded.end(), t.MutableFieldBytes(i));
}

// Moves records at..count one number on, the last first (as a new record,
// with the header), so that a failure on the way never loses a record.
Status ShiftRecordsUp(WorkAreas& areas, WorkArea& a, std::uint32_t at, std::uint32_t count) {
  DbfTable& t = a.table;
  // The last record first goes one on, as a new record, with the header.
  if (Status s = areas.GoRecord(a, count); !s.ok()) return s;
  std::string record = t.buffer();
  if (Status s = t.AppendBegin(); !s.ok()) return s;
  t.SetRecord(record);
  if (Status s = areas.Commit(a, true); !s.ok()) return s;
  for (std::uint32_t i = count - 1; i >= at; --i) {
    if (Status s = areas.GoRecord(a, i); !s.ok()) return s;
    record = t.buffer();
    if (Status s = areas.GoRecord(a, i + 1); !s.ok()) return s;
    t.SetRecord(record);
    if (Status s = areas.Commit(a); !s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> UniqueSiblingName(FileTable& files, std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  std::string_view dir = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
  std::string_view base = path.substr(dir.size());
  std::size_t dot = base.find('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : base.substr(dot);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 64; ++attempt) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
    std::string name = std::string(dir) + "T$" + digits + std::string(ext);
    if (!files.Exists(name) && !files.Exists(DbtFileName(name))) return name;
  }
  return Status::Error(kErrFileInUse, std::string(path) + ": no free temporary name");
}

Status AppendBlankRecord(WorkAreas& areas, WorkArea& a) {
  DbfTable& t = a.table;
  if (t.append_pending() || t.dirty() != 0) {
    if (Status s = areas.Commit(a); !AtAnEnd(s)) return s;
  }
  if (Status s = t.AppendBlank(); !s.ok()) return s;
  return areas.Commit(a, true);
}

Status InsertBlankRecord(WorkAreas& areas, WorkArea& a, bool before) {
  DbfTable& t = a.table;
  if (!before && a.master() != nullptr && !t.at_eof() && !t.at_bof()) {
    // The record after in the file, not in the master's order.
    if (Status s = areas.GoRecord(a, t.record_number() + 1); !AtAnEnd(s)) return s;
  } else if (!before) {
    if (Status s = areas.Skip(a, 1); !AtAnEnd(s)) return s;
  }
  if (t.at_eof() || t.record_count() == 0) return AppendBlankRecord(areas, a);
  const std::uint32_t at = t.at_bof() ? 1 : t.record_number();
  const std::uint32_t count = t.record_count();
  // Every record from `at` on changes its number: the indexes are built
  // again afterwards rather than kept through each move.
  IndexesAside aside(areas, a);
  Status s = ShiftRecordsUp(areas, a, at, count);
  Status r = aside.Restore(&a);
  if (s.ok()) s = r;
  if (!s.ok()) return s;
  if (s = areas.GoRecord(a, at); !s.ok()) return s;
  t.SetRecord(std::string(t.buffer().size(), ' '));
  return areas.Commit(a);
}

Status PackTable(WorkAreas& areas, int n, const RebuildProgress& progress) {
  Status s;
  {
    PackSettings settings(areas, n);
    s = Rebuild(areas, n, true, progress);
  }
  return ToFirstRecord(areas, n, std::move(s));
}

Status ZapTable(WorkAreas& areas, int n) {
  Status s = Rebuild(areas, n, false, {});
  return ToFirstRecord(areas, n, std::move(s));
}

Result<std::vector<DbfField>> ReadStructure(WorkAreas& areas, WorkArea& structure) {
  const DbfTable& t = structure.table;
  if (t.fields().size() < std::size(kStructureFields)) {
    return Status::Error(err::kBadHeader, t.file_name() + ": not a structure table");
  }
  std::vector<DbfField> fields;
  Status s = areas.GoTop(structure);
  while (s.ok() && !t.at_eof() && fields.size() <= static_cast<std::size_t>(kDbfMaxFields)) {
    DbfField f;
    std::string_view name = t.FieldBytes(0).substr(0, 10);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    f.name = std::string(name);
    std::string_view type = t.FieldBytes(1);
    f.letter = type.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    f.width = static_cast<std::uint16_t>(NumberOf(t, 2, 0xFFFF));
    f.decimals = static_cast<std::uint8_t>(NumberOf(t, 3, 0xFF));
    fields.push_back(std::move(f));
    s = areas.Skip(structure, 1);
  }
  if (!AtAnEnd(s)) return s;
  if (fields.empty()) return Status::Error(kErrEmptyStructure, t.file_name());
  Result<std::vector<DbfField>> prepared = PrepareDbfFields(std::move(fields));
  if (!prepared.ok()) {
    return Status::Error(prepared.status().code(),
                         t.file_name() + ": " + prepared.status().context());
  }
  return prepared;
}

Status CreateFromStructure(WorkAreas& areas, int structure_area, std::string_view name,
                           std::string_view structure_name) {
  if (Status s = areas.Use(structure_area, structure_name, ""); !s.ok()) return s;
  Result<std::vector<DbfField>> fields = ReadStructure(areas, *areas.area(structure_area));
  Status s = fields.ok() ? areas.Create(kScratchArea, name, std::move(fields.value()))
                         : fields.status();
  Status closed = areas.Close(kScratchArea);
  if (s.ok()) s = closed;
  closed = areas.Close(structure_area);
  return s.ok() ? closed : s;
}

Status CopyStructureExtended(WorkAreas& areas, int source, std::string_view name) {
  std::vector<DbfField> skeleton;
  const int widths[] = {10, 1, 3, 3};
  const char letters[] = {'C', 'C', 'N', 'N'};
  for (std::size_t i = 0; i < std::size(kStructureFields); ++i) {
    DbfField f;
    f.name = std::string(kStructureFields[i]);
    f.letter = letters[i];
    f.width = static_cast<std::uint16_t>(widths[i]);
    skeleton.push_back(std::move(f));
  }
  if (Status s = areas.Create(kScratchArea, name, std::move(skeleton)); !s.ok()) return s;
  WorkArea& out = *areas.area(kScratchArea);
  Status s;
  if (const WorkArea* from = areas.area(source)) {
    for (const DbfField& f : from->table.fields()) {
      s = out.table.AppendBlank();
      if (!s.ok()) break;
      PutField(out.table, 0, f.name);
      PutField(out.table, 1, std::string(1, f.letter));
      PutField(out.table, 2, RightAligned(f.width, 3));
      PutField(out.table, 3, RightAligned(f.decimals, 3));
      s = areas.Commit(out);
      if (!s.ok()) break;
    }
  }
  Status closed = areas.Close(kScratchArea);
  return s.ok() ? closed : s;
}

}  // namespace kr::db

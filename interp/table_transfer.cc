#include "interp/table_transfer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "db/dbf_field.h"
#include "db/dbt_file.h"
#include "db/dbt_memo.h"
#include "db/table_rebuild.h"
#include "db/text_records.h"
#include "interp/machine.h"
#include "interp/record_statistics.h"
#include "interp/scope.h"
#include "interp/table_fields.h"
#include "memvars/name_lookup.h"

namespace kr::interp {
namespace {

constexpr int kAdditiveBit = 0x01;
constexpr int kSetFields = 23;       // SET FIELDS: the persistent field list is used
constexpr std::uint16_t kReadChunk = 8192;
constexpr std::size_t kWriteChunk = 32768;
constexpr std::size_t kTemplateLine = 128;
constexpr std::size_t kTemplateName = 14;
constexpr int kTextWriteFlags = db::kModeRead | db::kModeWrite | db::kModeWriteBehind;
constexpr int kCopyReadAhead = db::kModeReadAhead | db::kModeWrite;

bool IsTag(int type, Tag t) { return type == static_cast<int>(t); }
bool IsMemoType(int type) { return IsTag(type, Tag::kMemo) || IsTag(type, Tag::kPicture); }

bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

db::FieldTextSettings TextSettings(const Machine& m) {
  db::FieldTextSettings s;
  s.date_style = m.settings[kDateStyle];
  s.century = m.settings[kCentury] != 0;
  s.decimals = m.settings[kDecimals];
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::size_t NameStart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// The same file: the same name, and the same directory when both carry one.
bool SameFile(std::string_view a, std::string_view b) {
  std::string ua = Upper(a), ub = Upper(b);
  std::size_t sa = NameStart(ua), sb = NameStart(ub);
  if (ua.substr(sa) != ub.substr(sb)) return false;
  return sa == 0 || sb == 0 || ua.substr(0, sa) == ub.substr(0, sb);
}

// A statement without a scope takes every record.
void DefaultScopeAll(Machine& m) {
  if (m.regs.scope_kind == kScopeNone) m.regs.scope_kind = kScopeAll;
}

// The completed name of a table file: ".DBF" when it has no extension.
std::string TablePath(Machine& m, const std::string& name) {
  std::string path;
  if (int e = m.files.NameBuild(path, "", ".DBF", name, static_cast<int>(name.size()))) Raise(e);
  return path;
}

// The name of a text file: ".TXT" when it has no extension or ".DBF".
std::string TextPath(Machine& m, std::string name) {
  std::size_t start = NameStart(name);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot >= start && Upper(name.substr(dot)) == ".DBF")
    name.erase(dot);
  std::string path;
  if (int e = m.files.NameBuild(path, "", ".TXT", name, static_cast<int>(name.size()))) Raise(e);
  return path;
}

// The layout a text statement asks for; 120 for a type that is neither,
// and for a WITH character that cannot enclose (the comma that separates,
// or a character that ends a line or the text).
db::TextForm FormOf(const Machine& m) {
  db::TextForm form;
  form.type = m.regs.stmt_param;
  if (form.type != db::kTextSdf && form.type != db::kTextDelimited) Raise(err::kNotAvailable);
  int with = m.regs.stmt_mode & 0xFF;
  if (with == ',' || with == '\r' || with == '\n' || with == db::kEndOfFileMark)
    Raise(err::kNotAvailable);
  form.encloser = with == 0 ? db::kDefaultEncloser : static_cast<char>(with);
  return form;
}

// ---- The fields a copy takes ----

// The field indexes a COPY TO takes from area n: the FIELDS list (each one a
// field of the table, else 42), else with SET FIELDS on the table's fields
// in the persistent list, else every field. Each field once.
std::vector<int> ChosenFields(Machine& m, int n, const db::DbfTable& t) {
  std::vector<int> out;
  auto add = [&out](int i) {
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  };
  std::vector<FieldEntry*> listed = TargetsOf(m);
  if (!listed.empty()) {
    for (FieldEntry* d : listed) {
      int i = d->area == n ? t.FieldIndex(d->name) : -1;
      if (i < 0) m.RaiseWithText("Field:" + d->name + ":", err::kBadHeader);
      add(i);
    }
    return out;
  }
  if (m.settings[kSetFields] != 0) {
    for (FieldEntry* d : m.field_list) {
      int i = d->area == n ? t.FieldIndex(d->name) : -1;
      if (i >= 0) add(i);
    }
  }
  if (out.empty()) {
    for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) out.push_back(i);
  }
  return out;
}

std::vector<db::DbfField> FieldsOf(const db::DbfTable& t, const std::vector<int>& chosen) {
  std::vector<db::DbfField> out;
  for (int i : chosen) out.push_back(t.fields()[static_cast<std::size_t>(i)]);
  return out;
}

// ---- Copying records between areas ----

struct FieldPair {
  int from;
  int to;
};

// How records go from one table to another: whole record buffers when the
// structures are the same, else field by field by name.
struct CopyPlan {
  bool whole = false;
  std::vector<FieldPair> pairs;
};

// Whether a value of a field of type `from` can be stored into one of
// type `to`; other pairs are left blank.
bool Storable(int from, int to) {
  if (from == to) return true;
  if (IsMemoType(from) || IsMemoType(to)) return false;
  return IsTag(to, Tag::kCharacter) || IsTag(from, Tag::kCharacter);
}

// Deliberately stricter than a comparison of types and widths alone: names
// and decimals must agree too, or a whole-buffer copy would put values into
// the wrong fields.
bool SameStructure(const db::DbfTable& from, const std::vector<int>& chosen,
                   const db::DbfTable& to) {
  const auto& a = from.fields();
  const auto& b = to.fields();
  if (a.size() != b.size() || chosen.size() != a.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (chosen[i] != static_cast<int>(i) || IsMemoType(a[i].type)) return false;
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
        a[i].decimals != b[i].decimals)
      return false;
  }
  return true;
}

// The chosen fields of `from` paired with the fields of `to` of the same
// names that can take their values.
std::vector<FieldPair> PairsByName(const db::DbfTable& from, const std::vector<int>& chosen,
                                   const db::DbfTable& to) {
  std::vector<FieldPair> pairs;
  for (int i : chosen) {
    const db::DbfField& f = from.fields()[static_cast<std::size_t>(i)];
    int j = to.FieldIndex(f.name);
    if (j >= 0 && Storable(f.type, to.fields()[static_cast<std::size_t>(j)].type))
      pairs.push_back({i, j});
  }
  return pairs;
}

CopyPlan PlanCopy(const db::DbfTable& from, const std::vector<int>& chosen,
                  const db::DbfTable& to) {
  CopyPlan plan;
  plan.whole = SameStructure(from, chosen, to);
  if (!plan.whole) plan.pairs = PairsByName(from, chosen, to);
  return plan;
}

// The memo (or picture) content of from's field i becomes the content of
// to's field j, written when to's record is committed. Picture contents
// cannot be copied yet: 120 for one that is not empty.
Status CopyMemo(db::WorkArea& from, int i, db::WorkArea& to, int j) {
  std::string_view ref = from.table.FieldBytes(i);
  db::MemoField& src = from.memo_fields[static_cast<std::size_t>(i)];
  bool target_empty = db::ParseMemoRef(to.table.FieldBytes(j)) <= 0 &&
                      !to.memo_fields[static_cast<std::size_t>(j)].loaded;
  if (!src.loaded && db::ParseMemoRef(ref) <= 0 && target_empty) return Status::Ok();
  if (IsTag(from.table.fields()[static_cast<std::size_t>(i)].type, Tag::kPicture)) {
    if (!src.loaded && db::ParseMemoRef(ref) <= 0) return Status::Ok();
    return Status::Error(err::kNotAvailable, from.table.file_name() + ": picture contents");
  }
  if (Status s = db::MemoLoad(from.memo, ref, src); !s.ok()) return s;
  std::string_view text = db::MemoText(src);
  if (text.empty() && target_empty) return Status::Ok();
  if (to.memo == nullptr) return Status::Error(err::kMemoInvalid, to.table.file_name());
  return db::MemoSet(to.memo, to.memo_fields[static_cast<std::size_t>(j)], text);
}

// Fills to's current record from from's: the whole buffer, or each pair's
// value (memo contents included). With `mark` the deletion mark goes too.
Status FillRecord(db::WorkArea& from, db::WorkArea& to, const CopyPlan& plan,
                  const db::FieldTextSettings& st, bool mark) {
  if (plan.whole) {
    to.table.SetRecord(from.table.buffer());
    return Status::Ok();
  }
  if (mark && from.table.deleted()) to.table.Delete();
  for (const FieldPair& p : plan.pairs) {
    const db::DbfField& f = from.table.fields()[static_cast<std::size_t>(p.from)];
    const db::DbfField& g = to.table.fields()[static_cast<std::size_t>(p.to)];
    Status s;
    if (IsMemoType(f.type)) {
      s = CopyMemo(from, p.from, to, p.to);
    } else if (IsTag(f.type, Tag::kCharacter) && IsTag(g.type, Tag::kDate)) {
      s = db::StoreFieldText(to.table, p.to, from.table.FieldBytes(p.from), st);
    } else {
      s = db::StoreField(to.table, p.to, db::FetchField(from.table, p.from), st);
    }
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

// Reports a long operation's progress each time `every` more steps (records,
// or bytes of a text file) are done.
class ProgressCount {
 public:
  ProgressCount(Machine& m, std::string text, long total, long every = db::kProgressStep)
      : m_(m), text_(std::move(text)), total_(total), every_(every) {}
  void Step(long by = 1) {
    done_ += by;
    if (done_ / every_ != reported_) {
      reported_ = done_ / every_;
      m_.frontend.Progress(text_, done_, total_);
    }
  }

 private:
  Machine& m_;
  std::string text_;
  long total_;
  long every_;
  long done_ = 0;
  long reported_ = 0;
};

// The scratch area while a statement keeps a table in it: held, so that
// code the statement runs (a FOR condition's procedure starting a PACK, say)
// cannot take the area over, and closed when the guard goes out of scope,
// also when the statement raises. Close() closes it before and gives the
// result.
class ScratchArea {
 public:
  explicit ScratchArea(db::WorkAreas& areas) : areas_(areas) {}
  ~ScratchArea() {
    if (open_) (void)Close();
  }
  ScratchArea(const ScratchArea&) = delete;
  ScratchArea& operator=(const ScratchArea&) = delete;
  // The scratch area now holds the statement's table.
  void Keep() {
    open_ = true;
    hold_.emplace(*areas_.area(db::kScratchArea));
  }
  Status Close() {
    hold_.reset();
    open_ = false;
    return areas_.Close(db::kScratchArea);
  }

 private:
  db::WorkAreas& areas_;
  bool open_ = false;
  std::optional<db::AreaHold> hold_;
};

void RaiseIfFailed(const Status& s) {
  if (!s.ok()) Raise(s.code());
}

// 87 when the memo file a new table at `path` would make is the memo file
// of an open table (a name with another extension shares it).
void CheckMemoFree(db::WorkAreas& areas, const std::string& path) {
  std::string memo = db::DbtFileName(path);
  for (int n = 0; n < db::kProgramAreas; ++n) {
    db::WorkArea* a = areas.area(n);
    if (a != nullptr && a->memo != nullptr && SameFile(a->memo->path(), memo))
      Raise(db::kErrFileInUse);
  }
}

// While alive, the records appended to area a's table collect in a
// write-behind buffer; the slot goes back to the default open flags
// afterwards, also when the statement raises.
class WriteBehindPass {
 public:
  WriteBehindPass(Machine& m, db::WorkArea& a) : m_(m), area_(a.number) {
    if (m.files.SetMode(a.table.slot(), db::kDefaultOpenFlags | db::kModeWriteBehind) == 0)
      slot_ = a.table.slot();
  }
  ~WriteBehindPass() {
    if (slot_ < 0 || m_.tables == nullptr) return;
    db::WorkArea* a = m_.tables->areas().area(area_);
    if (a != nullptr && a->table.slot() == slot_) (void)m_.files.SetMode(slot_, db::kDefaultOpenFlags);
  }
  WriteBehindPass(const WriteBehindPass&) = delete;
  WriteBehindPass& operator=(const WriteBehindPass&) = delete;

 private:
  Machine& m_;
  int area_;
  int slot_ = -1;
};

// ---- COPY TO table ----

int CopyToTable(Machine& m) {
  ScopeGuard scope(m);
  TableFields& tables = Tables(m);
  db::WorkAreas& areas = tables.areas();
  const int n = m.regs.cur_area;
  db::WorkArea& source = OpenArea(m, n);
  db::AreaHold hold(source);
  const std::string path = TablePath(m, m.regs.file_name);
  const int open = areas.AreaWithFile(path, -1);
  if (open == n) Raise(db::kErrFileInUse);
  std::vector<int> chosen = ChosenFields(m, n, source.table);
  DefaultScopeAll(m);
  const db::FieldTextSettings st = TextSettings(m);

  ScratchArea scratch(areas);
  if (open < 0) {
    std::vector<db::DbfField> fields = FieldsOf(source.table, chosen);
    if (std::any_of(fields.begin(), fields.end(),
                    [](const db::DbfField& f) { return IsMemoType(f.type); }))
      CheckMemoFree(areas, path);
    Status s = areas.Create(db::kScratchArea, path, std::move(fields));
    if (!s.ok()) {
      (void)areas.Close(db::kScratchArea);
      Raise(s.code());
    }
    scratch.Keep();
  }
  db::WorkArea& target = *areas.area(open >= 0 ? open : db::kScratchArea);
  std::optional<db::AreaHold> target_hold;
  if (open >= 0) target_hold.emplace(target);
  if (Status s = areas.Commit(target); !AtAnEnd(s)) Raise(s.code());
  const CopyPlan plan = PlanCopy(source.table, chosen, target.table);
  ProgressCount progress(m, "Copying File " + source.table.file_name(),
                         static_cast<long>(source.table.record_count()));
  int r;
  {
    ReadAheadPass fast(m, source, kCopyReadAhead);
    WriteBehindPass collect(m, target);
    r = ScopeFirst(m, source);
    while (r == 0) {
      RaiseIfFailed(target.table.AppendBlank());
      Status s = FillRecord(source, target, plan, st, true);
      if (s.ok()) s = areas.Commit(target);
      if (!s.ok()) {
        (void)areas.AppendCancel(target);
        Raise(s.code());
      }
      progress.Step();
      r = ScopeNext(m, source);
    }
  }
  RaiseIfFailed(target.table.FlushHeader());
  if (open < 0) RaiseIfFailed(scratch.Close());
  RaiseScopeResult(r);
  return kContinue;
}

// ---- APPEND FROM table ----

// A new record of `a` that is given up when the guard goes out of scope
// uncommitted, also when a condition tested on it raises.
class PendingRecord {
 public:
  PendingRecord(db::WorkAreas& areas, db::WorkArea& a) : areas_(areas), a_(a) {}
  ~PendingRecord() { (void)areas_.AppendCancel(a_); }
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;
  Status Commit() { return areas_.Commit(a_); }

 private:
  db::WorkAreas& areas_;
  db::WorkArea& a_;
};

// Evaluates the set-aside WHILE and FOR blocks on the target's new record:
// 1 keep it, 0 give it up, -1 give it up and end (WHILE false).
int TestNewRecord(Machine& m, int kind, const std::uint16_t* while_cond,
                  const std::uint16_t* for_cond) {
  if (kind == kScopeWhile && while_cond != nullptr) {
    int w = EvaluateCondition(m, while_cond);
    if (w < 0) Raise(err::kNotALogical);
    if (w == 0) return -1;
  }
  if (for_cond == nullptr) return 1;
  int f = EvaluateCondition(m, for_cond);
  if (f < 0) Raise(err::kNotALogical);
  return f;
}

int AppendFromTable(Machine& m) {
  ScopeGuard scope(m);
  TableFields& tables = Tables(m);
  db::WorkAreas& areas = tables.areas();
  const int n = m.regs.cur_area;
  db::WorkArea& target = OpenArea(m, n);
  db::AreaHold hold(target);
  const std::string path = TablePath(m, m.regs.file_name);
  const int open = areas.AreaWithFile(path, -1);
  if (open == n) Raise(db::kErrFileInUse);
  if (Status s = areas.Commit(target); !AtAnEnd(s)) Raise(s.code());
  DefaultScopeAll(m);
  const db::FieldTextSettings st = TextSettings(m);

  ScratchArea scratch(areas);
  if (open < 0) {
    if (Status s = areas.Use(db::kScratchArea, path, ""); !s.ok()) {
      (void)areas.Close(db::kScratchArea);
      Raise(s.code());
    }
    scratch.Keep();
    if (Status s = areas.GoTop(*areas.area(db::kScratchArea)); !AtAnEnd(s)) Raise(s.code());
  }
  db::WorkArea& source = *areas.area(open >= 0 ? open : db::kScratchArea);
  std::optional<db::AreaHold> source_hold;
  if (open >= 0) source_hold.emplace(source);
  std::vector<int> all(source.table.fields().size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  const CopyPlan plan = PlanCopy(source.table, all, target.table);

  // The conditions speak of the current table's fields, so they are tested
  // on each new record there, not on the source's records.
  const int kind = m.regs.scope_kind;
  const std::uint16_t* while_cond = m.regs.while_cond;
  const std::uint16_t* for_cond = m.regs.for_cond;
  m.regs.while_cond = nullptr;
  m.regs.for_cond = nullptr;
  ProgressCount progress(m, "Appending File " + source.table.file_name(),
                         static_cast<long>(source.table.record_count()));
  WriteBehindPass collect(m, target);
  int r = ScopeFirst(m, source);
  while (r == 0) {
    RaiseIfFailed(target.table.AppendBlank());
    PendingRecord pending(areas, target);
    RaiseIfFailed(FillRecord(source, target, plan, st, true));
    int keep = TestNewRecord(m, kind, while_cond, for_cond);
    if (keep < 0) break;
    if (keep == 1) RaiseIfFailed(pending.Commit());
    progress.Step();
    r = ScopeNext(m, source);
  }
  RaiseIfFailed(target.table.FlushHeader());
  if (open < 0) RaiseIfFailed(scratch.Close());
  RaiseScopeResult(r);
  return kContinue;
}

// ---- COPY TO text ----

// Writes all of `bytes` to the slot; the file table's error, or 0.
int WriteAll(db::FileTable& files, int slot, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = static_cast<std::uint16_t>(std::min(bytes.size(), kWriteChunk));
    if (files.Write(slot, bytes.data(), n) != n)
      return files.last_error() != 0 ? files.last_error() : err::kWriteFailed;
    bytes.remove_prefix(n);
  }
  return 0;
}

// Opens the text file for COPY TO: created (emptied) in the default
// directory, or with ADDITIVE an existing file at its end, before an end
// mark it may have. -1 when neither works.
int OpenTextOutput(db::FileTable& files, std::string path, bool additive) {
  if (additive) {
    int slot = files.OpenInDefault(path, kTextWriteFlags);
    if (slot >= 0) {
      std::int64_t end = files.Seek64(slot, 0, 2);
      char last = 0;
      if (end > 0 && files.Seek64(slot, end - 1, 0) >= 0 && files.Read(slot, &last, 1) == 1 &&
          static_cast<unsigned char>(last) == db::kEndOfFileMark)
        end -= 1;
      if (end >= 0 && files.Seek64(slot, end, 0) >= 0) return slot;
      (void)files.Close(slot);
      return -1;
    }
  }
  return files.CreateInDefault(path, kTextWriteFlags);
}

int CopyToText(Machine& m) {
  ScopeGuard scope(m);
  TableFields& tables = Tables(m);
  const int n = m.regs.cur_area;
  db::WorkArea& source = OpenArea(m, n);
  db::AreaHold hold(source);
  const db::TextForm form = FormOf(m);
  const std::string path = TextPath(m, m.regs.file_name);
  if (tables.areas().AreaWithFile(path, -1) >= 0) Raise(db::kErrFileInUse);
  const std::vector<db::DbfField> fields = FieldsOf(source.table, ChosenFields(m, n, source.table));
  DefaultScopeAll(m);

  int slot = OpenTextOutput(m.files, path, (m.regs.stmt_flags & kAdditiveBit) != 0);
  if (slot < 0) Raise(err::kCannotOpen);
  db::SlotGuard file(m.files, slot);
  ProgressCount progress(m, "Copying File " + source.table.file_name(),
                         static_cast<long>(source.table.record_count()));
  int r;
  {
    ReadAheadPass fast(m, source, kCopyReadAhead);
    r = ScopeFirst(m, source);
    while (r == 0) {
      std::string line = db::EncodeRecordLine(source.table.buffer(), fields, form);
      line += "\r\n";
      if (int e = WriteAll(m.files, slot, line)) Raise(e);
      progress.Step();
      r = ScopeNext(m, source);
    }
  }
  if (!file.Close()) Raise(err::kWriteFailed);
  RaiseScopeResult(r);
  return kContinue;
}

// ---- APPEND FROM text ----

// Reads the file in the slot to its end (or its end mark) and hands each
// line to `take`; raises 43 (or the file table's error) when a read fails.
// `progress`, when given, counts the bytes read.
template <typename Take>
void ReadLines(Machine& m, int slot, std::size_t max, ProgressCount* progress, Take take) {
  db::TextLineReader reader(max, db::kDefaultTabSize);
  std::vector<char> buffer(kReadChunk);
  std::string line;
  while (!reader.ended()) {
    int got = m.files.Read(slot, buffer.data(), kReadChunk);
    if (got < 0) Raise(m.files.last_error() != 0 ? m.files.last_error() : err::kReadFailed);
    reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (got < kReadChunk) reader.Finish();
    while (reader.Next(line)) take(line);
    if (progress != nullptr) progress->Step(got);
  }
}

int AppendFromText(Machine& m) {
  ScopeGuard scope(m);
  TableFields& tables = Tables(m);
  db::WorkAreas& areas = tables.areas();
  db::WorkArea& target = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(target);
  if (Status s = areas.Commit(target); !AtAnEnd(s)) Raise(s.code());
  const db::TextForm form = FormOf(m);
  std::string path = TextPath(m, m.regs.file_name);
  int slot = m.files.OpenInDefault(path, db::kModeRead);
  if (slot < 0) Raise(err::kCannotOpen);
  db::SlotGuard file(m.files, slot);
  const db::FieldTextSettings st = TextSettings(m);
  const std::vector<db::DbfField>& fields = target.table.fields();
  ProgressCount progress(m, "Appending File " + path,
                         static_cast<long>(m.files.Seek64(slot, 0, 2)), kReadChunk);
  if (m.files.Seek64(slot, 0, 0) != 0) Raise(err::kSeekFailed);
  WriteBehindPass collect(m, target);

  ReadLines(m, slot, db::kMaxTextLine, &progress, [&](const std::string& line) {
    RaiseIfFailed(target.table.AppendBlank());
    std::vector<std::optional<std::string>> texts = db::DecodeRecordLine(line, fields, form);
    Status s;
    for (std::size_t i = 0; i < texts.size() && s.ok(); ++i) {
      if (texts[i]) s = db::StoreFieldText(target.table, static_cast<int>(i), *texts[i], st);
    }
    if (s.ok()) s = areas.Commit(target);
    if (!s.ok()) {
      (void)areas.AppendCancel(target);
      Raise(s.code());
    }
  });
  RaiseIfFailed(target.table.FlushHeader());
  return kContinue;
}

// ---- Copying the current record into another area ----

int CopyRecordToOther(Machine& m) {
  db::WorkArea& from = OpenArea(m, m.regs.cur_area);
  db::WorkArea& to = OpenArea(m, m.regs.other_area);
  if (&from == &to) return kContinue;
  const db::DbfTable& t = to.table;
  bool has_record = t.append_pending() || (!t.at_eof() && !t.at_bof() && t.record_number() > 0);
  if (!has_record) return kContinue;  // no record to take the values
  std::vector<int> all(from.table.fields().size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  CopyPlan plan;
  plan.pairs = PairsByName(from.table, all, t);
  RaiseIfFailed(FillRecord(from, to, plan, TextSettings(m), false));
  return kContinue;
}

// ---- Template merge ----

bool EndsTemplateName(char c) {
  return c == ' ' || c == ',' || c == '.' || c == ':' || c == ';';
}

std::string_view TrimBlanks(std::string_view s) {
  std::size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(' ');
  return s.substr(start, end - start + 1);
}

// The text that stands for @name: a memo field's text, else the display
// text of the field or memory variable without leading and trailing
// blanks; none when the name is not known or has no text.
std::optional<std::string> NameText(Machine& m, const std::string& name) {
  FieldEntry* d = memvars::FindByName(m.vars, name, m.regs.cur_area);
  if (d == nullptr) return std::nullopt;
  if (!d->is_memvar()) {
    db::WorkArea* a = Tables(m).areas().area(d->area);
    int i = a == nullptr ? -1 : a->table.FieldIndex(d->name);
    if (i < 0) return std::nullopt;
    const db::DbfField& f = a->table.fields()[static_cast<std::size_t>(i)];
    if (IsTag(f.type, Tag::kMemo)) {
      db::MemoField& memo = a->memo_fields[static_cast<std::size_t>(i)];
      RaiseIfFailed(db::MemoLoad(a->memo, a->table.FieldBytes(i), memo));
      return std::string(db::MemoText(memo));
    }
    return std::string(TrimBlanks(db::DisplayText(a->table, i, TextSettings(m))));
  }
  switch (static_cast<Tag>(d->type)) {
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kNumeric:
    case Tag::kCharacter:
    case Tag::kMemo:
      break;
    default:
      return std::nullopt;
  }
  m.regs.expr_width = 0;
  m.regs.expr_decimals = -1;
  m.FetchName(name);
  return std::string(TrimBlanks(m.ValueToText()));
}

// A template line with each @name that is known replaced by its text.
std::string FillLine(Machine& m, std::string_view line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '@') {
      out += line[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && j - (i + 1) < kTemplateName && !EndsTemplateName(line[j])) ++j;
    std::string name(line.substr(i + 1, j - i - 1));
    std::optional<std::string> text;
    if (!name.empty()) text = NameText(m, name);
    if (text) {
      out += *text;
      i = j;
    } else {
      out += '@';
      ++i;
    }
  }
  return out;
}

// One filled copy of the template for the current record.
void MergeRecord(Machine& m, const std::string& template_path, const std::uint16_t* name_block) {
  std::string in_path = template_path;
  int in = m.files.OpenInDefault(in_path, 0);
  if (in < 0) Raise(m.files.last_error() != 0 ? m.files.last_error() : err::kCannotOpen);
  db::SlotGuard input(m.files, in);
  Value name = m.EvaluateBlock(name_block, true);
  if (name.tag != Tag::kCharacter) Raise(err::kNotAString);
  std::string_view trimmed = TrimBlanks(name.text);
  std::string out_path;
  if (int e = m.files.NameBuild(out_path, "", "", trimmed, static_cast<int>(trimmed.size()))) Raise(e);
  // Emptying the template itself would lose it, and an open table with it.
  if (SameFile(out_path, in_path)) Raise(err::kCannotOpen);
  if (Tables(m).areas().AreaWithFile(out_path, -1) >= 0) Raise(db::kErrFileInUse);
  int out = m.files.CreateInDefault(out_path, kTextWriteFlags);
  if (out < 0) Raise(err::kCannotOpen);
  db::SlotGuard output(m.files, out);
  ReadLines(m, in, kTemplateLine, nullptr, [&](const std::string& line) {
    std::string filled = FillLine(m, line);
    filled += "\r\n";
    if (int e = WriteAll(m.files, out, filled)) Raise(e);
  });
  if (!output.Close()) Raise(err::kWriteFailed);
}

int TemplateMerge(Machine& m) {
  ScopeGuard scope(m);
  if (m.stack.depth() < 1) Raise(err::kBadPcode);
  Value block = m.stack.Pop();
  if (block.tag != Tag::kExpression) Raise(err::kBadPcode);
  const std::uint16_t* name_block = block.block;
  db::WorkArea& source = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(source);
  const std::string template_path = m.regs.file_name;
  DefaultScopeAll(m);
  ProgressCount progress(m, "Merging " + template_path,
                         static_cast<long>(source.table.record_count()));
  int r = ScopeFirst(m, source);
  while (r == 0) {
    MergeRecord(m, template_path, name_block);
    progress.Step();
    r = ScopeNext(m, source);
  }
  RaiseScopeResult(r);
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {39, AppendFromText},     // APPEND FROM fileName SDF / DELIMITED [WITH c]
    {55, TemplateMerge},      // one filled copy of the template fileName per record
    {56, CopyToTable},        // COPY TO fileName [scope] [FIELDS list]
    {58, CopyRecordToOther},  // the current record into otherArea's, by field names
    {66, CopyToText},         // COPY TO fileName SDF / DELIMITED [WITH c] [ADDITIVE]
    {76, AppendFromTable},    // APPEND FROM fileName [scope] [FOR]
};

}  // namespace

std::span<const CommandRow> TableTransferCommands() { return kRows; }

}  // namespace kr::interp

/*
 * Opens tables into numbered slots and moves the record pointer of each, keeping memos, indexes
 * and related areas in step. A move first passes through Leave, which commits the buffer while it
 * still holds the old record; then Read loads the new one and StepToVisible walks on past hidden
 * records. Read sends child areas to their records through GoRecord, which reads in turn, so one
 * move runs down the whole tree of relations. Areas with a master index hand their top, bottom and
 * skip moves to the index routines. Closing follows a fixed order: commit while everything is
 * open, then indexes, memo file and table.
 */
#include "db/work_areas.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/error_code.h"
#include "core/value.h"

namespace kr::db {
namespace {

bool IsMemoType(int type) {
  return type == static_cast<int>(Tag::kMemo) || type == static_cast<int>(Tag::kPicture);
}

// Gives the offset of the bare file name: 8 for "B:\DATA\X.DBF", 2 for "B:X.DBF". A result of 0
// means the path carries no directory or drive, which SameFile relies on.
std::size_t NameStart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// Same file: the same name, and the same directory when both names carry one.
bool SameFile(std::string_view a, std::string_view b) {
  std::size_t sa = NameStart(a), sb = NameStart(b);
  if (a.substr(sa) != b.substr(sb)) return false;
  // A name without a directory matches on the name alone: "X.DBF" equals "B:\DATA\X.DBF", but
  // "B:\OLD\X.DBF" does not.
  return sa == 0 || sb == 0 || a.substr(0, sa) == b.substr(0, sb);
}

// Drops the directory and cuts at the first dot, so "B:\DATA\cust.old.dbf" gives "CUST". The cast
// to unsigned char matters because toupper is undefined for negative char values.
std::string AliasOf(std::string_view name) {
  std::string_view base = name.substr(NameStart(name));
  base = base.substr(0, base.find('.'));
  std::string out(base);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

WorkAreas::~WorkAreas() {
  // Runs while memos_ is still alive, which Close needs, and includes the scratch slot that
  // CloseAll leaves alone.
  for (int n = 0; n < kAreaSlots; ++n) (void)Close(n);
}

WorkArea* WorkAreas::area(int n) {
  return n < 0 || n >= kAreaSlots ? nullptr : areas_[static_cast<std::size_t>(n)].get();
}

const WorkArea* WorkAreas::area(int n) const {
  return n < 0 || n >= kAreaSlots ? nullptr : areas_[static_cast<std::size_t>(n)].get();
}

// Only the wanted name is raised to upper case, since stored aliases already are. Use does not
// refuse a duplicate alias, so the lowest area number wins.
int WorkAreas::AreaOfAlias(std::string_view alias) const {
  std::string want(alias);
  for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int n = 0; n < kProgramAreas; ++n) {
    const WorkArea* a = area(n);
    if (a != nullptr && a->alias == want) return n;
  }
  return -1;
}

int WorkAreas::AreaWithFile(std::string_view path, int except) const {
  for (int n = 0; n < kProgramAreas; ++n) {
    const WorkArea* a = area(n);
    // The excepted area is skipped with its index files too, and the loop bound leaves the scratch
    // area out of the search.
    if (n == except || a == nullptr) continue;
    if (SameFile(a->table.file_name(), path)) return n;
    for (const auto& index : a->indexes) {
      if (SameFile(index->file_name, path)) return n;
    }
  }
  return -1;
}

Status WorkAreas::Use(int n, std::string_view name, std::string_view alias) {
  if (n < 0 || n >= kAreaSlots || n == kMemvarArea) return Status::Error(err::kBadWorkArea);
  std::string path;
  if (int e = files_.NameBuild(path, "", ".DBF", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  WorkArea* held = area(n);
  // Tested before the in-use check and before Close, so naming the table already open here does
  // not close and reopen it. Commit comes before CloseIndexes because it still has to update the
  // open indexes.
  if (held != nullptr && SameFile(held->table.file_name(), path)) {
    held->filter = nullptr;
    held->filter_key = nullptr;
    held->relations.clear();
    Status s = Commit(*held);
    Status c = CloseIndexes(*held);
    return s.ok() ? c : s;
  }
  // Refused before Close(n), so the table now in area n stays open when the new one is in use
  // elsewhere.
  if (AreaWithFile(path, n) >= 0) return Status::Error(kErrFileInUse, path);
  if (Status s = Close(n); !s.ok()) return s;

  // The area is built aside and stored only once table and memo file are both open. A failure from
  // here on leaves slot n empty, never half open.
  auto fresh = std::make_unique<WorkArea>(files_, n);
  if (Status s = fresh->table.Open(name); !s.ok()) return s;
  if (Status s = OpenMemoOf(*fresh); !s.ok()) {
    (void)fresh->table.Close();
    return s;
  }
  fresh->alias = alias.empty() ? AliasOf(name) : AliasOf(alias);
  areas_[static_cast<std::size_t>(n)] = std::move(fresh);
  return Status::Ok();
}

Status WorkAreas::OpenMemoOf(WorkArea& a) {
  const std::vector<DbfField>& fields = a.table.fields();
  // One entry per field, memo or not, so a field's index also finds its memo state. Done before
  // the early return, so tables without memos get the entries as well.
  a.memo_fields.assign(fields.size(), MemoField{});
  bool has_memo = false;
  for (const DbfField& f : fields) has_memo = has_memo || IsMemoType(f.type);
  // Either sign is enough: a memo or picture field, or the memo version in the header even when no
  // such field exists.
  if (!has_memo && a.table.header().version != kDbfVersionMemo) return Status::Ok();
  Result<DbtFile*> memo = memos_.Open(a.table.dbt_name());
  if (!memo.ok()) return memo.status();
  a.memo = memo.value();
  return Status::Ok();
}

Status WorkAreas::Create(int n, std::string_view name, std::vector<DbfField> fields) {
  if (n < 0 || n >= kAreaSlots || n == kMemvarArea) return Status::Error(err::kBadWorkArea);
  std::string path;
  if (int e = files_.NameBuild(path, "", ".DBF", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  if (AreaWithFile(path, n) >= 0) return Status::Error(kErrFileInUse, path);
  if (Status s = Close(n); !s.ok()) return s;
  auto fresh = std::make_unique<WorkArea>(files_, n);
  if (Status s = fresh->table.Create(path, std::move(fields)); !s.ok()) return s;
  bool has_memo = false;
  for (const DbfField& f : fresh->table.fields()) has_memo = has_memo || IsMemoType(f.type);
  if (has_memo) {
    // The memo file must exist before OpenMemoOf can open it.
    Status s = DbtFile::Create(files_, fresh->table.dbt_name());
    if (s.ok()) s = OpenMemoOf(*fresh);
    if (!s.ok()) {
      (void)fresh->table.Close();
      return s;
    }
  }
  // OpenMemoOf sizes this list only when it ran; for a table without memo fields the entries are
  // made here, otherwise nothing changes.
  fresh->memo_fields.resize(fresh->table.fields().size());
  fresh->alias = AliasOf(path);
  areas_[static_cast<std::size_t>(n)] = std::move(fresh);
  return Status::Ok();
}

// Unlike Close, leaves relations and indexes alone. Later steps run even after an error, and the
// first error is the one returned.
Status WorkAreas::CloseFiles(int n) {
  WorkArea* a = area(n);
  if (a->holds > 0) return Status::Error(kErrAreaHeld, a->table.file_name());
  Status first = Commit(*a, true);
  MemoReleaseAll(MemoRefs(*a));
  if (a->memo != nullptr) {
    Status s = memos_.Close(a->memo);
    if (first.ok()) first = s;
    // Cleared so that a later Close, such as the one after a failed ReopenFiles, does not close
    // the same memo file twice.
    a->memo = nullptr;
  }
  Status s = a->table.Close();
  if (first.ok()) first = s;
  return first;
}

Status WorkAreas::ReopenFiles(int n, std::string_view path) {
  WorkArea* a = area(n);
  Status s = a->table.Open(path);
  if (s.ok()) s = OpenMemoOf(*a);
  // The result of Close is dropped so the caller sees why the opening failed.
  if (!s.ok()) (void)Close(n);
  return s;
}

Status WorkAreas::Close(int n) {
  WorkArea* a = area(n);
  if (a == nullptr) return Status::Ok();
  // Checked before anything is changed, so a refused close leaves the relations and the buffer as
  // they were.
  if (a->holds > 0) return Status::Error(kErrAreaHeld, a->table.file_name());
  a->relations.clear();
  for (auto& other : areas_) {
    if (other == nullptr) continue;
    // Relations name the child by area number. One left behind would start moving whatever table
    // is opened in slot n next.
    std::erase_if(other->relations, [n](const Relation& r) { return r.child == n; });
  }
  Status first = Commit(*a, true);
  // Commit returns early when saving a memo fails, so loaded contents are released here in any
  // case.
  MemoReleaseAll(MemoRefs(*a));
  // CloseIndexes runs either way; the condition only decides whether its status is kept.
  if (Status s = CloseIndexes(*a); first.ok()) first = s;
  if (a->memo != nullptr) {
    Status s = memos_.Close(a->memo);
    if (first.ok()) first = s;
  }
  Status s = a->table.Close();
  if (first.ok()) first = s;
  areas_[static_cast<std::size_t>(n)].reset();
  return first;
}

Status WorkAreas::CloseAll() {
  Status first = Status::Ok();
  for (int n = 0; n < kProgramAreas; ++n) {
    Status s = Close(n);
    if (first.ok()) first = s;
  }
  return first;
}

// Pairs each memo field's state with the bytes of its reference in the record buffer. The results
// point into the area, so use them at once and do not keep them past a change of table or of
// memo_fields.
std::vector<MemoFieldRef> WorkAreas::MemoRefs(WorkArea& a) {
  std::vector<MemoFieldRef> refs;
  const std::vector<DbfField>& fields = a.table.fields();
  for (std::size_t i = 0; i < fields.size() && i < a.memo_fields.size(); ++i) {
    if (!IsMemoType(fields[i].type) || fields[i].width != kMemoRefWidth) continue;
    char* bytes = a.table.MutableFieldBytes(static_cast<int>(i));
    refs.push_back({&a.memo_fields[i], std::span<char, kMemoRefWidth>(bytes, kMemoRefWidth)});
  }
  return refs;
}

Status WorkAreas::Commit(WorkArea& a, bool update_header) {
  std::vector<MemoFieldRef> refs = MemoRefs(a);
  bool memo_changed = false;
  for (const MemoFieldRef& r : refs) memo_changed = memo_changed || r.field->changed;
  DbfTable& t = a.table;
  // A pending new record counts as a record whatever the end flags say; otherwise the pointer must
  // stand on a real record, not at either end.
  bool has_record = t.append_pending() || (!t.at_eof() && !t.at_bof() && t.record_number() > 0);
  if (memo_changed && has_record) {
    // Saved ahead of the record because the references live in the record buffer. The record is
    // then marked dirty so they reach the table even if no other field changed. If saving fails,
    // the record is not written.
    if (Status s = MemoSaveAll(a.memo, refs); !s.ok()) return s;
    t.MarkDirty(kDirtyRecord);
  } else {
    MemoReleaseAll(refs);  // a change at either end has no record to keep it
  }
  if (!a.indexes.empty()) return CommitWithIndexes(a, update_header);
  return t.Commit(update_header);
}

Status WorkAreas::AppendCancel(WorkArea& a) {
  if (!a.table.append_pending()) return Status::Ok();
  MemoReleaseAll(MemoRefs(a));  // they belong to the record given up
  // Taken before the table gives up the new record, as it decides whether there is a record to
  // return to. The table moves back by itself, not through Read, so the relations are followed
  // here.
  std::uint32_t back = a.table.previous_record();
  Status s = a.table.AppendCancel();
  if (s.ok() && back >= 1 && back <= a.table.record_count() &&
      !(hide_deleted_ && a.table.deleted())) {
    FollowRelations(a);
  }
  return s;
}

// Results are dropped because EnterEof and EnterBof return an end code even when they succeed.
void WorkAreas::Restore(WorkArea& a, std::uint32_t start, bool eof, bool bof) {
  if (eof) {
    (void)EnterEof(a);
  } else if (bof || start < 1) {
    (void)EnterBof(a);
  } else {
    (void)GoRecord(a, start);
  }
}

Result<std::uint32_t> WorkAreas::RelativePosition(WorkArea& a) {
  DbfTable& t = a.table;
  std::uint32_t start = t.record_number();
  if (t.at_bof() || start == 0) return std::uint32_t{0};
  bool eof = t.at_eof();
  bool plain = !a.filter && !hide_deleted_;
  // With every record visible and no master index, the record number already is the position, so
  // nothing needs counting.
  if (plain && (a.master() == nullptr || eof)) return start;
  if (plain) {
    bool on = true;
    if (Status s = SyncMaster(a, on); !s.ok()) return s;
    Result<std::uint32_t> ordinal = a.master()->tree->Ordinal();
    a.master()->synced = 0;  // counting walked the tree
    if (!ordinal.ok()) return ordinal.status();
    return on ? ordinal.value() : std::uint32_t{0};
  }
  // Counted from the top in the area's order: record numbers only tell
  // where to stop in file order.
  bool indexed = a.master() != nullptr;
  std::uint32_t count = 0;
  // Example in file order with records 1 to 5 and record 2 hidden: from record 4 the walk counts 1
  // and 3, stops on 4 and adds it, giving 3. From record 2 it counts 1, stops on 3 and gives 1.
  Status s = GoTop(a);
  while (s.ok() && !t.at_eof() &&
         (indexed ? t.record_number() != start : t.record_number() < start)) {
    ++count;
    s = Skip(a, 1);
  }
  if (s.ok() && !t.at_eof() && t.record_number() == start) ++count;
  // Running off the end is a normal way for the count to finish, not a failure.
  if (!s.ok() && s.code() == err::kEndOfFile) s = Status::Ok();
  // Goes back by record number, without visibility checks, so a hidden starting record is reached
  // again. It comes before the error return so that a failed count also restores the area.
  Restore(a, start, eof, false);
  if (!s.ok()) return s;
  return count;
}

Status WorkAreas::Leave(WorkArea& a) {
  // Loaded memo contents call for a commit even when nothing changed, because Commit also releases
  // them and they belong to the record being left.
  if (a.table.append_pending() || a.table.dirty() != 0 ||
      std::any_of(a.memo_fields.begin(), a.memo_fields.end(),
                  [](const MemoField& f) { return f.loaded; })) {
    return Commit(a);
  }
  return Status::Ok();
}

// Keeping relations free of cycles is what lets FollowRelations and ChildrenToEnd recurse without
// end checks. With A related to B and B to C, relating C to A is refused, since Reaches(A, C) is
// true.
Status WorkAreas::Relate(int parent, int child, RelationKey key) {
  WorkArea* p = area(parent);
  if (parent == child || Reaches(child, parent)) return Status::Error(kErrRelationLoop);
  for (Relation& r : p->relations) {
    if (r.child == child) {
      // Replaced in place, so the relation keeps its turn in the order they are followed.
      r.key = std::move(key);
      return Status::Ok();
    }
  }
  p->relations.push_back({child, std::move(key)});
  return Status::Ok();
}

bool WorkAreas::Reaches(int from, int to) const {
  std::array<bool, kAreaSlots> seen{};
  std::vector<int> pending{from};
  while (!pending.empty()) {
    int n = pending.back();
    pending.pop_back();
    if (n == to) return true;
    const WorkArea* a = area(n);
    // The null test must come first: it also rejects numbers out of range before they index seen.
    // Areas reachable by several paths are expanded once.
    if (a == nullptr || seen[static_cast<std::size_t>(n)]) continue;
    seen[static_cast<std::size_t>(n)] = true;
    for (const Relation& r : a->relations) pending.push_back(r.child);
  }
  return false;
}

bool WorkAreas::AnyFilterOrRelation() const {
  return std::any_of(areas_.begin(), areas_.end(), [](const std::unique_ptr<WorkArea>& a) {
    return a != nullptr && (a->filter || !a->relations.empty());
  });
}

Status WorkAreas::Read(WorkArea& a, std::uint32_t n) {
  Status s = a.table.Goto(n);
  if (!a.indexes.empty()) {
    KeepImage(a);
    // The record was fetched by number, so the tree's position can no longer be taken as that of
    // the current record.
    a.master()->synced = 0;
  }
  // Children move before Visible runs the filter, so a filter may look at related records. For a
  // deleted record about to be passed over, they stay where they are.
  if (s.ok() && !(hide_deleted_ && a.table.deleted())) FollowRelations(a);
  return s;
}

void WorkAreas::FollowRelations(WorkArea& a) {
  // By index, with the key copied: a key may run code that changes the list.
  AreaHold hold(a);
  for (std::size_t i = 0; i < a.relations.size(); ++i) {
    Relation r = a.relations[i];
    if (area(r.child) == nullptr) continue;
    Result<std::int64_t> target = r.key();
    if (!target.ok()) return;
    // Looked up after the key ran: its code may have closed the child.
    WorkArea* child = area(r.child);
    if (child == nullptr) continue;
    // Keeps the cast from wrapping: a key of 5,000,000,000 would turn into record 705,032,704, but
    // clamped it lies beyond the table and gives end of file. Negative keys become 0, before the
    // first record.
    std::int64_t n = std::clamp<std::int64_t>(target.value(), 0, UINT32_MAX);
    Status s = GoRecord(*child, static_cast<std::uint32_t>(n));
    if (!s.ok() && s.code() != err::kEndOfFile) return;
  }
}

void WorkAreas::ChildrenToEnd(WorkArea& a, bool eof) {
  for (std::size_t i = 0; i < a.relations.size(); ++i) {
    WorkArea* child = area(a.relations[i].child);
    if (child == nullptr) continue;
    (void)(eof ? EnterEof(*child) : EnterBof(*child));
  }
}

// The area goes to its end even when the commit fails; success is reported as kEndOfFile, and a
// commit error takes its place. EnterBof works the same way.
Status WorkAreas::EnterEof(WorkArea& a) {
  Status s = Leave(a);
  a.table.EnterEnd(true);
  ChildrenToEnd(a, true);
  return s.ok() ? Status::Error(err::kEndOfFile) : s;
}

Status WorkAreas::EnterBof(WorkArea& a) {
  Status s = Leave(a);
  a.table.EnterEnd(false);
  ChildrenToEnd(a, false);
  return s.ok() ? Status::Error(err::kBeginningOfFile) : s;
}

Result<bool> WorkAreas::Visible(WorkArea& a) {
  if (hide_deleted_ && a.table.deleted()) return false;
  if (!a.filter) return true;
  RecordFilter filter = a.filter;  // the filter's code may replace it
  // Stops the filter's own code from closing the area while it is being evaluated.
  AreaHold hold(a);
  Result<bool> r = filter();
  if (!r.ok()) return Status::Error(kErrFilterFailed);
  return r;
}

Status WorkAreas::GoRecord(WorkArea& a, std::uint32_t n) {
  if (Status s = Leave(a); !s.ok()) return s;
  if (a.table.record_count() == 0 || n > a.table.record_count()) return EnterEof(a);
  if (n < 1) return EnterBof(a);
  Status s = Read(a, n);
  if (!s.ok() && s.code() == err::kEndOfFile) return EnterEof(a);
  return s;
}

// Expects a record to be current and tests that one first, so callers read the starting record
// before calling.
Status WorkAreas::StepToVisible(WorkArea& a, int direction) {
  if (a.master() != nullptr) return IndexStepToVisible(a, direction, KeyedFilter(a));
  for (;;) {
    Result<bool> visible = Visible(a);
    if (!visible.ok()) return visible.status();
    if (visible.value()) return Status::Ok();
    std::uint32_t at = a.table.record_number();
    if (direction > 0) {
      if (at >= a.table.record_count()) return EnterEof(a);
    } else if (at <= 1) {
      return EnterBof(a);
    }
    Status s = Read(a, direction > 0 ? at + 1 : at - 1);
    if (!s.ok()) return s.code() == err::kEndOfFile ? EnterEof(a) : s;
  }
}

Status WorkAreas::GoTop(WorkArea& a) {
  if (Status s = Leave(a); !s.ok()) return s;
  if (a.table.record_count() == 0) {
    // Set directly rather than through EnterEof, which would report end of file; going to the top
    // of an empty table succeeds.
    a.table.EnterEnd(true);
    ChildrenToEnd(a, true);
    return Status::Ok();
  }
  if (a.master() != nullptr) return IndexTop(a, false);
  if (Status s = Read(a, 1); !s.ok()) return s.code() == err::kEndOfFile ? EnterEof(a) : s;
  return StepToVisible(a, +1);
}

Status WorkAreas::GoBottom(WorkArea& a) {
  if (Status s = Leave(a); !s.ok()) return s;
  if (a.table.record_count() == 0) {
    a.table.EnterEnd(true);
    ChildrenToEnd(a, true);
    return Status::Ok();
  }
  if (a.master() != nullptr) return IndexTop(a, true);
  if (Status s = Read(a, a.table.record_count()); !s.ok()) {
    return s.code() == err::kEndOfFile ? EnterEof(a) : s;
  }
  return StepToVisible(a, -1);
}

Status WorkAreas::SkipForward(WorkArea& a) {
  DbfTable& t = a.table;
  if (t.record_count() == 0 || t.at_eof()) {
    if (Status s = Leave(a); !s.ok()) return s;
    return Status::Error(err::kEndOfFile);
  }
  // From before the first record, one step lands on the first visible record, not the second.
  if (t.at_bof()) return GoTop(a);
  if (Status s = Leave(a); !s.ok()) return s;
  if (a.master() != nullptr) return IndexSkip(a, +1);
  if (t.record_number() >= t.record_count()) return EnterEof(a);
  if (Status s = Read(a, t.record_number() + 1); !s.ok()) {
    return s.code() == err::kEndOfFile ? EnterEof(a) : s;
  }
  return StepToVisible(a, +1);
}

Status WorkAreas::SkipBack(WorkArea& a) {
  DbfTable& t = a.table;
  if (t.record_count() == 0 || t.at_bof()) {
    if (Status s = Leave(a); !s.ok()) return s;
    return Status::Error(err::kBeginningOfFile);
  }
  // A step back from end of file lands on the last visible record; with a keyed filter it starts
  // from where the master index stands instead.
  if (t.at_eof()) return KeyedFilter(a) ? KeyedBackFromEnd(a) : GoBottom(a);
  if (Status s = Leave(a); !s.ok()) return s;
  if (a.master() != nullptr) return IndexSkip(a, -1);
  if (t.record_number() <= 1) return EnterBof(a);
  if (Status s = Read(a, t.record_number() - 1); !s.ok()) return s;
  return StepToVisible(a, -1);
}

Status WorkAreas::Skip(WorkArea& a, std::int32_t count) {
  if (count == 0) return Leave(a);
  bool forward = count >= 0;
  // Widened before negating, since the lowest 32-bit value, -2147483648, has no positive
  // counterpart in 32 bits.
  std::int64_t steps = forward ? count : -static_cast<std::int64_t>(count);
  for (std::int64_t i = 0; i < steps; ++i) {
    Status s = forward ? SkipForward(a) : SkipBack(a);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace kr::db

// The work areas' indexes: the list, SEEK, movement in the master's order
// and keeping every index current at commit.
#include <algorithm>

#include "base/error_code.h"
#include "db/work_areas.h"

namespace kr::db {
namespace {

bool NotInIndexCode(int code) { return code == err::kKeyNotFound; }

// Whether the fields the index depends on differ between the two images.
bool KeyInputsDiffer(const AreaIndex& index, const DbfTable& t, std::string_view old_image) {
  // True is the cautious answer throughout: it costs one more key evaluation, while a wrong false
  // would leave an outdated entry in the tree. An index with no known fields is therefore taken as
  // changed.
  if (index.key_fields.empty()) return true;
  const std::string& now = t.buffer();
  // The deletion mark counts just for an index with a FOR condition; the key fields are compared
  // below. Both images must have the same length, which the caller checks.
  if (!index.for_text.empty() && old_image[0] != now[0]) return true;  // DELETED() may decide
  for (int f : index.key_fields) {
    if (f < 0 || f >= static_cast<int>(t.fields().size())) return true;
    const DbfField& field = t.fields()[static_cast<std::size_t>(f)];
    std::size_t at = field.offset, width = field.width;
    if (at + width > now.size()) return true;
    if (old_image.compare(at, width, now, at, width) != 0) return true;
  }
  return false;
}

// One index's part of a commit.
struct KeyChange {
  // Set for an index whose entry has to be worked out anew. Without an old image old_in stays
  // false, so an appended record leads to an insertion and no deletion.
  bool touched = false;
  bool old_in = false;
  bool new_in = false;
  std::string old_key;
  std::string new_key;
};

}  // namespace

// Keeps the record's bytes as they stand before the next change, because the old keys can no
// longer be worked out once the buffer is edited. Without indexes nothing needs them, and the copy
// is dropped.
void WorkAreas::KeepImage(WorkArea& a) {
  if (a.indexes.empty()) {
    a.read_image.clear();
    a.read_image_record = 0;
    return;
  }
  const DbfTable& t = a.table;
  bool on_record = !t.at_eof() && !t.at_bof() && t.record_number() >= 1 &&
                   t.record_number() <= t.record_count() && !t.append_pending();
  a.read_image = t.buffer();
  // Record 0 marks an image that belongs to no record; a commit then never takes it for the
  // current one, since a changed record has a number of at least 1.
  a.read_image_record = on_record ? t.record_number() : 0;
}

// Works in a fixed order: new keys from the buffer, old keys from the kept image, the record's
// write, then the trees. An error in one index is remembered and the others are still brought up
// to date; the first error is returned even though the record itself is written.
Status WorkAreas::CommitWithIndexes(WorkArea& a, bool update_header) {
  DbfTable& t = a.table;
  bool appending = t.append_pending();
  bool changed = !appending && (t.dirty() & kDirtyRecord) != 0 && !t.at_eof() && !t.at_bof() &&
                 t.record_number() >= 1;
  if (!appending && !changed) {
    Status s = t.Commit(update_header);
    KeepImage(a);
    return s;
  }
  if (a.indexes.size() > static_cast<std::size_t>(kMaxAreaIndexes)) {
    Status s = t.Commit(update_header);
    KeepImage(a);
    return s.ok() ? Status::Error(kErrTooManyIndexes) : s;
  }
  bool have_image = changed && a.read_image_record == t.record_number() &&
                    a.read_image.size() == t.buffer().size();
  Status first = Status::Ok();
  std::vector<KeyChange> plan(a.indexes.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    AreaIndex& index = *a.indexes[i];
    // An index whose inputs are unchanged stays out of the plan, which saves both the evaluation
    // of its key and the work on its tree.
    if (have_image && !KeyInputsDiffer(index, t, a.read_image)) continue;
    Result<bool> in = IndexEntryOf(index, t, plan[i].new_key);
    if (!in.ok()) {
      if (first.ok()) first = in.status();
      continue;
    }
    plan[i].touched = true;
    plan[i].new_in = in.value();
  }
  if (have_image &&
      std::any_of(plan.begin(), plan.end(), [](const KeyChange& c) { return c.touched; })) {
    // The old keys: the record as read, in the buffer meanwhile. The
    // buffer's own record comes back whatever the evaluation does (a key
    // may raise an error through here).
    struct Swap {
      DbfTable& t;
      std::string now;
      ~Swap() { t.SetRecord(now); }
    } swap{t, t.buffer()};
    // The guard has already copied the new bytes when the old ones go in. Its scope closes before
    // the commit below, so the file gets the new record and not the old image.
    t.SetRecord(a.read_image);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (!plan[i].touched) continue;
      Result<bool> in = IndexEntryOf(*a.indexes[i], t, plan[i].old_key);
      if (!in.ok()) {
        if (first.ok()) first = in.status();
        // An index whose old key cannot be evaluated is left out as a whole: inserting the new key
        // alone would put it beside the old entry.
        plan[i].touched = false;
        continue;
      }
      plan[i].old_in = in.value();
    }
  }
  // A failed write returns before a tree is touched, so the entries still match the record in the
  // file.
  if (Status s = t.Commit(update_header); !s.ok()) return s;
  std::uint32_t record = t.record_number();
  for (std::size_t i = 0; i < plan.size(); ++i) {
    KeyChange& c = plan[i];
    if (!c.touched) continue;
    AreaIndex& index = *a.indexes[i];
    // A changed field can still give the same key, as with an upper-case key when Bob becomes BOB;
    // the entry is then right already.
    if (c.old_in && c.new_in && c.old_key == c.new_key) continue;
    // Deleting and inserting move the tree's position, so it no longer counts as standing on the
    // table's record and SyncMaster has to place it again.
    index.synced = 0;
    if (c.old_in) {
      Status d = index.tree->Delete(c.old_key, record);
      // A unique index holds a repeated key for another record only.
      bool absent_ok = d.code() == ndx_err::kNotPresent && index.header().unique();
      if (!d.ok() && !absent_ok && first.ok()) first = d;
    }
    if (c.new_in) {
      Result<bool> added = index.tree->Insert(c.new_key, record);
      if (!added.ok() && first.ok()) first = added.status();
    }
  }
  // The bytes just written are the old image for the next change to this record.
  KeepImage(a);
  return first;
}

// ---- The list ----

Status WorkAreas::AddIndex(WorkArea& a, std::unique_ptr<AreaIndex> index, bool as_master) {
  // The list takes over the index only on success; on the error paths its tree is closed here, so
  // the caller has nothing left to close.
  if (a.indexes.size() >= static_cast<std::size_t>(kMaxAreaIndexes)) {
    (void)index->tree->Close();
    return Status::Error(kErrTooManyIndexes, index->file_name);
  }
  // A change waiting in the buffer is written first: the new index knows
  // the record as the file holds it.
  if (Status s = Leave(a);
      !s.ok() && s.code() != err::kEndOfFile && s.code() != err::kBeginningOfFile) {
    (void)index->tree->Close();
    return s;
  }
  // An index without an order gets one above the highest in the list: beside orders 1 and 3 it
  // becomes 4 and collides with neither.
  if (index->order <= 0) {
    int order = 0;
    for (const auto& i : a.indexes) order = std::max(order, i->order);
    index->order = order + 1;
  }
  index->synced = 0;
  // The front of the list is the master's place, so inserting there makes the new index the master
  // and the former one an ordinary index.
  if (as_master) {
    a.indexes.insert(a.indexes.begin(), std::move(index));
  } else {
    a.indexes.push_back(std::move(index));
  }
  // The first index finds no image yet, as none is kept for an area without indexes. One that fits
  // is left alone.
  if (a.read_image_record == 0 || a.read_image.size() != a.table.buffer().size()) KeepImage(a);
  return Status::Ok();
}

// The index leaves the list before its tree is closed, so a failing Close cannot leave a closed
// index in the area. A position past the end is no error.
Status WorkAreas::CloseIndex(WorkArea& a, std::size_t i) {
  if (i >= a.indexes.size()) return Status::Ok();
  std::unique_ptr<AreaIndex> index = std::move(a.indexes[i]);
  a.indexes.erase(a.indexes.begin() + static_cast<std::ptrdiff_t>(i));
  if (a.indexes.empty()) KeepImage(a);
  return index->tree->Close();
}

Status WorkAreas::CloseIndexes(WorkArea& a) {
  Status first = Status::Ok();
  // Goes from the back, so the master is closed last. A failure does not stop the loop, as
  // CloseIndex has removed the entry by then.
  while (!a.indexes.empty()) {
    Status s = CloseIndex(a, a.indexes.size() - 1);
    if (first.ok()) first = s;
  }
  return first;
}

// Changes the order of the list and not the table's position. With orders 1, 2, 3, choosing 3
// gives 3, 1, 2, and choosing 2 after that gives 2, 1, 3. An unknown order changes nothing.
bool WorkAreas::SetMaster(WorkArea& a, int order) {
  auto it =
      std::find_if(a.indexes.begin(), a.indexes.end(),
                   [order](const std::unique_ptr<AreaIndex>& i) { return i->order == order; });
  if (it == a.indexes.end()) return false;
  std::unique_ptr<AreaIndex> chosen = std::move(*it);
  a.indexes.erase(it);
  // The others keep their opening order behind the master.
  std::sort(a.indexes.begin(), a.indexes.end(),
            [](const std::unique_ptr<AreaIndex>& x, const std::unique_ptr<AreaIndex>& y) {
              return x->order < y->order;
            });
  // Its tree may stand anywhere, so the next skip has to place it on the current record first.
  chosen->synced = 0;
  a.indexes.insert(a.indexes.begin(), std::move(chosen));
  return true;
}

// ---- Building ----

Status WorkAreas::BuildIndex(WorkArea& a, AreaIndex& index,
                             const std::function<void(std::uint64_t)>& progress) {
  // A change waiting in the buffer must be written before the Goto calls below load other records
  // over it.
  if (Status s = Leave(a); !s.ok()) return s;
  DbfTable& t = a.table;
  std::uint32_t count = t.record_count();
  std::uint32_t next = 1;
  // Gives one pair for each call and false at the end. `next` lives outside the lambda and carries
  // the place from call to call; records the index leaves out are passed over here, so one call
  // may read several.
  NdxPairSource source = [&](std::string& key, std::uint32_t& record) -> Result<bool> {
    while (next <= count) {
      std::uint32_t n = next++;
      if (Status s = t.Goto(n); !s.ok()) return s;
      Result<bool> in = IndexEntryOf(index, t, key);
      if (!in.ok()) return in.status();
      if (!in.value()) continue;
      record = n;
      return true;
    }
    return false;
  };
  NdxBuildOptions options;
  options.progress = progress;
  // An upper bound: a FOR condition may leave records out.
  options.expected_pairs = count;
  AreaHold hold(a);
  // Every record is read in file order: the table is read in large blocks
  // meanwhile, and its own mode comes back however the build ends.
  struct ReadAhead {
    FileTable& files;
    int slot;
    explicit ReadAhead(FileTable& f, int s) : files(f), slot(s) {
      // A mode that could not be set must not be reset either, so slot -1 tells the destructor to
      // do nothing.
      if (files.SetMode(slot, kModeReadAhead | kDefaultOpenFlags) != 0) slot = -1;
    }
    ~ReadAhead() {
      if (slot >= 0) (void)files.SetMode(slot, kDefaultOpenFlags);
    }
  } read_ahead(files_, t.slot());
  Status s = RefillIndex(index, source, options);
  index.synced = 0;
  // Reading the records has moved the table, so the area and its children go to the end whether or
  // not the build succeeded.
  if (count > 0) {
    t.EnterEnd(true);
    ChildrenToEnd(a, true);
  }
  KeepImage(a);
  return s;
}

Status WorkAreas::RebuildIndexes(
    WorkArea& a, const std::function<void(const AreaIndex&, std::uint64_t)>& progress) {
  // A failed index does not keep the rest from being rebuilt; the first failure is what the caller
  // gets.
  Status first = Status::Ok();
  for (std::size_t i = 0; i < a.indexes.size(); ++i) {
    AreaIndex& index = *a.indexes[i];
    std::function<void(std::uint64_t)> each;
    if (progress) each = [&progress, &index](std::uint64_t pairs) { progress(index, pairs); };
    Status s = BuildIndex(a, index, each);
    if (first.ok()) first = s;
  }
  return first;
}

// ---- Movement through the master ----

Status WorkAreas::Arrive(WorkArea& a, const Result<std::uint32_t>& moved, int direction) {
  // Turns a tree's answer into a position of the table, for the seeks and steps below. The end
  // codes choose their own side; a key that is not found has none, so the direction of the
  // movement decides.
  AreaIndex& m = *a.master();
  if (!moved.ok()) {
    int code = moved.status().code();
    if (code == err::kEndOfFile) return EnterEof(a);
    if (code == err::kBeginningOfFile) return EnterBof(a);
    if (NotInIndexCode(code)) return direction > 0 ? EnterEof(a) : EnterBof(a);
    return moved.status();
  }
  std::uint32_t n = moved.value();
  // An entry may name a record the table does not have: with 10 records, number 11 is refused here
  // instead of being read.
  if (n < 1 || n > a.table.record_count()) {
    return Status::Error(err::kFileNotFound,
                         m.file_name + ": record " + std::to_string(n) + " beyond the table");
  }
  Status s = Read(a, n);
  if (!s.ok()) return s.code() == err::kEndOfFile ? EnterEof(a) : s;
  // Set only after the read succeeded: synced promises that tree and table stand on the same
  // record.
  m.synced = n;
  return Status::Ok();
}

// Places the master's tree for the table's current record before a step. `on` tells whether the
// record has an entry; if not, the tree ends up on the entry that would follow it, or off the keys
// when there is none.
Status WorkAreas::SyncMaster(WorkArea& a, bool& on) {
  AreaIndex& m = *a.master();
  NdxTree& tree = *m.tree;
  std::uint32_t record = a.table.record_number();
  on = true;
  // The usual case in a run of skips: the tree already stands right, and the key need not be
  // evaluated.
  if (m.synced == record && tree.on_key() && tree.current_record() == record) return Status::Ok();
  Result<std::string> raw = m.key();
  if (!raw.ok()) return raw.status();
  Result<std::string> key = tree.StoredKey(raw.value());
  if (!key.ok()) return key.status();
  Status p = tree.Position(key.value(), record);
  if (p.ok()) {
    m.synced = record;
    return Status::Ok();
  }
  if (p.code() != ndx_err::kPageNotFound) return p;
  // Not in the index: stand on the first entry after (key, record).
  on = false;
  // Search goes by the key alone, so equal keys of lower records are passed next. For record 7
  // with key B and entries B/3 and B/9, the loop stops on B/9.
  Result<NdxSeek> found = tree.Search(key.value());
  if (!found.ok()) return found.status();
  NdxKeyRule rule = m.header().rule();
  while (tree.on_key() && CompareNdxKeys(rule, tree.current_key(), key.value()) == 0 &&
         tree.current_record() < record) {
    Result<std::uint32_t> r = tree.Next();
    if (!r.ok() && r.status().code() != err::kEndOfFile) return r.status();
    if (!r.ok()) break;
  }
  return Status::Ok();
}

Status WorkAreas::IndexStepToVisible(WorkArea& a, int direction, bool keyed) {
  // Ends at the first visible record, or with the status Arrive gives when the tree has no further
  // entry.
  for (;;) {
    Result<bool> visible = Visible(a);
    if (!visible.ok()) return visible.status();
    if (visible.value()) return Status::Ok();
    // A keyed filter's records stand together: past the first one it
    // refuses there are no more.
    if (keyed && !(hide_deleted_ && a.table.deleted())) {
      // A record hidden for its deletion mark says nothing about the filter's range, so it does
      // not lead here and the walk goes on past it.
      return direction > 0 ? EnterEof(a) : EnterBof(a);
    }
    NdxTree& tree = *a.master()->tree;
    if (Status s = Arrive(a, direction > 0 ? tree.Next() : tree.Prior(), direction); !s.ok()) {
      return s;
    }
  }
}

Status WorkAreas::IndexTop(WorkArea& a, bool bottom) {
  if (!bottom && KeyedFilter(a)) return KeyedTop(a);
  NdxTree& tree = *a.master()->tree;
  Result<std::uint32_t> r = bottom ? tree.Last() : tree.First();
  if (!r.ok() && NotInIndexCode(r.status().code())) {
    a.table.EnterEmptyView();  // no record is in the index: both ends
    ChildrenToEnd(a, true);
    return Status::Ok();
  }
  // Movement goes inward from the chosen end, so hidden records at the bottom are passed
  // backwards.
  int direction = bottom ? -1 : +1;
  if (Status s = Arrive(a, r, direction); !s.ok()) return s;
  // GO BOTTOM steps back over what a keyed filter refuses as over a plain
  // filter's refusals.
  return IndexStepToVisible(a, direction, false);
}

Status WorkAreas::KeyedTop(WorkArea& a) {
  FilterKey key = a.filter_key;  // the key's code may replace the filter
  // The hold lasts for the key's evaluation alone and is released when the lambda returns, before
  // Seek moves the area.
  Result<FilterSeek> want = [&] {
    AreaHold hold(a);
    return key();
  }();
  if (!want.ok()) return want.status();
  const bool found = a.found;  // FOUND() answers SEEK, FIND and LOCATE only
  Result<bool> r = Seek(a, want->value, false, want->exact);
  // Restored before the result is checked, so a failed seek keeps the earlier FOUND() as well.
  a.found = found;
  if (!r.ok()) return r.status();
  // Seek reports a miss as false and not as an error, so the table's position decides whether the
  // top is the end of file.
  return a.table.at_eof() ? Status::Error(err::kEndOfFile) : Status::Ok();
}

Status WorkAreas::KeyedBackFromEnd(WorkArea& a) {
  if (Status s = Leave(a); !s.ok()) return s;
  NdxTree& tree = *a.master()->tree;
  // Steps back from where the tree stands, without SyncMaster, because the end of the file has no
  // record whose key could place it. The tree must not have been moved since the forward walk
  // stopped.
  if (Status s = Arrive(a, tree.Prior(), -1); !s.ok()) return s;
  return IndexStepToVisible(a, -1, true);
}

Status WorkAreas::IndexSkip(WorkArea& a, int direction) {
  bool on = true;
  if (Status s = SyncMaster(a, on); !s.ok()) return s;
  NdxTree& tree = *a.master()->tree;
  Result<std::uint32_t> r = std::uint32_t{0};
  // For a record without an entry the tree already stands on the following one, and Next would
  // pass over it. With entries 10 and 30 and a record keyed 20, forward takes 30 as it stands,
  // while Prior leads back to 10 without a special case.
  if (direction > 0) {
    if (on) {
      r = tree.Next();
    } else if (tree.on_key()) {
      r = tree.current_record();
    } else {
      r = Status::Error(err::kEndOfFile);
    }
  } else {
    r = tree.Prior();
  }
  if (Status s = Arrive(a, r, direction); !s.ok()) return s;
  return IndexStepToVisible(a, direction, KeyedFilter(a));
}

// ---- SEEK ----

Result<bool> WorkAreas::Seek(WorkArea& a, const SeekValue& v, bool softseek, bool exact) {
  if (!a.table.is_open()) return Status::Error(err::kNoTable);
  AreaIndex* m = a.master();
  if (m == nullptr) return Status::Error(kErrNoIndex);
  if (Status s = Leave(a); !s.ok()) return s;
  // Cleared early, so the returns below that do not reach a match leave it false.
  a.found = false;
  NdxKeyRule rule = m->header().rule();
  Result<std::string> want = SeekKey(rule, v);
  if (!want.ok()) return want.status();
  if (a.table.record_count() == 0) return false;
  NdxTree& tree = *m->tree;
  bool exact_text = exact && !v.numeric;
  Result<NdxSeek> found = tree.Search(want.value(), exact_text);
  if (!found.ok()) return found.status();
  // A code other than 0 means no matching key; without SOFTSEEK the area then goes to the end of
  // the file.
  if (found->code != 0) {
    if (!softseek) {
      (void)EnterEof(a);
      return false;
    }
    if (found->record == 0) {
      Status s = GoTop(a);
      if (!s.ok() && s.code() != err::kEndOfFile) return s;
      return false;
    }
  }
  if (Status s = Arrive(a, found->record, +1); !s.ok()) {
    if (s.code() == err::kEndOfFile) return false;
    return s;
  }
  Result<bool> visible = Visible(a);
  if (!visible.ok()) return visible.status();
  if (!visible.value()) {
    // A hidden match does not settle the search, as the same key may belong to a later record.
    // With B/3 deleted and B/9 visible the walk ends on B/9 and counts as found; ending on C/4
    // fails the comparison below.
    Status s = IndexStepToVisible(a, +1, KeyedFilter(a));
    if (s.code() == err::kEndOfFile) return false;
    if (!s.ok()) return s;
    if (found->code != 0) return false;  // SOFTSEEK: the next visible record
    std::string value = want.value();
    if (exact_text) value = CharacterKey(value, m->header().key_length);
    if (CompareNdxKeys(rule, tree.current_key(), value) != 0) {
      if (!softseek) (void)EnterEof(a);
      return false;
    }
  }
  // SOFTSEEK may have stopped on a visible record with a later key; the code is then not 0 and the
  // answer stays false although the area has moved.
  a.found = found->code == 0;
  return a.found;
}

}  // namespace kr::db

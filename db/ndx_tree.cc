// Searching, movement, insertion and deletion in an index's B-tree.
#include "db/ndx_tree.h"

#include <algorithm>

#include "base/error_code.h"

namespace kr::db {

namespace {

// Errors about the tree's shape go through here: too deep, a page below itself, pages shared
// between subtrees. The walks detect these instead of looping on a malformed file.
Status Damaged(const std::string& what) { return Status::Error(ndx_err::kDamaged, what); }

}  // namespace

// The tree takes ownership of the opened file. On failure the file's status is passed on and no
// tree is made.
Result<std::unique_ptr<NdxTree>> NdxTree::Open(FileTable& files, std::string_view name, int flags) {
  auto f = NdxFile::Open(files, name, flags);
  if (!f.ok()) return f.status();
  return std::make_unique<NdxTree>(std::move(f.value()));
}

Result<std::unique_ptr<NdxTree>> NdxTree::Create(FileTable& files, std::string_view name,
                                                 const NdxCreateOptions& options) {
  auto f = NdxFile::Create(files, name, options);
  if (!f.ok()) return f.status();
  return std::make_unique<NdxTree>(std::move(f.value()));
}

// Brings a caller's key to the form entries hold, so later comparisons cover the full key length.
// With key length 4, "AB" becomes "AB  ", while "ABCDE" and "ABCDF" both become "ABCD" and so
// count as the same key in a unique index.
Result<std::string> NdxTree::StoredKey(std::string_view key) const {
  const NdxHeader& h = header();
  if (h.key_type == NdxKeyType::kNumeric) {
    // Numeric keys are never padded or cut, since a double of another length would be a different
    // number.
    if (key.size() != static_cast<std::size_t>(kNdxNumericKeyLength)) {
      return Status::Error(ndx_err::kBadLength,
                           "numeric key of " + std::to_string(key.size()) + " bytes");
    }
    return std::string(key);
  }
  return CharacterKey(key, h.key_length);
}

int NdxTree::Compare(std::string_view a, std::string_view b) const {
  return CompareNdxKeys(file_->rule(), a, b);
}

// Orders an entry against a (key, record) pair. In a unique index the key alone decides; otherwise
// equal keys are ordered by record number, so a run of duplicates spread over several pages can
// still be searched for one record.
int NdxTree::CompareEntry(const NdxEntry& e, std::string_view key, std::uint32_t record) {
  int c = Compare(e.key, key);
  if (c != 0 || file_->unique()) return c;
  std::uint32_t r = e.record;
  if (r == 0 && e.child != 0) {
    // An interior entry holds no record number (the format leaves it 0):
    // the highest record under it is that of its subtree's last entry.
    Result<std::uint32_t> last = LastRecordUnder(e.child);
    // When the subtree's last record can't be learned, the entry counts as not less, so a descent
    // goes into this child and doesn't pass over it.
    if (!last.ok() || last.value() == 0) return 1;
    r = last.value();
  }
  return r < record ? -1 : (r > record ? 1 : 0);
}

// Follows the final pointer of each page down to a leaf and returns the record of its last entry,
// or 0 when that leaf is empty. The depth limit stops a loop of pointers. Each call reads pages
// down to a leaf, so comparing equal keys on interior pages costs extra page reads.
Result<std::uint32_t> NdxTree::LastRecordUnder(std::uint32_t page) {
  for (int depth = 0; depth < kNdxMaxDepth; ++depth) {
    Result<NdxPage*> p = file_->Page(page);
    if (!p.ok()) return p.status();
    const NdxPage& pg = *p.value();
    if (pg.leaf()) return pg.entries.empty() ? 0u : pg.entries.back().record;
    page = pg.child(pg.child_count() - 1);
  }
  return Damaged(file_->file_name() + ": tree deeper than 32 levels");
}

// ---- Paths ----

Status NdxTree::Push(Path& path, std::uint32_t page) {
  if (path.size() >= static_cast<std::size_t>(kNdxMaxDepth)) {
    return Damaged(file_->file_name() + ": tree deeper than 32 levels");
  }
  // A page already on the path would make the descent circular. The scan is short because the path
  // is bounded by the depth limit.
  for (const Level& l : path) {
    if (l.page == page)
      return Damaged(file_->file_name() + ": page " + std::to_string(page) +
                     " is its own descendant");
  }
  // The page is loaded before the level is added, so a page that can't be read never gets onto the
  // path.
  Result<NdxPage*> p = file_->Page(page);
  if (!p.ok()) return p.status();
  path.push_back({page, 0});
  return Status::Ok();
}

// Levels hold page numbers, not pointers, so the page is fetched again at each use. The path must
// not be empty.
Result<NdxPage*> NdxTree::Top(const Path& path) { return file_->Page(path.back().page); }

// Extends the path from `page` down to its first or last leaf, recording at each level which child
// was taken. Settle relies on those positions to find the next sibling.
Status NdxTree::DescendEdge(Path& path, std::uint32_t page, bool leftmost) {
  for (;;) {
    if (Status s = Push(path, page); !s.ok()) return s;
    Result<NdxPage*> p = Top(path);
    if (!p.ok()) return p.status();
    const NdxPage& pg = *p.value();
    if (pg.leaf()) {
      // For an empty leaf the rightmost position is -1, which Settle takes as no entry here and
      // moves on from.
      path.back().pos = leftmost ? 0 : static_cast<int>(pg.entries.size()) - 1;
      return Status::Ok();
    }
    path.back().pos = leftmost ? 0 : static_cast<int>(pg.child_count()) - 1;
    page = pg.child(static_cast<std::size_t>(path.back().pos));
  }
}

// Finds where (key, record) belongs: at each level the first entry not less than the pair. The
// leaf position may equal the entry count, meaning after its last entry. An interior entry carries
// the highest key of its child, so an equal entry leads into that child, and a pair above all
// entries goes to the final pointer.
Status NdxTree::DescendPlace(Path& path, std::string_view key, std::uint32_t record,
                             bool& ambiguous) {
  std::uint32_t page = header().root;
  for (;;) {
    if (Status s = Push(path, page); !s.ok()) return s;
    Result<NdxPage*> p = Top(path);
    if (!p.ok()) return p.status();
    const NdxPage& pg = *p.value();
    std::size_t i = 0;
    while (i < pg.entries.size() && CompareEntry(pg.entries[i], key, record) < 0) ++i;
    path.back().pos = static_cast<int>(i);
    if (pg.leaf()) return Status::Ok();
    if (i < pg.entries.size() && pg.entries[i].record == 0 &&
        Compare(pg.entries[i].key, key) == 0) {
      ambiguous = true;
    }
    page = pg.child(i);
  }
}

// Copies the key and record, so the current entry is still known after a change to the tree has
// dropped the path.
void NdxTree::SetCurrent(const NdxEntry& e) {
  where_ = Where::kOn;
  has_current_ = true;
  current_key_ = e.key;
  current_record_ = e.record;
}

// Settles on the entry at the path's position, or, when the leaf has none
// there, on the next entry in `forward` direction: up to the nearest level
// with a sibling that way, then down its edge.
Result<bool> NdxTree::Settle(bool forward) {
  // A tree visits each page once on the way to the next entry; pages shared
  // by several parents could make the walk endless.
  std::uint64_t budget = std::uint64_t{header().page_count} + 2 * kNdxMaxDepth;
  for (;;) {
    if (budget-- == 0) return Damaged(file_->file_name() + ": pages shared between subtrees");
    Result<NdxPage*> p = Top(path_);
    if (!p.ok()) return p.status();
    const NdxPage& leaf = *p.value();
    int pos = path_.back().pos;
    // The position may be -1 after a backward step or the entry count after a forward one. Both
    // mean this leaf has nothing more that way.
    if (pos >= 0 && static_cast<std::size_t>(pos) < leaf.entries.size()) {
      SetCurrent(leaf.entries[static_cast<std::size_t>(pos)]);
      return true;
    }
    // The leaf is used up, so climb until a level has another child in this direction. Example:
    // from the last entry of child 0 under a parent with 3 children, the parent's position goes to
    // 1 and the descent takes that child's left edge.
    path_.pop_back();
    bool descended = false;
    while (!path_.empty() && !descended) {
      Result<NdxPage*> up = Top(path_);
      if (!up.ok()) return up.status();
      Level& l = path_.back();
      bool sibling =
          forward ? static_cast<std::size_t>(l.pos) + 1 < up.value()->child_count() : l.pos > 0;
      if (sibling) {
        if (budget-- == 0)
          return Damaged(file_->file_name() + ": pages shared between subtrees");
        l.pos += forward ? 1 : -1;
        // `l` refers into path_, which DescendEdge grows, so the child number is taken from it
        // before the call and `l` is not used afterwards.
        if (Status s =
                DescendEdge(path_, up.value()->child(static_cast<std::size_t>(l.pos)), forward);
            !s.ok()) {
          return s;
        }
        descended = true;
      } else {
        path_.pop_back();
      }
    }
    if (!descended) {
      // The climb has emptied path_ here, so only where_ tells which end was passed. Next and
      // Prior must test it before they touch the path.
      where_ = forward ? Where::kPastEnd : Where::kBeforeStart;
      return false;
    }
  }
}

Result<bool> NdxTree::EmptyIndex() {
  Result<NdxPage*> root = file_->Page(header().root);
  if (!root.ok()) return root.status();
  return root.value()->leaf() && root.value()->entries.empty();
}

// Ends an operation with its status, running Trim on failure as well as on success.
Status NdxTree::Finish(Status s) {
  file_->Trim();
  return s;
}

// ---- Searching and moving ----

Result<NdxSeek> NdxTree::Search(std::string_view value, bool exact) {
  std::string v(value);
  bool over = false;  // an exact value longer than the key, not blank past it
  if (header().key_type == NdxKeyType::kNumeric) {
    if (v.size() != static_cast<std::size_t>(kNdxNumericKeyLength)) {
      return Status::Error(ndx_err::kBadLength,
                           "numeric search value of " + std::to_string(v.size()) + " bytes");
    }
  } else if (exact) {
    std::size_t kl = header().key_length;
    if (v.size() > kl) {
      // Only nonblank text past the key length counts. With length 4, "ABCD  " can equal a stored
      // "ABCD", but "ABCDE" can't equal any key, though its first four bytes may match one.
      over = v.find_first_not_of(' ', kl) != std::string::npos;
      v.resize(kl);
    }
    // Padding makes the comparison cover the whole key: an exact "AB" matches only "AB  ", while
    // without `exact` the unpadded "AB" also matches "ABLE".
    v.resize(kl, ' ');
  }
  // The old position is dropped before any page is read, so a failed search doesn't leave the
  // index on its former entry.
  path_.clear();
  where_ = Where::kNowhere;
  Result<bool> empty = EmptyIndex();
  if (!empty.ok()) return Finish(empty.status());
  if (empty.value()) {
    file_->Trim();
    return NdxSeek{err::kKeyNotFound, 0};
  }
  std::uint32_t page = header().root;
  for (;;) {
    if (Status s = Push(path_, page); !s.ok()) return Finish(s);
    Result<NdxPage*> p = Top(path_);
    if (!p.ok()) return Finish(p.status());
    const NdxPage& pg = *p.value();
    std::size_t i = 0;
    while (i < pg.entries.size() && Compare(pg.entries[i].key, v) < 0) ++i;
    path_.back().pos = static_cast<int>(i);
    if (pg.leaf()) break;
    // The descent compares keys without record numbers and enters the child of an equal entry,
    // because the first of several equal keys may lie in that child.
    page = pg.child(i);
  }
  Result<bool> on = Settle(true);
  // A value that was cut sorts after the entries equal to its cut form, so those are stepped over.
  // Searching exactly for "ABCDE" with length 4 passes every "ABCD" and stops on the next higher
  // key.
  while (on.ok() && on.value() && over && Compare(current_key_, v) == 0) {
    ++path_.back().pos;
    on = Settle(true);
  }
  file_->Trim();
  if (!on.ok()) return on.status();
  // Every key is below the value, so there is no entry to stand on and the record is 0.
  if (!on.value()) return NdxSeek{err::kKeyNotFound, 0};
  bool equal = !over && Compare(current_key_, v) == 0;
  // A miss still returns the record of the next higher entry and leaves the index on it. With keys
  // "A" and "C", an exact search for "B" gives kKeyNotFound with the record of "C".
  return NdxSeek{equal ? 0 : err::kKeyNotFound, current_record_};
}

// Turns the outcome of Settle into a record number, with `off_code` as the error when the step
// left the index at either end.
Result<std::uint32_t> NdxTree::Moved(Result<bool> on, int off_code) {
  file_->Trim();
  if (!on.ok()) return on.status();
  if (!on.value()) return Status::Error(off_code);
  return current_record_;
}

Result<std::uint32_t> NdxTree::First() {
  path_.clear();
  where_ = Where::kNowhere;
  Result<bool> empty = EmptyIndex();
  if (!empty.ok()) return empty.status();
  if (empty.value()) return Status::Error(err::kKeyNotFound);
  // Settle is still needed after the descent, because the leaf at the edge may be empty.
  if (Status s = DescendEdge(path_, header().root, true); !s.ok()) return Finish(s);
  return Moved(Settle(true), err::kKeyNotFound);
}

Result<std::uint32_t> NdxTree::Last() {
  path_.clear();
  where_ = Where::kNowhere;
  Result<bool> empty = EmptyIndex();
  if (!empty.ok()) return empty.status();
  if (empty.value()) return Status::Error(err::kKeyNotFound);
  if (Status s = DescendEdge(path_, header().root, false); !s.ok()) return Finish(s);
  return Moved(Settle(false), err::kKeyNotFound);
}

// Puts the path back on the current entry after a change dropped it, or on
// the first entry above it when it is gone.
Status NdxTree::Reseat() {
  Path found;
  Result<bool> exact = LocateExact(current_key_, current_record_, found);
  if (!exact.ok()) return exact.status();
  if (exact.value()) {
    path_ = std::move(found);
    where_ = Where::kOn;
    return Status::Ok();
  }
  path_.clear();
  bool ambiguous = false;
  if (Status s = DescendPlace(path_, current_key_, current_record_, ambiguous); !s.ok()) return s;
  Result<bool> on = Settle(true);
  if (!on.ok()) return on.status();
  // Not on the old entry: the entry found is the one after it.
  if (on.value()) where_ = Where::kNowhere;
  return Status::Ok();
}

Result<std::uint32_t> NdxTree::Next() {
  Result<bool> empty = EmptyIndex();
  if (!empty.ok()) return empty.status();
  // Checked before the ends, so an index emptied by deletions reports kKeyNotFound and not an end
  // of file.
  if (empty.value()) return Status::Error(err::kKeyNotFound);
  if (where_ == Where::kPastEnd) return Status::Error(err::kEndOfFile);
  // Before the start, or with no entry ever reached, the next entry is the first one. Past the
  // end, the line above keeps returning kEndOfFile until another call repositions the index.
  if (where_ == Where::kBeforeStart || (where_ == Where::kNowhere && !has_current_)) return First();
  if (where_ == Where::kNowhere) {
    if (Status s = Reseat(); !s.ok()) return Finish(s);
    if (where_ == Where::kPastEnd) return Finish(Status::Error(err::kEndOfFile));
    if (where_ == Where::kNowhere) {  // already on the entry after the old one
      Result<NdxPage*> leaf = Top(path_);
      if (!leaf.ok()) return Finish(leaf.status());
      SetCurrent(leaf.value()->entries[static_cast<std::size_t>(path_.back().pos)]);
      return Moved(true, err::kEndOfFile);
    }
  }
  // The position may now be one past the leaf's last entry; Settle then carries it into the
  // following leaf.
  ++path_.back().pos;
  return Moved(Settle(true), err::kEndOfFile);
}

Result<std::uint32_t> NdxTree::Prior() {
  Result<bool> empty = EmptyIndex();
  if (!empty.ok()) return empty.status();
  if (empty.value()) return Status::Error(err::kKeyNotFound);
  if (where_ == Where::kBeforeStart) return Status::Error(err::kBeginningOfFile);
  // After a walk off the end the path is empty, so going back has to start from the last entry.
  if (where_ == Where::kPastEnd || (where_ == Where::kNowhere && !has_current_)) return Last();
  if (where_ == Where::kNowhere) {
    if (Status s = Reseat(); !s.ok()) return Finish(s);
    if (where_ == Where::kPastEnd) return Last();
  }
  // This may give -1, from which Settle climbs to the preceding leaf.
  --path_.back().pos;
  return Moved(Settle(false), err::kBeginningOfFile);
}

// Looks for the entry with this very key and record and returns its path in `out`. The quick way
// is one descent; the fallback walks with Search and Settle, which moves path_, where_ and the
// current entry, so callers must set or clear the position afterwards.
Result<bool> NdxTree::LocateExact(std::string_view key, std::uint32_t record, Path& out) {
  out.clear();
  bool ambiguous = false;
  if (Status s = DescendPlace(out, key, record, ambiguous); !s.ok()) return s;
  Result<NdxPage*> leaf = Top(out);
  if (!leaf.ok()) return leaf.status();
  std::size_t pos = static_cast<std::size_t>(out.back().pos);
  const auto& entries = leaf.value()->entries;
  if (pos < entries.size() && entries[pos].record == record &&
      Compare(entries[pos].key, key) == 0) {
    return true;
  }
  // In a unique index the key can occur only once, so if the entry found there has another record
  // there is nothing more to look at.
  if (file_->unique()) return false;
  // Other writers do not always keep equal keys in record order: walk the
  // equal keys from the first one.
  Result<NdxSeek> seek = Search(key);
  if (!seek.ok()) return seek.status();
  while (where_ == Where::kOn && Compare(current_key_, key) == 0) {
    if (current_record_ == record) {
      out = path_;
      return true;
    }
    ++path_.back().pos;
    Result<bool> on = Settle(true);
    if (!on.ok()) return on.status();
  }
  return false;
}

Status NdxTree::Position(std::string_view key, std::uint32_t record) {
  Result<std::string> k = StoredKey(key);
  if (!k.ok()) return k.status();
  Path found;
  Result<bool> r = LocateExact(k.value(), record, found);
  if (!r.ok()) return Finish(r.status());
  if (!r.value()) {
    where_ = Where::kNowhere;
    path_.clear();
    return Finish(
        Status::Error(ndx_err::kPageNotFound,
                      file_->file_name() + ": no entry for record " + std::to_string(record)));
  }
  // Settle on the found path loads the entry as the current one and marks the index as positioned.
  path_ = std::move(found);
  Result<bool> on = Settle(true);
  return Finish(on.ok() ? Status::Ok() : on.status());
}

// Counts from the first entry to the current one, so the cost grows with its place in the index:
// the third entry takes First and two calls of Next and gives 3. Returns 0 when not on an entry.
// On success the walk ends on the entry it started from.
Result<std::uint32_t> NdxTree::Ordinal() {
  if (where_ != Where::kOn) return std::uint32_t{0};
  // Copied because First and Next overwrite the current entry.
  std::string key = current_key_;
  std::uint32_t record = current_record_;
  Result<std::uint32_t> r = First();
  std::uint32_t n = 1;
  const std::uint64_t most = std::uint64_t{header().page_count} * header().keys_per_page;
  while (r.ok() && !(current_record_ == record && current_key_ == key)) {
    // No valid index has more entries than pages times keys per page, so passing that number means
    // the walk is going round in circles.
    if (n > most) return Status::Error(ndx_err::kDamaged, "more keys than the pages hold");
    r = Next();
    ++n;
  }
  if (!r.ok())
    return r.status().code() == err::kEndOfFile
               ? Status::Error(ndx_err::kDamaged, "current key vanished")
               : r.status();
  return n;
}

// ---- Changing ----

Result<bool> NdxTree::Insert(std::string_view key, std::uint32_t record) {
  // Record 0 marks interior entries, and CompareEntry would misread a leaf entry that carried it.
  if (record < 1) return Status::Error(ndx_err::kRecordZero, file_->file_name() + ": record 0");
  // A split has to leave at least one key on each side, which pages of a single key can't provide.
  if (header().keys_per_page < 2) {
    return Status::Error(ndx_err::kBadLength, file_->file_name() + ": pages hold one key");
  }
  Result<std::string> k = StoredKey(key);
  if (!k.ok()) return k.status();
  // A split moves entries between pages, so the saved path can't survive an insertion. The current
  // key and record stay, and Next and Prior use them to find their place again.
  path_.clear();
  where_ = Where::kNowhere;
  Path path;
  bool ambiguous = false;
  if (Status s = DescendPlace(path, k.value(), record, ambiguous); !s.ok()) return Finish(s);
  Result<NdxPage*> leaf = Top(path);
  if (!leaf.ok()) return Finish(leaf.status());
  std::size_t pos = static_cast<std::size_t>(path.back().pos);
  const auto& entries = leaf.value()->entries;
  // The descent stops at the first entry not less than the new one, so a duplicate would be at
  // `pos`. The result is then false, not an error, and nothing is changed.
  if (pos < entries.size() && Compare(entries[pos].key, k.value()) == 0 &&
      (file_->unique() || entries[pos].record == record)) {
    file_->Trim();
    return false;
  }
  NdxEntry entry{0, record, std::move(k.value())};
  Status s = InsertAt(path, path.size() - 1, std::move(entry), static_cast<int>(pos));
  if (s.ok()) s = file_->Flush();
  if (!s.ok()) return Finish(s);
  file_->Trim();
  return true;
}

// Puts `entry` at `pos` of the page at path[level], splitting a full page:
// the first D entries stay (D = n / 2, one more when n is odd and the new
// entry goes after the middle), the rest move to a new page at the end of
// the file, and the left page's highest entry goes up into the parent.
// tag-ndx-split-median
Status NdxTree::InsertAt(Path& path, std::size_t level, NdxEntry entry, int pos) {
  std::uint32_t page_no = path[level].page;
  Result<NdxPage*> p = file_->Page(page_no);
  if (!p.ok()) return p.status();
  NdxPage& page = *p.value();
  std::size_t kpp = header().keys_per_page;
  std::size_t at = std::min(static_cast<std::size_t>(std::max(pos, 0)), page.entries.size());
  if (page.entries.size() < kpp) {
    page.entries.insert(page.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    file_->MarkChanged(page_no);
    return Status::Ok();
  }
  bool leaf = page.leaf();
  std::size_t n = page.entries.size();
  std::size_t d = n / 2;
  if (n % 2 == 1 && at + 1 > d + 1) ++d;
  // One more stays when the new entry itself falls in the left half. With n = 4, D is 2: inserting
  // at 0 leaves 3 entries left and 2 right, inserting at 2 leaves 2 left and 3 right.
  std::size_t left_count = d + (at + 1 <= d ? 1 : 0);
  // Both halves keep a key: an interior left page gives its last entry up
  // as its final pointer, so it needs two.
  left_count = std::clamp<std::size_t>(left_count, leaf ? 1 : 2, n);
  std::vector<NdxEntry> all = std::move(page.entries);
  all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  NdxPage right;
  right.entries.assign(
      std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(left_count)),
      std::make_move_iterator(all.end()));
  // The right page holds the upper entries, so it takes over the old final pointer. This must be
  // copied before the left page's pointer is reset below.
  right.last_child = page.last_child;
  all.resize(left_count);
  // The left half keeps its page number, so the entry going up points to page_no with the highest
  // key left there.
  NdxEntry up{page_no, 0, all.back().key};  // interior entries carry no record
  page.entries = std::move(all);
  page.last_child = 0;
  if (!leaf) {
    // The last entry's key has been copied into `up`; its child becomes the left page's final
    // pointer, and the entry itself goes.
    page.last_child = page.entries.back().child;
    page.entries.pop_back();
  }
  file_->MarkChanged(page_no);
  std::uint32_t right_no = file_->Allocate(std::move(right));
  // The root was split, so the tree grows a level: a new root with one key, the left half under it
  // and the right half as final pointer.
  if (level == 0) {
    NdxPage root;
    root.entries.push_back(std::move(up));
    root.last_child = right_no;
    file_->set_root(file_->Allocate(std::move(root)));
    return Status::Ok();
  }
  Level& parent = path[level - 1];
  Result<NdxPage*> pp = file_->Page(parent.page);
  if (!pp.ok()) return pp.status();
  NdxPage& ppage = *pp.value();
  std::size_t slot = static_cast<std::size_t>(parent.pos);
  // The pointer that led to the full page now leads to the right half, whose highest key is still
  // the one stored there. The left half's entry then goes in just before it: splitting page 5 into
  // 5 and 9 turns [M:5] into [G:5, M:9].
  if (slot < ppage.entries.size()) {
    ppage.entries[slot].child = right_no;
  } else {
    ppage.last_child = right_no;
  }
  file_->MarkChanged(parent.page);
  // The parent may be full as well and split in turn. The pointer above is changed first, because
  // a split of the parent may move that slot to another page.
  return InsertAt(path, level - 1, std::move(up), parent.pos);
}

Status NdxTree::Delete(std::string_view key, std::uint32_t record) {
  Result<std::string> k = StoredKey(key);
  if (!k.ok()) return k.status();
  Path path;
  Result<bool> found = LocateExact(k.value(), record, path);
  // Cleared after LocateExact and not before, since its fallback walk sets path_ and where_
  // itself.
  path_.clear();
  where_ = Where::kNowhere;
  if (!found.ok()) return Finish(found.status());
  if (!found.value()) {
    return Finish(
        Status::Error(ndx_err::kNotPresent,
                      file_->file_name() + ": no entry for record " + std::to_string(record)));
  }
  Status s = RemoveAt(path);
  if (s.ok()) s = file_->Flush();
  return Finish(s);
}

// Removes the leaf entry at the end of `path`. A page's new highest entry
// goes up while the change is at the end of a page; a page left without
// keys is dropped from its parent; a root left with one child gives way to
// it; the last key gone leaves the empty index. Pages are not merged.
Status NdxTree::RemoveAt(Path& path) {
  std::size_t level = path.size() - 1;
  Result<NdxPage*> p = file_->Page(path[level].page);
  if (!p.ok()) return p.status();
  NdxPage* page = p.value();
  std::size_t pos = static_cast<std::size_t>(path[level].pos);
  bool was_last = pos + 1 == page->entries.size();
  page->entries.erase(page->entries.begin() + static_cast<std::ptrdiff_t>(pos));
  file_->MarkChanged(path[level].page);
  bool highest_changed = was_last;
  NdxEntry highest;
  if (!page->entries.empty()) highest = page->entries.back();
  for (;;) {
    bool empty = page->entries.empty() && page->last_child == 0;
    // Parents store only the highest key of a child, so a removal elsewhere in a page that still
    // has entries needs no change above.
    if (!empty && !highest_changed) break;
    if (level == 0) {
      // No keys are left anywhere, so the file goes back to the empty index.
      if (empty) file_->Reset();
      break;
    }
    Level& up = path[level - 1];
    Result<NdxPage*> pp = file_->Page(up.page);
    if (!pp.ok()) return pp.status();
    NdxPage* parent = pp.value();
    std::size_t slot = static_cast<std::size_t>(up.pos);
    file_->MarkChanged(up.page);
    if (slot < parent->entries.size()) {
      if (empty) {
        parent->entries.erase(parent->entries.begin() + static_cast<std::ptrdiff_t>(slot));
      } else {
        // Deleting G from a leaf [A, G] makes the parent's entry for that leaf A. The record is
        // set to 0 as for other interior entries, so CompareEntry looks it up.
        parent->entries[slot].key = highest.key;
        parent->entries[slot].record = 0;
      }
      break;  // the parent's highest key is its final child's: unchanged
    }
    if (empty) {
      if (parent->entries.empty()) {
        parent->last_child = 0;  // the parent is empty in turn
      } else {
        // The final child is gone, so the last keyed child takes its place and its key leaves this
        // page. That key is now the highest under the parent and must be passed on upward.
        highest = parent->entries.back();
        parent->last_child = highest.child;
        parent->entries.pop_back();
        highest_changed = true;
      }
    }
    // The page was its parent's final child, which has no key in the parent. The change therefore
    // has to be carried to the first ancestor that reaches this subtree through a keyed entry.
    page = parent;
    --level;
  }
  // An interior page left with its final pointer alone gives way to that
  // child in its parent (readers take a page without keys for an empty one).
  for (std::size_t i = path.size() - 1; i > 0; --i) {
    Result<NdxPage*> pg = file_->Page(path[i].page);
    if (!pg.ok()) return pg.status();
    if (pg.value()->leaf() || !pg.value()->entries.empty()) continue;
    std::uint32_t only = pg.value()->last_child;
    Result<NdxPage*> pp = file_->Page(path[i - 1].page);
    if (!pp.ok()) return pp.status();
    std::size_t slot = static_cast<std::size_t>(path[i - 1].pos);
    // The slot recorded on the way down still names this page, because a page that keeps a child
    // was not dropped from its parent. Only the pointer changes; the key above stays the highest
    // under it.
    if (slot < pp.value()->entries.size()) {
      pp.value()->entries[slot].child = only;
    } else {
      pp.value()->last_child = only;
    }
    file_->MarkChanged(path[i - 1].page);
  }
  // A root with a single child gives way to it.
  for (int guard = 0; guard < kNdxMaxDepth; ++guard) {
    Result<NdxPage*> root = file_->Page(header().root);
    if (!root.ok()) return root.status();
    if (root.value()->leaf() || !root.value()->entries.empty()) break;
    // The tree loses a level each time round, and the new root is tested again because it may also
    // have just one child.
    file_->set_root(root.value()->last_child);
  }
  return Status::Ok();
}

}  // namespace kr::db

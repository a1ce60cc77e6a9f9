// The B-tree of an open index: searching, moving in key order, inserting
// and deleting entries. Keys come in already evaluated (ndx_key.h); this
// layer knows nothing of expressions or records beyond their numbers.
//
// Order: ascending by key; equal keys in record-number order. A unique
// index holds each key once: inserting a key that is present does nothing.
// Results: Status with 0, or 85 (no such key / empty index), 39 (past the
// last key), 40 (before the first): ordinary outcomes of searches and moves.
// A damaged tree gives 43; the file's numbers (ndx_file.h) otherwise.
//
// The index keeps a current position: the path of pages from the root to a
// leaf entry, at most 32 levels. Inserting or deleting drops the path but
// keeps the current key and record, so Next and Prior go on from there.
#ifndef KR_DB_NDX_TREE_H_
#define KR_DB_NDX_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "db/ndx_file.h"

namespace kr::db {

// A search's answer: code 0 and the record of an equal key, or code 85 and
// the record of the next higher key (0 when there is none).
struct NdxSeek {
  int code = 0;
  std::uint32_t record = 0;
};

class NdxTree {
 public:
  // REQUIRES: file is open.
  explicit NdxTree(std::unique_ptr<NdxFile> file) : file_(std::move(file)) {}
  static Result<std::unique_ptr<NdxTree>> Open(FileTable& files, std::string_view name,
                                               int flags = kModeRead | kModeWrite);
  static Result<std::unique_ptr<NdxTree>> Create(FileTable& files, std::string_view name,
                                                 const NdxCreateOptions& options);
  Status Close() { return file_->Close(); }

  NdxFile& file() { return *file_; }
  const NdxHeader& header() const { return file_->header(); }

  // The stored form of a key value: a character value cut or padded to the
  // key length; a numeric key must be 8 bytes (92 otherwise).
  Result<std::string> StoredKey(std::string_view key) const;

  // Finds the first key not below `value` and positions there. Character
  // values compare over their own length, so a prefix finds the first key
  // it begins. With `exact` the value is compared over the whole key: it is
  // padded with blanks to the key length, so a prefix no longer matches
  // (a longer value matches only when its excess is blank).
  Result<NdxSeek> Search(std::string_view value, bool exact = false);
  // Moves to the first, last, next or previous key and gives its record.
  // 85 for an empty index, 39 past the last key, 40 before the first.
  Result<std::uint32_t> First();
  Result<std::uint32_t> Last();
  Result<std::uint32_t> Next();
  Result<std::uint32_t> Prior();
  // Positions on the entry (key, record). 31 when it is not in the index.
  Status Position(std::string_view key, std::uint32_t record);
  // The current key's position in key order, from 1; 0 when not on a key.
  Result<std::uint32_t> Ordinal();

  // Adds (key, record): true when added, false when a unique index already
  // holds the key (or the entry is present). 104 for record 0; 92 for an
  // index whose pages hold fewer than two keys. Pages are written at once.
  Result<bool> Insert(std::string_view key, std::uint32_t record);
  // Removes exactly (key, record). 101 when it is not present.
  Status Delete(std::string_view key, std::uint32_t record);

  bool on_key() const { return where_ == Where::kOn; }
  const std::string& current_key() const { return current_key_; }
  std::uint32_t current_record() const { return current_record_; }

 private:
  enum class Where { kNowhere, kOn, kPastEnd, kBeforeStart };
  struct Level {
    std::uint32_t page;
    int pos;  // interior: child index; leaf: entry index
  };
  using Path = std::vector<Level>;

  int Compare(std::string_view a, std::string_view b) const;
  // Entry against (key, record): key first; record numbers unless unique
  // (an interior entry's is that of the last entry under it).
  int CompareEntry(const NdxEntry& e, std::string_view key, std::uint32_t record);
  // The record of the last entry under `page` (0 for an empty leaf).
  Result<std::uint32_t> LastRecordUnder(std::uint32_t page);
  Status Push(Path& path, std::uint32_t page);
  Result<NdxPage*> Top(const Path& path);
  Status DescendEdge(Path& path, std::uint32_t page, bool leftmost);
  // The leaf position of (key, record) among the entries: the first entry
  // not below it. `ambiguous` tells whether an interior entry with the key
  // and an unknown record was passed.
  Status DescendPlace(Path& path, std::string_view key, std::uint32_t record, bool& ambiguous);
  Result<bool> LocateExact(std::string_view key, std::uint32_t record, Path& out);
  Result<bool> Settle(bool forward);
  Result<bool> EmptyIndex();
  Result<std::uint32_t> Moved(Result<bool> on, int off_code);
  Status Reseat();
  void SetCurrent(const NdxEntry& e);
  Status InsertAt(Path& path, std::size_t level, NdxEntry entry, int pos);
  Status RemoveAt(Path& path);
  Status Finish(Status s);

  std::unique_ptr<NdxFile> file_;
  Path path_;
  Where where_ = Where::kNowhere;
  bool has_current_ = false;
  std::string current_key_;
  std::uint32_t current_record_ = 0;
};

}  // namespace kr::db

#endif  // KR_DB_NDX_TREE_H_

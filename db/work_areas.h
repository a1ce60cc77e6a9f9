// The work areas: 26 program areas (0-25), slot 12 kept for the memory
// variables, and the scratch area 26 used while a command builds a table.
// Each open area holds a table, its memo file, its alias, its filter and its
// relations; this layer moves the record pointer: every move commits the
// buffer (memo contents first), passes over deleted records while deleted
// records are hidden and over records the filter refuses. Each record read
// in an area repositions the children of its relations, and an area that
// enters an end takes its children to the same end.
//
// Movement results: 0 a record is current, 39 at end of file, 40 at
// beginning of file, or an error number.
#ifndef KR_DB_WORK_AREAS_H_
#define KR_DB_WORK_AREAS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "db/area_index.h"
#include "db/dbf_table.h"
#include "db/dbt_file_set.h"
#include "db/dbt_memo.h"
#include "db/file_table.h"

namespace kr::db {

inline constexpr int kProgramAreas = 26;  // 0-25, named A-Z
inline constexpr int kMemvarArea = 12;    // never holds a table
inline constexpr int kScratchArea = 26;
inline constexpr int kAreaSlots = 27;

inline constexpr int kErrFileInUse = 87;     // the file is open in a work area
inline constexpr int kErrFilterFailed = 5;   // the filter could not be evaluated
inline constexpr int kErrRelationLoop = 94;  // a relation into the area itself

// A filter answers whether the area's current record is visible; a failed
// evaluation is an error status.
using RecordFilter = std::function<Result<bool>()>;

// What a keyed filter's records hold as their key in the master index: the
// value GO TOP seeks, and whether it must match the whole key (SET EXACT).
struct FilterSeek {
  SeekValue value;
  bool exact = false;
};
using FilterKey = std::function<Result<FilterSeek>()>;

// A relation's key: evaluated in the parent after each record read there,
// it gives the record number the child goes to (below 1: beginning of file);
// an error status leaves the child where it is.
using RelationKey = std::function<Result<std::int64_t>()>;

struct Relation {
  int child;  // area number
  RelationKey key;
};

// The stored LOCATE condition that CONTINUE resumes: the scope kind, the
// NEXT count still left, and copies of the FOR and WHILE blocks (each empty
// when none, else first word 10). It lives in the WorkArea, so closing the
// area or opening another table in it drops it.
struct LocateCondition {
  int kind = 0;
  std::int32_t count = 0;
  std::vector<std::uint16_t> for_block;
  std::vector<std::uint16_t> while_block;
};

struct WorkArea {
  WorkArea(FileTable& files, int number) : table(files), number(number) {
    table.set_area(static_cast<std::uint8_t>(number));
  }

  DbfTable table;
  DbtFile* memo = nullptr;             // open for tables with memo fields
  std::vector<MemoField> memo_fields;  // by field index; used for M and P fields
  std::string alias;                   // upper case
  RecordFilter filter;                 // empty: every record visible
  // With `filter` and a master index, a keyed filter: the records it shows
  // hold this key and so stand together in index order. GO TOP seeks the
  // key, and the first record the filter refuses ends a movement at end of
  // file (forward) or beginning of file (backward); GO BOTTOM steps back
  // over refused records as for a plain filter. Empty: the filter is plain.
  FilterKey filter_key;
  std::vector<Relation> relations;     // in the order they were set
  bool found = false;
  std::optional<LocateCondition> locate;  // LOCATE's condition; none before the first LOCATE
  int number;
  // The area's procedure slot (an entry position, 0 none), set with the
  // global copy by the SET variant; the record editor runs it before READ.
  std::uint16_t procedure = 0;
  // Commands and evaluations running over the area (AreaHold): while any
  // runs, code they call cannot close the area or replace its files.
  int holds = 0;
  // The open indexes, the master first. Kept current by Commit.
  AreaIndexList indexes;
  // With indexes open: the record as it was read (or last written), from
  // which Commit computes the keys to take out. Empty without indexes.
  std::string read_image;
  std::uint32_t read_image_record = 0;  // the record read_image holds; 0 none

  AreaIndex* master() { return indexes.empty() ? nullptr : indexes.front().get(); }
};

// Holds an area open for its lifetime: a command walking the area's records
// and the filter or relation code of the area take one, so that a procedure
// they call (a FOR condition, a filter) closing the area is refused instead
// of leaving them on a freed area.
class AreaHold {
 public:
  explicit AreaHold(WorkArea& a) : a_(a) { ++a_.holds; }
  ~AreaHold() { --a_.holds; }
  AreaHold(const AreaHold&) = delete;
  AreaHold& operator=(const AreaHold&) = delete;

 private:
  WorkArea& a_;
};

inline constexpr int kErrAreaHeld = 29;  // the table is in use by a running command

class WorkAreas {
 public:
  // REQUIRES: `files` outlives the areas.
  explicit WorkAreas(FileTable& files) : files_(files), memos_(files) {}
  ~WorkAreas();  // closes every area, reporting nothing
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  FileTable& files() { return files_; }

  // Passes over records marked deleted while set (SET DELETED ON).
  void set_hide_deleted(bool hide) { hide_deleted_ = hide; }
  bool hide_deleted() const { return hide_deleted_; }

  // The area numbered n, or null when n is out of 0-26 or the area is empty.
  WorkArea* area(int n);
  const WorkArea* area(int n) const;
  // The open area whose alias is `alias` (compared upper case), or -1.
  int AreaOfAlias(std::string_view alias) const;
  // The area (0-25) other than `except` whose table file, or one of whose
  // index files, is `path`; -1 when none.
  int AreaWithFile(std::string_view path, int except) const;

  // Opens the table `name` (as DbfTable::Open takes it) in area n, closing
  // what the area held, and its memo file when the table has memo fields.
  // The alias is `alias`, or when empty the base name of `name` up to its
  // first '.', upper case. The same file already open in n stays open: its
  // record is committed, its filter and relations dropped. The file open in another
  // program area gives 87. The table is left before its first record.
  Status Use(int n, std::string_view name, std::string_view alias);
  // Drops the area's relations and every relation of other areas into it,
  // commits (rewriting the header when the table changed), closes the memo
  // file and the table and frees the area. The first error is the result;
  // the area is empty afterwards in every case. Nothing for an empty area.
  // An area held (AreaHold) is not closed: 29.
  Status Close(int n);
  // Closes areas 0-25; the first error is the result.
  Status CloseAll();
  // Creates the table `name` with `fields` in area n (closing what the area
  // held), with an empty memo file when a field is M or P; the alias as Use
  // gives it. The file open in a program area other than n gives 87. The
  // table is left empty, at both ends.
  Status Create(int n, std::string_view name, std::vector<DbfField> fields);
  // Commits and closes area n's table and memo file but keeps the area, its
  // alias, filter, relations and indexes, for ReopenFiles. Until then the area holds
  // no open table. REQUIRES: area n holds an open table.
  Status CloseFiles(int n);
  // Opens the table `path` (and its memo file) in area n again after
  // CloseFiles, before its first record. A failure closes the area.
  Status ReopenFiles(int n, std::string_view path);

  // Relates area `parent` to `child` by `key`, replacing a relation of the
  // parent into the same child, otherwise adding one at the end. Refuses
  // (94) the parent itself as the child and any child from which the parent
  // can already be reached, so relations never form a cycle.
  // REQUIRES: both areas are open.
  Status Relate(int parent, int child, RelationKey key);
  // Whether following relations from area `from` can reach area `to`.
  bool Reaches(int from, int to) const;
  // Whether any open area holds a filter or a relation.
  bool AnyFilterOrRelation() const;

  // Writes the memo contents that changed and the record buffer (with the
  // header when `update_header`); loaded memo contents are released. Every
  // open index is kept current: a new record's keys are inserted, and for
  // a changed record the keys of the record as read are taken out and those
  // of the buffer put in, where they differ. An entry the index does not
  // hold (its FOR condition refused the record, or a unique index holds the
  // key for another record) is nothing to take out; a key goes in only when
  // the FOR condition holds. The record is written before the indexes are
  // touched, so an index failure never loses the change; its error is the
  // result.
  Status Commit(WorkArea& a, bool update_header = false);

  // Drops a pending new record: its loaded memo contents are released
  // unwritten and the area goes back to the record before it (or to both
  // ends when there is none). Nothing without a pending record.
  Status AppendCancel(WorkArea& a);

  // The current record's position among the visible records in the area's
  // order, counted from 1: its record number when every record is visible
  // (no filter, deleted records shown), or with a master index its key's
  // position there (0 for a record the index leaves out); otherwise the count of visible
  // records from the top up to it (a record that is not visible counts the
  // visible ones before it). 0 before the first record. The area is back on
  // its starting record afterwards, also after a failed count (whose error
  // is the result).
  Result<std::uint32_t> RelativePosition(WorkArea& a);

  // ---- Indexes ----

  // Searches the master index for `v` and goes to the record found, passing
  // over records the filter or SET DELETED hide while their keys still
  // match. True when an equal key was found. Not found: end of file, or with
  // `softseek` the record of the next higher key (the first record when
  // there is none). With `exact` a character value must match the whole
  // key. 82 without an index, 99 for a value of the other type than the
  // keys; an empty table gives false at end of file.
  Result<bool> Seek(WorkArea& a, const SeekValue& v, bool softseek, bool exact = false);
  // Adds `index` at the end of the area's list (at the front with
  // `as_master`); an index without an order number is numbered after the
  // others. A change waiting in the buffer is written first. 117 beyond 33
  // indexes (the index is closed then).
  Status AddIndex(WorkArea& a, std::unique_ptr<AreaIndex> index, bool as_master = false);
  // Closes every index of the area; the first error is the result.
  Status CloseIndexes(WorkArea& a);
  // Closes the index at list position i and takes it out of the list.
  Status CloseIndex(WorkArea& a, std::size_t i);
  // Makes the index numbered `order` the master, the others keeping their
  // order. False when there is none.
  bool SetMaster(WorkArea& a, int order);
  // Builds every open index of the area again from the table's records (all
  // of them, deleted ones too; each index's FOR condition chooses). The area
  // is left at end of file; `progress` as the build reports it.
  Status RebuildIndexes(WorkArea& a,
                        const std::function<void(const AreaIndex&, std::uint64_t)>& progress = {});
  // Builds one index from the table's records (as RebuildIndexes).
  Status BuildIndex(WorkArea& a, AreaIndex& index,
                    const std::function<void(std::uint64_t)>& progress = {});

  // ---- Movement ----
  Status GoTop(WorkArea& a);
  Status GoBottom(WorkArea& a);
  // Record n without filter or deletion checks: 39 (end of file entered)
  // for an empty table or n beyond the count, 40 for n < 1.
  Status GoRecord(WorkArea& a, std::uint32_t n);
  // |count| steps forward or backward; stops at the first result other
  // than 0.
  Status Skip(WorkArea& a, std::int32_t count);
  Status EnterEof(WorkArea& a);
  Status EnterBof(WorkArea& a);

 private:
  Status SkipForward(WorkArea& a);
  Status SkipBack(WorkArea& a);
  // Whether the area's filter is keyed now: it has a key and the area a
  // master index.
  static bool KeyedFilter(const WorkArea& a) {
    return a.filter && a.filter_key && !a.indexes.empty();
  }
  // Steps in `direction` until a visible record or an end.
  Status StepToVisible(WorkArea& a, int direction);
  // 0 visible, 1 hidden, or the filter's error.
  Result<bool> Visible(WorkArea& a);
  Status Leave(WorkArea& a);  // commits before a move
  // Reads record n and, unless it is a hidden deleted record, follows the
  // area's relations.
  Status Read(WorkArea& a, std::uint32_t n);
  // Repositions the children of a's relations after a record read; the
  // first result other than 0 or 39 ends the round, and nothing is reported.
  void FollowRelations(WorkArea& a);
  // Takes the children of a's relations to end (or beginning) of file.
  void ChildrenToEnd(WorkArea& a, bool eof);
  std::vector<MemoFieldRef> MemoRefs(WorkArea& a);
  // Opens the memo file of a's table when it has memo fields.
  Status OpenMemoOf(WorkArea& a);
  // Puts the area back where `start` says after a count: record n, or
  // either end.
  void Restore(WorkArea& a, std::uint32_t start, bool eof, bool bof);

  // ---- Movement through the master index (work_area_indexes.cc) ----

  // Goes to the record a master move gave, or to the end its failure
  // names: 39 past the last key, 40 before the first, 85 (an empty index)
  // the end `direction` points to.
  Status Arrive(WorkArea& a, const Result<std::uint32_t>& moved, int direction);
  // Puts the master on the current record's entry (`on`), or, for a record
  // the index does not hold, on the first entry after where it would stand.
  Status SyncMaster(WorkArea& a, bool& on);
  Status IndexTop(WorkArea& a, bool bottom);
  Status IndexSkip(WorkArea& a, int direction);
  // Steps through the master in `direction` until a visible record. With
  // `keyed`, a record the filter refuses ends the movement at the end
  // `direction` points to (deleted records hidden are still passed over).
  Status IndexStepToVisible(WorkArea& a, int direction, bool keyed);
  // GO TOP with a keyed filter: the filter's key sought (SOFTSEEK off);
  // FOUND() keeps its value.
  Status KeyedTop(WorkArea& a);
  // SKIP -1 at end of file with a keyed filter: one step back from where the
  // master stands (the entry that ended the forward movement, or past the
  // last key), not GO BOTTOM.
  Status KeyedBackFromEnd(WorkArea& a);
  // The index bookkeeping of a commit, run around the table's own.
  Status CommitWithIndexes(WorkArea& a, bool update_header);
  // Keeps the record as read for the next commit's old keys.
  void KeepImage(WorkArea& a);

  FileTable& files_;
  DbtFileSet memos_;
  std::array<std::unique_ptr<WorkArea>, kAreaSlots> areas_;
  bool hide_deleted_ = false;
};

}  // namespace kr::db

#endif  // KR_DB_WORK_AREAS_H_

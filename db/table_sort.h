// The table-building commands' engine: SORT's keys and its sorted copy of a
// table, and the field copies by name that TOTAL and JOIN make. The
// statement layer walks the scope and evaluates conditions; this layer
// never evaluates expressions.
//
// A SORT key is the concatenation of one segment per key field, compared
// byte by byte as unsigned characters:
//   C  the stored text with A-Z made a-z (upper and lower case sort alike);
//   N  the field's value as 8 bytes that keep the order of the numbers
//      (negative ones included): the sign bit flipped for numbers of 0 and
//      above, every bit flipped for negative ones, most significant first;
//   D  the stored YYYYMMDD text (the blank date, spaces, first);
//   L  one byte, 0 for false and 1 for true.
// A descending field has every byte of its segment complemented. Equal
// keys keep record-number order in both directions.
#ifndef KR_DB_TABLE_SORT_H_
#define KR_DB_TABLE_SORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "db/dbf_field.h"
#include "db/external_sort.h"
#include "db/work_areas.h"

namespace kr::db {

inline constexpr int kErrSortKeyTypes = 93;  // SORT key fields of different types (or memo fields)
inline constexpr int kErrNoSortKey = 109;    // SORT without a key
inline constexpr int kErrJoinTooWide = 42;   // a JOIN record above the largest record
inline constexpr std::size_t kMaxRecordWidth = 4000;  // fields' widths a new table may sum to

struct SortKeyField {
  int field = 0;  // field index in the source table
  bool descending = false;
};

// The key of the table's current record buffer (into `key`, replacing
// what it held).
void SortKeyInto(std::string& key, const DbfTable& t, std::span<const SortKeyField> keys);
std::string SortKeyOf(const DbfTable& t, std::span<const SortKeyField> keys);
// The 8 order-keeping bytes of a number (-0 as 0).
std::string OrderedNumberKey(double d);

struct TableSortOptions {
  // Bytes of entries a memory run holds; entries carry the whole record.
  std::size_t run_bytes = std::size_t{64} << 20;
  // Records added, before and while writing; called after every run, merge
  // and every kSortProgressStep records written.
  std::function<void(long done, long total)> progress;
};
inline constexpr long kSortProgressStep = 4096;

// SORT of area `source` into a new table: Begin checks the keys, AddCurrent
// takes the source's current record (the caller walks the scope), Write
// creates the target with the source's structure in the scratch area,
// appends the records in key order (memo contents copied into the target's
// memo file) and closes it. Temporary files lie in the target's directory
// and are gone when the object is.
class TableSort {
 public:
  // 109 without keys, 93 for key fields of different types or a memo or
  // picture field; 87 when `target` is open in a work area.
  static Result<std::unique_ptr<TableSort>> Begin(WorkAreas& areas, int source,
                                                  std::vector<SortKeyField> keys,
                                                  std::string target, TableSortOptions options);
  Status AddCurrent();
  Status Write();

  const ExternalSort& sorter() const { return sort_; }

 private:
  TableSort(WorkAreas& areas, int source, std::vector<SortKeyField> keys, std::string target,
            std::size_t key_length, TableSortOptions options);
  Status WriteRecord(WorkArea& from, WorkArea& to, std::string_view record);

  WorkAreas& areas_;
  int source_;
  std::vector<SortKeyField> keys_;
  std::string target_;
  TableSortOptions options_;
  long total_ = 0;
  std::string key_;  // AddCurrent's buffer
  ExternalSort sort_;
};

// The directory part of a path, with its separator ("" when none).
std::string DirectoryOf(std::string_view path);

// Copies the memo or picture content a reference names in `from` into
// `to`'s memo file, setting `dest` to the new block (spaces for an empty
// content). Picture contents are not copied yet (120).
Status CopyMemoContent(DbtFile* from, std::string_view ref, bool picture, DbtFile* to,
                       std::span<char, kMemoRefWidth> dest);

// Copies field `from_field` of from's current record into field `to_field`
// of to's record buffer: memo to memo (and picture to picture) by content,
// other types by value as a field store converts it (its error given); a
// memo or picture field on one side only is left as it is.
Status CopyFieldValue(WorkArea& from, int from_field, WorkArea& to, int to_field,
                      const FieldTextSettings& settings);

}  // namespace kr::db

#endif  // KR_DB_TABLE_SORT_H_

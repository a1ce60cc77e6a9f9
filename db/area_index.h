// The indexes open in a work area. Each holds its tree, its file name, the
// key and FOR texts as stored, the fields the key names and its order number,
// and two evaluators supplied by whoever opened it: `key` gives the key of
// the area's current record buffer in stored form (character text, cut or
// padded by the tree; numbers and dates as their 8 key bytes), and
// `for_holds` whether the buffer's record belongs in the index (empty: every
// record does). This layer never compiles expressions.
//
// The first index of an area's list is the master: it gives the order of
// GO TOP, GO BOTTOM and SKIP, and SEEK searches it. Every open index is kept
// current by WorkAreas::Commit.
#ifndef KR_DB_AREA_INDEX_H_
#define KR_DB_AREA_INDEX_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "db/dbf_table.h"
#include "db/ndx_build.h"
#include "db/ndx_tree.h"

namespace kr::db {

inline constexpr int kErrNoIndex = 82;          // SEEK and the key change without an index
inline constexpr int kErrTooManyIndexes = 117;  // more open indexes than commit keeps current
inline constexpr int kMaxAreaIndexes = 33;
inline constexpr int kErrSeekType = 99;  // a search value of another type than the keys

// A search value: text for character indexes, a number (a date's day
// number) for numeric ones.
struct SeekValue {
  bool numeric = false;
  std::string text;
  double number = 0;
};

// The key of the current record buffer in stored form.
using IndexKeyFn = std::function<Result<std::string>()>;
// Whether the current record buffer's record belongs in the index.
using IndexForFn = std::function<Result<bool>()>;

struct AreaIndex {
  std::unique_ptr<NdxTree> tree;
  std::string file_name;  // as the file table opened it
  std::string key_text;   // as stored in the header
  std::string for_text;   // "" without a FOR condition
  // Field indexes the key and the FOR condition name; empty when not known,
  // and the keys are then computed for every changed record.
  std::vector<int> key_fields;
  int order = 0;  // position in the list when it was opened, from 1
  IndexKeyFn key;
  // A key that is one character field by itself, or that field in UPPER():
  // the field's index, and the build copies its bytes straight from the
  // record (a-z upper-cased with `direct_upper`), which gives what `key`
  // gives. -1 for any other key.
  int direct_field = -1;
  bool direct_upper = false;
  IndexForFn for_holds;  // empty: every record
  // The record the tree is known to stand on after a move through it; 0
  // when a read or a change elsewhere may have left it somewhere else.
  std::uint32_t synced = 0;

  const NdxHeader& header() const { return tree->header(); }
  bool numeric() const { return header().key_type == NdxKeyType::kNumeric; }
};

using AreaIndexList = std::vector<std::unique_ptr<AreaIndex>>;

// The stored key of a search value for an index of `rule`'s type: 99 for a
// value of the other type.
Result<std::string> SeekKey(const NdxKeyRule& rule, const SeekValue& v);

// The entry the index holds for the record in `t`'s buffer: false when the
// FOR condition refuses the record (`key` is then left empty). The
// condition's failure is 5, the key's its own error.
Result<bool> IndexEntryOf(AreaIndex& index, const DbfTable& t, std::string& key);

// Empties the index file and fills it from `source` again with the bulk
// build (a unique index keeps the lowest record of each key).
Status RefillIndex(AreaIndex& index, const NdxPairSource& source,
                   const NdxBuildOptions& options = {});

}  // namespace kr::db

#endif  // KR_DB_AREA_INDEX_H_

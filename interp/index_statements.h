// The index statements: INDEX ON, SET INDEX (one file at a time, each
// becoming the master), CLOSE INDEX, REINDEX, SET ORDER, the key change,
// and FIND/SEEK. Key expressions and FOR conditions are compiled from their
// texts in the restricted key mode, whether they come from the program
// (INDEX ON) or from an index file (SET INDEX), and evaluated in their own
// area.
//
// INDEX ON reads: fileName2 the index file, text1 the key text, and
// stmtFlags 0x01 UNIQUE (otherwise SET UNIQUE decides), 0x04 an empty
// index (no build), 0x10 a FOR condition whose text is text2, 0x20 keys
// compared without regard to case.
#ifndef KR_INTERP_INDEX_STATEMENTS_H_
#define KR_INTERP_INDEX_STATEMENTS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/value.h"
#include "db/work_areas.h"
#include "interp/command_table.h"

namespace kr::interp {

class Machine;

inline constexpr int kIndexUniqueFlag = 0x01;
inline constexpr int kIndexEmptyFlag = 0x04;
inline constexpr int kIndexForFlag = 0x10;
inline constexpr int kIndexNoCaseFlag = 0x20;

inline constexpr int kSoftSeekSetting = 39;
inline constexpr int kUniqueSetting = 18;
inline constexpr int kProgressSetting = 13;

std::span<const CommandRow> IndexCommands();

// The search value of `v` for a master index: text (a Logical as "Y" or
// "N", at most 129 characters), or a number (a Date as its day number).
// 99 for a value no key can hold.
db::SeekValue SeekValueOf(const Value& v);

// The key of a relation by key: the block's value in the parent is sought
// in the child's master index (SOFTSEEK off); the record the child then
// stands on is the key (its end of file when nothing matched).
db::RelationKey MakeSeekKey(Machine& m, int parent, int child,
                            std::shared_ptr<const std::vector<std::uint16_t>> block);

// The key of a keyed filter in area n: the block's value there as a search
// value (99 for a value no key can hold), with SET EXACT as it stands when
// the key is sought.
db::FilterKey MakeFilterKey(Machine& m, int n,
                            std::shared_ptr<const std::vector<std::uint16_t>> block);

// Completes USE and SET INDEX: numbers the area's indexes 1, 2, ... in list
// order and goes to the first record; an index naming a record beyond the
// table closes the indexes and raises 64.
void PositionIndexedArea(Machine& m, db::WorkArea& a);

}  // namespace kr::interp

#endif  // KR_INTERP_INDEX_STATEMENTS_H_

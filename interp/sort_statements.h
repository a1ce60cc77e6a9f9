// The table-building statements: SORT, TOTAL, JOIN and UPDATE. The engine
// (db/table_sort.h) sorts and copies; these handlers read the registers,
// walk the scopes, evaluate keys and conditions, and raise.
//
// Statement forms (the registers each reads):
//   SORT    fileName the new table; targetList the key fields in order (op
//           568); stmtMode not 0 makes descending the default; text1 (op
//           519), when not empty, holds per-key options separated by
//           commas, key by key: the letters A (ascending), D (descending)
//           and C (without case, which every character key is), each
//           optionally after a '/', e.g. "/D,/A/C"; the scope (ALL when
//           none), FOR and WHILE.
//   TOTAL   fileName the target; the key is the first block of the
//           expression list (op 566); targetList the FIELDS list (the
//           fields to total); stmtFlags not 0: the target exists and is
//           opened instead of created; the scope (ALL when none), FOR and
//           WHILE.
//   JOIN    otherArea the table joined with (op 564); fileName the new
//           table; targetList the FIELDS list; the FOR condition chooses the
//           pairs (scope: the other table's records, ALL when none).
//   UPDATE  otherArea the table the values come from; text1 the key
//           field's name; the replacement pairs of op 565 (values usually
//           name the other table's fields); stmtMode not 0 is RANDOM; the
//           scope (ALL when none) and FOR apply to the other table with
//           RANDOM, to the current table without.
#ifndef KR_INTERP_SORT_STATEMENTS_H_
#define KR_INTERP_SORT_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> SortStatementCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_SORT_STATEMENTS_H_

// The table-maintenance statements: APPEND (BLANK), INSERT, the
// write-through statement, PACK, ZAP, CREATE FROM, COPY STRUCTURE EXTENDED
// and the cancelling of a pending new record. The work is done by the table
// layer (db/table_rebuild.h); these handlers pick the area, report file
// errors in the file error box ("File <table>") and raise them.
//
// Statement forms: APPEND with stmtFlags not 0 is the interactive form;
// INSERT with stmtMode bit 0 inserts BEFORE the current record; the
// write-through statement acts on otherArea when stmtMode has bit 7; CREATE
// FROM takes the new table in fileName and the structure table in fileName2.
#ifndef KR_INTERP_TABLE_MAINTENANCE_H_
#define KR_INTERP_TABLE_MAINTENANCE_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> TableMaintenanceCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_TABLE_MAINTENANCE_H_

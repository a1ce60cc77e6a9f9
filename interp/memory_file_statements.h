// SAVE and RESTORE: memory variables (or a table's current record) written
// to a memory file and read back (memvars/memory_file.h holds the format).
#ifndef KR_INTERP_MEMORY_FILE_STATEMENTS_H_
#define KR_INTERP_MEMORY_FILE_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

// Rows 31 (RESTORE) and 33 (SAVE) of the command table.
//
// SAVE: fileName (completed with ".MEM"); stmtMode 0 all variables, 2 those
// LIKE the skeleton, 3 those EXCEPT it, any other value none; with stmtMode
// not 0 the skeleton is popped (111 when it is not text). varArea 12 saves
// the memory variables, another area its open table's fields with the
// current record's values (11 when no table is open there, 10 for a number
// that is no program work area). The file is written beside its final name
// and put in place only when it is complete, so a failed SAVE leaves an
// existing file as it was: 86 when it cannot be created or put in place, the
// write error (26) when a write fails.
//
// RESTORE: fileName; stmtMode 0 first releases every memory variable (also
// when the file then cannot be opened), any other value adds to them. 79
// when the file cannot be opened. The whole file is read and checked before
// any variable changes: 39 for a file that ends too soon, 70 for one that
// is not a memory file or is damaged, 74 for a date the date style cannot
// read, 120 for a picture record. Then records are applied in order (114,
// 123 stop there, the records before staying restored).
std::span<const CommandRow> MemoryFileCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_MEMORY_FILE_STATEMENTS_H_

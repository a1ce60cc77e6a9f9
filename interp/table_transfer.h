// Records moving between tables and text files: COPY TO a table, APPEND
// FROM a table, COPY TO and APPEND FROM an SDF or DELIMITED text file
// (db/text_records.h), the copy of the current record into another area,
// and the template merge, which fills one copy of a text template per
// record.
//
// Statement forms (the registers the decoder fills):
//   COPY TO table        fileName; the scope (none: ALL), FOR and WHILE on
//                        the current table; FIELDS in the target list.
//   APPEND FROM table    fileName; the scope (none: ALL) walks the source
//                        from its first record; FOR and WHILE are tested on
//                        each new record of the current table, which is
//                        given up again when they fail.
//   COPY TO text         fileName (no extension or ".DBF" becomes ".TXT");
//                        stmtParam the text type (63 SDF, 18 DELIMITED);
//                        stmtMode the WITH character (0 '"', 32 BLANK);
//                        stmtFlags bit 0 ADDITIVE; scope, FOR, WHILE, FIELDS
//                        as COPY TO table.
//   APPEND FROM text     fileName as COPY TO text; stmtParam and stmtMode.
//   copy record          otherArea: the area whose current record receives
//                        the fields of the same names.
//   template merge       fileName the template; the output name's block (an
//                        Expression value) on the stack; the scope (none:
//                        ALL), FOR and WHILE.
//
// The fields a COPY TO takes: the FIELDS list; else, while SET FIELDS is on,
// the fields of the current table in the persistent field list; else every
// field. Between tables, records of the same structure (names, types,
// widths and decimals alike, no memo field) are copied whole; otherwise
// each field goes to the field of the same name when its value can be
// stored there (others stay blank), memo contents into the target's memo
// file (a picture's contents cannot be copied yet: 120), the deletion mark
// with the record. A table is never its own source and target (87), nor a
// new table's memo file another open table's. Long copies report their
// progress every ten records (text files read: every 8192 bytes).
#ifndef KR_INTERP_TABLE_TRANSFER_H_
#define KR_INTERP_TABLE_TRANSFER_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> TableTransferCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_TABLE_TRANSFER_H_

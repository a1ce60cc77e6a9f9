// Table maintenance on the work areas: adding a blank record, inserting one
// between records, packing out deleted records, emptying a table, and
// building a table from a structure table or the other way round.
//
// Rebuilding never puts a table at risk: the new table is written under a
// name of its own in the table's directory, made durable, and renamed over
// the old file in one step; the old files are never deleted first. A failure
// on the way leaves the table as it was and removes the new files.
#ifndef KR_DB_TABLE_REBUILD_H_
#define KR_DB_TABLE_REBUILD_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "db/work_areas.h"

namespace kr::db {

// Called while a table is rebuilt: records done so far, of `total`.
using RebuildProgress = std::function<void(long done, long total)>;
// The progress hook is called after every this many records.
inline constexpr long kProgressStep = 10;

inline constexpr int kErrEmptyStructure = 85;  // CREATE FROM a structure table without records

// The field names of a structure table, in order: name C10, type C1,
// width N3, decimals N3.
inline constexpr std::string_view kStructureFields[] = {"FIELD_NAME", "FIELD_TYPE", "FIELD_LEN",
                                                        "FIELD_DEC"};

// Adds a blank record to area a and makes it current. A changed or pending
// record is committed first. The new record is written at once and the
// header's count with it, so that the file holds exactly the records its
// header counts when this returns. A failed write leaves the record pending
// and the file as it was.
Status AppendBlankRecord(WorkAreas& areas, WorkArea& a);

// Inserts a blank record at the current position (`before`) or after the
// current record, which then becomes current; the records from there on move
// one position on. At end of file, or in an empty table, the record is
// appended. Records move from the end first, in physical order whatever the
// filter and SET DELETED say, so a failure on the way leaves every record in
// the file (one of them twice) and never loses one. With indexes open,
// "after" is the next record in the file, and the indexes are built again
// once the records have moved.
Status InsertBlankRecord(WorkAreas& areas, WorkArea& a, bool before);

// Removes the records marked deleted from area n's table (and their memo
// contents from its memo file), keeping the order of the others. The filter
// and SET DELETED are set aside meanwhile and back in every case; the area
// keeps its alias, relations and indexes (built again over the new file)
// and ends on its first visible record. An
// empty table is left alone. Errors: the file errors of the new table,
// 87 when a new name cannot be found, and 120 for picture contents, which
// are not copied yet (the table is then untouched).
// REQUIRES: area n holds a table.
Status PackTable(WorkAreas& areas, int n, const RebuildProgress& progress);

// Removes every record of area n's table, leaving the same structure and,
// with memo fields, an empty memo file; open indexes are left empty.
// Nothing for an empty table.
// REQUIRES: area n holds a table.
Status ZapTable(WorkAreas& areas, int n);

// The fields a structure table describes, one per record from its top
// (records hidden by SET DELETED and the filter left out): the name from
// the first field (its first 10 characters, trailing blanks dropped), the
// type from the first letter of the second (upper-cased), the width and
// decimals from the third and fourth, read as numbers. Checked as
// PrepareDbfFields checks (42), and 42 when the table has fewer than four
// fields; 85 when it describes no field. The area is left at end of file.
Result<std::vector<DbfField>> ReadStructure(WorkAreas& areas, WorkArea& structure);

// CREATE name FROM structure: the structure table is opened in area
// `structure_area` and read (ReadStructure); only when it is sound is the
// new empty table created, in the scratch area. Both areas are empty
// afterwards in every case.
Status CreateFromStructure(WorkAreas& areas, int structure_area, std::string_view name,
                           std::string_view structure_name);

// COPY STRUCTURE EXTENDED TO name: a structure table with one record per
// field of area `source` (none when the area is empty). 87 when `name` is
// open in a work area.
Status CopyStructureExtended(WorkAreas& areas, int source, std::string_view name);

// A name for a new file beside `path` (same directory and extension) that
// neither exists nor has a memo file: "T$" and six hex digits. 87 when none
// is found after many tries.
Result<std::string> UniqueSiblingName(FileTable& files, std::string_view path);

}  // namespace kr::db

#endif  // KR_DB_TABLE_REBUILD_H_

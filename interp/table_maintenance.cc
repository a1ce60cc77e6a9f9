#include "interp/table_maintenance.h"

#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/table_rebuild.h"
#include "interp/machine.h"
#include "interp/scope.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

constexpr int kErrNoTableToPack = 81;  // PACK or ZAP without a table
constexpr int kOtherAreaBit = 0x80;
constexpr int kBeforeBit = 0x01;

bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

// Shows a failure of the table `path` in the file error box and raises it.
[[noreturn]] void ReportTableError(Machine& m, const Status& s, const std::string& path) {
  m.FileErrorBox(s.code(), path);
  Raise(s.code());
}

// APPEND BLANK: a blank record, written with the header's count at once.
// The interactive form needs the record editor.
int Append(Machine& m) {
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  if (m.regs.stmt_flags != 0) Raise(err::kNotAvailable);
  Status s = db::AppendBlankRecord(Tables(m).areas(), a);
  if (!s.ok()) ReportTableError(m, s, a.table.file_name());
  return kContinue;
}

// INSERT [BLANK] [BEFORE].
int Insert(Machine& m) {
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  Status s = db::InsertBlankRecord(Tables(m).areas(), a, (m.regs.stmt_mode & kBeforeBit) != 0);
  if (!s.ok()) ReportTableError(m, s, a.table.file_name());
  return kContinue;
}

// The interactive INSERT needs the record editor.
int InsertScreen(Machine& m) {
  (void)OpenArea(m, m.regs.cur_area);
  Raise(err::kNotAvailable);
}

// Forces the record, the header and the memo file of the area to the disk.
// A record left at either end is not written, so the pointer stays there.
int WriteThrough(Machine& m) {
  int n = (m.regs.stmt_mode & kOtherAreaBit) != 0 ? m.regs.other_area : m.regs.cur_area;
  db::WorkArea& a = OpenArea(m, n);
  db::DbfTable& t = a.table;
  Status s;
  if (t.append_pending() || t.dirty() != 0) s = Tables(m).areas().Commit(a, true);
  if (s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile) Raise(s.code());
  if (s.ok() && t.changed()) s = t.UpdateHeader();
  if (s.ok() && m.files.Sync(t.slot()) != 0) s = Status::Error(err::kWriteFailed);
  if (s.ok() && a.memo != nullptr && m.files.Sync(a.memo->slot()) != 0) {
    s = Status::Error(err::kWriteFailed);
  }
  if (!s.ok()) ReportTableError(m, s, t.file_name());
  return kContinue;
}

int Pack(Machine& m) {
  TableFields& tables = Tables(m);
  int n = m.regs.cur_area;
  db::WorkArea* a = tables.areas().area(n);
  if (a == nullptr) Raise(kErrNoTableToPack);
  const std::string path = a->table.file_name();
  const std::string text = "Packing File " + path;
  Status s = db::PackTable(tables.areas(), n, [&m, &text](long done, long total) {
    m.frontend.Progress(text, done, total);
  });
  tables.Refresh(n);
  if (!s.ok()) ReportTableError(m, s, path);
  return kContinue;
}

int Zap(Machine& m) {
  TableFields& tables = Tables(m);
  int n = m.regs.cur_area;
  db::WorkArea* a = tables.areas().area(n);
  if (a == nullptr) Raise(kErrNoTableToPack);
  const std::string path = a->table.file_name();
  Status s = db::ZapTable(tables.areas(), n);
  tables.Refresh(n);
  if (!s.ok()) ReportTableError(m, s, path);
  return kContinue;
}

// CREATE fileName FROM fileName2; the current area is left empty.
int CreateFrom(Machine& m) {
  ScopeGuard scope(m);
  TableFields& tables = Tables(m);
  int n = m.regs.cur_area;
  Status s = db::CreateFromStructure(tables.areas(), n, m.regs.file_name, m.regs.file_name2);
  tables.Refresh(n);
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

// COPY STRUCTURE EXTENDED TO fileName.
int CopyStructure(Machine& m) {
  Status s = db::CopyStructureExtended(Tables(m).areas(), m.regs.cur_area, m.regs.file_name);
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

// Drops the current area's pending new record; nothing without one.
int CancelAppend(Machine& m) {
  TableFields& tables = Tables(m);
  db::WorkArea* a = tables.areas().area(m.regs.cur_area);
  if (a == nullptr) return kContinue;
  Status s = tables.areas().AppendCancel(*a);
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {20, Pack},          // PACK
    {21, Append},        // APPEND BLANK; the interactive form raises 120
    {28, CreateFrom},    // CREATE fileName FROM fileName2
    {47, Zap},           // ZAP
    {50, CopyStructure}, // COPY STRUCTURE EXTENDED TO fileName
    {82, CancelAppend},  // drop the pending new record
    {93, InsertScreen},  // interactive INSERT: raises 120
    {94, WriteThrough},  // record, header and memo file to the disk
    {120, Insert},       // INSERT [BLANK] [BEFORE]
};

}  // namespace

std::span<const CommandRow> TableMaintenanceCommands() { return kRows; }

}  // namespace kr::interp

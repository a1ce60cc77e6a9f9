#include "interp/table_statements.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

constexpr int kFailedSelectArea = 8;
constexpr int kErrIndexFault = 30;
constexpr int kErrFirstRecordFault = 161;

enum GoMode { kGoTop = 0, kGoBottom = 1, kGoReread = 3 };

// An ordinary end of a move is no error.
bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

int Open(Machine& m, bool error_box) {
  TableFields& t = Tables(m);
  int n = m.regs.cur_area;
  Status s = t.areas().Use(n, m.regs.file_name, "");
  t.Refresh(n);
  if (!s.ok()) {
    if (error_box) m.FileErrorBox(s.code(), m.regs.file_name);
    Raise(s.code());
  }
  return kContinue;
}

int Use(Machine& m) { return Open(m, false); }
int UseOpen(Machine& m) { return Open(m, true); }

// Takes the area to its first record once the table is open.
int CompleteUse(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea* a = t.areas().area(m.regs.cur_area);
  if (a == nullptr) return kContinue;
  Status s = t.areas().GoTop(*a);
  if (s.code() == kErrIndexFault) Raise(kErrFirstRecordFault);
  if (s.code() == err::kFileNotFound) {
    (void)t.areas().Close(m.regs.cur_area);
    t.Refresh(m.regs.cur_area);
    Raise(err::kFileNotFound);
  }
  return kContinue;  // any other failure leaves the area at end of file
}

int UseClose(Machine& m) {
  TableFields& t = Tables(m);
  Status s = t.areas().Close(m.regs.cur_area);
  t.Refresh(m.regs.cur_area);
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

int Select(Machine& m) {
  SelectArea(m, m.regs.other_area);
  return kContinue;
}

int Go(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  Status s;
  switch (m.regs.stmt_mode) {
    case kGoTop:
      s = t.areas().GoTop(a);
      break;
    case kGoBottom:
      s = t.areas().GoBottom(a);
      break;
    case kGoReread:
      if (a.table.append_pending()) {
        s = a.table.AppendCancel();
        if (s.ok()) s = t.areas().GoBottom(a);
      } else {
        s = t.areas().GoRecord(a, a.table.record_number());
      }
      break;
    default: {
      std::int32_t n = m.regs.stmt_count;
      if (n < 1 || static_cast<std::uint32_t>(n) > a.table.record_count()) {
        Raise(err::kFileNotFound);
      }
      s = t.areas().GoRecord(a, static_cast<std::uint32_t>(n));
      break;
    }
  }
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

int Skip(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  Status s = t.areas().Skip(a, m.regs.stmt_count);
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

int CloseDatabases(Machine& m) {
  TableFields& t = Tables(m);
  Status s = t.areas().CloseAll();
  for (int n = 0; n < db::kProgramAreas; ++n) t.Refresh(n);
  m.regs.selected_area = m.regs.cur_area = 0;
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {10, CompleteUse}, {27, Use},  {41, Skip}, {44, UseClose},
    {51, Select},      {86, UseOpen}, {89, Go}, {90, CloseDatabases},
};

}  // namespace

void SelectArea(Machine& m, int n) {
  Tables(m).ForgetCachedSymbols();
  if (n < 0 || n >= db::kProgramAreas || n == db::kMemvarArea) {
    m.regs.selected_area = m.regs.cur_area = kFailedSelectArea;
    Raise(err::kBadWorkArea);
  }
  m.regs.selected_area = m.regs.cur_area = n;
}

std::span<const CommandRow> TableCommands() { return kRows; }

}  // namespace kr::interp

#include "functions/database_functions.h"

#include <cctype>
#include <cstring>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "db/work_areas.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "interp/table_statements.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

// Areas RECCOUNT, RECSIZE, EOF and BOF can name: 1-10, anything else area 1.
constexpr int kShortAreaRange = 10;
// Areas RECNO can name: 1-25, anything else the current area.
constexpr int kRecnoAreaRange = 25;
constexpr int kErrNotCharacterField = 93;

db::WorkAreas& Areas(Machine& m) { return interp::Tables(m).areas(); }

// Counts that fit travel as Integers, larger ones as Numerics.
void GiveCount(Machine& m, std::int64_t n) {
  if (n >= -32768 && n <= 32767) {
    m.stack.PushInteger(static_cast<std::int16_t>(n));
  } else {
    m.stack.PushNumeric(static_cast<double>(n));
  }
}

// The area argument (from 1) of RECCOUNT, RECSIZE, EOF and BOF, as an area
// number from 0: a number that is not a whole Integer or Numeric raises 3.
int TakeShortArea(Machine& m, const Args& args) {
  if (args.count < 1) return m.regs.cur_area;
  Tag tag = m.stack.PeekTag();
  if (tag != Tag::kInteger && tag != Tag::kNumeric) Raise(err::kNotANumber);
  int n = m.stack.PopInteger();
  return n >= 1 && n <= kShortAreaRange ? n - 1 : 0;
}

void Recno(Machine& m, const Args& args) {
  int n = m.regs.cur_area;
  if (args.count >= 1) {
    int given = m.stack.PopInteger();
    if (given >= 1 && given <= kRecnoAreaRange) n = given - 1;
  }
  db::WorkArea& a = interp::OpenArea(m, n);
  const db::DbfTable& t = a.table;
  GiveCount(m, t.append_pending() ? std::int64_t{t.record_count()} + 1 : t.record_number());
}

void RecCount(Machine& m, const Args& args) {
  db::WorkArea& a = interp::OpenArea(m, TakeShortArea(m, args));
  const db::DbfTable& t = a.table;
  GiveCount(m, std::int64_t{t.record_count()} + (t.append_pending() ? 1 : 0));
}

void RecSize(Machine& m, const Args& args) {
  db::WorkArea& a = interp::OpenArea(m, TakeShortArea(m, args));
  GiveCount(m, std::int64_t{a.table.data_length()} + 1);
}

void EndFlag(Machine& m, const Args& args, bool eof) {
  db::WorkArea* a = Areas(m).area(TakeShortArea(m, args));
  bool at = a == nullptr || (eof ? a->table.at_eof() : a->table.at_bof());
  m.stack.PushLogical(at ? 1 : 0);
}
// UPDATED([n]): with n 1-26 that area (another number: the current one),
// whether its record has changes not yet written (.F. without a table);
// without n, whether the last READ changed data (none has run yet: .F.).
void Updated(Machine& m, const Args& args) {
  if (args.count < 1) return m.stack.PushLogical(m.read_updated ? 1 : 0);
  std::int32_t n = interp::TakeLong(m);
  int area = n >= 1 && n <= db::kProgramAreas ? n - 1 : m.regs.cur_area;
  db::WorkArea* a = Areas(m).area(area);
  m.stack.PushLogical(a != nullptr && a->table.dirty() != 0 ? 1 : 0);
}

void Eof(Machine& m, const Args& args) { EndFlag(m, args, true); }
void Bof(Machine& m, const Args& args) { EndFlag(m, args, false); }

void Deleted(Machine& m, const Args&) {
  m.stack.PushLogical(interp::OpenArea(m, m.regs.cur_area).table.deleted() ? 1 : 0);
}

void Found(Machine& m, const Args&) {
  m.stack.PushLogical(interp::OpenArea(m, m.regs.cur_area).found ? 1 : 0);
}

void FileNameOf(Machine& m, int n) {
  db::WorkArea* a = Areas(m).area(n);
  interp::GiveText(m, a == nullptr ? std::string_view() : a->table.file_name());
}
void Dbf(Machine& m, const Args&) { FileNameOf(m, m.regs.cur_area); }
void SelFile(Machine& m, const Args&) { FileNameOf(m, m.regs.selected_area); }

void FieldCount(Machine& m, const Args&) {
  db::WorkArea* a = Areas(m).area(m.regs.cur_area);
  GiveCount(m, a == nullptr ? 0 : static_cast<std::int64_t>(a->table.fields().size()));
}

void FieldName(Machine& m, const Args&) {
  std::int32_t n = interp::TakeLong(m);
  db::WorkArea* a = Areas(m).area(m.regs.cur_area);
  if (a == nullptr || n < 1 || static_cast<std::size_t>(n) > a->table.fields().size()) {
    return interp::GiveText(m, "");
  }
  interp::GiveText(m, a->table.fields()[static_cast<std::size_t>(n - 1)].name);
}

void LastUpdate(Machine& m, const Args&) {
  db::WorkArea* a = Areas(m).area(m.regs.cur_area);
  if (a == nullptr) return m.stack.PushDate(0);
  const db::DbfHeader& h = a->table.header();
  m.stack.PushDate(DayNumber(1900 + h.year, h.month, h.day).value_or(0));
}

void Used(Machine& m, const Args& args) {
  int n = m.regs.cur_area;
  if (args.count >= 1) {
    int given = m.stack.PopInteger();
    n = given >= 1 && given <= db::kAreaSlots ? given - 1 : 0;
  }
  m.stack.PushLogical(Areas(m).area(n) != nullptr ? 1 : 0);
}

// The current area plus one, taken before a given area from 1 to 26 is
// selected (any other number selects the current area again).
void Select(Machine& m, const Args& args) {
  int before = m.regs.cur_area + 1;
  if (args.count >= 1) {
    int given = m.stack.PopInteger();
    interp::SelectArea(m, given >= 1 && given <= db::kProgramAreas ? given - 1 : m.regs.cur_area);
  }
  m.stack.PushInteger(static_cast<std::int16_t>(before));
}

// Binary search over records in ascending order of a character field; the
// starting record is restored. The area counts from 0: outside 0-25 or 12
// raises 104.
void BinarySearch(Machine& m, const Args& args) {
  if (args.count < 2) Raise(err::kNotALogicalOperand);
  int n = m.regs.cur_area;
  if (args.count >= 3) {
    n = m.stack.PopInteger();
    if (n < 0 || n >= db::kProgramAreas || n == db::kMemvarArea) Raise(err::kNotALogicalOperand);
  }
  std::string text(interp::TakeText(m));
  std::string field(interp::TakeText(m));
  db::WorkAreas& areas = Areas(m);
  db::WorkArea& a = interp::OpenArea(m, n);
  for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int i = a.table.FieldIndex(field.substr(0, field.find_last_not_of(' ') + 1));
  if (i < 0 || a.table.fields()[static_cast<std::size_t>(i)].type != static_cast<int>(Tag::kCharacter)) {
    Raise(kErrNotCharacterField);
  }
  std::size_t length = text.size();
  if (length > a.table.fields()[static_cast<std::size_t>(i)].width) return m.stack.PushInteger(0);
  std::uint32_t start = a.table.at_eof() || a.table.at_bof() ? 0 : a.table.record_number();
  std::uint32_t lo = 1, hi = a.table.record_count() + 1, found = 0;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    Status s = areas.GoRecord(a, mid);
    if (!s.ok()) Raise(s.code());
    int c = std::memcmp(text.data(), a.table.FieldBytes(i).data(), length);
    if (c < 0) {
      hi = mid;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      found = mid;
      break;
    }
  }
  if (start != 0) (void)areas.GoRecord(a, start);
  GiveCount(m, found);
}

constexpr interp::FunctionRow kRows[] = {
    {21, FieldName}, {39, Dbf},      {58, Eof},     {59, Bof},           {60, Deleted},
    {107, Updated}, {78, Found},     {85, Recno},    {98, Select},  {99, FieldCount},    {105, RecCount},
    {106, RecSize},  {152, LastUpdate}, {157, SelFile}, {197, BinarySearch}, {240, Used},
};

}  // namespace

std::span<const interp::FunctionRow> DatabaseFunctions() { return kRows; }

}  // namespace kr::functions

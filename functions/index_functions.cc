#include "functions/index_functions.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/work_areas.h"
#include "interp/index_statements.h"
#include "interp/machine.h"
#include "interp/settings.h"
#include "interp/table_fields.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

db::WorkArea* CurrentArea(Machine& m) { return interp::Tables(m).areas().area(m.regs.cur_area); }

// The index at list position n (from 1; 0 the master), or null.
const db::AreaIndex* IndexAt(Machine& m, std::int32_t n) {
  const db::WorkArea* a = CurrentArea(m);
  if (a == nullptr) return nullptr;
  if (n == 0) n = 1;
  if (n < 1 || static_cast<std::size_t>(n) > a->indexes.size()) return nullptr;
  return a->indexes[static_cast<std::size_t>(n - 1)].get();
}

// NDX(n): the file name of the n-th open index, "" when there is none.
void Ndx(Machine& m, const Args&) {
  std::int32_t n = interp::TakeLong(m);
  const db::AreaIndex* index = n >= 1 ? IndexAt(m, n) : nullptr;
  interp::GiveText(m, index != nullptr ? index->file_name : "");
}

// INDEXKEY(n): the key text of the n-th open index (0 the master).
void IndexKey(Machine& m, const Args&) {
  const db::AreaIndex* index = IndexAt(m, interp::TakeLong(m));
  interp::GiveText(m, index != nullptr ? index->key_text : "");
}

// INDEXORD(): the master's number, 0 without indexes.
void IndexOrd(Machine& m, const Args&) {
  const db::AreaIndex* index = IndexAt(m, 1);
  m.stack.PushNumeric(index != nullptr ? index->order : 0);
}

void IndexExt(Machine& m, const Args&) { interp::GiveText(m, "NDX"); }

// SEEK(value [, area]): the value sought in the master index of the area
// (1-26; another number, or none, the current area), giving FOUND().
void Seek(Machine& m, const Args& args) {
  int n = m.regs.cur_area;
  if (args.count >= 2) {
    std::int32_t given = interp::TakeLong(m);
    if (given >= 1 && given <= db::kProgramAreas) n = given - 1;
  }
  Value v = m.stack.Pop();
  db::WorkArea& a = interp::OpenArea(m, n);
  Result<bool> found = interp::Tables(m).areas().Seek(a, interp::SeekValueOf(v),
                                                      m.settings[interp::kSoftSeekSetting] != 0,
                                                      m.settings[interp::kExact] != 0);
  if (!found.ok() && found.status().code() != err::kEndOfFile) Raise(found.status().code());
  m.stack.PushLogical(a.found ? 1 : 0);
}

constexpr interp::FunctionRow kRows[] = {
    {40, Ndx}, {202, Seek}, {218, IndexExt}, {219, IndexKey}, {220, IndexOrd},
};

}  // namespace

std::span<const interp::FunctionRow> IndexFunctions() { return kRows; }

}  // namespace kr::functions

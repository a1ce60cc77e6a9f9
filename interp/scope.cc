#include "interp/scope.h"

#include <functional>

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

int Code(const Status& s) { return s.ok() ? 0 : s.code(); }

// 0 when a record of the set is current, 39 when the WHILE condition ends
// the set, 1 when this record is passed over, 5 for a condition without a
// logical value.
int Check(Machine& m, db::WorkArea& a) {
  const Registers& r = m.regs;
  if (a.table.deleted() && Tables(m).areas().hide_deleted()) return 1;
  if (r.scope_kind == kScopeWhile && r.while_cond != nullptr) {
    int w = EvaluateCondition(m, r.while_cond);
    if (w < 0) return err::kNotALogical;
    if (w == 0) return err::kEndOfFile;
  }
  if (r.for_cond == nullptr) return 0;
  int f = EvaluateCondition(m, r.for_cond);
  if (f < 0) return err::kNotALogical;
  return f ? 0 : 1;
}

}  // namespace

int EvaluateCondition(Machine& m, const std::uint16_t* block) {
  // A block of the loaded code, or a copy kept elsewhere (a stored LOCATE).
  // Compared through std::less: the copy is not part of the code's array.
  std::less<const std::uint16_t*> before;
  bool loaded = !before(block, m.code_base()) && before(block, m.code_end());
  Value v = loaded ? m.EvaluateBlock(block, true)
                   : m.EvaluateStoredBlock({block, static_cast<std::size_t>(block[1]) + 2}, true);
  if (v.tag != Tag::kLogical) return -1;
  return v.word != 0 ? 1 : 0;
}

int ScopeFirst(Machine& m, db::WorkArea& a) {
  db::WorkAreas& areas = Tables(m).areas();
  Registers& r = m.regs;
  r.scope_done = 0;
  if (r.scope_kind == kScopeAll) {
    int s = Code(areas.GoTop(a));
    if (s != 0 && s != err::kEndOfFile && s != err::kBeginningOfFile) return s;
  } else if (r.scope_kind == kScopeRecord) {
    std::uint32_t n = r.scope_count < 0 ? 0 : static_cast<std::uint32_t>(r.scope_count);
    int s = Code(areas.GoRecord(a, n));
    if (s != 0 && s != err::kEndOfFile && s != err::kBeginningOfFile) return s;
  }
  if (a.table.at_eof() || a.table.at_bof()) return err::kEndOfFile;
  // Deliberately differs from a plain count-down: NEXT 0 (or a negative
  // count) is an empty set, not the current record.
  if (r.scope_kind == kScopeNext && r.scope_count < 1) return err::kEndOfFile;
  int c = Check(m, a);
  if (c != 1) return c;
  return ScopeNext(m, a);
}

int ScopeNext(Machine& m, db::WorkArea& a) {
  db::WorkAreas& areas = Tables(m).areas();
  Registers& r = m.regs;
  for (;;) {
    switch (r.scope_kind) {
      case kScopeAll:
      case kScopeRest:
      case kScopeWhile: {
        int s = Code(areas.Skip(a, 1));
        if (s != 0) return s;
        break;
      }
      case kScopeNext: {
        if (r.scope_count <= 1) return err::kEndOfFile;
        int s = Code(areas.Skip(a, 1));
        --r.scope_count;
        ++r.scope_done;
        if (s != 0) return s;
        break;
      }
      default:  // RECORD and the current record only
        return err::kEndOfFile;
    }
    int c = Check(m, a);
    if (c != 1) return c;
  }
}

ScopeGuard::~ScopeGuard() { m_.ResetScope(); }

void RaiseScopeResult(int result) {
  if (result != 0 && result != err::kEndOfFile) Raise(result);
}

}  // namespace kr::interp

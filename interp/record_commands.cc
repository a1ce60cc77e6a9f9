#include "interp/record_commands.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/record_statistics.h"
#include "interp/scope.h"
#include "interp/table_fields.h"
#include "interp/variable_access.h"
#include "memvars/assign.h"

namespace kr::interp {
namespace {

constexpr int kErrNoLocate = 71;
constexpr int kErrReplaceType = 75;  // a value no target can take
constexpr int kErrCodeTooLong = 118;
// The FOR and WHILE blocks of a stored LOCATE condition, together.
constexpr std::size_t kMaxLocateWords = 100;
constexpr int kCountReadAhead = db::kModeReadAhead | db::kModeWrite;

// ---- LOCATE and CONTINUE ----

std::vector<std::uint16_t> CopyBlock(const std::uint16_t* block) {
  if (block == nullptr) return {};
  return {block, block + 2 + block[1]};
}

const std::uint16_t* BlockOrNull(const std::vector<std::uint16_t>& block) {
  return block.empty() ? nullptr : block.data();
}

// Runs the search of the area's stored condition from the current record:
// the first record of its set (LOCATE) or the next one (CONTINUE). The NEXT
// count left goes back into the stored condition; FOUND() tells whether a
// record was found. REQUIRES: a.locate holds a condition.
void Search(Machine& m, db::WorkArea& a, bool first) {
  ScopeGuard guard(m);
  // The blocks run from copies of their own: a condition that calls a
  // procedure may replace the stored condition with a LOCATE of its own.
  db::LocateCondition c = *a.locate;
  Registers& r = m.regs;
  r.scope_kind = static_cast<std::int16_t>(c.kind);
  r.scope_count = c.count;
  r.for_cond = BlockOrNull(c.for_block);
  r.while_cond = BlockOrNull(c.while_block);
  a.found = false;
  int result;
  {
    // A search over ALL reads the table ahead, as COUNT does.
    ReadAheadPass fast(m, a, kCountReadAhead);
    result = first ? ScopeFirst(m, a) : ScopeNext(m, a);
  }
  if (a.locate) a.locate->count = r.scope_count;
  a.found = result == 0;
  RaiseScopeResult(result);
}

// LOCATE: keeps the scope and the FOR and WHILE blocks as the area's stored
// condition (without a scope: ALL) and finds the first record of the set.
int Locate(Machine& m) {
  ScopeGuard guard(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  const Registers& r = m.regs;
  db::LocateCondition c;
  c.kind = r.scope_kind == kScopeNone ? kScopeAll : r.scope_kind;
  c.count = r.scope_count;
  c.for_block = CopyBlock(r.for_cond);
  if (c.kind == kScopeWhile) c.while_block = CopyBlock(r.while_cond);
  if (c.for_block.size() + c.while_block.size() > kMaxLocateWords) {
    a.locate.reset();  // the earlier search is not resumed either
    a.found = false;
    Raise(kErrCodeTooLong);
  }
  a.locate = std::move(c);
  Search(m, a, true);
  return kContinue;
}

// CONTINUE: the next record of the stored condition's set; 71 when the area
// has none.
int Continue(Machine& m) {
  ScopeGuard guard(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  if (!a.locate) Raise(kErrNoLocate);
  Search(m, a, false);
  return kContinue;
}

// ---- REPLACE ----

bool IsTag(int type, Tag t) { return type == static_cast<int>(t); }

// The value of a pair's block, made fit for its target: a memo field takes
// text only (97); a picture field text or, once pictures exist, a picture;
// elsewhere an Integer becomes Numeric and a Memo value its text, and types
// that hold no storable value raise 75.
Value FitValue(Value v, const FieldEntry& target) {
  bool text = v.tag == Tag::kCharacter || v.tag == Tag::kMemo;
  if (!target.is_memvar() && IsTag(target.type, Tag::kMemo)) {
    if (!text) Raise(err::kMemoInvalid);
    return v;
  }
  if (!target.is_memvar() && IsTag(target.type, Tag::kPicture)) {
    if (v.tag == Tag::kPicture) Raise(err::kNotAvailable);  // pictures come later
    if (!text) Raise(err::kMemoInvalid);
    return v;
  }
  switch (v.tag) {
    case Tag::kInteger:
      return NumericValue(v.word);
    case Tag::kMemo:
      v.tag = Tag::kCharacter;
      return v;
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kNumeric:
    case Tag::kCharacter:
      return v;
    case Tag::kPicture:
      Raise(err::kNotAvailable);  // pictures come later
    default:
      Raise(kErrReplaceType);
  }
}


// REPLACE: the pairs' values into their fields, for each record of the scope
// (without one: the current record). The alternate form assigns once, with
// no scope; a target at either end of its table is left alone. The changed
// record reaches the file when it is committed (the next move or the close).
int Replace(Machine& m) {
  ScopeGuard guard(m);
  ReplacePairsGuard pairs(m);
  if (m.regs.stmt_flags != 0) {
    // Input fields that show a target are refreshed here once they exist.
    AssignReplacePairs(m);
    return kContinue;
  }
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  // Index bookkeeping goes here: mark the indexes whose keys use a replaced field.
  int result = ScopeFirst(m, a);
  while (result == 0) {
    AssignReplacePairs(m);
    result = ScopeNext(m, a);
  }
  RaiseScopeResult(result);
  return kContinue;
}

// ---- DELETE and RECALL ----

// While alive, SET DELETED is off (when `force`), so that RECALL reaches the
// deleted records; the setting comes back also when the command raises.
class DeletedShown {
 public:
  DeletedShown(Machine& m, bool force) : m_(m), saved_(m.settings[kDeleted]), force_(force) {
    if (!force_) return;
    m_.settings[kDeleted] = 0;
    Tables(m_).areas().set_hide_deleted(false);
  }
  ~DeletedShown() {
    if (!force_) return;
    m_.settings[kDeleted] = saved_;
    if (m_.tables != nullptr) m_.tables->areas().set_hide_deleted(saved_ != 0);
  }
  DeletedShown(const DeletedShown&) = delete;
  DeletedShown& operator=(const DeletedShown&) = delete;

 private:
  Machine& m_;
  std::int16_t saved_;
  bool force_;
};

// DELETE (stmtMode 0) marks, RECALL unmarks the records of the scope
// (without one: the current record). The marks reach the file at commit.
int DeleteRecall(Machine& m) {
  ScopeGuard guard(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  bool recall = m.regs.stmt_mode != 0;
  DeletedShown shown(m, recall);
  int result = ScopeFirst(m, a);
  while (result == 0) {
    if (recall) {
      a.table.Recall();
    } else {
      a.table.Delete();
    }
    result = ScopeNext(m, a);
  }
  RaiseScopeResult(result);
  return kContinue;
}

// ---- COUNT ----

// COUNT: the records of the scope (without one: ALL) into the first target
// as a Numeric.
int Count(Machine& m) {
  ScopeGuard guard(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  if (m.regs.scope_kind == kScopeNone) m.regs.scope_kind = kScopeAll;
  double n = 0;
  {
    ReadAheadPass fast(m, a, kCountReadAhead);
    int result = ScopeFirst(m, a);
    while (result == 0) {
      ++n;
      result = ScopeNext(m, a);
    }
    RaiseScopeResult(result);
  }
  // Taken after the pass: a condition may have released the variable.
  std::vector<FieldEntry*> targets = TargetsOf(m);
  if (!targets.empty()) StoreNumeric(m, targets[0], n, 0);
  return kContinue;
}

int Sum(Machine& m) { return RecordStatistics(m, StatisticsForm::kSum); }
int Average(Machine& m) { return RecordStatistics(m, StatisticsForm::kAverage); }
int Statistics(Machine& m) { return RecordStatistics(m, StatisticsForm::kFull); }
int Deviation(Machine& m) { return RecordStatistics(m, StatisticsForm::kDeviation); }

constexpr CommandRow kRows[] = {
    {3, Average},        // AVERAGE expressions TO targets over the scope (ALL)
    {16, Statistics},    // sum, average, minimum, maximum, deviation of each expression
    {24, Continue},      // the next record of the area's stored LOCATE condition
    {29, Locate},        // keep scope and conditions in the area; find the first record
    {30, Replace},       // the replacement pairs over the scope (current record)
    {35, Deviation},     // the standard deviation of each expression
    {43, Sum},           // SUM expressions TO targets over the scope (ALL)
    {60, DeleteRecall},  // DELETE (stmtMode 0) or RECALL over the scope (current record)
    {81, Count},         // COUNT TO the first target over the scope (ALL)
};

}  // namespace

// Assigns each pair's value to its target in turn, so that a later value
// sees the earlier fields changed. Read by index from the machine's list:
// a block may release a target, which takes its pair out of the list. A
// field whose area is at either end has no record to take the value (39):
// that pair is passed over.
void AssignReplacePairs(Machine& m) {
  for (std::size_t i = 0; i < m.replace_pairs.size(); ++i) {
    ReplacePair p = m.replace_pairs[i];
    if (m.vars.Follow(p.target) == nullptr) Raise(err::kVariableNotFound);
    Value value = m.EvaluateBlock(p.block, true);
    // The value's code may have released the target or dropped its table's
    // fields (their pairs leave the list): the target is looked at again.
    if (i >= m.replace_pairs.size() || m.replace_pairs[i].target != p.target ||
        m.replace_pairs[i].block != p.block)
      Raise(err::kVariableNotFound);
    FieldEntry* target = m.vars.Follow(p.target);
    if (target == nullptr) Raise(err::kVariableNotFound);
    Value v = FitValue(std::move(value), *target);
    Status s = memvars::Assign(m.vars, *target, v, memvars::ValueLength(v), AssignContextOf(m));
    if (s.code() != err::kEndOfFile) RaiseIfError(s);
  }
}

ReplacePairsGuard::~ReplacePairsGuard() { m_.replace_pairs.clear(); }

std::span<const CommandRow> RecordCommands() { return kRows; }

}  // namespace kr::interp

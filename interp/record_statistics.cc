// The record statistics: per expression the sum, the average, the minimum,
// the maximum and the population standard deviation over the records of the
// scope. The deviation takes a second pass from the first record of the set,
// once the average is known, so that whole-number data gives exact results.
#include "interp/record_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "db/dbf_table.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/scope.h"
#include "interp/table_fields.h"
#include "interp/variable_access.h"
#include "memvars/assign.h"

namespace kr::interp {
namespace {

constexpr int kErrNotNumeric = 113;
constexpr std::size_t kMaxExpressions = 8;
constexpr int kStatisticsReadAhead = db::kModeReadAhead | db::kModeWrite | db::kModeRead;

struct Totals {
  double sum = 0;
  double average = 0;
  double minimum = 0;
  double maximum = 0;
  double deviation = 0;  // the sum of squared distances from the average, then the deviation
};

// The value of an expression as a real; Integer and Numeric are numbers,
// anything else raises 113.
double NumberOf(Machine& m, const std::uint16_t* block) {
  Value v = m.EvaluateBlock(block, true);
  if (v.tag == Tag::kNumeric) return v.number;
  if (v.tag == Tag::kInteger) return v.word;
  Raise(kErrNotNumeric);
}

bool NeedsDeviation(StatisticsForm form) {
  return form == StatisticsForm::kFull || form == StatisticsForm::kDeviation;
}

// The first pass: count, sums, and the extremes from the first record on.
int FirstPass(Machine& m, db::WorkArea& a, int result,
              const std::vector<const std::uint16_t*>& exprs, std::vector<Totals>& totals,
              std::uint32_t& count) {
  while (result == 0) {
    ++count;
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      double x = NumberOf(m, exprs[i]);
      Totals& t = totals[i];
      t.sum += x;
      if (count == 1 || x < t.minimum) t.minimum = x;
      if (count == 1 || x > t.maximum) t.maximum = x;
    }
    result = ScopeNext(m, a);
  }
  return result;
}

// The second pass from the first record of the set: the squared distances
// from each average.
int SecondPass(Machine& m, db::WorkArea& a, const std::vector<const std::uint16_t*>& exprs,
               std::vector<Totals>& totals) {
  int result = 0;
  while (result == 0 && !a.table.at_eof()) {
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      double d = totals[i].average - NumberOf(m, exprs[i]);
      totals[i].deviation += d * d;
    }
    result = ScopeNext(m, a);
  }
  return result;
}

// The results in target order, expression by expression.
std::vector<double> Results(StatisticsForm form, const std::vector<Totals>& totals) {
  std::vector<double> out;
  for (const Totals& t : totals) {
    switch (form) {
      case StatisticsForm::kSum:
        out.push_back(t.sum);
        break;
      case StatisticsForm::kAverage:
        out.push_back(t.average);
        break;
      case StatisticsForm::kFull:
        out.insert(out.end(), {t.sum, t.average, t.minimum, t.maximum, t.deviation});
        break;
      case StatisticsForm::kDeviation:
        out.push_back(t.deviation);
        break;
    }
  }
  return out;
}

}  // namespace

ReadAheadPass::ReadAheadPass(Machine& m, db::WorkArea& a, int flags) : m_(m), area_(a.number) {
  // No index is open yet, so a pass over ALL reads the table in file order.
  if (m.regs.scope_kind != kScopeAll || !a.table.is_open()) return;
  if (m.files.SetMode(a.table.slot(), flags) == 0) slot_ = a.table.slot();
}

ReadAheadPass::~ReadAheadPass() {
  if (slot_ < 0 || m_.tables == nullptr) return;
  // Only the same table: a condition may have closed the area meanwhile.
  db::WorkArea* a = m_.tables->areas().area(area_);
  if (a != nullptr && a->table.slot() == slot_)
    (void)m_.files.SetMode(slot_, db::kDefaultOpenFlags);
}

std::vector<FieldEntry*> TargetsOf(const Machine& m) {
  std::vector<FieldEntry*> out;
  for (void* p : m.regs.target_list) {
    if (p == nullptr) break;
    out.push_back(static_cast<FieldEntry*>(p));
  }
  return out;
}

void StoreNumeric(Machine& m, FieldEntry* d, double x, int decimals) {
  FieldEntry* t = m.vars.Follow(d);
  if (t == nullptr) Raise(err::kVariableNotFound);
  Value v = NumericValue(x);
  if (t->is_memvar())
    RaiseIfError(memvars::SetType(m.vars, *t, static_cast<int>(Tag::kNumeric), 0, decimals));
  if (t->is_memvar() && !t->element) {
    RaiseIfError(memvars::StoreValue(m.vars, *t, v, decimals));
    return;
  }
  RaiseIfError(memvars::Assign(m.vars, *t, v, memvars::ValueLength(v), AssignContextOf(m)));
}

int RecordStatistics(Machine& m, StatisticsForm form) {
  ScopeGuard guard(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  if (m.regs.scope_kind == kScopeNone) m.regs.scope_kind = kScopeAll;
  // Copied: a condition may run a statement that empties the machine's lists.
  std::vector<const std::uint16_t*> exprs = m.expr_list;
  exprs.resize(std::min({kMaxExpressions, exprs.size(), TargetsOf(m).size()}));
  std::vector<Totals> totals(exprs.size());
  std::uint32_t count = 0;
  {
    ReadAheadPass fast(m, a, kStatisticsReadAhead);
    int result = ScopeFirst(m, a);
    std::uint32_t first = a.table.record_number();
    std::int32_t next_left = m.regs.scope_count;
    RaiseScopeResult(FirstPass(m, a, result, exprs, totals, count));
    if (count > 0 && form != StatisticsForm::kSum) {
      for (Totals& t : totals) t.average = t.sum / count;
    }
    if (count > 0 && NeedsDeviation(form)) {
      Status s = Tables(m).areas().GoRecord(a, first);
      if (!s.ok()) Raise(s.code());
      m.regs.scope_count = next_left;
      RaiseScopeResult(SecondPass(m, a, exprs, totals));
      for (Totals& t : totals) t.deviation = std::sqrt(t.deviation / count);
    }
    if (fast.on()) {
      Status s = Tables(m).areas().EnterEof(a);
      if (!s.ok() && s.code() != err::kEndOfFile) Raise(s.code());
    }
  }
  // Stored only now, so a failing pass leaves every target as it was; the
  // target list is read afresh, since a condition may have released one.
  std::vector<double> results = Results(form, totals);
  std::vector<FieldEntry*> targets = TargetsOf(m);
  std::size_t n = std::min(results.size(), targets.size());
  for (std::size_t i = 0; i < n; ++i)
    StoreNumeric(m, targets[i], results[i], m.settings[kDecimals]);
  return kContinue;
}

}  // namespace kr::interp

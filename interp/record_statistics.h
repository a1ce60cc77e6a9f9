// What the counting commands share: the record statistics themselves, the
// read-ahead switch of a pass over a whole table, and the store of a
// Numeric result into a target. Private to the record commands.
#ifndef KR_INTERP_RECORD_STATISTICS_H_
#define KR_INTERP_RECORD_STATISTICS_H_

#include <cstdint>
#include <vector>

#include "core/field_entry.h"
#include "db/work_areas.h"

namespace kr::interp {

class Machine;

// The forms of the record statistics and what each stores per expression.
enum class StatisticsForm {
  kSum = 0,       // the sum
  kAverage = 1,   // the average
  kFull = 2,      // sum, average, minimum, maximum, standard deviation
  kDeviation = 3  // the (population) standard deviation
};

// Runs the record statistics over the scope of the current area: the
// expressions of the machine's expression list, the targets of the target
// list. Raises 11 without a table, 113 for a value that is not a number.
int RecordStatistics(Machine& m, StatisticsForm form);

// While alive, a pass over ALL reads the table's slot through a read-ahead
// buffer; the slot goes back to the default open flags afterwards, also
// when the pass raises.
class ReadAheadPass {
 public:
  ReadAheadPass(Machine& m, db::WorkArea& a, int flags);
  ~ReadAheadPass();
  ReadAheadPass(const ReadAheadPass&) = delete;
  ReadAheadPass& operator=(const ReadAheadPass&) = delete;
  bool on() const { return slot_ >= 0; }

 private:
  Machine& m_;
  int area_;
  int slot_ = -1;  // the switched slot; -1 when the pass is not switched
};

// The descriptors of the target list up to its null terminator.
std::vector<FieldEntry*> TargetsOf(const Machine& m);

// Stores x into target d as a Numeric (Pointers followed): a memory variable
// becomes a Numeric of width 17 with `decimals`; a table field or an array
// element takes it by assignment. Raises the store's error.
void StoreNumeric(Machine& m, FieldEntry* d, double x, int decimals);

}  // namespace kr::interp

#endif  // KR_INTERP_RECORD_STATISTICS_H_

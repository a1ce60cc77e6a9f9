// The record commands that walk a scope: LOCATE and CONTINUE, REPLACE,
// DELETE and RECALL, COUNT, and the record statistics (SUM, AVERAGE, the
// full statistics and the standard deviation). Each one resets the scope
// when it ends, also when it raises, and raises every scope result other
// than 0 and 39.
#ifndef KR_INTERP_RECORD_COMMANDS_H_
#define KR_INTERP_RECORD_COMMANDS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> RecordCommands();

// The pairs of REPLACE and UPDATE (op 565) assigned in statement order, so
// that a later value sees the earlier fields changed; each value is made
// fit for its target (a memo field takes text only: 97; an Integer becomes
// Numeric; types that hold no storable value: 75). A block may release a
// target, which takes its pair out of the list: the target is looked at
// again after its value (2). A field whose area is at either end is passed
// over.
void AssignReplacePairs(Machine& m);

// Empties the pair list when the statement ends, also when it raises.
class ReplacePairsGuard {
 public:
  explicit ReplacePairsGuard(Machine& m) : m_(m) {}
  ~ReplacePairsGuard();
  ReplacePairsGuard(const ReplacePairsGuard&) = delete;
  ReplacePairsGuard& operator=(const ReplacePairsGuard&) = delete;

 private:
  Machine& m_;
};

}  // namespace kr::interp

#endif  // KR_INTERP_RECORD_COMMANDS_H_

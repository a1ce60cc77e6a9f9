// The scope of a record command: the set of records chosen by ALL, NEXT n,
// RECORD n, REST or WHILE and a FOR condition, walked in the area's order.
// The clause ops fill the scope registers; a command positions with
// ScopeFirst, processes the record while the result is 0 and moves with
// ScopeNext. Results: 0 a record of the set is current, 39 the set is
// exhausted (no error), 40 before the start, 5 a condition gave no logical,
// or another error number from the move.
#ifndef KR_INTERP_SCOPE_H_
#define KR_INTERP_SCOPE_H_

#include <cstdint>

#include "db/work_areas.h"

namespace kr::interp {

class Machine;

// The kind numbers are the codes of the clause words.
inline constexpr int kScopeAll = 0;
inline constexpr int kScopeNext = 1;
inline constexpr int kScopeRecord = 4;
inline constexpr int kScopeRest = 5;
inline constexpr int kScopeWhile = 15;

int ScopeFirst(Machine& m, db::WorkArea& a);
int ScopeNext(Machine& m, db::WorkArea& a);

// Evaluates a condition block (first word 10) on the current record: 1
// true, 0 false, -1 when its value is not a logical. The block may lie in
// the loaded code or be a copy kept elsewhere (its words are block[1] + 2).
// Run-time errors of the block propagate.
int EvaluateCondition(Machine& m, const std::uint16_t* block);

// Resets the scope when it goes out of scope, also when a command raises.
class ScopeGuard {
 public:
  explicit ScopeGuard(Machine& m) : m_(m) {}
  ~ScopeGuard();
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Machine& m_;
};

// Raises a scope result other than 0 and 39 (the set ended normally).
void RaiseScopeResult(int result);

}  // namespace kr::interp

#endif  // KR_INTERP_SCOPE_H_

// The operators of the expression ops: arithmetic with the Integer and
// Numeric rules, comparisons, logic, strings and dates. Each pops its operands
// (right operand on top) and pushes one result.
#ifndef KR_INTERP_EXPRESSIONS_H_
#define KR_INTERP_EXPRESSIONS_H_

#include <string_view>

#include "core/pattern.h"  // PatternMatches, the matcher of op 41

namespace kr::interp {

class Machine;

enum class Arith { kSub, kAdd, kDiv, kMul, kMod, kPow };
// Relations in op order: >, <, >=, <=, =, <>.
enum class Rel { kGt, kLt, kGe, kLe, kEq, kNe };

void ArithOp(Machine& m, Arith op);          // ops 23-26; ops 21, 22 after the date test
void PlusOp(Machine& m, bool strings);       // op 22 (strings false) or 28 (strings true)
void MinusOp(Machine& m, bool strings);      // op 21 or 29
void NegateOp(Machine& m);                   // op 27
void DateAddOp(Machine& m);                  // op 47
void DateSubOp(Machine& m);                  // op 48
void CompareOp(Machine& m, Rel rel);         // ops 31-36: by the right operand's tag
void NumericCompareOp(Machine& m, Rel rel);  // ops 61-66
void DateCompareOp(Machine& m, Rel rel);     // ops 55-60
void StringCompareOp(Machine& m, Rel rel);   // ops 49-54
void LogicOp(Machine& m, int op);            // ops 37 (NOT), 38 (AND), 39 (OR)
void LikeOp(Machine& m);                     // op 41
void ContainsOp(Machine& m);                 // op 42
void ConcatOp(Machine& m, bool trim_left);   // ops 43, 44

// Compares two texts as the string comparison ops do: with exact, texts of
// different lengths are never equal and order byte-wise over their whole
// length (a proper prefix is the smaller); without, at most as many bytes as
// the right text has are compared, so a left text that begins with the right
// one is equal. Returns <0, 0 or >0.
int CompareText(std::string_view left, std::string_view right, bool exact);
bool RelationHolds(Rel rel, int comparison);

}  // namespace kr::interp

#endif  // KR_INTERP_EXPRESSIONS_H_

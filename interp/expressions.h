// The operators of the expression ops: arithmetic with the Integer and
// Numeric rules, comparisons, logic, strings and dates. Each pops its operands
// (right operand on top) and pushes one result.
#ifndef KR_INTERP_EXPRESSIONS_H_
#define KR_INTERP_EXPRESSIONS_H_

#include <cmath>
#include <string_view>

#include "core/eval_stack.h"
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
inline bool RelationHolds(Rel rel, int c) {
  switch (rel) {
    case Rel::kGt:
      return c > 0;
    case Rel::kLt:
      return c < 0;
    case Rel::kGe:
      return c >= 0;
    case Rel::kLe:
      return c <= 0;
    case Rel::kEq:
      return c == 0;
    case Rel::kNe:
      return c != 0;
  }
  return false;
}

// The difference of two numbers as subtraction gives it: equal operands give
// 0, infinities included.
inline double Difference(double a, double b) { return a == b ? 0.0 : a - b; }

// The product of two Integers as multiplication gives it: true with an
// Integer in *word while it stays one (factors within 177 of 0, or a
// product within 32000), false with the Numeric in *number.
inline bool IntegerProduct(int l, int r, std::int16_t* word, double* number) {
  if (l >= -177 && l <= 177 && r >= -177 && r <= 177) {
    *word = static_cast<std::int16_t>(l * r);
    return true;
  }
  double p = static_cast<double>(l) * r;
  if (p > -32000 && p < 32000) {
    *word = static_cast<std::int16_t>(p);
    return true;
  }
  *number = p;
  return false;
}

// The run loop's fast paths for two numbers on top of the stack, with the
// same results as the ops above: false (nothing done) for any other operands.
[[gnu::always_inline]] inline bool FastAddSub(EvalStack& s, bool add) {
  Value* l = s.NumberPair();
  if (l == nullptr) return false;
  if (l[0].tag == Tag::kInteger && l[1].tag == Tag::kInteger) {
    long v = add ? static_cast<long>(l[0].word) + l[1].word : static_cast<long>(l[0].word) - l[1].word;
    if (v >= -32768 && v <= 32767)
      s.ReplacePairInteger(l, static_cast<std::int16_t>(v));
    else
      s.ReplacePairNumeric(l, static_cast<double>(v));
    return true;
  }
  double a = l[0].tag == Tag::kInteger ? l[0].word : l[0].number;
  double b = l[1].tag == Tag::kInteger ? l[1].word : l[1].number;
  s.ReplacePairNumeric(l, add ? a + b : Difference(a, b));
  return true;
}

[[gnu::always_inline]] inline bool FastCompare(EvalStack& s, Rel rel) {
  Value* l = s.NumberPair();
  if (l == nullptr) return false;
  int c;
  if (l[0].tag == Tag::kInteger && l[1].tag == Tag::kInteger) {
    c = (l[0].word > l[1].word) - (l[0].word < l[1].word);
  } else {
    double a = l[0].tag == Tag::kInteger ? l[0].word : l[0].number;
    double b = l[1].tag == Tag::kInteger ? l[1].word : l[1].number;
    if (std::isnan(a) || std::isnan(b)) {  // neither above nor below nor equal
      s.ReplacePairLogical(l, rel == Rel::kNe);
      return true;
    }
    c = (a > b) - (a < b);
  }
  s.ReplacePairLogical(l, RelationHolds(rel, c));
  return true;
}

}  // namespace kr::interp

#endif  // KR_INTERP_EXPRESSIONS_H_

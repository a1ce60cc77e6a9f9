/*
 * Fills and reads the table of handlers that built-in calls are dispatched through, and supplies
 * the shared helpers those handlers use on the machine's evaluation stack. Construction puts a
 * fallback in every slot, and registration then replaces fallbacks with real handlers. A handler
 * takes its arguments from the last to the first and then gives one result, because a push may
 * reuse the slots that popped texts still view.
 */
#include "interp/function_table.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "interp/machine.h"
#include "interp/variable_access.h"

namespace kr::interp {

// Scans the rows in order and compares whole names: for "TRIM" against "RTRIM,TRIM", the first
// piece fails, six characters are removed and the rest matches. Rows without names are skipped, so
// an empty keyword finds nothing. The row's index can differ from its number: "ASC" is row 160 but
// compiles to 90.
const FunctionInfo* FindFunction(std::string_view keyword) {
  for (const FunctionInfo& f : kFunctions) {
    std::string_view rest = f.names;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      if (rest.substr(0, comma) == keyword) return &f;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return nullptr;
}

FunctionTable::FunctionTable() {
  handlers_.fill(&NotRegistered);
  // Must follow the fill, which would otherwise overwrite these entries.
  for (std::uint16_t n : kReservedNumbers) handlers_[n] = &ReservedNumber;
}

void FunctionTable::Register(std::span<const FunctionRow> rows) {
  for (const FunctionRow& row : rows) {
    assert(row.number < kFunctionCount);
    assert(!IsReserved(row.number) && "reserved numbers have no function");
    // The NotRegistered pointer doubles as the mark of a free slot.
    assert(handlers_[row.number] == &NotRegistered && "function registered twice");
    handlers_[row.number] = row.handler;
  }
}

bool FunctionTable::registered(std::uint16_t number) const {
  return handlers_[number] != &NotRegistered && handlers_[number] != &ReservedNumber;
}

const FunctionTable& FunctionTable::Bare() {
  static const FunctionTable table;
  return table;
}

void NotRegistered(Machine& m, const Args& args) {
  int keep = m.stack.depth() - args.count;
  // With three arguments counted but only two values present, keep is -1 and the stack is emptied
  // instead.
  m.stack.Truncate(keep < 0 ? 0 : keep);
  Raise(err::kNotAvailable);
}

void ReservedNumber(Machine& m, const Args& args) {
  m.frontend.WriteConsole("\nOOps, in a no op!!, Line number is " +
                          std::to_string(m.regs.line_number));
  m.frontend.Beep();
  m.frontend.WriteConsole("\nPress any key to continue...");
  m.frontend.WaitKey();
  // Dropping comes before the push so that the depth ends one above the arguments' base, as
  // CallBuiltin checks.
  DropArguments(m, args);
  GiveNeutral(m, ResultClass::kAny);
}

TextPair TakeTwoTexts(Machine& m) {
  std::string_view second = TakeText(m);
  std::string_view first = TakeText(m);
  return {first, second};
}

EvalStack::Number TakeNumber(Machine& m) { return m.stack.PopNumber(); }

std::int32_t TakeLong(Machine& m) {
  EvalStack::Number n = m.stack.PopNumber();
  return n.is_integer ? n.i : DoubleToInt32(n.d);
}

NumberPair TakeTwoNumbers(Machine& m) {
  EvalStack::Number b = m.stack.PopNumber();
  EvalStack::Number a = m.stack.PopNumber();
  // One non-integer operand clears the flag: 2 and 1.5 are then read as 2.0 and 1.5.
  return {a.is_integer && b.is_integer, a.i, b.i, a.AsDouble(), b.AsDouble()};
}

std::int32_t TakeDate(Machine& m) { return m.stack.PopDate(); }

std::int16_t TakeLogical(Machine& m) { return m.stack.PopLogical(); }

FieldEntry& TakeVariable(Machine& m) {
  Reference ref = PopReference(m, fn_err::kNotAVariable, kPlaceFunctionArgument, false);
  FieldEntry* d = m.vars.Follow(ref.d);
  if (d == nullptr)
    RaiseVariable(m, ref.index, ref.d, kPlaceFunctionArgument, err::kVariableNotFound);
  return *d;
}

void DropArguments(Machine& m, const Args& args) {
  for (int i = 0; i < args.count; ++i) m.stack.Pop();
}

void GiveText(Machine& m, std::string_view text) {
  // The text may lie in the slot being reused (an argument popped just
  // before); std::string::assign copes with such overlap.
  m.stack.PushSlot(Tag::kCharacter).text.assign(text.data(), std::min(text.size(), kMaxText));
}

std::string& GiveTextSlot(Machine& m) {
  std::string& text = m.stack.PushSlot(Tag::kCharacter).text;
  // The reused slot may still hold an earlier value's text.
  text.clear();
  return text;
}

void GiveNeutral(Machine& m, ResultClass c) {
  switch (c) {
    case ResultClass::kCharacter:
      return m.stack.PushString("");
    case ResultClass::kNumeric:
      return m.stack.PushInteger(0);
    case ResultClass::kDate:
      return m.stack.PushDate(kBlankDate);
    case ResultClass::kLogical:
    case ResultClass::kAny:
      return m.stack.PushLogical(0);
  }
}

}  // namespace kr::interp

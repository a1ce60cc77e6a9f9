/*
 * Turns the symbols, names and subscripts that statements leave on the stack into variable
 * descriptors, and pushes the values those descriptors hold. A symbol lookup copies the entry into
 * a SymbolRef, passes it to the memvars functions and writes area and descriptor back, so the
 * entry doubles as a cache. Target then leads from the descriptor found to the one to act on. It
 * pops subscripts as it goes, so a reference lying above them has to be popped first.
 */
#include "interp/variable_access.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/overlay_format.h"
#include "interp/machine.h"
#include "memvars/arrays.h"
#include "base/error_code.h"
#include "memvars/name_lookup.h"

namespace kr::interp {
namespace {

// An entry marks a missing area with kNoArea, a SymbolRef with -1; WriteBack makes the reverse
// change, so the two must stay in step.
memvars::SymbolRef RefOf(const Machine& m, const SymbolEntry& e) {
  memvars::SymbolRef r;
  r.name = m.overlay()->PoolText(e.name);
  if (e.alias >= 0) r.alias = m.overlay()->PoolText(static_cast<std::uint32_t>(e.alias));
  r.unqualified = e.unqualified();
  r.area = e.area == kvo::kNoArea ? -1 : e.area;
  r.resolved = static_cast<FieldEntry*>(e.resolved);
  return r;
}

void WriteBack(SymbolEntry& e, const memvars::SymbolRef& r) {
  e.area = r.area < 0 ? kvo::kNoArea : static_cast<std::uint16_t>(r.area);
  e.resolved = r.resolved;
}

// The formats use two or three of the integers; callers pass 0 for a spare one, which snprintf
// ignores. Text beyond 159 characters is cut off.
std::string Printf(const char* format, const char* name, int a, int b, int c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, name, a, b, c);
  return buf;
}

}  // namespace

FieldEntry* ResolveSymbol(Machine& m, std::uint16_t index) {
  SymbolEntry& e = m.Symbol(index);
  // A cached descriptor is returned without a search, so the current work area matters only on a
  // miss.
  if (e.resolved != nullptr) return static_cast<FieldEntry*>(e.resolved);
  memvars::SymbolRef r = RefOf(m, e);
  FieldEntry* d = memvars::Resolve(m.vars, r, index, m.regs.cur_area);
  WriteBack(m.Symbol(index), r);
  return d;
}

// Nothing is written back here, so the symbol's cached descriptor stays as it was, even when that
// is a table field.
FieldEntry* MemvarOfSymbol(Machine& m, std::uint16_t index) {
  memvars::SymbolRef r = RefOf(m, m.Symbol(index));
  Result<FieldEntry*> d = memvars::FindMemvarFor(m.vars, r);
  RaiseIfError(d.status());
  return d.value();
}

bool SymbolNamesMemvars(Machine& m, std::uint16_t index) {
  memvars::SymbolRef r = RefOf(m, m.Symbol(index));
  return r.unqualified || r.area == kMemvarSlot;
}

FieldEntry* CreateForSymbol(Machine& m, std::uint16_t index) {
  memvars::SymbolRef r = RefOf(m, m.Symbol(index));
  Result<FieldEntry*> d = memvars::CreateFor(m.vars, r, index, &m.NameSlotOf(index));
  RaiseIfError(d.status());
  WriteBack(m.Symbol(index), r);
  return d.value();
}

void BindSymbol(Machine& m, std::uint16_t index, FieldEntry* d) {
  memvars::SymbolRef r = RefOf(m, m.Symbol(index));
  memvars::Bind(m.vars, r, index, d);
  WriteBack(m.Symbol(index), r);
}

Reference PopReference(Machine& m, int wrong_tag, int proc, bool create) {
  Value& v = m.stack.Pop();
  Reference ref;
  if (v.tag == Tag::kRef) {
    auto index = static_cast<std::uint16_t>(v.word);
    ref.index = index;
    m.symbol_index = index;
    ref.d = ResolveSymbol(m, index);
    // A symbol qualified by a table's area is never created; it falls through to the error below.
    if (ref.d == nullptr && create && SymbolNamesMemvars(m, index))
      ref.d = CreateForSymbol(m, index);
    if (ref.d == nullptr) RaiseVariable(m, index, nullptr, proc, err::kVariableNotFound);
    return ref;
  }
  if (v.tag != Tag::kName) Raise(wrong_tag);
  std::string name = std::move(v.text);
  ref.by_name = true;
  ref.d = memvars::FindByName(m.vars, name, m.regs.cur_area);
  if (ref.d == nullptr && create) {
    Result<FieldEntry*> made = memvars::CreateByName(m.vars, name);
    // A kind mismatch is not raised as such: d stays null and the caller sees "variable not found"
    // instead.
    if (made.ok())
      ref.d = made.value();
    else if (made.status().code() != err::kKindMismatch)
      RaiseIfError(made.status());
  }
  if (ref.d == nullptr) RaiseVariable(m, -1, nullptr, proc, err::kVariableNotFound);
  return ref;
}

void RaiseVariable(Machine& m, int index, const FieldEntry* d, int proc, int n) {
  if (m.error_proc != 0 && m.running) Raise(n);
  const SymbolEntry* e = index >= 0 ? &m.Symbol(static_cast<std::uint16_t>(index)) : nullptr;
  std::string text;
  if (e != nullptr) {
    std::string entry_name(m.overlay()->PoolText(e->name));
    // The signed cast makes an area stored as 65535 print as -1.
    int area = static_cast<std::int16_t>(e->area);
    text = d != nullptr
               ? Printf("Var:%s:, area %d, type %d, proc %d.", d->name.c_str(), area, d->type, proc)
               : Printf("Var:%s:, area %d, proc %d.", entry_name.c_str(), area, proc, 0);
  } else if (d != nullptr) {
    text = Printf("Var:%s:, type %d, proc %d.", d->name.c_str(), d->type, proc, 0);
  } else {
    text = "Unknown Variable proc " + std::to_string(proc) + ".";
  }
  m.RaiseWithText(std::move(text), n);
}

void RaiseIfError(const Status& s) {
  if (!s.ok()) Raise(s.code());
}

FieldEntry* SelectElement(Machine& m, FieldEntry* array) {
  // The column lies on top, so it is popped first: for element (2,3) the 3 comes off, then the 2.
  // A one-dimensional array pops only a row and passes column 0.
  int column = array->dimensions() == 2 ? m.stack.PopInteger() : 0;
  int row = m.stack.PopInteger();
  Result<FieldEntry*> e = memvars::Element(*array, row, column);
  if (!e.ok()) RaiseVariable(m, -1, array, 22, e.status().code());
  return e.value();
}

FieldEntry* Target(Machine& m, FieldEntry* d, int index, int proc) {
  // Round 0 follows the variable itself and, for an array, selects an element; round 1 follows
  // that element. The second round always stops, so an array reached through an element is
  // returned whole, with no more subscripts popped.
  for (int round = 0; round < 2; ++round) {
    FieldEntry* t = m.vars.Follow(d);
    // d still holds the descriptor from before the step, so the message can describe the variable
    // whose target is gone.
    if (t == nullptr) RaiseVariable(m, index, d, proc, err::kVariableNotFound);
    d = t;
    if (round == 1 || d->type != static_cast<int>(Tag::kArray)) break;
    d = SelectElement(m, d);
  }
  return d;
}

void PushVariable(Machine& m, FieldEntry* d, int index, int proc) {
  d = Target(m, d, index, proc);
  // A table field's value is loaded before any member is read below; memory variables skip this.
  if (!d->is_memvar()) m.vars.fields().LoadValue(*d);
  switch (d->type) {
    case static_cast<int>(Tag::kInteger):
      return m.stack.PushInteger(d->word);
    case static_cast<int>(Tag::kLogical):
      return m.stack.PushLogical(d->word);
    case static_cast<int>(Tag::kDate):
      return m.stack.PushDate(d->date);
    case static_cast<int>(Tag::kNumeric):
      // Width and decimals only grow here: after operands of 8,2 and 10,0 they are at least 10 and
      // 2. ValueToText formats with both, and StatementDecimals reads the decimals.
      m.regs.expr_width = std::max<int>(m.regs.expr_width, d->width);
      m.regs.expr_decimals = std::max<int>(m.regs.expr_decimals, d->decimals);
      return m.stack.PushNumeric(d->number);
    case static_cast<int>(Tag::kCharacter): {
      std::string_view text(d->text);
      return m.stack.PushString(text.substr(0, std::min<std::size_t>(d->width, kMaxText)));
    }
    case static_cast<int>(Tag::kMemo):
      return m.stack.PushText(Tag::kMemo, std::string_view(d->text).substr(0, kMaxText));
    case static_cast<int>(Tag::kExpression): {
      // Evaluated from a copy: the block may store into this very variable.
      std::vector<std::uint16_t> block = d->block;
      (void)m.EvaluateStoredBlock(block, false);
      return;
    }
    case static_cast<int>(Tag::kPicture):
      Raise(err::kNotAvailable);
    default:
      break;
  }
  // The type picks the place reported: type 13 gives 3, type 20 gives 4.
  int place = d->type >= 12 && d->type <= 15 ? 3 : 4;
  RaiseVariable(m, index, d, place, err::kUnusableType);
}

memvars::AssignContext AssignContextOf(const Machine& m) {
  memvars::AssignContext c;
  c.decimals_setting = m.settings[kDecimals];
  c.date_style = m.settings[kDateStyle];
  c.century = m.settings[kCentury] != 0;
  return c;
}

int StatementDecimals(const Machine& m) {
  // Negative means no decimals were recorded. Zero counts as recorded, so 0 with a setting of 2
  // yields 0.
  return m.regs.expr_decimals >= 0 ? m.regs.expr_decimals : m.settings[kDecimals];
}

}  // namespace kr::interp

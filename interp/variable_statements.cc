#include "interp/variable_statements.h"

#include <cctype>
#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/text_value.h"
#include "interp/machine.h"
#include "interp/variable_access.h"
#include "memvars/arrays.h"
#include "memvars/assign.h"
#include "base/error_code.h"
#include "memvars/name_lookup.h"

namespace kr::interp {
namespace {

constexpr int T(Tag t) { return static_cast<int>(t); }

// Diagnostic places.
constexpr int kPlaceFetch = 1;
constexpr int kPlaceStoreValue = 15;
constexpr int kPlaceStoreTarget = 16;
constexpr int kPlaceStoreMemvar = 17;
constexpr int kPlaceResult = 18;
constexpr int kPlaceResultKind = 19;
constexpr int kPlaceParameter = 20;
constexpr int kPlaceParameterTarget = 21;

// PUBLIC and PRIVATE make a variable of this name true, every other false.
constexpr std::string_view kTrueName = "KORVEL";

bool IsTrueLetter(std::string_view text) {
  return !text.empty() && std::string_view("TtYy").find(text[0]) != std::string_view::npos;
}

std::uint16_t PopSymbol(Machine& m, int wrong_tag) {
  Value& v = m.stack.Pop();
  if (v.tag != Tag::kRef) Raise(wrong_tag);
  auto index = static_cast<std::uint16_t>(v.word);
  m.symbol_index = index;
  return index;
}

// The memory variable a popped symbol or name names, fields not looked at;
// null when none. `create` makes a missing one.
FieldEntry* PopMemvar(Machine& m, bool create) {
  Value& v = m.stack.Pop();
  if (v.tag == Tag::kRef) {
    auto index = static_cast<std::uint16_t>(v.word);
    m.symbol_index = index;
    FieldEntry* d = MemvarOfSymbol(m, index);
    return d != nullptr || !create ? d : CreateForSymbol(m, index);
  }
  if (v.tag != Tag::kName) Raise(err::kVariableExpected);
  memvars::ParsedName name = memvars::ParseName(v.text);
  if (name.area != -1 && name.area != kMemvarSlot) Raise(err::kKindMismatch);
  FieldEntry* d = m.vars.FindMemvar(name.name);
  if (d != nullptr || !create) return d;
  Result<FieldEntry*> made = m.vars.Create(name.name, kNoOwner);
  RaiseIfError(made.status());
  return made.value();
}

// ---- PUBLIC, PRIVATE and parameters ----

void MakeDeclared(Machine& m, std::uint16_t index, FieldEntry* d, bool is_public) {
  BindSymbol(m, index, d);
  Value v;
  v.tag = Tag::kLogical;
  v.word = d->name == kTrueName ? 1 : 0;
  RaiseIfError(memvars::StoreValue(m.vars, *d, v, 0));
  if (is_public) {
    d->flags |= kFlagPublic;
  } else {
    d->flags &= static_cast<std::uint8_t>(~kFlagPublic);
  }
}

// PUBLIC: an Integer count, then that many references; each names the
// existing memory variable or a new one.
int Public(Machine& m) {
  int n = m.stack.PopInteger();
  for (int i = 0; i < n; ++i) {
    std::uint16_t index = PopSymbol(m, err::kKindMismatch);
    FieldEntry* d = MemvarOfSymbol(m, index);
    MakeDeclared(m, index, d != nullptr ? d : CreateForSymbol(m, index), true);
  }
  return kContinue;
}

// PRIVATE: as PUBLIC, but always a new variable that hides older ones.
int Private(Machine& m) {
  int n = m.stack.PopInteger();
  for (int i = 0; i < n; ++i) {
    std::uint16_t index = PopSymbol(m, err::kKindMismatch);
    MakeDeclared(m, index, CreateForSymbol(m, index), false);
  }
  return kContinue;
}

// The parameter statement: a reference above a value; a new private
// variable takes the value, or, for a Pointer, refers to its target.
int CreateWithValue(Machine& m) {
  std::uint16_t index = PopSymbol(m, err::kKindMismatch);
  // Valid until the next push; nothing below pushes.
  const Value& v = m.stack.Pop();
  bool usable = (v.tag >= Tag::kInteger && v.tag <= Tag::kCharacter) || v.tag == Tag::kPointer;
  if (!usable) RaiseVariable(m, index, nullptr, kPlaceParameter, err::kUnusableType);
  if (v.tag == Tag::kPointer && m.vars.FindById(PointerTargetId(v.pointer)) == nullptr)
    RaiseVariable(m, index, nullptr, kPlaceParameterTarget, err::kVariableNotFound);
  FieldEntry* d = CreateForSymbol(m, index);
  d->flags &= static_cast<std::uint8_t>(~kFlagPublic);
  RaiseIfError(memvars::StoreValue(m.vars, *d, v, StatementDecimals(m)));
  return kContinue;
}

// ---- RELEASE ----

// RELEASE: an Integer count and that many references; those that exist are
// released.
int Release(Machine& m) {
  int n = m.stack.PopInteger();
  for (int i = 0; i < n; ++i) {
    FieldEntry* d = PopMemvar(m, false);
    if (d != nullptr) RaiseIfError(m.vars.ReleaseOne(*d));
  }
  m.vars.LowerCount();
  return kContinue;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// RELEASE ALL [LIKE | EXCEPT skeleton]: the variables created since the
// overlay was loaded, public ones included. Mode 2 is LIKE, 3 EXCEPT; every
// mode but 1 has a skeleton on the stack.
int ReleaseAll(Machine& m) {
  std::string skeleton;
  if (m.regs.stmt_mode != 1) skeleton = Upper(m.stack.PopString());
  memvars::ReleaseMode mode = m.regs.stmt_mode == 2   ? memvars::ReleaseMode::kLike
                              : m.regs.stmt_mode == 3 ? memvars::ReleaseMode::kExcept
                                                      : memvars::ReleaseMode::kAll;
  m.vars.ReleaseFrom(m.overlay()->memvar_count_at_load, mode, skeleton, true);
  return kContinue;
}

// CLEAR variants: 0 clears the input fields (none exist yet), 1 the console,
// 3 both, 4 releases every memory variable.
int ClearVariant(Machine& m) {
  switch (m.regs.stmt_mode) {
    case 0:
      break;
    case 1:
    case 3:
      m.frontend.ClearConsole();
      break;
    case 4:
      m.vars.ReleaseAll();
      break;
    default:
      Raise(err::kNotAvailable);  // CLEAR ALL comes with the work areas
  }
  return kContinue;
}

// ---- STORE ----

struct StoredValue {
  Value value;
  int length = 0;
  int decimals = 0;
};

StoredValue PopStoredValue(Machine& m) {
  StoredValue s;
  s.value = m.stack.Pop();
  switch (s.value.tag) {
    case Tag::kMemo:
      s.value.tag = Tag::kCharacter;
      break;
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kCharacter:
    case Tag::kExpression:
      break;
    case Tag::kNumeric:
      s.decimals = StatementDecimals(m);
      break;
    case Tag::kPicture:
      Raise(err::kNotAvailable);  // pictures come later
    default:
      RaiseVariable(m, -1, nullptr, kPlaceStoreValue, err::kUnusableType);
  }
  s.length = memvars::ValueLength(s.value);
  return s;
}

// A name, an array element or a table field: assignment with conversion, an
// Integer widened to Numeric; a memory variable is first retyped to the
// value's type. The codes 74 and 99 are not errors here.
void StoreByAssign(Machine& m, FieldEntry* d, const StoredValue& s) {
  Value v = s.value;
  if (v.tag == Tag::kInteger) {
    v.tag = Tag::kNumeric;
    v.number = s.value.word;
  }
  if (d->is_memvar() && d->type != T(s.value.tag))
    RaiseIfError(memvars::SetType(m.vars, *d, T(s.value.tag), s.length, m.settings[kDecimals]));
  Status st = memvars::Assign(m.vars, *d, v, memvars::ValueLength(v), AssignContextOf(m));
  if (st.code() != err::kInvalidDateText && st.code() != err::kWrongKind)
    RaiseIfError(st);
}

void StoreTo(Machine& m, const StoredValue& s) {
  Value& r = m.stack.Pop();
  FieldEntry* d = nullptr;
  int index = -1;
  bool by_name = r.tag == Tag::kName;
  if (r.tag == Tag::kRef) {
    index = static_cast<std::uint16_t>(r.word);
    m.symbol_index = index;
    d = ResolveSymbol(m, static_cast<std::uint16_t>(index));
    if (d == nullptr) d = CreateForSymbol(m, static_cast<std::uint16_t>(index));
  } else if (by_name) {
    std::string name = std::move(r.text);
    d = memvars::FindByName(m.vars, name, m.regs.cur_area);
    if (d == nullptr) {
      Result<FieldEntry*> made = memvars::CreateByName(m.vars, name);
      RaiseIfError(made.status());
      d = made.value();
    }
  } else {
    Raise(err::kVariableExpected);
  }
  d = Target(m, d, index, kPlaceStoreTarget);
  if (by_name || d->element || !d->is_memvar()) return StoreByAssign(m, d, s);
  Status st = memvars::StoreValue(m.vars, *d, s.value, s.decimals);
  if (st.code() == err::kUnusableType) RaiseVariable(m, index, d, kPlaceStoreMemvar, st.code());
  RaiseIfError(st);
}

// STORE: the value on top, then `stmtMode` references.
int Store(Machine& m) {
  if (m.FastStore()) return kContinue;
  StoredValue s = PopStoredValue(m);
  for (int i = 0; i < m.regs.stmt_mode; ++i) StoreTo(m, s);
  return kContinue;
}

// ---- INC, DEC and DECLARE ----

int StepAll(Machine& m, int delta) {
  for (int i = 0; i < m.regs.stmt_mode; ++i) {
    std::uint16_t index = PopSymbol(m, err::kBadPcode);
    FieldEntry* d = ResolveSymbol(m, index);
    if (d == nullptr) Raise(err::kVariableNotFound);
    d = Target(m, d, index, kPlaceFetch);
    RaiseIfError(memvars::Step(m.vars, *d, delta));
  }
  return kContinue;
}

int Inc(Machine& m) { return StepAll(m, 1); }
int Dec(Machine& m) { return StepAll(m, -1); }

// DECLARE: a reference on top; below it the rows, and above those (with
// `stmtMode` set) the columns.
int Declare(Machine& m) {
  FieldEntry* d = PopMemvar(m, true);
  if (!memvars::CanBecomeArray(*d)) Raise(err::kCannotBecomeArray);
  bool two = m.regs.stmt_mode != 0;
  int columns = two ? m.stack.PopInteger() : 0;
  int rows = m.stack.PopInteger();
  if (two && columns < 1) Raise(err::kSubscriptRange);
  RaiseIfError(memvars::Declare(m.vars, *d, rows, columns));
  return kContinue;
}

// ---- Result store ----

// The typed value of a result of `kind`, or of typed-in text (kind -1).
Value TypedResult(Machine& m, int kind, int length, const Value& value, int index,
                  const FieldEntry* d) {
  Value v;
  switch (kind) {
    case -1: {
      const std::string& text = value.text;
      switch (ClassifyText(text, m.settings[kDateStyle])) {
        case TextClass::kLogical:
          v.tag = Tag::kLogical;
          v.word = IsTrueLetter(text) ? 1 : 0;
          return v;
        case TextClass::kDate:
          v.tag = Tag::kDate;
          v.date = ParseDateText(text, m.settings[kDateStyle]).value_or(kBlankDate);
          return v;
        case TextClass::kCharacter:
          v.tag = Tag::kCharacter;
          v.text = text;
          return v;
        case TextClass::kNumeric:
          v.tag = Tag::kNumeric;
          v.number = TextToNumber(text);
          return v;
      }
      break;
    }
    case T(Tag::kInteger):
    case T(Tag::kLogical):
      v.tag = static_cast<Tag>(kind);
      v.word = value.word;
      return v;
    case T(Tag::kDate):
      v.tag = Tag::kDate;
      v.date = value.date;
      return v;
    case T(Tag::kNumeric):
      v.tag = Tag::kNumeric;
      v.number = value.tag == Tag::kInteger ? value.word : value.number;
      return v;
    case T(Tag::kCharacter):
      v.tag = Tag::kCharacter;
      v.text = value.text.substr(0, static_cast<std::size_t>(std::max(length, 0)));
      return v;
    default:
      break;
  }
  RaiseVariable(m, index, d, kPlaceResultKind, err::kUnusableType);
}

constexpr CommandRow kRows[] = {
    {1, Store},             // STORE: a value, then stmtMode references
    {4, ReleaseAll},        // RELEASE ALL [LIKE | EXCEPT skeleton]
    {23, ClearVariant},     // CLEAR variants (4: release all memory variables)
    {25, Dec},              // DEC: stmtMode references
    {26, Inc},              // INC: stmtMode references
    {49, Release},          // RELEASE: a count and that many references
    {52, Public},           // PUBLIC: a count and that many references
    {53, Private},          // PRIVATE: a count and that many references
    {54, CreateWithValue},  // parameter: a reference above its value
    {101, Declare},         // DECLARE: a reference above its dimensions
};

}  // namespace

std::span<const CommandRow> VariableCommands() { return kRows; }

void StoreResult(Machine& m, int kind, int length, const Value& value) {
  std::uint16_t index = PopSymbol(m, err::kVariableExpected);
  FieldEntry* d = ResolveSymbol(m, index);
  if (d == nullptr) {
    if (!SymbolNamesMemvars(m, index))
      RaiseVariable(m, index, nullptr, kPlaceResult, err::kUnusableType);
    d = CreateForSymbol(m, index);
  }
  d = Target(m, d, index, kPlaceResult);
  Value v = TypedResult(m, kind, length, value, index, d);
  if (d->element || !d->is_memvar()) {
    Status st = memvars::Assign(m.vars, *d, v, memvars::ValueLength(v), AssignContextOf(m));
    if (st.code() != err::kInvalidDateText && st.code() != err::kWrongKind)
      RaiseIfError(st);
    return;
  }
  int decimals = kind == T(Tag::kNumeric) ? 0 : m.settings[kDecimals];
  RaiseIfError(memvars::StoreValue(m.vars, *d, v, decimals));
}

}  // namespace kr::interp

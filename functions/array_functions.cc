#include "functions/array_functions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/field_entry.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "base/error_code.h"
#include "memvars/variable_store.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

constexpr int kErrSelfCopy = 94;

constexpr int T(Tag t) { return static_cast<int>(t); }

FieldEntry& TakeArray(Machine& m) {
  FieldEntry& d = interp::TakeVariable(m);
  if (d.type != T(Tag::kArray)) Raise(err::kNotAnArray);
  return d;
}

// ACOPY and AFILL work on one dimension only.
void NeedOneDimension(const FieldEntry& array) {
  if (array.dimensions() == 2) Raise(err::kSubscriptRange);
}

int ElementCount(const FieldEntry& array) { return static_cast<int>(array.elements.size()); }

// The optional start and count, taken from the top (count above start).
struct Span {
  int start = 1;
  std::optional<int> count;
};
Span TakeSpan(Machine& m, const Args& args, int start_position) {
  Span s;
  if (args.count >= start_position + 1) s.count = interp::TakeInteger(m);
  if (args.count >= start_position) s.start = interp::TakeInteger(m);
  return s;
}

// Elements start..start+count-1 of `array`; the count defaults to the rest.
// Returns the count.
int CheckRange(const FieldEntry& array, int start, std::optional<int> count) {
  int n = ElementCount(array);
  int c = count ? *count : n - start + 1;
  if (start < 1 || start > n || c < 0 || c > n - start + 1) Raise(err::kSubscriptRange);
  return c;
}

// Makes `to` a deep copy of `from`: type, length, decimals and value. A text
// or block gets its own buffer in the text space (123 when that is full; `to`
// is unchanged then).
void CopyElement(memvars::VariableStore& store, const FieldEntry& from, FieldEntry& to) {
  bool buffered = from.type == T(Tag::kCharacter) || from.type == T(Tag::kExpression);
  if (buffered) {
    const memvars::TextSpace& space = store.text();
    if (space.used() - to.text_bytes + memvars::TextSpace::BlockBytes(from.width) > space.usable())
      Raise(err::kTextSpaceFull);
  }
  store.FreeData(to);
  if (buffered) (void)store.ReserveText(to, from.width);  // it fits: checked above
  to.type = from.type;
  to.width = from.width;
  to.decimals = from.decimals;
  to.word = from.word;
  to.date = from.date;
  to.number = from.number;
  to.text = from.text;
  to.block = from.block;
  to.target = from.target;
  to.flags |= kFlagChanged;
}

// ACOPY(source, target [, start [, count [, target start]]]).
void Acopy(Machine& m, const Args& args) {
  int target_start = args.count >= 5 ? interp::TakeInteger(m) : 1;
  Span span = TakeSpan(m, args, 3);
  FieldEntry& target = TakeArray(m);
  FieldEntry& source = TakeArray(m);
  if (&source == &target) Raise(kErrSelfCopy);
  NeedOneDimension(source);
  NeedOneDimension(target);
  int n = CheckRange(source, span.start, span.count);
  CheckRange(target, target_start, n);
  for (int i = 0; i < n; ++i)
    CopyElement(m.vars, source.elements[span.start - 1 + i], target.elements[target_start - 1 + i]);
  m.stack.PushInteger(static_cast<std::int16_t>(n));
}

// AFILL(array, value [, start [, count]]): an Integer is stored as a Numeric;
// the elements get the width of their type (17 for numbers, 2 for a logical,
// 8 for a date, the text length + 2 for a text) and SET DECIMALS as decimals.
void Afill(Machine& m, const Args& args) {
  Span span = TakeSpan(m, args, 3);
  Value& value = m.stack.Pop();
  FieldEntry model;
  switch (value.tag) {
    case Tag::kInteger:
    case Tag::kNumeric:
      model.type = T(Tag::kNumeric);
      model.number = value.tag == Tag::kInteger ? value.word : value.number;
      model.width = 17;
      break;
    case Tag::kLogical:
      model.type = T(Tag::kLogical);
      model.word = value.word;
      model.width = 2;
      break;
    case Tag::kDate:
      model.type = T(Tag::kDate);
      model.date = value.date;
      model.width = 8;
      break;
    case Tag::kCharacter:
      model.type = T(Tag::kCharacter);
      model.text = value.text;
      model.width = static_cast<std::uint16_t>(model.text.size() + 2);
      break;
    default:
      Raise(err::kUnusableType);
  }
  model.decimals = static_cast<std::uint16_t>(m.settings[interp::kDecimals]);
  FieldEntry& array = TakeArray(m);
  NeedOneDimension(array);
  int n = CheckRange(array, span.start, span.count);
  for (int i = 0; i < n; ++i) CopyElement(m.vars, model, array.elements[span.start - 1 + i]);
  m.stack.PushInteger(static_cast<std::int16_t>(n));
}

std::string_view TrimRight(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Whether element e matches the searched value v (`key`: v's text without
// its trailing blanks). Elements of other types, unassigned ones included,
// match anything.
bool Matches(const FieldEntry& e, const Value& v, std::string_view key) {
  switch (e.type) {
    case T(Tag::kInteger):
      if (v.tag == Tag::kInteger) return e.word == v.word;
      return v.tag == Tag::kNumeric && e.word == DoubleToInt16(v.number);
    case T(Tag::kLogical):
      return v.tag == Tag::kLogical && (e.word != 0) == (v.word != 0);
    case T(Tag::kDate):
      return v.tag == Tag::kDate && e.date == v.date;
    case T(Tag::kNumeric):
      if (v.tag == Tag::kInteger) return e.number == v.word;
      return v.tag == Tag::kNumeric && e.number == v.number;
    case T(Tag::kCharacter): {
      if (v.tag != Tag::kCharacter) return false;
      std::string_view text = std::string_view(e.text).substr(0, kScanTextLimit);
      return TrimRight(text) == key;
    }
    default:
      return true;
  }
}

// ASCAN(array, value [, start [, count]]): the number of the first element
// that matches, or 0. A two-dimensional array is searched row by row.
void Ascan(Machine& m, const Args& args) {
  Span span = TakeSpan(m, args, 3);
  Value value = m.stack.Pop();
  switch (value.tag) {
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kNumeric:
    case Tag::kCharacter:
      break;
    default:
      Raise(err::kUnusableType);
  }
  // The search text is trimmed in a copy: the argument stays as it was.
  std::string key(TrimRight(value.text));
  FieldEntry& array = TakeArray(m);
  int n = CheckRange(array, span.start, span.count);
  for (int i = 0; i < n; ++i) {
    if (Matches(array.elements[span.start - 1 + i], value, key)) {
      m.stack.PushInteger(static_cast<std::int16_t>(span.start + i));
      return;
    }
  }
  m.stack.PushInteger(0);
}

// AGETSTR(variable): a Character variable's text; for an array, the texts of
// its elements up to the first that is not Character, joined by ";". Any
// other variable gives "".
void Agetstr(Machine& m, const Args&) {
  FieldEntry& d = interp::TakeVariable(m);
  if (!d.is_memvar()) m.vars.fields().LoadValue(d);
  std::string out;
  if (d.type == T(Tag::kCharacter)) {
    out = std::string_view(d.text).substr(0, d.width);
  } else if (d.type == T(Tag::kArray)) {
    for (const FieldEntry& e : d.elements) {
      if (e.type != T(Tag::kCharacter)) break;
      out += e.text;
      out += ';';
      if (out.size() > interp::kMaxText) break;
    }
    if (out.size() > interp::kMaxText) {
      out.resize(interp::kMaxText);
      out.back() = ';';
    } else if (!out.empty()) {
      out.pop_back();
    }
  }
  interp::GiveText(m, out);
}

// A model element holding a text or a number, as the field functions store them.
FieldEntry TextModel(std::string_view text) {
  FieldEntry e;
  e.type = T(Tag::kCharacter);
  e.text = std::string(text);
  e.width = static_cast<std::uint16_t>(text.size());
  return e;
}
FieldEntry NumberModel(double n) {
  FieldEntry e;
  e.type = T(Tag::kNumeric);
  e.number = n;
  e.width = 17;
  return e;
}

// AFIELDS(names [, types [, lengths [, decimals]]]): the current table's
// field names, type letters, widths and decimals into the arrays given,
// field by field, until the fields or an array's elements run out. Gives
// the number of fields stored.
void Afields(Machine& m, const Args& args) {
  std::vector<FieldEntry*> arrays(static_cast<std::size_t>(std::clamp(args.count, 1, 4)));
  for (std::size_t i = arrays.size(); i-- > 0;) arrays[i] = &TakeArray(m);
  db::WorkArea& a = interp::OpenArea(m, m.regs.cur_area);
  const std::vector<db::DbfField>& fields = a.table.fields();
  std::size_t n = 0;
  for (; n < fields.size(); ++n) {
    bool room = true;
    for (FieldEntry* array : arrays) room = room && n < array->elements.size();
    if (!room) break;
    const db::DbfField& f = fields[n];
    CopyElement(m.vars, TextModel(f.name), arrays[0]->elements[n]);
    if (arrays.size() > 1) CopyElement(m.vars, TextModel(std::string(1, static_cast<char>(TypeLetter(f.type)))), arrays[1]->elements[n]);
    if (arrays.size() > 2) CopyElement(m.vars, NumberModel(f.width), arrays[2]->elements[n]);
    if (arrays.size() > 3) CopyElement(m.vars, NumberModel(f.decimals), arrays[3]->elements[n]);
  }
  m.stack.PushInteger(static_cast<std::int16_t>(n));
}

// AGETFIELDS(array [, area]): the values of the current record's fields of
// the area (default the current one; 0-25, else 104) into the array's
// elements in turn; memo and picture fields are passed over, their contents
// living in the memo file. Gives the number of fields looked at.
void Agetfields(Machine& m, const Args& args) {
  constexpr int kErrBadArea = 104;
  int area = m.regs.cur_area;
  if (args.count >= 2) {
    std::int32_t n = interp::TakeLong(m);
    if (n < 0 || n >= db::kProgramAreas) Raise(kErrBadArea);
    area = n;
  }
  FieldEntry& array = TakeArray(m);
  db::WorkArea& a = interp::OpenArea(m, area);
  interp::TableFields& tables = interp::Tables(m);
  std::size_t next = 0, looked = 0;
  for (const db::DbfField& f : a.table.fields()) {
    if (next >= array.elements.size()) break;
    ++looked;
    if (f.type == T(Tag::kMemo) || f.type == T(Tag::kPicture)) continue;
    FieldEntry* d = tables.FindField(area, f.name);
    if (d == nullptr) continue;
    tables.LoadValue(*d);
    CopyElement(m.vars, *d, array.elements[next++]);
  }
  m.stack.PushInteger(static_cast<std::int16_t>(looked));
}

constexpr interp::FunctionRow kRows[] = {
    {67, Acopy},
    {70, Afields},
    {133, Agetfields},
    {71, Afill},
    {178, Ascan},
    {234, Agetstr},
};

}  // namespace

std::span<const interp::FunctionRow> ArrayFunctions() { return kRows; }

}  // namespace kr::functions

#include "functions/value_functions.h"

#include <optional>
#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "interp/machine.h"
#include "memvars/name_lookup.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

// The letter TYPE gives for a tag; 255 for the tags without one (arrays,
// references, undefined values).
char LetterOf(int tag) {
  int letter = TypeLetter(tag);
  return static_cast<char>(letter < 0 ? 255 : letter);
}

// The type of the variable or field that `name` names, by the lookup of a
// name given as text (a work-area letter and "->" qualify it; upper-cased, cut
// to 10 characters), or nullopt when it names none. A parameter passed by
// reference has the type of the caller's variable; one whose variable was
// released has none (255).
std::optional<int> NamedType(Machine& m, std::string_view name) {
  FieldEntry* d = memvars::FindByName(m.vars, name, m.regs.cur_area);
  if (d == nullptr) return std::nullopt;
  d = m.vars.Follow(d);
  return d == nullptr ? int{kTypeUnassigned} : int{d->type};
}

// TYPE(value): a Character value is taken as the name of a variable or field,
// whose type decides; a text naming none is "C". Any other value gives the
// letter of its own tag: the letter needs no display text, so values that have
// none (blocks, pictures, references) give their letter instead of error 76.
void Type(Machine& m, const Args&) {
  Value& v = m.stack.Pop();
  char letter;
  if (v.tag == Tag::kCharacter) {
    std::optional<int> type = NamedType(m, v.text);
    letter = type ? LetterOf(*type) : 'C';
  } else {
    letter = LetterOf(static_cast<int>(v.tag));
  }
  m.stack.PushString(std::string_view(&letter, 1));
}

// EMPTY(value): zero, false, the blank date, a blank text or no picture.
void Empty(Machine& m, const Args&) {
  Value& v = m.stack.Pop();
  bool empty;
  switch (v.tag) {
    case Tag::kInteger:
    case Tag::kLogical:
      empty = v.word == 0;
      break;
    case Tag::kDate:
      empty = v.date == kBlankDate;
      break;
    case Tag::kNumeric:
      empty = v.number == 0.0;
      break;
    case Tag::kCharacter:
      empty = IsBlankText(v.text);
      break;
    case Tag::kPicture:
      empty = v.pointer == nullptr;
      break;
    default:  // a memo too
      Raise(err::kUnusableType);
  }
  m.stack.PushLogical(empty ? 1 : 0);
}

constexpr interp::FunctionRow kRows[] = {
    {11, Type},
    {64, Empty},
};

}  // namespace

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" .") == std::string_view::npos;
}

std::span<const interp::FunctionRow> ValueFunctions() { return kRows; }

}  // namespace kr::functions

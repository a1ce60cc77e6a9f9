/*
 * Puts values into descriptors by two routes: StoreValue gives the variable the value's type,
 * while Assign converts the value to the type the variable already has. Both change a type through
 * SetType, which keeps type, width and text-space use in step, and both store Expressions through
 * StoreBlock. Assign and Step follow Pointers first and hand table fields to the table's own
 * assignment; memory variables are changed in place and marked with kFlagChanged.
 */
#include "memvars/assign.h"

#include <algorithm>
#include <string>

#include "base/error_code.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "core/text_value.h"
#include "base/error_code.h"

namespace kr::memvars {
namespace {

constexpr std::size_t kMaxText = 2046;

constexpr int T(Tag t) { return static_cast<int>(t); }

// These types hold a buffer counted in the text space; for them the width is the buffer's
// capacity.
bool Buffered(int type) { return type == T(Tag::kCharacter) || type == T(Tag::kExpression); }

int DefaultWidth(int type) {
  switch (type) {
    case T(Tag::kInteger):
    case T(Tag::kNumeric):
      return 17;
    case T(Tag::kLogical):
      return 1;
    case T(Tag::kDate):
      return 8;
    default:
      return 0;
  }
}

// Word 1 of a block holds its length in words: a value of 10 gives 26 bytes.
int BlockBytes(const std::uint16_t* block) { return block[1] * 2 + 6; }

// Only the first character counts, so "Yes" is true, and an empty text or one with a leading space
// is false.
bool IsTrueLetter(std::string_view text) {
  return !text.empty() && std::string_view("TtYy").find(text[0]) != std::string_view::npos;
}

// The text a value takes in a Character variable.
std::string AsText(const Value& v, const AssignContext& c) {
  switch (v.tag) {
    case Tag::kLogical:
      return v.word != 0 ? "Y" : "N";
    case Tag::kDate:
      return DateToText(v.date, c.date_style, c.century);
    case Tag::kInteger:
    case Tag::kNumeric: {
      // Both number types go through double, so they get the same formatting.
      double x = v.tag == Tag::kInteger ? v.word : v.number;
      return FormatNumber(x, 17, c.decimals_setting, false, c.decimals_setting);
    }
    default:
      return v.text;
  }
}

Status StoreBlock(VariableStore& store, FieldEntry& d, const std::uint16_t* block) {
  int bytes = BlockBytes(block);
  // A buffer that is already large enough is kept; a shorter block does not shrink the width.
  if (d.type != T(Tag::kExpression) || d.width < bytes) {
    if (Status s = SetType(store, d, T(Tag::kExpression), bytes, 0); !s.ok()) return s;
  }
  // Copies the two leading words and the block[1] words after them.
  d.block.assign(block, block + block[1] + 2);
  return Status::Ok();
}

// Step 3 of assignment: the value converted to d's (memory variable) type.
Status Convert(VariableStore& store, FieldEntry& d, const Value& v, int length,
               const AssignContext& c) {
  bool text = v.tag == Tag::kCharacter;
  switch (d.type) {
    case T(Tag::kLogical):
      if (v.tag == Tag::kLogical)
        d.word = v.word != 0 ? 1 : 0;
      else if (text)
        d.word = IsTrueLetter(v.text) ? 1 : 0;
      else
        return Status::Error(err::kWrongKind);
      return Status::Ok();
    case T(Tag::kDate): {
      if (v.tag == Tag::kDate) {
        d.date = v.date;
        return Status::Ok();
      }
      if (!text) return Status::Error(err::kWrongKind);
      // Parsed before d is touched, so an invalid text leaves the old date in place.
      std::optional<std::int32_t> day = ParseDateText(v.text, c.date_style);
      if (!day) return Status::Error(err::kInvalidDateText);
      d.date = *day;
      return Status::Ok();
    }
    case T(Tag::kNumeric):
      if (v.tag == Tag::kNumeric)
        d.number = v.number;
      else if (v.tag == Tag::kInteger)
        d.number = v.word;
      else if (text)
        d.number = TextToNumber(v.text);
      else
        return Status::Error(err::kWrongKind);
      return Status::Ok();
    case T(Tag::kCharacter): {
      if (v.tag == Tag::kExpression) return Status::Error(err::kWrongKind);
      // Kept as the text has it: a number becomes its 17-wide text, of which
      // a narrow variable keeps the leading characters.
      std::string s = AsText(v, c);
      std::size_t n = std::min<std::size_t>(s.size(), d.width);
      // The length limits texts only, and a negative one counts as 0: "hello" with length 3 leaves
      // "hel" in a variable of width 10.
      if (text) n = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(length, 0)));
      d.text = s.substr(0, n);
      return Status::Ok();
    }
    case T(Tag::kExpression):
      if (v.tag != Tag::kExpression) return Status::Error(err::kWrongKind);
      return StoreBlock(store, d, v.block);
    default:
      return Status::Error(err::kWrongKind);
  }
}

// A range test on the order of Tag; tags outside it are refused before d is retyped.
bool Assignable(Tag kind) { return kind >= Tag::kInteger && kind <= Tag::kExpression; }

}  // namespace

int ValueLength(const Value& v) {
  switch (v.tag) {
    case Tag::kInteger:
    case Tag::kLogical:
      return 2;
    case Tag::kDate:
      return 4;
    case Tag::kNumeric:
      return 8;
    case Tag::kCharacter:
    case Tag::kMemo:
      // The same cap as in StoreValue, so a text of 3000 characters reports the 2046 that would be
      // stored.
      return static_cast<int>(std::min(v.text.size(), kMaxText));
    case Tag::kExpression:
      return BlockBytes(v.block);
    default:
      return 0;
  }
}

Status SetType(VariableStore& store, FieldEntry& d, int type, int length, int decimals) {
  if (!d.is_memvar()) return Status::Error(err::kKindMismatch);
  if (Buffered(type)) {
    int capacity = std::max(length, 0);
    // A buffer of the same type never shrinks: asking for 5 bytes when the width is 20 keeps 20.
    if (d.type == type) capacity = std::max<int>(capacity, d.width);
    const TextSpace& space = store.text();
    // The bytes d holds now are subtracted first, because its old buffer is given up for the new
    // one. The test must come before FreeData, or a full text space would cost d its old value.
    if (space.used() - d.text_bytes + TextSpace::BlockBytes(capacity) > space.usable())
      return Status::Error(err::kTextSpaceFull);
    // Growing within the same type skips this, so the old data is not freed here.
    if (d.type != type) store.FreeData(d);
    (void)store.ReserveText(d, capacity);  // it fits: checked above
    d.width = static_cast<std::uint16_t>(capacity);
    d.decimals = 0;
  } else {
    store.FreeData(d);
    d.width = static_cast<std::uint16_t>(DefaultWidth(type));
    d.decimals = static_cast<std::uint16_t>(type == T(Tag::kNumeric) ? std::max(decimals, 0) : 0);
  }
  d.type = static_cast<std::uint8_t>(type);
  return Status::Ok();
}

Status StoreValue(VariableStore& store, FieldEntry& d, const Value& v, int decimals) {
  int tag = T(v.tag);
  Status s;
  switch (v.tag) {
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kNumeric:
    case Tag::kPointer:
      // Retyping only on a difference means that a variable that is already Numeric keeps its
      // decimals and ignores the argument.
      if (d.type != tag) s = SetType(store, d, tag, 0, decimals);
      if (!s.ok()) return s;
      if (v.tag == Tag::kDate)
        d.date = v.date;
      else if (v.tag == Tag::kNumeric)
        d.number = v.number;
      else if (v.tag == Tag::kPointer)
        d.target = PointerTargetId(v.pointer);
      else
        d.word = v.word;
      break;
    case Tag::kCharacter:
    case Tag::kMemo: {
      std::string_view text = std::string_view(v.text).substr(0, kMaxText);
      // Storing "hi" over "hello" reuses the buffer: the width stays 5 while the text becomes
      // "hi".
      if (d.type != T(Tag::kCharacter) || d.width < text.size())
        s = SetType(store, d, T(Tag::kCharacter), static_cast<int>(text.size()), 0);
      if (!s.ok()) return s;
      d.text.assign(text);
      break;
    }
    case Tag::kExpression:
      s = StoreBlock(store, d, v.block);
      if (!s.ok()) return s;
      break;
    default:
      return Status::Error(err::kUnusableType);
  }
  d.flags |= kFlagChanged;
  return Status::Ok();
}

Status Assign(VariableStore& store, FieldEntry& d, const Value& v, int length,
              const AssignContext& context) {
  // From here on the work is done on t, the end of the Pointer chain, and not on d.
  FieldEntry* t = store.Follow(&d);
  if (t == nullptr) return Status::Error(err::kVariableNotFound);
  if (v.tag == Tag::kPicture) return Status::Error(err::kNotAvailable);
  if (!t->is_memvar()) return store.fields().AssignField(*t, v, length);
  // Assigning to a memory variable of these types succeeds without effect, and the changed flag is
  // not set.
  if (t->type == T(Tag::kMemo) || t->type == T(Tag::kPicture)) return Status::Ok();
  // Convert recognizes text by the Character tag alone, so a Memo is passed on as a Character
  // copy.
  Value memo_as_text;
  const Value* value = &v;
  if (v.tag == Tag::kMemo) {
    memo_as_text.tag = Tag::kCharacter;
    memo_as_text.text = v.text;
    value = &memo_as_text;
  }
  if (!Assignable(value->tag)) return Status::Error(err::kWrongKind);

  Status s;
  // The order of these steps matters. An unassigned variable given Integer 5 first becomes
  // Integer, then the next step makes it Numeric, and Convert stores 5.0; this is why Convert has
  // no Integer case.
  if (t->type == kTypeUnassigned)
    s = SetType(store, *t, T(value->tag), length, context.decimals_setting);
  if (s.ok() && t->type == T(Tag::kInteger)) s = SetType(store, *t, T(Tag::kNumeric), 0, 0);
  // Grown before converting, since Convert cuts the text to the width.
  if (s.ok() && t->type == T(Tag::kCharacter) && t->width < length)
    s = SetType(store, *t, T(Tag::kCharacter), length, 0);
  if (s.ok()) s = Convert(store, *t, *value, length, context);
  if (!s.ok()) return s;
  t->flags |= kFlagChanged;
  return Status::Ok();
}

Status Step(VariableStore& store, FieldEntry& d, int delta) {
  FieldEntry* t = store.Follow(&d);
  if (t == nullptr) return Status::Error(err::kVariableNotFound);
  if (!t->is_memvar()) {
    // The field's current value has to be loaded before the step can be added to it.
    store.fields().LoadValue(*t);
    Value v;
    if (t->type == T(Tag::kNumeric)) {
      v.tag = Tag::kNumeric;
      v.number = t->number + delta;
    } else if (t->type == T(Tag::kDate)) {
      v.tag = Tag::kDate;
      v.date = t->date + delta;
    } else {
      return Status::Error(err::kKindMismatch);
    }
    return store.fields().AssignField(*t, v, ValueLength(v));
  }
  switch (t->type) {
    case T(Tag::kInteger): {
      // Added in int, so passing the 16-bit range can be seen: 32767 + 1 gives 32768, which is
      // then stored as a Numeric. SetType frees the old data, but r already holds the result.
      int r = t->word + delta;
      if (r >= INT16_MIN && r <= INT16_MAX) {
        t->word = static_cast<std::int16_t>(r);
        break;
      }
      if (Status s = SetType(store, *t, T(Tag::kNumeric), 0, 0); !s.ok()) return s;
      t->number = r;
      break;
    }
    case T(Tag::kDate):
      t->date += delta;
      break;
    case T(Tag::kNumeric):
      t->number += delta;
      break;
    default:
      return Status::Error(err::kKindMismatch);
  }
  t->flags |= kFlagChanged;
  return Status::Ok();
}

}  // namespace kr::memvars

// Value: one tagged operand of the evaluation stack. The tag numbers are part
// of the p-code (ops 3-6 push words with tag = op) and of listings, so each is
// written out.
#ifndef KR_CORE_VALUE_H_
#define KR_CORE_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kr {

enum class Tag : std::uint16_t {
  kRef = 3,  // symbol index of the current overlay
  kMarker = 4,
  kInteger = 5,  // signed 16-bit
  kLogical = 6,  // 0 false, nonzero true
  kDate = 7,     // 32-bit day number, 0 = blank
  kNumeric = 8,  // IEEE double
  kCharacter = 9,
  kExpression = 10,  // embedded block
  kMemo = 11,
  kPointer = 12,  // variable descriptor
  kArray = 13,
  kNotInit = 14,
  kName = 15,  // a variable named by text
  kPicture = 16,
};

// Bytes a value of this tag takes on the evaluation stack, its tag word
// included: 2 bytes of payload for tags up to 6, 8 for Numeric, 4 otherwise.
// Computed without a table or a branch: it is on every push and pop.
constexpr int StackBytes(Tag t) {
  auto i = static_cast<std::uint16_t>(t);
  return 4 + 2 * (i > 6) + 4 * (i == 8);
}

// "Integer", "Numeric", ..., "Not Init" for anything unnamed.
std::string_view TypeName(int tag);
// 'N', 'L', 'D', 'C', 'E', 'M', 'P', or -1 when the tag has no letter.
int TypeLetter(int tag);

inline bool IsTextTag(Tag t) { return t == Tag::kCharacter || t == Tag::kMemo || t == Tag::kName; }

struct Value {
  Tag tag = Tag::kNotInit;
  union {
    std::int16_t word;           // kRef, kMarker, kInteger, kLogical
    std::int32_t date;           // kDate
    double number;               // kNumeric
    const std::uint16_t* block;  // kExpression: the block's first word (10)
    void* pointer;               // kPointer, kArray, kPicture
  };
  std::string text;  // kCharacter, kMemo, kName: owned, so it outlives any temporary

  Value() : number(0) {}
};

// Whole values, for code that makes them outside the evaluation stack.
inline Value CharacterValue(std::string text) {
  Value v;
  v.tag = Tag::kCharacter;
  v.text = std::move(text);
  return v;
}
inline Value NumericValue(double d) {
  Value v;
  v.tag = Tag::kNumeric;
  v.number = d;
  return v;
}
inline Value IntegerValue(std::int16_t n) {
  Value v;
  v.tag = Tag::kInteger;
  v.word = n;
  return v;
}
inline Value LogicalValue(bool b) {
  Value v;
  v.tag = Tag::kLogical;
  v.word = b ? 1 : 0;
  return v;
}

// The one defined conversion of a double to a 16-bit integer: truncate toward
// zero, then saturate to -32768..32767; NaN gives 0.
std::int16_t DoubleToInt16(double d);
// The same toward 32 bits.
std::int32_t DoubleToInt32(double d);

}  // namespace kr

#endif  // KR_CORE_VALUE_H_

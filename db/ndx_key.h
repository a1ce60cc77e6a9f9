// Index keys as bytes: the character and numeric key forms, and the one
// comparison every page walk, sort and search uses.
//
// A character key is the key value copied into key-length bytes (padded with
// blanks, cut when longer). Two character keys compare over at most the
// shorter of their lengths, as unsigned bytes, stopping at a zero byte; with
// the index's case rule the letters A-Z compare as a-z. A search value shorter
// than the keys therefore finds the first key it is a prefix of.
//
// A numeric key (numbers and dates) is 8 bytes: the value as a little-endian
// IEEE double; dates are their day number. Numeric keys compare by value.
// Date indexes written by other systems count days from another origin, so
// their keys do not match ours.
#ifndef KR_DB_NDX_KEY_H_
#define KR_DB_NDX_KEY_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kr::db {

enum class NdxKeyType : std::uint16_t { kCharacter = 0, kNumeric = 1 };

inline constexpr int kNdxNumericKeyLength = 8;
// The longest character key INDEX ON accepts: every page then holds at
// least two keys.
inline constexpr int kNdxMaxKeyLength = 244;

// How an index compares its keys.
struct NdxKeyRule {
  NdxKeyType type = NdxKeyType::kCharacter;
  bool ignore_case = false;  // header flag 0x20: A-Z compare as a-z
};

// The 8 key bytes of a number. -0 is written as +0, so the two equal
// values have one form.
std::string NumericKey(double value);
// A date's key: its day number as a number.
std::string DateKey(std::int32_t day_number);
// The number a numeric key holds. REQUIRES: key.size() == 8.
double NumericKeyValue(std::string_view key);
// `value` in `key_length` bytes: cut, or padded with blanks.
std::string CharacterKey(std::string_view value, int key_length);
// The key length an index on a character value of this length gets: the
// length rounded up to an even number.
int CharacterKeyLength(std::size_t value_length);

// <0, 0, >0 as a sorts before, with or after b under `rule`. Numeric keys
// shorter than 8 bytes compare as 0.0; a NaN sorts above every number.
int CompareNdxKeys(const NdxKeyRule& rule, std::string_view a, std::string_view b);

}  // namespace kr::db

#endif  // KR_DB_NDX_KEY_H_

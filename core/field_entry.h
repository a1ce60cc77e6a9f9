// FieldEntry: the one descriptor of a memory variable, an array element and
// (with the tables) a table field. Descriptors are allocated one by one and
// never move, so whatever holds one (a symbol cache, a target list, a GET, an
// array element's link to its array) keeps naming the same variable.
#ifndef KR_CORE_FIELD_ENTRY_H_
#define KR_CORE_FIELD_ENTRY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// Work-area slot of the memory variables.
inline constexpr int kMemvarSlot = 12;
// Names of variables and fields are upper case and at most this long.
inline constexpr std::size_t kMaxNameLength = 10;
// `type` of a variable created but never assigned.
inline constexpr std::uint8_t kTypeUnassigned = 255;
inline constexpr std::int32_t kNoOwner = -1;

// `flags` bits.
inline constexpr std::uint8_t kFlagCreated = 0x01;  // set on creation, read by nobody
inline constexpr std::uint8_t kFlagChanged = 0x02;
inline constexpr std::uint8_t kFlagPublic = 0x04;
inline constexpr std::uint8_t kFlagsNew = kFlagCreated | kFlagChanged;

struct FieldEntry {
  FieldEntry() = default;
  FieldEntry(const FieldEntry&) = delete;
  FieldEntry& operator=(const FieldEntry&) = delete;
  FieldEntry(FieldEntry&&) = default;
  FieldEntry& operator=(FieldEntry&&) = default;

  bool is_memvar() const { return area == kMemvarSlot; }
  // An array keeps its rows in `width`, its columns in `decimals` (0: one
  // dimension) and its dimension count in `word`.
  int rows() const { return width; }
  int columns() const { return decimals; }
  int dimensions() const { return word; }

  std::string name;                     // upper case, at most 10; empty for an array element
  std::uint8_t type = kTypeUnassigned;  // value tag 5-16, or kTypeUnassigned
  // Display width (Integer 17, Logical 1, Date 8, Numeric 17); for Character
  // and Expression the capacity of the value buffer; for an array its rows.
  std::uint16_t width = 0;
  // Decimals of a Numeric; for an array its columns (kept whole, so a
  // two-dimensional array may have up to 1409 columns).
  std::uint16_t decimals = 0;
  std::uint8_t flags = 0;
  std::uint8_t area = kMemvarSlot;  // work area; kMemvarSlot for memory variables
  bool element = false;             // an array element (not in the name index)
  // Symbol index of the one symbol entry that caches this descriptor.
  std::int32_t owner = kNoOwner;
  // Unique for the life of the store (0: not enrolled). A Pointer names its
  // target by id, so a released target is detected instead of followed.
  std::uint64_t id = 0;

  // The value: Integer and Logical in `word`, Date in `date`, Numeric in `number`.
  std::int16_t word = 0;
  std::int32_t date = 0;
  double number = 0;

  std::string text;                  // Character: the value (at most `width` bytes); Memo text
  std::vector<std::uint16_t> block;  // Expression: a copy of the block, first word 10
  std::uint64_t target = 0;          // Pointer: the id of the descriptor pointed to
  std::vector<FieldEntry> elements;  // Array: rows x columns, row-major
  FieldEntry* array = nullptr;       // array element: its array's descriptor
  std::uint16_t text_bytes = 0;      // text-space block held for `text` or `block`
  // A memory variable's entry in its store's name index (owned by the store).
  std::vector<FieldEntry*>* same_name = nullptr;
};

// A Pointer value on the evaluation stack carries its target's id in place of
// an address.
inline void* PointerPayload(std::uint64_t id) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}
inline std::uint64_t PointerTargetId(const void* payload) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(payload));
}

}  // namespace kr

#endif  // KR_CORE_FIELD_ENTRY_H_

/*
 * Turns memory variables into arrays and finds their elements. Declare does its checks first and
 * then rebuilds the descriptor in place; Element maps subscripts to a position in the row-major
 * vector that Declare sized.
 */
#include "memvars/arrays.h"

#include "core/value.h"
#include "base/error_code.h"

namespace kr::memvars {

bool CanBecomeArray(const FieldEntry& d) {
  if (!d.is_memvar() || d.element) return false;
  // Relies on Tag's order: the simple types form one run from kInteger to kNumeric.
  return d.type == kTypeUnassigned ||
         (d.type >= static_cast<int>(Tag::kInteger) && d.type <= static_cast<int>(Tag::kNumeric));
}

Status Declare(VariableStore& store, FieldEntry& d, int rows, int columns) {
  if (!CanBecomeArray(d)) return Status::Error(err::kCannotBecomeArray);
  bool two = columns != 0;
  if (rows < 1 || (two && columns < 1)) return Status::Error(err::kSubscriptRange);
  // Multiplied in 64 bits, so huge dimensions reach the limit check without overflowing. Passing
  // it also means both dimensions fit their 16-bit fields.
  long long count = two ? static_cast<long long>(rows) * columns : rows;
  if (count > kMaxElements) return Status::Error(err::kArrayTooLarge);

  store.FreeData(d);
  d.type = static_cast<std::uint8_t>(Tag::kArray);
  d.width = static_cast<std::uint16_t>(rows);
  d.decimals = static_cast<std::uint16_t>(two ? columns : 0);
  d.word = two ? 2 : 1;
  d.elements.resize(static_cast<std::size_t>(count));
  // The vector has its final size here, so the element addresses stay valid.
  for (FieldEntry& e : d.elements) {
    e.element = true;
    e.array = &d;
    store.Enroll(e);
  }
  return Status::Ok();
}

Result<FieldEntry*> Element(FieldEntry& array, int row, int column) {
  if (array.type != static_cast<int>(Tag::kArray)) return Status::Error(err::kNotAnArray);
  bool two = array.dimensions() == 2;
  if (row < 1 || row > array.rows()) return Status::Error(err::kSubscriptRange);
  if (two && (column < 1 || column > array.columns())) return Status::Error(err::kSubscriptRange);
  // In a 4 x 5 array (4, 5) gives 3 * 5 + 4 = 19, the last of 20.
  std::size_t n = two ? static_cast<std::size_t>(row - 1) * array.columns() + (column - 1)
                      : static_cast<std::size_t>(row - 1);
  return &array.elements[n];
}

}  // namespace kr::memvars

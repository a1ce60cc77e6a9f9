/*
 * Maps value tags to names and letters, and narrows doubles to 16 or 32 bits without ever casting
 * a value that does not fit.
 */
#include "core/value.h"

#include <cmath>

namespace kr {

std::string_view TypeName(int tag) {
  switch (tag) {
    case 5:
      return "Integer";
    case 6:
      return "Logical";
    case 7:
      return "Date";
    case 8:
      return "Numeric";
    case 9:
      return "Character";
    case 10:
      return "Expression";
    case 11:
      return "Memo";
    case 12:
      return "Pointer";
    case 13:
      return "Array";
    case 16:
      return "Picture";
    default:
      return "Not Init";
  }
}

// The groups differ from those of TypeName: 5 and 8 share a letter, while 12 and 13 have a name
// but no letter.
int TypeLetter(int tag) {
  switch (tag) {
    case 5:
    case 8:
      return 'N';
    case 6:
      return 'L';
    case 7:
      return 'D';
    case 9:
      return 'C';
    case 10:
      return 'E';
    case 11:
      return 'M';
    case 14:
    case 15:
    case 16:
      return 'P';
    default:
      return -1;
  }
}

std::int16_t DoubleToInt16(double d) {
  // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= -32768.0) return -32768;
  if (d >= 32767.0) return 32767;
  return static_cast<std::int16_t>(d);
}

std::int32_t DoubleToInt32(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(d);
}

}  // namespace kr

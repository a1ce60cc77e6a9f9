// Key forms and key comparison.
#include "db/ndx_key.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/coding.h"

namespace kr::db {

std::string NumericKey(double value) {
  if (value == 0.0) value = 0.0;  // -0 and +0 share one form
  std::string key(kNdxNumericKeyLength, '\0');
  EncodeDoubleLE(reinterpret_cast<std::uint8_t*>(key.data()), value);
  return key;
}

std::string DateKey(std::int32_t day_number) { return NumericKey(static_cast<double>(day_number)); }

double NumericKeyValue(std::string_view key) {
  if (key.size() < static_cast<std::size_t>(kNdxNumericKeyLength)) return 0.0;
  return DecodeDoubleLE(reinterpret_cast<const std::uint8_t*>(key.data()));
}

std::string CharacterKey(std::string_view value, int key_length) {
  std::string key(value.substr(0, static_cast<std::size_t>(std::max(key_length, 0))));
  key.resize(static_cast<std::size_t>(std::max(key_length, 0)), ' ');
  return key;
}

int CharacterKeyLength(std::size_t value_length) {
  std::size_t even = value_length + (value_length & 1);
  return even > 0x7fff ? 0x7fff : static_cast<int>(even);
}

namespace {

int CompareNumbers(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return static_cast<int>(na) - static_cast<int>(nb);
  return a < b ? -1 : (a > b ? 1 : 0);
}

unsigned char Fold(unsigned char c, bool ignore_case) {
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

std::uint64_t LittleEndian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
  return v;
}

// Byte order up to the first difference, ending at a zero byte: eight bytes
// at a time, the first differing byte and the first zero byte found from the
// words (little-endian loads put the first byte lowest).
int CompareCharacterBytes(const char* a, const char* b, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x = LittleEndian(x);
    y = LittleEndian(y);
    // Marks the lowest zero byte of x exactly (higher marks may be false).
    std::uint64_t zero = (x - kOnes) & ~x & kHighs;
    if (x != y) {
      int differ = std::countr_zero(x ^ y) / 8;
      if (zero != 0 && std::countr_zero(zero) / 8 < differ) return 0;
      auto xb = static_cast<unsigned char>(x >> (differ * 8));
      auto yb = static_cast<unsigned char>(y >> (differ * 8));
      return xb < yb ? -1 : 1;
    }
    if (zero != 0) return 0;  // equal through a zero byte
  }
  for (; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

}  // namespace

int CompareNdxKeys(const NdxKeyRule& rule, std::string_view a, std::string_view b) {
  if (rule.type == NdxKeyType::kNumeric) {
    return CompareNumbers(NumericKeyValue(a), NumericKeyValue(b));
  }
  std::size_t n = std::min(a.size(), b.size());
  if (!rule.ignore_case) return CompareCharacterBytes(a.data(), b.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]), true);
    unsigned char y = Fold(static_cast<unsigned char>(b[i]), true);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

}  // namespace kr::db

// Little-endian coding of fixed-width numbers: least significant byte first,
// as in every file format the system reads and writes.
#ifndef KR_BASE_CODING_H_
#define KR_BASE_CODING_H_

#include <cstdint>
#include <cstring>
#include <span>

namespace kr {

// REQUIRES: p points at 2, 4 or 8 readable (writable) bytes.
inline std::uint16_t DecodeLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t DecodeLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t DecodeLE64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(DecodeLE32(p)) |
         (static_cast<std::uint64_t>(DecodeLE32(p + 4)) << 32);
}
inline double DecodeDoubleLE(const std::uint8_t* p) {
  std::uint64_t bits = DecodeLE64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline void EncodeLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void EncodeLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void EncodeLE64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void EncodeDoubleLE(std::uint8_t* p, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  EncodeLE64(p, bits);
}

}  // namespace kr

#endif  // KR_BASE_CODING_H_

/*
 * Pins the byte order of the fixed-width coders with literal byte patterns, so that an encoder and
 * decoder wrong in the same way cannot pass on round trips alone.
 */
#include "base/coding.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(CodingTest, DecodesLeastSignificantByteFirst) {
  const std::uint8_t b[] = {0x34, 0x12, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(DecodeLE16(b), 0x1234);
  EXPECT_EQ(DecodeLE32(b), 0xABCD1234u);
  EXPECT_EQ(DecodeLE64(b), 0x12345678ABCD1234ull);
}

TEST(CodingTest, EncodeRoundTrips) {
  std::array<std::uint8_t, 8> b{};
  EncodeLE16(b.data(), 0xBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
  EncodeLE32(b.data(), 0x01020304);
  // The four zeros show that EncodeLE32 writes no further than its own width.
  EXPECT_EQ(b, (std::array<std::uint8_t, 8>{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
  EncodeLE64(b.data(), 0x8877665544332211ull);
  EXPECT_EQ(DecodeLE64(b.data()), 0x8877665544332211ull);
}

TEST(CodingTest, DoublesAreIeeeLittleEndian) {
  const std::uint8_t one[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(DecodeDoubleLE(one), 1.0);
  std::array<std::uint8_t, 8> b{};
  EncodeDoubleLE(b.data(), -2.5);
  // -2.5 is C004000000000000 in IEEE bits, so sign and exponent land in the last byte.
  EXPECT_EQ(b, (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x04, 0xC0}));
}

}  // namespace
}  // namespace kr

/*
 * Checks the overlay format against hand-written bytes. The header and each record kind are
 * decoded from hex text, compared field by field, then encoded again and compared with the
 * starting bytes, so an offset that is wrong in the same way on both sides still fails. A table of
 * offset pairs covers the 16-bit arithmetic of PoolReadSize.
 */
#include "core/overlay_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kr::kvo {
namespace {

// Skips whatever is not a lower-case hex digit, so blanks can separate fields; upper-case digits
// would be skipped too. An odd last digit is dropped.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int nibbles = 0;
  std::uint8_t byte = 0;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    // The cast to 8 bits pushes out older digits, so byte needs no reset between pairs: "18" gives
    // 0x01, then 0x18.
    byte = static_cast<std::uint8_t>(byte << 4 | v);
    if (++nibbles % 2 == 0) out.push_back(byte);
  }
  return out;
}

// Every field holds a distinct value so that a swapped or misplaced field shows.
constexpr std::string_view kHeaderHex =
    "18fc 3412 0500 20000000 40010000 ff800000 fe7f0100 3412 78563412 0300 0200";

TEST(OverlayFormatTest, HeaderDecodesEachFieldAtItsOffset) {
  std::vector<std::uint8_t> bytes = FromHex(kHeaderHex);
  ASSERT_EQ(bytes.size(), kHeaderSize);
  Header h = DecodeHeader(bytes);
  EXPECT_EQ(h.signature, 0xFC18);
  EXPECT_EQ(h.unused, 0x1234);
  EXPECT_EQ(h.symbol_count, 5);
  EXPECT_EQ(h.symbol_offset, 0x20u);
  EXPECT_EQ(h.pool_offset, 0x140u);
  EXPECT_EQ(h.pool_end, 0x80FFu);
  // Larger than kMaxCodeSize: decoding carries the full 32 bits and leaves the limit to its
  // caller.
  EXPECT_EQ(h.code_size, 0x17FFEu);
  EXPECT_EQ(h.code_offset, 0x1234);
  EXPECT_EQ(h.proc_offset, 0x12345678u);
  EXPECT_EQ(h.proc_count, 3);
  EXPECT_EQ(h.extern_count, 2);

  std::array<std::uint8_t, kHeaderSize> again{};
  EncodeHeader(h, again);
  EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.end()), bytes);
}

TEST(OverlayFormatTest, RecordsRoundTripThroughHexFixtures) {
  std::vector<std::uint8_t> sym = FromHex("0700 c3 5a ffff 2301 0c00");
  SymbolRecord s = DecodeSymbol(sym);
  EXPECT_EQ(s.name, 7);
  EXPECT_EQ(s.flags, 0xC3);
  EXPECT_EQ(s.unused, 0x5A);
  EXPECT_EQ(s.area, kNoArea);
  EXPECT_EQ(s.word6, 0x0123);
  EXPECT_EQ(s.alias, 12);
  std::array<std::uint8_t, kSymbolRecordSize> sym_out{};
  EncodeSymbol(s, sym_out);
  EXPECT_EQ(std::vector<std::uint8_t>(sym_out.begin(), sym_out.end()), sym);

  std::vector<std::uint8_t> proc = FromHex("0a00 2c01 0280");
  ProcRecord p = DecodeProc(proc);
  EXPECT_EQ(p.name, 10);
  EXPECT_EQ(p.entry, 300);
  // The high bit is set to show that kind is read as unsigned.
  EXPECT_EQ(p.kind, 0x8002);
  std::array<std::uint8_t, kProcRecordSize> proc_out{};
  EncodeProc(p, proc_out);
  EXPECT_EQ(std::vector<std::uint8_t>(proc_out.begin(), proc_out.end()), proc);

  std::vector<std::uint8_t> ext = FromHex("1100 2200 0100 0300");
  ExternRecord e = DecodeExtern(ext);
  EXPECT_EQ(e.name, 0x11);
  EXPECT_EQ(e.library, 0x22);
  EXPECT_EQ(e.call_kind, 1);
  EXPECT_EQ(e.result_kind, 3);
  std::array<std::uint8_t, kExternRecordSize> ext_out{};
  EncodeExtern(e, ext_out);
  EXPECT_EQ(std::vector<std::uint8_t>(ext_out.begin(), ext_out.end()), ext);
}

TEST(OverlayFormatTest, PoolReadSizeIsOneMoreThanTheDifferenceIn16Bits) {
  struct Case {
    std::uint32_t pool_offset, pool_end, expected;
  } cases[] = {
      {32, 32, 1},          // empty pool: the loader still reads one byte
      {32, 132, 101},       // one byte past poolEnd
      {32, 32 + 65534, 65535},
      {32, 32 + 65535, 0},  // the 16-bit sum wraps
      {100, 50, 0xFFCF},    // poolEnd before poolOffset wraps too
  };
  // In the last row 50 - 100 + 1 is -49, which in 16 bits is 65536 - 49 = 0xFFCF.
  for (const Case& c : cases) {
    Header h;
    h.pool_offset = c.pool_offset;
    h.pool_end = c.pool_end;
    // The offsets in the message tell which row failed, since the loop goes on after a mismatch.
    EXPECT_EQ(PoolReadSize(h), c.expected) << c.pool_offset << ".." << c.pool_end;
  }
}

}  // namespace
}  // namespace kr::kvo

// The compiled overlay file (.KVO). All numbers are little-endian; offsets are
// byte offsets from the start of the file unless they are pool offsets (from
// the first byte of the constant pool) or word indexes into the code area.
//
// Header, 32 bytes at offset 0:
//   OFFSET SIZE FIELD
//        0    2 signature     -1000 (0xFC18) in a compiled overlay; not tested
//        2    2 (unused)      carried, never read
//        4    2 symbolCount
//        6    4 symbolOffset  file offset of the symbol records (10 bytes each)
//       10    4 poolOffset    file offset of the constant pool
//       14    4 poolEnd       end of the pool; the external records start here
//       18    4 codeSize      bytes of code; must be even and at most 65535
//       22    2 codeOffset    file offset of the code area (unsigned)
//       24    4 procOffset    file offset of the procedure records (6 bytes each)
//       28    2 procCount
//       30    2 externCount   external-function records (8 bytes each) at poolEnd
//
// The pool read is poolEnd - poolOffset + 1 bytes (computed in 16 bits): one byte
// more than the difference. The in-memory pool is zero-filled and one byte longer
// than what is read, so every string in it is terminated.
//
// Symbol record: name (pool offset, 2), flags (1), unused (1), area (2; 0xFFFF
// unqualified), word6 (2, carried), alias (pool offset, 2; 0xFFFF none).
// Procedure record: name (pool offset, 2), entry (word index, 2; 0 = not
// callable by name), kind (2).
// External record: name (pool offset, 2), library (pool offset, 2), call kind
// (2), result kind (2).
#ifndef KR_CORE_OVERLAY_FORMAT_H_
#define KR_CORE_OVERLAY_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace kr::kvo {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kSymbolRecordSize = 10;
inline constexpr std::size_t kProcRecordSize = 6;
inline constexpr std::size_t kExternRecordSize = 8;
inline constexpr std::uint16_t kSignature = 0xFC18;  // -1000
inline constexpr std::uint16_t kNoArea = 0xFFFF;
inline constexpr std::uint16_t kNoAlias = 0xFFFF;
inline constexpr std::uint32_t kMaxCodeSize = 65535;

struct Header {
  std::uint16_t signature = kSignature;
  std::uint16_t unused = 0;
  std::uint16_t symbol_count = 0;
  std::uint32_t symbol_offset = 0;
  std::uint32_t pool_offset = 0;
  std::uint32_t pool_end = 0;
  std::uint32_t code_size = 0;
  std::uint16_t code_offset = 0;
  std::uint32_t proc_offset = 0;
  std::uint16_t proc_count = 0;
  std::uint16_t extern_count = 0;
};

struct SymbolRecord {
  std::uint16_t name = 0;
  std::uint8_t flags = 0;
  std::uint8_t unused = 0;
  std::uint16_t area = kNoArea;
  std::uint16_t word6 = 0;
  std::uint16_t alias = kNoAlias;
};

struct ProcRecord {
  std::uint16_t name = 0;
  std::uint16_t entry = 0;
  std::uint16_t kind = 0;
};

struct ExternRecord {
  std::uint16_t name = 0;
  std::uint16_t library = 0;
  std::uint16_t call_kind = 0;
  std::uint16_t result_kind = 0;
};

// Bytes of the pool as the loader reads them: poolEnd - poolOffset + 1, in 16 bits.
inline std::uint32_t PoolReadSize(const Header& h) {
  return static_cast<std::uint16_t>(h.pool_end - h.pool_offset + 1);
}

// REQUIRES: each span holds at least the record's size.
Header DecodeHeader(std::span<const std::uint8_t> bytes);
SymbolRecord DecodeSymbol(std::span<const std::uint8_t> bytes);
ProcRecord DecodeProc(std::span<const std::uint8_t> bytes);
ExternRecord DecodeExtern(std::span<const std::uint8_t> bytes);

void EncodeHeader(const Header& h, std::span<std::uint8_t> out);
void EncodeSymbol(const SymbolRecord& r, std::span<std::uint8_t> out);
void EncodeProc(const ProcRecord& r, std::span<std::uint8_t> out);
void EncodeExtern(const ExternRecord& r, std::span<std::uint8_t> out);

}  // namespace kr::kvo

#endif  // KR_CORE_OVERLAY_FORMAT_H_

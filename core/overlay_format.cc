/*
 * Translates the overlay file's header and its symbol, procedure and external-function records
 * between raw little-endian bytes and plain structs. Each decoder has an encoder that uses the
 * same offsets, so a layout change must be made in both and in the record size constants. The
 * functions keep no state and check neither lengths nor values; the caller finds each record and
 * supplies a span that is large enough.
 */
#include "core/overlay_format.h"

#include "base/coding.h"

namespace kr::kvo {

Header DecodeHeader(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  Header h;
  h.signature = DecodeLE16(p + 0);
  h.unused = DecodeLE16(p + 2);
  h.symbol_count = DecodeLE16(p + 4);
  // Fields are read one at a time because this 32-bit value starts at offset 6, where a Header in
  // memory normally has padding.
  h.symbol_offset = DecodeLE32(p + 6);
  h.pool_offset = DecodeLE32(p + 10);
  h.pool_end = DecodeLE32(p + 14);
  h.code_size = DecodeLE32(p + 18);
  // Two bytes wide, unlike the other offsets, which puts proc_offset at 24.
  h.code_offset = DecodeLE16(p + 22);
  h.proc_offset = DecodeLE32(p + 24);
  h.proc_count = DecodeLE16(p + 28);
  h.extern_count = DecodeLE16(p + 30);
  return h;
}

SymbolRecord DecodeSymbol(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  SymbolRecord r;
  r.name = DecodeLE16(p + 0);
  r.flags = p[2];
  r.unused = p[3];
  r.area = DecodeLE16(p + 4);
  r.word6 = DecodeLE16(p + 6);
  r.alias = DecodeLE16(p + 8);
  return r;
}

ProcRecord DecodeProc(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  // The values fill the struct by position, so reordering ProcRecord's members would silently swap
  // fields.
  return ProcRecord{DecodeLE16(p + 0), DecodeLE16(p + 2), DecodeLE16(p + 4)};
}

ExternRecord DecodeExtern(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  return ExternRecord{DecodeLE16(p + 0), DecodeLE16(p + 2), DecodeLE16(p + 4), DecodeLE16(p + 6)};
}

void EncodeHeader(const Header& h, std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  EncodeLE16(p + 0, h.signature);
  // Written back as it was read, so decoding and encoding again gives the same bytes.
  EncodeLE16(p + 2, h.unused);
  EncodeLE16(p + 4, h.symbol_count);
  EncodeLE32(p + 6, h.symbol_offset);
  EncodeLE32(p + 10, h.pool_offset);
  EncodeLE32(p + 14, h.pool_end);
  EncodeLE32(p + 18, h.code_size);
  EncodeLE16(p + 22, h.code_offset);
  EncodeLE32(p + 24, h.proc_offset);
  EncodeLE16(p + 28, h.proc_count);
  EncodeLE16(p + 30, h.extern_count);
}

void EncodeSymbol(const SymbolRecord& r, std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  EncodeLE16(p + 0, r.name);
  p[2] = r.flags;
  p[3] = r.unused;
  EncodeLE16(p + 4, r.area);
  EncodeLE16(p + 6, r.word6);
  EncodeLE16(p + 8, r.alias);
}

void EncodeProc(const ProcRecord& r, std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  EncodeLE16(p + 0, r.name);
  EncodeLE16(p + 2, r.entry);
  EncodeLE16(p + 4, r.kind);
}

void EncodeExtern(const ExternRecord& r, std::span<std::uint8_t> out) {
  std::uint8_t* p = out.data();
  EncodeLE16(p + 0, r.name);
  EncodeLE16(p + 2, r.library);
  EncodeLE16(p + 4, r.call_kind);
  EncodeLE16(p + 6, r.result_kind);
}

}  // namespace kr::kvo

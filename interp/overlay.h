// LoadedOverlay: the in-memory form of the overlay being run (one at a time),
// and the frames of the overlay stack.
#ifndef KR_INTERP_OVERLAY_H_
#define KR_INTERP_OVERLAY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/overlay_format.h"

namespace kr::interp {

// One name the code refers to, resolved lazily to a variable or field.
struct SymbolEntry {
  std::uint16_t name = 0;  // pool offset
  std::uint8_t flags = 0;  // bit 7: unqualified
  std::uint16_t area = 0;  // qualifying work area, 0xFFFF none (or look up by alias)
  std::uint16_t word6 = 0;
  std::int32_t alias = -1;  // pool offset of the alias name, -1 none
  void* resolved = nullptr;

  // Named without an alias or an area: looked up in the statement's area,
  // then among the memory variables (`area` is where it was found).
  bool unqualified() const { return (flags & 0x80) != 0 && alias < 0; }
  // Forgets the cached descriptor, and an unqualified-flagged entry the area
  // it was found in, so that the name is looked up afresh.
  void Forget() {
    resolved = nullptr;
    if (flags & 0x80) area = kvo::kNoArea;
  }
};

// Zero words after every code area the run loop walks.
inline constexpr std::size_t kCodePadding = 8;

struct LoadedOverlay {
  std::string path;                  // full path as loaded
  std::vector<std::uint8_t> pool;    // zero-filled, one byte longer than read
  // The code area as words, followed by kCodePadding zero words: an op
  // that reads its operands past the end finds zeros, and op 0 is refused,
  // so the run loop reads operand words without testing each one.
  std::vector<std::uint16_t> code;
  std::size_t code_words = 0;        // words of the code area, padding excluded
  std::vector<std::uint8_t> shapes;  // per code word: the shape of a statement starting there
  std::uint32_t code_size_long = 0;  // the header's 32-bit code size
  std::vector<SymbolEntry> symbols;
  std::vector<kvo::ProcRecord> procs;
  int memvar_count_at_load = 0;

  // The NUL-terminated pool text at `offset`. REQUIRES: offset < pool.size().
  std::string_view PoolText(std::uint32_t offset) const {
    const char* p = reinterpret_cast<const char*>(pool.data()) + offset;
    return std::string_view(p);
  }
};

struct OverlayFrame {
  std::uint16_t return_position = 0;  // word index of the statement after the call
  std::uint16_t call_position = 0;    // word index of the calling statement (for Retry)
  int memvar_count = 0;               // variables that existed at the call
  int caller_memvar_count_at_load = 0;
  std::uint16_t release_all = 0;  // nonzero: the return closes and releases everything
  std::string caller_path;
};

}  // namespace kr::interp

#endif  // KR_INTERP_OVERLAY_H_

// kvoasm as a library: the overlay text form (docs/kvo-text-form.md) in, the
// bytes of a .KVO file out.
//
// Canonical file layout written by the assembler, in this order:
//   header (32 bytes)
//   pool: explicit entries in source order, then the literals of the externals
//         (name, library), the symbols (name, alias), the procedures (name) and
//         the code (in code order), each distinct string or double once
//   external-function records, at poolEnd
//   symbol records
//   procedure records
//   code area (codeOffset must stay below 65536)
// When nothing at all follows the pool, one zero byte is written after it, so
// that the loader's pool read (one byte past poolEnd) stays inside the file.
// Header fields are derived from this layout; .header overrides replace them in
// the header only.
#ifndef KR_TOOLS_KVO_ASM_H_
#define KR_TOOLS_KVO_ASM_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/overlay_format.h"

namespace kr::kvo {

struct AsmError {
  int line = 0;  // 1-based; 0 when the error concerns the file as a whole
  std::string message;
};

struct AsmResult {
  std::vector<std::uint8_t> bytes;  // empty when errors is not
  std::vector<AsmError> errors;
  bool ok() const { return errors.empty(); }
};

inline constexpr int kMaxInlineStringBytes = 2046;  // a temporary string holds no more
inline constexpr std::size_t kMaxPoolBytes = 65534;  // the 16-bit pool read adds one
inline constexpr std::size_t kMaxCodeBytes = 65534;  // codeSize is at most 65535 and even
inline constexpr int kMaxBlockDepth = 64;
inline constexpr std::size_t kMaxErrors = 100;

AsmResult Assemble(std::string_view source);

// One "FILE:LINE: message" line per error ("FILE: message" for line 0).
std::string FormatErrors(std::string_view file_name, const std::vector<AsmError>& errors);

// Header fields by their text-form names, in file order.
inline constexpr std::array<std::string_view, 11> kHeaderFieldNames = {
    "signature", "unused",     "symbolCount", "symbolOffset", "poolOffset",  "poolEnd",
    "codeSize",  "codeOffset", "procOffset",  "procCount",    "externCount",
};
int HeaderFieldBits(std::size_t field);  // 16 or 32
std::uint32_t GetHeaderField(const Header& h, std::size_t field);
void SetHeaderField(Header* h, std::size_t field, std::uint32_t value);

}  // namespace kr::kvo

#endif  // KR_TOOLS_KVO_ASM_H_

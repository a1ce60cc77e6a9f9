// kvodis as a library: any byte string in, the overlay text form out, such
// that Assemble(text) gives back exactly those bytes.
//
// Three forms, tried in this order; each is checked by assembling it:
//   symbolic       pool strings and doubles as literals, symbols by name,
//                  labels for procedure entries and jump/DO targets;
//   explicit pool  every pool entry written out with a label P<offset>, and
//                  referred to as [P<offset>] (an overlay whose pool is not in
//                  the order the assembler places literals);
//   raw            the whole file as .image hex lines, with whatever could be
//                  decoded shown as comments (damaged or differently laid out
//                  files, odd code sizes, bytes that belong to nothing).
// Either of the first two may carry .header overrides for header fields that
// differ from the derived ones. Nothing is trusted: every offset and count is
// checked against the file.
#ifndef KR_TOOLS_KVO_DIS_H_
#define KR_TOOLS_KVO_DIS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kr::kvo {

enum class DisForm : std::uint8_t { kSymbolic, kExplicitPool, kRaw };

struct DisResult {
  std::string text;
  DisForm form = DisForm::kRaw;
  // What was wrong with the file, and why the raw form was needed; empty for
  // the first two forms unless the header was overridden.
  std::vector<std::string> notes;
};

DisResult Disassemble(std::span<const std::uint8_t> file);

std::string_view FormName(DisForm form);  // "symbolic", "explicit pool", "raw"

}  // namespace kr::kvo

#endif  // KR_TOOLS_KVO_DIS_H_

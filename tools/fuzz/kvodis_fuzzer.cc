// libFuzzer target: any bytes disassemble to text that assembles back to the
// same bytes, and any text fed to the assembler is rejected or accepted
// without a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/kvo_asm.h"
#include "tools/kvo_dis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> file(data, size);
  kr::kvo::DisResult dis = kr::kvo::Disassemble(file);
  kr::kvo::AsmResult again = kr::kvo::Assemble(dis.text);
  if (!again.ok() || again.bytes.size() != size ||
      !std::equal(again.bytes.begin(), again.bytes.end(), file.begin()))
    __builtin_trap();
  (void)kr::kvo::Assemble(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

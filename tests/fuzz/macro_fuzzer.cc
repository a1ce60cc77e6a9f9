// Fuzz target: any bytes as expression text for the run-time compiler. The
// first byte picks the mode (the program's own macros, restricted text, or an
// index key of fields NAME and QTY); the rest is the text. A compile must give
// a well-formed block or raise one of the compile errors; a block that
// compiles is then run by a machine with every function registered and with
// variables whose texts are macros (of themselves too), and must end in a
// value or a run-time error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "interp/machine.h"
#include "interp/macro_compiler.h"
#include "memvars/arrays.h"
#include "memvars/assign.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

bool IsCompileError(int code) {
  switch (code) {
    case 64: case 74: case 104: case 106: case 109: case 111: case 112: case 113: case 115: case 156:
      return true;
    default:
      return false;
  }
}

void Set(kr::interp::Machine& m, std::string_view name, const kr::Value& v) {
  kr::Result<kr::FieldEntry*> d = m.vars.Create(name, kr::kNoOwner);
  if (d.ok()) (void)kr::memvars::StoreValue(m.vars, **d, v, 2);
}

void Run(const std::vector<std::uint16_t>& block) {
  kr::platform::MemoryFileSystem fs;
  kr::fuzz::FuzzMachine run(fs, 0);
  kr::interp::Machine& m = *run.m;
  Set(m, "N", kr::NumericValue(5));
  Set(m, "S", kr::CharacterValue("abc"));
  Set(m, "X", kr::CharacterValue("N + 1"));
  Set(m, "Y", kr::CharacterValue("&X * &Y"));
  Set(m, "Z", kr::CharacterValue("&Z"));
  try {
    (void)m.EvaluateStoredBlock(block, true);
  } catch (const kr::RunError&) {
  } catch (const kr::interp::ProgramEnd&) {
  } catch (const kr::interp::RecoveryJump&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  kr::interp::CompileOptions options;
  options.restricted = data[0] % 3 != 0;
  if (data[0] % 3 == 2)
    options.is_key_field = [](std::string_view name) { return name == "NAME" || name == "QTY"; };
  kr::interp::CompiledExpression code;
  try {
    code = kr::interp::CompileExpression(text, options);
  } catch (const kr::RunError& e) {
    if (!IsCompileError(e.code)) std::abort();
    return 0;
  }
  const std::vector<std::uint16_t>& b = code.block;
  if (b.size() < 4 || b.size() > kr::interp::kMaxBlockWords || b[0] != 10 || b[1] != b.size() - 2 ||
      b.back() != kr::kStatementEnd)
    std::abort();
  Run(b);
  return 0;
}

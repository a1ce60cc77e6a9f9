// Fuzz target: any bytes as an overlay file, loaded and run for a bounded
// number of statements with every statement and function registered. Loading must fail cleanly or run; running must end
// through the recovery point or the program's end, never by a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr::platform::MemoryFileSystem fs;
  (void)fs.WriteFile("/FUZZ.KVO", std::string_view(reinterpret_cast<const char*>(data), size));
  // Every statement and function the program has, as tamrel wires them.
  kr::fuzz::FuzzMachine run(fs, 20);
  kr::interp::Machine& m = *run.m;
  m.statement_budget = 2000;
  try {
    m.RunProgram("\\FUZZ.KVO");
  } catch (const kr::interp::ProgramEnd&) {
  }
  return 0;
}

// Fuzz target: the input as a memory file. Decoding must succeed or fail
// with a number, never crash; decoded records must encode to bytes that
// decode to the same records, and restoring them into a small store must
// end with a number too, the store saving afterwards without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "memvars/memory_file.h"

namespace {

bool Same(const kr::memvars::MemRecord& a, const kr::memvars::MemRecord& b) {
  return a.name == b.name && a.type == b.type && a.width == b.width && a.decimals == b.decimals &&
         a.flags == b.flags && a.value == b.value && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kr::memvars;
  auto decoded = DecodeMemoryFile(std::span<const std::uint8_t>(data, size));
  if (!decoded.ok()) {
    int code = decoded.status().code();
    if (code != 39 && code != kErrNotMemoryFile) std::abort();
    return 0;
  }
  const std::vector<MemRecord>& records = decoded.value();
  std::string again = EncodeMemoryFile(records);
  auto redecoded =
      DecodeMemoryFile({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
  if (!redecoded.ok() || redecoded.value().size() != records.size()) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!Same(records[i], redecoded.value()[i])) std::abort();
  }
  for (int style = 0; style < 2; ++style) {
    VariableStore store(StoreConfig{32, 2000});
    AssignContext context;
    context.date_style = style * 4;
    (void)RestoreRecords(store, records, context);
    (void)EncodeMemoryFile(RecordsOfStore(store, ReleaseMode::kAll, {}, context));
  }
  return 0;
}

#include "functions/error_functions.h"

#include "interp/machine.h"

namespace kr::functions {
namespace {

// ERROR() / ERRCODE(): the last run-time error, which file operations set too.
// Inside an ON ERROR procedure it is the error being handled.
void ErrorCode(interp::Machine& m, const interp::Args&) {
  m.stack.PushInteger(static_cast<std::int16_t>(m.last_error));
}

constexpr interp::FunctionRow kRows[] = {
    {83, ErrorCode},
};

}  // namespace

std::span<const interp::FunctionRow> ErrorFunctions() { return kRows; }

}  // namespace kr::functions

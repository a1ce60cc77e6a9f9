// Op 30: the call of a built-in function.
#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::interp {

void Machine::CallBuiltin(std::uint16_t, const std::uint16_t*&) {
  Raise(err::kNotAvailable);  // the function table is wired in with the function library
}

}  // namespace kr::interp

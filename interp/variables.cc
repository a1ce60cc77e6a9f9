// The variable ops and clauses: fetching variables and loading the target
// lists of the statements that assign.
#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::interp {

void Machine::FetchSymbol(std::uint16_t index) {
  if (index >= overlay_->symbols.size()) Raise(err::kBadPcode);
  Raise(err::kNotAvailable);  // the variable store resolves symbols
}

void Machine::FetchName(std::string_view) { Raise(err::kNotAvailable); }

const std::uint16_t* Machine::VariableClause(std::uint16_t op, const std::uint16_t* pc) {
  if (op == 565 || op == 568) Fetch(pc);
  Raise(err::kNotAvailable);
}

}  // namespace kr::interp

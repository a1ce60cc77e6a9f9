/*
 * Validates an external call taken from the stack, drops its arguments and then raises, so no path
 * returns normally.
 */
#include "interp/external_statements.h"

#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

// A number of the call protocol, as a 32-bit integer.
std::int32_t PopWhole(Machine& m) {
  // Entry numbers from 32768 up do not fit an Integer, so Numeric values must be accepted too.
  const EvalStack::Number n = m.stack.PopNumber();
  return n.is_integer ? n.i : DoubleToInt32(n.d);
}

}  // namespace

void CallExternal(Machine& m) {
  const std::int32_t number = PopWhole(m);
  const std::int32_t count = PopWhole(m);
  const auto entries = m.externs();
  // In 64 bits the subtraction cannot wrap for a very negative number.
  const std::int64_t k = static_cast<std::int64_t>(number) - kExternalBase;
  if (k < 0 || k >= static_cast<std::int64_t>(entries.size()) || m.overlay() == nullptr)
    Raise(kErrBadExternal);
  const kvo::ExternRecord& entry = entries[static_cast<std::size_t>(k)];
  if (entry.call_kind == kNotCallableKind) Raise(kErrBadExternal);
  // Both protocol numbers are already popped, so depth counts only the values beneath them.
  if (count < 0 || count > m.stack.depth()) Raise(err::kBadPcode);
  m.stack.Truncate(m.stack.depth() - count);
  // The loader checked the entry's pool offsets.
  m.RaiseWithText(std::string(m.overlay()->PoolText(entry.library)), err::kFileNotFound);
}

}  // namespace kr::interp

// Op 30: the call of a built-in function.
//
// The call's arguments are on the stack, the last on top. When the function's
// descriptor allows optional arguments, every call carries the number of
// arguments it gives (required and further ones together) as an Integer pushed
// after them, whether or not any further argument was written; a call of any
// other function carries exactly its required arguments and no count.
#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/function_table.h"
#include "interp/machine.h"

namespace kr::interp {

void Machine::CallBuiltin(std::uint16_t number, const std::uint16_t*&) {
  if (number >= kFunctionCount) Raise(err::kBadPcode);
  const FunctionInfo& info = Descriptor(number);
  Args args{number, info.required};
  if (info.optional != 0) {
    args.count = TakeInteger(*this);
    if (args.count < info.required) Raise(fn_err::kTooFewArguments);
    if (args.count > info.required + info.optional) Raise(fn_err::kTooManyArguments);
  }
  const FunctionHandler handler =
      (functions != nullptr ? *functions : FunctionTable::Bare()).handler(number);
  const int depth = stack.depth() - args.count;
  handler(*this, args);
  // A handler leaves exactly one result in place of its arguments.
  if (stack.depth() != depth + 1) Raise(err::kBadPcode);
}

}  // namespace kr::interp

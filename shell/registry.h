// The composition root of the command and function tables: the one place that
// sees every subsystem's statements and functions and puts them into their rows.
#ifndef KR_SHELL_REGISTRY_H_
#define KR_SHELL_REGISTRY_H_

#include "interp/command_table.h"
#include "interp/function_table.h"

namespace kr::shell {

interp::CommandTable BuildCommandTable();
interp::FunctionTable BuildFunctionTable();

}  // namespace kr::shell

#endif  // KR_SHELL_REGISTRY_H_

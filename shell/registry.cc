#include "shell/registry.h"

#include "interp/core_commands.h"
#include "interp/set_statements.h"
#include "print/output_statements.h"

namespace kr::shell {

interp::CommandTable BuildCommandTable() {
  interp::CommandTable table;
  table.Register(interp::CoreCommands());
  table.Register(interp::SetCommands());
  table.Register(print::OutputCommands());
  return table;
}

}  // namespace kr::shell

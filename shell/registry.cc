/*
 * Fills two lookup tables, one of statements and one of functions, by passing each subsystem's
 * group to Register in turn. The two builders share no state and neither calls the other, so they
 * can run in either order. TamrelMain calls both once the configuration has been read, and lends
 * the results to RunOnWindowSystem, where the interp::Machine that runs the overlay receives them.
 */
#include "shell/registry.h"

#include "functions/array_functions.h"
#include "functions/conditional_functions.h"
#include "functions/database_functions.h"
#include "functions/date_functions.h"
#include "functions/error_functions.h"
#include "functions/file_functions.h"
#include "functions/idle_functions.h"
#include "functions/index_functions.h"
#include "functions/keyboard_functions.h"
#include "functions/system_functions.h"
#include "functions/number_functions.h"
#include "functions/text_functions.h"
#include "functions/transform_functions.h"
#include "functions/value_functions.h"
#include "interp/core_commands.h"
#include "interp/index_statements.h"
#include "interp/memory_file_statements.h"
#include "interp/record_commands.h"
#include "interp/sort_statements.h"
#include "interp/table_maintenance.h"
#include "interp/table_transfer.h"
#include "interp/table_statements.h"
#include "interp/variable_statements.h"
#include "print/colour_statements.h"
#include "print/memory_listing.h"
#include "print/output_statements.h"
#include "print/record_listing.h"

namespace kr::shell {

// Returned by value, so the caller owns the table; the machine takes it in its constructor, so it
// must be complete by then. A new group of statements needs its own Register call here to get into
// this table.
interp::CommandTable BuildCommandTable() {
  interp::CommandTable table;
  table.Register(interp::CoreCommands());
  table.Register(print::SetStatementCommands());
  table.Register(print::OutputCommands());
  table.Register(interp::VariableCommands());
  table.Register(print::MemoryListingCommands());
  table.Register(interp::TableCommands());
  table.Register(interp::TableMaintenanceCommands());
  table.Register(interp::TableTransferCommands());
  table.Register(print::RecordListingCommands());
  table.Register(interp::RecordCommands());
  table.Register(interp::MemoryFileCommands());
  table.Register(interp::IndexCommands());
  table.Register(interp::SortStatementCommands());
  return table;
}

// The machine gets this table as a plain pointer, set after construction and before RunProgram.
// The caller must therefore keep the returned table alive until the run is over, as TamrelMain
// does with a local.
interp::FunctionTable BuildFunctionTable() {
  interp::FunctionTable table;
  table.Register(functions::ArrayFunctions());
  table.Register(functions::ConditionalFunctions());
  table.Register(functions::DatabaseFunctions());
  table.Register(functions::DateFunctions());
  table.Register(functions::ErrorFunctions());
  table.Register(functions::FileFunctions());
  table.Register(functions::IdleFunctions());
  table.Register(functions::IndexFunctions());
  table.Register(functions::KeyboardFunctions());
  table.Register(functions::SystemFunctions());
  table.Register(functions::NumberFunctions());
  table.Register(functions::TextFunctions());
  table.Register(functions::TransformFunctions());
  table.Register(functions::ValueFunctions());
  return table;
}

}  // namespace kr::shell

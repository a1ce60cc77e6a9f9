// LIST MEMORY / DISPLAY MEMORY: the memory variables, one line each, with
// their type, width, decimals and contents, and the total width of the
// Character variables.
#ifndef KR_PRINT_MEMORY_LISTING_H_
#define KR_PRINT_MEMORY_LISTING_H_

#include <span>
#include <string>

#include "interp/command_table.h"
#include "interp/settings.h"
#include "memvars/variable_store.h"

namespace kr::print {

std::span<const interp::CommandRow> MemoryListingCommands();

// The whole listing text, line breaks included.
std::string MemoryListing(const memvars::VariableStore& vars, const interp::Settings& settings);

}  // namespace kr::print

#endif  // KR_PRINT_MEMORY_LISTING_H_

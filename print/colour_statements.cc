/*
 * Adapts the shared SET handlers to the console by passing them a table with one callback, which
 * forwards the chosen attribute to the host's console.
 */
#include "print/colour_statements.h"

#include <cstdint>

#include "interp/machine.h"
#include "interp/set_statements.h"
#include "interp/set_variants.h"
#include "ui/console.h"

namespace kr::print {
namespace {

using interp::Machine;

void SelectAttribute(Machine& m, std::uint8_t attribute) {
  // The console is looked up on each call; with none attached, the selection is dropped.
  if (m.host.console != nullptr) m.host.console->SelectAttribute(attribute);
}

constexpr interp::ConsoleActions kConsole{&SelectAttribute};

int NumberedSet(Machine& m) { return interp::NumberedSet(m, kConsole); }

int SetVariant(Machine& m) { return interp::SetVariant(m, kConsole); }

constexpr interp::CommandRow kRows[] = {
    {78, NumberedSet},
    {96, SetVariant},
};

}  // namespace

std::span<const interp::CommandRow> SetStatementCommands() { return kRows; }

}  // namespace kr::print

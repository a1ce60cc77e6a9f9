/*
 * Writes text at the current console's cursor, or drops it when kConsole is 0.
 */
#include "print/output.h"

namespace kr::print {

void Output::RouteText(std::string_view text, std::uint8_t attribute) {
  if (settings_[interp::kConsole] != 0)
    console_->WriteAt(console_->cursor_row(), console_->cursor_column(), text, attribute);
}

}  // namespace kr::print

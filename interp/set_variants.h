// The SET variants (command 96): the statement chosen by stmtMode 0-50. They
// fill the event procedure slots, set colours and aliases, and stand for the
// window, menu, printer, chart and DDE statements of other subsystems.
#ifndef KR_INTERP_SET_VARIANTS_H_
#define KR_INTERP_SET_VARIANTS_H_

#include <string>
#include <string_view>

#include "interp/set_statements.h"

namespace kr::interp {

inline constexpr int kSetVariantCount = 51;

// Command 96. Modes outside 0-50 do nothing. Where a mode takes "the value",
// it is a popped Integer when stmtFlags is not 0, else 0:
//   0-9   the F1-F10 procedure = the value      10  ON ERROR = the value
//   11    the Escape procedure = the value      12  the spare slot = the value
//   13    the value is taken, nothing else
//   14    the work area's procedure (global copy) = the value
//   20    colours: with stmtFlags a popped colour string sets the say colour
//         (error 104) or a popped number the colour number (setting 42);
//         without, the default colours
//   22    a popped Integer: the DDE watch procedure
//   23    a popped text becomes the current work area's alias (error 11 with
//         no table open)
//   41    pops a text, then error 120
//   42    pops a text and, with stmtFlags, a Character or Pointer (else 111)
//   15, 18, 46  close the alternate file, close the printer, redisplay the
//         input fields: none of them can exist yet, so nothing happens
//   16, 17, 31, 45  nothing
//   25    a popped Integer: the pointer's shape (Frontend::SetPointerShape)
//   34    the pending keys are dropped (Frontend::DiscardKeys)
//   36    KEYBOARD: a popped text becomes pending keys (Frontend::StuffKeys)
// Every other mode belongs to a subsystem not built yet and raises 120.
int SetVariant(Machine& m, const ConsoleActions& console);

// The alias that SET variant 23 makes of `text`: blanks removed from both
// ends, cut to 10 characters (and blanks at the new end removed), upper case.
std::string AliasFromText(std::string_view text);

}  // namespace kr::interp

#endif  // KR_INTERP_SET_VARIANTS_H_

// The numbered SET statement (command 78): stores a value into one of the 57
// settings or runs the action of a special one, and the colour actions that
// SET COLOR and its variants share.
#ifndef KR_INTERP_SET_STATEMENTS_H_
#define KR_INTERP_SET_STATEMENTS_H_

#include <cstdint>

namespace kr::interp {

class Machine;

// What the SET statements ask of the current console. The layer that owns
// the consoles supplies it when it registers the SET rows; a null member
// does nothing.
struct ConsoleActions {
  // Makes `attribute` the one the current console writes with.
  void (*select_attribute)(Machine& m, std::uint8_t attribute) = nullptr;
};

// Command 78. Pops the setting number n; the value is stmtMode. Numbers
// outside 0-56 and the settings without effect are ignored; a plain setting
// stores the value; the special ones act:
//   5   SET COLOR (SetColours)
//   11  the standard colour, selected at once
//   31  the device switch; only off until the printer exists (else 120)
//   34  kept; input fields take the enhanced (nonzero) or the standard colour
//   35  the print switch (setting 20); only off until the printer exists
//   44, 48, 49  kept for the console, font and caret code
//   53  the picture window: 120 until pictures exist
int NumberedSet(Machine& m, const ConsoleActions& console);

// SET COLOR on the registers. stmtMode 1 with stmtFlags and stmtParam 0 is
// the reset (ResetColours). stmtMode -2 first parses text1 into the three
// registers (error 104). Then each register that is not -1 sets its colours:
// stmtMode the say and standard colours (selected), stmtFlags the enhanced
// colour and the input-field colour, stmtParam the border colour.
void SetColours(Machine& m, const ConsoleActions& console);

// The default colours into the say, standard, enhanced and input-field
// colours; the standard one is selected.
void ResetColours(Machine& m, const ConsoleActions& console);

}  // namespace kr::interp

#endif  // KR_INTERP_SET_STATEMENTS_H_

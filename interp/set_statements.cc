#include "interp/set_statements.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/colour.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

void Select(Machine& m, const ConsoleActions& console, std::int16_t attribute) {
  if (console.select_attribute != nullptr)
    console.select_attribute(m, static_cast<std::uint8_t>(attribute));
}

}  // namespace

void ResetColours(Machine& m, const ConsoleActions& console) {
  Settings& s = m.settings;
  DefaultAttributes d = DefaultColours(s.colour_display);
  s[kSayColour] = s[kStandardColour] = d.standard;
  s[kEnhancedColour] = s.input_colour = d.enhanced;
  Select(m, console, d.standard);
}

void SetColours(Machine& m, const ConsoleActions& console) {
  Registers& r = m.regs;
  if (r.stmt_mode == 1 && r.stmt_flags == 0 && r.stmt_param == 0) {
    ResetColours(m, console);
    return;
  }
  if (r.stmt_mode == -2) {
    Result<ColourItems> items = ParseColour(r.text1);
    if (!items.ok()) Raise(items.status().code());
    r.stmt_mode = items->standard;
    r.stmt_flags = items->enhanced;
    r.stmt_param = items->border;
  }
  Settings& s = m.settings;
  if (r.stmt_mode != -1) {
    std::int16_t a = DisplayAttribute(r.stmt_mode, s.colour_display);
    s[kSayColour] = s[kStandardColour] = a;
    Select(m, console, a);
  }
  if (r.stmt_flags != -1)
    s[kEnhancedColour] = s.input_colour = DisplayAttribute(r.stmt_flags, s.colour_display);
  // Kept for the window frames; the consoles draw no border of their own.
  if (r.stmt_param != -1) s.border_colour = DisplayAttribute(r.stmt_param, s.colour_display);
}

int NumberedSet(Machine& m, const ConsoleActions& console) {
  int n = m.stack.PopInteger();
  if (n < 0 || n >= kSettingCount || IsInertSetting(n)) return kContinue;
  Settings& s = m.settings;
  std::int16_t v = m.regs.stmt_mode;
  switch (n) {
    case kColours:
      SetColours(m, console);
      break;
    case kStandardColour:
      s[n] = v;
      Select(m, console, v);
      break;
    case kDevice:
      // Turning it on opens the printer, which comes with the printer channel.
      if (v != 0) Raise(err::kNotAvailable);
      s[n] = 0;
      break;
    case kPrintWithPrinter:
      // Clearing closes the printer; none can be open yet.
      if (v != 0) Raise(err::kNotAvailable);
      s[kPrint] = 0;
      break;
    case kInputColourMode:
      s[n] = v;
      s.input_colour = v != 0 ? s[kEnhancedColour] : s[kStandardColour];
      break;
    case kPictureWindow:
      Raise(err::kNotAvailable);  // comes with the picture window
    default:
      // Plain settings, and 44, 48 and 49, whose values the console, font and
      // caret code read when they come.
      s[n] = v;
      break;
  }
  return kContinue;
}

}  // namespace kr::interp

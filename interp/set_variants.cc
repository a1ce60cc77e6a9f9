#include "interp/set_variants.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/colour.h"
#include "interp/machine.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

constexpr std::size_t kMaxAlias = 10;

using VariantHandler = int (*)(Machine&, const ConsoleActions&);

struct VariantRow {
  int mode;
  VariantHandler handler;
};

// The value of modes 0-14: popped when stmtFlags is set, else 0.
std::uint16_t TakeValue(Machine& m) {
  return m.regs.stmt_flags != 0 ? static_cast<std::uint16_t>(m.stack.PopInteger()) : 0;
}

int FunctionKey(Machine& m, const ConsoleActions&) {
  m.settings.procedures.function_keys[m.regs.stmt_mode] = TakeValue(m);
  return kContinue;
}

int OnError(Machine& m, const ConsoleActions&) {
  m.error_proc = TakeValue(m);
  return kContinue;
}

int Escape(Machine& m, const ConsoleActions&) {
  m.settings.procedures.escape = TakeValue(m);
  return kContinue;
}

int Spare(Machine& m, const ConsoleActions&) {
  m.settings.procedures.spare = TakeValue(m);
  return kContinue;
}

int DropValue(Machine& m, const ConsoleActions&) {
  TakeValue(m);
  return kContinue;
}

// The current work area's own slot, when it holds a table, and the global copy.
int ScreenProcedure(Machine& m, const ConsoleActions&) {
  auto value = TakeValue(m);
  m.settings.procedures.screen = value;
  if (db::WorkArea* a = Tables(m).areas().area(m.regs.cur_area)) a->procedure = value;
  return kContinue;
}

int Colours(Machine& m, const ConsoleActions& console) {
  if (m.regs.stmt_flags == 0) {
    ResetColours(m, console);
    return kContinue;
  }
  Settings& s = m.settings;
  if (m.stack.PeekTag() == Tag::kCharacter) {
    Result<ColourItems> items = ParseColour(m.stack.PopString());
    if (!items.ok()) Raise(items.status().code());
    if (items->standard != -1) s[kSayColour] = DisplayAttribute(items->standard, s.colour_display);
  } else {
    s[kColourNumber] = m.stack.PopInteger();
  }
  return kContinue;
}

int DdeWatch(Machine& m, const ConsoleActions&) {
  m.settings.procedures.dde_watch = static_cast<std::uint16_t>(m.stack.PopInteger());
  return kContinue;
}

// The current area takes AliasFromText of the text.
int Alias(Machine& m, const ConsoleActions&) {
  std::string alias = AliasFromText(m.stack.PopString());
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  a.alias = alias;
  Tables(m).ForgetCachedSymbols();
  return kContinue;
}

int DropTextThenNotAvailable(Machine& m, const ConsoleActions&) {
  m.stack.PopString();
  Raise(err::kNotAvailable);
}

int CheckOperands(Machine& m, const ConsoleActions&) {
  m.stack.PopString();
  if (m.regs.stmt_flags != 0) {
    Tag tag = m.stack.Pop().tag;
    if (tag != Tag::kCharacter && tag != Tag::kPointer) Raise(err::kNotAString);
  }
  return kContinue;
}

int Nothing(Machine&, const ConsoleActions&) { return kContinue; }

// ---- Keys and the pointer (the frontend's event reader) ----
int PointerShape(Machine& m, const ConsoleActions&) {
  m.frontend.SetPointerShape(m.stack.PopInteger());
  return kContinue;
}

int DiscardKeys(Machine& m, const ConsoleActions&) {
  m.frontend.DiscardKeys();
  return kContinue;
}

int StuffKeys(Machine& m, const ConsoleActions&) {
  m.frontend.StuffKeys(m.stack.PopString());
  return kContinue;
}
// ---- end of keys and the pointer ----

int NotAvailable(Machine&, const ConsoleActions&) { Raise(err::kNotAvailable); }

constexpr std::array<VariantRow, kSetVariantCount> kVariants = {{
    {0, FunctionKey},
    {1, FunctionKey},
    {2, FunctionKey},
    {3, FunctionKey},
    {4, FunctionKey},
    {5, FunctionKey},
    {6, FunctionKey},
    {7, FunctionKey},
    {8, FunctionKey},
    {9, FunctionKey},
    {10, OnError},
    {11, Escape},
    {12, Spare},
    {13, DropValue},
    {14, ScreenProcedure},
    {15, Nothing},  // close the alternate file: none can be open yet
    {16, Nothing},
    {17, Nothing},
    {18, Nothing},       // close the printer: none can be open yet
    {19, NotAvailable},  // menu statement, unavailable in every form
    {20, Colours},
    {21, NotAvailable},  // printer name and open
    {22, DdeWatch},
    {23, Alias},
    {24, NotAvailable},  // show the main window
    {25, PointerShape},  // mouse pointer shape: a popped Integer
    {26, NotAvailable},  // menu item state
    {27, NotAvailable},  // enable or disable a control
    {28, NotAvailable},  // chart options
    {29, NotAvailable},  // release a menu definition
    {30, NotAvailable},  // define a font
    {31, Nothing},
    {32, NotAvailable},  // picture window
    {33, NotAvailable},  // move a program window
    {34, DiscardKeys},   // discard the pending keys
    {35, NotAvailable},  // title of the output window
    {36, StuffKeys},     // KEYBOARD: a popped text posted as typed keys
    {37, NotAvailable},  // run the prompt menu
    {38, NotAvailable},  // add a prompt
    {39, NotAvailable},  // menu statement, unavailable in every form
    {40, NotAvailable},  // remove a control
    {41, DropTextThenNotAvailable},
    {42, CheckOperands},
    {43, NotAvailable},  // help topic
    {44, NotAvailable},  // copy records into arrays
    {45, Nothing},
    {46, Nothing},       // redisplay the input fields: none can exist yet
    {47, NotAvailable},  // banners
    {48, NotAvailable},  // append a menu item
    {49, NotAvailable},  // delete a menu item or menu
    {50, NotAvailable},  // free-standing list or edit box
}};

constexpr bool RowsInModeOrder() {
  for (int i = 0; i < kSetVariantCount; ++i)
    if (kVariants[i].mode != i) return false;
  return true;
}
static_assert(RowsInModeOrder(), "SET variant rows must be indexed by their mode");

}  // namespace

int SetVariant(Machine& m, const ConsoleActions& console) {
  int mode = m.regs.stmt_mode;
  if (mode < 0 || mode >= kSetVariantCount) return kContinue;
  return kVariants[mode].handler(m, console);
}

std::string AliasFromText(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  std::string alias(text.substr(first, std::min(last + 1 - first, kMaxAlias)));
  alias.erase(alias.find_last_not_of(' ') + 1);  // blanks the cut brought to the end
  for (char& c : alias)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return alias;
}

}  // namespace kr::interp

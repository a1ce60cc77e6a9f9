/*
 * Builds the variable listing as one string and routes it to the machine's output in the standard
 * colour. MemoryListing walks the store's slots and has Line format each occupied one, with
 * Contents supplying the value text. The command handler raises its error for the printer bit
 * before any text is built.
 */
#include "print/memory_listing.h"

#include <cstdio>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "core/value.h"
#include "interp/machine.h"
#include "print/output.h"

namespace kr::print {
namespace {

constexpr int T(Tag t) { return static_cast<int>(t); }
constexpr int kTooBigWidth = 200;
constexpr std::size_t kContentsWidth = 25;
constexpr int kPrinterBit = 0x04;

std::string Contents(const FieldEntry& d, const interp::Settings& s) {
  // Width is tested before type, so a Character variable 200 wide shows this text, while one 199
  // wide shows its value.
  if (d.width >= kTooBigWidth) return "Too Big";
  int decimals_setting = s[interp::kDecimals];
  switch (d.type) {
    case T(Tag::kInteger):
      return FormatNumber(d.word, d.width, d.decimals, false, decimals_setting);
    case T(Tag::kNumeric):
      return FormatNumber(d.number, d.width, d.decimals, false, decimals_setting);
    case T(Tag::kLogical):
      return d.word != 0 ? "Y" : "N";
    case T(Tag::kDate):
      return DateToText(d.date, s[interp::kDateStyle], s[interp::kCentury] != 0);
    case T(Tag::kCharacter):
      return d.text;
    default:
      return "";
  }
}

std::string Line(int number, const FieldEntry& d, const interp::Settings& s) {
  std::string_view type = TypeName(d.type == T(Tag::kInteger) ? T(Tag::kNumeric) : d.type);
  // The cut is needed because %-25s pads but does not truncate: a 40-character text keeps its
  // first 25.
  std::string contents = Contents(d, s).substr(0, kContentsWidth);
  char buf[128];
  std::snprintf(buf, sizeof buf, "\r\n%-6d  %-11s %-10s   %8d  %4d  %-25s", number, d.name.c_str(),
                std::string(type).c_str(), d.width, d.decimals, contents.c_str());
  return buf;
}

// LIST MEMORY: to the console, and with stmtMode bit 2 to the printer too.
int ListMemory(interp::Machine& m) {
  if (m.regs.stmt_mode & kPrinterBit) Raise(err::kNotAvailable);  // the printer comes later
  m.host.output->RouteText(MemoryListing(m.vars, m.settings),
                           static_cast<std::uint8_t>(m.settings[interp::kStandardColour]));
  return interp::kContinue;
}

constexpr interp::CommandRow kRows[] = {
    {108, ListMemory},  // LIST MEMORY / DISPLAY MEMORY
};

}  // namespace

std::string MemoryListing(const memvars::VariableStore& vars, const interp::Settings& settings) {
  std::string out = "\r\nVar     Field Name  Type            Width   Dec   Contents";
  long long strings = 0;
  for (int i = 0; i < vars.count(); ++i) {
    const FieldEntry* d = vars.slot(i);
    if (d == nullptr) continue;
    // Numbers follow slot positions, so empty slots leave gaps: slots 0 and 2 are listed as 1 and
    // 3.
    out += Line(i + 1, *d, settings);
    // Counts the full width even where the contents were cut or replaced: widths 10 and 300 add
    // 310.
    if (d->type == T(Tag::kCharacter)) strings += d->width;
  }
  out += "\nTotal of strings ......   -" + std::to_string(strings) + "-.\n";
  out += "\n\n";
  return out;
}

std::span<const interp::CommandRow> MemoryListingCommands() { return kRows; }

}  // namespace kr::print

#include "print/record_listing.h"

#include <algorithm>
#include <cstdio>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "db/dbf_field.h"
#include "interp/machine.h"
#include "interp/scope.h"
#include "interp/table_fields.h"
#include "print/output.h"

namespace kr::print {
namespace {

using interp::Machine;

// stmtMode bits of LIST / DISPLAY, of records and of the structure alike.
// The printer bit is the one LIST MEMORY reads.
constexpr int kPauseBit = 0x01;        // DISPLAY: a key prompt after each screenful
constexpr int kOffBit = 0x02;          // OFF: no record number
constexpr int kPrinterBit = 0x04;      // TO PRINT
constexpr int kMemoWidthSetting = 32;  // wrapping width of memo texts in listings
constexpr int kEscape = 27;
constexpr char kPrompt[] = "\nPress any key to continue...";
constexpr char kLineEnd[] = "\r\n";

void Write(Machine& m, std::string_view text) {
  m.host.output->RouteText(text, static_cast<std::uint8_t>(m.settings[interp::kStandardColour]));
}

// Prompts and waits for a key; false when it is Esc.
bool AskToGoOn(Machine& m) {
  Write(m, kPrompt);
  return m.frontend.WaitKey() != kEscape;
}

// Whether a listing with these stmtMode bits pauses: DISPLAY, unless the
// output goes to the printer (TO PRINT or SET PRINT), and not while console
// output is off, when a prompt could not be seen.
bool Pauses(const Machine& m, int mode) {
  return (mode & kPauseBit) != 0 && (mode & kPrinterBit) == 0 && m.settings[interp::kPrint] == 0 &&
         m.settings[interp::kConsole] != 0;
}

// The screenful pause of DISPLAY: the first screenful holds the console's
// height less 5 lines, each later one its height less 4; a console too low
// for that still shows one line per screenful.
class Pager {
 public:
  Pager(Machine& m, bool active) : m_(m), active_(active), left_(PageLines(5)) {}

  // Called before each line; false when the user ended the listing with Esc.
  bool Room() {
    if (!active_) return true;
    if (left_ <= 0) {
      bool go_on = AskToGoOn(m_);
      Write(m_, kLineEnd);
      if (!go_on) return false;
      left_ = PageLines(4);
    }
    --left_;
    return true;
  }

 private:
  int PageLines(int reserved) const {
    return std::max(1, m_.host.output->console().visible_rows() - reserved);
  }

  Machine& m_;
  bool active_;
  int left_;
};

// Writes the lines, each ending in CR LF; false when Esc ended the listing.
bool WriteLines(Machine& m, Pager& pager, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!pager.Room()) return false;
    Write(m, line + kLineEnd);
  }
  return true;
}

db::FieldTextSettings TextSettings(const Machine& m) {
  db::FieldTextSettings s;
  s.date_style = m.settings[interp::kDateStyle];
  s.century = m.settings[interp::kCentury] != 0;
  s.decimals = m.settings[interp::kDecimals];
  return s;
}

int MemoWidth(const Machine& m) { return std::max<int>(1, m.settings[kMemoWidthSetting]); }

// The values of the expression list at the current record. Memo texts wrap
// at the memo width, and so do Character values longer than it (the list
// gives no width of its own).
std::vector<ListedValue> ExpressionValues(Machine& m,
                                          const std::vector<const std::uint16_t*>& blocks) {
  int width = MemoWidth(m);
  std::vector<ListedValue> out;
  out.reserve(blocks.size());
  for (const std::uint16_t* block : blocks) {
    Value v = m.EvaluateBlock(block, true);
    ListedValue lv;
    lv.text = ListText(v, m.regs.expr_width, m.regs.expr_decimals, m.settings);
    bool long_text = v.tag == Tag::kCharacter && lv.text.size() > static_cast<std::size_t>(width);
    if (v.tag == Tag::kMemo || long_text) lv.wrap_width = width;
    out.push_back(std::move(lv));
  }
  return out;
}

// Every field of the current record in table order, in its display text: a
// memo field as "NOTE" (or "note" when it has no text), a picture field as
// "PICT"/"pict"; nothing is wrapped.
std::vector<ListedValue> FieldValues(const db::WorkArea& a, const db::FieldTextSettings& s) {
  std::vector<ListedValue> out;
  int count = static_cast<int>(a.table.fields().size());
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back({db::DisplayText(a.table, i, s), 0});
  return out;
}

// The record number (unless OFF) and the deletion mark. A pending new
// record shows the number it will take, as RECNO() gives it.
std::string RecordPrefix(const db::DbfTable& t, bool off) {
  std::string prefix;
  if (!off) {
    std::uint64_t number =
        t.append_pending() ? std::uint64_t{t.record_count()} + 1 : t.record_number();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6llu ", static_cast<unsigned long long>(number));
    prefix = buf;
  }
  prefix += t.deleted() ? '*' : ' ';
  return prefix;
}

// LIST / DISPLAY [scope] [expressions] [OFF] [TO PRINT]: stmtMode bits as
// above. LIST without a scope lists every record; DISPLAY without one shows
// the current record. Without an expression list every field is listed.
// TO PRINT: there is no printer output yet, so the listing goes to the
// console alone (and does not pause).
int ListRecords(Machine& m) {
  interp::ScopeGuard guard(m);
  db::WorkArea& a = interp::OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  int mode = m.regs.stmt_mode;
  if ((mode & kPauseBit) == 0 && m.regs.scope_kind == interp::kScopeNone)
    m.regs.scope_kind = interp::kScopeAll;
  // A copy: a function the expressions call may run a listing of its own.
  std::vector<const std::uint16_t*> blocks = m.expr_list;
  db::FieldTextSettings text_settings = TextSettings(m);
  Pager pager(m, Pauses(m, mode));
  int r = interp::ScopeFirst(m, a);
  while (r == 0) {
    std::vector<ListedValue> values =
        blocks.empty() ? FieldValues(a, text_settings) : ExpressionValues(m, blocks);
    if (!WriteLines(m, pager, ListingLines(RecordPrefix(a.table, mode & kOffBit), values))) break;
    if (m.frontend.PollKey() == kEscape) break;  // Esc between records ends the listing
    r = interp::ScopeNext(m, a);
  }
  if (r != err::kBeginningOfFile) interp::RaiseScopeResult(r);
  return interp::kContinue;
}

// Display of the expression list: one listing entry of the current values,
// with neither record number nor deletion mark.
int DisplayExpressions(Machine& m) {
  interp::ScopeGuard guard(m);
  std::vector<const std::uint16_t*> blocks = m.expr_list;
  if (blocks.empty()) return interp::kContinue;
  for (const std::string& line : ListingLines("", ExpressionValues(m, blocks)))
    Write(m, line + kLineEnd);
  return interp::kContinue;
}

// LIST STRUCTURE / DISPLAY STRUCTURE (stmtMode bits as for records). The
// pause counts the field lines from 4 and asks for a key when the count
// passes the console's height less 2, restarting it at 0; Esc ends the
// listing on a line of its own. TO PRINT goes to the console alone, as for records.
int ListStructure(Machine& m) {
  db::WorkArea& a = interp::OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  std::vector<std::string> parts = db::StructureLines(a.table, TextSettings(m));
  bool pause = Pauses(m, m.regs.stmt_mode);
  int rows = m.host.output->console().visible_rows();
  constexpr std::size_t kFirstFieldPart = 4;  // after the file, count, date and titles
  std::size_t field_end = kFirstFieldPart + a.table.fields().size();
  int counter = 4;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Write(m, parts[i]);
    if (i < kFirstFieldPart || i >= field_end) continue;
    if (++counter > rows - 2 && pause) {
      counter = 0;
      if (!AskToGoOn(m)) {
        Write(m, kLineEnd);
        break;
      }
    }
  }
  return interp::kContinue;
}

constexpr interp::CommandRow kRows[] = {
    {0, DisplayExpressions},  // display the expression list once
    {14, ListRecords},        // LIST / DISPLAY records
    {59, ListStructure},      // LIST STRUCTURE / DISPLAY STRUCTURE
};

// ---- Layout ----

bool IsLineBreak(char c) { return c == '\r' || c == '\n' || c == '\x8D'; }

void DropLeadingBlanks(std::string_view& s) {
  std::size_t n = s.find_first_not_of(' ');
  s.remove_prefix(n == std::string_view::npos ? s.size() : n);
}

std::string_view DropTrailingBlanks(std::string_view s) {
  std::size_t n = s.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

// Takes the next line of a wrapped value off the front of `rest`.
std::string_view TakeLine(std::string_view& rest, std::size_t width) {
  std::size_t limit = std::min(rest.size(), width + 1);
  std::size_t brk = 0;
  while (brk < limit && !IsLineBreak(rest[brk])) ++brk;
  std::string_view line;
  if (brk <= width && brk < rest.size()) {  // a line break of the text's own
    line = rest.substr(0, brk);
    std::size_t skip = rest[brk] == '\n' ? 1 : 1 + (brk + 1 < rest.size() && rest[brk + 1] == '\n');
    rest.remove_prefix(brk + skip);
  } else if (rest.size() <= width) {
    line = rest;
    rest = {};
  } else {
    std::size_t space = rest.substr(0, width + 1).rfind(' ');
    std::size_t cut = space == std::string_view::npos || space == 0 ? width : space;
    line = rest.substr(0, cut);
    rest.remove_prefix(cut);
  }
  DropLeadingBlanks(rest);
  return DropTrailingBlanks(line);
}

void PadTo(std::string& s, std::size_t column) {
  if (s.size() < column) s.append(column - s.size(), ' ');
}

void BlankControls(std::string& s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
}

struct Continuation {
  std::size_t column;
  std::size_t width;
  std::string_view rest;
};

}  // namespace

std::vector<std::string> ListingLines(std::string_view prefix,
                                      const std::vector<ListedValue>& values) {
  std::vector<std::string> lines(1, std::string(prefix));
  std::string& first = lines[0];
  std::vector<Continuation> wrapped;
  int wraps = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ListedValue& v = values[i];
    if (i > 0) first += ' ';
    if (v.wrap_width <= 0) {
      first += v.text;
      continue;
    }
    Continuation c{first.size(), static_cast<std::size_t>(v.wrap_width),
                   DropTrailingBlanks(v.text)};
    first += TakeLine(c.rest, c.width);
    if (i + 1 < values.size()) PadTo(first, c.column + c.width);
    if (++wraps <= kMaxWrappedValues && !c.rest.empty()) wrapped.push_back(c);
  }
  while (!wrapped.empty()) {
    std::string line;
    for (Continuation& c : wrapped) {
      if (c.rest.empty()) continue;
      PadTo(line, c.column);
      line += TakeLine(c.rest, c.width);
    }
    lines.push_back(std::move(line));
    std::erase_if(wrapped, [](const Continuation& c) { return c.rest.empty(); });
  }
  for (std::string& line : lines) {
    BlankControls(line);
    line.resize(DropTrailingBlanks(line).size());
  }
  return lines;
}

std::string ListText(const Value& v, int recorded_width, int recorded_decimals,
                     const interp::Settings& s) {
  switch (v.tag) {
    case Tag::kInteger:
      return std::to_string(v.word);
    case Tag::kLogical:
      return v.word != 0 ? ".T." : ".F.";
    case Tag::kDate:
      return DateToText(v.date, s[interp::kDateStyle], s[interp::kCentury] != 0);
    case Tag::kCharacter:
    case Tag::kMemo:
      return v.text;
    case Tag::kNumeric: {
      int width = recorded_width > 0 ? recorded_width : kDefaultNumberWidth;
      int setting = s[interp::kDecimals];
      int decimals = recorded_decimals >= 0 ? recorded_decimals : setting;
      if (s[interp::kFixed] == 0 && recorded_decimals < 0) decimals = -1;
      std::string text = FormatNumber(v.number, width, decimals, true, setting);
      if (decimals != -1) TrimDecimals(text, width, setting);
      return text;
    }
    case Tag::kPicture:
      return "";  // pictures are not drawn yet
    default:
      Raise(err::kNullString);
  }
}

std::span<const interp::CommandRow> RecordListingCommands() { return kRows; }

}  // namespace kr::print

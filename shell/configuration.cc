/*
 * Reads the settings of a Config.dat text into a Configuration, and finds and loads small files
 * through the file table. ReadConfiguration cleans up each line, SplitLine cuts it into a word and
 * a value, and Apply looks the word up in kWords and stores the value or adds a complaint. Lines
 * take effect in order: a later one overrides an earlier one, and TABSIZE changes how the lines
 * after it are expanded. A bad line never stops the reading. Fields that no accepted line names
 * keep what the caller put in them.
 */
#include "shell/configuration.h"

#include <cctype>
#include <cstdio>

#include "core/macro_tokens.h"
#include "db/file_table.h"

namespace kr::shell {
namespace {

constexpr std::size_t kMaxLine = 80;
constexpr std::size_t kMaxValue = 79;
constexpr std::size_t kMaxFile = 1 << 20;

// How a value is read: 5 unsigned 16-bit within the range, 6 a switch set to
// 1, 7 signed 32-bit, 8 signed 16-bit within the range, 9 a text no longer
// than the highest value.
enum Kind { kUnsigned = 5, kSwitch = 6, kLong = 7, kSigned = 8, kText = 9 };

// `low` and `high` are not used for kSwitch and kLong; for kText `high` is the greatest length.
// `number` is also null for WBEGIN, whose kind writes its field directly, so a new kLong word
// would need a change in Apply too.
struct Word {
  const char* name;
  Kind kind;
  int low, high;
  int Configuration::*number;  // null for the text word
};

// In the order abbreviations are matched: the first entry beginning with a
// word is taken ("FILE" is FILES, "MAXP" is MAXPROCS).
const Word kWords[] = {
    {"PICTBUF", kSigned, 2000, 10000, &Configuration::pictbuf},
    {"FILES", kSigned, 10, 99, &Configuration::files},
    {"MEMVAR", kSigned, 32, 1000, &Configuration::memvar},
    {"MEMSIZE", kSigned, 400, 32000, &Configuration::memsize},
    {"CONFIRM", kSigned, 0, 1, &Configuration::confirm},
    {"DECIMALS", kSigned, 0, 7, &Configuration::decimals},
    {"MAXPROCS", kSigned, 0, 5000, &Configuration::maxprocs},
    {"MAXPROGS", kSigned, 0, 5000, &Configuration::maxprogs},
    {"NOMUSIC", kSwitch, 0, 0, &Configuration::nomusic},
    {"MAXCODE", kUnsigned, 10000, 52000, &Configuration::maxcode},
    {"IBMFONT", kSwitch, 0, 0, &Configuration::ibmfont},
    {"TABSIZE", kUnsigned, 1, 10, &Configuration::tabsize},
    {"AUTOIND", kUnsigned, 0, 1, &Configuration::autoind},
    {"SHOWCODE", kUnsigned, 0, 1, &Configuration::showcode},
    {"DEBUGON", kUnsigned, 0, 1, &Configuration::debugon},
    {"PRINTERR", kUnsigned, 0, 1, &Configuration::printerr},
    {"DOCHAINS", kUnsigned, 0, 1, &Configuration::dochains},
    {"CAPTION", kUnsigned, 0, 255, &Configuration::caption},
    {"ACTBDR", kUnsigned, 0, 255, &Configuration::actbdr},
    {"INACTBD", kUnsigned, 0, 255, &Configuration::inactbd},
    {"MENABLE", kUnsigned, 0, 255, &Configuration::menable},
    {"MDISABL", kUnsigned, 0, 255, &Configuration::mdisabl},
    {"MHILITE", kUnsigned, 0, 255, &Configuration::mhilite},
    {"ERASE", kUnsigned, 0, 255, &Configuration::erase},
    {"GETCOLOR", kUnsigned, 0, 255, &Configuration::getcolor},
    {"BORDER", kSwitch, 0, 0, &Configuration::wtype},
    {"WTYPE", kUnsigned, 0, 255, &Configuration::wtype},
    {"NOCOLOR", kSwitch, 0, 0, &Configuration::nocolor},
    {"EDITOR", kText, 0, 39, nullptr},
    {"NEWUSER", kSwitch, 0, 0, &Configuration::newuser},
    {"CONSTANTS", kUnsigned, 0, 61440, &Configuration::constants},
    {"WBEGIN", kLong, 0, 0, nullptr},
};

// A word matches when the entry's name begins with it, so one longer than the name never does.
// "MAXPROG" passes over MAXPROCS and finds MAXPROGS. An empty word would match the first entry;
// the caller's minimum of 4 characters keeps it out.
const Word* FindWord(std::string_view word) {
  for (const Word& w : kWords)
    if (std::string_view(w.name).substr(0, word.size()) == word) return &w;
  return nullptr;
}

// The value's leading decimal digits as a number ("30" 30, "0X10" 0,
// "" 0), saturating far beyond every range so that wrapping below is that
// of a 32-bit reading.
std::int64_t LeadingNumber(std::string_view text) {
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // A saturated number narrows to 65535 or, signed, to -1, and both lie outside every range in
    // kWords. Holding it here also keeps the next multiplication within 64 bits.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
  }
  return n;
}

// One line: the word, an optional '=', the value ("1" when none).
bool SplitLine(std::string_view line, std::string& word, std::string& value) {
  macro::Tokenizer tokens(line, {}, macro::Mode::kFunctions);
  const macro::Token& first = tokens.Next();
  if (first.state == macro::State::kEnd) return false;
  // The word is copied before Next() is called again, so nothing below relies on `first`. A line
  // that starts with something other than a name gives an empty word, which the caller drops.
  word = first.state == macro::State::kName ? first.text : "";
  const macro::Token* t = &tokens.Next();
  if (t->state == macro::State::kRelation && t->value == 2) t = &tokens.Next();
  if (t->state == macro::State::kEnd) {
    // A word alone means 1: "CONFIRM" turns the setting on, while "FILES" alone is out of its
    // range 10-99 and draws a complaint.
    value.assign(1, '1');
  } else if (t->state == macro::State::kOther) {
    value = std::string(1, static_cast<char>(t->value));
  } else {
    // Only this one token is the value; whatever follows it on the line is ignored.
    value = t->text.substr(0, kMaxValue);
  }
  return true;
}

std::string Complaint(const char* format, std::string_view a, std::string_view b = {}) {
  char out[256];
  // The copies give %s its terminating null and cap each part at 100 characters. With the longer
  // format that makes at most 227, within the buffer. A format with one %s ignores the second
  // argument.
  std::string sa(a.substr(0, 100)), sb(b.substr(0, 100));
  std::snprintf(out, sizeof out, format, sa.c_str(), sb.c_str());
  return out;
}

void Apply(const std::string& word, const std::string& value, Configuration& config,
           std::vector<std::string>& complaints) {
  const Word* w = FindWord(word);
  if (w == nullptr) {
    complaints.push_back(Complaint("Unrecognized Word %s in Config.dat File", word));
    return;
  }
  std::int64_t n = LeadingNumber(value);
  bool in_range = true;
  switch (w->kind) {
    case kSwitch:
      // The value is not looked at, so "NOMUSIC = 0" also sets 1. BORDER shares the wtype field
      // with WTYPE; whichever comes later wins.
      config.*(w->number) = 1;
      return;
    case kLong:
      // Values past the signed range wrap: 4294967295 is stored as -1.
      config.wbegin = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
      return;
    case kText:
      // A text that is too long leaves the editor as it was, without a complaint.
      if (value.size() <= static_cast<std::size_t>(w->high)) config.editor = value;
      return;
    case kUnsigned: {
      // The range is tested on the low 16 bits. Limits such as 52000 and 61440 need this unsigned
      // reading; as signed 16-bit values they would be negative.
      int u = static_cast<std::uint16_t>(n);
      in_range = u >= w->low && u <= w->high;
      if (in_range) config.*(w->number) = u;
      break;
    }
    case kSigned: {
      // Here 40000 becomes -25536 and falls below the range.
      int s = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
      in_range = s >= w->low && s <= w->high;
      if (in_range) config.*(w->number) = s;
      break;
    }
  }
  // Only the two ranged kinds get this far; the others have returned. The field keeps its earlier
  // value.
  if (!in_range) complaints.push_back(Complaint("Config.dat %s :%s: out of Range", word, value));
}

}  // namespace

std::vector<std::string> ReadConfiguration(std::string_view text, Configuration& config) {
  std::vector<std::string> complaints;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    // Steps over the line end. On a last line without one this is size + 1, which ends the loop.
    at = end + 1;
    bool last = false;
    // 0x1A is the DOS end-of-file mark: the part of the line before it still counts, and
    // everything after it is ignored.
    if (std::size_t z = raw.find('\x1A'); z != std::string_view::npos) {
      raw = raw.substr(0, z);
      last = true;
    }
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line;
    for (char c : raw) {
      // The limit applies to the expanded line, so blanks from tabs use up part of the 80
      // characters.
      if (line.size() >= kMaxLine) break;
      if (c == '\t') {
        // Uses the tab size in force at this line; the floor of 1 keeps the modulus below from
        // dividing by zero. With 8, a tab after 5 characters fills to 8, and a tab at 8 fills to
        // 16, since the loop adds at least one blank.
        int tab = config.tabsize < 1 ? 1 : config.tabsize;
        do line += ' ';
        while (line.size() % static_cast<std::size_t>(tab) != 0 && line.size() < kMaxLine);
      } else {
        line += c;
      }
    }
    std::string word, value;
    // Words outside 4-9 characters are skipped without a complaint. 9 is the length of the longest
    // name, CONSTANTS, and 4 is the shortest abbreviation taken.
    if (SplitLine(line, word, value) && word.size() >= 4 && word.size() <= 9)
      Apply(word, value, config, complaints);
    if (last) break;
  }
  return complaints;
}

std::string FindSystemFile(db::FileTable& files, std::string_view name,
                           std::string_view start_directory) {
  std::string given(name);
  // The order is the search order: the name as given, \SYSTEM, the start directory, then the root.
  // A backslash is added only when the start directory lacks one, so "C:\APP" and "C:\APP\" give
  // the same path.
  std::string candidates[] = {
      given,
      "\\SYSTEM\\" + given,
      std::string(start_directory) +
          (start_directory.empty() || start_directory.back() == '\\' ? "" : "\\") + given,
      "\\" + given,
  };
  for (const std::string& c : candidates)
    if (files.Exists(c)) return c;
  return "";
}

// Returns false when the file cannot be opened, with *out untouched, or when a read fails, with
// *out holding what came before. The slot is closed on each way out after a successful open.
bool ReadSmallFile(db::FileTable& files, const std::string& path, std::string* out) {
  int slot = files.Open(path, 0);
  if (slot < 0) return false;
  out->clear();
  char buffer[4096];
  for (;;) {
    int n = files.Read(slot, buffer, sizeof buffer);
    if (n < 0) {
      files.Close(slot);
      return false;
    }
    out->append(buffer, static_cast<std::size_t>(n));
    // A short read means the end of the file. The size is tested after appending, so a larger file
    // stops at 257 full buffers, 1052672 bytes, and still returns true.
    if (n < static_cast<int>(sizeof buffer) || out->size() > kMaxFile) break;
  }
  files.Close(slot);
  return true;
}

}  // namespace kr::shell

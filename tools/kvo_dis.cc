/*
 * Turns the bytes of an overlay into text, and accepts a symbolic or explicit pool listing only
 * when assembling it gives the same bytes back. Decode reads header, pool, records and code within
 * the bounds of the file and notes what does not fit; CodeReader cuts the code into statements and
 * nested items; Renderer prints them in one of two modes. Disassemble tries the symbolic mode,
 * then the explicit pool mode, and falls back to a raw image. The decoded data and the statements
 * must outlive the Renderer, which keeps references to both.
 */
#include "tools/kvo_dis.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/coding.h"
#include "core/op_table.h"
#include "core/overlay_format.h"
#include "tools/kvo_asm.h"
#include "tools/kvo_text.h"

namespace kr::kvo {
namespace {

// --- bounded decoding of the file ----------------------------------------

struct Decoded {
  std::span<const std::uint8_t> file;
  // False when the file is shorter than a header; everything below except the notes is then left
  // empty.
  bool has_header = false;
  Header header;
  std::span<const std::uint8_t> pool;  // [poolOffset, poolEnd) when inside the file
  std::vector<SymbolRecord> symbols;
  std::vector<ProcRecord> procs;
  std::vector<ExternRecord> externs;
  std::span<const std::uint8_t> code_bytes;  // whole words only
  // The words of code_bytes, decoded: code[i] comes from bytes 2 * i and 2 * i + 1. Positions in
  // statements, items and labels are indexes into this vector.
  std::vector<std::uint16_t> code;
  std::vector<std::string> notes;
};

std::string Num(std::uint64_t v) { return std::to_string(v); }

// How many whole records of `size` bytes, of the `count` announced at
// `offset`, lie inside the file; notes any shortfall.
std::size_t RecordsInFile(Decoded* d, std::uint64_t offset, std::uint64_t count, std::size_t size,
                          std::string_view what) {
  // A table with no records may carry any offset, so it is not worth a note.
  if (count == 0) return 0;
  std::uint64_t file_size = d->file.size();
  // Rounds down to whole records: with a file of 100 bytes, offset 70 and size 16, 30 / 16 = 1
  // record fits, so an announced count of 3 is noted and cut to 1. The test on the offset keeps
  // the unsigned subtraction from wrapping.
  std::uint64_t fit = offset >= file_size ? 0 : (file_size - offset) / size;
  if (fit < count) {
    d->notes.push_back(Num(count) + " " + std::string(what) + " records at offset " + Num(offset) +
                       " run past the end of the file (" + Num(file_size) + " bytes)");
    return static_cast<std::size_t>(fit);
  }
  return static_cast<std::size_t>(count);
}

// Never fails: whatever does not fit is cut to the part inside the file and described in notes, so
// later steps can index the results without checking against the file again.
Decoded Decode(std::span<const std::uint8_t> file) {
  Decoded d;
  d.file = file;
  if (file.size() < kHeaderSize) {
    d.notes.push_back("the file has " + Num(file.size()) + " bytes, fewer than the " +
                      Num(kHeaderSize) + " of a header");
    return d;
  }
  d.has_header = true;
  Header& h = d.header = DecodeHeader(file.first(kHeaderSize));
  if (h.pool_offset > h.pool_end || h.pool_end > file.size()) {
    d.notes.push_back("the pool (" + Num(h.pool_offset) + ".." + Num(h.pool_end) +
                      ") does not lie inside the file (" + Num(file.size()) + " bytes)");
    // Keep what there is, for the listing shown with the raw form.
    if (h.pool_offset <= h.pool_end && h.pool_offset < file.size())
      d.pool = file.subspan(h.pool_offset, std::min<std::size_t>(file.size() - h.pool_offset,
                                                                   kMaxPoolBytes));
  } else {
    d.pool = file.subspan(h.pool_offset, h.pool_end - h.pool_offset);
    if (d.pool.size() > kMaxPoolBytes)
      d.notes.push_back("the pool has " + Num(d.pool.size()) +
                        " bytes; the loader's 16-bit read takes only " + Num(PoolReadSize(h)));
    else if (h.pool_end == file.size())
      d.notes.push_back("the pool ends at the end of the file; the loader reads one byte more");
  }
  // The external records have no offset field of their own here; they are read from the end of the
  // pool onwards.
  std::size_t n = RecordsInFile(&d, h.pool_end, h.extern_count, kExternRecordSize, "external");
  for (std::size_t i = 0; i < n; ++i)
    d.externs.push_back(DecodeExtern(file.subspan(h.pool_end + i * kExternRecordSize)));
  n = RecordsInFile(&d, h.symbol_offset, h.symbol_count, kSymbolRecordSize, "symbol");
  for (std::size_t i = 0; i < n; ++i)
    d.symbols.push_back(DecodeSymbol(file.subspan(h.symbol_offset + i * kSymbolRecordSize)));
  n = RecordsInFile(&d, h.proc_offset, h.proc_count, kProcRecordSize, "procedure");
  for (std::size_t i = 0; i < n; ++i)
    d.procs.push_back(DecodeProc(file.subspan(h.proc_offset + i * kProcRecordSize)));

  // For example, a codeSize of 65540 (0x10004) leaves 4 bytes.
  std::uint32_t code_size = h.code_size & 0xFFFF;  // the loader uses the low 16 bits
  if (h.code_size > 0xFFFF)
    d.notes.push_back("codeSize " + Num(h.code_size) + " has high bits; the loader reads " +
                      Num(code_size) + " bytes");
  if (code_size % 2 != 0) d.notes.push_back("codeSize " + Num(code_size) + " is odd");
  std::uint64_t available = h.code_offset >= file.size() ? 0 : file.size() - h.code_offset;
  if (code_size > available) {
    d.notes.push_back("the code area (" + Num(code_size) + " bytes at offset " +
                      Num(h.code_offset) + ") runs past the end of the file");
    code_size = static_cast<std::uint32_t>(available);
  }
  // Clearing the lowest bit drops an odd last byte: 7 bytes give 3 words. The test also avoids
  // calling subspan with an offset past the end of the file, since the size has been cut to 0 in
  // that case.
  if (code_size >= 2) d.code_bytes = file.subspan(h.code_offset, code_size & ~1u);
  for (std::size_t i = 0; i + 1 < d.code_bytes.size(); i += 2)
    d.code.push_back(DecodeLE16(d.code_bytes.data() + i));
  return d;
}

// --- statements and items ------------------------------------------------

// The op word that opens an embedded block.
constexpr std::uint16_t kBlockCode = FindOpByName("BLOCK")->code;

// One op with its operands, or a single word that is printed as a number. The words of consecutive
// items join without gaps, so printing the items in order accounts for the whole statement body.
struct Item {
  const OpInfo* op = nullptr;  // nullptr: one word with no symbolic form
  std::uint32_t pos = 0;       // word index of its first word
  std::uint32_t words = 1;
  std::vector<Item> inner;     // the block's items (BLOCK, FOR, WHILE)
};

// kStatement has a valid length and terminator, kEnd is the two-word end marker, and kRaw is
// anything else, printed word by word.
enum class StmtKind : std::uint8_t { kStatement, kEnd, kRaw };

struct Stmt {
  StmtKind kind;
  std::uint32_t start, words;
  std::vector<Item> items;
};

class CodeReader {
 public:
  explicit CodeReader(const Decoded& d) : code_(d.code), bytes_(d.code_bytes) {}

  // Walks the code by the length word that opens each statement and counts itself. The returned
  // statements cover all words in order without gaps, damaged parts included, which the comparison
  // with the file depends on.
  std::vector<Stmt> Statements() const {
    std::vector<Stmt> out;
    auto n = static_cast<std::uint32_t>(code_.size());
    std::uint32_t s = 0;
    while (s < n) {
      // Has to come before the general case: its length of 2 is valid there, but too short for a
      // statement, and it would turn into a raw one.
      if (code_[s] == 2 && s + 1 < n && code_[s + 1] == kCodeEnd) {
        out.push_back({StmtKind::kEnd, s, 2, {}});
        s += 2;
        continue;
      }
      std::uint32_t length = code_[s];
      if (length >= 2 && s + length <= n) {
        // A length of 5 at word 10 covers words 10 to 14: word 14 must be the terminator, and the
        // items lie in 11 to 13. With a wrong terminator the length is still believed, so decoding
        // resumes at the next statement.
        if (length >= 3 && code_[s + length - 1] == kStatementEnd)
          out.push_back({StmtKind::kStatement, s, length, Items(s + 1, s + length - 1, 0)});
        else
          out.push_back({StmtKind::kRaw, s, length, {}});
        s += length;
      } else {
        // A length of 0 or 1 would not get past its own statement, and one beyond the end leads
        // nowhere, so the next start is unknown and the rest becomes one raw run.
        out.push_back({StmtKind::kRaw, s, n - s, {}});
        s = n;
      }
    }
    return out;
  }

 private:
  // Decodes words a up to but not including b. An unknown op, or one whose operands do not fit,
  // becomes a one-word item and decoding goes on at the very next word, so each pass moves forward
  // and none goes beyond b.
  std::vector<Item> Items(std::uint32_t a, std::uint32_t b, int depth) const {
    std::vector<Item> items;
    for (std::uint32_t p = a; p < b;) {
      Item item;
      item.pos = p;
      if (const OpInfo* op = FindOp(code_[p])) {
        std::uint32_t w = OperandWords(*op, p, b, depth, &item.inner);
        if (w > 0) {
          item.op = op;
          item.words = w;
        }
      }
      p += item.words;
      items.push_back(std::move(item));
    }
    return items;
  }

  // Words taken by the op at p with its operands when they fit before `end`
  // and have a text form that assembles back to the same words; else 0.
  std::uint32_t OperandWords(const OpInfo& op, std::uint32_t p, std::uint32_t end, int depth,
                             std::vector<Item>* inner) const {
    auto fits = [&](std::uint32_t words) { return p + words <= end ? words : 0; };
    switch (op.operand) {
      case Operand::kNone: return 1;
      case Operand::kWord:
      case Operand::kSymbol:
      case Operand::kPoolNumber:
      case Operand::kPoolString:
      case Operand::kPoolPicture:
      case Operand::kFunction:
      case Operand::kCount: return fits(2);
      case Operand::kDword: return fits(3);
      case Operand::kDouble: {
        // A double takes four words after the op. If its decimal text would not give back the same
        // bits, the op is refused here and its words are printed as numbers.
        if (!fits(5)) return 0;
        bool exact;
        FormatDouble(DecodeDoubleLE(bytes_.data() + 2 * (p + 1)), &exact);
        return exact ? 5 : 0;
      }
      case Operand::kInlineString: return InlineStringWordsAt(p, end);
      case Operand::kBlock: return BlockWords(p, end, depth, inner);
      case Operand::kNextBlock: {
        // This op needs a whole block behind it. The block's own op word is counted but not kept
        // as an item, so inner holds only the contents.
        if (p + 1 >= end || code_[p + 1] != kBlockCode) return 0;
        std::uint32_t w = BlockWords(p + 1, end, depth, inner);
        return w == 0 ? 0 : w + 1;
      }
    }
    return 0;
  }

  // Searches for the NUL only up to the end of the enclosing statement or block, so a string
  // without one is refused instead of running into the following code.
  std::uint32_t InlineStringWordsAt(std::uint32_t p, std::uint32_t end) const {
    std::size_t first = 2 * (static_cast<std::size_t>(p) + 1), last = 2 * static_cast<std::size_t>(end);
    const std::uint8_t* nul = std::find(bytes_.data() + first, bytes_.data() + last, 0);
    if (nul == bytes_.data() + last) return 0;
    auto length = static_cast<int>(nul - (bytes_.data() + first));
    if (length > kMaxInlineStringBytes) return 0;
    auto words = static_cast<std::uint32_t>(InlineStringWords(length));
    // With an even length the NUL is the first byte of its word and a second byte follows. For
    // \"hi\" the bytes are h, i, NUL and pad; the pad must be 0, since nothing in the text would
    // show another value.
    if ((length + 1) % 2 != 0 && nul[1] != 0) return 0;  // a pad byte the text cannot carry
    return words + 1;
  }

  // Layout: op word, count n, then n words of which the last is the terminator. With p = 10 and n
  // = 4 the items lie in words 12 to 14, word 15 is the terminator and the result is 6. The depth
  // limit also bounds the recursion through Items on damaged input.
  std::uint32_t BlockWords(std::uint32_t p, std::uint32_t end, int depth,
                           std::vector<Item>* inner) const {
    if (depth + 1 > kMaxBlockDepth || p + 2 > end) return 0;
    std::uint32_t n = code_[p + 1];
    if (n < 1 || p + 2 + n > end || code_[p + 1 + n] != kStatementEnd) return 0;
    *inner = Items(p + 2, p + 1 + n, depth + 1);
    return n + 2;
  }

  const std::vector<std::uint16_t>& code_;
  std::span<const std::uint8_t> bytes_;
};

// --- rendering -----------------------------------------------------------

enum class Mode : std::uint8_t { kSymbolic, kExplicitPool };
enum class UseKind : std::uint8_t { kString, kNumber, kPicture };

// Shows a word as a signed 16-bit number, so 65535 appears as -1.
std::string Signed(std::uint16_t w) { return std::to_string(static_cast<std::int16_t>(w)); }

// Looks at the top level only, not into blocks. NameLabels and RenderItems both rely on this, so
// that labels are created and used for the same statements.
bool HasJump(const std::vector<Item>& items) {
  for (const Item& i : items)
    if (i.op != nullptr && (i.op->name == "JMP" || i.op->name == "JMPF" || i.op->name == "DO"))
      return true;
  return false;
}

// All naming is done in the constructor and Render only reads the results, so it can be called
// again with extra header lines. In symbolic mode it must not be called unless Feasible() is true,
// because NameText and LiteralOrRef dereference strings and numbers without testing them.
class Renderer {
 public:
  Renderer(const Decoded& d, const std::vector<Stmt>& stmts, Mode mode)
      : d_(d), stmts_(stmts), mode_(mode) {
    // NameLabels uses the statement starts it collects itself, but PoolRef and RenderPool need the
    // complete set of uses from this call.
    CollectPoolUses();
    NameSymbols();
    NameLabels();
  }

  // Whether every pool reference has a literal form (symbolic mode only).
  bool Feasible() const { return feasible_; }

  std::string Render(const std::vector<std::string>& header_lines) const;

 private:
  void Use(std::uint16_t offset, UseKind kind);
  void UseItems(const std::vector<Item>& items);
  void CollectPoolUses();
  void NameSymbols();
  void NameLabels();
  std::optional<std::string> StringAt(std::uint32_t offset) const;
  std::optional<std::string> NumberAt(std::uint32_t offset) const;
  std::string PoolRef(std::uint16_t offset) const;
  std::string NameText(std::uint16_t offset) const;
  std::string LiteralOrRef(std::uint16_t offset, UseKind kind) const;
  void RenderPool(std::string* out) const;
  void RenderRecords(std::string* out) const;
  void RenderItems(const std::vector<Item>& items, bool jumps, std::string* out) const;
  std::string OperandText(const Item& item, bool jumps) const;
  std::uint16_t Word(std::uint32_t i) const { return d_.code[i]; }

  const Decoded& d_;
  const std::vector<Stmt>& stmts_;
  Mode mode_;
  bool feasible_ = true;
  std::map<std::uint32_t, UseKind> uses_;         // pool offsets referred to
  std::vector<std::optional<std::string>> symbol_names_;  // names usable in VAR
  std::map<std::uint32_t, std::string> labels_;   // word index -> label
  std::set<std::uint32_t> starts_;                // where the run loop starts statements
};

// Empty when the offset lies outside the pool or no NUL follows before the pool ends. An empty
// string is a valid result and differs from no result.
std::optional<std::string> Renderer::StringAt(std::uint32_t offset) const {
  if (offset >= d_.pool.size()) return std::nullopt;
  auto begin = d_.pool.begin() + offset;
  auto nul = std::find(begin, d_.pool.end(), 0);
  if (nul == d_.pool.end()) return std::nullopt;
  return std::string(begin, nul);
}

// Needs all eight bytes inside the pool and a decimal text that converts back exactly.
std::optional<std::string> Renderer::NumberAt(std::uint32_t offset) const {
  if (static_cast<std::size_t>(offset) + 8 > d_.pool.size()) return std::nullopt;
  bool exact;
  std::string text = FormatDouble(DecodeDoubleLE(d_.pool.data() + offset), &exact);
  if (!exact) return std::nullopt;
  return text;
}

void Renderer::Use(std::uint16_t offset, UseKind kind) {
  uses_.try_emplace(offset, kind);  // the first use decides the entry's kind
  if (mode_ != Mode::kSymbolic) return;
  // A picture has no literal form, so a single one is enough to rule out the symbolic mode. The
  // explicit pool mode returned above and therefore stays feasible whatever the offsets are.
  bool ok = kind == UseKind::kString   ? StringAt(offset).has_value()
            : kind == UseKind::kNumber ? NumberAt(offset).has_value()
                                       : false;
  if (!ok) feasible_ = false;
}

void Renderer::UseItems(const std::vector<Item>& items) {
  for (const Item& i : items) {
    if (i.op == nullptr) continue;
    switch (i.op->operand) {
      case Operand::kPoolString: Use(Word(i.pos + 1), UseKind::kString); break;
      case Operand::kPoolNumber: Use(Word(i.pos + 1), UseKind::kNumber); break;
      case Operand::kPoolPicture: Use(Word(i.pos + 1), UseKind::kPicture); break;
      default: UseItems(i.inner);
    }
  }
}

void Renderer::CollectPoolUses() {
  for (const ExternRecord& e : d_.externs) {
    Use(e.name, UseKind::kString);
    Use(e.library, UseKind::kString);
  }
  for (const SymbolRecord& s : d_.symbols) {
    Use(s.name, UseKind::kString);
    if (s.alias != kNoAlias) Use(s.alias, UseKind::kString);
  }
  for (const ProcRecord& p : d_.procs) Use(p.name, UseKind::kString);
  for (const Stmt& s : stmts_) UseItems(s.items);
}

// Leaves a name empty where it cannot be read or is shared, and in explicit pool mode throughout;
// OperandText then prints the symbol's index. If symbols 0 and 3 have the same name, both lose it,
// because the name would not tell which one is meant.
void Renderer::NameSymbols() {
  symbol_names_.resize(d_.symbols.size());
  if (mode_ != Mode::kSymbolic) return;
  std::map<std::string, int> count;
  for (std::size_t i = 0; i < d_.symbols.size(); ++i) {
    symbol_names_[i] = StringAt(d_.symbols[i].name);
    if (symbol_names_[i]) ++count[*symbol_names_[i]];
  }
  for (auto& name : symbol_names_)
    if (name && count[*name] > 1) name.reset();
}

// Procedures come first so that their names win over the generated ones for the same position.
// Only statement starts get labels, since Render can print a label nowhere else.
void Renderer::NameLabels() {
  for (const Stmt& s : stmts_) starts_.insert(s.start);
  std::set<std::string> taken;
  auto add = [&](std::uint32_t at, std::string name) {
    // The first name given to a position stays, for instance when two procedures share an entry.
    if (labels_.count(at) != 0) return;
    // An unreadable, invalid or already used name is replaced by one made from the word index:
    // position 40 becomes L40.
    if (!IsIdentifier(name) || taken.count(name) != 0) name = "L" + Num(at);
    while (taken.count(name) != 0) name += "_";
    taken.insert(name);
    labels_[at] = name;
  };
  for (const ProcRecord& p : d_.procs) {
    if (p.entry == 0 || starts_.count(p.entry) == 0) continue;
    std::string name = StringAt(p.name).value_or("");
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    add(p.entry, name);
  }
  for (const Stmt& s : stmts_) {
    if (!HasJump(s.items)) continue;
    // Any INT next to a jump is taken as a target if its value is a statement start. A plain
    // number caught this way does no harm to the bytes, as the label stands for the same word.
    for (const Item& i : s.items)
      if (i.op != nullptr && i.op->name == "INT" && starts_.count(Word(i.pos + 1)) != 0)
        add(Word(i.pos + 1), "");
  }
}

// An offset outside the pool is printed as a bare number, since RenderPool defines no P label for
// it.
std::string Renderer::PoolRef(std::uint16_t offset) const {
  if (offset < d_.pool.size() && uses_.count(offset) != 0) return "[P" + Num(offset) + "]";
  return "[" + Num(offset) + "]";
}

std::string Renderer::NameText(std::uint16_t offset) const {
  if (mode_ != Mode::kSymbolic) return PoolRef(offset);
  std::string name = *StringAt(offset);
  return IsIdentifier(name) ? name : QuoteBytes(name);
}

std::string Renderer::LiteralOrRef(std::uint16_t offset, UseKind kind) const {
  if (mode_ != Mode::kSymbolic) return PoolRef(offset);
  return kind == UseKind::kString ? QuoteBytes(*StringAt(offset)) : *NumberAt(offset);
}

void Renderer::RenderPool(std::string* out) const {
  if (mode_ != Mode::kExplicitPool || d_.pool.empty()) return;
  *out += "\n# pool: " + Num(d_.pool.size()) + " bytes\n";
  // Every used offset starts a new line, so that it can carry its label. The map is sorted, so the
  // cuts ascend: a pool of 20 bytes with uses at 4 and 12 gives 0, 4, 12, 20. Offset 0 is already
  // there and must not be added twice.
  std::vector<std::uint32_t> cuts{0};
  for (const auto& [offset, kind] : uses_)
    if (offset < d_.pool.size() && offset != 0) cuts.push_back(offset);
  cuts.push_back(static_cast<std::uint32_t>(d_.pool.size()));
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    std::uint32_t pos = cuts[c], end = cuts[c + 1];
    auto use = uses_.find(pos);
    std::string label = use != uses_.end() ? "P" + Num(pos) + ": " : "";
    auto line = [&](const std::string& body) {
      *out += (label.empty() ? std::string("  ") : label) + body + "\n";
      // Only the first line of a piece carries the label; further lines of the same piece are
      // indented.
      label.clear();
    };
    // If another use begins inside the eight bytes, or the value has no exact text, the number is
    // written as strings and bytes instead.
    if (use != uses_.end() && use->second == UseKind::kNumber && pos + 8 <= end) {
      if (std::optional<std::string> text = NumberAt(pos)) {
        line(".double " + *text);
        pos += 8;
      }
    }
    while (pos < end) {
      auto begin = d_.pool.begin() + pos;
      auto nul = std::find(begin, d_.pool.begin() + end, 0);
      std::string bytes(begin, nul);
      // A NUL inside the piece ends a .string, which stands for that NUL too. Without one the
      // piece is written as .bytes: if ABCD is used at 0 and again at 2, the result is .bytes AB,
      // then .string CD under the label P2.
      if (nul != d_.pool.begin() + end) {
        line(".string " + QuoteBytes(bytes));
        pos += static_cast<std::uint32_t>(bytes.size()) + 1;
      } else {
        line(".bytes " + QuoteBytes(bytes));
        pos = end;
      }
    }
  }
}

void Renderer::RenderRecords(std::string* out) const {
  if (!d_.externs.empty()) *out += "\n";
  for (const ExternRecord& e : d_.externs) {
    *out += ".extern " + NameText(e.name) + " " + NameText(e.library);
    // An attribute is printed only when it differs from the value compared with here, so these
    // values must match what the assembler fills in when the attribute is absent.
    if (e.call_kind != 1) *out += " call=" + Signed(e.call_kind);
    if (e.result_kind != 0) *out += " result=" + Signed(e.result_kind);
    *out += "\n";
  }
  if (!d_.symbols.empty()) *out += "\n";
  for (std::size_t i = 0; i < d_.symbols.size(); ++i) {
    const SymbolRecord& s = d_.symbols[i];
    *out += ".symbol " + NameText(s.name);
    if (s.area != kNoArea) *out += " area=" + Signed(s.area);
    if (s.alias != kNoAlias) *out += " alias=" + NameText(s.alias);
    if (s.flags != 0) *out += " flags=" + Num(s.flags);
    if (s.word6 != 0) *out += " word6=" + Signed(s.word6);
    if (s.unused != 0) *out += " unused=" + Num(s.unused);
    *out += "  # " + Num(i) + "\n";
  }
  if (!d_.procs.empty()) *out += "\n";
  for (const ProcRecord& p : d_.procs) {
    auto label = labels_.find(p.entry);
    // Entry 0 stays a number even if a jump has given word 0 a label.
    std::string entry = p.entry != 0 && label != labels_.end() ? "@" + label->second : Num(p.entry);
    *out += ".proc " + NameText(p.name) + " " + entry;
    if (p.kind != 0) *out += " kind=" + Signed(p.kind);
    *out += "\n";
  }
}

std::string Renderer::OperandText(const Item& item, bool jumps) const {
  const OpInfo& op = *item.op;
  std::uint16_t w = item.words > 1 ? Word(item.pos + 1) : 0;
  switch (op.operand) {
    case Operand::kNone: return "";
    case Operand::kWord: {
      auto label = labels_.find(w);
      if (jumps && op.name == "INT" && label != labels_.end()) return "@" + label->second;
      return Signed(w);
    }
    case Operand::kFunction:
    case Operand::kCount: return Num(w);
    case Operand::kSymbol:
      // The index may lie beyond the symbol table in a damaged file; it is then printed as a
      // number.
      if (w < symbol_names_.size() && symbol_names_[w]) {
        const std::string& name = *symbol_names_[w];
        return IsIdentifier(name) ? name : QuoteBytes(name);
      }
      return Num(w);
    // The low word comes first: words 1 and 2 give 1 + 2 * 65536 = 131073.
    case Operand::kDword: return Num(w | static_cast<std::uint32_t>(Word(item.pos + 2)) << 16);
    case Operand::kDouble: {
      bool exact;
      return FormatDouble(DecodeDoubleLE(d_.code_bytes.data() + 2 * (item.pos + 1)), &exact);
    }
    case Operand::kInlineString: {
      // strlen stays inside the code because InlineStringWordsAt has already found the NUL before
      // accepting the item.
      const auto* s = reinterpret_cast<const char*>(d_.code_bytes.data() + 2 * (item.pos + 1));
      return QuoteBytes(std::string(s, std::strlen(s)));
    }
    case Operand::kPoolString: return LiteralOrRef(w, UseKind::kString);
    case Operand::kPoolNumber: return LiteralOrRef(w, UseKind::kNumber);
    case Operand::kPoolPicture: return PoolRef(w);
    case Operand::kBlock:
    case Operand::kNextBlock: {
      std::string inner;
      // Blocks are rendered without jump labels, matching NameLabels, which does not look for
      // targets inside them.
      RenderItems(item.inner, false, &inner);
      return inner.empty() ? "{ }" : "{ " + inner + " }";
    }
  }
  return "";
}

void Renderer::RenderItems(const std::vector<Item>& items, bool jumps, std::string* out) const {
  bool in_words = false;
  for (const Item& item : items) {
    if (!out->empty()) *out += " ";
    if (item.op == nullptr) {
      // Neighbouring words without an op share one .word, for example .word 5 -1; the next
      // mnemonic ends the run.
      if (!in_words) *out += ".word ";
      *out += Signed(Word(item.pos));
      in_words = true;
      continue;
    }
    in_words = false;
    *out += item.op->name;
    std::string operand = OperandText(item, jumps);
    if (!operand.empty()) *out += " " + operand;
  }
}

std::string Renderer::Render(const std::vector<std::string>& header_lines) const {
  std::string out = mode_ == Mode::kSymbolic ? "# kvodis: symbolic form\n"
                                             : "# kvodis: explicit pool form\n";
  const Header& h = d_.header;
  // Written only when they differ from the expected values; header_lines follow them.
  if (h.signature != kSignature) out += ".header signature=" + Signed(h.signature) + "\n";
  if (h.unused != 0) out += ".header unused=" + Signed(h.unused) + "\n";
  for (const std::string& line : header_lines) out += line + "\n";
  RenderPool(&out);
  RenderRecords(&out);
  if (!stmts_.empty()) out += "\n";
  for (const Stmt& s : stmts_) {
    auto label = labels_.find(s.start);
    if (label != labels_.end()) out += label->second + ":\n";
    if (s.kind == StmtKind::kEnd) {
      out += "  end\n";
    } else if (s.kind == StmtKind::kStatement) {
      std::string body;
      RenderItems(s.items, HasJump(s.items), &body);
      out += "  " + body + "\n";
    } else {
      // Sixteen words to a line: a run of 40 becomes lines of 16, 16 and 8.
      for (std::uint32_t i = 0; i < s.words; i += 16) {
        out += "  .raw";
        for (std::uint32_t j = i; j < std::min(s.words, i + 16); ++j) {
          out += ' ';
          out += Signed(Word(s.start + j));
        }
        out += "\n";
      }
    }
  }
  return out;
}

// --- forms and verification ----------------------------------------------

bool Reproduces(const std::string& text, std::span<const std::uint8_t> file, AsmResult* result) {
  *result = Assemble(text);
  // The four-iterator form of equal also compares the lengths, so a text giving only the beginning
  // of the file does not pass.
  return result->ok() && std::equal(result->bytes.begin(), result->bytes.end(), file.begin(),
                                    file.end());
}

// .header lines for the fields where `file` differs from what `text`
// assembled to, when nothing but the header differs; else empty.
std::vector<std::string> HeaderOverrides(const AsmResult& assembled,
                                         std::span<const std::uint8_t> file) {
  std::vector<std::string> lines;
  const std::vector<std::uint8_t>& bytes = assembled.bytes;
  if (!assembled.ok() || bytes.size() != file.size() || file.size() < kHeaderSize ||
      !std::equal(bytes.begin() + kHeaderSize, bytes.end(), file.begin() + kHeaderSize))
    return lines;
  Header want = DecodeHeader(file.first(kHeaderSize));
  Header got = DecodeHeader(std::span(bytes).first(kHeaderSize));
  // The value written is the file's, not the assembled one, so that a second rendering with these
  // lines can reproduce a header that disagrees with the layout.
  for (std::size_t f = 0; f < kHeaderFieldNames.size(); ++f)
    if (GetHeaderField(want, f) != GetHeaderField(got, f))
      lines.push_back(".header " + std::string(kHeaderFieldNames[f]) + "=" +
                      Num(GetHeaderField(want, f)));
  return lines;
}

std::string Mismatch(const AsmResult& assembled, std::span<const std::uint8_t> file) {
  if (!assembled.ok())
    return "the listing does not assemble (line " + Num(static_cast<unsigned>(assembled.errors[0].line)) +
           ": " + assembled.errors[0].message + ")";
  const std::vector<std::uint8_t>& b = assembled.bytes;
  // Ends at the first differing byte, or at the shorter length when one sequence is the beginning
  // of the other.
  std::size_t i = 0;
  while (i < b.size() && i < file.size() && b[i] == file[i]) ++i;
  return "re-assembling the listing gives " + Num(b.size()) + " bytes that differ from the file's " +
         Num(file.size()) + " at byte " + Num(i);
}

// Prints the bytes as .image lines in hex. Header, notes and listing are all put behind '#', so
// none of them adds to the assembled result.
std::string RawForm(const Decoded& d, const std::vector<std::string>& notes,
                    const std::string& listing, std::span<const std::uint8_t> file) {
  std::string out = "# kvodis: raw form (" + Num(file.size()) + " bytes)\n";
  if (d.has_header) {
    out += "# header:";
    for (std::size_t f = 0; f < kHeaderFieldNames.size(); ++f)
      out += " " + std::string(kHeaderFieldNames[f]) + "=" + Num(GetHeaderField(d.header, f));
    out += "\n";
  }
  for (const std::string& n : notes) out += "# note: " + n + "\n";
  if (!listing.empty()) {
    out += "# What could be decoded, for reading only:\n";
    std::size_t start = 0;
    while (start < listing.size()) {
      std::size_t end = listing.find('\n', start);
      if (end == std::string::npos) end = listing.size();
      out += "# | " + listing.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  // An empty file still gets one directive, so the text is not made of comments alone.
  if (file.empty()) out += ".image\n";
  for (std::size_t i = 0; i < file.size(); i += 16) {
    out += ".image";
    for (std::size_t j = i; j < std::min(file.size(), i + 16); ++j) {
      out += ' ';
      out += kHex[file[j] >> 4];
      out += kHex[file[j] & 15];
    }
    // Four leading characters, up to 16 hex digits for a 64-bit size, the newline and the NUL make
    // 22.
    char offset[24];
    std::snprintf(offset, sizeof offset, "  # %06zx\n", i);
    out += offset;
  }
  return out;
}

}  // namespace

DisResult Disassemble(std::span<const std::uint8_t> file) {
  Decoded d = Decode(file);
  std::vector<Stmt> stmts = CodeReader(d).Statements();
  DisResult result;
  result.notes = d.notes;
  std::string listing;
  AsmResult assembled;
  std::string why;
  if (d.has_header) {
    // The order is the preference: the symbolic form is easier to read, while the explicit pool
    // form keeps pool layouts that the assembler would not choose itself.
    for (Mode mode : {Mode::kSymbolic, Mode::kExplicitPool}) {
      Renderer renderer(d, stmts, mode);
      if (!renderer.Feasible()) continue;
      std::string text = renderer.Render({});
      DisForm form = mode == Mode::kSymbolic ? DisForm::kSymbolic : DisForm::kExplicitPool;
      if (Reproduces(text, file, &assembled)) return {std::move(text), form, std::move(result.notes)};
      // The first attempt may fail on the header alone. In that case the same text is rendered
      // again with the differing fields spelled out, and it has to pass the same test.
      std::vector<std::string> overrides = HeaderOverrides(assembled, file);
      if (!overrides.empty()) {
        text = renderer.Render(overrides);
        if (Reproduces(text, file, &assembled)) {
          result.notes.push_back("header fields differ from the layout: " +
                                 std::to_string(overrides.size()) + " .header override(s)");
          return {std::move(text), form, std::move(result.notes)};
        }
      }
      // A later mode overwrites these, so the raw form shows the explicit pool listing and the
      // reason that one failed.
      listing = std::move(text);
      why = Mismatch(assembled, file);
    }
  }
  // Added before RawForm runs, so that the reason appears both in the returned notes and as a
  // comment in the text.
  if (!why.empty()) result.notes.push_back(why);
  result.text = RawForm(d, result.notes, listing, file);
  result.form = DisForm::kRaw;
  return result;
}

std::string_view FormName(DisForm form) {
  switch (form) {
    case DisForm::kSymbolic: return "symbolic";
    case DisForm::kExplicitPool: return "explicit pool";
    case DisForm::kRaw: return "raw";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "?";
}

}  // namespace kr::kvo

/*
 * Turns assembler text into the bytes of an overlay file in two phases. The first reads the source
 * line by line, appending words to one code vector, keeping declarations and explicit pool entries
 * in source order, and leaving a zero word plus a fixup wherever a value depends on a label, a
 * symbol name or a pool offset. The second lays out the pool, fills the fixups and records, and
 * writes header, pool, records and code. Text made of .image lines skips the second phase and
 * yields its hex bytes directly. Errors are collected along the way, and a single one empties the
 * result.
 */
#include "tools/kvo_asm.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "base/coding.h"
#include "core/op_table.h"
#include "tools/kvo_text.h"

namespace kr::kvo {
namespace {

// A one-word value that may need the symbol or label table: a number, @label
// (word index of a code label) or $name (index of a symbol).
struct WordValue {
  enum class Kind : std::uint8_t { kNumber, kLabel, kSymbol } kind = Kind::kNumber;
  // Holds -32768..65535 as parsed; the cut to 16 bits comes when the word is emitted, so -1 and
  // 65535 both end up as 0xFFFF.
  std::int64_t number = 0;
  std::string name;
  // The source line is kept because an undefined label is found only after parsing, when the
  // current line has moved to the end of the source.
  int line = 0;
};

// A pool offset to be found: a literal the assembler places, or a reference to
// an explicit entry (label + addend) or a plain offset.
struct PoolOperand {
  enum class Kind : std::uint8_t { kString, kDouble, kLabel, kOffset } kind = Kind::kString;
  std::string bytes;  // kString: the text without its NUL; kDouble: the 8 bytes
  // Set for kLabel alone; it is looked up after the pool layout, so a reference may stand before
  // the entry it names.
  std::string label;
  std::int64_t offset = 0;  // kOffset: the offset; kLabel: the addend
  int line = 0;
};

// A code word that could not be computed while parsing. The cell indexes the code vector, where a
// zero holds the place until Build writes the value; kind tells which one of word, pool and name
// is filled in.
struct Fixup {
  enum class Kind : std::uint8_t { kWord, kPool, kSymbolName } kind;
  std::size_t cell;
  WordValue word;
  PoolOperand pool;
  std::string name;
  int line = 0;
};

// One .symbol line. Its position among the .symbol lines is the index that code uses for it, so
// these declarations must stay in source order. The name and alias offsets in the record are
// filled in by Build.
struct SymbolDecl {
  PoolOperand name;
  std::optional<PoolOperand> alias;
  SymbolRecord record;
  int line = 0;
};

// One .proc line; the entry stays unresolved because its label may be defined further down.
struct ProcDecl {
  PoolOperand name;
  WordValue entry;
  std::uint16_t kind = 0;
};

// One .extern line, with the call and result kinds that hold when call= and result= are left out.
struct ExternDecl {
  PoolOperand name, library;
  std::uint16_t call_kind = 1, result_kind = 0;
};

// An explicit .string, .double or .bytes entry. The bytes are stored exactly as they go into the
// pool, so a .string already carries its closing NUL here, unlike the bytes of a PoolOperand.
struct PoolEntry {
  std::string bytes;
  bool internable;  // .string and .double entries serve equal literals too
  bool is_double;
  // Counted from the start of the pool, not of the file; valid only after LayOutPool has run.
  std::uint32_t offset = 0;
};

// Where a label points. Code and pool labels share one name space, and the code flag lets the
// resolvers reject an @ reference to a pool entry or a bracket reference to code.
struct LabelDef {
  bool code;
  std::size_t value;  // code: word index; pool: entry index
  int line;
};

// Directive arguments: positional tokens and key=value pairs.
struct Args {
  std::vector<Token> positional;
  std::vector<std::pair<std::string, Token>> keywords;
};

// Changes only the letters a to z and leaves other bytes as they are, whatever the locale.
// Mnemonics, END and header field names are compared through it, so their case does not matter;
// labels, symbol names and option keys are compared exactly.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Names a token for the "got ..." half of an error message. The switch has no default, so a
// compiler can warn when a new token kind lacks a case.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::kAtom: return "'" + t.text + "'";
    case TokenKind::kString: return "a string";
    case TokenKind::kLabelRef: return "'@" + t.text + "'";
    case TokenKind::kSymbolRef: return "'$" + t.text + "'";
    case TokenKind::kPoolRef: return "a pool reference";
    case TokenKind::kOpenBrace: return "'{'";
    case TokenKind::kCloseBrace: return "'}'";
    case TokenKind::kEquals: return "'='";
    case TokenKind::kColon: return "':'";
  }
  return "?";
}

// Gives the wording that follows "expected" or "needs an operand:" in messages, so each phrase
// must read as a noun.
const char* OperandDescription(Operand kind) {
  switch (kind) {
    case Operand::kNone: return "nothing";
    case Operand::kWord: return "a word (a number, @label or $symbol)";
    case Operand::kFunction: return "a function number";
    case Operand::kCount: return "a count";
    case Operand::kSymbol: return "a symbol (its name or index)";
    case Operand::kDword: return "a day number";
    case Operand::kPoolNumber: return "a number or a pool reference [label]";
    case Operand::kPoolString: return "a quoted string or a pool reference [label]";
    case Operand::kPoolPicture: return "a pool reference [label]";
    case Operand::kInlineString: return "a quoted string";
    case Operand::kBlock:
    case Operand::kNextBlock: return "a block { ... }";
    case Operand::kDouble: return "a number";
  }
  return "?";
}

// The op word that opens an embedded block.
constexpr std::uint16_t kBlockCode = FindOpByName("BLOCK")->code;

// Returns the 8 little-endian bytes as a string so that they can serve both as pool content and as
// a lookup key. The length is passed explicitly because the bytes may contain zeros: 1.0 is six
// zero bytes, then F0 3F.
std::string DoubleBytes(double d) {
  std::uint8_t b[8];
  EncodeDoubleLE(b, d);
  return std::string(reinterpret_cast<const char*>(b), 8);
}

// Holds the whole state of one assembly. Nothing resets the members between runs, so an object
// serves for a single call of Run.
class Assembler {
 public:
  AsmResult Run(std::string_view source);

 private:
  // Error reporting. Each returns false so that parsers can `return Error(...)`.
  bool Error(std::string message) { return ErrorAt(line_, std::move(message)); }
  bool ErrorAt(int line, std::string message);

  // Tokens of the current line.
  bool AtEnd() const { return pos_ >= toks_.size(); }
  const Token& Peek() const { return toks_[pos_]; }
  bool PeekIs(TokenKind kind, std::size_t ahead = 0) const {
    return pos_ + ahead < toks_.size() && toks_[pos_ + ahead].kind == kind;
  }

  void ParseLine(std::string_view text);
  void TakeLabels(bool code);
  void NoLabels(std::string_view directive);
  void ParseDirective(const std::string& name);
  bool ParseArgs(Args* args);

  // Directives.
  void ParseHeader(const Args& args);
  void ParseSymbol(const Args& args);
  void ParseProc(const Args& args);
  void ParseExtern(const Args& args);
  void ParsePoolEntry(const std::string& directive, const Args& args);
  void ParseRaw(const Args& args);
  void ParseImage();

  // Code.
  void ParseStatement();
  bool ParseItems(int depth, std::optional<std::int64_t>* length);
  bool ParseLengthOverride(std::optional<std::int64_t>* length);
  bool ParseOperand(const OpInfo& op, int depth);
  bool ParseBlock(const OpInfo& op, int depth);
  void EmitWord(std::uint16_t w) { code_.push_back(w); }
  void EmitWordValue(const WordValue& v);
  void EmitPool(PoolOperand p);

  // Values.
  bool IsWordToken(const Token& t) const;
  bool ToWordValue(const Token& t, WordValue* out);
  bool ToNumber(const Token& t, std::int64_t lo, std::int64_t hi, std::string_view what,
                std::int64_t* out);
  bool ToName(const Token& t, std::string_view what, PoolOperand* out);

  // Resolution and layout.
  void LayOutPool();
  std::uint32_t Intern(const PoolOperand& p);
  bool ResolvePool(const PoolOperand& p, std::uint16_t* out);
  bool ResolveWord(const WordValue& v, std::uint16_t* out);
  bool ResolveSymbolName(const std::string& name, int line, std::uint16_t* out);
  std::vector<std::uint8_t> Build();

  int line_ = 0;
  std::vector<Token> toks_;
  std::size_t pos_ = 0;
  std::vector<AsmError> errors_;
  // Set once the closing "too many errors" message is stored; it stops the line loop and skips
  // layout and Build.
  bool too_many_ = false;

  // Labels read but not yet tied to anything, each with its line. They outlive the line they stand
  // on, so a label may sit alone above its target and several may be stacked on successive lines.
  std::vector<std::pair<std::string, int>> pending_labels_;
  std::map<std::string, LabelDef, std::less<>> labels_;
  // Pairs of field index and value, kept apart because Build computes the real values first and
  // then lets these replace them; for a repeated field the last one wins.
  std::vector<std::pair<std::size_t, std::uint32_t>> header_overrides_;
  std::vector<SymbolDecl> symbols_;
  std::vector<ProcDecl> procs_;
  std::vector<ExternDecl> externs_;
  std::vector<PoolEntry> entries_;
  // The code area as 16-bit words. Code labels, fixup cells and length counts are all indexes or
  // distances in this vector, so words are appended and patched in place but not inserted or
  // removed.
  std::vector<std::uint16_t> code_;
  std::vector<Fixup> fixups_;

  bool image_mode_ = false;
  int image_line_ = 0;
  // First line with anything other than .image or a bare label; 0 means there is none.
  int first_content_line_ = 0;
  std::vector<std::uint8_t> image_;

  std::string pool_;
  std::map<std::pair<bool, std::string>, std::uint32_t> interned_;  // (is_double, bytes)
  // Set when the pool size has been reported, so that the literals that follow and the check of
  // the code offset do not report the same cause again.
  bool pool_overflow_ = false;
};

bool Assembler::ErrorAt(int line, std::string message) {
  if (errors_.size() >= kMaxErrors) {
    if (!too_many_) errors_.push_back({line, "too many errors; stopping"});
    too_many_ = true;
    return false;
  }
  errors_.push_back({line, std::move(message)});
  return false;
}

// Drives both phases. A final line without a newline is read too, and text that ends in a newline
// gives one more, empty line, which does nothing.
AsmResult Assembler::Run(std::string_view source) {
  std::size_t start = 0;
  while (start <= source.size() && !too_many_) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    ++line_;
    ParseLine(source.substr(start, end - start));
    if (end == source.size()) break;
    start = end + 1;
  }
  // Labels still waiting after the last line have no target; without this check a label at the
  // very end would vanish silently.
  for (const auto& [name, line] : pending_labels_)
    ErrorAt(line, "label '" + name +
                      "' labels nothing (put it before a statement, end, .raw or a pool entry)");
  if (image_mode_ && first_content_line_ != 0)
    ErrorAt(first_content_line_, ".image (line " + std::to_string(image_line_) +
                                     ") cannot be mixed with other content");
  // Resolution runs after parse errors too, so that one run reports every
  // undefined name; the bytes are kept only when nothing went wrong.
  AsmResult result;
  if (image_mode_) {
    result.bytes = std::move(image_);
  } else if (!too_many_) {
    LayOutPool();
    result.bytes = Build();
  }
  std::stable_sort(errors_.begin(), errors_.end(),
                   [](const AsmError& a, const AsmError& b) { return a.line < b.line; });
  result.errors = std::move(errors_);
  if (!result.errors.empty()) result.bytes.clear();
  return result;
}

// Handles one line: an optional label, then .image, a directive, end or a statement. The label is
// only queued here, because whether it marks code or a pool entry depends on what follows, perhaps
// lines later.
void Assembler::ParseLine(std::string_view text) {
  std::string error;
  pos_ = 0;
  if (!Tokenize(text, &toks_, &error)) {
    Error(error);
    return;
  }
  if (AtEnd()) return;
  if (PeekIs(TokenKind::kAtom) && PeekIs(TokenKind::kColon, 1)) {
    if (!IsIdentifier(Peek().text)) {
      Error("bad label name '" + Peek().text + "'");
      return;
    }
    pending_labels_.emplace_back(Peek().text, line_);
    pos_ += 2;
    if (AtEnd()) return;
  }
  const Token& first = Peek();
  if (first.kind == TokenKind::kAtom && first.text == ".image") {
    NoLabels(".image");
    ParseImage();
    return;
  }
  // Placed after the .image branch, so a non-zero value proves that there is other content, which
  // Run then refuses to mix with an image.
  if (first_content_line_ == 0) first_content_line_ = line_;
  // .word is left out because it is an item inside a statement and needs the statement's length
  // word and end mark around it.
  if (first.kind == TokenKind::kAtom && first.text.size() > 1 && first.text[0] == '.' &&
      first.text != ".word") {
    ParseDirective(first.text);
    return;
  }
  if (first.kind == TokenKind::kAtom && Upper(first.text) == "END") {
    TakeLabels(true);
    if (toks_.size() > pos_ + 1) {
      Error("nothing may follow end on its line");
      return;
    }
    // The end mark has the shape of a statement: a length word that counts itself, then kCodeEnd,
    // hence 2.
    EmitWord(2);
    EmitWord(kCodeEnd);
    return;
  }
  TakeLabels(true);
  ParseStatement();
}

// Ties the waiting labels to the place where the next item will go, so it must run before that
// item is appended. A code label gets the index of the statement's length word; a pool label gets
// the index of the next entry. For a duplicate name the first definition stays and the second is
// reported.
void Assembler::TakeLabels(bool code) {
  for (const auto& [name, line] : pending_labels_) {
    auto [it, fresh] = labels_.try_emplace(
        name, LabelDef{code, code ? code_.size() : entries_.size(), line});
    if (!fresh)
      ErrorAt(line, "label '" + name + "' is already defined on line " +
                        std::to_string(it->second.line));
  }
  pending_labels_.clear();
}

// Reports and drops the waiting labels, so that they do not slide on to a later statement or entry
// they were not written for.
void Assembler::NoLabels(std::string_view directive) {
  for (const auto& [name, line] : pending_labels_)
    ErrorAt(line, "a label cannot stand before " + std::string(directive));
  pending_labels_.clear();
}

// Splits the rest of the line into plain tokens and key=value pairs. Repeated keys are all kept in
// order, and the directives apply them in turn, so the last one counts.
bool Assembler::ParseArgs(Args* args) {
  while (!AtEnd()) {
    if (PeekIs(TokenKind::kAtom) && PeekIs(TokenKind::kEquals, 1)) {
      std::string key = Peek().text;
      pos_ += 2;
      if (AtEnd()) return Error("'" + key + "=' needs a value");
      args->keywords.emplace_back(key, Peek());
      ++pos_;
    } else {
      args->positional.push_back(Peek());
      ++pos_;
    }
  }
  return true;
}

void Assembler::ParseDirective(const std::string& name) {
  ++pos_;
  Args args;
  if (!ParseArgs(&args)) return;
  if (name == ".string" || name == ".double" || name == ".bytes") {
    // Done before the entry itself is checked. If the entry then proves bad and is not stored, its
    // label may hold an index past the last entry, a case that ResolvePool catches.
    TakeLabels(false);
    ParsePoolEntry(name, args);
    return;
  }
  if (name == ".raw") {
    TakeLabels(true);
    ParseRaw(args);
    return;
  }
  NoLabels(name);
  if (name == ".header") {
    ParseHeader(args);
  } else if (name == ".symbol") {
    ParseSymbol(args);
  } else if (name == ".proc") {
    ParseProc(args);
  } else if (name == ".extern") {
    ParseExtern(args);
  } else {
    Error("unknown directive " + name +
          " (directives: .header .symbol .proc .extern .string .double .bytes .raw .image)");
  }
}

// --- values ---------------------------------------------------------------

bool Assembler::IsWordToken(const Token& t) const {
  std::int64_t v;
  return t.kind == TokenKind::kLabelRef || t.kind == TokenKind::kSymbolRef ||
         (t.kind == TokenKind::kAtom && ParseInteger(t.text, &v));
}

// Parses an integer and checks it against lo..hi, both included. The output may already be written
// when the range check fails, so callers must go by the return value.
bool Assembler::ToNumber(const Token& t, std::int64_t lo, std::int64_t hi, std::string_view what,
                         std::int64_t* out) {
  if (t.kind != TokenKind::kAtom || !ParseInteger(t.text, out)) {
    if (t.kind == TokenKind::kAtom) return Error("bad number '" + t.text + "' for " + std::string(what));
    return Error("expected a number for " + std::string(what) + ", got " + Describe(t));
  }
  if (*out < lo || *out > hi)
    return Error(std::string(what) + " " + t.text + " is out of range (" + std::to_string(lo) +
                 ".." + std::to_string(hi) + ")");
  return true;
}

bool Assembler::ToWordValue(const Token& t, WordValue* out) {
  out->line = line_;
  if (t.kind == TokenKind::kLabelRef) {
    out->kind = WordValue::Kind::kLabel;
    out->name = t.text;
    return true;
  }
  if (t.kind == TokenKind::kSymbolRef) {
    out->kind = WordValue::Kind::kSymbol;
    out->name = t.text;
    return true;
  }
  out->kind = WordValue::Kind::kNumber;
  // The range joins the signed and unsigned 16-bit ranges, so a word can be written as -1 or as
  // 65535 with the same result.
  return ToNumber(t, -32768, 65535, "a word", &out->number);
}

// Accepts a literal name or a reference into the pool. A NUL inside a literal is refused because
// Intern adds one to mark the end of the string.
bool Assembler::ToName(const Token& t, std::string_view what, PoolOperand* out) {
  out->line = line_;
  if (t.kind == TokenKind::kString || (t.kind == TokenKind::kAtom && IsIdentifier(t.text))) {
    if (t.text.find('\0') != std::string::npos)
      return Error(std::string(what) + " cannot hold a NUL byte");
    out->kind = PoolOperand::Kind::kString;
    out->bytes = t.text;
    return true;
  }
  if (t.kind == TokenKind::kPoolRef) {
    out->kind = t.numeric_base ? PoolOperand::Kind::kOffset : PoolOperand::Kind::kLabel;
    out->label = t.numeric_base ? std::string() : t.text;
    // A numeric base and its addend merge into one offset, so base 12 with addend 4 gives 16. With
    // a label only the addend is kept here, and the offset of the entry is added in ResolvePool.
    out->offset = (t.numeric_base ? t.base : 0) + t.addend;
    return true;
  }
  return Error("expected " + std::string(what) +
               " (an identifier, a \"string\" or a [pool reference]), got " + Describe(t));
}

// --- directives -----------------------------------------------------------

void Assembler::ParseHeader(const Args& args) {
  if (!args.positional.empty()) {
    Error(".header takes field=value pairs, got " + Describe(args.positional[0]));
    return;
  }
  if (args.keywords.empty()) Error(".header needs at least one field=value");
  for (const auto& [key, value] : args.keywords) {
    std::string wanted = Upper(key);
    auto it = std::find_if(kHeaderFieldNames.begin(), kHeaderFieldNames.end(),
                           [&](std::string_view f) { return Upper(f) == wanted; });
    if (it == kHeaderFieldNames.end()) {
      std::string all;
      for (std::string_view f : kHeaderFieldNames) all += (all.empty() ? "" : ", ") + std::string(f);
      Error("unknown header field '" + key + "' (fields: " + all + ")");
      continue;
    }
    // The position in kHeaderFieldNames is the field number used by HeaderFieldBits,
    // GetHeaderField and SetHeaderField; the name list and the three switches must keep the same
    // order.
    std::size_t field = static_cast<std::size_t>(it - kHeaderFieldNames.begin());
    bool wide = HeaderFieldBits(field) == 32;
    std::int64_t v;
    if (!ToNumber(value, wide ? INT32_MIN : -32768, wide ? UINT32_MAX : 65535,
                  "header field " + std::string(*it), &v))
      continue;
    header_overrides_.emplace_back(field, static_cast<std::uint32_t>(v));
  }
}

// Reads one symbol. A bad option is reported but the symbol is still stored, so later uses of its
// name do not raise a second, misleading "unknown symbol"; a bad name leaves nothing to store.
void Assembler::ParseSymbol(const Args& args) {
  if (args.positional.size() != 1) {
    Error(".symbol takes one name, then area=, alias=, flags=, word6=, unused=");
    return;
  }
  SymbolDecl s;
  s.line = line_;
  if (!ToName(args.positional[0], "a symbol name", &s.name)) return;
  for (const auto& [key, value] : args.keywords) {
    std::int64_t v;
    if (key == "alias") {
      PoolOperand alias;
      if (ToName(value, "an alias name", &alias)) s.alias = alias;
    } else if (key == "area" || key == "word6") {
      if (!ToNumber(value, -32768, 65535, key, &v)) continue;
      (key == "area" ? s.record.area : s.record.word6) = static_cast<std::uint16_t>(v);
    } else if (key == "flags" || key == "unused") {
      if (!ToNumber(value, 0, 255, key, &v)) continue;
      (key == "flags" ? s.record.flags : s.record.unused) = static_cast<std::uint8_t>(v);
    } else {
      Error("unknown .symbol option '" + key + "' (options: area, alias, flags, word6, unused)");
    }
  }
  symbols_.push_back(std::move(s));
}

void Assembler::ParseProc(const Args& args) {
  if (args.positional.size() != 2) {
    Error(".proc takes a name and an entry (@label or a word index), then kind=");
    return;
  }
  ProcDecl p;
  if (!ToName(args.positional[0], "a procedure name", &p.name)) return;
  // Checked ahead of ToWordValue so that the message can say which argument is wrong and that a
  // label is allowed there.
  if (!IsWordToken(args.positional[1])) {
    Error(".proc entry: expected @label or a word index, got " + Describe(args.positional[1]));
    return;
  }
  if (!ToWordValue(args.positional[1], &p.entry)) return;
  for (const auto& [key, value] : args.keywords) {
    std::int64_t v;
    if (key != "kind") {
      Error("unknown .proc option '" + key + "' (options: kind)");
    } else if (ToNumber(value, -32768, 65535, key, &v)) {
      p.kind = static_cast<std::uint16_t>(v);
    }
  }
  procs_.push_back(std::move(p));
}

void Assembler::ParseExtern(const Args& args) {
  if (args.positional.size() != 2) {
    Error(".extern takes a function name and a library name, then call=, result=");
    return;
  }
  ExternDecl e;
  if (!ToName(args.positional[0], "a function name", &e.name) ||
      !ToName(args.positional[1], "a library name", &e.library))
    return;
  for (const auto& [key, value] : args.keywords) {
    std::int64_t v;
    if (key != "call" && key != "result") {
      Error("unknown .extern option '" + key + "' (options: call, result)");
    } else if (ToNumber(value, -32768, 65535, key, &v)) {
      (key == "call" ? e.call_kind : e.result_kind) = static_cast<std::uint16_t>(v);
    }
  }
  externs_.push_back(std::move(e));
}

// Builds one explicit entry. A .string gets its NUL and may serve equal literals; .bytes is stored
// just as written, without a NUL, and is not offered for sharing because it need not be a whole
// string or number.
void Assembler::ParsePoolEntry(const std::string& directive, const Args& args) {
  if (!args.keywords.empty()) {
    Error(directive + " takes no options");
    return;
  }
  PoolEntry entry{{}, directive != ".bytes", directive == ".double"};
  if (directive == ".bytes") {
    if (args.positional.empty()) Error(".bytes needs byte values or strings");
    for (const Token& t : args.positional) {
      std::int64_t v;
      if (t.kind == TokenKind::kString) {
        entry.bytes += t.text;
      } else if (ToNumber(t, 0, 255, "a byte", &v)) {
        entry.bytes.push_back(static_cast<char>(v));
      }
    }
  } else if (args.positional.size() != 1) {
    Error(directive + " takes one value");
    return;
  } else if (directive == ".string") {
    const Token& t = args.positional[0];
    if (t.kind != TokenKind::kString) {
      Error(".string: expected a quoted string, got " + Describe(t));
      return;
    }
    if (t.text.find('\0') != std::string::npos) {
      Error(".string cannot hold a NUL byte (use .bytes)");
      return;
    }
    entry.bytes = t.text + std::string(1, '\0');
  } else {
    const Token& t = args.positional[0];
    double d;
    if (t.kind != TokenKind::kAtom || !ParseDouble(t.text, &d)) {
      Error(".double: bad number " + Describe(t));
      return;
    }
    entry.bytes = DoubleBytes(d);
  }
  entries_.push_back(std::move(entry));
}

// Appends words to the code with no length word in front and no end mark behind, unlike a
// statement. A bad word is reported and the remaining ones are still checked.
void Assembler::ParseRaw(const Args& args) {
  if (!args.keywords.empty() || args.positional.empty()) {
    Error(".raw takes one or more words");
    return;
  }
  for (const Token& t : args.positional) {
    WordValue v;
    if (ToWordValue(t, &v)) EmitWordValue(v);
  }
}

// Adds the bytes of one line to the image, so successive .image lines join up. A token may hold
// several pairs: 0A1B gives the bytes 0A and 1B.
void Assembler::ParseImage() {
  if (!image_mode_) image_line_ = line_;
  image_mode_ = true;
  for (++pos_; !AtEnd(); ++pos_) {
    const Token& t = Peek();
    bool hex = t.kind == TokenKind::kAtom && t.text.size() % 2 == 0 &&
               std::all_of(t.text.begin(), t.text.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex) {
      Error(".image takes hex bytes (pairs of hex digits), got " + Describe(t));
      return;
    }
    for (std::size_t i = 0; i < t.text.size(); i += 2)
      image_.push_back(static_cast<std::uint8_t>(std::stoi(t.text.substr(i, 2), nullptr, 16)));
  }
}

// --- code -----------------------------------------------------------------

void Assembler::ParseStatement() {
  std::size_t start = code_.size();
  EmitWord(0);
  std::optional<std::int64_t> length;
  if (!ParseItems(0, &length)) return;
  EmitWord(kStatementEnd);
  code_[start] = static_cast<std::uint16_t>(length ? *length : code_.size() - start);
}

// Reads len=value, which replaces the stored count of the innermost statement or block around it.
// The words emitted do not change, only the count that describes them. It may stand anywhere among
// the items, but once for each level.
bool Assembler::ParseLengthOverride(std::optional<std::int64_t>* length) {
  pos_ += 2;
  if (AtEnd()) return Error("'len=' needs a value");
  if (length->has_value()) return Error("len= given twice");
  std::int64_t v;
  if (!ToNumber(Peek(), -32768, 65535, "len", &v)) return false;
  ++pos_;
  *length = static_cast<std::uint16_t>(v);
  return true;
}

// Reads items up to the end of the line or, inside a block, up to the closing brace, which it
// leaves for ParseBlock to skip. Depth 0 is the statement itself. Because the tokens are those of
// one line, a block must close on the line where it opens.
bool Assembler::ParseItems(int depth, std::optional<std::int64_t>* length) {
  while (!AtEnd()) {
    const Token& t = Peek();
    if (t.kind == TokenKind::kCloseBrace) {
      if (depth > 0) return true;
      return Error("'}' without '{'");
    }
    if (t.kind != TokenKind::kAtom) return Error("expected a mnemonic, got " + Describe(t));
    if (t.text == "len" && PeekIs(TokenKind::kEquals, 1)) {
      if (!ParseLengthOverride(length)) return false;
      continue;
    }
    if (t.text == ".word") {
      ++pos_;
      if (AtEnd() || !IsWordToken(Peek()))
        return Error(".word needs one or more words (numbers, @label or $symbol)");
      // Takes as many words as follow, so one .word can cover a run of numbers and references; the
      // first token of another form ends the run.
      while (!AtEnd() && IsWordToken(Peek())) {
        WordValue v;
        if (!ToWordValue(Peek(), &v)) return false;
        EmitWordValue(v);
        ++pos_;
      }
      continue;
    }
    const OpInfo* op = FindOpByName(Upper(t.text));
    if (op == nullptr) {
      std::int64_t v;
      if (ParseInteger(t.text, &v)) return Error("a bare number '" + t.text + "' needs .word in front");
      if (t.text[0] == '.') return Error("'" + t.text + "' cannot stand inside a statement");
      return Error("unknown mnemonic '" + t.text + "'");
    }
    ++pos_;
    if (!ParseOperand(*op, depth)) return false;
  }
  if (depth > 0) return Error("missing '}'");
  return true;
}

// Writes the op word and then its operand words, starting with the position just past the mnemonic
// and leaving it past the operand. Block ops branch off before anything is written, since
// ParseBlock decides which op words go first.
bool Assembler::ParseOperand(const OpInfo& op, int depth) {
  if (op.operand == Operand::kBlock || op.operand == Operand::kNextBlock)
    return ParseBlock(op, depth);
  EmitWord(op.code);
  if (op.operand == Operand::kNone) return true;
  std::string name(op.name);
  if (AtEnd() || Peek().kind == TokenKind::kCloseBrace)
    return Error(name + " needs an operand: " + OperandDescription(op.operand));
  const Token& t = Peek();
  auto wrong = [&] {
    return Error(name + ": expected " + OperandDescription(op.operand) + ", got " + Describe(t));
  };
  std::int64_t v;
  double d;
  switch (op.operand) {
    case Operand::kWord:
    case Operand::kFunction:
    case Operand::kCount: {
      // Lets through tokens that look like numbers but are not integers, such as 1.5, so that
      // ToWordValue reports a bad number instead of the general list of accepted forms.
      bool numeric = t.kind == TokenKind::kAtom &&
                     (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-' ||
                      t.text[0] == '+');
      if (!IsWordToken(t) && !numeric) return wrong();
      WordValue w;
      if (!ToWordValue(t, &w)) return false;
      EmitWordValue(w);
      break;
    }
    case Operand::kSymbol:
      // A number is the index itself; a name becomes a fixup, because its .symbol line may come
      // later. Quotes allow names that are not identifiers.
      if (t.kind == TokenKind::kAtom && ParseInteger(t.text, &v)) {
        if (!ToNumber(t, 0, 65535, "a symbol index", &v)) return false;
        EmitWord(static_cast<std::uint16_t>(v));
      } else if (t.kind == TokenKind::kString ||
                 (t.kind == TokenKind::kAtom && IsIdentifier(t.text))) {
        fixups_.push_back({Fixup::Kind::kSymbolName, code_.size(), {}, {}, t.text, line_});
        EmitWord(0);
      } else {
        return wrong();
      }
      break;
    case Operand::kDword:
      if (!ToNumber(t, INT32_MIN, UINT32_MAX, "a day number", &v)) return false;
      // The low word goes first: 100000 is 0x186A0 and becomes 0x86A0, then 0x0001. Negative
      // values take their 32-bit two's complement form, so -1 gives 0xFFFF twice.
      EmitWord(static_cast<std::uint16_t>(v));
      EmitWord(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16));
      break;
    case Operand::kDouble:
      if (t.kind != TokenKind::kAtom) return wrong();
      if (!ParseDouble(t.text, &d)) return Error(name + ": bad number '" + t.text + "'");
      // The eight bytes are taken in pairs as little-endian words, so they land in the output in
      // the same order: 1.0 becomes 0, 0, 0, 0x3FF0.
      for (int i = 0; i < 4; ++i) {
        std::string b = DoubleBytes(d);
        EmitWord(DecodeLE16(reinterpret_cast<const std::uint8_t*>(b.data()) + 2 * i));
      }
      break;
    case Operand::kInlineString: {
      if (t.kind != TokenKind::kString) return wrong();
      if (t.text.find('\0') != std::string::npos)
        return Error(name + ": an inline string cannot hold a NUL byte");
      if (t.text.size() > static_cast<std::size_t>(kMaxInlineStringBytes))
        return Error(name + ": string too long (" + std::to_string(t.text.size()) +
                     " bytes; an inline string holds at most " +
                     std::to_string(kMaxInlineStringBytes) + ")");
      std::string bytes = t.text;
      // Fills the text with NULs up to the word count that InlineStringWords gives, so that the
      // loop below reads whole words. Each pair is packed low byte first: AB becomes 0x4241.
      bytes.resize(static_cast<std::size_t>(InlineStringWords(static_cast<int>(t.text.size())) * 2),
                   '\0');
      for (std::size_t i = 0; i < bytes.size(); i += 2)
        EmitWord(DecodeLE16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i));
      break;
    }
    case Operand::kPoolNumber:
    case Operand::kPoolString:
    // The three pool operands share the bracket form. A literal is taken only where its type fits:
    // a quoted string for kPoolString, a number for kPoolNumber, and none for kPoolPicture.
    case Operand::kPoolPicture: {
      PoolOperand p;
      p.line = line_;
      if (t.kind == TokenKind::kPoolRef) {
        p.kind = t.numeric_base ? PoolOperand::Kind::kOffset : PoolOperand::Kind::kLabel;
        p.label = t.numeric_base ? std::string() : t.text;
        p.offset = (t.numeric_base ? t.base : 0) + t.addend;
      } else if (op.operand == Operand::kPoolString && t.kind == TokenKind::kString) {
        if (t.text.find('\0') != std::string::npos)
          return Error(name + ": a pool string cannot hold a NUL byte (use .bytes)");
        p.kind = PoolOperand::Kind::kString;
        p.bytes = t.text;
      } else if (op.operand == Operand::kPoolNumber && t.kind == TokenKind::kAtom) {
        if (!ParseDouble(t.text, &d)) return Error(name + ": bad number '" + t.text + "'");
        p.kind = PoolOperand::Kind::kDouble;
        p.bytes = DoubleBytes(d);
      } else {
        return wrong();
      }
      EmitPool(std::move(p));
      break;
    }
    case Operand::kNone:
    case Operand::kBlock:
    case Operand::kNextBlock:
      break;
  }
  ++pos_;
  return true;
}

// Writes the block code, a count, the items and kStatementEnd. ParseItems, ParseOperand and
// ParseBlock call one another, and the depth check here is what bounds that recursion for hostile
// or runaway nesting.
bool Assembler::ParseBlock(const OpInfo& op, int depth) {
  if (AtEnd() || Peek().kind != TokenKind::kOpenBrace)
    return Error(std::string(op.name) + " needs a block { ... }");
  if (depth + 1 > kMaxBlockDepth)
    return Error("blocks nested too deeply (at most " + std::to_string(kMaxBlockDepth) + ")");
  ++pos_;
  // A kNextBlock op has a word of its own in front of the block; for kBlock the block code written
  // next is the whole op.
  if (op.operand == Operand::kNextBlock) EmitWord(op.code);
  EmitWord(kBlockCode);
  std::size_t n_cell = code_.size();
  EmitWord(0);
  std::optional<std::int64_t> length;
  if (!ParseItems(depth + 1, &length)) return false;
  ++pos_;  // the '}'
  EmitWord(kStatementEnd);
  // Counts the words after the count cell, with the end mark but without the cell: one plain
  // mnemonic gives 2. This differs from a statement's length, which includes its own word.
  code_[n_cell] = static_cast<std::uint16_t>(length ? *length : code_.size() - n_cell - 1);
  return true;
}

void Assembler::EmitWordValue(const WordValue& v) {
  if (v.kind == WordValue::Kind::kNumber) {
    EmitWord(static_cast<std::uint16_t>(v.number));
    return;
  }
  // The fixup is recorded before the word is appended, so that the current code size is the index
  // of the cell it must fill.
  fixups_.push_back({Fixup::Kind::kWord, code_.size(), v, {}, {}, v.line});
  EmitWord(0);
}

void Assembler::EmitPool(PoolOperand p) {
  // Read before p is moved into the fixup.
  int line = p.line;
  fixups_.push_back({Fixup::Kind::kPool, code_.size(), {}, std::move(p), {}, line});
  EmitWord(0);
}

// --- resolution -----------------------------------------------------------

std::uint32_t Assembler::Intern(const PoolOperand& p) {
  bool is_double = p.kind == PoolOperand::Kind::kDouble;
  auto key = std::make_pair(is_double, p.bytes);
  auto it = interned_.find(key);
  if (it != interned_.end()) return it->second;
  auto offset = static_cast<std::uint32_t>(pool_.size());
  pool_ += p.bytes;
  if (!is_double) pool_.push_back('\0');
  interned_.emplace(std::move(key), offset);
  if (pool_.size() > kMaxPoolBytes && !pool_overflow_) {
    pool_overflow_ = true;
    ErrorAt(p.line, "the pool grows past " + std::to_string(kMaxPoolBytes) + " bytes here");
  }
  return offset;
}

// Fixes the order of the pool: explicit entries in source order, then the new names of externals,
// symbols and procedures, then the literals used in code. Since every literal is placed here, the
// Intern calls made later by ResolvePool only look up offsets and the pool no longer grows.
void Assembler::LayOutPool() {
  for (PoolEntry& e : entries_) {
    e.offset = static_cast<std::uint32_t>(pool_.size());
    pool_ += e.bytes;
    if (e.internable) {
      // The key leaves out the NUL, as PoolOperand does; otherwise a literal would not match an
      // equal .string entry.
      std::string content = e.is_double ? e.bytes : e.bytes.substr(0, e.bytes.size() - 1);
      // Equal explicit entries are all stored, but emplace keeps the first offset: with AB at 0
      // and again at 3, a literal AB resolves to 0.
      interned_.emplace(std::make_pair(e.is_double, std::move(content)), e.offset);
    }
  }
  if (pool_.size() > kMaxPoolBytes) {
    pool_overflow_ = true;
    ErrorAt(0, "the explicit pool entries take " + std::to_string(pool_.size()) +
                   " bytes; the pool holds at most " + std::to_string(kMaxPoolBytes));
  }
  auto literal = [](const PoolOperand& p) {
    return p.kind == PoolOperand::Kind::kString || p.kind == PoolOperand::Kind::kDouble;
  };
  for (const ExternDecl& e : externs_) {
    if (literal(e.name)) Intern(e.name);
    if (literal(e.library)) Intern(e.library);
  }
  for (const SymbolDecl& s : symbols_) {
    if (literal(s.name)) Intern(s.name);
    if (s.alias && literal(*s.alias)) Intern(*s.alias);
  }
  for (const ProcDecl& p : procs_)
    if (literal(p.name)) Intern(p.name);
  for (const Fixup& f : fixups_)
    if (f.kind == Fixup::Kind::kPool && literal(f.pool)) Intern(f.pool);
}

// Turns a pool operand into a 16-bit offset from the start of the pool. For a label the addend is
// applied to the offset of its entry, so an entry at 3 with addend 2 gives 5.
bool Assembler::ResolvePool(const PoolOperand& p, std::uint16_t* out) {
  std::int64_t offset = 0;
  switch (p.kind) {
    case PoolOperand::Kind::kString:
    case PoolOperand::Kind::kDouble:
      *out = static_cast<std::uint16_t>(Intern(p));
      return true;
    case PoolOperand::Kind::kOffset:
      offset = p.offset;
      break;
    case PoolOperand::Kind::kLabel: {
      auto it = labels_.find(p.label);
      if (it == labels_.end()) return ErrorAt(p.line, "undefined pool label '" + p.label + "'");
      if (it->second.code)
        return ErrorAt(p.line, "'" + p.label + "' labels code, not a pool entry (use @" +
                                   p.label + " for its word index)");
      if (it->second.value >= entries_.size()) return false;  // its entry had an error
      offset = entries_[it->second.value].offset + p.offset;
      break;
    }
  }
  // Done on the 64-bit sum before the cut to 16 bits, so a negative or too large result is
  // reported instead of wrapping. The limit is that of the cell, not the size of this pool.
  if (offset < 0 || offset > 0xFFFF)
    return ErrorAt(p.line, "pool offset " + std::to_string(offset) + " is out of range (0..65535)");
  *out = static_cast<std::uint16_t>(offset);
  return true;
}

// Finds the index of the symbol declared with this exact name. Symbols whose name is a pool
// reference are not matched and can be reached only by index. Duplicate names are allowed in the
// table, so the error comes only when such a name is used.
bool Assembler::ResolveSymbolName(const std::string& name, int line, std::uint16_t* out) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < symbols_.size(); ++i)
    if (symbols_[i].name.kind == PoolOperand::Kind::kString && symbols_[i].name.bytes == name)
      found.push_back(i);
  if (found.empty()) return ErrorAt(line, "unknown symbol '" + name + "'");
  if (found.size() > 1) {
    std::string list;
    for (std::size_t i : found) list += (list.empty() ? "" : ", ") + std::to_string(i);
    return ErrorAt(line, "symbol name '" + name + "' is ambiguous (indexes " + list +
                             "); refer to it by index");
  }
  *out = static_cast<std::uint16_t>(found[0]);
  return true;
}

// Gives the final value of a word: the number cut to 16 bits, a symbol index or a code label's
// word index. Label and symbol errors carry the line of the reference, not that of the definition.
bool Assembler::ResolveWord(const WordValue& v, std::uint16_t* out) {
  switch (v.kind) {
    case WordValue::Kind::kNumber:
      *out = static_cast<std::uint16_t>(v.number);
      return true;
    case WordValue::Kind::kSymbol:
      return ResolveSymbolName(v.name, v.line, out);
    case WordValue::Kind::kLabel: {
      auto it = labels_.find(v.name);
      if (it == labels_.end()) return ErrorAt(v.line, "undefined label '" + v.name + "'");
      if (!it->second.code)
        return ErrorAt(v.line, "'" + v.name + "' labels a pool entry (use [" + v.name +
                                   "] for its pool offset)");
      if (it->second.value > 0xFFFF)
        return ErrorAt(v.line, "label '" + v.name + "' lies past word 65535");
      *out = static_cast<std::uint16_t>(it->second.value);
      return true;
    }
  }
  return false;
}

// Fills the open cells, completes the records, checks the limits and writes the file. It needs
// LayOutPool to have run, for both the offsets and the final pool size. It carries on past errors
// to report as many as it can and returns nothing if there are any.
std::vector<std::uint8_t> Assembler::Build() {
  for (const Fixup& f : fixups_) {
    std::uint16_t w = 0;
    bool ok = f.kind == Fixup::Kind::kWord ? ResolveWord(f.word, &w)
              : f.kind == Fixup::Kind::kPool ? ResolvePool(f.pool, &w)
                                             : ResolveSymbolName(f.name, f.line, &w);
    // A cell that fails keeps its zero; the errors then present stop the output further down.
    if (ok) code_[f.cell] = w;
  }
  std::vector<SymbolRecord> symbols;
  for (const SymbolDecl& s : symbols_) {
    SymbolRecord r = s.record;
    ResolvePool(s.name, &r.name);
    if (s.alias) ResolvePool(*s.alias, &r.alias);
    symbols.push_back(r);
  }
  std::vector<ProcRecord> procs;
  for (const ProcDecl& p : procs_) {
    ProcRecord r{0, 0, p.kind};
    ResolvePool(p.name, &r.name);
    ResolveWord(p.entry, &r.entry);
    procs.push_back(r);
  }
  std::vector<ExternRecord> externs;
  for (const ExternDecl& e : externs_) {
    ExternRecord r{0, 0, e.call_kind, e.result_kind};
    ResolvePool(e.name, &r.name);
    ResolvePool(e.library, &r.library);
    externs.push_back(r);
  }
  // The header stores these counts in 16 bits, so a larger table would otherwise be written with a
  // count that had wrapped.
  if (symbols.size() > 0xFFFF) ErrorAt(0, "more than 65535 symbols");
  if (procs.size() > 0xFFFF) ErrorAt(0, "more than 65535 procedures");
  if (externs.size() > 0xFFFF) ErrorAt(0, "more than 65535 externals");
  std::size_t code_bytes = code_.size() * 2;
  if (code_bytes > kMaxCodeBytes)
    ErrorAt(0, "the code area takes " + std::to_string(code_bytes) + " bytes; at most " +
                   std::to_string(kMaxCodeBytes) + " fit");

  Header h;
  // File order is header, pool, externals, symbols, procedures, code. Each offset is the end of
  // the part before it, and the write loops below must follow the same order because they advance
  // one running position.
  std::size_t pool_end = kHeaderSize + pool_.size();
  std::size_t symbol_offset = pool_end + externs.size() * kExternRecordSize;
  std::size_t proc_offset = symbol_offset + symbols.size() * kSymbolRecordSize;
  std::size_t code_offset = proc_offset + procs.size() * kProcRecordSize;
  // Skipped after a pool overflow, which would make this limit fail as well and report one cause
  // twice.
  if (code_offset > 0xFFFF && !pool_overflow_)
    ErrorAt(0, "the code would start at byte " + std::to_string(code_offset) +
                   "; codeOffset is a 16-bit field (at most 65535)");
  // Parse errors count here too, so no file is written from code that is only partly parsed.
  if (!errors_.empty()) return {};
  h.pool_offset = kHeaderSize;
  h.pool_end = static_cast<std::uint32_t>(pool_end);
  h.symbol_count = static_cast<std::uint16_t>(symbols.size());
  h.symbol_offset = static_cast<std::uint32_t>(symbol_offset);
  h.code_size = static_cast<std::uint32_t>(code_bytes);
  h.code_offset = static_cast<std::uint16_t>(code_offset);
  h.proc_offset = static_cast<std::uint32_t>(proc_offset);
  h.proc_count = static_cast<std::uint16_t>(procs.size());
  h.extern_count = static_cast<std::uint16_t>(externs.size());
  // Comes after the computed values so that .header can replace them. Only the stored header
  // changes; the layout and the writes below still use the local sizes and offsets.
  for (const auto& [field, value] : header_overrides_) SetHeaderField(&h, field, value);

  std::size_t size = code_offset + code_bytes;
  // True when there are no records and no code; one zero byte then follows the pool.
  bool pad = size == pool_end;
  std::vector<std::uint8_t> out(size + (pad ? 1 : 0), 0);
  EncodeHeader(h, std::span(out).subspan(0, kHeaderSize));
  std::memcpy(out.data() + kHeaderSize, pool_.data(), pool_.size());
  std::size_t at = pool_end;
  for (const ExternRecord& r : externs) {
    EncodeExtern(r, std::span(out).subspan(at, kExternRecordSize));
    at += kExternRecordSize;
  }
  for (const SymbolRecord& r : symbols) {
    EncodeSymbol(r, std::span(out).subspan(at, kSymbolRecordSize));
    at += kSymbolRecordSize;
  }
  for (const ProcRecord& r : procs) {
    EncodeProc(r, std::span(out).subspan(at, kProcRecordSize));
    at += kProcRecordSize;
  }
  for (std::uint16_t w : code_) {
    EncodeLE16(out.data() + at, w);
    at += 2;
  }
  return out;
}

}  // namespace

AsmResult Assemble(std::string_view source) { return Assembler().Run(source); }

std::string FormatErrors(std::string_view file_name, const std::vector<AsmError>& errors) {
  std::string out;
  for (const AsmError& e : errors) {
    out += file_name;
    if (e.line > 0) {
      out += ':';
      out += std::to_string(e.line);
    }
    out += ": ";
    out += e.message;
    out += '\n';
  }
  return out;
}

// Width of a header field by its number. ParseHeader takes its range from this, so it must agree
// with the fields that SetHeaderField cuts to 16 bits.
int HeaderFieldBits(std::size_t field) {
  switch (field) {
    case 3: case 4: case 5: case 6: case 8: return 32;
    default: return 16;
  }
}

// Reads a field by number, widened to 32 bits. Number 10 and anything above it give the external
// count, so callers must keep to the range of kHeaderFieldNames.
std::uint32_t GetHeaderField(const Header& h, std::size_t field) {
  switch (field) {
    case 0: return h.signature;
    case 1: return h.unused;
    case 2: return h.symbol_count;
    case 3: return h.symbol_offset;
    case 4: return h.pool_offset;
    case 5: return h.pool_end;
    case 6: return h.code_size;
    case 7: return h.code_offset;
    case 8: return h.proc_offset;
    case 9: return h.proc_count;
    default: return h.extern_count;
  }
}

// The counterpart of GetHeaderField, with the same numbering. Narrow fields keep the low 16 bits,
// so a -1 from .header, held as 0xFFFFFFFF, is stored as 0xFFFF.
void SetHeaderField(Header* h, std::size_t field, std::uint32_t value) {
  auto w = static_cast<std::uint16_t>(value);
  switch (field) {
    case 0: h->signature = w; break;
    case 1: h->unused = w; break;
    case 2: h->symbol_count = w; break;
    case 3: h->symbol_offset = value; break;
    case 4: h->pool_offset = value; break;
    case 5: h->pool_end = value; break;
    case 6: h->code_size = value; break;
    case 7: h->code_offset = w; break;
    case 8: h->proc_offset = value; break;
    case 9: h->proc_count = w; break;
    default: h->extern_count = w; break;
  }
}

}  // namespace kr::kvo

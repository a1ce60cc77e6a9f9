/*
 * Compiles expression text into a block of 16-bit words in postfix order, and compiles and runs
 * macro text on a machine. The parser is a recursive descent with roughly one method per
 * precedence level; it builds no tree but appends operands, then their op, to out_.block as tokens
 * arrive. The levels share cls_, the class found so far, which lets operators pick typed ops and
 * lets operands of a clashing class raise while compiling. Keys use the same compiler with limits
 * on functions, names and macros. Macro evaluation hands the finished block to EvaluateStoredBlock
 * and checks that one value came back.
 */
#include "interp/macro_compiler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>

#include "base/coding.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/op_table.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "interp/settings.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

using macro::State;
using macro::Token;

// ---- The function keyword table, built from the descriptors ----

constexpr std::size_t CountFunctionNames() {
  std::size_t n = 0;
  for (const FunctionInfo& f : kFunctions) {
    if (f.names.empty()) continue;
    // One name more than there are commas: "A,B" counts as 2. The count has to be known first
    // because it sizes the array that BuildFunctionKeywords fills.
    n += 1 + static_cast<std::size_t>(std::count(f.names.begin(), f.names.end(), ','));
  }
  return n;
}

constexpr std::size_t kFunctionNameCount = CountFunctionNames();

constexpr auto BuildFunctionKeywords() {
  std::array<macro::Keyword, kFunctionNameCount + macro::tables::kFunctionWords.size()> t{};
  std::size_t i = 0;
  for (const FunctionInfo& f : kFunctions) {
    std::string_view rest = f.names;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      // Aliases of one function share its index, so they all lead to the same descriptor. With no
      // comma left, substr(0, npos) takes the whole remainder.
      t[i++] = {rest.substr(0, comma), static_cast<std::uint16_t>(kFunctionKeywordBase + f.index)};
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  for (const macro::Keyword& k : macro::tables::kFunctionWords) t[i++] = k;
  std::sort(t.begin(), t.end());
  return t;
}

constexpr auto kFunctionTable = BuildFunctionKeywords();
// Adding or removing a function name changes the size, so the build stops here until the count is
// updated too.
static_assert(kFunctionTable.size() == 301, "294 function keywords and the seven words");
static_assert(macro::IsSortedAndUnique(kFunctionTable), "a keyword names one entry");

// Functions that text from outside the program may not call: they reach
// native libraries, interrupts, or create and write files.
constexpr std::uint16_t kRestricted[] = {
    135,  // FCREATE
    138,  // FOPEN: may open a file for writing
    149,  // FPUTS
    151,  // FWRITE
    189,  // SINT86
    190,  // NINT86
    226,  // MEMOWRIT
    281,  // DLLSTRING
    282,  // DLLDOUBLE
    283,  // DLLINTEGER
    284,  // DLLLONG
};

// ---- Expression classes ----

constexpr int kUnknown = -1, kCharacter = 0, kNumeric = 1, kLogical = 2, kDate = 10;

// The class of a value of class `inner` met where the expression so far has
// class `outer`: numbers and dates mix (date arithmetic); others must agree.
int Merge(int outer, int inner) {
  // Unknown agrees with any class. In 1 + (X) the outer class is numeric and X gives unknown, so
  // the sum stays numeric.
  if (inner == kUnknown) return outer;
  if (outer == kUnknown || outer == inner) return inner;
  if ((outer == kDate && inner == kNumeric) || (outer == kNumeric && inner == kDate)) return kDate;
  Raise(macro_err::kTypeMismatch);
}

// The enumerators of ResultClass must keep the same numbers as the class constants above, since
// the result is compared with them directly.
int ClassOf(ResultClass r) { return static_cast<int>(r); }

// Whether the character after a macro name part may continue the name.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One-shot compiler for a single text: Run moves the result out, so an object serves for one call.
// Errors leave through Raise, and the partly built block is dropped with the object.
class Compiler {
 public:
  Compiler(std::string_view text, const CompileOptions& options)
      : tok_(text, kFunctionTable), options_(options) {}

  CompiledExpression Run() {
    // Two header words; the second is a length that is filled in once the code is complete.
    out_.block = {10, 0};
    if (tok_.Peek().state == State::kEnd) Raise(macro_err::kNoExpression);
    Expression();
    // Needs no Room check, because Room keeps one word free for this terminator on each emission.
    out_.block.push_back(kStatementEnd);
    // The length counts the words after the header, terminator included. For 6*7 the block is 10,
    // n, 5, 6, 5, 7, 24, end: 8 words, so n is 6.
    out_.block[1] = static_cast<std::uint16_t>(out_.block.size() - 2);
    return std::move(out_);
  }

 private:
  // ---- Grammar ----

  // not-expressions joined by .AND. and .OR., left to right.
  void Expression() {
    // Counts Expression calls that are open at once, through parentheses, subscripts and
    // arguments. If the constructor raises, the destructor does not run and depth_ stays one too
    // high, which does not matter because the compiler is abandoned.
    struct Nesting {
      int& n;
      explicit Nesting(int& d) : n(d) {
        if (++n > kMaxCompileNesting) Raise(macro_err::kTooLong);
      }
      ~Nesting() { --n; }
    } nesting(depth_);
    cls_ = kUnknown;
    NotExpression();
    for (;;) {
      const Token& t = tok_.Next();
      if (t.state != State::kLogicalOp || (t.value != macro::op::kAnd && t.value != macro::op::kOr)) {
        tok_.PushBack();
        return;
      }
      // Both operators have the same precedence: A .OR. B .AND. C emits A B 39 C 38, which is (A
      // .OR. B) .AND. C. No jump is emitted, so both sides are evaluated.
      std::uint16_t op = t.value == macro::op::kAnd ? 38 : 39;
      // Each side of .AND. and .OR. is classed afresh; otherwise a character comparison on the
      // left would clash with a numeric one on the right.
      cls_ = kUnknown;
      NotExpression();
      Emit({op});
      cls_ = kLogical;
    }
  }

  void NotExpression() {
    const Token& t = tok_.Next();
    bool negate = t.state == State::kLogicalOp && t.value == macro::op::kNot;
    if (!negate) tok_.PushBack();
    // The negation covers a whole relation: .NOT. A = B emits A, B, the relation's op, then 37.
    Relation();
    if (negate) {
      Emit({37});
      cls_ = kLogical;
    }
  }

  void Relation() {
    Substring();
    const Token& t = tok_.Next();
    if (t.state != State::kRelation) {
      tok_.PushBack();
      return;
    }
    // Copied out before the right operand is parsed, since t refers to the tokenizer's token and
    // more tokens are about to be read.
    int rel = t.value;
    // cls_ is not reset here, so the right side must agree with the left: 1 = "a" raises a type
    // mismatch.
    Substring();
    Emit({RelationOp(rel)});
    cls_ = kLogical;
  }

  std::uint16_t RelationOp(int rel) const {
    if (rel == macro::op::kIn) return 41;
    // Indexed by the token value of the relation, so the order must match those values. Value 0
    // gives 31 for operands of unknown class, 49 for character, 61 for numeric and 55 for date.
    static constexpr std::uint16_t kBase[] = {31, 32, 35, 36, 33, 34};
    std::uint16_t op = kBase[rel];
    if (cls_ == kCharacter) return op + 18;
    if (cls_ == kNumeric) return op + 30;
    if (cls_ == kDate) return op + 24;
    return op;
  }

  void Substring() {
    Sum();
    while (NextIsArithmetic(macro::op::kContains)) {
      Sum();
      Emit({42});
      cls_ = kLogical;
    }
  }

  void Sum() {
    Product();
    for (;;) {
      bool plus = NextIsArithmetic(macro::op::kPlus);
      if (!plus && !NextIsArithmetic(macro::op::kMinus)) return;
      Product();
      // Read after both operands, so a class known on either side decides. X + 1 emits 22 because
      // the literal made the class numeric; X + Y stays unknown and emits 28.
      switch (cls_) {
        case kNumeric:
          Emit({static_cast<std::uint16_t>(plus ? 22 : 21)});
          break;
        case kCharacter:
          Emit({static_cast<std::uint16_t>(plus ? 43 : 44)});
          break;
        case kDate:
          Emit({static_cast<std::uint16_t>(plus ? 47 : 48)});
          // A date plus days is a date; a date minus a date is a number of
          // days and a date minus days a date, which only the run time knows.
          cls_ = plus ? kDate : kUnknown;
          break;
        default:
          Emit({static_cast<std::uint16_t>(plus ? 28 : 29)});
          break;
      }
    }
  }

  void Product() {
    Power();
    for (;;) {
      std::uint16_t op;
      if (NextIsArithmetic(macro::op::kTimes)) {
        op = 24;
      } else if (NextIsArithmetic(macro::op::kDivide)) {
        op = 23;
      } else if (NextIsArithmetic(macro::op::kModulus)) {
        op = 25;
      } else {
        return;
      }
      Power();
      // Emitting before looking for the next operator makes the chain left to right: 8/4*2 emits 5
      // 8 5 4 23 5 2 24.
      Emit({op});
      cls_ = kNumeric;
    }
  }

  // Right to left: 2^3^2 is 2^(3^2).
  void Power() {
    SignedOperand();
    if (NextIsArithmetic(macro::op::kPower)) {
      // The recursion emits the right-hand power first: 2^3^2 gives 5 2 5 3 5 2 26 26.
      Power();
      Emit({26});
      cls_ = kNumeric;
    }
  }

  void SignedOperand() {
    bool minus = NextIsArithmetic(macro::op::kMinus);
    bool sign = minus || NextIsArithmetic(macro::op::kPlus);
    // A sign before a number becomes part of the literal, so -2^2 raises -2 to the power 2. Before
    // anything else a minus emits 27 after the operand, and a plus emits nothing.
    if (sign && tok_.Peek().state == State::kNumber) {
      const Token& t = tok_.Next();
      return NumberLiteral(t.text, minus);
    }
    Operand();
    if (minus) Emit({27});
  }

  void Operand() {
    if (NextIsArithmetic(macro::op::kOpen)) {
      // Expression resets cls_, so the class around the parentheses is saved here and merged with
      // the inner one afterwards.
      int outer = cls_;
      Expression();
      if (!NextIsArithmetic(macro::op::kClose)) Raise(macro_err::kTypeMismatch);
      cls_ = Merge(outer, cls_);
      return;
    }
    Primary(tok_.Next());
  }

  void Primary(const Token& t) {
    switch (t.state) {
      case State::kString:
        Require(cls_ == kUnknown || cls_ == kCharacter);
        EmitInline(14, t.text);
        cls_ = kCharacter;
        return;
      case State::kNumber:
        return NumberLiteral(t.text, false);
      case State::kLogical:
        Require(cls_ == kUnknown || cls_ == kLogical);
        Emit({6, static_cast<std::uint16_t>(t.value)});
        cls_ = kLogical;
        return;
      case State::kDate:
        return DateLiteral(t.text);
      case State::kName:
        return Name(t);
      case State::kCommand:
        if (t.value == macro::op::kAt) {  // @name compiles as the name
          const Token& name = tok_.Next();
          if (name.state == State::kName) return Name(name);
        }
        Raise(macro_err::kSyntax);
      case State::kMacro:
        return Macro();
      case State::kFunction:
        return Call(Descriptor(static_cast<std::uint16_t>(t.value)));
      case State::kBad:
        // Reports the error number carried by the bad token instead of a general syntax error.
        Raise(t.error);
      default:
        Raise(macro_err::kSyntax);
    }
  }

  // ---- Primaries ----

  void NumberLiteral(std::string_view text, bool negative) {
    Require(cls_ == kUnknown || cls_ == kNumeric || cls_ == kDate);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) Raise(macro_err::kSyntax);
    if (negative) v = -v;
    bool whole = text.find('.') == std::string_view::npos;
    // Whole numbers strictly between -32000 and 32000 take the two-word form, negatives in two's
    // complement: -5 is stored as 65531. 32000 itself, and any text with a point such as 1.0,
    // takes op 18 with the eight bytes of a double.
    if (whole && v > -32000 && v < 32000) {
      Emit({5, static_cast<std::uint16_t>(static_cast<std::int16_t>(v))});
    } else {
      std::uint8_t bytes[8];
      EncodeDoubleLE(bytes, v);
      Emit({18, DecodeLE16(bytes), DecodeLE16(bytes + 2), DecodeLE16(bytes + 4), DecodeLE16(bytes + 6)});
    }
    // A number next to a date is a count of days, so the expression keeps the date class.
    if (cls_ != kDate) cls_ = kNumeric;
  }

  void DateLiteral(std::string_view text) {
    Require(cls_ == kUnknown || cls_ == kDate || cls_ == kNumeric);
    std::optional<std::int32_t> day = ParseDateText(text, options_.date_style);
    if (!day) Raise(macro_err::kInvalidDate);
    // The 32-bit day goes out low word first: 70000 becomes 4464 and 1.
    auto u = static_cast<std::uint32_t>(*day);
    Emit({7, static_cast<std::uint16_t>(u & 0xFFFF), static_cast<std::uint16_t>(u >> 16)});
    cls_ = kDate;
  }

  // name, or name[row] / name[row, column]: the subscripts first, the column last.
  void Name(const Token& t) {
    std::string name = t.text;
    bool subscript = t.subscript;
    if (options_.is_key_field) KeyName(name, subscript);
    if (subscript) {
      int outer = cls_;
      Expression();
      if (NextIsOther(',')) Expression();
      if (!NextIsOther(']')) Raise(macro_err::kSyntax);
      // Subscripts have classes of their own, which must not leak into the expression around the
      // name.
      cls_ = outer;
    }
    // cls_ is left alone, since the class of a variable is not known while compiling. Subscript
    // code precedes this op, so the subscript values are computed before the name is reached.
    EmitInline(2, name);
  }

  void KeyName(const std::string& name, bool subscript) {
    // The lookup and the recorded names use the first ten characters, while the block receives the
    // name as written. Each field is listed once, in order of first use.
    std::string_view looked_up = std::string_view(name).substr(0, 10);
    if (subscript || !options_.is_key_field(looked_up)) Raise(macro_err::kNotAKeyField);
    std::vector<std::string>& names = out_.names;
    if (std::find(names.begin(), names.end(), looked_up) == names.end())
      names.emplace_back(looked_up);
  }

  // &name.rest&other...: the parts joined as text, then compiled and run by op 574.
  void Macro() {
    // A macro's text is only known when it runs: outside text may not have
    // one, and a key could not check the names it brings.
    if (options_.restricted || options_.is_key_field) Raise(macro_err::kNotAllowed);
    std::string word;
    if (!tok_.ReadMacroWord(word)) Raise(macro_err::kSyntax);
    std::string_view rest = word;
    int parts = 0;
    auto join = [&] {
      // Joins each part after the first to the text so far. For &A.B&C the block gets A, literal
      // B, 43, C, 43, and then 574.
      if (++parts > 1) Emit({43});
    };
    for (;;) {
      if (rest.empty() || rest[0] < 'A' || rest[0] > 'Z') Raise(macro_err::kBadMacroName);
      std::size_t n = 1;
      while (n < rest.size() && IsNameChar(rest[n])) ++n;
      EmitInline(2, rest.substr(0, n));
      join();
      rest.remove_prefix(n);
      // One point ends the name and is dropped; a second one belongs to the literal, so &A..B
      // joins A with ".B".
      if (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
      std::size_t amp = rest.find('&');
      std::string_view literal = rest.substr(0, amp);
      if (!literal.empty()) {
        EmitInline(14, literal);
        join();
      }
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
    Emit({574});
  }

  void Call(const FunctionInfo& f) {
    if (options_.restricted && IsRestrictedFunction(f.number)) Raise(macro_err::kNotAllowed);
    // Compiling the arguments overwrites cls_, so the class is kept here and merged with the
    // result again at the end.
    int outer = cls_;
    int result = ClassOf(f.result);
    if (result != kUnknown) Merge(outer, result);  // 113 before the arguments are read
    if (!NextIsArithmetic(macro::op::kOpen)) Raise(macro_err::kSyntax);
    int given = 0;
    if (!NextIsArithmetic(macro::op::kClose)) {
      for (;;) {
        Expression();
        ++given;
        if (NextIsArithmetic(macro::op::kClose)) break;
        if (!NextIsOther(',')) Raise(given < f.required ? macro_err::kNoExpression : macro_err::kMissingParen);
        // A function without optional parameters may not have a comma after its last required
        // argument.
        if (given >= f.required && f.optional == 0) Raise(macro_err::kMissingParen);
      }
    }
    if (given < f.required) Raise(macro_err::kNoExpression);
    // Functions with optional parameters also receive the argument count, above the arguments.
    // With one required and one optional parameter, F(7) emits 5 7, 5 1, then 30 and the function
    // number.
    if (f.optional > 0) Emit({5, static_cast<std::uint16_t>(given)});
    Emit({30, f.number});
    cls_ = result == kUnknown ? outer : Merge(outer, result);
  }

  // ---- Tokens ----

  bool NextIsArithmetic(int value) {
    const Token& t = tok_.Next();
    if (t.state == State::kArithmetic && t.value == value) return true;
    tok_.PushBack();
    return false;
  }

  bool NextIsOther(char c) {
    const Token& t = tok_.Next();
    if (t.state == State::kOther && t.value == static_cast<unsigned char>(c)) return true;
    tok_.PushBack();
    return false;
  }

  static void Require(bool ok) {
    if (!ok) Raise(macro_err::kTypeMismatch);
  }

  // ---- Emitting ----

  void Room(std::size_t words) {
    // The closing -2 must still fit after the item.
    if (out_.block.size() + words + 1 > kMaxBlockWords) Raise(macro_err::kTooLong);
  }

  // Checks the room for the whole item before inserting, so an op is not left in the block without
  // its operands.
  void Emit(std::initializer_list<std::uint16_t> words) {
    Room(words.size());
    out_.block.insert(out_.block.end(), words);
  }

  // An op with its NUL-terminated text packed low byte first, padded to words.
  void EmitInline(std::uint16_t op, std::string_view text) {
    std::size_t words = static_cast<std::size_t>(InlineStringWords(static_cast<int>(text.size())));
    Room(1 + words);
    out_.block.push_back(op);
    for (std::size_t i = 0; i < words; ++i) {
      auto byte = [&](std::size_t k) -> std::uint16_t {
        // Positions past the text give zero, which supplies both terminator and padding: "ABC"
        // becomes 0x4241, 0x0043. The unsigned cast keeps bytes above 127 from spreading into the
        // high byte.
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
      };
      out_.block.push_back(static_cast<std::uint16_t>(byte(2 * i) | (byte(2 * i + 1) << 8)));
    }
  }

  macro::Tokenizer tok_;
  // Held by reference, so the caller's options must outlive the compiler.
  const CompileOptions& options_;
  CompiledExpression out_;
  // Class of the expression parsed so far, one of the k constants above.
  int cls_ = kUnknown;
  int depth_ = 0;
};

// Macros evaluating macros, on this thread.
thread_local int macro_nesting = 0;

}  // namespace

std::span<const macro::Keyword> FunctionKeywords() { return kFunctionTable; }

// Tests the function number rather than the keyword, so all aliases of a function are covered.
bool IsRestrictedFunction(std::uint16_t number) {
  return std::find(std::begin(kRestricted), std::end(kRestricted), number) != std::end(kRestricted);
}

CompiledExpression CompileExpression(std::string_view text, const CompileOptions& options) {
  return Compiler(text, options).Run();
}

// Compiles an index key for the given area: names must be fields of that area, and restricted
// functions and macros raise. The result's names list the fields the key uses.
CompiledExpression CompileKey(Machine& m, std::string_view text, int area) {
  CompileOptions options;
  options.date_style = m.settings[kDateStyle];
  options.restricted = true;
  TableFields& tables = Tables(m);
  // Captures tables by reference, which holds because options do not outlive this call.
  options.is_key_field = [&tables, area](std::string_view name) {
    return tables.FindField(area, name) != nullptr;
  };
  return CompileExpression(text, options);
}

// Replaces the text on top of the stack with the value of the expression it holds. That text may
// contain macros itself, so evaluation can re-enter here, and the nesting limit ends a macro that
// keeps leading back to itself.
void EvaluateMacro(Machine& m) {
  std::string text(m.stack.PopString());
  struct Nesting {
    Nesting() {
      if (++macro_nesting > kMaxMacroNesting) {
        // A constructor that raises gets no destructor call, and this counter outlives the call,
        // so the increment is undone by hand. Otherwise each refusal would lower the limit for
        // later macros on the thread.
        --macro_nesting;
        Raise(macro_err::kTooLong);
      }
    }
    ~Nesting() { --macro_nesting; }
  } nesting;
  CompileOptions options;
  options.date_style = m.settings[kDateStyle];
  CompiledExpression code = CompileExpression(text, options);
  // Taken after the text is popped, so the block must leave exactly one value more: from depth 3
  // it has to end at 4.
  int depth = m.stack.depth();
  m.EvaluateStoredBlock(code.block, false);
  if (m.stack.depth() != depth + 1) Raise(err::kBadPcode);
}

}  // namespace kr::interp

// The run-time compiler: expression text (macro text, index keys and FOR
// texts, and later DDE commands) compiled into an expression block that the
// run loop evaluates, and op 574, which compiles a string and evaluates it at
// once. Variables are referred to by name and literals are inline, so a
// compiled block stands on its own; user-defined functions cannot be called.
//
// Every compile has its own state and its own buffer: a macro whose text
// holds another macro, or one that waits for input while an event compiles
// something else, never overwrites the code that is running.
#ifndef KR_INTERP_MACRO_COMPILER_H_
#define KR_INTERP_MACRO_COMPILER_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/macro_tokens.h"

namespace kr::interp {

class Machine;

// The compile errors; each is raised as a run-time error of the statement
// that needs the text compiled, and the partly built block is dropped.
namespace macro_err {
inline constexpr int kNotAKeyField = 64;      // key mode: a name that is no field of the area
inline constexpr int kInvalidDate = 74;       // a {date} literal that is no valid date
inline constexpr int kSyntax = 104;           // a token that cannot stand there; a word too long
inline constexpr int kMissingParen = 106;     // a call without its ')'
inline constexpr int kNoExpression = 109;     // empty text; a call with too few arguments
inline constexpr int kBadMacroName = 111;     // a part of &name that does not start with a letter
inline constexpr int kTooLong = 112;          // the block outgrows its words, or nests too deep
inline constexpr int kTypeMismatch = 113;     // classes that cannot meet; a '(' without ')'
inline constexpr int kUnterminated = 115;     // a string or date without its delimiter, or too long
inline constexpr int kNotAllowed = 156;       // a user-defined function; restricted functions
}  // namespace macro_err

// Longest block: header, code and closing -2 take at most this many words.
inline constexpr std::size_t kMaxBlockWords = 255;
// Deepest nesting of parentheses, argument lists and subscripts in one text.
inline constexpr int kMaxCompileNesting = 64;
// Deepest nesting of macros evaluating macros (a variable whose text is &
// of itself would otherwise recurse without end).
inline constexpr int kMaxMacroNesting = 32;

// The function-mode keyword table: every function keyword of the
// descriptors with code 0x2C00 + descriptor index, and the words AND, OR,
// NOT, TRUE, FALSE, IN and NOTE; sorted.
std::span<const macro::Keyword> FunctionKeywords();

struct CompileOptions {
  std::int16_t date_style = 0;  // how {date} literals are read (SET DATE)
  // Text from outside the program (index files, DDE): the library-call,
  // interrupt and file-writing functions and the macro operator raise 156.
  bool restricted = false;
  // Key mode when set: every name must be one it accepts, else 64; names
  // with subscripts are refused the same way.
  std::function<bool(std::string_view name)> is_key_field;
};

struct CompiledExpression {
  // [10] [N] code [-2]: N counts the words after it, the -2 included.
  std::vector<std::uint16_t> block;
  // Key mode: each name the text refers to, once, in order of appearance.
  std::vector<std::string> names;
};

// Compiles the expression at the start of `text`; text after it is left
// unread (so "1 2" compiles the 1). Raises the macro_err numbers.
CompiledExpression CompileExpression(std::string_view text, const CompileOptions& options);

// Whether the restricted mode refuses function number `number`.
bool IsRestrictedFunction(std::uint16_t number);

// Compiles an index key or FOR text of the table in work area `area`:
// restricted, in key mode against that area's fields (the names as they are
// looked up, at most 10 characters).
CompiledExpression CompileKey(Machine& m, std::string_view text, int area);

// Op 574: pops a string, compiles it with the program's date style and
// evaluates it; its value is left on the stack. Raises 111 when the popped
// value is not a string, and the compile and run-time errors of the text.
void EvaluateMacro(Machine& m);

}  // namespace kr::interp

#endif  // KR_INTERP_MACRO_COMPILER_H_

// The tokenizer of text that is compiled at run time: macro text, index keys,
// DDE commands and configuration lines. It reads one token per call, with one
// token of push-back, and looks words up in three keyword tables chosen by the
// keyword mode (commands, clauses, functions). It depends on nothing above
// the core: the function keywords are handed in by whoever compiles calls.
#ifndef KR_CORE_MACRO_TOKENS_H_
#define KR_CORE_MACRO_TOKENS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kr::macro {

// Token states; the numbers are those the compiled text has always used.
enum class State : std::uint16_t {
  kString = 0,     // value: its length; text: the characters between the delimiters
  kNumber = 1,     // value: its length; text: digits and at most one '.'
  kLogical = 2,    // value: 1 true, 0 false
  kArithmetic = 3, // value: 0 +, 1 -, 2 *, 3 /, 4 (, 5 ), 6 \, 7 ^, 8 $
  kRelation = 4,   // value: 0 >, 1 <, 2 =, 3 <> or #, 4 >=, 5 <=, 6 IN
  kLogicalOp = 5,  // value: 0 .AND., 1 .OR., 2 .NOT.
  kClause = 6,     // value: the clause code
  kName = 7,       // value: its length; text: upper-cased
  kOther = 8,      // value: the character
  kCommand = 9,    // value: the command code; 71 !, 117 :, 42 ?, 56 ??, 35 @
  kDate = 10,      // value: 10; text: between the braces
  kFunction = 11,  // value: the function descriptor index
  kMacro = 12,     // the macro operator &; value: 12
  kCtrlZ = 253,
  kBad = 254,      // a token that cannot be compiled; Token::error says why
  kEnd = 255,
};

// Values of the arithmetic and relational states that the parser names.
namespace op {
inline constexpr int kPlus = 0, kMinus = 1, kTimes = 2, kDivide = 3, kOpen = 4, kClose = 5,
                     kModulus = 6, kPower = 7, kContains = 8;
inline constexpr int kAnd = 0, kOr = 1, kNot = 2;
inline constexpr int kIn = 6;
inline constexpr int kAt = 35;  // '@' (state kCommand)
}  // namespace op

// Why a token is kBad: the run-time error a compiler raises for it.
inline constexpr int kUnterminatedError = 115;  // string or date without its closing delimiter, or too long
inline constexpr int kTooLongWordError = 104;   // a word or number longer than kMaxTokenLength
inline constexpr int kUserFunctionError = 156;  // a name followed by '(' that is no function keyword

// Longest word, number, string or date text a token holds (the old token
// buffer held 258 bytes); longer ones give a kBad token instead of overrunning.
inline constexpr std::size_t kMaxTokenLength = 256;

struct Token {
  State state = State::kEnd;
  std::int16_t value = 0;
  std::string text;
  bool subscript = false;  // a name directly followed by '[', which was consumed
  bool path = false;       // a word holding ':' or '\', never a keyword
  int error = 0;           // kBad only
};

// A keyword: its name and code. A function-table code splits into a state
// (upper 6 bits) and a value (lower 10 bits).
struct Keyword {
  std::string_view name;
  std::uint16_t code;
  friend constexpr bool operator<(const Keyword& a, const Keyword& b) { return a.name < b.name; }
};

inline constexpr int StateOf(std::uint16_t code) { return code >> 10; }
inline constexpr int ValueOf(std::uint16_t code) { return code & 0x3FF; }

// Keyword modes: which table words are looked up in.
enum class Mode : std::uint8_t {
  kCommands = 1,   // the first word of a command line; the mode then becomes kClauses
  kClauses = 2,
  kFunctions = 3,  // expressions
};

constexpr bool IsSortedAndUnique(std::span<const Keyword> table) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (!(table[i - 1].name < table[i].name)) return false;
  return true;
}

template <std::size_t N>
constexpr std::array<Keyword, N> SortedKeywords(std::array<Keyword, N> table) {
  std::sort(table.begin(), table.end());
  return table;
}

// The entry `word` selects: the entry equal to it, or for a word of 4 or
// more characters the alphabetically first entry that starts with it (an
// abbreviation). Words of 1-3 characters must equal a keyword. nullptr when
// none. REQUIRES: IsSortedAndUnique(table); `word` upper case.
const Keyword* FindKeyword(std::span<const Keyword> table, std::string_view word);

namespace tables {
// clang-format off
inline constexpr auto kCommands = SortedKeywords(std::to_array<Keyword>({
    {"ACCEPT", 39}, {"ASK", 107}, {"APPEND", 2}, {"AVERAGE", 81}, {"BEEP", 57}, {"BEGIN", 112},
    {"BREAK", 113}, {"BROWSE", 75}, {"CALCULATE", 94}, {"CALL", 83}, {"CANCEL", 82}, {"CASE", 32},
    {"CHAIN", 84}, {"CHANGE", 10}, {"CHDIR", 100}, {"CLEAR", 38}, {"CLOSE", 5}, {"COMMIT", 65},
    {"COMPUTE", 94}, {"CONTINUE", 31}, {"COPY", 8}, {"COUNT", 51}, {"CREATE", 0}, {"DEC", 61},
    {"DECLARE", 85}, {"DEFINE", 101}, {"DELETE", 14}, {"DESELECT", 78}, {"DIR", 77},
    {"DISABLE", 80}, {"DISPLAY", 1}, {"DO", 23}, {"DRAW", 96}, {"DROP", 5}, {"EDIT", 10},
    {"EJECT", 44}, {"ELSE", 21}, {"ELSEIF", 111}, {"ENABLE", 79}, {"END", 110}, {"ENDCASE", 34},
    {"ENDDO", 25}, {"ENDIF", 22}, {"ENDSCAN", 122}, {"ENDTEXT", 86}, {"ERASE", 37},
    {"EXECUTE", 106}, {"EXIT", 58}, {"EXTERNAL", 109}, {"FILL", 120}, {"FIND", 53}, {"FLUSH", 65},
    {"FOR", 114}, {"FUNCTION", 87}, {"GO", 15}, {"GOTO", 15}, {"HELP", 119}, {"IF", 20},
    {"IGNORE", 64}, {"INC", 60}, {"INDEX", 45}, {"INPUT", 40}, {"INSERT", 98}, {"JOIN", 18},
    {"JUMP", 116}, {"KEYBOARD", 115}, {"LABEL", 88}, {"LIST", 55}, {"LOAD", 102}, {"LOCATE", 30},
    {"LOOP", 27}, {"MENU", 89}, {"MERGE", 72}, {"MOVE", 95}, {"NEXT", 118}, {"NOTE", 49},
    {"ON", 91}, {"OTHERWISE", 33}, {"PACK", 17}, {"PARAMETERS", 76}, {"PLAY", 97}, {"PRIVATE", 74},
    {"PROCEDURE", 92}, {"PUBLIC", 73}, {"QUIT", 9}, {"READ", 36}, {"READDDE", 103}, {"RECALL", 16},
    {"REINDEX", 54}, {"RELEASE", 46}, {"RENAME", 28}, {"REPLACE", 11}, {"REPORT", 67},
    {"RESTORE", 48}, {"RETRY", 63}, {"RETURN", 24}, {"RUN", 71}, {"SAVE", 47}, {"SCAN", 121},
    {"SEEK", 93}, {"SELECT", 3}, {"SET", 50}, {"SKIP", 26}, {"SORT", 12}, {"STORE", 13},
    {"SUM", 19}, {"SUSPEND", 113}, {"TALK", 104}, {"TERMINATE", 105}, {"TEXT", 70}, {"TOTAL", 68},
    {"TYPE", 90}, {"UNLOCK", 62}, {"UNPEND", 99}, {"UPDATE", 6}, {"USE", 4}, {"WAIT", 41},
    {"WRUN", 108}, {"ZAP", 59},
}));

inline constexpr auto kClauses = SortedKeywords(std::to_array<Keyword>({
    {"A", 26}, {"ABOUT", 210}, {"ADDITIVE", 70}, {"ALIAS", 130}, {"ALL", 0}, {"ALTERNATE", 131},
    {"AMERICAN", 117}, {"ANSI", 114}, {"ARRAY", 234}, {"ARROW", 216}, {"ASCENDING", 10}, {"AT", 87},
    {"AUTOLOCK", 176}, {"AUTOTALK", 209}, {"B", 27}, {"BARGRAPH", 228}, {"BEFORE", 197},
    {"BELL", 46}, {"BITMAP", 205}, {"BLANK", 25}, {"BOTTOM", 14}, {"BOX", 204}, {"BREAK", 37},
    {"BRITISH", 118}, {"BUTTON", 192}, {"C", 28}, {"CARRY", 19}, {"CASE", 135}, {"CATALOG", 132},
    {"CENTURY", 107}, {"CFUNCTION", 222}, {"CHAIN", 84}, {"CHANGE", 88}, {"CHECK", 198},
    {"CHECKBOX", 198}, {"CLEAR", 139}, {"COLOR", 100}, {"COMMAND", 133}, {"CONFIRM", 52},
    {"CONSOLE", 54}, {"COUNT", 140}, {"CROSS", 217}, {"CURRENT", 90}, {"CURSOR", 215}, {"D", 29},
    {"DATABASES", 60}, {"DATE", 141}, {"DBF", 142}, {"DECIMALS", 93}, {"DEFAULT", 38},
    {"DEFINE", 101}, {"DELETED", 143}, {"DELIMITED", 18}, {"DELIMITERS", 77}, {"DESCENDING", 11},
    {"DEVIATION", 17}, {"DEVICE", 66}, {"DIF", 36}, {"DLL", 238}, {"DO", 23}, {"DOUBLE", 109},
    {"E", 30}, {"ECHO", 177}, {"EDITBOX", 214}, {"EMPTY", 82}, {"ENDTEXT", 75}, {"ERASE", 167},
    {"ERROR", 175}, {"ESAY", 64}, {"ESCAPE", 44}, {"EVENTMSK", 211}, {"EXACT", 48}, {"EXCEPT", 80},
    {"EXCLUSIVE", 62}, {"EXIT", 92}, {"EXPRESSION", 195}, {"EXTENDED", 83}, {"F", 31}, {"F1", 179},
    {"F10", 188}, {"F2", 180}, {"F3", 181}, {"F4", 182}, {"F5", 183}, {"F6", 184}, {"F7", 185},
    {"F8", 186}, {"F9", 187}, {"FIELDS", 136}, {"FILES", 24}, {"FILTER", 78}, {"FIND", 171},
    {"FINGER", 219}, {"FIXED", 89}, {"FLAGS", 137}, {"FONT", 206}, {"FOOTER", 68}, {"FOR", 2},
    {"FORM", 73}, {"FORMAT", 113}, {"FRAME", 221}, {"FREEZE", 138}, {"FRENCH", 115}, {"FROM", 8},
    {"FUNCTION", 94}, {"G", 32}, {"GERMAN", 116}, {"GET", 21}, {"GETS", 21}, {"GOTO", 170},
    {"GRAPHIC", 230}, {"GROUP", 127}, {"H", 33}, {"HAND", 218}, {"HEADING", 57}, {"HELP", 105},
    {"HIDE", 144}, {"HISTORY", 98}, {"HORIZONTAL", 202}, {"I", 34}, {"IMAGE", 205}, {"IN", 207},
    {"INCLUDE", 233}, {"INDEX", 166}, {"INPUT", 172}, {"INTEGER", 225}, {"INTENSITY", 59},
    {"INTO", 120}, {"ITALIAN", 119}, {"J", 35}, {"KEY", 108}, {"LABELS", 158}, {"LIFO", 61},
    {"LIKE", 79}, {"LINE", 43}, {"LISTBOX", 199}, {"LOCK", 145}, {"LOGICAL", 227}, {"LONG", 141},
    {"MARGIN", 42}, {"MASTER", 212}, {"MEM", 146}, {"MEMORY", 147}, {"MEMOWIDTH", 106},
    {"MENUS", 122}, {"MESSAGE", 148}, {"MODULE", 149}, {"MONEY", 20}, {"MOVE", 95}, {"NDX", 150},
    {"NDXEXP", 194}, {"NEXT", 1}, {"NOAPPEND", 134}, {"NOCASE", 61}, {"NOCLEAR", 76},
    {"NOEJECT", 110}, {"NOFOLLOW", 160}, {"NOMENU", 159}, {"NOSAVE", 235}, {"NUMBER", 224},
    {"OBJECT", 236}, {"OFF", 6}, {"ON", 12}, {"OPENMODE", 86}, {"ORDER", 71}, {"PAGENO", 152},
    {"PARAMETERS", 76}, {"PATH", 99}, {"PFUNCTION", 223}, {"PICTURE", 23}, {"PIECHART", 229},
    {"PIXEL", 129}, {"PLAIN", 112}, {"POINT", 213}, {"POPUP", 190}, {"PRG", 153}, {"PRIMARY", 26},
    {"PRINTER", 154}, {"PROCEDURE", 74}, {"PROFESSIONAL", 237}, {"PROGRAM", 153}, {"PROMPT", 155},
    {"PROTECT", 85}, {"PULLDOWN", 191}, {"QUERY", 156}, {"RADIOBUTTON", 200}, {"RANDOM", 81},
    {"RANGE", 121}, {"READ", 91}, {"RECORD", 4}, {"RELATION", 51}, {"REPLACE", 174},
    {"REPORT", 168}, {"REST", 5}, {"RIGHT", 168}, {"RETURNING", 24}, {"SAFETY", 50},
    {"SAMPLE", 157}, {"SAVE", 169}, {"SAY", 20}, {"SCATTERPLOT", 231}, {"SCOREBOARD", 97},
    {"SCREEN", 65}, {"SDF", 63}, {"SECONDARY", 27}, {"SEND", 148}, {"SEQUENCE", 232}, {"SIZE", 153},
    {"SOFTSEEK", 196}, {"SPOOL", 72}, {"STARTING", 189}, {"STATUS", 95}, {"STEP", 103},
    {"STRING", 226}, {"STRUCTURE", 3}, {"SUMMARY", 111}, {"SURPRISE", 220}, {"SYLK", 161},
    {"SYSTEM", 162}, {"TALK", 41}, {"TEXT", 163}, {"TIME", 5}, {"TITLES", 102}, {"TO", 7},
    {"TOP", 13}, {"TOPFORM", 69}, {"TXT", 163}, {"TYPE", 11}, {"TYPEAHEAD", 67}, {"UNIQUE", 84},
    {"USERS", 45}, {"USING", 23}, {"VALIDATE", 164}, {"VERTICAL", 201}, {"VIDEO", 49},
    {"VIDEORAM", 126}, {"VIEW", 101}, {"WAIT", 41}, {"WHEN", 2}, {"WHILE", 15}, {"WIDTH", 173},
    {"WINDOWS", 193}, {"WITH", 9}, {"WKS", 165},
}));

// The words of the function table that are not functions; the function
// keywords themselves come from the function descriptors.
inline constexpr auto kFunctionWords = SortedKeywords(std::to_array<Keyword>({
    {"AND", 0x1400}, {"OR", 0x1401}, {"NOT", 0x1402},  // logical operators
    {"TRUE", 0x801}, {"FALSE", 0x800},                   // logical literals
    {"IN", 0x1006},                                      // relational operator
    {"NOTE", 0x2431},                                    // the command NOTE
}));
// clang-format on
}  // namespace tables

static_assert(tables::kCommands.size() == 119 && IsSortedAndUnique(tables::kCommands));
static_assert(tables::kClauses.size() == 244 && IsSortedAndUnique(tables::kClauses));
static_assert(IsSortedAndUnique(tables::kFunctionWords));

class Tokenizer {
 public:
  // `functions`: the table of mode kFunctions (the function keywords and
  // tables::kFunctionWords, sorted); empty, words in that mode are names.
  // The source text must outlive the tokenizer.
  Tokenizer(std::string_view source, std::span<const Keyword> functions, Mode mode = Mode::kFunctions);

  void set_mode(Mode mode) { mode_ = mode; }
  Mode mode() const { return mode_; }

  // The next token (the pushed-back one first). After the end of the text,
  // every call gives kEnd again.
  const Token& Next();
  // The token Next() gave last is given once more by the next Next().
  void PushBack() { pushed_ = true; }
  // The token Next() will give, without taking it.
  const Token& Peek() {
    Next();
    PushBack();
    return token_;
  }

  // After a kMacro token: the word that follows, up to a blank, tab, '(',
  // ')', '+', ',', '|' or the end of the text, upper-cased; false (the
  // word read but not kept) when it is longer than kMaxTokenLength.
  bool ReadMacroWord(std::string& word);

  // Characters not yet read (a pushed-back token counts as read).
  std::size_t position() const { return pos_; }

 private:
  void Read();
  void ReadWord();
  void ReadDotWord();
  void ReadNumber();
  void ReadDelimited(char close, State state);
  void ReadOperator(char c);
  bool AtEnd() const;
  char At(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  void Set(State s, int value) {
    token_.state = s;
    token_.value = static_cast<std::int16_t>(value);
  }
  void Bad(int error) {
    Set(State::kBad, 0);
    token_.error = error;
  }
  void SkipBlanks();

  std::string_view src_;
  std::size_t pos_ = 0;
  std::span<const Keyword> functions_;
  Mode mode_;
  Token token_;
  bool pushed_ = false;
};

}  // namespace kr::macro

#endif  // KR_CORE_MACRO_TOKENS_H_

// The p-code op table: one row per op word value that has a meaning. The run
// loop, the overlay tools (kvoasm, kvodis) and the verifier all read operand
// layouts from here and from nowhere else.
//
// Code words are 16-bit. Ranges:
//   1-68     expression and operand ops
//   69-199   commands; command index = op - 69 (131 rows)
//   200-499  no entry (invalid p-code)
//   500-528  clause ops that load statement registers
//   550-577  clause ops, some with inline operands; values >= 529 without a row
//            are skipped without operands
#ifndef KR_CORE_OP_TABLE_H_
#define KR_CORE_OP_TABLE_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace kr {

// What follows an op word in the code area.
enum class Operand : std::uint8_t {
  kNone,
  kWord,          // one literal word
  kSymbol,        // one word: index into the symbol table
  kDword,         // two words, low word first (a day number)
  kPoolNumber,    // one word: pool offset of an 8-byte double
  kPoolString,    // one word: pool offset of a NUL-terminated string
  kPoolPicture,   // one word: pool offset of a picture object
  kInlineString,  // NUL-terminated bytes padded to whole words
  kBlock,         // the op word itself opens a block: [10] [N] [N words ending in -2]
  kNextBlock,     // a block [10] [N] ... follows the op word
  kDouble,        // four words: an inline IEEE double, low word first
  kFunction,      // one word: built-in function number
  kCount,         // one word: a count of stack items
};

enum class OpClass : std::uint8_t { kExpression, kCommand, kClause };

struct OpInfo {
  std::uint16_t code;
  std::string_view name;  // mnemonic used by kvoasm, kvodis and traces
  Operand operand;
  OpClass op_class;
};

inline constexpr std::uint16_t kStatementEnd = 0xFFFE;  // -2 closes a statement or block
inline constexpr std::uint16_t kCodeEnd = 0xFFFF;       // [2] [-1] at a statement start
inline constexpr std::uint16_t kFirstCommand = 69;
inline constexpr std::uint16_t kLastCommand = 199;
inline constexpr int kCommandCount = 131;
inline constexpr std::uint16_t kMaxOpCode = 577;

// clang-format off
inline constexpr auto kOps = std::to_array<OpInfo>({
    // Expression and operand ops. The right operand is the top of the stack.
    {1, "VAR", Operand::kSymbol, OpClass::kExpression},          // push the variable of a symbol
    {2, "VARNAME", Operand::kInlineString, OpClass::kExpression}, // push the variable of a name
    {3, "REF", Operand::kWord, OpClass::kExpression},            // push a symbol reference (tag 3)
    {4, "MARK", Operand::kWord, OpClass::kExpression},           // push a marker (tag 4)
    {5, "INT", Operand::kWord, OpClass::kExpression},            // push an Integer
    {6, "LOG", Operand::kWord, OpClass::kExpression},            // push a Logical
    {7, "DATE", Operand::kDword, OpClass::kExpression},          // push a Date (day number)
    {8, "NUM", Operand::kPoolNumber, OpClass::kExpression},      // push a pool double
    {9, "STR", Operand::kPoolString, OpClass::kExpression},      // push a pool string
    {10, "BLOCK", Operand::kBlock, OpClass::kExpression},        // push an embedded block
    {11, "BAD11", Operand::kNone, OpClass::kExpression},         // error 44
    {12, "BAD12", Operand::kNone, OpClass::kExpression},         // error 44
    {13, "BAD13", Operand::kNone, OpClass::kExpression},         // error 44
    {14, "TEXT", Operand::kInlineString, OpClass::kExpression},  // push an inline string
    {15, "NAME", Operand::kInlineString, OpClass::kExpression},  // push an inline name (tag 15)
    {16, "PICT", Operand::kPoolPicture, OpClass::kExpression},   // push a pool picture
    {17, "BAD17", Operand::kNone, OpClass::kExpression},         // error 44
    {18, "DBL", Operand::kDouble, OpClass::kExpression},         // push an inline double
    {19, "BAD19", Operand::kNone, OpClass::kExpression},         // error 44
    {20, "BAD20", Operand::kNone, OpClass::kExpression},         // error 44
    {21, "SUB", Operand::kNone, OpClass::kExpression},           // minus, dates understood
    {22, "ADD", Operand::kNone, OpClass::kExpression},           // plus, dates understood
    {23, "DIV", Operand::kNone, OpClass::kExpression},
    {24, "MUL", Operand::kNone, OpClass::kExpression},
    {25, "MOD", Operand::kNone, OpClass::kExpression},
    {26, "POW", Operand::kNone, OpClass::kExpression},
    {27, "NEG", Operand::kNone, OpClass::kExpression},
    {28, "PLUS", Operand::kNone, OpClass::kExpression},          // untyped plus (strings too)
    {29, "MINUS", Operand::kNone, OpClass::kExpression},         // untyped minus (strings too)
    {30, "CALL", Operand::kFunction, OpClass::kExpression},      // call a built-in function
    {31, "GT", Operand::kNone, OpClass::kExpression},            // untyped comparisons 31-36
    {32, "LT", Operand::kNone, OpClass::kExpression},
    {33, "GE", Operand::kNone, OpClass::kExpression},
    {34, "LE", Operand::kNone, OpClass::kExpression},
    {35, "EQ", Operand::kNone, OpClass::kExpression},
    {36, "NE", Operand::kNone, OpClass::kExpression},
    {37, "NOT", Operand::kNone, OpClass::kExpression},
    {38, "AND", Operand::kNone, OpClass::kExpression},
    {39, "OR", Operand::kNone, OpClass::kExpression},
    {40, "TRAP", Operand::kNone, OpClass::kExpression},          // the no-op trap
    {41, "LIKE", Operand::kNone, OpClass::kExpression},          // pattern match, pattern on top
    {42, "IN", Operand::kNone, OpClass::kExpression},            // substring test ($)
    {43, "CONCAT", Operand::kNone, OpClass::kExpression},
    {44, "CONCATT", Operand::kNone, OpClass::kExpression},       // left trimmed, then right
    {45, "MODE", Operand::kWord, OpClass::kExpression},          // stmtMode = word
    {46, "FLAGS", Operand::kWord, OpClass::kExpression},         // stmtFlags = word
    {47, "DADD", Operand::kNone, OpClass::kExpression},          // date + days
    {48, "DSUB", Operand::kNone, OpClass::kExpression},          // date - days, date - date
    {49, "SGT", Operand::kNone, OpClass::kExpression},           // string comparisons 49-54
    {50, "SLT", Operand::kNone, OpClass::kExpression},
    {51, "SGE", Operand::kNone, OpClass::kExpression},
    {52, "SLE", Operand::kNone, OpClass::kExpression},
    {53, "SEQ", Operand::kNone, OpClass::kExpression},
    {54, "SNE", Operand::kNone, OpClass::kExpression},
    {55, "DGT", Operand::kNone, OpClass::kExpression},           // date comparisons 55-60
    {56, "DLT", Operand::kNone, OpClass::kExpression},
    {57, "DGE", Operand::kNone, OpClass::kExpression},
    {58, "DLE", Operand::kNone, OpClass::kExpression},
    {59, "DEQ", Operand::kNone, OpClass::kExpression},
    {60, "DNE", Operand::kNone, OpClass::kExpression},
    {61, "NGT", Operand::kNone, OpClass::kExpression},           // numeric comparisons 61-66
    {62, "NLT", Operand::kNone, OpClass::kExpression},
    {63, "NGE", Operand::kNone, OpClass::kExpression},
    {64, "NLE", Operand::kNone, OpClass::kExpression},
    {65, "NEQ", Operand::kNone, OpClass::kExpression},
    {66, "NNE", Operand::kNone, OpClass::kExpression},
    {67, "JMPF", Operand::kNone, OpClass::kExpression},          // pop condition, target; jump if 0
    {68, "JMP", Operand::kNone, OpClass::kExpression},           // pop target; jump

    // Commands: op 69 + index.
    {69, "DISPEXPR", Operand::kNone, OpClass::kCommand},       // 0 display expressions
    {70, "STORE", Operand::kNone, OpClass::kCommand},          // 1
    {71, "AT", Operand::kNone, OpClass::kCommand},             // 2 @ row,col
    {72, "AVERAGE", Operand::kNone, OpClass::kCommand},        // 3
    {73, "RELEASEALL", Operand::kNone, OpClass::kCommand},     // 4
    {74, "OUT", Operand::kNone, OpClass::kCommand},            // 5 output a value
    {75, "GET", Operand::kNone, OpClass::kCommand},            // 6
    {76, "TYPE", Operand::kNone, OpClass::kCommand},           // 7
    {77, "READ", Operand::kNone, OpClass::kCommand},           // 8
    {78, "RETURN", Operand::kNone, OpClass::kCommand},         // 9
    {79, "USEDONE", Operand::kNone, OpClass::kCommand},        // 10 complete USE / SET INDEX
    {80, "FIND", Operand::kNone, OpClass::kCommand},           // 11
    {81, "BEEP", Operand::kNone, OpClass::kCommand},           // 12
    {82, "CLEAR", Operand::kNone, OpClass::kCommand},          // 13
    {83, "LIST", Operand::kNone, OpClass::kCommand},           // 14
    {84, "CLEAR2", Operand::kNone, OpClass::kCommand},         // 15 as CLEAR
    {85, "STATS", Operand::kNone, OpClass::kCommand},          // 16 record statistics
    {86, "CLEAREOL", Operand::kNone, OpClass::kCommand},       // 17
    {87, "CLEARREGION", Operand::kNone, OpClass::kCommand},    // 18
    {88, "BOX", Operand::kNone, OpClass::kCommand},            // 19
    {89, "PACK", Operand::kNone, OpClass::kCommand},           // 20
    {90, "APPEND", Operand::kNone, OpClass::kCommand},         // 21
    {91, "EVAL", Operand::kNone, OpClass::kCommand},           // 22 evaluate and discard
    {92, "CLEARV", Operand::kNone, OpClass::kCommand},         // 23 CLEAR variants
    {93, "CONTINUE", Operand::kNone, OpClass::kCommand},       // 24
    {94, "DEC", Operand::kNone, OpClass::kCommand},            // 25
    {95, "INC", Operand::kNone, OpClass::kCommand},            // 26
    {96, "USE", Operand::kNone, OpClass::kCommand},            // 27
    {97, "CREATEFROM", Operand::kNone, OpClass::kCommand},     // 28
    {98, "LOCATE", Operand::kNone, OpClass::kCommand},         // 29
    {99, "REPLACE", Operand::kNone, OpClass::kCommand},        // 30
    {100, "RESTORE", Operand::kNone, OpClass::kCommand},       // 31
    {101, "NOP101", Operand::kNone, OpClass::kCommand},        // 32
    {102, "SAVE", Operand::kNone, OpClass::kCommand},          // 33
    {103, "NOP103", Operand::kNone, OpClass::kCommand},        // 34
    {104, "STDDEV", Operand::kNone, OpClass::kCommand},        // 35
    {105, "SETFILTER", Operand::kNone, OpClass::kCommand},     // 36
    {106, "REPORT", Operand::kNone, OpClass::kCommand},        // 37
    {107, "SETRELATION", Operand::kNone, OpClass::kCommand},   // 38
    {108, "APPENDTEXT", Operand::kNone, OpClass::kCommand},    // 39
    {109, "SETDELIM", Operand::kNone, OpClass::kCommand},      // 40
    {110, "SKIP", Operand::kNone, OpClass::kCommand},          // 41
    {111, "SORT", Operand::kNone, OpClass::kCommand},          // 42
    {112, "SUM", Operand::kNone, OpClass::kCommand},           // 43
    {113, "USECLOSE", Operand::kNone, OpClass::kCommand},      // 44
    {114, "NOP114", Operand::kNone, OpClass::kCommand},        // 45
    {115, "RENAME", Operand::kNone, OpClass::kCommand},        // 46
    {116, "ZAP", Operand::kNone, OpClass::kCommand},           // 47
    {117, "DO", Operand::kNone, OpClass::kCommand},            // 48
    {118, "RELEASE", Operand::kNone, OpClass::kCommand},       // 49
    {119, "COPYSTRUEXT", Operand::kNone, OpClass::kCommand},   // 50
    {120, "SELECT", Operand::kNone, OpClass::kCommand},        // 51
    {121, "PUBLIC", Operand::kNone, OpClass::kCommand},        // 52
    {122, "PRIVATE", Operand::kNone, OpClass::kCommand},       // 53
    {123, "CREATEVAR", Operand::kNone, OpClass::kCommand},     // 54 create with value
    {124, "COPYTEXT", Operand::kNone, OpClass::kCommand},      // 55
    {125, "COPYTO", Operand::kNone, OpClass::kCommand},        // 56
    {126, "COPYFILE", Operand::kNone, OpClass::kCommand},      // 57
    {127, "COPYRECORD", Operand::kNone, OpClass::kCommand},    // 58
    {128, "LISTSTRU", Operand::kNone, OpClass::kCommand},      // 59
    {129, "DELETE", Operand::kNone, OpClass::kCommand},        // 60 DELETE / RECALL
    {130, "ERASE", Operand::kNone, OpClass::kCommand},         // 61
    {131, "UPDATE", Operand::kNone, OpClass::kCommand},        // 62
    {132, "JOIN", Operand::kNone, OpClass::kCommand},          // 63
    {133, "DEFMENU", Operand::kNone, OpClass::kCommand},       // 64
    {134, "NEWLINE", Operand::kNone, OpClass::kCommand},       // 65
    {135, "COPYSDF", Operand::kNone, OpClass::kCommand},       // 66
    {136, "NOP136", Operand::kNone, OpClass::kCommand},        // 67
    {137, "QUIT", Operand::kNone, OpClass::kCommand},          // 68
    {138, "CLEARGETS", Operand::kNone, OpClass::kCommand},     // 69
    {139, "ACCEPT", Operand::kNone, OpClass::kCommand},        // 70
    {140, "INPUT", Operand::kNone, OpClass::kCommand},         // 71
    {141, "SETDEFAULT", Operand::kNone, OpClass::kCommand},    // 72
    {142, "EJECT", Operand::kNone, OpClass::kCommand},         // 73
    {143, "INDEXON", Operand::kNone, OpClass::kCommand},       // 74
    {144, "DEFMENUBAR", Operand::kNone, OpClass::kCommand},    // 75
    {145, "APPENDFROM", Operand::kNone, OpClass::kCommand},    // 76
    {146, "SETDIR", Operand::kNone, OpClass::kCommand},        // 77
    {147, "SET", Operand::kNone, OpClass::kCommand},           // 78 numbered SET
    {148, "DIR", Operand::kNone, OpClass::kCommand},           // 79
    {149, "QUIT2", Operand::kNone, OpClass::kCommand},         // 80 as QUIT
    {150, "COUNT", Operand::kNone, OpClass::kCommand},         // 81
    {151, "APPENDCANCEL", Operand::kNone, OpClass::kCommand},  // 82
    {152, "SETINDEX", Operand::kNone, OpClass::kCommand},      // 83
    {153, "ALTERNATE", Operand::kNone, OpClass::kCommand},     // 84
    {154, "ACTIVATEMENU", Operand::kNone, OpClass::kCommand},  // 85
    {155, "USEOPEN", Operand::kNone, OpClass::kCommand},       // 86
    {156, "CLEARRELATIONS", Operand::kNone, OpClass::kCommand},// 87
    {157, "NOP157", Operand::kNone, OpClass::kCommand},        // 88
    {158, "GO", Operand::kNone, OpClass::kCommand},            // 89
    {159, "CLOSEDBS", Operand::kNone, OpClass::kCommand},      // 90
    {160, "CLOSEINDEX", Operand::kNone, OpClass::kCommand},    // 91
    {161, "REINDEX", Operand::kNone, OpClass::kCommand},       // 92
    {162, "INSERTSCREEN", Operand::kNone, OpClass::kCommand},  // 93
    {163, "WRITETHROUGH", Operand::kNone, OpClass::kCommand},  // 94
    {164, "CLEARALL", Operand::kNone, OpClass::kCommand},      // 95
    {165, "SETV", Operand::kNone, OpClass::kCommand},          // 96 SET variants
    {166, "RESUME", Operand::kNone, OpClass::kCommand},        // 97
    {167, "TOTAL", Operand::kNone, OpClass::kCommand},         // 98
    {168, "RUN", Operand::kNone, OpClass::kCommand},           // 99
    {169, "RELEASEMENU", Operand::kNone, OpClass::kCommand},   // 100
    {170, "DECLARE", Operand::kNone, OpClass::kCommand},       // 101
    {171, "SETORDER", Operand::kNone, OpClass::kCommand},      // 102
    {172, "LABEL", Operand::kNone, OpClass::kCommand},         // 103
    {173, "EDIT", Operand::kNone, OpClass::kCommand},          // 104
    {174, "RETRY", Operand::kNone, OpClass::kCommand},         // 105
    {175, "NOP175", Operand::kNone, OpClass::kCommand},        // 106
    {176, "BROWSE", Operand::kNone, OpClass::kCommand},        // 107
    {177, "LISTMEMORY", Operand::kNone, OpClass::kCommand},    // 108
    {178, "FONT", Operand::kNone, OpClass::kCommand},          // 109
    {179, "OPENWINDOW", Operand::kNone, OpClass::kCommand},    // 110
    {180, "SELECTWINDOW", Operand::kNone, OpClass::kCommand},  // 111
    {181, "CLOSEWINDOW", Operand::kNone, OpClass::kCommand},   // 112
    {182, "KEYCHANGE", Operand::kNone, OpClass::kCommand},     // 113
    {183, "CHART", Operand::kNone, OpClass::kCommand},         // 114
    {184, "BUTTON", Operand::kNone, OpClass::kCommand},        // 115
    {185, "DRAWLINE", Operand::kNone, OpClass::kCommand},      // 116
    {186, "PLAY", Operand::kNone, OpClass::kCommand},          // 117
    {187, "LOADPICT", Operand::kNone, OpClass::kCommand},      // 118
    {188, "DOFILE", Operand::kNone, OpClass::kCommand},        // 119 run another overlay
    {189, "INSERT", Operand::kNone, OpClass::kCommand},        // 120
    {190, "CLEAREOS", Operand::kNone, OpClass::kCommand},      // 121 clear to end
    {191, "CHDIR", Operand::kNone, OpClass::kCommand},         // 122
    {192, "NOOPTRAP", Operand::kNone, OpClass::kCommand},      // 123
    {193, "DDEVAR", Operand::kNone, OpClass::kCommand},        // 124
    {194, "DDEOP", Operand::kNone, OpClass::kCommand},         // 125
    {195, "DDEOPEN", Operand::kNone, OpClass::kCommand},       // 126
    {196, "DDESEND", Operand::kNone, OpClass::kCommand},       // 127
    {197, "DDECLOSE", Operand::kNone, OpClass::kCommand},      // 128
    {198, "NOP198", Operand::kNone, OpClass::kCommand},        // 129
    {199, "PIXELAT", Operand::kNone, OpClass::kCommand},       // 130

    // Clause ops.
    {500, "TRAP500", Operand::kNone, OpClass::kClause},        // no-op trap
    {501, "TRAP501", Operand::kNone, OpClass::kClause},        // no-op trap
    {502, "PARAM", Operand::kWord, OpClass::kClause},          // stmtParam = word
    {503, "NOP503", Operand::kNone, OpClass::kClause},
    {504, "NOP504", Operand::kNone, OpClass::kClause},
    {505, "NOP505", Operand::kNone, OpClass::kClause},
    {506, "POPFLAGS", Operand::kNone, OpClass::kClause},       // stmtFlags = popped number
    {507, "TARGET", Operand::kNone, OpClass::kClause},         // targetList = one popped variable
    {508, "AREA", Operand::kWord, OpClass::kClause},           // curArea = word (-1 selected)
    {509, "OTHERAREA", Operand::kWord, OpClass::kClause},      // otherArea = word
    {510, "SCOPE", Operand::kWord, OpClass::kClause},          // scopeKind = word
    {511, "SCOPECOUNT", Operand::kNone, OpClass::kClause},     // scopeCount = popped number
    {512, "VARAREA", Operand::kWord, OpClass::kClause},        // varArea = word (-1 means 12)
    {513, "MKPTR", Operand::kNone, OpClass::kClause},          // reference -> Pointer
    {514, "POPMODE", Operand::kNone, OpClass::kClause},        // stmtMode = popped integer
    {515, "NOP515", Operand::kNone, OpClass::kClause},
    {516, "DLLCALL", Operand::kNone, OpClass::kClause},        // call an external function
    {517, "TEXT2", Operand::kNone, OpClass::kClause},          // text2 = top value as text
    {518, "POPCOUNT", Operand::kNone, OpClass::kClause},       // stmtCount = popped number
    {519, "TEXT1", Operand::kNone, OpClass::kClause},          // text1 = top value as text
    {520, "TAGPARAM", Operand::kNone, OpClass::kClause},       // stmtParam = tag of popped value
    {521, "CLEARTARGET", Operand::kNone, OpClass::kClause},
    {522, "NOP522", Operand::kNone, OpClass::kClause},
    {523, "NOP523", Operand::kNone, OpClass::kClause},
    {524, "NUM1", Operand::kNone, OpClass::kClause},           // num1 = popped double
    {525, "NUM2", Operand::kNone, OpClass::kClause},           // num2 = popped double
    {526, "TEXTREF", Operand::kNone, OpClass::kClause},        // textRef = popped string
    {527, "PROGNAME", Operand::kNone, OpClass::kClause},       // programName = popped string
    {528, "LINENO", Operand::kWord, OpClass::kClause},         // lineNumber = word
    {550, "FNDBF", Operand::kNone, OpClass::kClause},          // fileName: slot 0, .DBF
    {551, "FNNDX", Operand::kNone, OpClass::kClause},          // fileName2: slot 1, .NDX
    {552, "FNTXT", Operand::kNone, OpClass::kClause},          // slot 2, .TXT
    {553, "FNMEM", Operand::kNone, OpClass::kClause},          // slot 3, .MEM
    {554, "FNRAW", Operand::kNone, OpClass::kClause},          // fileName unchanged
    {555, "FNDAT", Operand::kNone, OpClass::kClause},          // slot 5, .DAT
    {557, "FNANY", Operand::kNone, OpClass::kClause},          // slot 7, no extension
    {558, "FNFRM", Operand::kNone, OpClass::kClause},          // slot 3, .FRM
    {564, "ALIAS", Operand::kNone, OpClass::kClause},          // otherArea = area of an alias
    {565, "REPLPAIRS", Operand::kCount, OpClass::kClause},     // REPLACE pairs
    {566, "EXPRLIST", Operand::kCount, OpClass::kClause},      // LIST/DISPLAY expressions
    {567, "FOR", Operand::kNextBlock, OpClass::kClause},       // forCond = block
    {568, "TARGETS", Operand::kCount, OpClass::kClause},       // targetList = n references
    {569, "COPYFN", Operand::kNone, OpClass::kClause},         // fileName2 = fileName
    {570, "WHILE", Operand::kNextBlock, OpClass::kClause},     // whileCond = block
    {571, "MKNAME", Operand::kNone, OpClass::kClause},         // popped string -> name
    {573, "NOFOR", Operand::kNone, OpClass::kClause},          // forCond = none
    {574, "MACRO", Operand::kNone, OpClass::kClause},          // evaluate a string as code
    {575, "FIELDLIST", Operand::kNone, OpClass::kClause},      // persistent field list
    {576, "UDF", Operand::kNone, OpClass::kClause},            // call a user-defined function
    {577, "BYNAME", Operand::kNone, OpClass::kClause},         // find a procedure by name
});
// clang-format on

namespace op_table_internal {

constexpr bool IsSortedAndUnique() {
  for (std::size_t i = 1; i < kOps.size(); ++i)
    if (kOps[i - 1].code >= kOps[i].code) return false;
  return true;
}

constexpr auto BuildIndex() {
  std::array<std::int16_t, kMaxOpCode + 1> index{};
  for (auto& slot : index) slot = -1;
  for (std::size_t i = 0; i < kOps.size(); ++i) index[kOps[i].code] = static_cast<std::int16_t>(i);
  return index;
}

inline constexpr auto kIndex = BuildIndex();

constexpr bool CommandsAreDense() {
  for (int op = kFirstCommand; op <= kLastCommand; ++op)
    if (kIndex[op] < 0 || kOps[kIndex[op]].op_class != OpClass::kCommand) return false;
  return true;
}

}  // namespace op_table_internal

static_assert(op_table_internal::IsSortedAndUnique(), "op rows must be sorted by code");
static_assert(op_table_internal::CommandsAreDense(), "every command 69-199 needs a row");
static_assert(kLastCommand - kFirstCommand + 1 == kCommandCount);

// The row of an op word, or nullptr when the value has no meaning.
constexpr const OpInfo* FindOp(std::uint16_t code) {
  if (code > kMaxOpCode) return nullptr;
  int i = op_table_internal::kIndex[code];
  return i < 0 ? nullptr : &kOps[i];
}

// The row with this mnemonic (exact, upper case), or nullptr.
constexpr const OpInfo* FindOpByName(std::string_view name) {
  for (const OpInfo& row : kOps)
    if (row.name == name) return &row;
  return nullptr;
}

// Words occupied by an inline string of `length` bytes (its NUL included, padded).
constexpr int InlineStringWords(int length) { return (length + 1 + 1) / 2; }

}  // namespace kr

#endif  // KR_CORE_OP_TABLE_H_

// The built-in function table: the 298 function descriptors that calls are
// compiled from, and the handlers that op 30 dispatches to by number.
//
// A descriptor gives the number a keyword compiles to, the arguments a call
// must carry and may carry further, and the class of its result. A call of a
// descriptor with optional arguments carries its argument count as an Integer
// pushed after the last argument, so the count is on top when op 30 runs.
//
// Handlers take their arguments off the evaluation stack (the last argument is
// on top) through the Take operations below, whose coercions and error numbers
// belong to the function library, and push exactly one result. Handlers never
// write into a variable's text: each stack slot owns a copy, and only
// TakeTextForResult hands a slot's own text over to become the result.
#ifndef KR_INTERP_FUNCTION_TABLE_H_
#define KR_INTERP_FUNCTION_TABLE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/run_error.h"

#include "core/eval_stack.h"
#include "interp/machine.h"

namespace kr {
struct FieldEntry;
}

namespace kr::interp {

class Machine;

// Error numbers of the call protocol.
namespace fn_err {
inline constexpr int kTooFewArguments = err::kNotALogicalOperand;  // a count below the required
inline constexpr int kTooManyArguments = err::kTooManyArguments;  // a count above required + optional
inline constexpr int kNotAVariable = err::kKindMismatch;  // take variable met another kind of value
}  // namespace fn_err

// The place that variable diagnostics ("Var:...") name for a function's
// variable argument.
inline constexpr int kPlaceFunctionArgument = 30;

inline constexpr int kFunctionCount = 298;  // function numbers and descriptor indexes 0-297
// Keyword code of descriptor index i in the macro compiler's function keywords.
inline constexpr std::uint16_t kFunctionKeywordBase = 0x2C00;

// Class of a function's result as the macro compiler checks it.
enum class ResultClass : std::int16_t {
  kAny = -1,  // depends on the arguments
  kCharacter = 0,
  kNumeric = 1,
  kLogical = 2,
  kDate = 10,
};

struct FunctionInfo {
  std::uint16_t index;     // descriptor index
  std::uint16_t number;    // the function number a call compiles to
  std::string_view names;  // keywords of the descriptor, comma-separated; "" for none
  std::uint8_t required;   // arguments every call carries
  std::uint8_t optional;   // most further arguments; nonzero: the call carries a count
  ResultClass result;
};

// clang-format off
inline constexpr auto kFunctions = std::to_array<FunctionInfo>({
    {0, 0, "UPPER", 1, 0, ResultClass::kCharacter},
    {1, 1, "RTRIM,TRIM", 1, 0, ResultClass::kCharacter},
    {2, 2, "LTRIM", 1, 0, ResultClass::kCharacter},
    {3, 3, "STR", 1, 2, ResultClass::kCharacter},
    {4, 4, "SUBSTR", 2, 1, ResultClass::kCharacter},
    {5, 5, "TIME", 0, 1, ResultClass::kCharacter},
    {6, 6, "CHR", 1, 0, ResultClass::kCharacter},
    {7, 7, "GETVIDEO", 0, 0, ResultClass::kNumeric},
    {8, 8, "SPACE", 1, 0, ResultClass::kCharacter},
    {9, 9, "DTOC", 1, 0, ResultClass::kCharacter},
    {10, 10, "DTOK,DTOS", 1, 0, ResultClass::kCharacter},
    {11, 11, "TYPE", 1, 0, ResultClass::kCharacter},
    {12, 12, "FILESEC", 1, 0, ResultClass::kNumeric},
    {13, 13, "MIDSTR", 3, 0, ResultClass::kCharacter},
    {14, 14, "LPAD", 3, 0, ResultClass::kCharacter},
    {15, 15, "IIF", 3, 0, ResultClass::kAny},
    {16, 16, "BUTTON", 0, 0, ResultClass::kCharacter},
    {17, 17, "SOUNDEX", 1, 0, ResultClass::kCharacter},
    {18, 18, "EXTRACT", 3, 0, ResultClass::kCharacter},
    {19, 19, "TONAME", 1, 0, ResultClass::kCharacter},
    {20, 20, "TOMONEY", 1, 2, ResultClass::kCharacter},
    {21, 21, "FIELDNAME", 1, 0, ResultClass::kCharacter},
    {22, 22, "RAT", 2, 0, ResultClass::kNumeric},
    {23, 23, "", 0, 0, ResultClass::kCharacter},
    {24, 24, "LTOC", 1, 0, ResultClass::kCharacter},
    {25, 25, "PROCNAME", 0, 0, ResultClass::kCharacter},
    {26, 26, "CENTER", 2, 3, ResultClass::kCharacter},
    {27, 27, "RTJUST", 2, 0, ResultClass::kCharacter},
    {28, 28, "USERNAME", 0, 1, ResultClass::kCharacter},
    {29, 29, "STATION", 0, 1, ResultClass::kCharacter},
    {30, 30, "DFLTDRV", 0, 0, ResultClass::kCharacter},
    {31, 31, "GETVAR", 1, 0, ResultClass::kCharacter},
    {32, 32, "GETENV", 1, 0, ResultClass::kCharacter},
    {33, 33, "VERSION", 0, 0, ResultClass::kCharacter},
    {34, 34, "IIFC", 3, 0, ResultClass::kCharacter},
    {35, 35, "LOWER", 1, 0, ResultClass::kCharacter},
    {36, 36, "ERRPRG", 0, 0, ResultClass::kCharacter},
    {37, 37, "MESSAGE", 2, 0, ResultClass::kLogical},
    {38, 38, "RIGHT", 2, 0, ResultClass::kCharacter},
    {39, 39, "DBF,FILENAME", 0, 0, ResultClass::kCharacter},
    {40, 40, "NDX", 1, 0, ResultClass::kCharacter},
    {41, 41, "CONFIRM", 1, 0, ResultClass::kLogical},
    {42, 42, "WARNING", 3, 0, ResultClass::kNumeric},
    {43, 43, "MEM,MEMORY", 0, 0, ResultClass::kNumeric},
    {44, 44, "CMONTH", 1, 0, ResultClass::kCharacter},
    {45, 45, "DBFMENU", 0, 3, ResultClass::kCharacter},
    {46, 46, "CDOW", 1, 0, ResultClass::kCharacter},
    {47, 47, "STUFF", 4, 0, ResultClass::kCharacter},
    {48, 48, "LEFT", 2, 0, ResultClass::kCharacter},
    {49, 49, "ESC", 1, 0, ResultClass::kCharacter},
    {50, 50, "DUPCHAR,REPLICATE", 2, 0, ResultClass::kCharacter},
    {51, 51, "READVAR", 0, 0, ResultClass::kCharacter},
    {52, 52, "WINDOW", 0, 0, ResultClass::kCharacter},
    {53, 53, "ALLTRIM", 1, 0, ResultClass::kCharacter},
    {54, 54, "TRANSFORM", 2, 0, ResultClass::kCharacter},
    {55, 55, "DATE", 0, 0, ResultClass::kDate},
    {56, 56, "CTOD", 1, 0, ResultClass::kDate},
    {57, 57, "IIFD", 3, 0, ResultClass::kDate},
    {58, 58, "EOF", 0, 1, ResultClass::kLogical},
    {59, 59, "BOF", 0, 1, ResultClass::kLogical},
    {60, 60, "DELETED", 0, 0, ResultClass::kLogical},
    {61, 61, "PRNFLG", 0, 0, ResultClass::kLogical},
    {62, 62, "NRANGE", 3, 0, ResultClass::kLogical},
    {63, 63, "MOUSE", 0, 0, ResultClass::kLogical},
    {64, 64, "EMPTY", 1, 0, ResultClass::kLogical},
    {65, 65, "SLOCK", 1, 0, ResultClass::kLogical},
    {66, 66, "LONGYEAR", 0, 1, ResultClass::kLogical},
    {67, 67, "ACOPY", 2, 3, ResultClass::kNumeric},
    {68, 68, "SAMEMONTH", 2, 0, ResultClass::kLogical},
    {69, 69, "RELOCK,RLOCK", 0, 10, ResultClass::kLogical},
    {70, 70, "AFIELDS", 1, 3, ResultClass::kLogical},
    {71, 71, "AFILL", 2, 2, ResultClass::kLogical},
    {72, 72, "NTOL", 1, 0, ResultClass::kLogical},
    {73, 73, "SAMEWEEK", 2, 0, ResultClass::kLogical},
    {74, 74, "IIFL", 3, 0, ResultClass::kLogical},
    {75, 75, "CHKKEY", 0, 0, ResultClass::kLogical},
    {76, 76, "FLOCK", 0, 0, ResultClass::kLogical},
    {77, 77, "LOCK", 0, 0, ResultClass::kLogical},
    {78, 78, "FOUND", 0, 0, ResultClass::kLogical},
    {79, 79, "ISALPHA", 1, 0, ResultClass::kLogical},
    {80, 80, "ISCOLOR", 0, 0, ResultClass::kLogical},
    {81, 81, "ISUPPER", 1, 0, ResultClass::kLogical},
    {82, 82, "ISLOWER", 1, 0, ResultClass::kLogical},
    {83, 83, "ERRCODE,ERROR", 0, 0, ResultClass::kNumeric},
    {84, 84, "", 0, 1, ResultClass::kNumeric},
    {85, 85, "RECNO", 0, 1, ResultClass::kNumeric},
    {86, 86, "LEN", 1, 0, ResultClass::kNumeric},
    {87, 87, "AT", 2, 0, ResultClass::kNumeric},
    {88, 88, "INT", 1, 0, ResultClass::kNumeric},
    {89, 89, "VAL", 1, 0, ResultClass::kNumeric},
    {90, 90, "CTOA,RANK", 1, 0, ResultClass::kNumeric},
    {91, 91, "ROW", 0, 0, ResultClass::kNumeric},
    {92, 92, "COL", 0, 0, ResultClass::kNumeric},
    {93, 93, "DOW", 1, 0, ResultClass::kNumeric},
    {94, 94, "DAY", 1, 0, ResultClass::kNumeric},
    {95, 95, "MONTH", 1, 0, ResultClass::kNumeric},
    {96, 96, "YEAR", 1, 0, ResultClass::kNumeric},
    {97, 97, "PROCLINE", 0, 0, ResultClass::kNumeric},
    {98, 98, "SELECTED", 0, 1, ResultClass::kNumeric},
    {99, 99, "FCOUNT", 0, 0, ResultClass::kNumeric},
    {100, 100, "LASTKEY", 0, 0, ResultClass::kNumeric},
    {101, 101, "INKEY", 0, 1, ResultClass::kNumeric},
    {102, 102, "PAGENO", 1, 0, ResultClass::kNumeric},
    {103, 103, "MIN", 2, 0, ResultClass::kNumeric},
    {104, 104, "MAX", 2, 0, ResultClass::kNumeric},
    {105, 105, "LASTREC,RECCOUNT", 0, 1, ResultClass::kNumeric},
    {106, 106, "RECLEN,RECSIZE", 0, 1, ResultClass::kNumeric},
    {107, 107, "UPDATED", 0, 1, ResultClass::kLogical},
    {108, 108, "PAGELTH", 0, 1, ResultClass::kNumeric},
    {109, 109, "EVENT", 0, 0, ResultClass::kNumeric},
    {110, 110, "PRNTSTAT", 1, 0, ResultClass::kNumeric},
    {111, 111, "DISPTYPE", 0, 0, ResultClass::kNumeric},
    {112, 112, "VMENU", 0, 0, ResultClass::kNumeric},
    {113, 113, "HMENU", 0, 0, ResultClass::kNumeric},
    {114, 114, "RETRYCNT", 0, 1, ResultClass::kNumeric},
    {115, 115, "TIMEOUT", 0, 1, ResultClass::kNumeric},
    {116, 116, "PROW", 0, 1, ResultClass::kNumeric},
    {117, 117, "LOG", 1, 0, ResultClass::kNumeric},
    {118, 118, "LOG10", 1, 0, ResultClass::kNumeric},
    {119, 119, "EXP", 1, 0, ResultClass::kNumeric},
    {120, 120, "NATE", 0, 0, ResultClass::kNumeric},
    {121, 121, "FRAC", 1, 0, ResultClass::kNumeric},
    {122, 122, "SQRT", 1, 0, ResultClass::kNumeric},
    {123, 123, "WAITCNT", 0, 1, ResultClass::kNumeric},
    {124, 124, "PI", 0, 0, ResultClass::kNumeric},
    {125, 125, "SIN", 1, 0, ResultClass::kNumeric},
    {126, 126, "COS", 1, 0, ResultClass::kNumeric},
    {127, 127, "TAN", 1, 0, ResultClass::kNumeric},
    {128, 128, "ARCSIN,ASIN", 1, 0, ResultClass::kNumeric},
    {129, 129, "ACOS,ARCCOS", 1, 0, ResultClass::kNumeric},
    {130, 130, "ARCTAN,ATAN", 1, 0, ResultClass::kNumeric},
    {131, 131, "ABS", 1, 0, ResultClass::kNumeric},
    {132, 132, "ROUND", 1, 1, ResultClass::kNumeric},
    {133, 133, "AGETFIELDS", 1, 1, ResultClass::kNumeric},
    {134, 134, "FCLOSE", 1, 0, ResultClass::kLogical},
    {135, 135, "FCREATE", 1, 1, ResultClass::kNumeric},  // note 1
    {136, 136, "DISKSPACE", 0, 1, ResultClass::kNumeric},
    {137, 137, "FERROR", 0, 0, ResultClass::kNumeric},
    {138, 138, "FOPEN", 1, 1, ResultClass::kNumeric},
    {139, 139, "USERSTAT", 0, 1, ResultClass::kNumeric},
    {140, 140, "GETNO", 0, 1, ResultClass::kNumeric},
    {141, 141, "OS", 0, 0, ResultClass::kCharacter},
    {142, 142, "FILE", 1, 0, ResultClass::kLogical},
    {143, 143, "LTON", 1, 0, ResultClass::kNumeric},
    {144, 144, "KEYSTROKES", 0, 1, ResultClass::kNumeric},
    {145, 145, "SAYVIDEO", 0, 0, ResultClass::kNumeric},
    {146, 146, "FGETS", 3, 0, ResultClass::kNumeric},
    {147, 147, "WOY", 2, 0, ResultClass::kNumeric},
    {148, 148, "IIFN", 3, 0, ResultClass::kNumeric},
    {149, 149, "FPUTS", 2, 0, ResultClass::kNumeric},
    {150, 150, "FREAD", 3, 0, ResultClass::kNumeric},
    {151, 151, "FWRITE", 3, 0, ResultClass::kNumeric},
    {152, 152, "LUPDATE", 0, 0, ResultClass::kNumeric},
    {153, 153, "FILESIZE", 1, 0, ResultClass::kNumeric},
    {154, 154, "PCOL", 0, 1, ResultClass::kNumeric},
    {155, 155, "MOD", 2, 0, ResultClass::kNumeric},
    {156, 156, "FSEEK", 2, 1, ResultClass::kNumeric},
    {157, 157, "SELFILE", 0, 0, ResultClass::kCharacter},
    {158, 158, "BITAND", 2, 0, ResultClass::kNumeric},
    {159, 159, "BITOR", 2, 0, ResultClass::kNumeric},
    {160, 90, "ASC", 1, 0, ResultClass::kNumeric},
    {161, 161, "RANDOM", 0, 1, ResultClass::kNumeric},
    {162, 162, "", 0, 0, ResultClass::kLogical},
    {163, 163, "READKEY", 0, 0, ResultClass::kNumeric},
    {164, 164, "SHOWERROR", 2, 0, ResultClass::kNumeric},
    {165, 165, "ISMUSIC", 0, 0, ResultClass::kLogical},
    {166, 166, "WORKDIR", 0, 0, ResultClass::kCharacter},
    {167, 167, "CURDIR,CURRENTDIR", 0, 1, ResultClass::kCharacter},
    {168, 168, "BITNOT", 1, 0, ResultClass::kNumeric},
    {169, 169, "TESTAND", 2, 0, ResultClass::kLogical},
    {170, 170, "TESTOR", 2, 0, ResultClass::kLogical},
    {171, 171, "SETBIT", 2, 0, ResultClass::kNumeric},
    {172, 172, "BITRESET", 2, 0, ResultClass::kNumeric},
    {173, 173, "TSTRING", 2, 0, ResultClass::kCharacter},
    {174, 174, "DAYS", 1, 0, ResultClass::kNumeric},
    {175, 175, "TIMETOSEC", 1, 0, ResultClass::kNumeric},
    {176, 176, "DAYTOSEC", 1, 0, ResultClass::kNumeric},
    {177, 177, "SECONDS", 0, 0, ResultClass::kNumeric},
    {178, 178, "ASCAN", 2, 2, ResultClass::kNumeric},
    {179, 179, "ADIR", 1, 1, ResultClass::kNumeric},
    {180, 180, "AUTODATA", 1, 0, ResultClass::kLogical},
    {181, 181, "ISDDE", 0, 0, ResultClass::kLogical},
    {182, 182, "SENDDATA", 2, 0, ResultClass::kLogical},
    {183, 183, "REQUEST", 1, 0, ResultClass::kCharacter},
    {184, 184, "CONTACT", 0, 0, ResultClass::kLogical},
    {185, 185, "STOPDATA", 1, 0, ResultClass::kLogical},
    {186, 186, "MROW", 0, 1, ResultClass::kNumeric},
    {187, 187, "MCOL", 0, 1, ResultClass::kNumeric},
    {188, 188, "FRONTWINDOW", 0, 0, ResultClass::kCharacter},
    {189, 189, "SINT86", 1, 6, ResultClass::kCharacter},
    {190, 190, "NINT86", 1, 6, ResultClass::kNumeric},
    {191, 191, "CHKEVENT", 0, 0, ResultClass::kNumeric},
    {192, 192, "ISMOUSE", 0, 0, ResultClass::kLogical},
    {193, 193, "GETSTRUCT", 0, 20, ResultClass::kAny},
    {194, 194, "PUTSTRUCT", 0, 20, ResultClass::kAny},
    {195, 195, "GETSCROLL", 1, 0, ResultClass::kNumeric},
    {196, 196, "SETSCROLL", 2, 0, ResultClass::kNumeric},
    {197, 197, "BSEARCH", 2, 1, ResultClass::kNumeric},
    {198, 198, "DTOR", 1, 0, ResultClass::kNumeric},
    {199, 199, "RTOD", 1, 0, ResultClass::kNumeric},
    {200, 200, "DMY", 1, 0, ResultClass::kCharacter},
    {201, 201, "MDY", 1, 0, ResultClass::kCharacter},
    {202, 202, "SEEK", 1, 1, ResultClass::kLogical},
    {203, 203, "SIGN", 1, 0, ResultClass::kNumeric},
    {204, 204, "FLOOR", 1, 0, ResultClass::kNumeric},
    {205, 205, "CEILING", 1, 0, ResultClass::kNumeric},
    {206, 206, "", 0, 20, ResultClass::kAny},
    {207, 207, "", 0, 20, ResultClass::kAny},
    {208, 208, "", 0, 20, ResultClass::kAny},
    {209, 209, "", 0, 20, ResultClass::kAny},
    {210, 210, "", 0, 20, ResultClass::kAny},
    {211, 211, "", 0, 20, ResultClass::kAny},
    {212, 212, "DESCEND", 1, 0, ResultClass::kCharacter},
    {213, 213, "DOSERROR", 0, 0, ResultClass::kNumeric},
    {214, 214, "RRECTANGLE", 6, 2, ResultClass::kLogical},
    {215, 215, "FREADSTR", 2, 0, ResultClass::kCharacter},
    {216, 216, "", 0, 20, ResultClass::kAny},
    {217, 217, "", 0, 20, ResultClass::kAny},
    {218, 218, "INDEXEXT", 0, 0, ResultClass::kCharacter},
    {219, 219, "INDEXKEY", 1, 0, ResultClass::kCharacter},
    {220, 220, "INDEXORD", 0, 0, ResultClass::kNumeric},
    {221, 221, "", 0, 20, ResultClass::kAny},
    {222, 222, "MEMOEDIT", 1, 5, ResultClass::kCharacter},
    {223, 223, "MEMOLINE", 3, 0, ResultClass::kCharacter},
    {224, 224, "MEMOREAD", 1, 0, ResultClass::kCharacter},
    {225, 225, "MEMOTRAN", 1, 2, ResultClass::kCharacter},
    {226, 226, "MEMOWRIT", 2, 0, ResultClass::kLogical},  // note 1
    {227, 227, "MLCOUNT", 2, 0, ResultClass::kNumeric},
    {228, 228, "NETERR", 0, 0, ResultClass::kLogical},
    {229, 229, "NETNAME", 0, 0, ResultClass::kCharacter},
    {230, 230, "NEXTKEY", 0, 0, ResultClass::kNumeric},
    {231, 231, "READEXIT", 0, 1, ResultClass::kLogical},
    {232, 232, "READINS", 0, 1, ResultClass::kLogical},
    {233, 233, "", 0, 20, ResultClass::kAny},
    {234, 234, "AGETSTR", 1, 0, ResultClass::kCharacter},
    {235, 235, "", 0, 20, ResultClass::kAny},
    {236, 236, "", 0, 20, ResultClass::kAny},
    {237, 237, "SETPRC", 2, 0, ResultClass::kLogical},
    {238, 238, "STRTRAN", 2, 3, ResultClass::kCharacter},
    {239, 239, "TONE", 2, 0, ResultClass::kLogical},
    {240, 240, "USED", 0, 1, ResultClass::kLogical},
    {241, 241, "", 0, 20, ResultClass::kAny},
    {242, 242, "TOINT,WORD", 1, 0, ResultClass::kNumeric},
    {243, 243, "TONUM", 1, 0, ResultClass::kNumeric},
    {244, 244, "", 0, 20, ResultClass::kAny},
    {245, 245, "TODATE", 1, 0, ResultClass::kNumeric},
    {246, 246, "TOSTRING", 1, 0, ResultClass::kCharacter},
    {247, 247, "", 0, 20, ResultClass::kAny},
    {248, 248, "HARDCR", 1, 0, ResultClass::kCharacter},
    {249, 249, "ISIZE", 3, 0, ResultClass::kNumeric},
    {250, 250, "", 0, 20, ResultClass::kAny},
    {251, 251, "IEXPAND", 2, 0, ResultClass::kLogical},
    {252, 252, "MAKERECTANGLE", 4, 0, ResultClass::kDate},
    {253, 253, "TRACKRECT", 4, 0, ResultClass::kDate},
    {254, 254, "PIXROWS", 0, 0, ResultClass::kNumeric},
    {255, 255, "PIXCOLS", 0, 0, ResultClass::kNumeric},
    {256, 256, "TOPROW", 1, 0, ResultClass::kNumeric},
    {257, 257, "TOPCOL", 1, 0, ResultClass::kNumeric},
    {258, 258, "BOTROW", 1, 0, ResultClass::kNumeric},
    {259, 259, "BOTCOL", 1, 0, ResultClass::kNumeric},
    {260, 260, "POINTINRECTANGLE", 3, 0, ResultClass::kNumeric},
    {261, 261, "GETINT", 2, 0, ResultClass::kNumeric},
    {262, 262, "GETNUM", 2, 0, ResultClass::kNumeric},
    {263, 263, "GETLONG", 2, 0, ResultClass::kNumeric},
    {264, 264, "PUTINT", 3, 2, ResultClass::kLogical},
    {265, 265, "PUTNUM", 3, 0, ResultClass::kLogical},
    {266, 266, "PUTLONG", 3, 0, ResultClass::kLogical},
    {267, 267, "FILEEDIT", 6, 0, ResultClass::kLogical},
    {268, 268, "WROW", 0, 0, ResultClass::kNumeric},
    {269, 269, "WCOL", 0, 0, ResultClass::kNumeric},
    {270, 270, "WWIDTH", 0, 0, ResultClass::kNumeric},
    {271, 271, "WLENGTH", 0, 0, ResultClass::kNumeric},
    {272, 272, "COMPILE", 1, 0, ResultClass::kLogical},
    {273, 273, "EXECUTE", 1, 0, ResultClass::kLogical},
    {274, 274, "GETTOKEN", 5, 0, ResultClass::kNumeric},
    {275, 275, "BACKTOKEN", 5, 0, ResultClass::kNumeric},
    {276, 276, "LIKE", 2, 0, ResultClass::kLogical},
    {277, 277, "TRAPCURSOR", 1, 0, ResultClass::kLogical},
    {278, 278, "TRACKLINE", 4, 0, ResultClass::kDate},
    {279, 279, "GETSYSENV", 1, 0, ResultClass::kLogical},
    {280, 280, "PUTSYSENV", 1, 0, ResultClass::kLogical},
    {281, 281, "DLLSTRING", 2, 20, ResultClass::kCharacter},
    {282, 282, "DLLDOUBLE", 2, 20, ResultClass::kNumeric},
    {283, 283, "DLLINTEGER", 2, 20, ResultClass::kNumeric},
    {284, 284, "DLLLONG", 2, 20, ResultClass::kNumeric},
    {285, 285, "HWND", 0, 0, ResultClass::kNumeric},
    {286, 286, "GETCLIPBOARD", 3, 0, ResultClass::kLogical},
    {287, 287, "PUTCLIPBOARD", 1, 0, ResultClass::kLogical},
    {288, 288, "ISCLIPBOARD", 1, 0, ResultClass::kLogical},
    {289, 289, "GETDATA", 1, 0, ResultClass::kLogical},
    {290, 290, "PUTDATA", 1, 0, ResultClass::kLogical},
    {291, 291, "TEXTHEIGHT,TEXTWIDTH", 3, 0, ResultClass::kNumeric},
    {292, 291, "", 3, 0, ResultClass::kNumeric},
    {293, 293, "SCREENHEIGHT", 1, 0, ResultClass::kNumeric},
    {294, 294, "SCREENWIDTH", 1, 0, ResultClass::kNumeric},
    {295, 295, "ISSELTEXT", 0, 0, ResultClass::kLogical},
    {296, 296, "GETSELTEXT", 0, 0, ResultClass::kCharacter},
    {297, 297, "STORETEXT", 1, 0, ResultClass::kLogical},
});
// clang-format on
//
// Notes
// 1. FCREATE gives a file handle and MEMOWRIT whether the whole text was
//    written, so their classes are numeric and logical. Deliberately differs
//    from the classes these rows were first given (logical and character),
//    under which the compiler refused FCREATE('x') + 0 and MEMOWRIT(f, t) .AND. x
//    with 113 while the calls themselves run fine.

// Numbers that compile normally but have no function; a call of one is
// trapped (see ReservedNumber).
inline constexpr std::array<std::uint16_t, 18> kReservedNumbers = {
    193, 194, 206, 207, 208, 209, 210, 211, 216, 217, 221, 233, 235, 236, 241, 244, 247, 250};

namespace function_table_internal {

constexpr bool IsDense() {
  for (std::size_t i = 0; i < kFunctions.size(); ++i)
    if (kFunctions[i].index != i || kFunctions[i].number >= kFunctionCount) return false;
  return true;
}

constexpr bool ReservedRowsTakeAnything() {
  for (std::uint16_t n : kReservedNumbers) {
    const FunctionInfo& f = kFunctions[n];
    if (f.required != 0 || f.optional != 20 || f.result != ResultClass::kAny) return false;
  }
  return true;
}

}  // namespace function_table_internal

static_assert(kFunctions.size() == kFunctionCount, "one descriptor per function number");
static_assert(function_table_internal::IsDense(), "descriptor i must be row i");
static_assert(function_table_internal::ReservedRowsTakeAnything());

// The descriptor of index (or function number) i. REQUIRES: i < kFunctionCount.
constexpr const FunctionInfo& Descriptor(std::uint16_t i) { return kFunctions[i]; }

constexpr bool IsReserved(std::uint16_t number) {
  for (std::uint16_t n : kReservedNumbers)
    if (n == number) return true;
  return false;
}

// The descriptor with this keyword (exact, upper case), or nullptr.
const FunctionInfo* FindFunction(std::string_view keyword);

// ---- Handlers ----

// What a call hands its handler.
struct Args {
  std::uint16_t number;  // the function number called
  int count;             // arguments on the stack: the call's count, else the required number
};

// Pops the call's arguments and pushes exactly one result; errors are raised.
using FunctionHandler = void (*)(Machine&, const Args&);

struct FunctionRow {
  std::uint16_t number;
  FunctionHandler handler;
};

class FunctionTable {
 public:
  // Every reserved number holds ReservedNumber, every other NotRegistered.
  FunctionTable();
  // REQUIRES: each number < kFunctionCount, not reserved, not yet registered.
  void Register(std::span<const FunctionRow> rows);
  FunctionHandler handler(std::uint16_t number) const { return handlers_[number]; }
  bool registered(std::uint16_t number) const;

  // The table with nothing registered, for a machine that was given none.
  static const FunctionTable& Bare();

 private:
  std::array<FunctionHandler, kFunctionCount> handlers_;
};

// The handler of numbers nobody registered: the call's arguments are dropped
// and error 120 is raised. A stack that lacks some of them is not diagnosed:
// the missing function is the error worth reporting.
void NotRegistered(Machine& m, const Args& args);

// The handler of the reserved numbers: writes a line break and "OOps, in a no
// op!!, Line number is N", beeps, writes "\nPress any key to continue..." and
// waits for a key; then drops the call's arguments and pushes a logical false,
// so the expression completes and the statement goes on.
void ReservedNumber(Machine& m, const Args& args);

// ---- Taking arguments ----
// Texts are views into the popped stack slots: valid until the next push.

// Character or Memo; any other tag: 111.
inline std::string_view TakeText(Machine& m);
struct TextPair {
  std::string_view first, second;  // in argument order
};
// Two texts; the top one is the second argument.
TextPair TakeTwoTexts(Machine& m);
// The text argument on top, left in place to become the call's Character
// result: the handler rewrites the returned text (keeping it at most kMaxText
// long, the slot owns it) instead of popping it and pushing a copy; a Memo
// becomes Character. Character or Memo; any other tag: 111.
// REQUIRES: the arguments above it were taken already.
inline std::string& TakeTextForResult(Machine& m);
// Integer, Numeric, or a Character text that reads as a number (as VAL
// reads it); anything else, or a text that does not read as a number: 3.
EvalStack::Number TakeNumber(Machine& m);
// TakeNumber; a double is truncated toward zero and saturated.
inline std::int16_t TakeInteger(Machine& m);
std::int32_t TakeLong(Machine& m);
// TakeNumber; an Integer is widened.
inline double TakeDouble(Machine& m);
struct NumberPair {
  bool integers;  // both were Integers, as a_int and b_int
  std::int16_t a_int, b_int;
  double a, b;  // both as doubles, always set
};
// Two numbers in argument order (b was on top); both doubles when either is.
NumberPair TakeTwoNumbers(Machine& m);
// Date; any other tag: 4.
std::int32_t TakeDate(Machine& m);
// Logical; any other tag: 5.
std::int16_t TakeLogical(Machine& m);
// A reference to a variable: a symbol (tag 3) or a name (tag 15); any other
// tag: 110; a variable that does not exist: 2. Pointers are followed to the
// variable they stand for.
FieldEntry& TakeVariable(Machine& m);
// Drops the call's arguments, as a handler that does not read them does.
void DropArguments(Machine& m, const Args& args);

// ---- Giving results ----

// Pushes a Character result, cut to the longest text a value holds.
void GiveText(Machine& m, std::string_view text);
// Pushes an empty Character result and returns its text for the caller to
// build in place (its storage is kept from earlier values, so building it
// needs no allocation). REQUIRES: the caller keeps it at most kMaxText long,
// and takes no argument after this call.
std::string& GiveTextSlot(Machine& m);
// Pushes the neutral value of a class: "", Integer 0, false, the blank date;
// false for kAny.
void GiveNeutral(Machine& m, ResultClass c);

// ---- Inline parts ----
// The Take operations are on every call: the common tags are taken here,
// without a call, and anything else goes through the typed pop, which
// coerces or raises.

inline std::string_view TakeText(Machine& m) {
  EvalStack& s = m.stack;
  if (s.PeekTag() == Tag::kCharacter) return s.Pop().text;
  return s.PopString();
}

inline std::int16_t TakeInteger(Machine& m) {
  EvalStack& s = m.stack;
  if (s.PeekTag() == Tag::kInteger) return s.Pop().word;
  return s.PopInteger();
}

inline std::string& TakeTextForResult(Machine& m) {
  Value& v = m.stack.Peek();
  if (v.tag != Tag::kCharacter && v.tag != Tag::kMemo) Raise(err::kNotAString);
  // Both tags take the same stack bytes, so the retag keeps the byte count.
  static_assert(StackBytes(Tag::kCharacter) == StackBytes(Tag::kMemo));
  v.tag = Tag::kCharacter;
  return v.text;
}

inline double TakeDouble(Machine& m) {
  EvalStack& s = m.stack;
  const Tag t = s.PeekTag();
  if (t == Tag::kInteger) return s.Pop().word;
  if (t == Tag::kNumeric) return s.Pop().number;
  return s.PopDouble();
}

}  // namespace kr::interp

#endif  // KR_INTERP_FUNCTION_TABLE_H_

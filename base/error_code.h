// Run-time error numbers. The numbers are fixed: compiled programs test them
// through ERROR() and ERR.DAT is indexed by them, so each is written out.
#ifndef KR_BASE_ERROR_CODE_H_
#define KR_BASE_ERROR_CODE_H_

namespace kr::err {

inline constexpr int kNone = 0;
inline constexpr int kDivisionByZero = 1;
inline constexpr int kVariableNotFound = 2;
inline constexpr int kNotANumber = 3;
inline constexpr int kNotADate = 4;
inline constexpr int kNotALogical = 5;
inline constexpr int kBadArgument = 6;
inline constexpr int kCloseFailed = 8;          // the system refused to close a file
inline constexpr int kNoMemory = 9;
inline constexpr int kBadWorkArea = 10;          // also: the system refused an open or create
inline constexpr int kOpenRefused = 10;          // same number: the system refused a file operation
inline constexpr int kNoTable = 11;
inline constexpr int kCallerReloadFailed = 12;
inline constexpr int kTooManyOverlayCalls = 13;
inline constexpr int kTooManyProcedureCalls = 14;
inline constexpr int kOverlayCallRefused = 15;
inline constexpr int kWriteFailed = 26;
inline constexpr int kSharingViolation = 29;
inline constexpr int kNoFileSlot = 38;
inline constexpr int kEndOfFile = 39;
inline constexpr int kBeginningOfFile = 40;
inline constexpr int kBadHeader = 42;
inline constexpr int kReadFailed = 43;
inline constexpr int kBadPcode = 44;
inline constexpr int kUnknownAlias = 53;
inline constexpr int kVariableExpected = 72;
inline constexpr int kInvalidDateText = 74;
inline constexpr int kNullString = 75;
inline constexpr int kUnusableType = 76;
inline constexpr int kTooManyArguments = 77;    // a function call's count above what it takes
inline constexpr int kCannotOpen = 78;
inline constexpr int kFileNotFound = 79;
inline constexpr int kSeekFailed = 83;
inline constexpr int kNameTooLong = 84;
inline constexpr int kKeyNotFound = 85;
inline constexpr int kBadJump = 96;
inline constexpr int kMemoInvalid = 97;         // memo file missing, or a memo reference it cannot hold
inline constexpr int kWrongKind = 99;           // RELEASE of an element; a value that cannot be assigned
inline constexpr int kWorkAreaTable = 101;
inline constexpr int kNotALogicalOperand = 104;  // also a syntax error, and too few arguments
inline constexpr int kSymbolReadFailed = 109;
inline constexpr int kKindMismatch = 110;       // not a memory variable where one is required
inline constexpr int kNotAString = 111;
inline constexpr int kTooManyVariables = 114;   // no free variable slot
inline constexpr int kNotAvailable = 120;
inline constexpr int kTextSpaceFull = 123;
inline constexpr int kArrayTooLarge = 130;
inline constexpr int kSubscriptRange = 131;
inline constexpr int kNotAnArray = 132;
inline constexpr int kProcedureNotFound = 133;
inline constexpr int kPoolReadFailed = 135;
inline constexpr int kCannotBecomeArray = 144;
inline constexpr int kNoTempStrings = 158;
inline constexpr int kBadFileSlot = 160;

inline constexpr int kFirst = 1;
inline constexpr int kLast = 165;

}  // namespace kr::err

#endif  // KR_BASE_ERROR_CODE_H_

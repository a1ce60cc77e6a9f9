// The run-time error numbers that the variable store and assignment return.
// The numbers are fixed (ERROR() and ERR.DAT use them), so each is written out.
#ifndef KR_MEMVARS_MEMVAR_ERRORS_H_
#define KR_MEMVARS_MEMVAR_ERRORS_H_

namespace kr::memvars {

inline constexpr int kErrInvalidDateText = 74;
inline constexpr int kErrWrongKind = 99;      // RELEASE of an element; assign of an unusable value
inline constexpr int kErrKindMismatch = 110;  // not a memory variable where one is required
inline constexpr int kErrTooManyVariables = 114;  // no free slot
inline constexpr int kErrTextSpaceFull = 123;
inline constexpr int kErrArrayTooLarge = 130;
inline constexpr int kErrSubscriptRange = 131;
inline constexpr int kErrNotAnArray = 132;
inline constexpr int kErrCannotBecomeArray = 144;

}  // namespace kr::memvars

#endif  // KR_MEMVARS_MEMVAR_ERRORS_H_

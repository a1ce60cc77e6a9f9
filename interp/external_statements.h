// Calls of the external procedures that a program declares. The declarations
// come with the overlay as its table of external entries (procedure name,
// library name, naming kind, result kind); a call names its entry by number.
// No library can be loaded on this host, so a call that passes its checks
// fails the way a library that cannot be found fails.
#ifndef KR_INTERP_EXTERNAL_STATEMENTS_H_
#define KR_INTERP_EXTERNAL_STATEMENTS_H_

#include <cstdint>

namespace kr::interp {

class Machine;

// Entry k of the external table is called as number kExternalBase + k.
inline constexpr std::int32_t kExternalBase = 0x4000;
// The naming kind of an entry that cannot be called.
inline constexpr std::uint16_t kNotCallableKind = 2;
// Error of a call that names no callable entry.
inline constexpr int kErrBadExternal = 145;

// Op 516: the call of an external procedure. The stack holds the call's
// arguments in written order, then the argument count, then the entry number
// on top (both numbers). Checked in this order:
//   - an entry number below kExternalBase, past the table, or of an entry of
//     kNotCallableKind: 145;
//   - a count below 0 or above the values under it: 44;
// then the arguments are dropped and the library load fails: 79, with the
// library name as the error's text. Nothing is ever pushed.
void CallExternal(Machine& m);

}  // namespace kr::interp

#endif  // KR_INTERP_EXTERNAL_STATEMENTS_H_

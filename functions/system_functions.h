// The system functions: environment and profile (GETENV), drives and
// directories (DISKSPACE, DFLTDRV, WORKDIR, CURDIR), the system's name,
// version and memory (OS, VERSION, MEM, DOSERROR), the network queries that
// have no network behind them (USERNAME, STATION, NETNAME, NETERR, USERSTAT),
// binary values inside character variables (GETINT, GETNUM, GETLONG, PUTINT,
// PUTNUM, PUTLONG), the settings block (GETSYSENV, PUTSYSENV), and the
// software-interrupt and library-call functions, which never reach native
// code here.
//
// Binary values: the variable (a reference to a character memory variable,
// anything else 111) is viewed as an array of 16-bit integers, doubles or
// 32-bit integers, little-endian, element 1 at its first byte. An index below
// 1 raises 6; an element that does not lie wholly inside the variable's
// capacity raises 130, for the PUT functions as for the GET ones.
//
// Library calls (DLLSTRING, DLLDOUBLE, DLLINTEGER, DLLLONG) take the library
// name, the procedure (a name or an ordinal) and up to 20 arguments, in the
// order written. No library can be loaded here, so every call raises 79
// once its library and procedure arguments are checked. SINT86 and NINT86
// never issue an interrupt: NINT86 gives -1, SINT86 its text argument back
// unchanged ("" without one).
#ifndef KR_FUNCTIONS_SYSTEM_FUNCTIONS_H_
#define KR_FUNCTIONS_SYSTEM_FUNCTIONS_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> SystemFunctions();

// The system version the run-time reports, as major x 100 + minor.
inline constexpr int kDosVersion = 330;
// What OS() and VERSION() give.
inline constexpr std::string_view kSystemName = "Windows";
inline constexpr std::string_view kProductVersion = "Pallomere V1.70";
// The longest value GETENV gives.
inline constexpr std::size_t kEnvValueLimit = 79;
// Settings moved by GETSYSENV and PUTSYSENV: numbers 0 to 55.
inline constexpr int kSysEnvSlots = 56;

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_SYSTEM_FUNCTIONS_H_

// The functions whose handler does nothing: FILESEC (12), number 162,
// FRONTWINDOW (188), HARDCR (248), IEXPAND (251), FILEEDIT (267), PUTDATA
// (290), ISSELTEXT (295), GETSELTEXT (296) and STORETEXT (297).
#ifndef KR_FUNCTIONS_IDLE_FUNCTIONS_H_
#define KR_FUNCTIONS_IDLE_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> IdleFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_IDLE_FUNCTIONS_H_

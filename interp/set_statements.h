// The numbered SET statement: stores a value into one of the 57 settings.
#ifndef KR_INTERP_SET_STATEMENTS_H_
#define KR_INTERP_SET_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> SetCommands();

// True for the settings that are actions rather than plain values.
bool IsSpecialSetting(int n);

}  // namespace kr::interp

#endif  // KR_INTERP_SET_STATEMENTS_H_

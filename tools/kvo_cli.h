// The kvoasm and kvodis programs, kept here so that tests can run them in
// process; apps/kvoasm.cc and apps/kvodis.cc only forward to these.
#ifndef KR_TOOLS_KVO_CLI_H_
#define KR_TOOLS_KVO_CLI_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace kr::kvo {

// kvoasm SOURCE [-o OVERLAY]: 0 when the overlay was written, 1 on any error
// (the output file is then left as it was), 2 on bad usage.
int RunKvoasm(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// kvodis OVERLAY: the text form on `out`; 0 on success, 1 when the file cannot
// be read, 2 on bad usage. Notes on damaged files go to `err`.
int RunKvodis(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kr::kvo

#endif  // KR_TOOLS_KVO_CLI_H_

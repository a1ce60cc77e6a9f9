// The one-argument numbers 12, 248, 290 and 297 give their argument back as it
// is. The others drop their arguments and give the neutral value of their
// result class, so that every call leaves exactly one result.
#include "functions/idle_functions.h"

#include "interp/machine.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

void GiveArgumentBack(Machine& m, const Args&) {
  (void)m.stack.Peek();  // the argument must be there: it is the result
}

void GiveNeutral(Machine& m, const Args& args) {
  interp::DropArguments(m, args);
  interp::GiveNeutral(m, interp::Descriptor(args.number).result);
}

constexpr interp::FunctionRow kRows[] = {
    {12, GiveArgumentBack},  {162, GiveNeutral}, {188, GiveNeutral},
    {248, GiveArgumentBack}, {251, GiveNeutral}, {267, GiveNeutral},
    {290, GiveArgumentBack}, {295, GiveNeutral}, {296, GiveNeutral},
    {297, GiveArgumentBack},
};

}  // namespace

std::span<const interp::FunctionRow> IdleFunctions() { return kRows; }

}  // namespace kr::functions

#!/usr/bin/env python3
"""Function-call benchmark: a user-defined function of two parameters that
returns a value, called 1,000,000 times in a loop, ours against Lua 5.4 and
Python 3.

What every engine does per iteration, at run time:
  test the counter i against the bound n (as loop_bench does); call
  f(i, 2), where f takes its parameters a and b and returns a - b; add the
  result to the running sum s and store it; add 1 to i; jump back. At the
  end the program prints s once: the sum of i - 2 over i = 0..n-1.

  ours    loop: INT @done VAR I NUM n NLT JMPF
                REF $S VAR S VAR I INT 2 INT @f UDF ADD MODE 1 STORE
                REF $I VAR I INT 1 ADD MODE 1 STORE
                INT @loop JMP
          done: VAR S OUT
                end
          f:    REF $B CREATEVAR
                REF $A CREATEVAR
                VAR A VAR B SUB RETURN
  Lua     local function f(a, b) return a - b end
          local s, i = 0, 0
          while i < n do s = s + f(i, 2) i = i + 1 end
          print(s)
  Python  def main():
              def f(a, b):
                  return a - b
              s = 0
              i = 0
              while i < n:
                  s = s + f(i, 2)
                  i = i + 1
              print(s)
          main()

Why this is a fair comparison:
- A call each time, the function looked up, its arguments checked and its
  body's value worked out per call; what ours does differs from the peers'
  and is told here. f is a leaf function (it takes its parameters and
  returns with a shaped return, see interp/statement_shapes.h), and the
  calling statement runs in one step: it reads the arguments, finds f a
  leaf (remembered by position), checks on every call that a call without
  f's variables leaves exactly what making and releasing them would (no
  variable of a parameter's name alive, no symbol of a parameter caching
  one, a frame, slots and statements to spare) and computes a - b with a
  and b standing for the arguments; no frame is pushed and no variable is
  made. Lua runs CALL on a local closure and RETURN1; Python calls a
  function held in a fast local (CALL, a new frame, RETURN_VALUE); neither
  specialises the call.
- --general measures the call as a procedure, in every engine the same
  f with the statement b = b + 0 before its return. f is then no leaf: ours
  pushes the arguments and the entry position and runs UDF, a new call
  frame in which the function's statements run (each shaped one in one
  step); they take the parameters (the last one first) as new memory
  variables, which RETURN releases, and leave the value on the stack.
  The calling statement then runs op by op.
- Parameters that are told apart. a - b does not commute, so an argument
  taken into the wrong parameter changes the printed sum.
- Values and types. Our I and S are Integers until they leave the 16-bit
  range and Numerics after; Lua and Python use integers. The sum stays below
  2^53, so every engine prints it exactly.
- Checked, compiled beforehand and start-up taken off as in loop_bench: each
  program runs once and must print the sum; our overlay, Lua bytecode and a
  Python .pyc; execution time is median - the time of an empty program.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

OPS_PER_ITERATION = 41
OPS_DEFINITION = (
    "ops: 41 per iteration, the count of expr_bench: each statement's dispatch (the run\n"
    "     loop reads its length word) + the op words it executes + its closing word when\n"
    "     the run loop reads it:\n"
    "       test       1 + INT @done, VAR, NUM, NLT, JMPF                 = 6 (JMPF ends it)\n"
    "       call       1 + REF, VAR, VAR, INT, INT @f, UDF, ADD, MODE,\n"
    "                  STORE + close                                      = 11\n"
    "       in f       1 + REF, CREATEVAR + close, twice                  = 8\n"
    "                  1 + VAR, VAR, SUB, RETURN                          = 5 (RETURN ends it)\n"
    "       increment  1 + REF, VAR, INT, ADD, MODE, STORE + close        = 8\n"
    "       jump       1 + INT @loop, JMP                                 = 3 (JMP ends it)\n"
    "     Operand words are not counted (with their 18, 59 code words are read per\n"
    "     iteration). The set-up, the last test and the print are not counted.\n"
    "     Peers are rated with the same count: the same work, not their own instructions.")

GENERAL_OPS = (
    "\n     --general: 8 more in f (1 + REF, VAR, INT, ADD, MODE, STORE + close) = 49")

TARGETS = [harness.Target("function calls faster than Python", "python")]


def expected_sum(n):
    return n * (n - 1) // 2 - 2 * n


def ours_source(n, general=False):
    return "\n".join([
        ".symbol I",
        ".symbol S",
        ".symbol A",
        ".symbol B",
        "  REF $I INT 0 MODE 1 STORE",
        "  REF $S INT 0 MODE 1 STORE",
        "loop:",
        "  INT @done VAR I NUM %d NLT JMPF" % n,
        "  REF $S VAR S VAR I INT 2 INT @f UDF ADD MODE 1 STORE",
        "  REF $I VAR I INT 1 ADD MODE 1 STORE",
        "  INT @loop JMP",
        "done:",
        "  VAR S OUT",
        "  end",
        "f:",
        "  REF $B CREATEVAR",
        "  REF $A CREATEVAR",
    ] + (["  REF $B VAR B INT 0 ADD MODE 1 STORE"] if general else []) + [
        "  VAR A VAR B SUB RETURN",
    ]) + "\n"


def lua_source(n, general=False):
    return "\n".join([
        "local function f(a, b) %sreturn a - b end" % ("b = b + 0 " if general else ""),
        "local s, i = 0, 0",
        "while i < %d do s = s + f(i, 2) i = i + 1 end" % n,
        "print(s)",
    ]) + "\n"


def python_source(n, general=False):
    return "\n".join([
        "def main():",
        "    def f(a, b):",
    ] + (["        b = b + 0"] if general else []) + [
        "        return a - b",
        "    s = 0",
        "    i = 0",
        "    while i < %d:" % n,
        "        s = s + f(i, 2)",
        "        i = i + 1",
        "    print(s)",
        "main()",
    ]) + "\n"


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_engine_options(parser)
    parser.add_argument("--calls", type=int, default=1000000,
                        help="calls of the function, one per iteration (default 1000000)")
    parser.add_argument("--general", action="store_true",
                        help="give f the statement b = b + 0 before its return in every engine, "
                             "so that ours calls it as a procedure (a frame, its parameters as "
                             "variables) instead of as a leaf function")
    args = parser.parse_args(argv)
    # The printed sum must stay exact in a double.
    if not 1 <= args.calls <= 10 ** 8:
        parser.error("--calls must be 1..100000000")
    return args


def main(argv):
    args = parse_args(argv)
    n = args.calls
    g = args.general
    sources = {"ours": ours_source(n, g), "lua": lua_source(n, g), "python": python_source(n, g)}
    title = "udf: %d calls of f(a, b) = a - b as s = s + f(i, 2), in a loop over i" % n
    definition, per_iteration = OPS_DEFINITION, OPS_PER_ITERATION
    if g:
        title += "; f does b = b + 0 first"
        definition += GENERAL_OPS
        per_iteration += 8
    return harness.run_program_bench("udf_bench", args, sources, expected_sum(n), title,
                                     definition, per_iteration * n, TARGETS)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Loop benchmark: a counting loop of 10,000,000 iterations (test the
counter, add one, jump back), ours against Lua 5.4 and Python 3.

What every engine does per iteration, at run time:
  fetch the counter i, compare it with the bound n (less than) and leave the
  loop when it fails; fetch i, add 1 and store the sum into i; jump back to
  the test. At the end the program prints i once.

  ours    loop: INT @done VAR I NUM n NLT JMPF
                REF $I VAR I INT 1 ADD MODE 1 STORE
                INT @loop JMP
          done: VAR I OUT
  Lua     local i = 0 while i < n do i = i + 1 end print(i)
  Python  def main():
              i = 0
              while i < n: i = i + 1
              print(i)
          main()

Why this is a fair comparison:
- One variable, one constant bound. Ours fetches I from the variable store
  and stores into it with STORE; Lua keeps i in a register (LT against the
  bound loaded as a constant, ADDI, the jumps); Python keeps i in a fast
  local of a function (LOAD_FAST, COMPARE_OP, BINARY_OP, STORE_FAST and the
  jump); at module level every i would be a dictionary look-up.
- Values and types. The bound is above our Integer range, so it is a
  Numeric and ours compares a Numeric with I; our I is an Integer up to
  32767 and the addition turns it into a Numeric after that. Lua and Python
  count in integers. Each engine uses its own representation of the same
  counting; the bound is exact in all of them.
- Checked. Before timing, each program runs once and must print the bound
  (ours through --echo); the timed runs are the same programs with their
  output discarded.
- Compiled beforehand: our overlay (kvoasm), Lua bytecode (string.dump,
  stripped) and a Python .pyc.
- Start-up taken off. Each engine also runs an empty program; execution
  time is median - that baseline.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

OPS_PER_ITERATION = 17
OPS_DEFINITION = (
    "ops: 17 per iteration, the count of expr_bench: each statement's dispatch (the run\n"
    "     loop reads its length word) + the op words it executes + its closing word when\n"
    "     the run loop reads it:\n"
    "       test       1 + INT @done, VAR, NUM, NLT, JMPF          = 6 (JMPF ends it)\n"
    "       increment  1 + REF, VAR, INT, ADD, MODE, STORE + close = 8\n"
    "       jump       1 + INT @loop, JMP                          = 3 (JMP ends it)\n"
    "     Operand words are not counted (with their 8, 25 code words are read per\n"
    "     iteration). The set-up, the last test and the print are not counted.\n"
    "     Peers are rated with the same count: the same work, not their own instructions.")

TARGETS = [
    harness.Target("loop faster than Python", "python"),
    harness.Target("loop within 1.5x of Lua's time", "lua", 1.5, strict=False),
]


def ours_source(n):
    return "\n".join([
        ".symbol I",
        "  REF $I INT 0 MODE 1 STORE",
        "loop:",
        "  INT @done VAR I NUM %d NLT JMPF" % n,
        "  REF $I VAR I INT 1 ADD MODE 1 STORE",
        "  INT @loop JMP",
        "done:",
        "  VAR I OUT",
        "  end",
    ]) + "\n"


def lua_source(n):
    return "local i = 0 while i < %d do i = i + 1 end print(i)\n" % n


def python_source(n):
    return "\n".join([
        "def main():",
        "    i = 0",
        "    while i < %d:" % n,
        "        i = i + 1",
        "    print(i)",
        "main()",
    ]) + "\n"


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_engine_options(parser)
    parser.add_argument("--iterations", type=int, default=10000000,
                        help="times round the loop (default 10000000)")
    args = parser.parse_args(argv)
    # The bound is a pool double; the printed counter must stay exact.
    if not 1 <= args.iterations <= 2 ** 53:
        parser.error("--iterations must be 1..2^53")
    return args


def main(argv):
    args = parse_args(argv)
    n = args.iterations
    sources = {"ours": ours_source(n), "lua": lua_source(n), "python": python_source(n)}
    title = "loop: %d iterations of i < n, i = i + 1 and the jump back" % n
    return harness.run_program_bench("loop_bench", args, sources, n, title, OPS_DEFINITION,
                                     OPS_PER_ITERATION * n, TARGETS)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

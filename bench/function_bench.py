#!/usr/bin/env python3
"""Built-in function benchmark: STR, DTOC and SUBSTR, each called ten million
times from a loop, ours against Lua 5.4 and Python 3.

What every engine does per iteration, at run time, for each function:
  test the counter i against the bound n and leave the loop when it fails;
  call the function and store its text into x; add 1 to i; jump back. At the
  end the program prints the length of the last x (for STR: x itself, the
  last number), which is checked before timing.

  STR     ours    REF $X VAR I INT 1 CALL STR MODE 1 STORE   (width 10)
          Lua     x = string.format("%10d", i)
          Python  x = "%10d" % i
  DTOC    ours    REF $X VAR D CALL DTOC MODE 1 STORE       (style MM/DD/YY)
          Lua     x = os.date("%m/%d/%y", t)
          Python  x = d.strftime("%m/%d/%y")
  SUBSTR  ours    REF $X VAR S INT 3 INT 4 INT 3 CALL SUBSTR MODE 1 STORE
          Lua     x = string.sub(s, 3, 6)
          Python  x = s[2:6]

Why this is a fair comparison:
- Each engine formats or cuts the same text with its own built-in: the
  counter as a right-aligned decimal of width 10, a date in month/day/year
  form, four characters of a ten-character text from the third on.
- The loop around the call is the same in every engine (that of
  loop_bench), so what differs is the call and its result.
- Checked, compiled beforehand and start-up taken off as in loop_bench.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STR, DTOC, SUBSTR, LEN = 3, 9, 4, 86

# Each function: the call statement of ours, the Lua and Python statements,
# the set-up of each engine, what ours prints at the end, and the number
# every program prints.
CASES = {
    "str": {
        "ours_setup": [],
        "ours_call": "REF $X VAR I INT 1 CALL %d MODE 1 STORE" % STR,
        "ours_print": "VAR X OUT",
        "lua_setup": "",
        "lua_call": 'x = string.format("%10d", i)',
        "lua_print": "print(x)",
        "python_setup": [],
        "python_call": 'x = "%10d" % i',
        "python_print": "print(x)",
        "ops": 9,  # 1 + REF, VAR, INT, CALL, MODE, STORE + close, and the count INT
        "want": lambda n: n - 1,
    },
    "dtoc": {
        "ours_setup": ["  REF $D DATE 726497 MODE 1 STORE"],  # 15 Jan 1990
        "ours_call": "REF $X VAR D CALL %d MODE 1 STORE" % DTOC,
        "ours_print": "VAR X CALL %d OUT" % LEN,
        "lua_setup": "local t = os.time({year = 1990, month = 1, day = 15, hour = 12})",
        "lua_call": 'x = os.date("%m/%d/%y", t)',
        "lua_print": "print(#x)",
        "python_setup": ["    import datetime", "    d = datetime.date(1990, 1, 15)"],
        "python_call": 'x = d.strftime("%m/%d/%y")',
        "python_print": "print(len(x))",
        "ops": 7,
        "want": lambda n: 8,
    },
    "substr": {
        "ours_setup": ['  REF $S TEXT "abcdefghij" MODE 1 STORE'],
        "ours_call": "REF $X VAR S INT 3 INT 4 INT 3 CALL %d MODE 1 STORE" % SUBSTR,
        "ours_print": "VAR X CALL %d OUT" % LEN,
        "lua_setup": 'local s = "abcdefghij"',
        "lua_call": "x = string.sub(s, 3, 6)",
        "lua_print": "print(#x)",
        "python_setup": ['    s = "abcdefghij"'],
        "python_call": "x = s[2:6]",
        "python_print": "print(len(x))",
        "ops": 11,
        "want": lambda n: 4,
    },
}

LOOP_OPS = 6 + 8 + 3  # the test, the increment and the jump, as loop_bench counts them


def ours_source(case, n):
    return "\n".join([
        ".symbol I",
        ".symbol X",
        ".symbol D",
        ".symbol S",
        "  REF $I INT 0 MODE 1 STORE",
    ] + case["ours_setup"] + [
        "loop:",
        "  INT @done VAR I NUM %d NLT JMPF" % n,
        "  " + case["ours_call"],
        "  REF $I VAR I INT 1 ADD MODE 1 STORE",
        "  INT @loop JMP",
        "done:",
        "  " + case["ours_print"],
        "  end",
    ]) + "\n"


def lua_source(case, n):
    return "\n".join([
        case["lua_setup"],
        "local x = ''",
        "local i = 0",
        "while i < %d do %s i = i + 1 end" % (n, case["lua_call"]),
        case["lua_print"],
    ]) + "\n"


def python_source(case, n):
    return "\n".join(["def main():"] + case["python_setup"] + [
        "    x = ''",
        "    i = 0",
        "    while i < %d:" % n,
        "        " + case["python_call"],
        "        i = i + 1",
        "    " + case["python_print"],
        "main()",
    ]) + "\n"


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_engine_options(parser)
    parser.add_argument("--calls", type=int, default=10000000,
                        help="calls of each function, one per iteration (default 10000000)")
    parser.add_argument("--only", choices=sorted(CASES), help="run one function only")
    args = parser.parse_args(argv)
    if not 1 <= args.calls <= 10 ** 8:
        parser.error("--calls must be 1..100000000")
    return args


def main(argv):
    args = parse_args(argv)
    n = args.calls
    status = 0
    for name, case in CASES.items():
        if args.only and name != args.only:
            continue
        sources = {"ours": ours_source(case, n), "lua": lua_source(case, n),
                   "python": python_source(case, n)}
        ops = case["ops"] + LOOP_OPS
        definition = ("ops: %d per iteration: the loop's 17 (as in loop_bench) and the call\n"
                      "     statement's %d (dispatch, its op words, the count and the close)"
                      % (ops, case["ops"]))
        title = "%s: %d calls in a loop" % (name.upper(), n)
        targets = [harness.Target("%s faster than Python" % name.upper(), "python")]
        status |= harness.run_program_bench("function_bench", args, sources, case["want"](n),
                                            title, definition, ops * n, targets)
        print()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

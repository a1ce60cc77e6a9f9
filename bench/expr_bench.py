#!/usr/bin/env python3
"""Expression benchmark: 50,000 statements of constant arithmetic and one
comparison each, run once each, ours against Lua 5.4 and Python 3.

What every engine does per statement, at run time:
  fetch five constants a, b, c (small integers), d (a double), e (an integer),
  compute (a + b) * c - d, compare it with e (greater than), and branch on the
  result; both ways lead to the next statement. Nothing is printed.

  ours    INT @next INT a INT b ADD INT c MUL NUM d SUB INT e NGT JMPF
  Lua     a = 3 b = 4 c = 5 d = 2.5 e = 7 if (a + b) * c - d > e then end
  Python  a = 3; b = 4; c = 5; d = 2.5; e = 7
          if (a + b) * c - d > e: pass

Why this is a fair comparison:
- No folding. Written with literals, both compilers would fold the arithmetic
  at compile time, so the constants go through plain local variables (no
  <const> in Lua); neither compiler propagates constants through locals.
  Lua loads each into its register (LOADI/LOADK, like our INT/NUM push) and
  then runs ADD, MUL, SUB, LT and the jump; Python stores and loads each one
  and runs three BINARY_OPs, COMPARE_OP and POP_JUMP. Every statement has its
  own constants (seeded random), so no two statements compute the same thing.
- Same values and types. a + b and * c are integer operations in all three,
  - d turns the value into a double, and the comparison is double > integer.
  d is k + j/8, exact in binary, and e is floor of the value plus -1..2, so no
  comparison is a tie, about half are true, and all engines agree exactly
  (checked before timing, see below).
- Straight-line code run once. Every statement runs exactly once, so nothing
  can be cached or specialised per statement; loading the compiled program
  is part of the work for all three.
- Compiled beforehand, no I/O. All three run a compiled program: our overlays
  (kvoasm), Lua bytecode (string.dump, stripped) and a Python .pyc. Output is
  discarded and the programs print nothing.
- Same layout. One overlay's code area holds at most 65534 bytes, about 1,700
  of these 38-byte statements, so ours is a main overlay that calls 40
  overlays of 1,250 statements in turn (DOFILE; each ends with RETURN; see
  --chunk). Lua and Python mirror it: 40 functions of 1,250 statements called
  in turn by the main chunk. Functions keep Python on fast locals (names at
  module level are dictionary look-ups) and keep each code object small; Lua
  needs five locals per function (its limit is 200).
- Start-up taken off. Each engine also runs an empty program (an overlay
  holding only the end, an empty chunk, an empty module); execution time is
  median - that baseline.
- Calls taken off, in a second table. Each engine also runs the scaffold: the
  same 40 calls of empty overlays / functions. median - scaffold is the time
  of the statements alone (with the loading of their code); for ours the
  scaffold holds the 40 overlay loads and the 40 reloads of the caller.

Before timing, a checking variant of each program (the same statements, the
branch printing T or F) runs once per engine and must print exactly what the
generator computed.
"""

import argparse
import fractions
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

OPS_PER_STATEMENT = 12
OPS_DEFINITION = (
    "ops: 12 per statement = its dispatch (the run loop reads its length word)\n"
    "     + the 11 op words it executes: INT @next, INT, INT, ADD, INT, MUL, NUM, SUB,\n"
    "     INT, NGT, JMPF (JMPF ends the statement; its closing word is not read).\n"
    "     The calls of the main overlay, the RETURNs and the end are not counted.\n"
    "     Peers are rated with the same count: the same work, not their own instructions.")

# Words of one timed statement: length, INT @next (2), INT a (2), INT b (2), ADD,
# INT c (2), MUL, NUM d (2), SUB, INT e (2), NGT, JMPF, closing word.
STATEMENT_WORDS = 19
MAX_CODE_WORDS = 65534 // 2
# The checking variant's statements are longer (they print), so its overlays
# hold fewer.
CHECK_CHUNK = 500


class Statement:
    def __init__(self, a, b, c, d, e):
        self.a, self.b, self.c, self.d, self.e = a, b, c, d, e

    @property
    def d_text(self):
        return repr(self.d)

    def value(self):
        """The comparison, computed exactly."""
        return (self.a + self.b) * self.c - fractions.Fraction(self.d) > self.e


def make_statements(count, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        a, b, c = rng.randint(1, 99), rng.randint(1, 99), rng.randint(1, 99)
        d = rng.randint(0, 99) + rng.randint(1, 7) / 8
        e = math.floor((a + b) * c - d) + rng.choice((-1, 0, 1, 2))
        out.append(Statement(a, b, c, d, e))
    return out


def chunks(statements, size):
    return [statements[i:i + size] for i in range(0, len(statements), size)]


def overlay_name(i):
    return "X%03d" % (i + 1)


# --- ours -------------------------------------------------------------------

def ours_expr(s):
    return "INT %d INT %d ADD INT %d MUL NUM %s SUB INT %d NGT" % (s.a, s.b, s.c, s.d_text, s.e)


# Program kinds: "timed" (the benchmark), "check" (the same statements, the
# branch printing T or F) and "scaffold" (the same calls of empty chunks).

def ours_chunk(part, kind):
    lines = []
    for i, s in enumerate(part if kind != "scaffold" else []):
        if kind == "check":
            # A jump ends its statement, taken or not: the true branch is the next one.
            lines.append("s%d: INT @f%d %s JMPF" % (i, i, ours_expr(s)))
            lines.append("  TEXT \"T\" OUT INT @s%d JMP" % (i + 1))
            lines.append("f%d: TEXT \"F\" OUT" % i)
        else:
            lines.append("s%d: INT @s%d %s JMPF" % (i, i + 1, ours_expr(s)))
    lines.append("s%d: RETURN" % (len(part) if kind != "scaffold" else 0))
    lines.append("  end")
    return "\n".join(lines) + "\n"


def ours_main(count):
    lines = ["  TEXT \"%s\" FNRAW DOFILE" % overlay_name(i) for i in range(count)]
    return "\n".join(lines + ["  end"]) + "\n"


def build_ours(kvoasm, src, run, parts, kind):
    for i, part in enumerate(parts):
        harness.assemble(kvoasm, src, run, overlay_name(i), ours_chunk(part, kind))
    harness.assemble(kvoasm, src, run, "main", ours_main(len(parts)))
    if kind == "timed":
        harness.assemble(kvoasm, src, run, "empty", harness.EMPTY_PROGRAM["ours"])


# --- Lua --------------------------------------------------------------------

def lua_source(parts, kind):
    lines = ["local w = io.write"] if kind == "check" else []
    for i, part in enumerate(parts):
        lines.append("local function c%d()" % (i + 1))
        if kind != "scaffold":
            lines.append("  local a, b, c, d, e")
            body = "w(\"T\") else w(\"F\") end" if kind == "check" else "end"
            for s in part:
                lines.append("  a = %d b = %d c = %d d = %s e = %d if (a + b) * c - d > e then %s" %
                             (s.a, s.b, s.c, s.d_text, s.e, body))
        lines.append("end")
    lines += ["c%d()" % (i + 1) for i in range(len(parts))]
    return "\n".join(lines) + "\n"


def build_lua(lua, src, run, parts, kind):
    harness.compile_lua(lua, src, run, "prog", lua_source(parts, kind))
    if kind == "timed":
        harness.compile_lua(lua, src, run, "empty", harness.EMPTY_PROGRAM["lua"])


# --- Python -----------------------------------------------------------------

def python_source(parts, kind):
    lines = ["import sys", "w = sys.stdout.write"] if kind == "check" else []
    for i, part in enumerate(parts):
        lines.append("def c%d():" % (i + 1))
        if kind == "scaffold":
            lines.append("    pass")
            continue
        for s in part:
            lines.append("    a = %d; b = %d; c = %d; d = %s; e = %d" % (s.a, s.b, s.c, s.d_text, s.e))
            if kind == "check":
                lines.append("    if (a + b) * c - d > e: w(\"T\")")
                lines.append("    else: w(\"F\")")
            else:
                lines.append("    if (a + b) * c - d > e: pass")
    lines += ["c%d()" % (i + 1) for i in range(len(parts))]
    return "\n".join(lines) + "\n"


def build_python(python, src, run, parts, kind):
    harness.compile_python(python, src, run, "prog", python_source(parts, kind))
    if kind == "timed":
        harness.compile_python(python, src, run, "empty", harness.EMPTY_PROGRAM["python"])


BUILDERS = {"ours": build_ours, "lua": build_lua, "python": build_python}
TOOL_OF = {"ours": "kvoasm", "lua": "lua", "python": "python"}


def build_all(tools, work, kind, parts):
    """Builds every engine's program of this kind; returns {engine: run folder}."""
    runs = {}
    for engine, builder in BUILDERS.items():
        src = os.path.join(work, "src", kind, engine)
        run = os.path.join(work, "run", kind, engine)
        os.makedirs(src, exist_ok=True)
        os.makedirs(run, exist_ok=True)
        builder(tools[TOOL_OF[engine]], src, run, parts, kind)
        runs[engine] = run
    return runs


# --- the run ----------------------------------------------------------------

def check_outputs(tools, runs, statements):
    """Runs the checking programs once; every engine must print the expected
    T/F sequence. Returns the engines that disagree."""
    want = "".join("T" if s.value() else "F" for s in statements)
    bad = []
    for engine, run in runs.items():
        argv = harness.engine_argv(tools, engine, "prog")
        if engine == "ours":
            argv.insert(2, "--echo")
        proc = subprocess.run(argv, cwd=run, stdin=subprocess.DEVNULL,
                              capture_output=True, check=False)
        got = re.sub(r"[^TF]", "", proc.stdout.decode("latin-1"))
        if proc.returncode != 0 or got != want:
            bad.append("%s (status %d, %d of %d results)" %
                       (engine, proc.returncode, len(got), len(want)))
    return bad


def measure(tools, timed, scaffold, args):
    """Times every engine's program, empty program and scaffold in the same
    interleaved rounds; returns two lists of Figures: against the empty
    program and against the scaffold."""
    commands = []
    for engine in BUILDERS:
        prog = harness.engine_argv(tools, engine, "prog")
        empty = harness.engine_argv(tools, engine, "empty")
        commands.append(harness.Command(engine, prog, timed[engine]))
        commands.append(harness.Command(engine + " empty", empty, timed[engine]))
        commands.append(harness.Command(engine + " scaffold", prog, scaffold[engine]))
    samples = harness.time_commands(commands, args.repetitions, args.warmup, args.cpu)
    against_empty = [harness.Figures(e, samples[e], samples[e + " empty"]) for e in BUILDERS]
    against_scaffold = [harness.Figures(e, samples[e], samples[e + " scaffold"]) for e in BUILDERS]
    return against_empty, against_scaffold


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_engine_options(parser)
    parser.add_argument("--statements", type=int, default=50000)
    parser.add_argument("--chunk", type=int, default=1250,
                        help="statements per overlay / function (default 1250)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv)
    max_chunk = (MAX_CODE_WORDS - 5) // STATEMENT_WORDS
    if not 1 <= args.chunk <= max_chunk:
        parser.error("--chunk must be 1..%d (one overlay's code area)" % max_chunk)
    if args.statements < 1 or -(-args.statements // min(args.chunk, CHECK_CHUNK)) > 999:
        parser.error("--statements must be at least 1 and fit 999 overlays")
    return args


def main(argv):
    args = parse_args(argv)
    tools = harness.engine_tools(args, "expr_bench")

    statements = make_statements(args.statements, args.seed)
    parts = chunks(statements, args.chunk)
    work = args.keep or tempfile.mkdtemp(prefix="expr_bench.")
    try:
        timed = build_all(tools, work, "timed", parts)
        scaffold = build_all(tools, work, "scaffold", parts)
        if not args.no_check:
            checked = build_all(tools, work, "check", chunks(statements, CHECK_CHUNK))
            bad = check_outputs(tools, checked, statements)
            if bad:
                sys.exit("expr_bench: wrong results from " + ", ".join(bad))
        against_empty, against_scaffold = measure(tools, timed, scaffold, args)
    except (harness.CommandFailed, subprocess.CalledProcessError) as e:
        sys.exit("expr_bench: %s" % e)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    ops = OPS_PER_STATEMENT * len(statements)
    print("expr: %d statements of (a + b) * c - d > e with constants, in %d overlays / "
          "functions of up to %d" % (len(statements), len(parts), args.chunk))
    print(harness.peers_line(tools))
    if not args.no_check:
        print("results: every engine's %d comparisons checked before timing" % len(statements))
    print("timing: wall time of the whole process, median of %d runs after %d warm-up "
          "round(s), all programs interleaved" % (args.repetitions, args.warmup))
    print(OPS_DEFINITION)
    print("     %d ops in all; Mops/s = ops / (median - baseline)" % ops)
    print()
    print("baseline = the engine running an empty program; execution = median - baseline")
    print(harness.report(against_empty, work=ops))
    print()
    print("scaffold = the same %d calls of empty overlays / functions; "
          "statements = median - scaffold" % len(parts))
    print(harness.report(against_scaffold, work=ops, baseline_label="scaffold",
                         execution_label="statements", show_whole=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

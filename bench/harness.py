#!/usr/bin/env python3
"""Times whole processes, ours against peers, in one run.

Every command is started as a process of its own and timed from start to
exit (wall clock). The commands are run in rounds: each round runs every
command once, and each round starts one command later than the previous one,
so that no command always follows the same neighbour and slow phases of the
machine are spread over all of them. Warm-up rounds come first and are
discarded. The figure of a command is the median of its repetitions.

An engine may have a baseline: the same engine running an empty program. Its
start-up and tear-down are then taken off: execution = median - baseline,
and rates are computed from that. The first engine is ours; ratios are
peer / ours, so a ratio above 1 means ours is faster.

Used as a module by the benchmarks of bench/ (with the helpers that build
every engine's program and report stated targets), or alone:

  harness.py [-r N] [-w N] [--cpu N] NAME=COMMAND [NAME=COMMAND ...]
             [--baseline NAME=COMMAND ...]

COMMAND is split like a shell word list (no shell runs it).
Python 3 standard library only.
"""

import argparse
import fractions
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


class CommandFailed(RuntimeError):
    """A timed command exited with a status other than the expected one."""


class Command:
    """One process to time: argv run in cwd; it must exit with `status`."""

    def __init__(self, key, argv, cwd=None, status=0):
        self.key = key
        self.argv = list(argv)
        self.cwd = cwd
        self.status = status


def run_once(command):
    """Runs `command` once with its output discarded; returns seconds."""
    start = time.perf_counter_ns()
    proc = subprocess.run(command.argv, cwd=command.cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter_ns() - start
    if proc.returncode != command.status:
        raise CommandFailed("%s exited with %d (expected %d): %s\n%s" % (
            command.key, proc.returncode, command.status, shlex.join(command.argv),
            proc.stderr.decode(errors="replace")))
    return elapsed / 1e9


def time_commands(commands, repetitions=7, warmup=1, cpu=None):
    """Runs the commands interleaved; returns {key: [seconds, ...]}.

    Round r runs the commands starting at index r (mod the count), so each
    command takes every position in the round equally often over enough rounds.
    With `cpu`, every process runs on that CPU only.
    """
    if repetitions < 1 or warmup < 0:
        raise ValueError("need at least one repetition and no negative warm-up")
    samples = {c.key: [] for c in commands}
    if len(samples) != len(commands):
        raise ValueError("command keys must be unique")
    # Pinning this process pins the children it starts, without a hook in the
    # child that would itself be timed.
    saved = os.sched_getaffinity(0) if cpu is not None else None
    if cpu is not None:
        os.sched_setaffinity(0, {cpu})
    try:
        n = len(commands)
        for r in range(warmup + repetitions):
            for i in range(n):
                command = commands[(r + i) % n]
                seconds = run_once(command)
                if r >= warmup:
                    samples[command.key].append(seconds)
    finally:
        if saved is not None:
            os.sched_setaffinity(0, saved)
    return samples


class Engine:
    """One engine of a comparison: the program to time and, optionally, the
    same engine running an empty program (its start-up baseline)."""

    def __init__(self, name, argv, baseline_argv=None, cwd=None):
        self.name = name
        self.argv = list(argv)
        self.baseline_argv = list(baseline_argv) if baseline_argv else None
        self.cwd = cwd


class Figures:
    """Measured figures of one engine, in seconds."""

    def __init__(self, name, samples, baseline_samples):
        self.name = name
        self.samples = sorted(samples)
        self.median = statistics.median(samples)
        self.baseline_samples = sorted(baseline_samples) if baseline_samples else None
        self.baseline = statistics.median(baseline_samples) if baseline_samples else None

    @property
    def execution(self):
        """median - baseline, or None without a baseline or when not positive."""
        if self.baseline is None:
            return None
        value = self.median - self.baseline
        return value if value > 0 else None

    def spread(self):
        """(min, max) of the program's repetitions."""
        return self.samples[0], self.samples[-1]


def compare(engines, repetitions=7, warmup=1, cpu=None):
    """Times every engine's program and baseline in the same interleaved
    rounds; returns a Figures per engine, in the order given."""
    commands = []
    for e in engines:
        commands.append(Command(e.name, e.argv, e.cwd))
        if e.baseline_argv:
            commands.append(Command(e.name + " (baseline)", e.baseline_argv, e.cwd))
    samples = time_commands(commands, repetitions, warmup, cpu)
    return [Figures(e.name, samples[e.name],
                    samples.get(e.name + " (baseline)")) for e in engines]


def ratio(peer, ours):
    """peer / ours, or None when either figure is missing."""
    if peer is None or ours is None or ours <= 0:
        return None
    return peer / ours


def ms(seconds):
    return "-" if seconds is None else "%.2f ms" % (seconds * 1e3)


def x(value):
    return "-" if value is None else "%.2fx" % value


def format_table(header, rows):
    """Left-aligned first column, the others right-aligned."""
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = []
    for r in [header] + rows:
        cells = [str(r[0]).ljust(widths[0])]
        cells += [str(c).rjust(w) for c, w in zip(r[1:], widths[1:])]
        lines.append("  ".join(cells).rstrip())
    return "\n".join(lines)


def report(figures, work=None, work_unit="ops", baseline_label="baseline",
           execution_label="execution", show_whole=True):
    """The figures of every engine and the ratios of each peer to ours (the
    first). `work` is the number of work units the program performs; with a
    baseline it gives a rate per second of execution time. Without
    `show_whole` only the baseline and what lies above it are shown."""
    header = ["engine"]
    if show_whole:
        header += ["median", "min..max"]
    header += [baseline_label, baseline_label + " min..max", execution_label]
    if work:
        header.append("M%s/s" % work_unit)
    rows = []
    for f in figures:
        row = [f.name]
        if show_whole:
            lo, hi = f.spread()
            row += [ms(f.median), "%.2f..%.2f" % (lo * 1e3, hi * 1e3)]
        b = f.baseline_samples
        row += [ms(f.baseline), "%.2f..%.2f" % (b[0] * 1e3, b[-1] * 1e3) if b else "-",
                ms(f.execution)]
        if work:
            row.append("-" if f.execution is None else "%.2f" % (work / f.execution / 1e6))
        rows.append(row)
    out = [format_table(header, rows)]
    if len(figures) > 1:
        ours = figures[0]
        ratio_rows = []
        for f in figures[1:]:
            row = ["%s / %s" % (f.name, ours.name)]
            if show_whole:
                row.append(x(ratio(f.median, ours.median)))
            ratio_rows.append(row + [x(ratio(f.execution, ours.execution))])
        header = ["time ratio"] + (["whole process"] if show_whole else []) + [execution_label]
        out.append("")
        out.append(format_table(header, ratio_rows))
        out.append("(peer time / ours: above 1 means ours is faster)")
    return "\n".join(out)


# --- The engines' programs --------------------------------------------------
# A benchmark generates one program per engine and times it compiled: ours as
# an overlay assembled by kvoasm, Lua as stripped bytecode (string.dump) and
# Python as a .pyc compiled by the peer interpreter itself. Sources are kept
# out of the run folders: an overlay call looks its file up in the current
# folder, and the look-up reads the folder.

ENGINES = ("ours", "lua", "python")
# What each engine runs for its start-up baseline.
EMPTY_PROGRAM = {"ours": "  end\n", "lua": "", "python": ""}

LUA_DUMP = """local f = assert(loadfile(arg[1]))
local out = assert(io.open(arg[2], "wb"))
out:write(string.dump(f, true))
out:close()
"""


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def assemble(kvoasm, src, run, name, text):
    """Writes src/name.kvoasm and assembles it into run/NAME.KVO."""
    source = os.path.join(src, name.lower() + ".kvoasm")
    write(source, text)
    subprocess.run([kvoasm, source, "-o", os.path.join(run, name.upper() + ".KVO")], check=True)


def compile_lua(lua, src, run, name, text):
    """Writes src/name.lua and dumps its bytecode, stripped, into run/name.luac."""
    dumper = os.path.join(src, "dump.lua")
    if not os.path.exists(dumper):
        write(dumper, LUA_DUMP)
    source = os.path.join(src, name + ".lua")
    write(source, text)
    subprocess.run([lua, dumper, source, os.path.join(run, name + ".luac")], check=True)


def compile_python(python, src, run, name, text):
    """Writes src/name.py and compiles it into run/name.pyc."""
    source = os.path.join(src, name + ".py")
    write(source, text)
    # Compiled by the peer interpreter itself, so the .pyc matches its version.
    subprocess.run([python, "-c", "import py_compile, sys; "
                    "py_compile.compile(sys.argv[1], cfile=sys.argv[2], doraise=True)",
                    source, os.path.join(run, name + ".pyc")], check=True)


def engine_argv(tools, engine, program):
    """The command that runs `program` ("prog" or "empty") of an engine, from
    its run folder: ours MAIN.KVO / EMPTY.KVO, prog.luac, prog.pyc."""
    if engine == "ours":
        return [tools["tamrel"], "--headless", "MAIN.KVO" if program == "prog" else "EMPTY.KVO"]
    if engine == "lua":
        return [tools["lua"], program + ".luac"]
    return [tools["python"], program + ".pyc"]


def find_tool(name, who):
    path = shutil.which(name)
    if not path:
        sys.exit("%s: %s not found (scripts/setup installs it)" % (who, name))
    return path


def default_python(who):
    # The system interpreter: a version manager's shim on PATH would add its
    # own start-up to every run.
    if os.access("/usr/bin/python3", os.X_OK):
        return "/usr/bin/python3"
    return find_tool("python3", who)


def version(tool, flag):
    """The first two words the tool prints, e.g. Lua 5.4.4."""
    proc = subprocess.run([tool, flag], capture_output=True, text=True, check=False)
    text = (proc.stdout or proc.stderr).strip().split("\n")[0]
    return " ".join(text.split()[:2]) if text else tool


def add_engine_options(parser):
    """The options of the benchmarks that run ours against Lua and Python."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--bin", default=os.path.join(root, "build", "bin"),
                        help="folder holding tamrel and kvoasm (default build/bin)")
    parser.add_argument("--lua", default=None, help="the Lua 5.4 interpreter (default lua5.4)")
    parser.add_argument("--python", default=None,
                        help="the Python 3 interpreter (default /usr/bin/python3)")
    parser.add_argument("--keep", default=None, metavar="DIR",
                        help="generate into DIR and keep it (default: a temporary folder)")
    parser.add_argument("--no-check", action="store_true",
                        help="skip the run that checks every engine's results")


def engine_tools(args, who):
    """{tamrel, kvoasm, lua, python}: the programs the options name; exits
    when ours are not built."""
    tools = {
        "tamrel": os.path.abspath(os.path.join(args.bin, "tamrel")),
        "kvoasm": os.path.abspath(os.path.join(args.bin, "kvoasm")),
        "lua": args.lua or find_tool("lua5.4", who),
        "python": args.python or default_python(who),
    }
    for t in ("tamrel", "kvoasm"):
        if not os.access(tools[t], os.X_OK):
            sys.exit("%s: %s not found (build first: scripts/build)" % (who, tools[t]))
    return tools


def peers_line(tools):
    return "peers: %s, %s" % (version(tools["lua"], "-v"), version(tools["python"], "--version"))


# --- Stated targets ---------------------------------------------------------

class Target:
    """A goal for ours against one peer, on execution time: ours takes at most
    `factor` times the peer's time, or less than it when `strict` (factor 1
    and strict: faster than the peer)."""

    def __init__(self, text, peer, factor=1.0, strict=True):
        self.text = text
        self.peer = peer
        self.factor = factor
        self.strict = strict

    def met(self, ours, peer):
        """True or False, or None when a figure is missing."""
        times = ratio(ours, peer)
        if times is None:
            return None
        return times < self.factor if self.strict else times <= self.factor


def report_targets(figures, targets):
    """One row per target: our execution time as a multiple of the peer's,
    the bound, and whether it is met."""
    by_name = {f.name: f for f in figures}
    ours = figures[0]
    rows = []
    for t in targets:
        peer = by_name[t.peer]
        verdict = t.met(ours.execution, peer.execution)
        rows.append([t.text, x(ratio(ours.execution, peer.execution)),
                     ("below " if t.strict else "at most ") + x(t.factor),
                     {True: "met", False: "NOT met", None: "-"}[verdict]])
    header = ["target", "ours / peer", "needs", "result"]
    return "\n".join([format_table(header, rows),
                      "(ours time / peer time, on execution: below 1 means ours is faster)"])


# --- Benchmarks of one program per engine ----------------------------------

def build_programs(tools, work, sources):
    """Builds every engine's program from {engine: source text}, and its empty
    program, under work/; returns {engine: run folder}."""
    runs = {}
    for engine in ENGINES:
        src = os.path.join(work, "src", engine)
        run = os.path.join(work, "run", engine)
        os.makedirs(src, exist_ok=True)
        os.makedirs(run, exist_ok=True)
        for name, text in (("prog", sources[engine]), ("empty", EMPTY_PROGRAM[engine])):
            if engine == "ours":
                assemble(tools["kvoasm"], src, run, "main" if name == "prog" else name, text)
            elif engine == "lua":
                compile_lua(tools["lua"], src, run, name, text)
            else:
                compile_python(tools["python"], src, run, name, text)
        runs[engine] = run
    return runs


def printed_number(text):
    """The one number a program printed, exactly, or None."""
    try:
        return fractions.Fraction(text.strip())
    except (ValueError, ZeroDivisionError):
        return None


def check_printed(tools, runs, want):
    """Runs every engine's program once; each must print the number `want`
    and nothing else. Returns the engines that did not."""
    bad = []
    for engine, run in runs.items():
        argv = engine_argv(tools, engine, "prog")
        if engine == "ours":
            argv.insert(2, "--echo")
        proc = subprocess.run(argv, cwd=run, stdin=subprocess.DEVNULL,
                              capture_output=True, check=False)
        got = proc.stdout.decode("latin-1")
        if proc.returncode != 0 or printed_number(got) != want:
            bad.append("%s (status %d, printed %r)" % (engine, proc.returncode, got.strip()[:40]))
    return bad


def run_program_bench(who, args, sources, want, title, definition, ops, targets):
    """Builds, checks and times one program per engine and prints the figures
    against each engine's empty program, the ratios and the targets. `want`
    is the number every program prints at its end; `ops` the work units of
    one run. Returns the exit status."""
    tools = engine_tools(args, who)
    work = args.keep or tempfile.mkdtemp(prefix=who + ".")
    try:
        runs = build_programs(tools, work, sources)
        if not args.no_check:
            bad = check_printed(tools, runs, want)
            if bad:
                sys.exit("%s: wrong results from %s" % (who, ", ".join(bad)))
        engines = [Engine(e, engine_argv(tools, e, "prog"), engine_argv(tools, e, "empty"), runs[e])
                   for e in ENGINES]
        figures = compare(engines, args.repetitions, args.warmup, args.cpu)
    except (CommandFailed, subprocess.CalledProcessError) as e:
        sys.exit("%s: %s" % (who, e))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    print(title)
    print(peers_line(tools))
    if not args.no_check:
        print("results: every engine printed %s at its end, checked before timing" % want)
    print("timing: wall time of the whole process, median of %d runs after %d warm-up "
          "round(s), all programs interleaved" % (args.repetitions, args.warmup))
    print(definition)
    print("     %d ops in all; Mops/s = ops / (median - baseline)" % ops)
    print()
    print("baseline = the engine running an empty program; execution = median - baseline")
    print(report(figures, work=ops))
    print()
    print(report_targets(figures, targets))
    return 0


def parse_named(text):
    name, sep, command = text.partition("=")
    if not sep or not name or not command.strip():
        raise argparse.ArgumentTypeError("expected NAME=COMMAND, got %r" % text)
    return name, shlex.split(command)


def add_timing_options(parser):
    """The options every benchmark shares."""
    parser.add_argument("-r", "--repetitions", type=int, default=7,
                        help="timed runs of each command (default 7)")
    parser.add_argument("-w", "--warmup", type=int, default=1,
                        help="discarded rounds before them (default 1)")
    parser.add_argument("--cpu", type=int, default=None,
                        help="pin every timed process to this CPU")


def add_table_options(parser):
    """The options of the benchmarks that run tamrel over a generated table."""
    parser.add_argument("--bin", default=os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build", "bin"),
        help="folder holding tamrel and kvoasm (default build/bin)")
    parser.add_argument("--records", type=int, default=1000000,
                        help="records in the table (default 1000000)")
    parser.add_argument("--keep", default=None, metavar="DIR",
                        help="generate into DIR and keep it (default: a temporary folder)")
    parser.add_argument("--no-check", action="store_true",
                        help="skip the run that checks every command's result")


def parse_table_options(parser, argv, fewest):
    """Parses argv with the options of add_table_options and others; the
    table must hold fewest..9999999 records."""
    args = parser.parse_args(argv)
    if not fewest <= args.records <= 9999999:
        parser.error("--records must be %d..9999999" % fewest)
    return args


def main(argv):
    parser = argparse.ArgumentParser(description="Times whole processes; the first is ours.")
    add_timing_options(parser)
    parser.add_argument("engines", nargs="+", type=parse_named, metavar="NAME=COMMAND")
    parser.add_argument("--baseline", action="append", type=parse_named, default=[],
                        metavar="NAME=COMMAND", help="an empty program of engine NAME")
    args = parser.parse_args(argv)
    baselines = dict(args.baseline)
    names = [n for n, _ in args.engines]
    if len(set(names)) != len(names):
        parser.error("engine names must be unique")
    unknown = set(baselines) - set(names)
    if unknown:
        parser.error("baseline of an unknown engine: %s" % ", ".join(sorted(unknown)))
    engines = [Engine(n, c, baselines.get(n)) for n, c in args.engines]
    try:
        figures = compare(engines, args.repetitions, args.warmup, args.cpu)
    except CommandFailed as e:
        print("harness: %s" % e, file=sys.stderr)
        return 1
    print("%d runs of each command after %d warm-up round(s), interleaved; wall time" %
          (args.repetitions, args.warmup))
    print(report(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Table benchmark: COUNT FOR, SUM and LOCATE FOR over a table of
1,000,000 records, ours against shapelib's DBF reader and dbview.

The table (dbf_gen.py, deterministic) has the fields NAME C20, AMOUNT N10.2,
BORN D and ACTIVE L, 40 bytes a record, no record deleted. What every
engine does, as a whole process started from the table's folder:

  ours COUNT   USE big; COUNT FOR AMOUNT > 50000 TO N; ? N
               TEXT "big" FNDBF USE USEDONE
               REF $N TARGETS 1 SCOPE 0 FOR { VAR AMOUNT NUM 50000 NGT } COUNT
  ours SUM     USE big; SUM AMOUNT TO S; ? S
               BLOCK { VAR AMOUNT } EXPRLIST 1 REF $S TARGETS 1 SCOPE 0 SUM
  ours LOCATE  USE big; LOCATE FOR NAME = "CUST0999990"; ? RECNO()
               SCOPE 0 FOR { VAR NAME STR "CUST0999990" SEQ } LOCATE
  shapelib     a small C program (shp_reader.c, compiled at run time against
               libshp) that opens the table with DBFOpen and reads AMOUNT of
               every record with DBFReadDoubleAttribute to count or sum it,
               or NAME with DBFReadStringAttribute until it matches
  dbview       dbview -b BIG.DBF: the whole table dumped as text, one line a
               record (its output discarded)

Why this is a fair comparison:
- Same file, same work. Every engine reads the same bytes from the page
  cache (a warm-up round comes first). The COUNT, SUM and LOCATE programs
  of ours and of shapelib read one field of every record (LOCATE: of every
  record up to the one it finds, 10 before the end) and print one number;
  dbview reads and formats every field of every record, which is more work
  than a count: it is the bound that a count should stay within.
- Checked. Before timing every command runs once: ours (through --echo) and
  shapelib must print the count, sum and record number that the generator
  computed; dbview must print one line per record.
- Start-up taken off. Every command also runs in a folder whose BIG.DBF has
  the same structure and no record (its baseline): execution = median -
  baseline is the time spent on the records, and records per second are
  computed from it.
- Compiled beforehand: our overlays (kvoasm), the shapelib reader (cc -O2).

Peers that are not installed are left out with a note (scripts/setup
installs dbview and libshp-dev).
"""

import argparse
import fractions
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dbf_gen  # noqa: E402
import harness  # noqa: E402

WHO = "table_bench"
TABLE = "BIG.DBF"
THRESHOLD = 50000  # AMOUNT above this is counted
TASKS = ("count", "sum", "locate")
TASK_TITLE = {
    "count": "COUNT FOR AMOUNT > %d TO N" % THRESHOLD,
    "sum": "SUM AMOUNT TO S",
    "locate": "LOCATE FOR NAME = <the record 10 before the end>",
}


def needle(records):
    """The record number LOCATE looks for: 10 before the end."""
    return max(1, records - 10)


def ours_source(task, records):
    lines = [".symbol N", ".symbol S", ".symbol NAME", ".symbol AMOUNT",
             "  TEXT \"MAIN\" PROGNAME",
             "  TEXT \"big\" FNDBF USE USEDONE"]
    if task == "count":
        lines += ["  REF $N TARGETS 1 SCOPE 0 FOR { VAR AMOUNT NUM %d NGT } COUNT" % THRESHOLD,
                  "  VAR N OUT"]
    elif task == "sum":
        lines += ["  BLOCK { VAR AMOUNT } EXPRLIST 1 REF $S TARGETS 1 SCOPE 0 SUM",
                  "  VAR S OUT"]
    else:
        name = dbf_gen.record_name(needle(records))
        lines += ["  SCOPE 0 FOR { VAR NAME STR \"%s\" SEQ } LOCATE" % name,
                  "  INT 0 CALL 85 OUT"]
    return "\n".join(lines + ["  end"]) + "\n"


def expected(task, stats):
    """The number the task's program must print."""
    if task == "count":
        return fractions.Fraction(stats.above)
    if task == "sum":
        return fractions.Fraction(stats.sum_cents, 100)
    return fractions.Fraction(needle(stats.count))


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_table_options(parser)
    parser.add_argument("--dbview", default=None, help="the dbview program (default on PATH)")
    parser.add_argument("--cc", default=None, help="the C compiler for the shapelib reader "
                        "(default cc)")
    return harness.parse_table_options(parser, argv, 11)


# --- The engines -------------------------------------------------------------

class Peer:
    """A peer program, or the reason it is left out."""

    def __init__(self, name, path=None, missing=None, version=""):
        self.name = name
        self.path = path
        self.missing = missing
        self.version = version


def find_dbview(args):
    path = args.dbview or shutil.which("dbview")
    if not path or not os.access(path, os.X_OK):
        return Peer("dbview", missing="dbview is not installed (Debian package dbview)")
    return Peer("dbview", path, version=harness.version(path, "-v"))


def build_shp_reader(args, work):
    """Compiles shp_reader.c against shapelib into work/bin."""
    cc = args.cc or shutil.which("cc") or shutil.which("gcc")
    if not cc:
        return Peer("shapelib", missing="no C compiler to build the shapelib reader")
    out = os.path.join(work, "bin", "shp_reader")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    proc = subprocess.run([cc, "-O2", "-o", out, os.path.join(HERE, "shp_reader.c"), "-lshp"],
                          capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        first = (proc.stderr.strip().splitlines() or ["?"])[0]
        return Peer("shapelib", missing="the shapelib reader does not build (Debian package "
                    "libshp-dev): %s" % first)
    version = "?"
    if shutil.which("pkg-config"):
        version = subprocess.run(["pkg-config", "--modversion", "shapelib"], capture_output=True,
                                 text=True, check=False).stdout.strip() or version
    return Peer("shapelib", out, version="shapelib " + version)


def shp_argv(reader, task, records):
    if task == "count":
        return [reader, "count", TABLE, "AMOUNT", str(THRESHOLD)]
    if task == "sum":
        return [reader, "sum", TABLE, "AMOUNT"]
    return [reader, "locate", TABLE, "NAME", dbf_gen.record_name(needle(records))]


class Setup:
    """The run folders, the tools and every command to time."""

    def __init__(self, args, work):
        self.full = os.path.join(work, "run", "full")
        self.empty = os.path.join(work, "run", "empty")
        for d in (self.full, self.empty):
            os.makedirs(d, exist_ok=True)
        self.stats = dbf_gen.write_table(os.path.join(self.full, TABLE), args.records)
        dbf_gen.write_table(os.path.join(self.empty, TABLE), 0)
        self.tamrel = os.path.abspath(os.path.join(args.bin, "tamrel"))
        kvoasm = os.path.abspath(os.path.join(args.bin, "kvoasm"))
        for tool in (self.tamrel, kvoasm):
            if not os.access(tool, os.X_OK):
                sys.exit("%s: %s not found (build first: scripts/build)" % (WHO, tool))
        src = os.path.join(work, "src")
        os.makedirs(src, exist_ok=True)
        for task in TASKS:
            text = ours_source(task, args.records)
            for run in (self.full, self.empty):
                harness.assemble(kvoasm, src, run, task, text)
        self.dbview = find_dbview(args)
        self.shapelib = build_shp_reader(args, work)

    def peers(self):
        return [p for p in (self.shapelib, self.dbview) if not p.missing]

    def engines(self, records):
        """{key: harness.Engine}: ours and shapelib per task, dbview once."""
        out = {}
        for task in TASKS:
            argv = [self.tamrel, "--headless", task.upper() + ".KVO"]
            out["ours " + task] = harness.Engine("ours", argv, argv, self.full)
            if not self.shapelib.missing:
                argv = shp_argv(self.shapelib.path, task, records)
                out["shapelib " + task] = harness.Engine("shapelib", argv, argv, self.full)
        if not self.dbview.missing:
            argv = [self.dbview.path, "-b", TABLE]
            out["dbview"] = harness.Engine("dbview dump", argv, argv, self.full)
        return out


def with_empty_baseline(engines, setup):
    """The commands to time: each engine's command in the folder of the full
    table, and the same command, as its baseline, in the folder of the
    empty one (harness.compare would run both in one folder)."""
    commands = []
    for key, e in engines.items():
        commands.append(harness.Command(key, e.argv, setup.full))
        commands.append(harness.Command(key + " (baseline)", e.baseline_argv, setup.empty))
    return commands


# --- Checks --------------------------------------------------------------------

def printed(argv, cwd):
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False)
    return proc.returncode, proc.stdout.decode("latin-1")


def check_results(setup, engines, records):
    """Runs every command once on the full table; returns what went wrong."""
    bad = []
    for key, e in engines.items():
        argv = list(e.argv)
        if key.startswith("ours"):
            argv.insert(2, "--echo")
        status, text = printed(argv, setup.full)
        if key == "dbview":
            lines = text.count("\n")
            if status != 0 or lines != records:
                bad.append("dbview (status %d, %d lines for %d records)" % (status, lines,
                                                                             records))
            continue
        task = key.split()[-1]
        want = expected(task, setup.stats)
        got = harness.printed_number(text)
        if status != 0 or got is None or abs(got - want) > fractions.Fraction(1, 100):
            bad.append("%s (status %d, printed %r, want %s)" % (
                key, status, text.strip()[:60], float(want)))
    return bad


# --- Report ----------------------------------------------------------------------

def target_rows(count_figures):
    """The stated target: ours COUNT FOR within dbview's dump of the table,
    on execution and on the whole process."""
    by_name = {f.name: f for f in count_figures}
    ours, peer = count_figures[0], by_name.get("dbview dump")
    rows = []
    for label, a, b in (("execution", ours.execution, peer and peer.execution),
                        ("whole process", ours.median, peer and peer.median)):
        times = harness.ratio(a, b)
        verdict = "-" if times is None else ("met" if times <= 1.0 else "NOT met")
        rows.append(["COUNT FOR no longer than dbview's dump (%s)" % label, harness.x(times),
                     "at most 1.00x", verdict])
    return "\n".join([harness.format_table(["target", "ours / peer", "needs", "result"], rows),
                      "(ours time / peer time: below 1 means ours is faster)"])


def report(setup, engines, samples, args):
    print("table: %d records of NAME C20, AMOUNT N10.2, BORN D, ACTIVE L (%d bytes each), "
          "%d with AMOUNT above %d" % (args.records, dbf_gen.RECORD_LENGTH, setup.stats.above,
                                       THRESHOLD))
    print("peers: %s" % (", ".join(p.version for p in setup.peers()) or "none"))
    for p in (setup.shapelib, setup.dbview):
        if p.missing:
            print("left out: %s" % p.missing)
    if not args.no_check:
        print("results: every command printed the expected count, sum, record number (dbview: "
              "one line per record), checked before timing")
    print("timing: wall time of the whole process, median of %d runs after %d warm-up "
          "round(s), all commands interleaved" % (args.repetitions, args.warmup))
    print("baseline = the same command on a table of the same structure and no record; "
          "execution = median - baseline")
    count_figures = None
    for task in TASKS:
        keys = ["ours " + task] + (["shapelib " + task] if "shapelib " + task in engines else [])
        keys += ["dbview"] if "dbview" in engines else []
        figures = [harness.Figures(engines[k].name, samples[k], samples[k + " (baseline)"])
                   for k in keys]
        print()
        print("== %s" % TASK_TITLE[task])
        print(harness.report(figures, work=args.records, work_unit="records"))
        if task == "count":
            count_figures = figures
    print()
    print(target_rows(count_figures))


def main(argv):
    args = parse_args(argv)
    work = args.keep or tempfile.mkdtemp(prefix=WHO + ".")
    try:
        setup = Setup(args, work)
        engines = setup.engines(args.records)
        if not args.no_check:
            bad = check_results(setup, engines, args.records)
            if bad:
                sys.exit("%s: wrong results from %s" % (WHO, "; ".join(bad)))
        samples = harness.time_commands(with_empty_baseline(engines, setup), args.repetitions,
                                        args.warmup, args.cpu)
    except (harness.CommandFailed, subprocess.CalledProcessError) as e:
        sys.exit("%s: %s" % (WHO, e))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    report(setup, engines, samples, args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Index benchmark: INDEX ON a C(20) key of 1,000,000 records against GNU
sort of the same keys, and SEEK against a linear LOCATE.

The table (written here, deterministic) has the fields NAME C20 and AMOUNT
N10.2, 31 bytes a record. Record i holds the name CUST and 10000000 + p(i),
where p is a fixed random permutation of 1..N: every name is distinct and
the names are in no order in the file. What is timed, each as a whole
process started from the table's folder:

  ours INDEX ON  USE big; INDEX ON NAME TO bignm
                 TEXT "big" FNDBF USE USEDONE
                 TEXT "bignm" FNNDX TEXT "NAME" TEXT1 INDEXON
  GNU sort       LC_ALL=C sort -o sorted.txt keys.txt, keys.txt holding the
                 same N names, 20 bytes each as in the table, one a line, in
                 record order; also with --parallel=1 (one thread, as ours)
  ours SEEK      USE big INDEX seekix, then 100,000 times: x = MOD(x * 48271,
                 2147483647); SEEK "CUST" + STR(MOD(x, N) + 10000001, 8);
                 count FOUND(); ? the count
  ours LOCATE    USE big, then 100 times with the same keys: LOCATE FOR
                 NAME = the key; count FOUND(); ? the count

Why this is a fair comparison:
- Same keys, same work. INDEX ON reads the table and writes an index file
  of all N keys in order; sort reads the N keys and writes them in order.
  Both read from the page cache (a warm-up round comes first) and write a
  file of about the same size.
- Checked. Before timing, every command runs once: INDEX ON must leave the
  table on the record of the lowest name, and sort's first line must be that
  name; SEEK must find all 100,000 keys and LOCATE all 100.
- Start-up taken off. Each engine's empty run is its baseline (ours: an
  overlay that only ends; sort: an empty input): execution = median -
  baseline. SEEK and LOCATE run the same key computation per lookup, so the
  ratio of their times per lookup is the ratio of a search in the index to
  a scan of the table.
- Compiled beforehand: our overlays (kvoasm). The index the SEEK program
  opens is built once before timing (seekix.ndx), apart from the one INDEX
  ON rewrites in every run.

Targets: INDEX ON no slower than sort (whole process and execution); one
SEEK at least 1,000 times faster than one LOCATE.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402

WHO = "index_bench"
TABLE = "BIG.DBF"
SEEKS = 100000
LOCATES = 100
FIELDS = (("NAME", "C", 20, 0), ("AMOUNT", "N", 10, 2))
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)
HEADER_LENGTH = 32 + 32 * len(FIELDS) + 1
SEED = 20241222


def name_of(value):
    """The NAME of the record holding permutation value `value` (1..N)."""
    return "CUST%d" % (10000000 + value)


def write_table(path, count):
    """Writes the table; returns the names in record order."""
    values = list(range(1, count + 1))
    random.Random(SEED).shuffle(values)
    names = [name_of(v) for v in values]
    head = bytearray(struct.pack("<B3BIHH20x", 0x03, 124, 12, 22, count, HEADER_LENGTH,
                                 RECORD_LENGTH))
    for name, kind, width, decimals in FIELDS:
        head += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), width,
                            decimals)
    head += b"\r"
    with open(path, "wb") as f:
        f.write(head)
        chunk = []
        for i, name in enumerate(names):
            chunk.append(b" %-20s%10s" % (name.encode("ascii"), b"%d.%02d" % (i % 99991, i % 100)))
            if len(chunk) == 8192:
                f.write(b"".join(chunk))
                chunk.clear()
        f.write(b"".join(chunk))
    return names


def write_keys(path, names):
    with open(path, "w", encoding="ascii") as f:
        for name in names:
            f.write("%-20s\n" % name)


# --- Our programs ---------------------------------------------------------------

SYMBOLS = [".symbol X", ".symbol I", ".symbol F", ".symbol K", ".symbol NAME"]


def next_key(records):
    """Statements: x = MOD(x * 48271, 2147483647); the key of x on the stack."""
    return ["  REF $X VAR X NUM 48271 MUL NUM 2147483647 MOD MODE 1 STORE",
            "  TEXT \"CUST\" VAR X NUM %d MOD NUM 10000001 ADD INT 8 INT 2 CALL 3 CONCAT"
            % records]


def counted_loop(times, body):
    """body run `times` times; F counts the bodies after which FOUND() held."""
    return (["  REF $X NUM 12345 MODE 1 STORE",
             "  REF $I INT 0 MODE 1 STORE",
             "  REF $F INT 0 MODE 1 STORE",
             "loop:",
             "  INT @done VAR I NUM %d NLT JMPF" % times]
            + body
            + ["  INT @skip CALL 78 JMPF",
               "  REF $F VAR F INT 1 ADD MODE 1 STORE",
               "skip:",
               "  REF $I VAR I INT 1 ADD MODE 1 STORE",
               "  INT @loop JMP",
               "done:",
               "  VAR F OUT"])


def ours_source(task, records):
    lines = SYMBOLS + ["  TEXT \"MAIN\" PROGNAME", "  TEXT \"big\" FNDBF USE USEDONE"]
    if task in ("index", "mkseek", "indexcheck"):
        target = "seekix" if task == "mkseek" else "bignm"
        lines += ["  TEXT \"%s\" FNNDX TEXT \"NAME\" TEXT1 INDEXON" % target]
        if task == "indexcheck":
            lines += ["  INT 0 CALL 85 OUT"]  # RECNO() of the lowest name
    elif task == "seek":
        lines += ["  TEXT \"seekix\" FNNDX SETINDEX USEDONE"]
        keyed = next_key(records)
        lines += counted_loop(SEEKS, [keyed[0], keyed[1] + " FIND"])
    elif task == "locate":
        keyed = next_key(records)
        lines += counted_loop(LOCATES, [keyed[0], "  REF $K" + keyed[1][1:] + " MODE 1 STORE",
                                        "  SCOPE 0 FOR { VAR NAME VAR K SEQ } LOCATE"])
    return "\n".join(lines + ["  end"]) + "\n"


# --- Set-up ---------------------------------------------------------------------------

def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_table_options(parser)
    parser.add_argument("--sort", default=None, help="GNU sort (default sort on PATH)")
    return harness.parse_table_options(parser, argv, LOCATES)


class Setup:
    def __init__(self, args, work):
        self.run = os.path.join(work, "run")
        self.empty = os.path.join(work, "empty")
        for d in (self.run, self.empty):
            os.makedirs(d, exist_ok=True)
        self.names = write_table(os.path.join(self.run, TABLE), args.records)
        write_keys(os.path.join(self.run, "keys.txt"), self.names)
        open(os.path.join(self.empty, "keys.txt"), "w").close()
        self.tamrel = os.path.abspath(os.path.join(args.bin, "tamrel"))
        kvoasm = os.path.abspath(os.path.join(args.bin, "kvoasm"))
        for tool in (self.tamrel, kvoasm):
            if not os.access(tool, os.X_OK):
                sys.exit("%s: %s not found (build first: scripts/build)" % (WHO, tool))
        self.sort = args.sort or shutil.which("sort")
        if not self.sort:
            sys.exit("%s: GNU sort not found" % WHO)
        src = os.path.join(work, "src")
        os.makedirs(src, exist_ok=True)
        for task in ("index", "mkseek", "indexcheck", "seek", "locate"):
            harness.assemble(kvoasm, src, self.run, task, ours_source(task, args.records))
        harness.assemble(kvoasm, src, self.empty, "empty", "  end\n")
        proc = subprocess.run([self.sort, "--version"], capture_output=True, text=True,
                              check=False)
        self.sort_version = (proc.stdout.splitlines() or [self.sort])[0]

    def ours(self, task):
        return [self.tamrel, "--headless", task.upper() + ".KVO"]

    def sort_argv(self, parallel_one):
        argv = ["env", "LC_ALL=C", self.sort]
        if parallel_one:
            argv.append("--parallel=1")
        return argv + ["-o", "sorted.txt", "keys.txt"]

    def commands(self):
        """{key: (argv, cwd)}: the timed commands and their baselines."""
        empty_ours = self.ours("empty")
        out = {}
        for task in ("index", "seek", "locate"):
            out["ours " + task] = (self.ours(task), self.run)
        out["ours (baseline)"] = (empty_ours, self.empty)
        out["sort"] = (self.sort_argv(False), self.run)
        out["sort (baseline)"] = (self.sort_argv(False), self.empty)
        out["sort -1"] = (self.sort_argv(True), self.run)
        out["sort -1 (baseline)"] = (self.sort_argv(True), self.empty)
        return out


def printed(argv, cwd):
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False)
    return proc.returncode, proc.stdout.decode("latin-1").strip(), \
        proc.stderr.decode("latin-1").strip()


def prepare_and_check(setup, records, check):
    """Builds the SEEK program's index and, unless told not to, checks every
    command's result; returns what went wrong."""
    bad = []
    status, text, err = printed(setup.ours("mkseek"), setup.run)
    if status != 0:
        return ["INDEX ON for the SEEK index (status %d): %s %s" % (status, text, err)]
    if not check:
        return bad
    lowest = min(range(records), key=lambda i: setup.names[i]) + 1
    argv = setup.ours("indexcheck")
    argv.insert(2, "--echo")
    status, text, err = printed(argv, setup.run)
    if status != 0 or harness.printed_number(text) != lowest:
        bad.append("INDEX ON (status %d, printed %r, want record %d) %s" % (status, text[:60],
                                                                           lowest, err[:200]))
    for parallel_one in (False, True):
        status, _, err = printed(setup.sort_argv(parallel_one), setup.run)
        with open(os.path.join(setup.run, "sorted.txt"), encoding="ascii") as f:
            first = f.readline().rstrip("\n")
        if status != 0 or first.rstrip() != setup.names[lowest - 1]:
            bad.append("sort (status %d, first line %r) %s" % (status, first, err[:200]))
    for task, want in (("seek", SEEKS), ("locate", LOCATES)):
        argv = setup.ours(task)
        argv.insert(2, "--echo")
        status, text, err = printed(argv, setup.run)
        if status != 0 or harness.printed_number(text) != want:
            bad.append("%s (status %d, printed %r, want %d) %s" % (task.upper(), status,
                                                                  text[:60], want, err[:200]))
    return bad


# --- Report ---------------------------------------------------------------------------

def verdict(ok):
    return {True: "met", False: "NOT met", None: "-"}[ok]


def report(setup, samples, args):
    def fig(key, name, baseline_key):
        return harness.Figures(name, samples[key], samples[baseline_key])

    print("table: %d records of NAME C20 (distinct, in no order), AMOUNT N10.2 (%d bytes each)"
          % (args.records, RECORD_LENGTH))
    print("peer: %s" % setup.sort_version)
    if not args.no_check:
        print("results: INDEX ON's first record and sort's first line are the lowest name; "
              "SEEK found %d of %d keys, LOCATE %d of %d (checked before timing)"
              % (SEEKS, SEEKS, LOCATES, LOCATES))
    print("timing: wall time of the whole process, median of %d runs after %d warm-up "
          "round(s), all commands interleaved" % (args.repetitions, args.warmup))
    print("baseline = the same engine's empty run (ours: an overlay that only ends; sort: an "
          "empty input); execution = median - baseline")

    ours_index = fig("ours index", "ours INDEX ON", "ours (baseline)")
    sort_all = fig("sort", "sort", "sort (baseline)")
    sort_one = fig("sort -1", "sort --parallel=1", "sort -1 (baseline)")
    print()
    print("== INDEX ON NAME (C20) of %d records against LC_ALL=C sort of the same keys"
          % args.records)
    print(harness.report([ours_index, sort_all, sort_one], work=args.records,
                         work_unit="keys"))

    seek = fig("ours seek", "ours SEEK x%d" % SEEKS, "ours (baseline)")
    locate = fig("ours locate", "ours LOCATE x%d" % LOCATES, "ours (baseline)")
    print()
    print("== %d SEEKs in the index against %d LOCATEs (linear scans) on %d records"
          % (SEEKS, LOCATES, args.records))
    print(harness.report([seek], show_whole=True))
    print(harness.report([locate], show_whole=True))
    per_seek = seek.execution / SEEKS if seek.execution else None
    per_locate = locate.execution / LOCATES if locate.execution else None
    lookup_ratio = harness.ratio(per_locate, per_seek)
    print("per lookup: SEEK %s, LOCATE %s, LOCATE / SEEK %s" % (
        "-" if per_seek is None else "%.2f us" % (per_seek * 1e6),
        "-" if per_locate is None else "%.2f ms" % (per_locate * 1e3),
        "-" if lookup_ratio is None else "%.0fx" % lookup_ratio))

    rows = []
    for label, a, b in (("INDEX ON no slower than sort (whole process)", ours_index.median,
                         sort_all.median),
                        ("INDEX ON no slower than sort (execution)", ours_index.execution,
                         sort_all.execution),
                        ("INDEX ON no slower than sort --parallel=1 (execution)",
                         ours_index.execution, sort_one.execution)):
        times = harness.ratio(a, b)
        rows.append([label, harness.x(times), "at most 1.00x",
                     verdict(None if times is None else times <= 1.0)])
    rows.append(["one SEEK at least 1000x faster than one LOCATE",
                 "-" if lookup_ratio is None else "%.0fx" % lookup_ratio, "at least 1000x",
                 verdict(None if lookup_ratio is None else lookup_ratio >= 1000)])
    print()
    print(harness.format_table(["target", "figure", "needs", "result"], rows))
    print("(INDEX ON rows: ours time / peer time, below 1 means ours is faster; "
          "SEEK row: LOCATE time / SEEK time per lookup)")


def main(argv):
    args = parse_args(argv)
    work = args.keep or tempfile.mkdtemp(prefix=WHO + ".")
    try:
        setup = Setup(args, work)
        bad = prepare_and_check(setup, args.records, not args.no_check)
        if bad:
            sys.exit("%s: wrong results from %s" % (WHO, "; ".join(bad)))
        commands = [harness.Command(key, argv, cwd)
                    for key, (argv, cwd) in setup.commands().items()]
        samples = harness.time_commands(commands, args.repetitions, args.warmup, args.cpu)
    except (harness.CommandFailed, subprocess.CalledProcessError) as e:
        sys.exit("%s: %s" % (WHO, e))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    report(setup, samples, args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

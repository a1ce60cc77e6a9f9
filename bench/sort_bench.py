#!/usr/bin/env python3
"""SORT benchmark: SORT of a table of 1,000,000 records on a C(20) key,
ours against GNU sort of the same keys as text.

The table is the one of dbf_gen.py (NAME C20, AMOUNT N10.2, BORN D,
ACTIVE L, 40 bytes a record) with the names put out of order: record i gets
the name of record p(i), p a fixed permutation, so every key is distinct
and the order to find is known. What every engine does, as a whole process
started from the table's folder:

  ours        USE big; SORT ON NAME TO sorted
              TEXT "big" FNDBF USE USEDONE
              TEXT "sorted" FNDBF REF $NAME TARGETS 1 SORT
  sort        LC_ALL=C sort -o SORTED.TXT KEYS.TXT: the 1,000,000 names,
              one a line as the table stores them (20 characters)
  sort -j1    the same with --parallel=1 (one thread, as ours)

Why this is a fair comparison:
- Same keys, same order. Ours reads the table, sorts on the key and writes
  a new table of whole records in key order (more bytes than the peer's
  lines); sort reads the key lines and writes them sorted. Both compare
  bytes (our character keys ignore case, and the names have no lower-case
  letters, so the orders agree).
- Checked. Before timing every command runs once: the sorted table must
  hold every record, names in ascending order, each with its own fields;
  sort's output must be the keys in order.
- Start-up taken off. Every command also runs in a folder whose table (and
  key file) has no record: execution = median - baseline.

The stated target: ours within 2x of sort (default threads), whole process.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dbf_gen  # noqa: E402
import harness  # noqa: E402

WHO = "sort_bench"
TABLE = "BIG.DBF"
KEYS = "KEYS.TXT"
NAME_WIDTH = 20
TARGET = 2.0  # ours at most this many times sort's time

OURS = """.symbol NAME
  TEXT "MAIN" PROGNAME
  TEXT "big" FNDBF USE USEDONE
  TEXT "sorted" FNDBF REF $NAME TARGETS 1 SORT
  end
"""


def permutation(count):
    """p(i) for i in 1..count: a fixed bijection of 1..count."""
    step = 7919
    while count > 1 and _gcd(step, count) != 1:
        step += 2
    return lambda i: (i - 1) * step % count + 1 if count else i


def _gcd(a, b):
    while b:
        a, b = b, a % b
    return a


def write_inputs(folder, count):
    """The table with its names permuted, and the key file."""
    path = os.path.join(folder, TABLE)
    dbf_gen.write_table(path, count)
    p = permutation(count)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        start = dbf_gen.HEADER_LENGTH
        keys = []
        for i in range(1, count + 1):
            at = start + (i - 1) * dbf_gen.RECORD_LENGTH + 1
            name = b"%-20s" % dbf_gen.record_name(p(i)).encode("ascii")
            data[at:at + NAME_WIDTH] = name
            keys.append(name)
        f.seek(0)
        f.write(data)
    with open(os.path.join(folder, KEYS), "wb") as f:
        f.write(b"".join(k + b"\n" for k in keys))


def check_sorted_table(folder, count):
    """What is wrong with SORTED.DBF, or None."""
    path = os.path.join(folder, "SORTED.DBF")
    if not os.path.exists(path):
        return "no SORTED.DBF"
    with open(path, "rb") as f:
        data = f.read()
    n, hlen, rlen = struct.unpack_from("<IHH", data, 4)
    if n != count or rlen != dbf_gen.RECORD_LENGTH:
        return "%d records of %d bytes" % (n, rlen)
    with open(os.path.join(folder, TABLE), "rb") as f:
        source = f.read()
    by_name = {}
    for i in range(count):
        at = dbf_gen.HEADER_LENGTH + i * rlen
        rec = source[at:at + rlen]
        by_name[rec[1:1 + NAME_WIDTH]] = rec
    previous = None
    for i in range(count):
        rec = data[hlen + i * rlen:hlen + (i + 1) * rlen]
        name = rec[1:1 + NAME_WIDTH]
        if previous is not None and name <= previous:
            return "record %d out of order" % (i + 1)
        if by_name.get(name) != rec:
            return "record %d is not a source record" % (i + 1)
        previous = name
    return None


def check_sorted_keys(folder):
    with open(os.path.join(folder, KEYS), "rb") as f:
        want = sorted(f.read().splitlines())
    with open(os.path.join(folder, "SORTED.TXT"), "rb") as f:
        got = f.read().splitlines()
    return None if got == want else "sort's output is not the keys in order"


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    harness.add_timing_options(parser)
    harness.add_table_options(parser)
    parser.add_argument("--sort", default=None, help="GNU sort (default on PATH)")
    return harness.parse_table_options(parser, argv, 1)


def main(argv):
    args = parse_args(argv)
    sort = args.sort or shutil.which("sort")
    if not sort:
        sys.exit("%s: GNU sort is not installed" % WHO)
    env = shutil.which("env") or "/usr/bin/env"
    tamrel = os.path.abspath(os.path.join(args.bin, "tamrel"))
    kvoasm = os.path.abspath(os.path.join(args.bin, "kvoasm"))
    for tool in (tamrel, kvoasm):
        if not os.access(tool, os.X_OK):
            sys.exit("%s: %s not found (build first: scripts/build)" % (WHO, tool))
    work = args.keep or tempfile.mkdtemp(prefix=WHO + ".")
    try:
        full = os.path.join(work, "run", "full")
        empty = os.path.join(work, "run", "empty")
        src = os.path.join(work, "src")
        for d in (full, empty, src):
            os.makedirs(d, exist_ok=True)
        write_inputs(full, args.records)
        write_inputs(empty, 0)
        for run in (full, empty):
            harness.assemble(kvoasm, src, run, "sort", OURS)
        peer = [env, "LC_ALL=C", sort, "-o", "SORTED.TXT", KEYS]
        engines = {
            "ours": [tamrel, "--headless", "SORT.KVO"],
            "sort": peer,
            "sort -j1": peer[:3] + ["--parallel=1"] + peer[3:],
        }
        if not args.no_check:
            for key, argv_ in engines.items():
                proc = subprocess.run(argv_, cwd=full, capture_output=True, check=False)
                if proc.returncode != 0:
                    sys.exit("%s: %s exited with %d: %s" % (WHO, key, proc.returncode,
                                                            proc.stderr.decode(errors="replace")))
                bad = check_sorted_table(full, args.records) if key == "ours" else \
                    check_sorted_keys(full)
                if bad:
                    sys.exit("%s: wrong result from %s: %s" % (WHO, key, bad))
        commands = []
        for key, argv_ in engines.items():
            commands.append(harness.Command(key, argv_, full))
            commands.append(harness.Command(key + " (baseline)", argv_, empty))
        samples = harness.time_commands(commands, args.repetitions, args.warmup, args.cpu)
    except (harness.CommandFailed, subprocess.CalledProcessError) as e:
        sys.exit("%s: %s" % (WHO, e))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("table: %d records of NAME C20, AMOUNT N10.2, BORN D, ACTIVE L (%d bytes each), "
          "names out of order" % (args.records, dbf_gen.RECORD_LENGTH))
    first = subprocess.run([sort, "--version"], capture_output=True, text=True,
                           check=False).stdout.strip().split("\n")[0]
    print("peer: %s" % (first or sort))
    if not args.no_check:
        print("results: the sorted table holds every record in key order, sort's output the "
              "keys in order, checked before timing")
    print("timing: wall time of the whole process, median of %d runs after %d warm-up "
          "round(s), all commands interleaved" % (args.repetitions, args.warmup))
    print("baseline = the same command on an empty table and key file; "
          "execution = median - baseline")
    figures = [harness.Figures(key, samples[key], samples[key + " (baseline)"])
               for key in engines]
    print()
    print("== SORT ON NAME (C20) TO sorted")
    print(harness.report(figures, work=args.records, work_unit="records"))
    ours, peer_fig = figures[0], figures[1]
    rows = []
    for label, a, b in (("whole process", ours.median, peer_fig.median),
                        ("execution", ours.execution, peer_fig.execution)):
        times = harness.ratio(a, b)
        verdict = "-" if times is None else ("met" if times <= TARGET else "NOT met")
        rows.append(["SORT within %.0fx of sort (%s)" % (TARGET, label), harness.x(times),
                     "at most %.2fx" % TARGET, verdict])
    print()
    print(harness.format_table(["target", "ours / peer", "needs", "result"], rows))
    print("(ours time / peer time: below 1 means ours is faster)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

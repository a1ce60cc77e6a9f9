"""Index files written by us, walked and searched by Perl's XBase::Index.

Usage: ndx_interop_test.py TOOL WORKDIR
For character keys (several lengths, blanks inside and at the ends,
duplicates) and numeric keys (negatives, fractions, duplicates), our tool
writes an index by the bulk build and by one-by-one inserts and deletes; Perl
must walk the same keys in the same order with the same record numbers, and
its search must land on the key ours lands on. The other writer's fixtures
(testdata/ndx_foreign) must walk alike in Perl and in ours. Exits 77 (skipped) when
XBase::Index is not installed.
"""
import os
import random
import shutil
import struct
import subprocess
import sys

if subprocess.run(["perl", "-MXBase::Index", "-e", "1"], capture_output=True).returncode != 0:
    print("skipped: libdbd-xbase-perl is not installed")
    sys.exit(77)

tool, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []

# Perl's view: "walk FILE" prints RECORD<TAB>KEY per entry in key order;
# "seek FILE" reads values a line and prints the RECORD<TAB>KEY of the first
# entry not below each ("" when none). Numbers print as %.17g.
PERL = r'''
use strict;
use XBase::Index;
my ($mode, $file) = @ARGV;
my $ix = XBase::Index->new($file) or die XBase::Index->errstr;
my $num = $ix->{'key_type'};
sub show { my ($k) = @_; return $num ? sprintf("%.17g", $k) : $k; }
binmode STDOUT;
if ($mode eq 'walk') {
  $ix->prepare_select or die;
  while (my ($k, $r) = $ix->fetch) { print "$r\t", show($k), "\n"; }
} else {
  while (my $v = <STDIN>) {
    chomp $v;
    $ix->prepare_select_eq($num ? $v + 0 : $v) or die $ix->errstr;
    my ($k, $r) = $ix->fetch;
    print defined $r ? "$r\t" . show($k) : "\t", "\n";
  }
}
'''


def run(args, stdin=""):
    p = subprocess.run(args, input=stdin.encode("latin-1"), capture_output=True)
    if p.returncode != 0:
        raise RuntimeError(f"{args[:2]} exit {p.returncode}: {p.stderr.decode('latin-1')}")
    return p.stdout.decode("latin-1").splitlines()


def check(what, got, want):
    if got != want:
        first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w),
                     min(len(got), len(want)))
        failures.append(f"{what}: {len(got)} lines, want {len(want)}; first difference at "
                        f"{first}: got {got[first:first + 3]!r}, want {want[first:first + 3]!r}")


def char_keys(rng, n, length):
    """n keys of `length` bytes: words with blanks inside, short keys padded
    with blanks, leading blanks, and about a fifth of them duplicates."""
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij0123456789-"
    keys = []
    for _ in range(n):
        if keys and rng.random() < 0.2:
            keys.append(rng.choice(keys))
            continue
        size = rng.randint(1, length)
        text = "".join(rng.choice(alphabet) for _ in range(size))
        if rng.random() < 0.1:
            text = " " + text
        keys.append(text[:length])
    return keys


def num_keys(rng, n):
    keys = []
    for _ in range(n):
        if keys and rng.random() < 0.2:
            keys.append(rng.choice(keys))
        elif rng.random() < 0.5:
            keys.append(str(rng.randint(-100000, 100000)))
        else:
            keys.append(repr(rng.uniform(-1e6, 1e6)))
    return keys + ["0", "-0.5", "1e-300", "-1e300"]


def stored(kind, length, key):
    return "%.17g" % float(key) if kind == "num" else (key + " " * length)[:length]


def expected(kind, length, pairs, unique):
    """The entries in key order: ascending key, equal keys by record number;
    a unique index keeps the lowest record of each key."""
    if kind == "num":
        order = sorted(pairs, key=lambda p: (float(p[1]) + 0.0, p[0]))
    else:
        order = sorted(pairs, key=lambda p: (stored(kind, length, p[1]).encode("latin-1"), p[0]))
    out, last = [], None
    for rec, key in order:
        k = stored(kind, length, key)
        if unique and k == last:
            continue
        last = k
        out.append(f"{rec}\t{k}")
    return out


def first_not_below(kind, entries, value):
    """RECORD<TAB>KEY of the first entry whose key is not below `value`
    (character keys compared over the shorter length), "<TAB>" when none."""
    for line in entries:
        key = line.split("\t", 1)[1]
        if kind == "num":
            if float(key) >= float(value):
                return line
        else:
            n = min(len(key), len(value))
            if key[:n].encode("latin-1") >= value[:n].encode("latin-1"):
                return line
    return "\t"


def structure_faults(path):
    """What an independent reader of the format needs and the file breaks:
    interior entries carry record number 0 (a reader may otherwise take them
    for keys), and every interior page holds at least one keyed entry besides
    its final pointer (a count of 0 reads as an empty page)."""
    data = open(path, "rb").read()
    root, = struct.unpack_from("<I", data, 0)
    entry_size, = struct.unpack_from("<H", data, 18)
    faults = {"interior entries with a record number": 0,
              "interior pages with only a final pointer": 0}
    todo = [root]
    while todo:
        at = todo.pop() * 512
        n, first = struct.unpack_from("<II", data, at)
        if first == 0 and n > 0:
            continue  # a leaf
        if n == 0 and first == 0:
            continue  # the empty index's leaf
        if n == 0:
            faults["interior pages with only a final pointer"] += 1
        for i in range(n + 1):
            child, record = struct.unpack_from("<II", data, at + 4 + i * entry_size)
            if i < n and record != 0:
                faults["interior entries with a record number"] += 1
            todo.append(child)
    return {k: v for k, v in faults.items() if v}


def zero_interior_records(path, out):
    data = bytearray(open(path, "rb").read())
    count, = struct.unpack_from("<I", data, 4)
    entry_size, = struct.unpack_from("<H", data, 18)
    for page in range(1, count):
        n, first = struct.unpack_from("<II", data, page * 512)
        if first != 0:
            for i in range(n):
                struct.pack_into("<I", data, page * 512 + 8 + i * entry_size, 0)
    open(out, "wb").write(data)


def probes(rng, kind, keys):
    vals = [rng.choice(keys) for _ in range(150)]
    if kind == "num":
        vals += [repr(rng.uniform(-2e6, 2e6)) for _ in range(100)] + ["-1e301", "1e301"]
    else:
        vals += [k[: max(1, len(k) // 2)] for k in vals[:50]]  # prefixes
        vals += ["".join(rng.choice("ABCXYZ0") for _ in range(3)) for _ in range(50)]
        vals += ["~", "!"]
    return [v for v in vals if v.strip() == v and v]  # Perl's reader chomps the line only


CASES = [
    # (name, type, key length, number of keys, unique)
    ("C20", "char", 20, 6000, False),
    ("C7", "char", 7, 4000, False),     # odd length: an entry of 15 bytes
    ("C100", "char", 100, 1500, False),  # four keys a page: deep trees
    ("U12", "char", 12, 3000, True),
    ("N8", "num", 8, 6000, False),
    ("UN8", "num", 8, 2000, True),
]

rng = random.Random(2024)
for name, kind, length, n, unique in CASES:
    keys = char_keys(rng, n, length) if kind == "char" else num_keys(rng, n)
    type_arg = "num" if kind == "num" else f"char:{length}"
    extra = ["unique"] if unique else []
    pairs = list(enumerate(keys, start=1))

    # Bulk build; the small run size makes it spill and merge runs.
    bulk = name + "B"
    run([tool, "write", work, bulk, type_arg, "bulk"] + extra + ["20000"],
        "".join(f"{r}\t{k}\n" for r, k in pairs))

    # One by one in random order, then a third deleted again, so pages split
    # and empty.
    order = pairs[:]
    rng.shuffle(order)
    ops = [f"+\t{r}\t{k}\n" for r, k in order]
    if unique:
        # What a unique index keeps depends on the insertion order; delete
        # only keys whose first insertion is known to be in.
        kept = {}
        for r, k in order:
            kept.setdefault(stored(kind, length, k), (r, k))
        survivors = list(kept.values())
    else:
        survivors = order[:]
    rng.shuffle(survivors)
    gone = survivors[: len(survivors) // 3]
    ops += [f"-\t{r}\t{k}\n" for r, k in gone]
    ins = name + "I"
    run([tool, "write", work, ins, type_arg, "insert"] + extra, "".join(ops))
    gone_set = set(gone)
    if unique:
        left = [p for p in kept.values() if p not in gone_set]
    else:
        left = [p for p in pairs if p not in gone_set]

    for file, want in ((bulk, expected(kind, length, pairs, unique)),
                       (ins, expected(kind, length, left, False))):
        path = os.path.join(work, file + ".NDX")
        pages = os.path.getsize(path) // 512
        ours = run([tool, "dump", work, file])
        check(f"{file}: our walk", ours, want)
        faults = structure_faults(path)
        perl = run(["perl", "-e", PERL, "walk", path])
        if faults:
            # Tell whether the interior record numbers alone mislead Perl:
            # its walk of a copy with them zeroed.
            zeroed = path[:-4] + "Z.NDX"
            zero_interior_records(path, zeroed)
            fixed = run(["perl", "-e", PERL, "walk", zeroed]) == want
            failures.append(f"{file}: {faults}; with interior records zeroed Perl's walk "
                            f"{'agrees' if fixed else 'still differs'}")
        check(f"{file}: XBase::Index walk ({pages} pages)", perl, want)

        vals = probes(rng, kind, keys)
        ours_seek = run([tool, "seek", work, file], "".join(v + "\n" for v in vals))
        ours_seek = [line.split("\t", 1)[1] if line.split("\t")[1] != "0" else "\t"
                     for line in ours_seek]
        perl_seek = run(["perl", "-e", PERL, "seek", path], "".join(v + "\n" for v in vals))
        check(f"{file}: XBase::Index searches", perl_seek, ours_seek)
        check(f"{file}: our searches", ours_seek, [first_not_below(kind, want, v) for v in vals])

# The other writer's fixtures: Perl and we must walk them alike.
foreign = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "ndx_foreign")
for file in ("INAME", "IQTY"):
    ours = run([tool, "dump", foreign, file])
    perl = run(["perl", "-e", PERL, "walk", os.path.join(foreign, file + ".NDX")])
    check(f"foreign {file}: XBase::Index walk", perl, ours)
    if len(ours) < 100:
        failures.append(f"foreign {file}: only {len(ours)} entries")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"ndx interop: ok ({len(CASES) * 2} indexes)")

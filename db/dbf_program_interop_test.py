"""Interoperability of tables changed by whole programs with independent
readers and writers.

Usage: dbf_program_interop_test.py TAMREL KVOASM WORKDIR

- A program fills an empty table (C, N with decimals, D, L and M fields)
  with APPEND BLANK and REPLACE and deletes a record; dbfread and Perl's
  XBase must read the same values, memos and deletion marks. A second
  program deletes another record, doubles a number with a scoped REPLACE
  and packs the table; both readers must see the records that are left.
- XBase writes a table with a memo file, and GDAL's ogr2ogr (when gdal-bin
  is installed) writes one from a CSV file; one program prints every record
  with ?, another lists them with LIST, and the values shown must be those
  that were written. A third program replaces a memo of the XBase table and
  appends a record; both readers must read the table back.

Exits 77 (skipped) when dbfread or XBase is not installed; the ogr2ogr case
alone is skipped, with a note, when ogr2ogr is not.
"""
import datetime
import decimal
import os
import shutil
import struct
import subprocess
import sys

import interop_support

try:
    import dbfread
except ImportError:
    print("skipped: python3-dbfread is not installed")
    sys.exit(77)
if subprocess.run(["perl", "-MXBase", "-e", "1"], capture_output=True).returncode != 0:
    print("skipped: libdbd-xbase-perl is not installed")
    sys.exit(77)

tamrel, kvoasm = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
work = sys.argv[3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


def run_program(folder, name, source):
    return interop_support.run_program(tamrel, kvoasm, folder, name, source)


# ---- Values as the programs write them ----------------------------------------

def day_number(d):
    """Our day number of a date from 1901 to 2099 (where our calendar and the
    Gregorian one agree): 1 January 1970 is 719178."""
    return d.toordinal() + 719178 - datetime.date(1970, 1, 1).toordinal()


def quoted(text):
    """A kvoasm string literal."""
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


class Row:
    """One record: its deletion mark and the values of NAME, QTY, BORN, OK
    and NOTE (None for the blank date)."""

    def __init__(self, deleted, name, qty, born, ok, note):
        self.deleted, self.name, self.qty = deleted, name, decimal.Decimal(qty)
        self.born, self.ok, self.note = born, ok, note

    def replaced(self, **changes):
        values = dict(vars(self), **changes)
        return Row(**values)


FIELDS = [("NAME", "C", 12, 0), ("QTY", "N", 9, 3), ("BORN", "D", 8, 0), ("OK", "L", 1, 0),
          ("NOTE", "M", 10, 0)]
LONG_NOTE = "".join("line %03d of a memo longer than one block. " % i for i in range(20))
ROWS = [
    Row(False, "ALICE", "3.125", datetime.date(1990, 12, 31), True, "first note"),
    Row(False, "BOB", "-12.5", None, False, LONG_NOTE),
    Row(True, "CAROL", "0", datetime.date(2000, 2, 29), True, ""),
    Row(False, "DAVE Z", "4321.5", datetime.date(2024, 2, 29), False, "two\r\nlines"),
]


FIELD_NAMES = [f[0] for f in FIELDS]


def replace_pairs(row, names=FIELD_NAMES):
    """The REPLACE pairs that give a record the row's values; `names` are
    the fields in the order of FIELDS' kinds."""
    values = ["STR " + quoted(row.name), "NUM %s" % row.qty,
              "DATE %d" % (day_number(row.born) if row.born else 0), "LOG %d" % row.ok,
              "STR " + quoted(row.note)]
    return " ".join("REF $%s BLOCK { %s }" % (f, v) for f, v in zip(names, values))


SYMBOLS = "".join(".symbol %s\n" % f for f in FIELD_NAMES)


def fill_program(rows):
    """USE OURS; per row APPEND BLANK and one REPLACE of every field; then
    DELETE each row marked deleted (GO n: DELETE)."""
    lines = ['  TEXT "FILL" PROGNAME', '  TEXT "ours" FNDBF USE USEDONE']
    for row in rows:
        lines += ["  APPEND", "  %s REPLPAIRS %d REPLACE" % (replace_pairs(row), len(FIELDS))]
    for n, row in enumerate(rows, 1):
        if row.deleted:
            lines += ["  INT %d POPCOUNT MODE 2 GO" % n, "  DELETE"]
    return SYMBOLS + "\n".join(lines + ["  CLOSEDBS", "  end"]) + "\n"


# GO 1: DELETE; REPLACE ALL QTY WITH QTY * 2 FOR .NOT. OK; PACK.
PACK_PROGRAM = SYMBOLS + "\n".join([
    '  TEXT "PACKER" PROGNAME',
    '  TEXT "ours" FNDBF USE USEDONE',
    "  INT 1 POPCOUNT MODE 2 GO",
    "  DELETE",
    "  REF $QTY BLOCK { VAR QTY INT 2 MUL } REPLPAIRS 1 SCOPE 0 FOR { VAR OK NOT } REPLACE",
    "  PACK",
    "  CLOSEDBS",
    "  end",
]) + "\n"


def empty_table(path, fields):
    """A table with no record in our layout (a memo file beside it when a
    field is M): what a program then fills."""
    memo = any(f[1] == "M" for f in fields)
    head = struct.pack("<B3BIHH20x", 0x83 if memo else 0x03, 124, 1, 1, 0,
                       32 + 32 * len(fields) + 1, 1 + sum(f[2] for f in fields))
    for name, kind, width, decimals in fields:
        head += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    with open(path, "wb") as f:
        f.write(head + b"\r")
    if memo:
        with open(os.path.splitext(path)[0] + ".DBT", "wb") as f:
            f.write(struct.pack("<I508x", 1) + b"\x1a")


# ---- What the independent readers see -------------------------------------

# Kept for file compatibility: a memo text that a program sets is written
# with a NUL after it (our reader drops it again), and the other readers give
# that NUL as the text's last character.
MEMO_END = "\x00"


def memo_set(row):
    """The row as the readers see it once a program has set its memo."""
    return row.replaced(note=row.note + MEMO_END)


def expected_tuples(rows):
    return [(r.deleted, r.name, float(r.qty), r.born, r.ok, r.note) for r in rows]


def dbfread_view(path):
    """Field names, live records and deleted records (dbfread keeps the two
    apart), each record as the tuple of expected_tuples."""
    table = dbfread.DBF(path, load=True)

    def one(rec, deleted):
        v = list(rec.values())
        return (deleted, v[0], float(v[1]), v[2], v[3], v[4] or "")
    return (table.field_names, [one(r, False) for r in table.records],
            [one(r, True) for r in table.deleted])


PERL_DUMP = r'''
use XBase;
my $t = XBase->new(shift) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i);
  print join("\x1f", map { defined $_ ? $_ : "" } @r), "\x1e";
}
'''


def xbase_view(path):
    out = subprocess.run(["perl", "-e", PERL_DUMP, path], capture_output=True, check=True)
    rows = []
    for record in out.stdout.decode("latin-1").split("\x1e")[:-1]:
        deleted, name, qty, born, ok, note = record.split("\x1f")
        # XBase writes a blank date as "       0" and reads it back as 0.
        blank = born in ("", "0")
        rows.append((deleted == "1", name, float(qty),
                     None if blank else datetime.datetime.strptime(born, "%Y%m%d").date(),
                     ok == "1", note))
    return rows


def check_readers(what, path, rows, field_names=FIELD_NAMES):
    """dbfread and XBase must both read `rows` (memo texts as they see them)."""
    names, live, deleted = dbfread_view(path)
    check(what + ": dbfread field names", names, field_names)
    want = expected_tuples(rows)
    check(what + ": dbfread live records", live, [w for w in want if not w[0]])
    check(what + ": dbfread deleted records", deleted, [w for w in want if w[0]])
    check(what + ": XBase records", xbase_view(path), want)


# ---- A program fills a table, then packs it ----------------------------------

ours = os.path.join(work, "ours")
os.makedirs(ours)
empty_table(os.path.join(ours, "OURS.DBF"), FIELDS)
before = datetime.date.today()
status, screen = run_program(ours, "fill", fill_program(ROWS))
check("fill program exit (screen %r)" % screen[-200:], status, 0)
if status == 0:
    check_readers("filled", os.path.join(ours, "OURS.DBF"), [memo_set(r) for r in ROWS])
    check("filled: date of last update in the header",
          dbfread.DBF(os.path.join(ours, "OURS.DBF")).date in (before, datetime.date.today()),
          True)
    status, screen = run_program(ours, "packer", PACK_PROGRAM)
    check("pack program exit (screen %r)" % screen[-200:], status, 0)
    packed = [r.replaced(qty=r.qty * 2 if not r.ok else r.qty) for r in ROWS[1:]
              if not r.deleted]
    if status == 0:
        check_readers("packed", os.path.join(ours, "OURS.DBF"), [memo_set(r) for r in packed])
        check("no temporary table left", sorted(os.listdir(ours)),
              ["FILL.KVO", "OURS.DBF", "OURS.DBT", "PACKER.KVO", "fill.kvoasm",
               "packer.kvoasm"])


# ---- Foreign tables printed by a program -------------------------------------

def print_program(table, fields):
    """USE table; SET CENTURY ON; for every record (deleted ones too) one
    line: each field, then DELETED(), each followed by |."""
    lines = ['  TEXT "SHOW" PROGNAME', "  MODE 1 INT 22 SET",
             "  TEXT %s FNDBF USE USEDONE" % quoted(table),
             "loop:", "  INT @done INT 0 CALL 58 NOT JMPF"]
    lines += ['  VAR %s OUT TEXT "|" OUT' % f for f in fields]
    lines += ['  CALL 60 OUT TEXT "|" OUT NEWLINE', "  INT 1 POPCOUNT SKIP", "  INT @loop JMP",
              "done:", "  end"]
    return "".join(".symbol %s\n" % f for f in fields) + "\n".join(lines) + "\n"


def read_cell(kind, cell):
    """A printed value read back by its field kind: C without trailing
    blanks, N as a Decimal, D from mm/dd/yyyy (None for the blank date), L
    from .T. or .F., M as it is."""
    if kind == "C":
        return cell.rstrip()
    if kind == "N":
        return decimal.Decimal(cell.strip())
    if kind == "D":
        if cell.strip(" /") == "":
            return None
        return datetime.datetime.strptime(cell.strip(), "%m/%d/%Y").date()
    if kind == "L":
        return {".T.": True, ".F.": False}.get(cell, cell)
    return cell


def printed_rows(screen, kinds):
    """The lines of print_program: per record its values and the deletion
    mark."""
    rows = []
    for line in screen.replace("\r\n", "\n").split("\n"):
        if not line:
            continue
        cells = line.split("|")
        if len(cells) != len(kinds) + 2 or cells[-1] != "":
            rows.append(("unreadable line", line))
            continue
        rows.append(tuple(read_cell(k, c) for k, c in zip(kinds + "L", cells)))
    return rows


def list_program(table, fields):
    """USE table; SET CENTURY ON; LIST ALL with every field as an expression
    (as the compiler gives LIST its fields)."""
    blocks = " ".join("BLOCK { VAR %s }" % f for f in fields)
    return "".join(".symbol %s\n" % f for f in fields) + "\n".join([
        '  TEXT "LISTER" PROGNAME', "  MODE 1 INT 22 SET",
        "  TEXT %s FNDBF USE USEDONE" % quoted(table),
        "  %s EXPRLIST %d SCOPE 0 LIST" % (blocks, len(fields)), "  end"]) + "\n"


BLANK_DATE = "  /  /    "


def listed_rows(screen, kinds):
    """The records of a LIST, by value: the record number in 6 columns, the
    deletion mark, then the values separated by blanks (none of the tests'
    texts holds a blank or the blank date's template). A memo, last, may
    go on over further lines in its own column: its words are joined again
    with single blanks. Rows as printed_rows gives them."""
    records = []
    for line in screen.replace("\r\n", "\n").split("\n"):
        if line[:6].strip().isdigit() and line[6:7] == " " and line[7:8] in (" ", "*"):
            records.append([line[7] == "*", line[8:].replace(BLANK_DATE, " - ").split()])
        elif line.strip() and records and kinds.endswith("M"):
            records[-1][1] += line.split()
        elif line.strip():
            records.append([None, ["unreadable line", line]])
    rows = []
    for deleted, words in records:
        fixed = kinds.rstrip("M")
        values = [None if k == "D" and w == "-" else read_cell(k, w)
                  for k, w in zip(fixed, words)]
        if kinds.endswith("M"):
            values.append(" ".join(words[len(fixed):]))
        rows.append(tuple(values) + (deleted,))
    return rows


def check_foreign(what, folder, table, fields, kinds, want):
    """A program prints every record of a foreign table with ?, another
    lists it; both must show the values `want` (per record its values and
    the deletion mark). LIST drops a memo's trailing blanks."""
    status, screen = run_program(folder, "show", print_program(table, fields))
    check(what + ": ? program exit", status, 0)
    check(what + " printed with ?", printed_rows(screen, kinds), want)
    status, screen = run_program(folder, "lister", list_program(table, fields))
    check(what + ": LIST program exit", status, 0)
    memo = kinds.endswith("M")
    check(what + " listed with LIST", listed_rows(screen, kinds),
          [w[:-2] + (w[-2].rstrip(), w[-1]) if memo else w for w in want])


# XBase: C, N with decimals, D (one blank), L, M (one memo over a block, one
# none), the last record deleted. Its memo file is not padded to a whole block,
# and both files keep the lower-case extensions XBase gives them.
XBASE_ROWS = [
    ("First", "12.345", datetime.date(1999, 12, 31), True, "short memo", False),
    ("Second", "-7", None, False, LONG_NOTE, False),
    ("Gone", "1", datetime.date(2024, 2, 29), False, "", True),
]
PERL_WRITE = r'''
use XBase;
my $t = XBase->create(name => shift, field_names => [qw(TITLE PRICE WHEN FLAG NOTE)],
  field_types => [qw(C N D L M)], field_lengths => [12, 9, 8, 1, 10],
  field_decimals => [0, 3, 0, 0, 0]) or die XBase->errstr;
my $i = 0;
while (my $line = <STDIN>) {
  chomp $line;
  my ($title, $price, $when, $flag, $note, $deleted) = split /\x1f/, $line, -1;
  $t->set_record($i, $title, $price, $when, $flag, $note eq "" ? undef : $note)
    or die $t->errstr;
  $t->delete_record($i) or die $t->errstr if $deleted;
  ++$i;
}
$t->close;
'''

theirs = os.path.join(work, "theirs")
os.makedirs(theirs)
feed = "".join("\x1f".join([t, p, d.strftime("%Y%m%d") if d else "", "1" if f else "0", n,
                            "1" if x else ""]) + "\n"
               for t, p, d, f, n, x in XBASE_ROWS)
subprocess.run(["perl", "-e", PERL_WRITE, os.path.join(theirs, "THEIRS")], input=feed.encode(),
               check=True)
XBASE_NAMES = ["TITLE", "PRICE", "WHEN", "FLAG", "NOTE"]
check_foreign("XBase table", theirs, "theirs", XBASE_NAMES, "CNDLM",
              [(t, decimal.Decimal(p), d, f, n, x) for t, p, d, f, n, x in XBASE_ROWS])

# A program changes the XBase table: the first memo is replaced by a shorter
# text and a record is appended with a memo, both written after the memo
# file's unpadded end. Both readers must see the other records and memos
# unchanged beside the new ones.
xbase_as_rows = [Row(x, t, p, d, f, n) for t, p, d, f, n, x in XBASE_ROWS]
added = Row(False, "Added", "2.5", datetime.date(2010, 10, 10), True, LONG_NOTE)
status, screen = run_program(theirs, "change", "".join(
    ".symbol %s\n" % f for f in XBASE_NAMES) + "\n".join([
        '  TEXT "CHANGE" PROGNAME', '  TEXT "theirs" FNDBF USE USEDONE',
        "  INT 1 POPCOUNT MODE 2 GO", '  REF $NOTE BLOCK { STR "changed" } REPLPAIRS 1 REPLACE',
        "  APPEND", "  %s REPLPAIRS 5 REPLACE" % replace_pairs(added, XBASE_NAMES),
        "  CLOSEDBS", "  end"]) + "\n")
check("change program exit (screen %r)" % screen[-200:], status, 0)
if status == 0:
    check_readers("XBase table changed", os.path.join(theirs, "THEIRS.dbf"),
                  [memo_set(xbase_as_rows[0].replaced(note="changed"))] + xbase_as_rows[1:]
                  + [memo_set(added)], XBASE_NAMES)


# GDAL: a shapefile's table from a CSV file with its column types: C, N
# (integer and with decimals) and D, one date blank.
GDAL_ROWS = [
    ("Oslo", 1, "59.913", datetime.date(1950, 5, 17)),
    ("Lima", -42, "-12.046", None),
    ("Rome", 0, "0.000", datetime.date(2000, 2, 29)),
]
ogr2ogr = shutil.which("ogr2ogr")
if ogr2ogr is None:
    print("ogr2ogr case skipped: gdal-bin is not installed")
else:
    gdal = os.path.join(work, "gdal")
    os.makedirs(gdal)
    with open(os.path.join(gdal, "towns.csv"), "w", encoding="ascii") as f:
        f.write("TOWN,CODE,LAT,FOUNDED\n")
        for town, code, lat, founded in GDAL_ROWS:
            f.write("%s,%d,%s,%s\n" % (town, code, lat,
                                        founded.isoformat() if founded else ""))
    with open(os.path.join(gdal, "towns.csvt"), "w", encoding="ascii") as f:
        f.write('"String(10)","Integer(5)","Real(8.3)","Date"\n')
    proc = subprocess.run([ogr2ogr, "-f", "ESRI Shapefile",
                           os.path.join(gdal, "TOWNS.DBF"), os.path.join(gdal, "towns.csv")],
                          capture_output=True, text=True)
    check("ogr2ogr exit (%s)" % proc.stderr.strip()[:200], proc.returncode, 0)
    check_foreign("GDAL table", gdal, "towns", ["TOWN", "CODE", "LAT", "FOUNDED"], "CNND",
                  [(t, decimal.Decimal(c), decimal.Decimal(lat), d, False)
                   for t, c, lat, d in GDAL_ROWS])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("program interop: ok")

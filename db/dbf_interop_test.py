"""Interoperability of table files with independent readers and writers.

Usage: dbf_interop_test.py TOOL WORKDIR
Our tool writes a table that dbfread and Perl's XBase must read with the same
values; XBase writes a table that our tool must read with the same values.
Exits 77 (skipped) when dbfread or XBase is not installed.
"""
import datetime
import os
import shutil
import subprocess
import sys

try:
    import dbfread
except ImportError:
    print("skipped: python3-dbfread is not installed")
    sys.exit(77)
if subprocess.run(["perl", "-MXBase", "-e", "1"], capture_output=True).returncode != 0:
    print("skipped: libdbd-xbase-perl is not installed")
    sys.exit(77)

tool, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# (deleted, NAME, QTY, BORN, OK, COUNT)
ROWS = [
    (False, "ALICE", 3.14, datetime.date(1990, 12, 31), True, 7),
    (True, "BOB", -12.5, None, False, 0),
    (False, "CAROL", 0.0, datetime.date(2000, 2, 29), True, 123),
]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


# Ours -> dbfread.
subprocess.run([tool, "write", work], check=True)
path = os.path.join(work, "OURS.DBF")
table = dbfread.DBF(path, load=True)
check("dbfread field names", table.field_names, ["NAME", "QTY", "BORN", "OK", "COUNT"])
live = [r for r in ROWS if not r[0]]
check("dbfread live records", [tuple(rec.values()) for rec in table.records],
      [r[1:] for r in live])
check("dbfread deleted records", [tuple(rec.values()) for rec in table.deleted],
      [r[1:] for r in ROWS if r[0]])

# Ours -> Perl XBase.
perl_dump = r'''
use XBase;
my $t = XBase->new(shift) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i);
  print join("|", map { defined $_ ? $_ : "" } @r), "\n";
}
'''
out = subprocess.run(["perl", "-e", perl_dump, path], capture_output=True, text=True, check=True)
want = []
for deleted, name, qty, born, ok, count in ROWS:
    want.append("|".join([("1" if deleted else "0"), name, f"{qty:g}",
                          born.strftime("%Y%m%d") if born else "", "1" if ok else "0",
                          str(count)]))
got = []
for line in out.stdout.splitlines():
    parts = line.split("|")
    parts[2] = f"{float(parts[2]):g}"
    parts[5] = str(int(float(parts[5])))
    got.append("|".join(parts))
check("XBase records", got, want)

# Perl XBase -> ours.
perl_write = r'''
use XBase;
my $t = XBase->create(name => shift, field_names => [qw(TITLE PRICE WHEN FLAG RATE)],
  field_types => [qw(C N D L F)], field_lengths => [12, 9, 8, 1, 10],
  field_decimals => [0, 3, 0, 0, 4]) or die XBase->errstr;
$t->set_record(0, "First", 12.345, "19991231", 1, 0.5) or die $t->errstr;
$t->set_record(1, "Second", -7, "20240229", 0, -2.25) or die $t->errstr;
$t->set_record(2, "Gone", 1, "", 0, 0) or die $t->errstr;
$t->delete_record(2) or die $t->errstr;
$t->close;
'''
foreign = os.path.join(work, "THEIRS.DBF")
subprocess.run(["perl", "-e", perl_write, os.path.join(work, "THEIRS")], check=True)
os.rename(os.path.join(work, "THEIRS.dbf"), foreign)  # XBase adds a lower-case extension
out = subprocess.run([tool, "dump", work, "THEIRS"], capture_output=True, text=True)
check("our dump exit", out.returncode, 0)
check("our dump of the XBase table", out.stdout.splitlines(), [
    "0|First|12.3450|19991231|T|0.5000",
    "0|Second|-7.0000|20240229|F|-2.2500",
    "1|Gone|1.0000||F|0.0000",
])
# And the same table through dbfread, as a check on the fixture itself.
theirs = dbfread.DBF(foreign, load=True)
check("dbfread of the XBase table", len(theirs.records), 2)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("interop: ok")

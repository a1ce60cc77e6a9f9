"""Tables and text files written by COPY TO, read by independent readers.

Usage: copy_interop_test.py TAMREL KVOASM WORKDIR

- A source table (C, N with decimals, D, L and M fields; a memo longer than
  one block, a deleted record, a blank date) is written here byte by byte
  and first checked with dbfread.
- A program copies it with COPY TO: whole, with FIELDS NOTE, NAME and a
  FOR condition, and with NEXT 2 from the third record; dbfread must read
  each copy with the same values, deletion marks and memo texts.
- The program writes it as DELIMITED, DELIMITED WITH | and SDF text; Python's
  csv module and plain column slicing must read the values back.
- An empty copy takes the DELIMITED file and then the whole copy back with
  APPEND FROM (text, then table); dbfread must see the values again, the
  memo texts only in the records that came from the table.

Exits 77 (skipped) when dbfread is not installed.
"""
import csv
import datetime
import decimal
import os
import shutil
import struct
import sys

import interop_support

try:
    import dbfread
except ImportError:
    print("skipped: python3-dbfread is not installed")
    sys.exit(77)

tamrel, kvoasm = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
work = sys.argv[3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


FIELDS = [("NAME", "C", 12, 0), ("QTY", "N", 9, 3), ("BORN", "D", 8, 0), ("OK", "L", 1, 0),
          ("NOTE", "M", 10, 0)]
LONG_NOTE = "".join("line %03d of a memo longer than one block. " % i for i in range(20))
# deleted, NAME, QTY, BORN, OK, NOTE
ROWS = [
    (False, "ALICE", "3.125", datetime.date(1990, 12, 31), True, "first note"),
    (True, "BOB", "-12.5", None, False, LONG_NOTE),
    (False, "CAROL, JR", "0", datetime.date(2000, 2, 29), True, ""),
    (False, 'DAVE "Z"', "4321.5", datetime.date(2024, 2, 29), False, "two\r\nlines"),
    (False, "EVE", "7", datetime.date(1999, 1, 1), True, "eve's"),
]


def write_source(path):
    """SRC.DBF and SRC.DBT in the common layout: memos at block boundaries,
    each ended by two 0x1A bytes."""
    memo = bytearray(512)
    refs = []
    for row in ROWS:
        if not row[5]:
            refs.append(b" " * 10)
            continue
        refs.append(str(len(memo) // 512).rjust(10).encode())
        data = row[5].encode("latin-1") + b"\x1a\x1a"
        memo += data + b"\x00" * (-len(data) % 512)
    struct.pack_into("<I", memo, 0, len(memo) // 512)
    with open(os.path.splitext(path)[0] + ".DBT", "wb") as f:
        f.write(bytes(memo))
    head = struct.pack("<B3BIHH20x", 0x83, 124, 1, 1, len(ROWS), 32 + 32 * len(FIELDS) + 1,
                       1 + sum(f[2] for f in FIELDS))
    for name, kind, width, decimals in FIELDS:
        head += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    body = b""
    for row, ref in zip(ROWS, refs):
        deleted, name, qty, born, ok, _ = row
        body += b"*" if deleted else b" "
        body += name.ljust(12).encode("latin-1")
        body += ("%9.3f" % decimal.Decimal(qty)).encode()
        body += born.strftime("%Y%m%d").encode() if born else b" " * 8
        body += b"T" if ok else b"F"
        body += ref
    with open(path, "wb") as f:
        f.write(head + b"\r" + body + b"\x1a")


def run_program(folder, name, source):
    return interop_support.run_program(tamrel, kvoasm, folder, name, source)


# COPY TO ALL; COPY TO PART FIELDS NOTE, NAME FOR QTY > 0; GO 3, COPY TO
# NEXT2 NEXT 2; the three text files; an empty copy (FOR .F.) that takes
# the DELIMITED file and then the table ALL back.
PROGRAM = """.symbol NAME
.symbol QTY
.symbol NOTE
  TEXT "COPIER" PROGNAME
  TEXT "src" FNDBF USE USEDONE
  TEXT "all" FNDBF COPYTO
  TEXT "part" FNDBF REF $NOTE REF $NAME TARGETS 2 SCOPE 0 FOR { VAR QTY INT 0 NGT } COPYTO
  INT 3 POPCOUNT MODE 2 GO
  TEXT "next2" FNDBF SCOPE 1 INT 2 SCOPECOUNT COPYTO
  TEXT "out" FNTXT PARAM 18 COPYSDF
  TEXT "bar" FNTXT PARAM 18 MODE 124 COPYSDF
  TEXT "cols" FNTXT PARAM 63 COPYSDF
  TEXT "back" FNDBF SCOPE 0 FOR { LOG 0 } COPYTO
  TEXT "back" FNDBF USE USEDONE
  TEXT "out" FNTXT PARAM 18 APPENDTEXT
  TEXT "all" FNDBF APPENDFROM
  CLOSEDBS
  end
"""

# Kept for file compatibility: a memo text this system writes is followed by
# a NUL, which the other readers give as the text's last character.
MEMO_END = "\x00"


def as_read(row, memo=True):
    """A row as dbfread gives it: NAME without trailing blanks, QTY a float,
    the memo (None when empty) with our NUL."""
    deleted, name, qty, born, ok, note = row
    text = (note + MEMO_END) if memo and note else None
    return (deleted, name, float(qty), born, ok, text)


def dbfread_rows(path):
    table = dbfread.DBF(path, load=True)
    out = []
    for deleted, records in ((False, table.records), (True, table.deleted)):
        for r in records:
            out.append((deleted,) + tuple(r.values()))
    return table.field_names, out


def live_then_deleted(rows):
    return [r for r in rows if not r[0]] + [r for r in rows if r[0]]


source = os.path.join(work, "SRC.DBF")
write_source(source)
names, rows = dbfread_rows(source)
check("source as dbfread reads it", rows,
      live_then_deleted([as_read(r)[:5] + (r[5] or None,) for r in ROWS]))

status, screen = run_program(work, "copier", PROGRAM)
check("copy program exit (screen %r)" % screen[-300:], status, 0)
if status == 0:
    names, rows = dbfread_rows(os.path.join(work, "ALL.DBF"))
    check("ALL: field names", names, [f[0] for f in FIELDS])
    check("ALL: records", rows, live_then_deleted([as_read(r) for r in ROWS]))

    names, rows = dbfread_rows(os.path.join(work, "PART.DBF"))
    check("PART: field names", names, ["NOTE", "NAME"])
    want = [(r[0], (r[5] + MEMO_END) if r[5] else None, r[1]) for r in ROWS
            if decimal.Decimal(r[2]) > 0]
    check("PART: records", rows, live_then_deleted(want))

    names, rows = dbfread_rows(os.path.join(work, "NEXT2.DBF"))
    check("NEXT2: records", rows, [as_read(r) for r in ROWS[2:4]])

    def text_values(row):
        deleted, name, qty, born, ok, _ = row
        return [name, "%.3f" % decimal.Decimal(qty), born.strftime("%Y%m%d") if born else "",
                "Y" if ok else "N"]

    with open(os.path.join(work, "OUT.TXT"), newline="", encoding="latin-1") as f:
        check("OUT.TXT by the csv reader", list(csv.reader(f)), [text_values(r) for r in ROWS])
    with open(os.path.join(work, "BAR.TXT"), newline="", encoding="latin-1") as f:
        check("BAR.TXT by the csv reader", list(csv.reader(f, quotechar="|")),
              [text_values(r) for r in ROWS])
    with open(os.path.join(work, "COLS.TXT"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    check("COLS.TXT line ends", lines[-1], "")
    cols = [[ln[0:12].rstrip(), ln[12:21].strip(), ln[21:29].strip(), ln[29:30]]
            for ln in lines[:-1]]
    check("COLS.TXT columns", cols, [text_values(r) for r in ROWS])
    check("COLS.TXT widths", sorted({len(ln) for ln in lines[:-1]}), [30])

    names, rows = dbfread_rows(os.path.join(work, "BACK.DBF"))
    from_text = [(False,) + as_read(r, memo=False)[1:] for r in ROWS]
    # dbfread gives the live records first: the five from the text, the
    # live ones from the table; then the deleted one, which kept its mark.
    check("BACK: records", rows,
          from_text + [as_read(r) for r in ROWS if not r[0]] + [as_read(r) for r in ROWS if r[0]])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")

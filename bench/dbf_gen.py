#!/usr/bin/env python3
"""Writes the benchmark table: a DBF file of N records, deterministic.

  dbf_gen.py [-n N] PATH

The structure is NAME C20, AMOUNT N10.2, BORN D, ACTIVE L (40 bytes a
record with the deletion mark). Record i (from 1) has the name CUST and i in
seven digits, so every name is distinct; AMOUNT, BORN and ACTIVE come from a
64-bit linear congruential generator with a fixed seed, so the same N always
gives the same bytes. No record is deleted, and the file has no end-of-file
mark.

Used as a module by table_bench.py, which also takes from it what the
commands must find: the count of AMOUNT above a threshold, the sum of AMOUNT
in cents and the number of a named record.
Python 3 standard library only.
"""

import argparse
import datetime
import struct
import sys

FIELDS = (("NAME", "C", 20, 0), ("AMOUNT", "N", 10, 2), ("BORN", "D", 8, 0),
          ("ACTIVE", "L", 1, 0))
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)
HEADER_LENGTH = 32 + 32 * len(FIELDS) + 1
# The date of last update written into the header: fixed, so that the bytes
# do not depend on the day the table is made.
UPDATE_DATE = (2024 - 1900, 1, 31)
AMOUNT_LIMIT = 10 ** 7          # cents: 0.00 .. 99999.99
FIRST_BORN = datetime.date(1940, 1, 1).toordinal()
BORN_DAYS = 25000               # 1940 .. 2008

_MULTIPLIER = 6364136223846793005
_INCREMENT = 1442695040888963407
_SEED = 20240131


def record_name(i):
    """The NAME of record i (from 1), without its padding."""
    return "CUST%07d" % i


def header(count):
    """The 32-byte header, the field descriptors and their end mark."""
    out = bytearray(struct.pack("<B3BIHH20x", 0x03, *UPDATE_DATE, count, HEADER_LENGTH,
                                RECORD_LENGTH))
    for name, kind, width, decimals in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), width,
                           decimals)
    out += b"\r"
    assert len(out) == HEADER_LENGTH
    return bytes(out)


class Stats:
    """What the commands must find in the table."""

    def __init__(self, count, threshold_cents):
        self.count = count
        self.threshold_cents = threshold_cents
        self.above = 0          # records with AMOUNT > threshold
        self.sum_cents = 0      # exact sum of AMOUNT, in cents
        self.float_sum = 0.0    # the same sum added up in doubles, in record order


def write_table(path, count, threshold_cents=AMOUNT_LIMIT // 2, chunk=8192):
    """Writes a table of `count` records to `path`; returns its Stats."""
    if not 0 <= count <= 9999999:
        raise ValueError("the names hold seven digits: 0..9999999 records")
    stats = Stats(count, threshold_cents)
    dates = [datetime.date.fromordinal(FIRST_BORN + d).strftime("%Y%m%d").encode("ascii")
             for d in range(BORN_DAYS)]
    state = _SEED
    with open(path, "wb") as f:
        f.write(header(count))
        parts = []
        for i in range(1, count + 1):
            state = (state * _MULTIPLIER + _INCREMENT) & 0xFFFFFFFFFFFFFFFF
            cents = (state >> 20) % AMOUNT_LIMIT
            born = (state >> 44) % BORN_DAYS
            active = b"T" if (state >> 63) else b"F"
            amount = b"%7d.%02d" % (cents // 100, cents % 100)
            parts.append(b" %-20s%s%s%s" % (record_name(i).encode("ascii"), amount,
                                             dates[born], active))
            if cents > threshold_cents:
                stats.above += 1
            stats.sum_cents += cents
            stats.float_sum += float(amount)
            if len(parts) == chunk:
                f.write(b"".join(parts))
                parts.clear()
        f.write(b"".join(parts))
    return stats


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", "--records", type=int, default=1000000)
    parser.add_argument("path")
    args = parser.parse_args(argv)
    stats = write_table(args.path, args.records)
    print("%d records, %d with AMOUNT above %.2f, AMOUNT sums to %d.%02d" % (
        stats.count, stats.above, stats.threshold_cents / 100, stats.sum_cents // 100,
        stats.sum_cents % 100))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

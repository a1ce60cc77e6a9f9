#!/usr/bin/env python3
"""Writes the small fixture tables of the records_* end-to-end cases.

Run from anywhere: python3 make_tables.py. Each table is written into the
case folder that uses it; the bytes are plain DBF (version 3, or 0x83 with
an empty DBT memo file beside it), dated 2024-01-01.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.dirname(HERE)


def dbf(fields, rows, memo=False):
    """fields: (name, letter, width, decimals); rows: tuples of values,
    a row whose first item is '*' is marked deleted."""
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += struct.pack('<BBBBIHH20x', 0x83 if memo else 0x03, 124, 1, 1,
                       len(rows), header_length, record_length)
    for name, letter, width, decimals in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), letter.encode(), width, decimals)
    out += b'\r'
    for row in rows:
        mark = b' '
        if row and row[0] == '*':
            mark, row = b'*', row[1:]
        out += mark
        for (name, letter, width, decimals), value in zip(fields, row):
            if letter == 'N':
                text = ('%.*f' % (decimals, value)).rjust(width)
            elif letter == 'L':
                text = 'T' if value else 'F'
            else:
                text = str(value).ljust(width)
            assert len(text) == width, (name, text)
            out += text.encode()
    out += b'\x1a'
    return bytes(out)


def empty_dbt():
    return struct.pack('<I508x', 1) + b'\x1a'


def write(case, name, data):
    with open(os.path.join(CASES, case, name), 'wb') as f:
        f.write(data)


ITEMS = [('ID', 'N', 3, 0), ('NAME', 'C', 6, 0), ('QTY', 'N', 4, 0)]
ITEM_ROWS = [(1, 'APPLE', 5), (2, 'BERRY', 0), (3, 'CHERRY', 3),
             (4, 'DATE', 7), (5, 'EGG', 3), (6, 'FIG', 9)]

write('records_scope', 'ITEMS.DBF', dbf(ITEMS, ITEM_ROWS))
write('records_delete', 'ITEMS.DBF', dbf(ITEMS, ITEM_ROWS))
write('records_scope_edges', 'ITEMS.DBF', dbf(ITEMS, ITEM_ROWS))
write('records_scope_edges', 'OTHER.DBF', dbf(ITEMS, ITEM_ROWS[:2]))
write('records_replace', 'PEOPLE.DBF',
      dbf([('NAME', 'C', 6, 0), ('AGE', 'N', 5, 1), ('BORN', 'D', 8, 0),
           ('OK', 'L', 1, 0), ('NOTE', 'M', 10, 0)],
          [('ANN', 20, '20000101', True, ''), ('BOB', 30, '19900202', False, ''),
           ('CY', 40, '19800303', True, ''), ('DI', 50, '19700404', False, '')],
          memo=True))
write('records_replace', 'PEOPLE.DBT', empty_dbt())
# Records 1-3 hold 5, 0 and 3; records 4-11 hold 2, 4, 4, 4, 5, 5, 7 and 9.
write('records_statistics', 'VALS.DBF',
      dbf([('ID', 'N', 3, 0), ('X', 'N', 5, 1), ('S', 'C', 4, 0)],
          [(i + 1, x, 'S%d' % (i + 1)) for i, x in
           enumerate([5, 0, 3, 2, 4, 4, 4, 5, 5, 7, 9])]))
write('records_statistics', 'EMPTY.DBF', dbf([('X', 'N', 5, 1)], []))

"""Writes the fixtures of this folder with LibreOffice's DBF driver.

Usage (run by hand, not by the tests):
    /usr/bin/python3 make_fixtures.py OUTDIR
Needs libreoffice-base-nogui and python3-uno. Creates ITEMS.DBF (NAME C(10),
QTY N(8,2)) with 150 records and two index files, INAME.NDX on NAME and
IQTY.NDX on QTY, added after the records (records added through a later
connection do not reach the driver's indexes; the driver's own list of its
indexes is not kept). Names repeat, some are blank, some hold blanks;
quantities repeat and include negatives.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.sdbc.DataType import DECIMAL, VARCHAR

out = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="ndx_foreign_")
profile = tempfile.mkdtemp(prefix="lo_profile_")
office = subprocess.Popen(
    ["soffice", "--headless", "--norestore", "--nologo", "--nodefault",
     "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
     "--accept=pipe,name=ndx_fixtures;urp;"],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext(
    "com.sun.star.bridge.UnoUrlResolver", local)
ctx = None
for _ in range(60):
    try:
        ctx = resolver.resolve("uno:pipe,name=ndx_fixtures;urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(1)


def connect():
    mgr = ctx.ServiceManager.createInstanceWithContext("com.sun.star.sdbc.DriverManager", ctx)
    url = "sdbc:dbase:" + uno.systemPathToFileUrl(work)
    con = mgr.getConnection(url)
    return con, mgr.getDriverByURL(url).getDataDefinitionByConnection(con).getTables()


def insert(rows):
    con, _ = connect()
    st = con.createStatement()
    st.ResultSetConcurrency = uno.getConstantByName(
        "com.sun.star.sdbc.ResultSetConcurrency.UPDATABLE")
    rs = st.executeQuery("SELECT NAME, QTY FROM ITEMS")
    for name, qty in rows:
        rs.moveToInsertRow()
        rs.updateString(1, name)
        rs.updateDouble(2, qty)
        rs.insertRow()
    rs.close()
    con.close()


rng = random.Random(7)
words = ["PEAR", "APPLE", "A B", "FIG", "KIWI", "LIME", "PLUM", "DATE", "  LEAD", "MANGO Z",
         "", "ZUCCHINI", "BEAN", "OKRA", "YAM"]
rows = []
for i in range(150):
    name = rng.choice(words) if rng.random() < 0.6 else "".join(
        rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") for _ in range(rng.randint(1, 10))).rstrip()
    qty = rng.choice([0.0, 1.5, -2.0, 7.25, 100.0]) if rng.random() < 0.3 else round(
        rng.uniform(-9999, 99999), 2)
    rows.append((name, qty))

try:
    con, tables = connect()
    desc = tables.createDataDescriptor()
    desc.Name = "ITEMS"
    cols = desc.getColumns()
    for name, kind, precision, scale in (("NAME", VARCHAR, 10, 0), ("QTY", DECIMAL, 8, 2)):
        c = cols.createDataDescriptor()
        c.Name, c.Type, c.Precision, c.Scale = name, kind, precision, scale
        cols.appendByDescriptor(c)
    tables.appendByDescriptor(desc)
    con.close()
    insert(rows)
    con, tables = connect()
    indexes = tables.getByName("ITEMS").getIndexes()
    for index, column in (("INAME", "NAME"), ("IQTY", "QTY")):
        d = indexes.createDataDescriptor()
        d.Name, d.IsUnique = index, False
        ic = d.getColumns()
        x = ic.createDataDescriptor()
        x.Name = column
        ic.appendByDescriptor(x)
        indexes.appendByDescriptor(d)
    con.close()
finally:
    # The driver writes its cached records when the office shuts down.
    try:
        ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx).terminate()
    except Exception:
        pass
    try:
        office.wait(timeout=30)
    except subprocess.TimeoutExpired:
        office.terminate()
        office.wait()

os.makedirs(out, exist_ok=True)
for produced, kept in (("ITEMS.dbf", "ITEMS.DBF"), ("INAME.ndx", "INAME.NDX"),
                       ("IQTY.ndx", "IQTY.NDX")):
    shutil.copyfile(os.path.join(work, produced), os.path.join(out, kept))
shutil.rmtree(work, ignore_errors=True)
shutil.rmtree(profile, ignore_errors=True)
print("written:", sorted(os.listdir(out)))

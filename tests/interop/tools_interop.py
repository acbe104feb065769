#!/usr/bin/python3
"""zib book's files read by the tools people use: the book an import writes, by dbview, python3-dbf
and dbfread; the CSV an export writes, by python3's csv module.

The argument is the zib binary. The CSV holds quotes, commas and names outside ASCII that code
page 437 has; one record is marked deleted.
"""
import csv
import os
import subprocess
import sys
import tempfile

import dbf
import dbfread

ZIB = sys.argv[1]
FAILURES = []

ROWS = [
    ["deleted", "PHONE", "NAME", "DESCR"],
    ["", "2334567", "Karl Müller", 'Café "am Markt", Zürich'],
    ["*", "5551234", "Old number", ""],
    ["", "4445566", "Dupont, Renée", "½ price ☺"],
]
# The installer's record 0 comes first in a new book, its name as stored (16 spaces first).
EXPECTED = [(False, "", "Record not FOUND")] + [(r[0] == "*", r[1], r[2]) for r in ROWS[1:]]


def check(what, got, want):
    if got != want:
        FAILURES.append(f"{what}: got {got!r}, want {want!r}")


def zib(*args):
    return subprocess.run([ZIB, *args], check=True, capture_output=True, text=True).stdout


def dbview_records(path):
    """(deleted, PHONE, NAME) as dbview shows them, its -D column first."""
    out = subprocess.run(["dbview", "-b", "-t", "-d", "|", "-D", path], check=True, capture_output=True,
                         text=True, encoding="cp437").stdout
    fields = [line.split("|") for line in out.splitlines()]
    return [(f[0] == "*", f[1].strip(), f[3].strip()) for f in fields]


def dbf_records(path):
    table = dbf.Table(path, codepage="cp437")
    table.open(dbf.READ_ONLY)
    try:
        return [(dbf.is_deleted(r), r.phone.strip(), r.name.strip()) for r in table]
    finally:
        table.close()


def dbfread_records(path):
    """dbfread reads records up to the end of the file, not the header's count: the trailing byte
    of ZIB's books (20h, where dBASE writes 1Ah, so that ZIB's own appends are marked in use) reads
    as one record more, with every field empty. That record is checked and left out."""
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict")
    live = [(False, r["PHONE"].strip(), r["NAME"].strip()) for r in table]
    check("dbfread: the trailing byte as a record", live[-1:], [(False, "", "")])
    gone = [(True, r["PHONE"].strip(), r["NAME"].strip()) for r in table.deleted]
    return live[:-1], gone


def main():
    with tempfile.TemporaryDirectory(prefix="zib-tools-interop-") as d:
        people = os.path.join(d, "people.csv")
        with open(people, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(ROWS)
        book = os.path.join(d, "notebook.dbf")
        zib("book", "import", people, book)

        check("dbview", dbview_records(book), EXPECTED)

        check("python3-dbf", dbf_records(book), EXPECTED)

        live, gone = dbfread_records(book)
        check("dbfread: records in use", live, [e for e in EXPECTED if not e[0]])
        check("dbfread: records deleted", gone, [e for e in EXPECTED if e[0]])

        out = os.path.join(d, "out.csv")
        zib("book", "export", book, "--output", out)
        with open(out, newline="", encoding="utf-8") as f:
            exported = list(csv.reader(f))
        check("csv: header", exported[0][:4], ["deleted", "PHONE", "LAST", "NAME"])
        names = {h: i for i, h in enumerate(exported[0])}
        got = [[r[names[h]] for h in ROWS[0]] for r in exported[2:]]
        check("csv: rows", got, ROWS[1:])
        check("csv: record 0's name", exported[1][names["NAME"]], " " * 16 + "Record not FOUND")

    for f in FAILURES:
        print(f)
    print(f"{0 if FAILURES else 1} passed, {1 if FAILURES else 0} failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

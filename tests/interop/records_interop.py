#!/usr/bin/python3
"""Phone books written by ZIB, read by the dBASE tools people use, and the other way round.

records_books (built beside the tests) runs ZIB's own file routines on the simulated PC over a host
directory that stands for C:\\ZIB. This script has it make books (the default one, appends, a
record marked deleted), reads them with dbview and python3-dbf, then changes a book with
python3-dbf (a record appended, a field edited) and has ZIB look callers up in it and append to it.
window_books drives ZIB's window on a book with keys: books its phone-book pane extended and edited
are read by dbview, python3-dbf and dbfread, and a book python3-dbf wrote is browsed, searched and
edited in the pane.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import dbf
import dbfread

TOOL = sys.argv[1]
WINDOW = sys.argv[2]
FAILURES = []


def check(what, got, want):
    if got != want:
        FAILURES.append(f"{what}: got {got!r}, want {want!r}")


def zib(directory, *args):
    out = subprocess.run([TOOL, directory, *args], check=True, capture_output=True, text=True)
    return out.stdout.strip()


def window(directory, *keys):
    """The book pane's six fields at every "show" among the keys."""
    out = subprocess.run([WINDOW, directory, *keys], check=True, capture_output=True, text=True,
                         encoding="latin-1").stdout.splitlines()
    return [out[i:i + 6] for i in range(0, len(out), 6)]


def book_path(directory):
    return os.path.join(directory, "zib", "notebook.dbf")


def dbview_records(directory, deleted=False):
    """The records as dbview shows them: one list of trimmed fields per record."""
    args = ["dbview", "-b", "-t", "-d", "|"] + (["-D"] if deleted else []) + [book_path(directory)]
    out = subprocess.run(args, check=True, capture_output=True, text=True, encoding="latin-1").stdout
    return [line.split("|")[:-1] if line.endswith("|") else line.split("|") for line in out.splitlines()]


def dbview_count(directory):
    out = subprocess.run(["dbview", "-i", "-o", book_path(directory)], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if line.startswith("Number of recs"):
            return int(line.split(":")[1])
    raise AssertionError("dbview shows no record count:\n" + out)


def dbf_records(directory):
    """(deleted, phone, name) of every record as python3-dbf reads it."""
    table = dbf.Table(book_path(directory))
    table.open(dbf.READ_ONLY)
    try:
        return [(dbf.is_deleted(r), r.phone.rstrip(), r.name.strip()) for r in table]
    finally:
        table.close()


def dbfread_records(directory):
    """(phone, last, name, descr) of the records as dbfread reads them, as many as the header counts.

    dbfread reads on to the end of the file or an end-of-file mark rather than to the count, and
    takes the trailing byte 20h of a book ZIB has written for the deletion flag of one more, empty
    record; that one is left out here."""
    table = dbfread.DBF(book_path(directory), encoding="latin-1")
    records = [(r["PHONE"].rstrip(), r["LAST"].rstrip(), r["NAME"].rstrip(), r["DESCR"].rstrip()) for r in table]
    return records[:table.header.numrecords]


def logged_names(directory):
    with open(os.path.join(directory, "zib", "zib.log"), "rb") as f:
        log = f.read()
    check("log is whole entries", len(log) % 68, 0)
    return [(log[i + 20:i + 27].decode("latin-1"), log[i + 28:i + 68].decode("latin-1").rstrip())
            for i in range(0, len(log), 68)]


def zib_books(root):
    # The default book: one record reading "Record not FOUND".
    d = os.path.join(root, "default")
    os.mkdir(d)
    zib(d, "create")
    check("default size", os.path.getsize(book_path(d)), 557)
    check("default dbview count", dbview_count(d), 1)
    check("default dbview name", dbview_records(d)[0][2], "Record not FOUND")
    check("default dbf", dbf_records(d), [(False, "", "Record not FOUND")])

    # Three appends.
    d = os.path.join(root, "appended")
    os.mkdir(d)
    zib(d, "create")
    for number in ("1234567", "7654321", "5550100"):
        zib(d, "append", number)
    check("appended size", os.path.getsize(book_path(d)), 322 + 235 * 4)
    check("appended dbview count", dbview_count(d), 4)
    check("appended dbview phones", [r[0] for r in dbview_records(d)], ["", "1234567", "7654321", "5550100"])
    check("appended dbf", dbf_records(d), [(False, "", "Record not FOUND"), (False, "1234567", ""),
                                           (False, "7654321", ""), (False, "5550100", "")])

    # Record 2 marked deleted by hand: the readers skip or flag it, ZIB still finds it.
    d2 = os.path.join(root, "deleted")
    shutil.copytree(d, d2)
    with open(book_path(d2), "r+b") as f:
        f.seek(321 + 235 * 2)
        f.write(b"*")
    check("deleted dbview count", dbview_count(d2), 4)
    check("deleted dbview shows the others", [r[0] for r in dbview_records(d2)], ["", "1234567", "5550100"])
    check("deleted dbf", [r[0] for r in dbf_records(d2)], [False, False, True, False])
    check("deleted record found", zib(d2, "lookup", "7654321"), "found 792")
    return d


def round_trip(root, zib_book):
    d = os.path.join(root, "round-trip")
    shutil.copytree(zib_book, d)
    table = dbf.Table(book_path(d))
    table.open(dbf.READ_WRITE)
    table.append({"phone": "(095)2345678", "name": "Anna Appended"})
    dbf.write(table[1], name="Edith Edited")
    table.close()
    with open(book_path(d), "rb") as f:
        tail = f.read()[-1]
    check("python3-dbf ends the book with", tail, 0x1A)

    check("lookup of the appended record", zib(d, "lookup", "2345678"), f"found {322 + 235 * 4}")
    zib(d, "call", "2345678")
    zib(d, "call", "1234567")
    zib(d, "call", "9999999")
    check("logged names", logged_names(d), [("2345678", "Anna Appended"), ("1234567", "Edith Edited"),
                                            ("9999999", "")])

    zib(d, "append", "3456789")
    check("size after ZIB's append", os.path.getsize(book_path(d)), 322 + 235 * 6)
    check("round-trip dbview count", dbview_count(d), 6)
    check("round-trip dbview phones", [r[0] for r in dbview_records(d)],
          ["", "1234567", "7654321", "5550100", "(095)2345678", "3456789"])
    check("round-trip dbf", dbf_records(d)[4:], [(False, "(095)2345678", "Anna Appended"),
                                                 (False, "3456789", "")])
    check("edited name kept", dbf_records(d)[1], (False, "1234567", "Edith Edited"))


def window_edits(root):
    # Records added with Ins and fields typed with F4 in the book pane, which opens on the Name row.
    d = os.path.join(root, "window")
    os.mkdir(d)
    zib(d, "create")
    shown = window(d, "ins", "f4", "=Alice Example", "enter", "up", "f4", "=31.12.99", "enter",
                   "up", "f4", "=5551234", "enter", "down", "down", "down", "f4", "=Lives next door",
                   "enter", "ins", "up", "f4", "=Bob", "enter", "show", "home", "show")
    check("window shows the new record", shown[0], ["", "", "Bob", "", "", ""])
    check("window shows record 0", shown[1][2].strip(), "Record not FOUND")
    check("window book size", os.path.getsize(book_path(d)), 322 + 235 * 3)
    check("window dbview count", dbview_count(d), 3)
    check("window dbview", [r[:4] for r in dbview_records(d)][1:],
          [["5551234", "31.12.99", "Alice Example", "Lives next door"], ["", "", "Bob", ""]])
    check("window dbf", dbf_records(d), [(False, "", "Record not FOUND"), (False, "5551234", "Alice Example"),
                                         (False, "", "Bob")])
    check("window dbfread", dbfread_records(d)[1:], [("5551234", "31.12.99", "Alice Example", "Lives next door"),
                                                     ("", "", "Bob", "")])


def dbf_written(root):
    # A book made by python3-dbf with ZIB's nine fields, ended by the end-of-file mark.
    d = os.path.join(root, "dbf-written")
    os.makedirs(os.path.join(d, "zib"))
    table = dbf.Table(book_path(d), "PHONE C(15); LAST C(9); NAME C(50); DESCR C(50); MEMO1 C(50); "
                      "MEMO2 C(50); SEL C(1); NN C(4); RING C(5)", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for phone, name, descr in (("1111111", "Anna First", "cousin"), ("2222222", "Bert Second", "plumber"),
                               ("3333333", "Zeta Third", "dentist")):
        table.append({"phone": phone, "name": name, "descr": descr})
    table.close()
    check("python3-dbf writes the layout ZIB assumes", os.path.getsize(book_path(d)), 322 + 235 * 3)

    shown = window(d, "show", "pgdn", "show", "f7", "=dentist", "enter", "show", "f4", "=Zeta Edited", "enter",
                   "home", "f7", "=Bert", "enter", "show", "ins", "f4", "=New One", "enter", "show")
    check("browsed", [s[2] for s in shown[:2]], ["Anna First", "Bert Second"])
    check("searched in DESCR", shown[2][2:4], ["Zeta Third", "dentist"])
    check("searched in NAME", shown[3][2], "Bert Second")
    check("appended and typed", shown[4][:3], ["", "", "New One"])
    check("dbf after the window", dbf_records(d), [(False, "1111111", "Anna First"), (False, "2222222", "Bert Second"),
                                                   (False, "3333333", "Zeta Edited"), (False, "", "New One")])
    check("dbfread after the window", [r[2] for r in dbfread_records(d)],
          ["Anna First", "Bert Second", "Zeta Edited", "New One"])
    check("dbview after the window", dbview_count(d), 4)


def main():
    root = tempfile.mkdtemp(prefix="zib-interop-")
    try:
        round_trip(root, zib_books(root))
        window_edits(root)
        dbf_written(root)
    finally:
        shutil.rmtree(root)
    for f in FAILURES:
        print("FAIL", f)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A table as its readers take it: each problem's -t output, with and without -a
and at several digit counts, read by Python's csv module and by gnuplot, against
the plain sweep's values (reference_table) written to the digits asked: the same
rows, the same text as C's %.Ng, and with --digits=exact the same doubles.

    table_readback.py PROGONKA REFERENCE_TABLE
Exit status 0 when every table reads back, 1 when one does not, 77 when gnuplot
is missing outside CI (CI installs it)."""

import csv
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile

PROBLEMS = [
    "6 0 6 0 1 0 0 0 1 1 1",
    "10 0 10 0 1 0 0 0 0 1 0",
    "11 0 1 0 1 0 0 0 0 1 0",
    "1000 -1 1 1 1 0.01 0.5 0.3 0.1 0.7 0.9",
    "20 -5 5 0.3 0.7 1.1 -0.2 0.9 0.05 1.01 -3",
    "10 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9",
    "50 -1e200 1e200 2 3 1.5 0.1 -0.5 0.25 0.125 1e180",
    "30 -1e308 1e308 1e308 1e308 2 1e308 3 -1e308 0.5 1e-320",
    "100 0 10 0 1 0 1e308 0 0 1 1",
    "12 +0.5e1 -.5E1 1. .25 -0 +0 1e-310 2e+2 0.1 3",
    "300000 -1e9 1e9 1 1 0 0.1 0 0 1 1e-6",
]
DIGITS = [None, 1, 3, 12, 17, "exact"]
TIMEOUT = 60  # seconds a run may take; a healthy one takes well under one


def run(command, stdin=None):
    return subprocess.run(command, input=stdin, capture_output=True, timeout=TIMEOUT,
                          check=True).stdout


def reference(table, problem):
    rows = []
    for line in run([table] + problem.split()).decode().splitlines():
        i, x, y = line.split()
        rows.append((int(i), float.fromhex(x), float.fromhex(y)))
    return rows


def c_text(v, digits):
    """v as C's %.Ng writes it, inf and nan as the program spells them."""
    if math.isnan(v):
        return None  # the sign of a NaN is not the table's to keep
    return "%.*g" % (digits, v)


def same(text, v, digits):
    if math.isnan(v):
        return math.isnan(float(text))
    if digits == "exact":
        return float(text) == v and not text.endswith(".")
    return text == c_text(v, digits)


def gnuplot_rows(path):
    """The table as gnuplot reads it: its own numbers, printed to every digit."""
    out = path + ".gnuplot"
    script = (f"set table '{out}'; "
              f"plot '{path}' using (sprintf(\"%d %.17g %.17g\", $1, $2, $3)) with table")
    subprocess.run(["gnuplot", "-e", script], capture_output=True, timeout=TIMEOUT, check=True)
    # The columns' names are no numbers: gnuplot's line for them is a lone "nan".
    with open(out) as f:
        return [tuple(float(v) for v in line.split()) for line in f if len(line.split()) == 3]


def check(program, table, problem, all_values, digits, folder, failures):
    options = ["-q", "-t"] + (["-a"] if all_values else [])
    if digits is not None:
        options += ["--digits=" + str(digits)] if digits == "exact" else ["-d", str(digits)]
    asked = 6 if digits is None else digits
    name = f"{problem} {' '.join(options)}"
    data = run([program] + options, (problem + "\n").encode())
    lines = list(csv.reader(io.StringIO(data.decode("ascii")), delimiter="\t"))
    x1, xn = (float(v) for v in problem.split()[1:3])
    expected = [r for r in reference(table, problem) if all_values or x1 < r[2] < xn]
    if not lines or lines[0] != ["i", "x", "y"]:
        failures.append(f"{name}: first line {lines[:1]}, not the columns' names")
        return
    rows = lines[1:]
    if len(rows) != len(expected):
        failures.append(f"{name}: {len(rows)} rows, the reference lists {len(expected)}")
        return
    for row, (i, x, y) in zip(rows, expected):
        if len(row) != 3 or int(row[0]) != i or not same(row[1], x, asked) or \
                not same(row[2], y, asked):
            failures.append(f"{name}: row {row} for node {i}, x {x!r}, y {y!r}")
            return
    path = os.path.join(folder, "ответ.tsv")
    with open(path, "wb") as f:
        f.write(data)
    finite = [(float(r[0]), float(r[1]), float(r[2])) for r in rows
              if all(math.isfinite(float(v)) for v in r)]
    if gnuplot_rows(path) != finite:
        failures.append(f"{name}: gnuplot reads other numbers than the csv module")


def main():
    program, table = sys.argv[1:3]
    if shutil.which("gnuplot") is None:
        print("gnuplot is missing (Debian: gnuplot-nox)")
        return 1 if os.environ.get("CI") else 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for problem in PROBLEMS:
            for all_values in (False, True):
                for digits in DIGITS:
                    check(program, table, problem, all_values, digits, folder, failures)
    for f in failures:
        print(f)
    print(f"{len(PROBLEMS) * 2 * len(DIGITS)} tables, {len(failures)} not read back")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

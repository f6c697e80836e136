#!/usr/bin/env python3
"""The picture as a person looks at it. Each problem's picture is checked to be
valid against the SVG 1.1 DTD (xmllint, offline, the DTD from the system's XML
catalog) and, with --browser, drawn by headless Chromium; the screenshot's
pixels are read against the plain sweep's values (reference_table), placed by
the picture's own tick marks and their numbers as a reader places them.

    picture_look.py [--browser] PROGONKA REFERENCE_TABLE
The program makes each picture: `PROGONKA -q --plot FILE`, the problem on its input.
Exit status 0 when every picture passes, 1 when one does not, 77 when a tool
is missing outside CI (CI installs them)."""

import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
TIMEOUT = 60  # seconds a run or a screenshot may take; a healthy one takes a few

# The worked example; a large N; a band narrower than the values' range; values from
# -1e250 to 1e301 on a symmetric logarithmic axis, x1 > xn (no band); values
# to 1e295 above infinities; nothing finite at all; nothing to draw (N = 3).
WORKED = "6 0 6 0 1 0 0 0 1 1 1"
LARGE = "1000000 -1 1 1 1 0.01 0.5 0.3 0.1 0.7 0.9"
BAND = "40 0 1 0 1 0 0 0 0 10 0"
HUGE = "13 5 -5 1 .25 0 0 1e-310 2e50 0.1 3"
INFINITE = "1000 0 1 0 1 0 300 0 -690000 0 1"
NOTHING_FINITE = "16 5 -5 1 .25 0 0 1e-310 2e50 0.1 3"
EMPTY = "3 0 1 0 1 0 0 0 0 1 0"
PROBLEMS = [WORKED, LARGE, BAND, HUGE, INFINITE, NOTHING_FINITE, EMPTY,
            "20 -5 5 0.3 0.7 1.1 -0.2 0.9 0.05 1.01 -3",
            "1000 -1 1 1 1 0.01 0.5 0.3 0.1 0.7 0.9", "10 2 2 0 1 0 0 0 0 1 0",
            "30 -1e308 1e308 1e308 1e308 2 1e308 3 -1e308 0.5 1e-320"]

failures = []


def fail(problem, what):
    failures.append(f"{problem}: {what}")
    print(f"FAIL {problem}: {what}", file=sys.stderr)


def run(command, input=None, **kw):
    """Runs command in a session of its own, killed whole if it outlives TIMEOUT."""
    if input is not None:
        kw["stdin"] = subprocess.PIPE
    with subprocess.Popen(command, start_new_session=True, **kw) as p:
        try:
            out, err = p.communicate(input, timeout=TIMEOUT)
        except BaseException:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            raise
    if p.returncode != 0:
        raise RuntimeError(f"{command[0]} ended with status {p.returncode}: {err}")
    return out


def make(program, problem, path):
    run([program, "-q", "--plot", path], input=problem.encode(), stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE)


def reference(table, problem):
    rows = []
    for line in run([table] + problem.split(), stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE).decode().splitlines():
        i, x, y = line.split()
        rows.append((int(i), float.fromhex(x), float.fromhex(y)))
    return rows


def valid(path):
    r = subprocess.run(["xmllint", "--nonet", "--valid", "--noout", path], capture_output=True,
                       text=True, timeout=TIMEOUT, check=False)
    return r.returncode == 0 and not r.stderr, r.stderr


def png_pixels(data):
    """The RGB rows of an 8-bit RGB or RGBA PNG, decoded here with zlib alone."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an unexpected PNG form"
            size = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * size
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = prior[i]
            c = prior[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        prior = line
    return rows


def screenshot(svg_path, width, height, folder):
    png = os.path.join(folder, "shot.png")
    run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         f"--user-data-dir={os.path.join(folder, 'profile')}", f"--screenshot={png}",
         f"--window-size={width},{height}", "file://" + os.path.abspath(svg_path)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(png, "rb") as f:
        return png_pixels(f.read())


def blue(p):  # the line's ink, alone or blended into white or the band
    r, g, b = p
    return b - r > 40 and b > g


def band(p):
    r, g, b = p
    return g - r > 12 and g - b > 12


def white(p):
    return min(p) > 245


class Picture:
    """What a reader takes from the SVG: the ticks' places and numbers, the texts."""

    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.width = int(float(self.root.get("width")))
        self.height = int(float(self.root.get("height")))
        self.ticks = {"x": [], "y": []}
        for g in self.root.iter(SVG + "g"):
            axis = {"tick x": "x", "tick y": "y"}.get(g.get("class"))
            if axis:
                line, text = g.find(SVG + "line"), g.find(SVG + "text")
                place = float(line.get("x1" if axis == "x" else "y1"))
                self.ticks[axis].append((float(text.text), place))
        self.texts = {}
        for t in self.root.iter():
            if t.get("class") and t.tag in (SVG + "text", SVG + "tspan"):
                self.texts[t.get("class")] = "".join(t.itertext())
        frame = next(r for r in self.root.iter(SVG + "rect") if r.get("class") == "frame")
        self.area = (float(frame.get("x")) + 0.5, float(frame.get("y")) + 0.5,
                     float(frame.get("width")) - 1, float(frame.get("height")) - 1)
        self.symlog = "symlog" in self.texts

    def linear(self, axis, v):
        """v's place on a linear axis, from its two outermost ticks."""
        (v0, p0), (v1, p1) = self.ticks[axis][0], self.ticks[axis][-1]
        return p0 + (v / 2 - v0 / 2) / (v1 / 2 - v0 / 2) * (p1 - p0)  # halves: no overflow

    def y(self, v):
        """v's row: on a linear axis by its ticks; on a symmetric logarithmic
        one, linear in log10 |v| between the decade ticks of v's sign (beyond
        the outermost by one interval at most); None where a reader cannot
        tell (between 0 and the least decade)."""
        if not self.symlog:
            return self.linear("y", v)
        if v == 0:
            return next(p for t, p in self.ticks["y"] if t == 0)
        side = sorted((math.log10(abs(t)), p) for t, p in self.ticks["y"]
                      if t != 0 and (t > 0) == (v > 0))
        e = math.log10(abs(v))
        if len(side) < 2 or e < side[0][0]:
            return None
        for (e0, p0), (e1, p1) in zip(side, side[1:]):
            if e <= e1 or (e1, p1) == side[-1]:
                if e > e1 + (e1 - e0):
                    return None
                return p0 + (e - e0) / (e1 - e0) * (p1 - p0)
        return None


def check_ticks(problem, pic, rows):
    """The ticks' numbers are 1, 2 or 5 times a power of ten, evenly spaced on
    a linear axis, each mark drawn where the SVG says."""
    for axis in ("x", "y"):
        ticks = pic.ticks[axis]
        if len(ticks) < 2:
            fail(problem, f"{len(ticks)} ticks on the {axis} axis")
            continue
        if axis == "x" or not pic.symlog:
            step = ticks[1][0] - ticks[0][0]
            mantissa = abs(step) / 10 ** math.floor(math.log10(abs(step)))
            if min(abs(mantissa - m) for m in (1, 2, 5, 10)) > 1e-6:
                fail(problem, f"{axis} tick step {step}")
            for v, p in ticks:
                if abs(pic.linear(axis, v) - p) > 0.02:
                    fail(problem, f"{axis} tick {v} at {p} off the line of the others")
        if axis == "y" and pic.symlog:  # 0 and powers of ten, evenly spaced on each side
            for sign in (1, -1):
                side = sorted((math.log10(sign * t), p) for t, p in ticks if sign * t > 0)
                for e, p in side:
                    if abs(e - round(e)) > 1e-9:
                        fail(problem, f"y tick {sign * 10 ** e} not a power of ten")
                for (e0, p0), (e1, p1), (e2, p2) in zip(side, side[1:], side[2:]):
                    if abs((p1 - p0) / (e1 - e0) - (p2 - p1) / (e2 - e1)) > 0.02:
                        fail(problem, f"decades spaced unevenly at 1e{e1:.0f}")
        for _, p in ticks:
            x, y = (int(p), int(pic.area[1] + pic.area[3] + 3)) if axis == "x" else (
                int(pic.area[0] - 3), int(p))
            if max(rows[y][x]) > 160 and max(rows[y][min(x + 1, len(rows[0]) - 1)]) > 160:
                fail(problem, f"no {axis} tick mark drawn at {p}")


def marked(rows, x, y, test, reach):
    return sum(test(rows[y + dy][x + dx]) for dx in range(-reach, reach + 1)
               for dy in range(-reach, reach + 1))


def check_points(problem, pic, rows, values, inside):
    """Each value a blue mark at its place, the band around it or not."""
    for x, v in values:
        px, py = pic.linear("x", x), pic.y(v)
        if py is None:
            continue
        ix, iy = round(px - 0.5), round(py - 0.5)
        window = [(dx, dy) for dx in range(-4, 5) for dy in range(-4, 5)
                  if rows[iy + dy][ix + dx][2] - rows[iy + dy][ix + dx][0] > 120]
        if not window:
            fail(problem, f"no mark for {v} at ({px}, {py})")
            continue
        cx = sum(d[0] for d in window) / len(window)
        cy = sum(d[1] for d in window) / len(window)
        if abs(cx) > 1.5 or abs(cy) > 1.5:
            fail(problem, f"the mark for {v} centred {cx}, {cy} px off ({px}, {py})")
        around = [rows[iy + dy][ix + dx] for dx, dy in ((7, 7), (-7, 7), (7, -7), (-7, -7))]
        want = band if inside(v) else white
        if sum(want(p) for p in around) < 2:
            fail(problem, f"{v} not on its side of the band: around it {around}")


def check_band(problem, pic, rows, x1, xn):
    """Rows between x1 and xn (within the area) of the band's colour, others
    white, away from the grid, the band's edges and the line."""
    left, top, width, height = pic.area
    grid_x = [p for _, p in pic.ticks["x"]]
    grid_y = [p for _, p in pic.ticks["y"]]
    lo, hi = (pic.y(x1), pic.y(xn)) if x1 < xn else (None, None)
    seen = 0
    for ix in range(int(left) + 5, int(left + width) - 5, 37):
        if any(abs(ix + 0.5 - g) < 3 for g in grid_x):
            continue
        for iy in range(int(top) + 5, int(top + height) - 5):
            centre = iy + 0.5
            if any(abs(centre - g) < 3 for g in grid_y) or marked(rows, ix, iy, blue, 4):
                continue
            if lo is not None and (abs(centre - lo) < 2 or abs(centre - hi) < 2):
                continue
            expected = lo is not None and hi < centre < lo
            if not (band if expected else white)(rows[iy][ix]):
                fail(problem, f"pixel ({ix}, {iy}) {rows[iy][ix]}: band expected {expected}")
                return
            seen += expected
    if lo is not None and seen == 0:
        fail(problem, "the band not seen anywhere")


def check_envelope(problem, pic, rows, values):
    """Each pixel column's blue rows against the range of the values whose
    abscissae fall in it, and the lines to its neighbours' values."""
    left, top, width, height = pic.area
    columns = {}
    for x, v in values:
        if math.isfinite(v):
            c = math.floor(pic.linear("x", x))
            columns.setdefault(c, []).append(v)
    bad = 0
    cs = sorted(columns)
    for c in cs[2:-2]:
        vs = columns[c]
        low, high = pic.y(min(vs)), pic.y(max(vs))  # rows: high above low
        near = [pic.y(v) for d in (-1, 1) for v in columns.get(c + d, [])]
        inks = [y for y in range(int(top), int(top + height)) if blue(rows[y][c])]
        if not inks:
            bad += 1
            continue
        first, last = inks[0] + 0.5, inks[-1] + 0.5
        outer_top = min([high] + [(high + n) / 2 for n in near])
        outer_bottom = max([low] + [(low + n) / 2 for n in near])
        if first > high + 1.5 or last < low - 1.5 or first < outer_top - 1.5 or last > outer_bottom + 1.5:
            bad += 1
            if bad <= 3:
                print(f"  column {c}: ink {first}..{last}, values {high}..{low}", file=sys.stderr)
    if bad:
        fail(problem, f"{bad} of {len(cs) - 4} columns off their values' range")
    if len(cs) < 900:
        fail(problem, f"values in {len(cs)} pixel columns only")


def check_caption(problem, pic, values, x1, xn):
    N = int(problem.split()[0])
    listed = sum(1 for _, v in values if x1 < v < xn)
    non_finite = sum(1 for _, v in values if not math.isfinite(v))
    seen = (pic.texts.get("nodes"), pic.texts.get("listed"), pic.texts.get("non-finite"))
    if seen != (str(N), str(listed), str(non_finite)):
        fail(problem, f"caption says {seen}, expected {(N, listed, non_finite)}")


def check_not_drawn(problem, pic, rows, values):
    """No ink in a column whose values are none of them finite."""
    left, top, width, height = pic.area
    columns = {}
    for x, v in values:
        columns.setdefault(math.floor(pic.linear("x", x)), []).append(math.isfinite(v))
    for c, finite in columns.items():
        if not any(finite) and all(not any(columns.get(c + d, [False])) for d in (-1, 1)):
            if any(blue(rows[y][c]) for y in range(int(top), int(top + height))):
                fail(problem, f"ink in column {c}, where no value is finite")
                return


def look(problem, path, table_rows, folder):
    pic = Picture(path)
    # The abscissa the x axis shows: x, or the node's number where it says "i".
    by_index = pic.texts.get("axis-title x") == "i"
    values = [(i if by_index else x, y) for i, x, y in table_rows]
    rows = screenshot(path, pic.width, pic.height, folder)
    tokens = problem.split()
    x1, xn = float(tokens[1]), float(tokens[2])
    if int(tokens[0]) > 3:
        check_ticks(problem, pic, rows)
    check_caption(problem, pic, values, x1, xn)
    check_not_drawn(problem, pic, rows, values)
    finite = [(x, v) for x, v in values if math.isfinite(v)]
    if problem == WORKED:
        expected = [(5.0, 2.5), (4.0, -0.5), (3.0, 0.75)]  # the worked example's values
        if sorted(finite) != sorted(expected):
            fail(problem, f"the plain sweep gives {finite}")
        check_points(problem, pic, rows, expected, lambda v: x1 < v < xn)
    if problem in (HUGE, INFINITE):
        if not pic.symlog:
            fail(problem, "values over many decades on a linear axis")
        if max(abs(v) for _, v in finite) < 1e290:
            fail(problem, "the values do not reach as far as meant")
    if problem == HUGE:
        check_points(problem, pic, rows, finite, lambda v: False)
    if problem == LARGE:
        check_envelope(problem, pic, rows, values)
    if problem in (BAND, WORKED, EMPTY, NOTHING_FINITE):
        check_band(problem, pic, rows, x1, xn)
    if problem == BAND:  # the values off the band's edges, on their sides of it
        check_points(problem, pic, rows, [(x, v) for x, v in finite if abs(v - xn) > 0.1],
                     lambda v: x1 < v < xn)
    if problem in (NOTHING_FINITE, EMPTY):
        left, top, width, height = pic.area
        if any(blue(rows[y][x]) for y in range(int(top), int(top + height))
               for x in range(int(left), int(left + width), 3)):
            fail(problem, "ink where there is nothing to draw")


def main():
    args = sys.argv[1:]
    browser = "--browser" in args
    args = [a for a in args if a != "--browser"]
    program, table = args
    in_ci = os.environ.get("CI") == "true"
    for tool in ["xmllint"] + (["chromium"] if browser else []):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed (tools/setup.sh tests)", file=sys.stderr)
            return 1 if in_ci else 77
    with tempfile.TemporaryDirectory() as folder:
        for n, problem in enumerate(PROBLEMS):
            path = os.path.join(folder, f"picture{n}.svg")
            make(program, problem, path)
            size = os.path.getsize(path)
            if size > 300 * 1024:
                fail(problem, f"{size} bytes")
            ok, why = valid(path)
            if not ok:
                fail(problem, f"not valid: {why}")
            if browser:
                look(problem, path, reference(table, problem), folder)
            print(f"{'checked' if browser else 'valid'}: {problem} ({size} bytes)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Independent model of the layout manager in single precision.

Reads the built-in tables from ui/toolkit/uiLayoutTable.cpp and prints, for a
client width, client height and bar height given as arguments, the chosen
orientation, both factors, then every rectangle ("R id l t r b") and every
metric ("M id v") as the layout manager must answer them.
"""
import re
import sys

import struct


def f32(value):
    """Rounds to single precision (products and quotients of single-precision
    operands computed in double and rounded once are exact single results)."""
    return struct.unpack("<f", struct.pack("<f", value))[0]

REFERENCES = ((480, 800), (800, 480))


def load(source):
    text = open(source, encoding="utf-8").read()
    rows_part, metrics_part = text.split("ui_kLayoutMetrics[130]")
    rows = [tuple(int(v) for v in m.groups())
            for m in re.finditer(r"\{(-?\d+), (-?\d+), (-?\d+), (-?\d+), (-?\d+)\}", rows_part)]
    body = metrics_part[metrics_part.index("{") + 1:metrics_part.index("};")]
    body = re.sub(r"//[^\n]*", "", body)
    metrics = [int(v) for v in re.findall(r"-?\d+", body)]
    assert len(rows) == 926 and len(metrics) == 130, (len(rows), len(metrics))
    return rows, metrics


def choose(width, client_height, bar):
    height = client_height + bar
    for i, (rw, rh) in enumerate(REFERENCES):
        if rw == width and rh == height:
            return i, 1.0, 1.0
    if height <= 0:
        return 2, 1.0, 1.0
    ratio = (width * 100) // height
    best, best_ratio = 0, REFERENCES[0][0] * 100 // REFERENCES[0][1]
    for i in (1,):
        r = REFERENCES[i][0] * 100 // REFERENCES[i][1]
        if abs(ratio - r) < abs(ratio - best_ratio):
            best, best_ratio = i, r
    sx = f32(f32(width) / f32(REFERENCES[best][0]))
    sy = f32(f32(height) / f32(REFERENCES[best][1]))
    return best, sx, sy


def trunc(value, factor):
    return int(f32(f32(value) * factor))  # int() truncates toward zero


def main():
    width, client_height, bar = (int(a) for a in sys.argv[1:4])
    rows, metrics = load(sys.argv[4])
    orientation, sx, sy = choose(width, client_height, bar)
    print("O %d %r %r" % (orientation, sx, sy))
    for n in range(463):
        if orientation == 2:
            print("R %d 0 0 0 0" % n)
            continue
        flags, l, t, r, b = rows[n + orientation * 463]
        if l == r and t == b:
            r, b = l + 1, t + 1
        if sx != 1.0:
            l, r = trunc(l, sx), trunc(r, sx)
        if sy != 1.0:
            t, b = trunc(t, sy), trunc(b, sy)
        if bar > 0:
            f = flags & 0xFF
            if f & 4:
                t, b = t - bar, b - bar
            elif f & 8:
                b -= bar
            elif f & 16:
                half = int(bar / 2)
                t, b = t - half, b - half
        print("R %d %d %d %d %d" % (n, l, t, r, b))
    for n in range(65):
        v = 0 if orientation == 2 else metrics[orientation * 65 + n]
        if orientation != 2:
            if sx != 1.0 and n < 32:
                v = trunc(v, sx)
            elif sy != 1.0 and 33 <= n <= 48:
                v = trunc(v, sy)
        print("M %d %d" % (n, v))


if __name__ == "__main__":
    main()

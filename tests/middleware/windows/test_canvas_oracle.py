# The arithmetic yardstick of the canvas tests, written from the rules the
# canvas follows: one job per input line, one answer line per job.
#   scale L T R B PCT            -> L T R B CHANGED      (mw_ScaleRect)
#   units UNIT LENGTH            -> PIXELS               (ConvertUnits)
#   translate OX OY Z TX TY      -> EX EY FX FY          (SetTranslate: extra
#                                   translation and 16.16 graphics translation)
#   offset OX OY Z TX TY         -> EX EY FX FY          (SetOffset)
#   visible W H Z TX TY L T R B  -> 0 or 1               (visibility test of a
#                                   rectangle on a W x H image after SetZoom(Z)
#                                   and SetTranslate(TX, TY))
#   linebox X1 Y1 X2 Y2 W        -> L T R B              (DrawLine's box)
# Lengths and translations are 32-bit floats written in decimal.
import math
import struct
import sys

I32_MIN, I32_MAX = -(2 ** 31), 2 ** 31 - 1


def f32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def sat(v):
    # Float to int32: NaN is 0, values beyond the range its ends.
    if v != v:
        return 0
    if v >= 2147483647.0:
        return I32_MAX
    if v <= -2147483648.0:
        return I32_MIN
    return int(v)  # toward zero


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def scale_edges(low, high, num, den):
    l = cdiv(low * num * 128, den)
    w = cdiv((high - low) * num * 128, den)
    return (l + 64) >> 7, (l + w + 64) >> 7


def scale_rect(r, pct):
    if pct == 100:
        return r, 0
    l, rr = scale_edges(r[0], r[2], pct, 100)
    t, b = scale_edges(r[1], r[3], pct, 100)
    return (l, t, rr, b), 1


FACTORS = [1.0, 0.06666667, 37.795277, 3.7795277, 96.0, 1.3333334, 16.0]


def units(unit, length):
    length = f32(length)
    if unit == 0:
        return sat(math.trunc(length))
    if 1 <= unit <= 6:
        p = length * f32(FACTORS[unit])
        return sat(math.trunc(p + 0.5 if p >= 0 else p - 0.5))
    return 0


def translate(ox, oy, z, tx, ty):
    tx, ty = f32(tx), f32(ty)
    x = ox + z * tx * 0.01
    y = oy + z * ty * 0.01
    if -30000.0 < x < 30000.0 and -30000.0 < y < 30000.0:
        return 0, 0, sat(x * 65536.0), sat(y * 65536.0)
    ex = sat(math.trunc(ox * 100.0 / z + tx - 0.5))
    ey = sat(math.trunc(oy * 100.0 / z + ty - 0.5))
    return ex, ey, 0, 0


def offset(ox, oy, z, tx, ty):
    tx, ty = f32(tx), f32(ty)
    if -30000.0 < tx < 30000.0 and -30000.0 < ty < 30000.0:
        return 0, 0, sat(f32(ox + tx) * 65536.0), sat(f32(oy + ty) * 65536.0)

    def unzoomed(t):
        hundredths = sat(math.trunc(t * 100.0))
        return sat((cdiv(hundredths * 128, z) + 64) >> 7)

    return unzoomed(tx), unzoomed(ty), 0, 0


def visible(w, h, z, tx, ty, rect):
    if rect[2] < 0 or rect[3] < 0:
        return 0
    ex, ey, fx, fy = translate(0, 0, z, tx, ty)
    r, _ = scale_rect(rect, z)
    if not (ex or ey):
        dx, dy = fx >> 16, fy >> 16
        r = (r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy)
    left, top, right, bottom = 0, 0, w, h
    if r[1] >= bottom:
        return 0
    if r[1] < top and r[3] < top:
        return 0
    if r[0] >= right:
        return 0
    return 1 if (r[0] >= left or r[2] >= left) else 0


def linebox(x1, y1, x2, y2, w):
    h = w >> 1
    return min(x1, x2) - h, min(y1, y2) - h, max(x1, x2) + (w - h) - 1, max(y1, y2) + (w - h) - 1


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    op = f[0]
    if op == "scale":
        r, changed = scale_rect(tuple(int(v) for v in f[1:5]), int(f[5]))
        print(*r, changed)
    elif op == "units":
        print(units(int(f[1]), float(f[2])))
    elif op == "translate":
        print(*translate(int(f[1]), int(f[2]), int(f[3]), float(f[4]), float(f[5])))
    elif op == "offset":
        print(*offset(int(f[1]), int(f[2]), int(f[3]), float(f[4]), float(f[5])))
    elif op == "visible":
        print(visible(int(f[1]), int(f[2]), int(f[3]), float(f[4]), float(f[5]), tuple(int(v) for v in f[6:10])))
    elif op == "linebox":
        print(*linebox(*(int(v) for v in f[1:6])))
    else:
        print("unknown", op)

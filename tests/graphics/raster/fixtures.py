#!/usr/bin/python3
# Random affine and perspective matrices in the rasteriser's words (six
# 16.16 entries, three 2.30 perspective entries) with their exact inverses,
# computed with rational arithmetic. One line per matrix:
#   kind w0 .. w8 | i0 .. i8
# w are the integer words; i are the exact inverse's entries as real numbers
# (the 16.16 and 2.30 scales removed), normalised so that the last is 1.
import random
import sys
from fractions import Fraction as F


def inverse(m):
    a, b, c, d, e, f, g, h, i = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    if det == 0:
        return None
    adj = [e * i - f * h, c * h - b * i, b * f - c * e,
           f * g - d * i, a * i - c * g, c * d - a * f,
           d * h - e * g, b * g - a * h, a * e - b * d]
    inv = [x / det for x in adj]
    if inv[8] == 0:
        return None
    return [x / inv[8] for x in inv]


def main():
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(seed)
    out = []
    made = 0
    while made < count:
        kind = "affine" if made % 2 == 0 else "perspective"
        def fixed(lo, hi):
            v = rng.uniform(lo, hi) * rng.choice((-1, 1))
            return int(round(v * 65536))
        words = [fixed(0.25, 6), fixed(0, 3), fixed(0, 2000),
                 fixed(0, 3), fixed(0.25, 6), fixed(0, 2000),
                 0, 0, 1 << 30]
        if kind == "perspective":
            words[6] = int(round(rng.uniform(-0.002, 0.002) * (1 << 30)))
            words[7] = int(round(rng.uniform(-0.002, 0.002) * (1 << 30)))
            words[8] = int(round(rng.uniform(0.5, 1.5) * (1 << 30)))
        real = [F(w, 65536) for w in words[:6]] + [F(w, 1 << 30) for w in words[6:]]
        inv = inverse(real)
        if inv is None:
            continue
        # Keep matrices whose determinant is not tiny (well conditioned), and
        # perspective ones whose inverse's last entry, before any
        # normalisation, is not far below 1 (the rasteriser scales an inverse
        # down to bring that entry to 1.0, never up, so a small one would
        # leave few significant bits in every entry).
        a, b, c, d, e, f, g, h, i = real
        if abs(a * e - b * d) < F(1, 16):
            continue
        det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
        if abs((a * e - b * d) / det) < F(1, 4):
            continue
        # The inverse must itself fit in 16.16 (with room to spare).
        if max(abs(x) for x in inv[:6]) >= 4096:
            continue
        out.append("%s %s | %s" % (kind, " ".join(str(w) for w in words),
                                   " ".join(repr(float(x)) for x in inv)))
        made += 1
    print("\n".join(out))


if __name__ == "__main__":
    main()

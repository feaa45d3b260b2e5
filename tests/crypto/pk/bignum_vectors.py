#!/usr/bin/python3
"""Known-answer vectors for the big-number tests, from Python's integers.

Usage: bignum_vectors.py SEED
Prints one case per line: an operation name followed by hexadecimal operands
and expected results (a leading '-' marks a negative value). The seed fixes
every value, so a run is reproducible.
"""
import random
import sys


def h(v):
    return ('-' if v < 0 else '') + format(abs(v), 'x')


def tdivmod(a, b):
    """Division truncated toward zero; remainder has the numerator's sign."""
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


def rnd(rng, bits, signed=True):
    if bits == 0:
        return 0
    v = rng.getrandbits(bits)
    # Sometimes force long runs of ones or zeros: they exercise carries.
    k = rng.random()
    if k < 0.08:
        v = (1 << bits) - 1
    elif k < 0.12:
        v = 1 << (bits - 1)
    elif k < 0.16:
        v |= ((1 << (bits // 2)) - 1)
    if signed and rng.random() < 0.5:
        v = -v
    return v


def size(rng, top=4096):
    return rng.choice([rng.randint(1, 96), rng.randint(1, 700), rng.randint(1, top),
                       rng.choice([32, 64, 512, 1024, 2048, 4096, 31, 33, 1023, 2049])])


def odd_mod(rng, bits):
    m = rnd(rng, max(bits, 2), signed=False) | 1
    m |= 1 << (max(bits, 2) - 1)
    return m


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    out = []
    for _ in range(300):
        a, b = rnd(rng, size(rng)), rnd(rng, size(rng))
        out.append(('add', a, b, a + b))
        out.append(('sub', a, b, a - b))
        out.append(('mul', a, b, a * b))
        out.append(('sqr', a, a * a))
        if b != 0:
            q, r = tdivmod(a, b)
            out.append(('div', a, b, q, r))
            # Divisors of nearly the numerator's size hit the estimate corrections.
            c = rnd(rng, size(rng))
            d = b * rnd(rng, rng.randint(1, 64)) + c % abs(b)
            q, r = tdivmod(d, b)
            out.append(('div', d, b, q, r))
        k = rng.randint(0, 300)
        out.append(('shl', a, k, a << k if a >= 0 else -((-a) << k)))
        out.append(('shr', a, k, (abs(a) >> k) * (1 if a >= 0 else -1)))
        w = rng.getrandbits(32)
        out.append(('addw', a, w, a + w))
        out.append(('subw', a, w, a - w))
        out.append(('mulw', a, w, a * w))
    for _ in range(120):
        mb = size(rng, 2100)
        m = odd_mod(rng, mb)
        a = rnd(rng, rng.choice([mb, mb + 40, 8, 200]))
        e = rnd(rng, rng.choice([rng.randint(0, 40), rng.randint(0, mb), mb]), signed=False)
        out.append(('modexp', a, e, m, pow(a, e, m)))
        w = rng.getrandbits(rng.choice([2, 8, 32]))
        out.append(('modexpw', w, e, m, pow(w, e, m)))
        a2 = rnd(rng, mb)
        e2 = rnd(rng, rng.randint(0, mb), signed=False)
        out.append(('modexp2', a, e, a2, e2, m, (pow(a, e, m) * pow(a2, e2, m)) % m))
        b = rnd(rng, mb)
        out.append(('modmul', a, b, m, (a * b) % m))
    for _ in range(6):
        m = odd_mod(rng, 4096)
        a = rnd(rng, 4096, signed=False) % m
        e = rnd(rng, 4096, signed=False)
        out.append(('modexp', a, e, m, pow(a, e, m)))
    # Moduli whose words are all ones near the top (the Montgomery products'
    # final subtraction and its carry are taken often) or just above a power
    # of two (rarely), on every product kernel's sizes; for the 52-bit limb
    # sizes also all ones, and for the CRT halves' sizes random moduli with
    # full-length exponents.
    for k in (64, 96, 128, 512, 1024, 2048):
        ms = [(1 << k) - 1 - 2 * rng.getrandbits(16), (1 << (k - 1)) + 1 + 2 * rng.getrandbits(8)]
        if k in (512, 1024, 2048):
            ms += [(1 << k) - 1]
        if k in (512, 1024):
            ms += [odd_mod(rng, k) for _ in range(3)]
        for m in ms:
            a = rnd(rng, k, signed=False) % m
            e = rnd(rng, k, signed=False)
            out.append(('modexp', a, e, m, pow(a, e, m)))
            out.append(('modexp', m - 1, e | 1, m, pow(m - 1, e | 1, m)))
    for _ in range(200):
        nb = size(rng, 4096)
        n = rnd(rng, max(nb, 2), signed=False)
        if rng.random() < 0.5:
            n |= 1
        if n < 2:
            n = 7
        a = rnd(rng, rng.choice([nb, nb + 30, 16]))
        try:
            inv = pow(a, -1, n)
            out.append(('inv', a, n, inv))
        except ValueError:
            out.append(('noinv', a, n))
    # Edge cases of the two-base power: bases that are 0 modulo m, zero
    # exponents on either side and on both, and m = 1.
    for m in (1, 3, 13, 0xF1, odd_mod(rng, 64), odd_mod(rng, 700)):
        others = [rnd(rng, m.bit_length() + 8, signed=False) % m, m - 1, 1]
        for z in (0, m, 3 * m):
            for a2 in others:
                for e1, e2 in ((0, 0), (0, 2), (2, 0), (5, 0), (0, 5), (5, 7)):
                    out.append(('modexp2', z, e1, a2, e2, m, (pow(z, e1, m) * pow(a2, e2, m)) % m))
                    out.append(('modexp2', a2, e2, z, e1, m, (pow(a2, e2, m) * pow(z, e1, m)) % m))
    for case in out:
        print(case[0], ' '.join(h(v) for v in case[1:]))


if __name__ == '__main__':
    main()

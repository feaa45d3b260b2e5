#!/usr/bin/python3
"""Writes middleware/langplugin/lpTables.cpp: the mapping tables of the
"langplugin" converters (code page 949, ARMSCII-8, ISO 8859-2).

Sources: Python's cp949 and iso8859_2 codecs and glibc's iconv for ARMSCII-8
(Python has no codec for it). Run from anywhere:

    /usr/bin/python3 tools/charset/gen_lang_tables.py [output.cpp]

The output is committed; rerun this script after changing it.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "middleware", "langplugin", "lpTables.cpp")


def dec949(b, t):
    try:
        s = bytes([b, t]).decode("cp949")
    except UnicodeDecodeError:
        return 0
    return ord(s) if len(s) == 1 else 0


def is_letter_or_high(t):
    return 0x41 <= t <= 0x5A or 0x61 <= t <= 0x7A or 0x81 <= t <= 0xFE


def column(t):
    if t <= 0x5A:
        return t - 0x41
    if t <= 0x7A:
        return t - 0x47
    return t - 0x4D


# ----------------------------------------------------------------- decoding
# Standard set (KS X 1001 in its EUC form): index k = (lead - 0xA1) * 94 + (trail - 0xA1).
RANGES_K = [("kLpSymbols", 0, 1115), ("kLpHangul", 1410, 3760), ("kLpHanja", 3854, 8742)]
std = {}
for b in range(0xA1, 0xFF):
    for t in range(0xA1, 0xFF):
        u = dec949(b, t)
        if u:
            std[(b - 0xA1) * 94 + (t - 0xA1)] = (b, t, u)
for k in std:
    assert any(lo <= k < hi for _, lo, hi in RANGES_K), hex(k)
    assert std[k][0] not in (0xAD, 0xAE, 0xAF, 0xC9, 0xFE)
std_tables = []
for name, lo, hi in RANGES_K:
    std_tables.append((name, [std[k][2] if k in std else 0 for k in range(lo, hi)]))
# Hangul and Hanja are complete; only the symbol rows have holes.
assert all(std_tables[1][1]) and all(std_tables[2][1])

# Extension area 1: leads 0x81-0xA0, 178 columns each.
ext1_base, ext1_off = [], []
for b in range(0x81, 0xA1):
    chars = [0] * 178
    for t in range(0x41, 0xFF):
        if is_letter_or_high(t):
            chars[column(t)] = dec949(b, t)
    assert all(chars), hex(b)
    for half in (chars[:89], chars[89:]):
        base = min(half)
        ext1_base.append(base)
        for c in half:
            assert 0 <= c - base <= 255
    for col, c in enumerate(chars):
        ext1_off.append(c - ext1_base[-2 if col < 89 else -1])
assert len(ext1_off) == 5696

# Extension area 2: leads 0xA1-0xC6, 84 columns each, 3,126 cells in all.
ext2_base, ext2_off = [], []
for b in range(0xA1, 0xC7):
    chars = []
    for t in range(0x41, 0xA1):
        if is_letter_or_high(t):
            chars.append(dec949(b, t))
    assert len(chars) == 84
    for half in (chars[:42], chars[42:]):
        present = [c for c in half if c]
        base = min(present) if present else 0
        ext2_base.append(base)
    for col, c in enumerate(chars):
        idx = (b - 0xA1) * 84 + col
        if idx >= 3126:
            assert c == 0
            continue
        assert c, (hex(b), col)
        base = ext2_base[-2 if col < 42 else -1]
        assert 0 <= c - base <= 255
        ext2_off.append(c - base)
assert len(ext2_off) == 3126

# ----------------------------------------------------------------- encoding
ENC_RANGES = [(0x0000, 0x045F), (0x2000, 0x266F), (0x3000, 0x33DF), (0x4E00, 0x9F9F),
              (0xAC00, 0xD79F), (0xF900, 0xFA0F), (0xFF00, 0xFFEF)]
enc = {}
for k, (b, t, u) in sorted(std.items()):
    enc.setdefault(u, ((b - 0x80) << 8) | (t - 0x80))
for u in enc:
    assert any(lo <= u <= hi for lo, hi in ENC_RANGES), hex(u)
summaries = []
codes = []
for lo, hi in ENC_RANGES:
    entries = []
    for block in range(lo >> 4, (hi >> 4) + 1):
        mask = 0
        base = len(codes)
        for bit in range(16):
            u = (block << 4) | bit
            if lo <= u <= hi and u in enc:
                mask |= 1 << bit
                codes.append(enc[u])
        entries.append((base, mask))
    summaries.append(entries)
assert len(codes) == len(enc)

# Extension Hangul, in character order (which is also code order).
ext = []
for b in range(0x81, 0xC7):
    for t in range(0x41, 0xFF):
        if not is_letter_or_high(t) or (b >= 0xA1 and t >= 0xA1):
            continue
        u = dec949(b, t)
        if u:
            ext.append((u, (b << 8) | t))
assert len(ext) == 8822
assert all(ext[i][0] < ext[i + 1][0] for i in range(len(ext) - 1))
assert all(ext[i][1] < ext[i + 1][1] for i in range(len(ext) - 1))


def ext_tables(lo, hi, first_block, group):
    part = [(u, code) for u, code in ext if lo <= u <= hi]
    index_of = {u: i for i, (u, _) in enumerate(part)}
    entries = []
    for block in range(first_block, (hi >> 4) + 1):
        mask = 0
        base = None
        for bit in range(16):
            u = (block << 4) | bit
            if u in index_of:
                if base is None:
                    base = index_of[u]
                mask |= 1 << bit
        entries.append((base if base is not None else 0, mask))
    bases, offs = [], []
    for i, (u, code) in enumerate(part):
        if i % group == 0:
            bases.append(code)
        off = code - bases[-1]
        assert 0 <= off <= 255
        offs.append(off)
    return entries, bases, offs


xh1 = ext_tables(0xAC00, 0xC8A4, 0xAC0, 128)
xh2 = ext_tables(0xC8A5, 0xD7A3, 0xC80, 64)
assert len(xh1[2]) == 5696 and len(xh2[2]) == 3126

# ----------------------------------------------------------- 8-bit tables
def latin2_decode():
    return [ord(bytes([b]).decode("iso8859_2")) for b in range(0xA0, 0x100)]


def armscii_decode():
    out = []
    for b in range(0xA0, 0x100):
        r = subprocess.run(["iconv", "-f", "ARMSCII-8", "-t", "UTF-16BE"], input=bytes([b]),
                           capture_output=True)
        out.append(int.from_bytes(r.stdout, "big") if r.returncode == 0 and len(r.stdout) == 2 else 0)
    return out


def encode_table(dec, lo, hi):
    table = [0] * (hi - lo + 1)
    for i, u in enumerate(dec):
        if u and lo <= u <= hi and table[u - lo] == 0:
            table[u - lo] = 0xA0 + i
    return table


arm = armscii_decode()
assert arm[1] == 0 and arm[0x5F] == 0 and arm[0x12] == 0x0531
lat = latin2_decode()
assert all(lat)
arm_enc = [("kLpArmsciiEncodeA0", 0xA0, 0xBF), ("kLpArmsciiEncode0530", 0x0530, 0x058F),
           ("kLpArmsciiEncode2010", 0x2010, 0x2027)]
lat_enc = [("kLpLatin2EncodeA0", 0xA0, 0x17F), ("kLpLatin2Encode2C0", 0x2C0, 0x2DF)]
for u in arm:
    assert u == 0 or u < 0xA0 or any(lo <= u <= hi for _, lo, hi in arm_enc), hex(u)
for u in lat:
    assert any(lo <= u <= hi for _, lo, hi in lat_enc), hex(u)

# ------------------------------------------------------------------ output
def fmt(values, width, per_line):
    f = "0x%0" + str(width) + "X"
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(f % v for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def array(ctype, name, values, width):
    per = 12 if width == 4 else 16
    return "extern const %s %s[%d] = {\n%s\n};\n" % (ctype, name, len(values), fmt(values, width, per))


def summary(name, entries):
    return "extern const lpSummaryEntry %s[%d] = {\n%s\n};\n" % (
        name, len(entries),
        "\n".join("    {0x%04X, 0x%04X}," % e for e in entries))


parts = [
    "// Generated by tools/charset/gen_lang_tables.py from Python's cp949 and\n"
    "// iso8859_2 codecs and glibc's ARMSCII-8 converter. Do not edit.\n"
    "#include \"middleware/langplugin/lpTables.h\"\n",
]
for name, values in std_tables:
    parts.append(array("uint16_t", name, values, 4))
parts.append(array("uint16_t", "kLpExt1Base", ext1_base, 4))
parts.append(array("uint8_t", "kLpExt1Offset", ext1_off, 2))
parts.append(array("uint16_t", "kLpExt2Base", ext2_base, 4))
parts.append(array("uint8_t", "kLpExt2Offset", ext2_off, 2))
names = ["kLpEnc0000", "kLpEnc2000", "kLpEnc3000", "kLpEnc4E00", "kLpEncAC00", "kLpEncF900", "kLpEncFF00"]
for name, entries in zip(names, summaries):
    parts.append(summary(name, entries))
parts.append(array("uint16_t", "kLpEncCodes", codes, 4))
parts.append(summary("kLpExtHangul1", xh1[0]))
parts.append(array("uint16_t", "kLpExtHangul1Base", xh1[1], 4))
parts.append(array("uint8_t", "kLpExtHangul1Offset", xh1[2], 2))
parts.append(summary("kLpExtHangul2", xh2[0]))
parts.append(array("uint16_t", "kLpExtHangul2Base", xh2[1], 4))
parts.append(array("uint8_t", "kLpExtHangul2Offset", xh2[2], 2))
parts.append(array("uint16_t", "kLpArmsciiDecode", arm, 4))
for name, lo, hi in arm_enc:
    parts.append(array("uint8_t", name, encode_table(arm, lo, hi), 2))
parts.append(array("uint16_t", "kLpLatin2Decode", lat, 4))
for name, lo, hi in lat_enc:
    parts.append(array("uint8_t", name, encode_table(lat, lo, hi), 2))

with open(OUT, "w") as f:
    f.write("\n".join(parts))

sizes = {
    "ext1 bases": len(ext1_base), "ext2 bases": len(ext2_base), "codes": len(codes),
    "summaries": [len(s) for s in summaries], "xh1": (len(xh1[0]), len(xh1[1])),
    "xh2": (len(xh2[0]), len(xh2[1])),
}
print(OUT, sizes)

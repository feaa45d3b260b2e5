#!/usr/bin/python3
"""PNG fixtures of the PNG decoder's tests, made by PIL and ImageMagick.

Usage: png_fixtures.py OUTDIR
       png_fixtures.py --seeds DIR   (the fuzz harness's tiny seeds, kept in
                                     tests/fuzz/seeds/fuzz_png_decoder)

For every case NAME it writes OUTDIR/NAME.png and OUTDIR/NAME.rgba, the
image as PIL decodes it turned into 8-bit red, green, blue, alpha bytes
(16-bit samples keep their high byte, grey of 1, 2 or 4 bits is scaled to
0-255, a tRNS entry gives alpha), and a line of OUTDIR/manifest.txt:
NAME WIDTH HEIGHT DEPTH COLOURTYPE INTERLACE TRANSPARENT (transparent: the
file has an alpha channel or a tRNS chunk). Every file's header is checked
against the depth, colour type and interlace the case asks for.
"""
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def header(path):
    data = open(path, "rb").read()
    ihdr = dict(chunks(data))[b"IHDR"]
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", ihdr)
    trns = None
    plte = None
    for kind, body in chunks(data):
        if kind == b"tRNS":
            trns = body
        if kind == b"PLTE":
            plte = body
    return w, h, depth, ctype, interlace, trns, plte


def expected_rgba(path):
    """PIL's decode, as 8-bit RGBA bytes, with the file's tRNS applied."""
    w, h, depth, ctype, interlace, trns, plte = header(path)
    im = Image.open(path)
    im.load()
    out = np.zeros((h, w, 4), dtype=np.uint8)
    out[:, :, 3] = 255
    if ctype == 0:  # grey
        a = np.asarray(im)
        if a.dtype == bool:
            a = a.astype(np.uint8) * 255
        elif depth == 16:
            a = (a.astype(np.uint32) >> 8).astype(np.uint8)
        else:
            a = a.astype(np.uint8)
        out[:, :, 0] = out[:, :, 1] = out[:, :, 2] = a
        if trns is not None:
            key = struct.unpack(">H", trns[:2])[0]
            key = key >> 8 if depth == 16 else key * (255 // ((1 << depth) - 1))
            out[:, :, 3] = np.where(a == key, 0, 255)
    elif ctype == 2:  # RGB
        rgb = np.asarray(im.convert("RGB"))
        out[:, :, :3] = rgb
        if trns is not None:
            r, g, b = struct.unpack(">HHH", trns[:6])
            if depth == 16:
                r, g, b = r >> 8, g >> 8, b >> 8
            hit = (rgb[:, :, 0] == r) & (rgb[:, :, 1] == g) & (rgb[:, :, 2] == b)
            out[:, :, 3] = np.where(hit, 0, 255)
    elif ctype == 3:  # palette
        idx = np.asarray(im).astype(np.int64)
        pal = np.frombuffer(plte, dtype=np.uint8).reshape(-1, 3)
        alpha = np.full(256, 255, dtype=np.uint8)
        if trns is not None:
            alpha[:len(trns)] = np.frombuffer(trns, dtype=np.uint8)
        full = np.zeros((256, 3), dtype=np.uint8)
        full[:len(pal)] = pal
        out[:, :, :3] = full[idx]
        out[:, :, 3] = alpha[idx]
    elif ctype == 4:  # grey and alpha
        la = np.asarray(im.convert("LA"))
        out[:, :, 0] = out[:, :, 1] = out[:, :, 2] = la[:, :, 0]
        out[:, :, 3] = la[:, :, 1]
    elif ctype == 6:
        out[:, :, :] = np.asarray(im.convert("RGBA"))
    return out


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = np.random.RandomState(7)
    W, H = 37, 23  # odd sizes: partial bytes at the ends of packed rows
    cases = []  # (name, depth, colour type, interlace)

    def path(name):
        return os.path.join(out, name + ".png")

    # Sources.
    grey = rng.randint(0, 256, (H, W)).astype(np.uint8)
    rgb = rng.randint(0, 256, (H, W, 3)).astype(np.uint8)
    rgba = rng.randint(0, 256, (H, W, 4)).astype(np.uint8)
    rgba[0, :, 3] = 0
    rgba[1, :, 3] = 255
    rgba[2, :, 3] = 254

    # PIL: 1-bit and 8-bit grey, 16-bit grey, grey with alpha, grey with a
    # tRNS value, palettes of 1, 2, 4 and 8 bits, with and without tRNS,
    # RGB with a tRNS colour, RGBA.
    Image.fromarray((grey > 127).astype(np.uint8) * 255).convert("1").save(path("g1"))
    cases.append(("g1", 1, 0, 0))
    Image.fromarray(grey, "L").save(path("g8"))
    cases.append(("g8", 8, 0, 0))
    g16 = (grey.astype(np.uint16) * 257) ^ rng.randint(0, 256, (H, W)).astype(np.uint16)
    Image.fromarray(g16, "I;16").save(path("g16"))
    cases.append(("g16", 16, 0, 0))
    Image.fromarray(grey, "L").save(path("g8t"), transparency=int(grey[3, 4]))
    cases.append(("g8t", 8, 0, 0))
    Image.fromarray(np.dstack([grey, rgba[:, :, 3]]), "LA").save(path("ga8"))
    cases.append(("ga8", 8, 4, 0))
    for bits, name in ((1, "p1"), (2, "p2"), (4, "p4"), (8, "p8")):
        n = 1 << bits
        idx = rng.randint(0, n, (H, W)).astype(np.uint8)
        im = Image.fromarray(idx, "P")
        im.putpalette(list(rng.randint(0, 256, 3 * n).astype(np.uint8)))
        im.save(path(name), bits=bits)
        cases.append((name, bits, 3, 0))
        alphas = bytes(rng.randint(0, 256, max(1, n // 2 + 1)).astype(np.uint8))
        im.save(path(name + "t"), bits=bits, transparency=alphas)
        cases.append((name + "t", bits, 3, 0))
    Image.fromarray(rgb, "RGB").save(path("rgb8"))
    cases.append(("rgb8", 8, 2, 0))
    rgbt = rgb.copy()
    rgbt[5:9, 3:12] = (10, 200, 30)
    Image.fromarray(rgbt, "RGB").save(path("rgb8t"), transparency=(10, 200, 30))
    cases.append(("rgb8t", 8, 2, 0))
    Image.fromarray(rgba, "RGBA").save(path("rgba8"))
    cases.append(("rgba8", 8, 6, 0))

    # ImageMagick: 2- and 4-bit grey, 16-bit colour and grey with alpha,
    # Adam7 interlace (its files carry gAMA 1/2.2, which changes nothing).
    q2 = (grey // 64 * 85).astype(np.uint8)
    Image.fromarray(q2, "L").save(path("src_q2"))
    convert(path("src_q2"), "-depth", "2", path("g2"))
    cases.append(("g2", 2, 0, 0))
    q4 = (grey // 16 * 17).astype(np.uint8)
    Image.fromarray(q4, "L").save(path("src_q4"))
    convert(path("src_q4"), "-depth", "4", path("g4"))
    cases.append(("g4", 4, 0, 0))
    convert(path("rgb8"), "-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=2", path("rgb16"))
    cases.append(("rgb16", 16, 2, 0))
    convert(path("rgba8"), "-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=6",
            path("rgba16"))
    cases.append(("rgba16", 16, 6, 0))
    convert(path("ga8"), "-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=4", path("ga16"))
    cases.append(("ga16", 16, 4, 0))
    for src, depth, ctype in (("rgb8", 8, 2), ("rgba8", 8, 6), ("g8", 8, 0), ("g2", 2, 0), ("g1", 1, 0),
                              ("g4", 4, 0)):
        name = src + "i"
        if ctype == 0:
            convert(path(src), "-interlace", "PNG", "-depth", str(depth), path(name))
        else:
            convert(path(src), "-interlace", "PNG", "-define", "png:bit-depth=%d" % depth,
                    "-define", "png:color-type=%d" % ctype, path(name))
        cases.append((name, depth, ctype, 1))
    # A palette image with tRNS, interlaced: IM keeps palettes only as PNG8.
    convert(path("p8t"), "-interlace", "PNG", "PNG8:" + path("p8ti"))
    w, h, depth, ctype, inter, trns, _ = header(path("p8ti"))
    cases.append(("p8ti", depth, 3, 1))

    # The manifest goes in last and whole: a reader that finds it finds
    # every file it names.
    with open(os.path.join(out, "manifest.txt.part"), "w") as m:
        for name, depth, ctype, interlace in cases:
            w, h, d, c, i, trns, _ = header(path(name))
            if (d, c, i) != (depth, ctype, interlace):
                raise SystemExit("%s: made depth %d type %d interlace %d, wanted %d %d %d" %
                                 (name, d, c, i, depth, ctype, interlace))
            px = expected_rgba(path(name))
            px.tofile(os.path.join(out, name + ".rgba"))
            transparent = 1 if (c & 4) or trns is not None else 0
            m.write("%s %d %d %d %d %d %d\n" % (name, w, h, d, c, i, transparent))
    # Big images for the scaled and sampled tests: 300x200 RGB, interlaced twin.
    big = rng.randint(0, 256, (200, 300, 3)).astype(np.uint8)
    Image.fromarray(big, "RGB").save(path("big"))
    convert(path("big"), "-interlace", "PNG", "-define", "png:color-type=2", path("bigi"))
    big.tofile(os.path.join(out, "big.rgb"))
    _ = zlib  # (kept for hand-made chunks)
    os.replace(os.path.join(out, "manifest.txt.part"), os.path.join(out, "manifest.txt"))


def seeds(out):
    """Tiny files of every kind for the fuzz harness's corpus."""
    os.makedirs(out, exist_ok=True)
    rng = np.random.RandomState(3)
    W, H = 9, 5
    grey = rng.randint(0, 256, (H, W)).astype(np.uint8)
    rgb = rng.randint(0, 256, (H, W, 3)).astype(np.uint8)
    rgba = rng.randint(0, 256, (H, W, 4)).astype(np.uint8)

    def path(name):
        return os.path.join(out, name + ".png")

    Image.fromarray((grey > 127).astype(np.uint8) * 255).convert("1").save(path("g1"))
    Image.fromarray(grey, "L").save(path("g8t"), transparency=int(grey[0, 0]))
    Image.fromarray(grey.astype(np.uint16) * 257, "I;16").save(path("g16"))
    Image.fromarray(np.dstack([grey, rgba[:, :, 3]]), "LA").save(path("ga8"))
    for bits in (1, 2, 4, 8):
        idx = rng.randint(0, 1 << bits, (H, W)).astype(np.uint8)
        im = Image.fromarray(idx, "P")
        im.putpalette(list(rng.randint(0, 256, 3 << bits).astype(np.uint8)))
        im.save(path("p%dt" % bits), bits=bits, transparency=bytes(range(0, 256, 37))[:1 << bits])
    Image.fromarray(rgb, "RGB").save(path("rgb8t"), transparency=tuple(int(v) for v in rgb[0, 0]))
    Image.fromarray(rgba, "RGBA").save(path("rgba8"))
    Image.fromarray((grey // 64 * 85).astype(np.uint8), "L").save(path("tmp"))
    convert(path("tmp"), "-strip", "-depth", "2", path("g2"))
    convert(path("tmp"), "-strip", "-interlace", "PNG", "-depth", "2", path("g2i"))
    convert(path("rgba8"), "-strip", "-interlace", "PNG", path("rgba8i"))
    convert(path("rgba8"), "-strip", "-depth", "16", "-define", "png:bit-depth=16", path("rgba16"))
    os.remove(path("tmp"))
    with open(path("rgb8t"), "rb") as f:
        data = f.read()
    with open(os.path.join(out, "prefix128.png"), "wb") as f:
        f.write(bytes(128) + data)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
    else:
        main()

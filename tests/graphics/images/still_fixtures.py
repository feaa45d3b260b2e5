#!/usr/bin/python3
"""JPEG, BMP and WBMP fixtures of the still-image decoders' tests.

Usage: still_fixtures.py OUTDIR
       still_fixtures.py --seeds DIR   (a few tiny files for the fuzz harness)

JPEG (OUTDIR/jpeg): ImageMagick and cjpeg make the files, djpeg (the same
libjpeg-turbo the decoder uses) decodes them: NAME.jpg, NAME.full.pnm
(`djpeg -ppm`) and NAME.fastN.pnm (`djpeg -dct fast -scale 1/N -ppm`, N = 1,
2, 4, 8); manifest.txt lines NAME WIDTH HEIGHT GREY.

BMP (OUTDIR/bmp): ImageMagick (BMP3) and PIL files and hand-made ones:
NAME.bmp and NAME.rgba, the expected pixels as 8-bit red, green, blue,
alpha (PIL's decode, or the pixels the file was made from where PIL reads
the file differently); manifest.txt lines NAME WIDTH HEIGHT BITS.

WBMP (OUTDIR/wbmp): `convert x.png wbmp:x.wbmp` and ImageMagick's own
decode of it as a PGM: NAME.wbmp, NAME.pgm; manifest.txt lines NAME.
"""
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def plasma(path, w, h, seed):
    run("convert", "-size", "%dx%d" % (w, h), "-seed", str(seed), "plasma:fractal", path)


# ------------------------------------------------------------------ JPEG

def jpeg(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    plasma(p("src.png"), 97, 61, 7)
    plasma(p("big.png"), 640, 480, 11)
    run("convert", p("src.png"), p("src.ppm"))
    made = {
        "base": ["convert", p("src.png"), "-quality", "85", p("base.jpg")],
        "prog": ["convert", p("src.png"), "-interlace", "JPEG", p("prog.jpg")],
        "s444": ["convert", p("src.png"), "-sampling-factor", "1x1", "-quality", "95", p("s444.jpg")],
        "gray": ["convert", p("src.png"), "-colorspace", "Gray", p("gray.jpg")],
        "cmyk": ["convert", p("src.png"), "-colorspace", "CMYK", p("cmyk.jpg")],
        "big": ["convert", p("big.png"), "-quality", "90", p("big.jpg")],
        "bigg": ["convert", p("big.png"), "-colorspace", "Gray", p("bigg.jpg")],
        "bigp": ["convert", p("big.png"), "-interlace", "JPEG", p("bigp.jpg")],
    }
    for args in made.values():
        run(*args)
    # Restart markers after every MCU row (ImageMagick has no switch for them).
    with open(p("rst.jpg"), "wb") as f:
        subprocess.run(["cjpeg", "-restart", "1", p("src.ppm")], check=True, stdout=f)
    data = open(p("rst.jpg"), "rb").read()
    assert any(bytes([0xFF, 0xD0 + i]) in data for i in range(8)), "no restart marker"
    assert b"\xff\xc2" in open(p("prog.jpg"), "rb").read(), "not progressive"
    lines = []
    for name in ["base", "prog", "s444", "gray", "rst", "big", "bigg", "bigp", "cmyk"]:
        jpg = p(name + ".jpg")
        with Image.open(jpg) as im:
            w, h = im.size
            grey = 1 if im.mode == "L" else 0
        if name != "cmyk":
            run("djpeg", "-ppm", "-outfile", p(name + ".full.pnm"), jpg)
            for n in (1, 2, 4, 8):
                run("djpeg", "-dct", "fast", "-scale", "1/%d" % n, "-ppm", "-outfile",
                    p("%s.fast%d.pnm" % (name, n)), jpg)
        lines.append("%s %d %d %d\n" % (name, w, h, grey))
    with open(p("manifest.txt"), "w") as f:
        f.writelines(lines)


# ------------------------------------------------------------------ BMP

def bmp_file(path, width, height, bits, rows, palette=None, colors_used=0, compression=0, data_offset=None,
             negative_height=False):
    """A BMP with a 40-byte header; rows top row first, each already packed."""
    row_bytes = (bits * width + 31) // 32 * 4
    body = b"".join(r.ljust(row_bytes, b"\0") for r in reversed(rows))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in (palette or []))
    offset = 54 + len(pal) if data_offset is None else data_offset
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if negative_height else height, 1, bits, compression,
                       len(body), 2835, 2835, colors_used, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pal) + len(body), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + pal + body)


def save_rgba(path, rgba):
    with open(path, "wb") as f:
        f.write(np.ascontiguousarray(rgba, dtype=np.uint8).tobytes())


def pil_rgba(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGBA"))


def bmp(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    plasma(p("src.png"), 37, 23, 5)
    src = np.asarray(Image.open(p("src.png")).convert("RGB"))
    h, w, _ = src.shape
    lines = []

    def check(name, bits, compression=0, header=40):
        d = open(p(name + ".bmp"), "rb").read()
        hs, fw, fh, _, fbits, comp = struct.unpack("<IiiHHI", d[14:34])
        assert hs == header and fbits == bits and comp == compression, (name, hs, fbits, comp)
        return fw, abs(fh)

    def add(name, bits, expected, header=40):
        fw, fh = check(name, bits, header=header)
        assert expected.shape == (fh, fw, 4), (name, expected.shape)
        save_rgba(p(name + ".rgba"), expected)
        lines.append("%s %d %d %d\n" % (name, fw, fh, bits))

    # ImageMagick, BMP3, uncompressed.
    im_cases = [
        ("im1", 1, ["-monochrome"]),
        ("im4", 4, ["-type", "Palette", "-colors", "16"]),
        ("im8", 8, ["-type", "Palette", "-colors", "200"]),
        ("im24", 24, ["-type", "TrueColor"]),
    ]
    for name, bits, args in im_cases:
        run("convert", p("src.png"), *args, "-compress", "None", "BMP3:" + p(name + ".bmp"))
        add(name, bits, pil_rgba(p(name + ".bmp")))

    # ImageMagick's own BMP (version 5, a 124-byte header): the palette
    # follows that header and the rows lie at the file header's offset.
    for name, bits, args in [("im5_4", 4, ["-type", "Palette", "-colors", "16"]),
                             ("im5_8", 8, ["-type", "Palette", "-colors", "200"]),
                             ("im5_24", 24, ["-type", "TrueColor"])]:
        run("convert", p("src.png"), *args, "-compress", "None", "BMP:" + p(name + ".bmp"))
        add(name, bits, pil_rgba(p(name + ".bmp")), header=124)

    # PIL: one-bit, palette, grey (a grey palette) and RGB; RGBA as 32 bits.
    img = Image.fromarray(src)
    img.convert("1").save(p("pil1.bmp"))
    add("pil1", 1, pil_rgba(p("pil1.bmp")))
    img.quantize(colors=100).save(p("pil8.bmp"))
    add("pil8", 8, pil_rgba(p("pil8.bmp")))
    img.convert("L").save(p("pilg.bmp"))
    add("pilg", 8, pil_rgba(p("pilg.bmp")))
    img.save(p("pil24.bmp"))
    add("pil24", 24, pil_rgba(p("pil24.bmp")))
    rgba = np.dstack([src, ((np.arange(w)[None, :] * 7 + np.arange(h)[:, None] * 11) % 256).astype(np.uint8)])
    rgba[0, :, 3] = 0  # a fully transparent top row
    rgba[1, :, 3] = 255
    Image.fromarray(rgba, "RGBA").save(p("pil32.bmp"))
    add("pil32", 32, rgba)  # PIL reads the fourth byte back as padding

    # Hand-made: 16 bits (x-R5-G5-B5), 4 bits, colours used 16 and 300, a
    # wrong data offset, a 2-bit file, run-length compression, top-down.
    r5, g5, b5 = (src[:, :, 0] >> 3).astype(np.uint16), (src[:, :, 1] >> 3).astype(np.uint16), (src[:, :, 2] >> 3).astype(np.uint16)
    words = (r5 << 10) | (g5 << 5) | b5
    bmp_file(p("h16.bmp"), w, h, 16, [words[y].astype("<u2").tobytes() for y in range(h)])
    exp = np.dstack([(r5 << 3).astype(np.uint8), (g5 << 3).astype(np.uint8), (b5 << 3).astype(np.uint8),
                     np.full((h, w), 255, np.uint8)])
    add("h16", 16, exp)

    pal16 = [(i * 17, 255 - i * 17, (i * 40) % 256) for i in range(16)]
    idx = ((np.arange(w)[None, :] + 3 * np.arange(h)[:, None]) % 16).astype(np.uint8)
    def expect_pal(pal, ix):
        e = np.zeros((h, w, 4), np.uint8)
        for y in range(h):
            for x in range(w):
                r, g, b = pal[ix[y, x]]
                e[y, x] = (r, g, b, 255)
        return e
    # 8 bits with 16 colours used; the file header claims 256 entries (1078).
    bmp_file(p("used16.bmp"), w, h, 8, [idx[y].tobytes() for y in range(h)], pal16, colors_used=16,
             data_offset=1078)
    add("used16", 8, expect_pal(pal16, idx))
    # 300 colours used: 256 entries are read.
    pal256 = [((i * 3) % 256, (i * 5) % 256, (255 - i) % 256) for i in range(256)]
    idx8 = ((np.arange(w)[None, :] * 5 + np.arange(h)[:, None] * 9) % 256).astype(np.uint8)
    bmp_file(p("used300.bmp"), w, h, 8, [idx8[y].tobytes() for y in range(h)], pal256, colors_used=300)
    add("used300", 8, expect_pal(pal256, idx8))
    # 4 bits, high nibble first.
    packed = [bytes(((idx[y, x] << 4) | (idx[y, x + 1] if x + 1 < w else 0)) for x in range(0, w, 2)) for y in range(h)]
    bmp_file(p("h4.bmp"), w, h, 4, packed, pal16, colors_used=0)
    add("h4", 4, expect_pal(pal16, idx))
    # Left to the test to check as cleared / refused (no .rgba).
    bmp_file(p("two.bmp"), w, h, 2, [bytes((w * 2 + 7) // 8) for _ in range(h)], pal16[:4], colors_used=4)
    run("convert", p("src.png"), "-type", "Palette", "-colors", "16", "-compress", "RLE", "BMP3:" + p("rle8.bmp"))
    assert struct.unpack("<I", open(p("rle8.bmp"), "rb").read()[30:34])[0] in (1, 2)
    bmp_file(p("topdown.bmp"), w, h, 24, [src[y, :, ::-1].tobytes() for y in range(h)], negative_height=True)

    with open(p("manifest.txt"), "w") as f:
        f.writelines(lines)


# ------------------------------------------------------------------ WBMP

def wbmp(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    lines = []
    for name, w, h, seed in [("w10", 10, 7, 3), ("w37", 37, 23, 4), ("w200", 200, 130, 9)]:
        plasma(p(name + ".png"), w, h, seed)
        run("convert", p(name + ".png"), "wbmp:" + p(name + ".wbmp"))
        run("convert", "wbmp:" + p(name + ".wbmp"), "-depth", "8", "pgm:" + p(name + ".pgm"))
        lines.append("%s\n" % name)
    with open(p("manifest.txt"), "w") as f:
        f.writelines(lines)


def seeds(out):
    """Tiny seeds: a baseline, a progressive and a grey JPEG, BMPs of each depth, a WBMP."""
    import tempfile
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as t:
        plasma(os.path.join(t, "s.png"), 19, 13, 2)
        s = os.path.join(t, "s.png")
        run("convert", s, "-quality", "70", os.path.join(out, "base.jpg"))
        run("convert", s, "-interlace", "JPEG", os.path.join(out, "prog.jpg"))
        run("convert", s, "-colorspace", "Gray", os.path.join(out, "gray.jpg"))
        run("convert", s, "-monochrome", "-compress", "None", "BMP3:" + os.path.join(out, "b1.bmp"))
        run("convert", s, "-type", "Palette", "-colors", "16", "-compress", "None", "BMP3:" + os.path.join(out, "b4.bmp"))
        run("convert", s, "-type", "TrueColor", "-compress", "None", "BMP3:" + os.path.join(out, "b24.bmp"))
        run("convert", s, "wbmp:" + os.path.join(out, "w.wbmp"))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
    else:
        base = sys.argv[1]
        jpeg(os.path.join(base, "jpeg"))
        bmp(os.path.join(base, "bmp"))
        wbmp(os.path.join(base, "wbmp"))
        with open(os.path.join(base, "done"), "w") as f:
            f.write("ok\n")

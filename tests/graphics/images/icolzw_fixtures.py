#!/usr/bin/python3
"""ICO and LZW-image fixtures of the ICO and LZW-image decoders' tests.

Usage: icolzw_fixtures.py OUTDIR

ICO (OUTDIR/ico): icons written by ImageMagick (`-define
icon:auto-resize=16,32,48`, and palette icons with a bilevel alpha that
ImageMagick keeps as the AND mask) and by PIL (bitmap_format="bmp"; one
with an AND mask drawn into the file afterwards): NAME.ico and NAME.rgba,
PIL's decode of the first (smallest) image as 8-bit red, green, blue,
alpha; manifest.txt lines NAME WIDTH HEIGHT BITS IMAGES.

LZW image (OUTDIR/lzw): GIFs written by PIL, their image's LZW data
wrapped in the format's 3-byte header and table block: NAME.lzw, NAME.rgba
(PIL's decode of the GIF, RGBA) and NAME.idx (its palette indices);
manifest.txt lines NAME WIDTH HEIGHT KIND FULL, KIND one of
  table     the GIF's colour table, no transparent index (0xFFFF)
  trans     the GIF's table and its transparent index
  notable   flags without bit 7: no table block, the built-in palette
  marker0   a table block with marker 0: the built-in palette
and FULL the number of pixels decoded when the code table reaches 4096
entries (where this format stops decoding; PIL's encoder clears the table
only after that), 0 when it never does.

"done" is written last.
"""
import io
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


def rng(seed):
    return np.random.default_rng(seed)


# ------------------------------------------------------------------ ICO

def ico_first(path):
    """(width, height, bit count, image count) of the first entry."""
    d = open(path, "rb").read()
    count = struct.unpack("<H", d[4:6])[0]
    w, h, _, _, _, _, _, offset = struct.unpack("<BBBBHHII", d[6:22])
    bits = struct.unpack("<H", d[offset + 14:offset + 16])[0]
    return w, h, bits, count


def pil_decode_first(path):
    with Image.open(path) as im:
        first = min(im.info["sizes"])
        im.size = first
        return im.convert("RGBA")


def ico(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    # A plasma with an alpha gradient (32-bit, three sizes).
    plasma(p("plasma.png"), 48, 48, 5)
    run("convert", p("plasma.png"), "(", "-size", "48x48", "gradient:white-black", ")", "-alpha", "off",
        "-compose", "CopyOpacity", "-composite", p("alpha.png"))
    run("convert", p("alpha.png"), "-define", "icon:auto-resize=16,32,48", p("im_auto.ico"))
    run("convert", p("plasma.png"), "-define", "icon:auto-resize=32,48", p("im_opaque.ico"))
    # Shapes on transparency, kept as palette and AND mask (odd sizes).
    shape = ["-size", "19x13", "xc:none", "-fill", "red", "-draw", "circle 9,6 9,1",
             "-fill", "blue", "-draw", "rectangle 0,0 4,4", "-fill", "#30c040", "-draw", "rectangle 12,8 18,12"]
    run("convert", *shape, p("shape.png"))
    run("convert", p("shape.png"), "-colors", "8", "-type", "PaletteBilevelAlpha", p("im_mask4.ico"))
    run("convert", p("plasma.png"), "-resize", "37x29!", "(", "-size", "37x29", "xc:black", "-fill", "white",
        "-draw", "circle 18,14 18,1", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
        "-colors", "60", "-type", "PaletteBilevelAlpha", p("im_mask8.ico"))
    run("convert", "-size", "21x9", "xc:none", "-fill", "red", "-draw", "rectangle 3,2 17,6", "-fill", "blue",
        "-draw", "point 1,1", "-type", "PaletteBilevelAlpha", p("im_small.ico"))

    # PIL: palette, RGB and RGBA images (widths of 32 and 64 bits, so PIL's
    # own mask rows are 4-byte rows too).
    r = rng(3)
    pal = Image.fromarray(r.integers(0, 256, (32, 32), dtype=np.uint8), "L").convert("P")
    pal.putpalette(list(r.integers(0, 256, 768, dtype=np.uint8)))
    pal.save(p("pil8.ico"), sizes=[(32, 32)], bitmap_format="bmp")
    ones = Image.fromarray((r.integers(0, 2, (16, 32), dtype=np.uint8) * 255), "L").convert("1")
    ones.save(p("pil1.ico"), sizes=[(32, 16)], bitmap_format="bmp")
    rgb = Image.open(p("plasma.png")).convert("RGB").resize((64, 32))
    rgb.save(p("pil24.ico"), sizes=[(64, 32)], bitmap_format="bmp")
    rgba = Image.open(p("alpha.png")).convert("RGBA").resize((32, 32))
    rgba.save(p("pil32.ico"), sizes=[(32, 32)], bitmap_format="bmp")
    # The palette icon with a ring drawn into its AND mask.
    data = bytearray(open(p("pil8.ico"), "rb").read())
    offset = struct.unpack("<I", data[18:22])[0]
    mask_at = offset + 40 + 256 * 4 + 32 * 32
    for m in range(32):  # stored bottom row first
        y = 31 - m
        bits = 0
        for x in range(32):
            d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d2 < 6 ** 2 or d2 > 14 ** 2:
                bits |= 1 << (31 - x)
        data[mask_at + 4 * m:mask_at + 4 * m + 4] = struct.pack(">I", bits)
    open(p("pil8mask.ico"), "wb").write(bytes(data))

    lines = []
    for name in ["im_auto", "im_opaque", "im_mask4", "im_mask8", "im_small", "pil1", "pil8", "pil24", "pil32",
                 "pil8mask"]:
        w, h, bits, count = ico_first(p(name + ".ico"))
        im = pil_decode_first(p(name + ".ico"))
        assert im.size == (w, h), name
        open(p(name + ".rgba"), "wb").write(im.tobytes())
        lines.append("%s %d %d %d %d\n" % (name, w, h, bits, count))
    expected = {"im_auto": 32, "im_mask4": 4, "im_mask8": 8, "im_small": 4, "pil1": 1, "pil8": 8, "pil24": 24,
                "pil32": 32, "pil8mask": 8}
    for line in lines:
        name, _, _, bits, _ = line.split()
        if name in expected:
            assert int(bits) == expected[name], (name, bits)
    with open(p("manifest.txt"), "w") as f:
        f.writelines(lines)


# ------------------------------------------------------------------ LZW image

def gif_image(data):
    """The first image of a GIF: (width, height, table entries as bytes,
    table bits, transparent index or None, minimum code size, sub-block bytes
    through the terminator)."""
    packed = data[10]
    pos = 13
    table, bits = b"", 0
    if packed & 0x80:
        bits = (packed & 7) + 1
        table = data[pos:pos + 3 * (1 << bits)]
        pos += 3 * (1 << bits)
    transparent = None
    while True:
        b = data[pos]
        pos += 1
        if b == 0x21:
            label = data[pos]
            pos += 1
            if label == 0xF9 and data[pos + 1] & 1:
                transparent = data[pos + 4]
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        elif b == 0x2C:
            break
        else:
            raise ValueError("unexpected block %#x" % b)
    w, h, flags = struct.unpack("<4xHHB", data[pos:pos + 9])
    pos += 9
    if flags & 0x80:
        bits = (flags & 7) + 1
        table = data[pos:pos + 3 * (1 << bits)]
        pos += 3 * (1 << bits)
    assert not flags & 0x40, "interlaced"
    code_size = data[pos]
    pos += 1
    start = pos
    while data[pos]:
        pos += data[pos] + 1
    pos += 1
    return w, h, table, bits, transparent, code_size, data[start:pos]


def full_table_pixels(code_size, blocks):
    """Pixels written up to and including the code that adds entry 4095."""
    data = bytearray()
    pos = 0
    while blocks[pos]:
        data += blocks[pos + 1:pos + 1 + blocks[pos]]
        pos += blocks[pos] + 1
    clear, end = 1 << code_size, (1 << code_size) + 1
    acc = nbits = at = 0
    width, nxt, prev, pixels = code_size + 1, clear + 2, None, 0
    length = {}
    while True:
        while nbits < width:
            if at >= len(data):
                return 0
            acc |= data[at] << nbits
            nbits += 8
            at += 1
        code = acc & ((1 << width) - 1)
        acc >>= width
        nbits -= width
        if code == clear:
            width, nxt, prev = code_size + 1, clear + 2, None
            continue
        if code == end:
            return 0
        size = lambda c: 1 if c < clear else length[c]
        if prev is None:
            pixels += 1
            prev = code
            continue
        pixels += size(code) if code < nxt else size(prev) + 1
        if nxt < 4096:
            length[nxt] = size(prev) + 1
            nxt += 1
        if nxt >= 4096:
            return pixels
        if nxt >= 1 << width and width < 12:
            width += 1
        prev = code


def wrap(gif, kind):
    w, h, table, bits, transparent, code_size, blocks = gif_image(gif)
    assert w <= 255 and h <= 255 and bits >= 1
    out = bytearray([w, h])
    if kind == "notable":
        out.append(bits - 1)
    else:
        out.append(0x80 | 0x70 | (bits - 1))  # bits 3-6 are not used
        if kind == "marker0":
            out += struct.pack("<h", 0)
        else:
            out += struct.pack("<h", 1 << bits) + table
        t = transparent if kind == "trans" else 0xFFFF
        out += struct.pack("<H", t)
    out.append(code_size)
    out += blocks
    return bytes(out), full_table_pixels(code_size, blocks)


def lzw(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    plasma(p("plasma.png"), 97, 61, 9)
    plasma(p("wide.png"), 255, 255, 13)
    plasma(p("twelve.png"), 12, 12, 4)
    sources = {}
    sources["plasma"] = Image.open(p("plasma.png")).convert("RGB").quantize(256)
    # Noise of 256 colours over 255 x 255: the table fills and is cleared
    # again many times.
    r = rng(17)
    noise = Image.fromarray(r.integers(0, 256, (255, 255), dtype=np.uint8), "L").convert("P")
    noise.putpalette(list(r.integers(0, 256, 768, dtype=np.uint8)))
    sources["noise"] = noise
    sources["wide"] = Image.open(p("wide.png")).convert("RGB").quantize(64)
    sources["four"] = Image.open(p("plasma.png")).convert("RGB").quantize(4)
    sources["twelve"] = Image.open(p("twelve.png")).convert("RGB").quantize(256)
    cases = [("plasma", "plasma", "table"), ("noise", "noise", "table"), ("wide", "wide", "table"),
             ("four", "four", "table"), ("trans", "plasma", "trans"), ("trans4", "four", "trans"),
             ("notable", "plasma", "notable"), ("notable4", "four", "notable"),
             ("marker0", "twelve", "marker0")]
    lines = []
    for name, src, kind in cases:
        buf = io.BytesIO()
        if kind == "trans":
            sources[src].save(buf, "GIF", interlace=False, transparency=5 if src != "four" else 2)
        else:
            sources[src].save(buf, "GIF", interlace=False)
        gif = buf.getvalue()
        open(p(name + ".gif"), "wb").write(gif)
        with Image.open(io.BytesIO(gif)) as im:
            im.load()
            idx = im.tobytes() if im.mode == "P" else None
            rgba = im.convert("RGBA").tobytes()
            size = im.size
        assert idx is not None, name
        wrapped, full = wrap(gif, kind)
        open(p(name + ".lzw"), "wb").write(wrapped)
        open(p(name + ".rgba"), "wb").write(rgba)
        open(p(name + ".idx"), "wb").write(idx)
        lines.append("%s %d %d %s %d\n" % (name, size[0], size[1], kind, full))
    assert open(p("marker0.lzw"), "rb").read(3) == b"\x0c\x0c\xf7"
    assert any(line.split()[0] == "noise" and int(line.split()[4]) > 0 for line in lines)
    with open(p("manifest.txt"), "w") as f:
        f.writelines(lines)


def main():
    out = sys.argv[1]
    ico(os.path.join(out, "ico"))
    lzw(os.path.join(out, "lzw"))
    open(os.path.join(out, "done"), "w").write("ok\n")


if __name__ == "__main__":
    main()

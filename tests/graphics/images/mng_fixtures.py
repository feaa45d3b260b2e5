#!/usr/bin/python3
"""MNG fixtures of the MNG decoder's tests.

Usage: mng_fixtures.py OUTDIR
       mng_fixtures.py --seeds DIR   (a few tiny files for the fuzz harness)

Animations (OUTDIR): GIFs made by ImageMagick and turned into MNG by
`convert NAME.gif NAME.mng` (ImageMagick ends them with a TERM that repeats
for ever); PIL reads the GIF: NAME.fN.rgb is frame N composed on white as
8-bit red, green, blue rows. manifest.txt lines: NAME WIDTH HEIGHT FRAMES
DELAY0 DELAY1 ... (milliseconds, PIL's durations).

Hand-made files (OUTDIR/NAME.mng), chunk by chunk:
  one        one 8x6 frame (red) and MEND
  alpha      one 4x2 RGBA frame: opaque blue, transparent, half-transparent green
  big1023    a 1023x768 frame (grey 0x80), and big1024 the same at 1024x768
  endless    LOOP of 2^31-1 iterations around nothing
  nested     three LOOPs of 2^31-1 nested around a 0-delay frame
  zeroloop   LOOP of 2^31-1 around a 0-delay frame
  termonly   a repeating TERM and nothing to show
  many       LOOP of 5000 iterations around a 10 ms frame (1,000 are counted)
  bigmany    a 1023x768 canvas, LOOP of 500 around a 10 ms frame (64 Mi pixels in all)
  hugeobj    a 16x16 canvas with a 4000x3000 embedded image (48 MB for the library)
  minmax     LOOP of 3 iterations (deterministic) with a minimum of 1 and a
             maximum of 2^31-1 around a 10 ms frame
  flood      520 frames of 1023x768 one after the other (over 1 GiB of the library's
             blocks in all while it reads)
  delays     three 8x8 frames (1, 2, 3 in red) with FRAM waits 40, 70 and 120 ms,
             ticks of 1000 per second, no TERM
The last line of manifest.txt is "done".
"""
import os
import struct
import subprocess
import sys
import zlib

SIG = b"\x8aMNG\r\n\x1a\n"
FOREVER = 0x7FFFFFFF


def chunk(kind, data=b""):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def mhdr(w, h, tps=1000):
    return chunk(b"MHDR", struct.pack(">IIIIIII", w, h, tps, 0, 0, 0, 0))


def image(w, h, pixel, colour_type=2):
    """A PNG datastream of one colour (pixel bytes as the colour type wants)."""
    raw = b"".join(b"\0" + bytes(pixel) * w for _ in range(h))
    return (chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND"))


def rows_image(w, rows, colour_type):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    return (chunk(b"IHDR", struct.pack(">IIBBBBB", w, len(rows), 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND"))


def loop(level, count):
    return chunk(b"LOOP", struct.pack(">BI", level, count))


def endl(level):
    return chunk(b"ENDL", bytes([level]))


def fram(delay_ticks):
    # Framing mode 1; a default-delay change (2) for the frames from here on.
    return chunk(b"FRAM", bytes([1, 0, 2, 0, 0, 0]) + struct.pack(">I", delay_ticks))


def term_forever():
    return chunk(b"TERM", struct.pack(">BBII", 3, 0, 0, FOREVER))


MEND = chunk(b"MEND")


def hand_made():
    return {
        "one": SIG + mhdr(8, 6) + image(8, 6, (255, 0, 0)) + MEND,
        "alpha": SIG + mhdr(4, 2) + rows_image(4, [
            (0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255),
            (0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 128)], 6) + MEND,
        "big1023": SIG + mhdr(1023, 768) + image(1023, 768, (0x80, 0x80, 0x80)) + MEND,
        "big1024": SIG + mhdr(1024, 768) + image(1024, 768, (0x80, 0x80, 0x80)) + MEND,
        "endless": SIG + mhdr(8, 8) + image(8, 8, (1, 2, 3)) + loop(0, FOREVER) + endl(0) + MEND,
        "nested": SIG + mhdr(8, 8) + fram(0) + loop(0, FOREVER) + loop(1, FOREVER) + loop(2, FOREVER) +
        image(8, 8, (1, 2, 3)) + endl(2) + endl(1) + endl(0) + MEND,
        "zeroloop": SIG + mhdr(8, 8) + fram(0) + loop(0, FOREVER) + image(8, 8, (1, 2, 3)) + endl(0) + MEND,
        "termonly": SIG + mhdr(8, 8) + term_forever() + MEND,
        "many": SIG + mhdr(8, 8) + fram(10) + loop(0, 5000) + image(8, 8, (9, 9, 9)) + endl(0) + MEND,
        "bigmany": SIG + mhdr(1023, 768) + fram(10) + loop(0, 500) + image(1023, 768, (7, 7, 7)) + endl(0) + MEND,
        "hugeobj": SIG + mhdr(16, 16) + image(4000, 3000, (5, 5, 5)) + MEND,
        "minmax": SIG + mhdr(8, 8) + fram(10) + chunk(b"LOOP", struct.pack(">BIBII", 0, 3, 0, 1, FOREVER)) +
        image(8, 8, (4, 4, 4)) + endl(0) + MEND,
        "flood": SIG + mhdr(1023, 768) + fram(10) + image(1023, 768, (6, 6, 6)) * 520 + MEND,
        "delays": SIG + mhdr(8, 8) + fram(40) + image(8, 8, (1, 0, 0)) + fram(70) + image(8, 8, (2, 0, 0)) +
        fram(120) + image(8, 8, (3, 0, 0)) + MEND,
    }


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def gifs(out):
    """ImageMagick GIFs: name -> convert arguments (before the output)."""
    p = lambda n: os.path.join(out, n)
    return {
        # Whole frames of several colours and delays.
        "plain": ["-delay", "10", "-size", "40x30", "xc:red", "-delay", "30", "xc:blue",
                  "-delay", "50", "xc:#20c040", "-delay", "70", "xc:yellow"],
        # A smaller frame at an offset over the frame before it.
        "offset": ["-delay", "20", "-size", "36x28", "plasma:fractal", "-delay", "40", "(", "-size", "12x9",
                   "xc:#102030", "-repage", "36x28+5+7", ")", "-delay", "60", "(", "-size", "10x10",
                   "xc:#ff8000", "-repage", "36x28+20+15", ")"],
        # A first frame with transparent pixels, composed on white.
        "holes": ["-delay", "25", "-size", "24x20", "xc:none", "-fill", "#3060f0", "-draw", "rectangle 4,3 15,12",
                  "-delay", "35", "-size", "24x20", "xc:#c02020"],
    }


def animations(out):
    from PIL import Image
    lines = []
    for name, args in gifs(out).items():
        gif = os.path.join(out, name + ".gif")
        run("convert", "-seed", "5", *args, "-loop", "0", gif)
        run("convert", gif, os.path.join(out, name + ".mng"))
        with Image.open(gif) as im:
            w, h = im.size
            delays = []
            for i in range(im.n_frames):
                im.seek(i)
                delays.append(im.info.get("duration", 0))
                rgba = im.convert("RGBA")
                white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
                white.alpha_composite(rgba)
                with open(os.path.join(out, "%s.f%d.rgb" % (name, i)), "wb") as f:
                    f.write(white.convert("RGB").tobytes())
            lines.append("%s %d %d %d %s\n" % (name, w, h, len(delays), " ".join(str(d) for d in delays)))
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        os.makedirs(sys.argv[2], exist_ok=True)
        made = hand_made()
        for name in ("one", "alpha", "delays", "endless", "termonly", "zeroloop"):
            with open(os.path.join(sys.argv[2], name + ".mng"), "wb") as f:
                f.write(made[name])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in hand_made().items():
        with open(os.path.join(out, name + ".mng"), "wb") as f:
            f.write(data)
    lines = animations(out)
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.writelines(lines)
        f.write("done\n")


if __name__ == "__main__":
    main()

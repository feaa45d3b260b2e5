#!/usr/bin/python3
"""GIF fixtures for the GIF decoder's tests, made by ImageMagick and read
back by ImageMagick and PIL.

Usage: gif_fixtures.py OUTDIR

For every animation NAME it writes:
  NAME.gif          the file (ImageMagick's convert)
  NAME.meta         one line per frame: left top width height delay(1/100 s) disposal(0-3)
  NAME.raw.K        frame K's own pixels, RGBA, width x height (ImageMagick)
  NAME.pil.K        the logical screen after frame K as PIL composes it, RGBA
and a line "NAME frames screenWidth screenHeight" in manifest.txt (written last).
"""
import os
import subprocess
import sys

from PIL import Image

DISPOSAL = {"Undefined": 0, "None": 1, "Background": 2, "Previous": 3}


def convert(args, out):
    subprocess.run(["convert"] + args + [out], check=True)


def holed(w, h, fill):
    """A w x h image of `fill` whose first column is transparent."""
    return ["(", "-size", "%dx%d" % (w, h), "xc:none", "(", "-size", "%dx%d" % (w - 1, h), fill, ")",
            "-geometry", "+1+0", "-composite", ")"]


def animations(d):
    """name -> convert arguments (without the output file)."""
    circle = ["-fill", "green", "-draw", "circle 4,4 4,1"]
    return {
        # Full-screen frames with palettes of their own (local colour tables).
        "local": ["-delay", "7", "-dispose", "None",
                  "-size", "24x16", "gradient:red-yellow",
                  "-size", "24x16", "gradient:blue-cyan",
                  "-size", "24x16", "gradient:black-white"],
        # Interlaced full frames, 10 rows high.
        "interlace": ["-delay", "12", "-interlace", "GIF",
                      "-size", "20x10", "gradient:red-blue",
                      "-size", "20x10", "gradient:green-white",
                      "-size", "20x10", "xc:orange"],
        # Smaller frames with a transparent colour, left in place.
        "none": ["-dispose", "None", "-delay", "5",
                 "-page", "24x16+0+0", "-size", "24x16", "gradient:red-yellow",
                 "-page", "+3+2", "-size", "10x6", "xc:blue",
                 "-page", "+12+5", "-size", "8x8", "xc:none"] + circle +
                ["-page", "+1+9", "-size", "6x5", "xc:magenta"],
        # The same frames, each cleared to the background after it is shown.
        # (Every frame has transparent pixels: PIL clears a disposed frame to
        # transparent only when the frame has a transparent colour itself,
        # and to the opaque background colour otherwise.)
        "background": ["-dispose", "Background", "-delay", "9",
                       "-page", "24x16+0+0"] + holed(24, 16, "gradient:red-yellow") +
                      ["-page", "+3+2"] + holed(10, 6, "xc:blue") +
                      ["-page", "+12+5", "-size", "8x8", "xc:none"] + circle +
                      ["-page", "+1+9"] + holed(6, 5, "xc:magenta"),
        # A base left in place, then frames restored to what was before them.
        "previous": ["-delay", "4",
                     "-dispose", "None", "-page", "24x16+0+0", "-size", "24x16", "gradient:red-yellow",
                     "-dispose", "Previous", "-page", "+3+2", "-size", "10x6", "xc:blue",
                     "-page", "+12+5", "-size", "8x8", "xc:none"] + circle +
                    ["-dispose", "None", "-page", "+1+9", "-size", "6x5", "xc:magenta",
                     "-page", "+14+1", "-size", "5x5", "xc:cyan"],
        # Transparency-optimised frames after opaque full-screen ones
        # (-layers optimize): a cut frame whose unchanged pixels are
        # transparent, then a cut opaque one.
        "optimized": ["-delay", "6", "-size", "24x16", "gradient:red-yellow",
                      "-size", "24x16", "gradient:blue-cyan",
                      "(", "-size", "24x16", "gradient:blue-cyan", "-fill", "white",
                      "-draw", "point 2,2", "-draw", "point 20,12", ")",
                      "(", "-size", "24x16", "gradient:blue-cyan", "-fill", "white",
                      "-draw", "point 2,2", "-draw", "point 20,12", "-fill", "black",
                      "-draw", "rectangle 8,4 14,9", ")", "-layers", "optimize"],
        # One large frame of 256 colours: codes grow to 12 bits and the
        # table fills (clear codes in the middle of the data).
        "big": ["-seed", "3", "-size", "160x120", "plasma:", "-colors", "256"],
    }


def pil_animation(path):
    """Three frames written by PIL's own encoder (noise, so codes grow)."""
    import random
    rnd = random.Random(5)
    frames = []
    for k in range(3):
        im = Image.new("P", (40, 30))
        im.putpalette([rnd.randrange(256) for _ in range(768)])
        im.putdata([rnd.randrange(64 if k else 256) for _ in range(40 * 30)])
        frames.append(im)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[30, 60, 90], disposal=[1, 2, 1],
                   optimize=False, loop=0)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    made = list(animations(out).items()) + [("pil", None)]
    for name, args in made:
        path = os.path.join(out, name + ".gif")
        if args is None:
            pil_animation(path)
        else:
            convert(args, path)
        info = subprocess.run(["identify", "-format", "%X %Y %w %h %T %D\n", path], check=True,
                              capture_output=True, text=True).stdout.split("\n")
        info = [l.split() for l in info if l.strip()]
        with open(os.path.join(out, name + ".meta"), "w") as meta:
            for k, (x, y, w, h, delay, disposal) in enumerate(info):
                meta.write("%d %d %s %s %s %d\n" % (int(x), int(y), w, h, delay, DISPOSAL.get(disposal, 0)))
                subprocess.run(["convert", "%s[%d]" % (path, k), "-depth", "8",
                                "rgba:" + os.path.join(out, "%s.raw.%d" % (name, k))], check=True)
        im = Image.open(path)
        for k in range(len(info)):
            im.seek(k)
            with open(os.path.join(out, "%s.pil.%d" % (name, k)), "wb") as f:
                f.write(im.convert("RGBA").tobytes())
        lines.append("%s %d %d %d\n" % (name, len(info), im.size[0], im.size[1]))
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()

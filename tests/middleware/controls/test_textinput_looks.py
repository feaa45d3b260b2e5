# Reference images of an idle text input, drawn with Pillow from the
# control's drawing rules: the background fill, the fill in the brush of
# its state, the one-pixel outline of {0, 0, W, H} (its right and bottom
# lines fall outside the window), the background image tiled from its
# position inside the frame, with the tile counts in single precision, and
# the selection box. One job per input line:
#   W H BG BRUSH BORDER BL BT BR BB BOX KL KT KR KB IW IH IX IY REPEAT P...
# colours are colour words (red in the low byte) in hex; BL..BB the
# selection box (BL = BR: none) and BOX its colour; KL..KB the client
# rectangle; IW IH the image size (0: none), IX IY its position words,
# REPEAT its repeat word, then IW*IH pixel colour words row by row.
# Answer: W*H pixels 0xRRGGBB in hex, row by row, on one line.
import struct
import sys

from PIL import Image, ImageDraw


def rgb(word):
    return (word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def tiles(value, size):
    # (value / size) + 0.9999999 in single precision, truncated.
    return int(f32(f32(f32(value) / f32(size)) + f32(0.9999999)))


def job(line):
    f = line.split()
    W, H = int(f[0]), int(f[1])
    bg, brush, border = (int(x, 16) for x in f[2:5])
    bl, bt, br, bb = (int(x) for x in f[5:9])
    box = int(f[9], 16)
    kl, kt, kr, kb = (int(x) for x in f[10:14])
    iw, ih, ix, iy, repeat = (int(x) for x in f[14:19])
    pixels = [int(x, 16) for x in f[19:]]
    image = Image.new("RGB", (W, H), rgb(bg))
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, W - 1, H - 1], fill=rgb(brush))
    d.rectangle([0, 0, W, H], outline=rgb(border))
    if iw > 0 and ih > 0:
        x0, y0, R, B = kl + 2, kt + 2, kr - 1, kb - 1
        px, py = max(ix, x0), max(iy, y0)
        cols = tiles(R - ix, iw) if R - ix > 0 and repeat in (0, 2) else 1
        rows = tiles(B - iy, ih) if B - iy > 0 and repeat in (0, 3) else 1
        w, h = min(R - px, cols * iw), min(B - py, rows * ih)
        for y in range(py, py + max(h, 0)):
            for x in range(px, px + max(w, 0)):
                if 0 <= x < W and 0 <= y < H:
                    image.putpixel((x, y), rgb(pixels[((y - py) % ih) * iw + (x - px) % iw]))
    if bl < br and bt < bb:
        d.rectangle([bl, bt, br - 1, bb - 1], fill=rgb(box))
    px = image.load()
    return " ".join("%06x" % ((px[x, y][0] << 16) | (px[x, y][1] << 8) | px[x, y][2])
                    for y in range(H) for x in range(W))


for line in sys.stdin:
    if line.strip():
        print(job(line))

# Reference images of the scroll bar looks, drawn with Pillow from the line
# lists of each look. One job per input line:
#   KIND VERTICAL W H T A P LEN BG SCROLL CLIENT CONTENT C0 C1 C2 C3 C4 C5 C6
# KIND 0 default, 1 slim, 2 compact, 5 and 9 dots; T the bar width the look
# draws with, A the arrow length, P and LEN the thumb's position and length,
# BG the colour behind the bar, SCROLL, CLIENT and CONTENT the owner's
# along the bar, C0..C6 the active colour set. Colours are colour words
# (red in the low byte), in hex. Answer: W*H pixels 0xRRGGBB in hex, row by
# row, on one line; "-" for a pixel next to a slanted line (the rasteriser
# smooths those) that nothing drawn later covers.
import sys

from PIL import Image, ImageDraw

GLYPH = ("0000777000000773337700073332333700733212337073321112337732222222377322222223707333333370073333333700077333770000"
         "007770000")


def rgb(word):
    return (word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF)


class Pen:
    def __init__(self, image, vertical):
        self.d = ImageDraw.Draw(image)
        self.mask = Image.new("L", image.size, 0)
        self.m = ImageDraw.Draw(self.mask)
        self.vertical = vertical
        self.c = (0, 0, 0)

    def colour(self, word):
        self.c = rgb(word)

    def line(self, x1, y1, x2, y2):
        self.d.line([(x1, y1), (x2, y2)], fill=self.c)
        if x1 != x2 and y1 != y2:
            self.m.rectangle([min(x1, x2) - 1, min(y1, y2) - 1, max(x1, x2) + 1, max(y1, y2) + 1], fill=255)
        else:
            self.m.line([(x1, y1), (x2, y2)], fill=0)

    def point(self, x, y):
        self.d.point((x, y), fill=self.c)
        self.m.point((x, y), fill=0)

    def fill(self, word, l, t, r, b):
        c = rgb(word)
        if l == r or t == b:
            self.d.line([(l, t), (r, b)], fill=c)
            self.m.line([(l, t), (r, b)], fill=0)
        elif r > l and b > t:
            self.d.rectangle([l, t, r - 1, b - 1], fill=c)
            self.m.rectangle([l, t, r - 1, b - 1], fill=0)

    def outline(self, word, l, t, r, b):
        self.d.rectangle([l, t, r, b], outline=rgb(word))
        self.m.rectangle([l, t, r, b], outline=0)

    def along(self, a1, c1, a2, c2):
        if self.vertical:
            self.line(c1, a1, c2, a2)
        else:
            self.line(a1, c1, a2, c2)


def frame(pen, w, h):
    pen.line(0, 0, 0, h)
    pen.line(0, 0, w, 0)
    pen.line(w, 0, w, h)
    pen.line(0, h, w, h)


def default(pen, v, W, H, T, A, p, n0, s):
    pen.fill(s[0], 0, 0, W, H)
    pen.colour(s[6])
    frame(pen, W, H)
    if v:
        pen.line(0, A, W, A)
        pen.line(0, H - A, W, H - A)
        pen.colour(s[2])
        for i in (2, 1, 0):
            pen.line(T // 2 - i, A // 2 + i - 1, T // 2 + i, A // 2 + i - 1)
        for i in (2, 1, 0):
            pen.line(T // 2 - i, H - A // 2 - i + 1, T // 2 + i, H - A // 2 - i + 1)
        pen.colour(s[3])
        pen.line(1, A, 1, H - A)
    else:
        pen.line(A, 0, A, H)
        pen.line(W - A, 0, W - A, H)
        pen.colour(s[2])
        for i in (2, 1, 0):
            pen.line(A // 2 + i - 1, T // 2 - i, A // 2 + i - 1, T // 2 + i)
        for i in (2, 1, 0):
            pen.line(W - A // 2 - i + 1, T // 2 - i, W - A // 2 - i + 1, T // 2 + i)
        pen.colour(s[3])
        pen.line(A, 1, W - A, 1)
    L = H if v else W
    if n0 == 0 or (v and H <= 2 * A):
        return
    n = min(n0, L - A - (A + p))
    if n <= 0:
        return
    y0 = A + p
    pen.colour(s[1])
    if v:
        pen.line(3, y0 + 1, 3, y0 + n - 1)
        for x in range(4, T - 3):
            pen.line(x, y0 + 1, x, y0 + n - 1)
        pen.colour(s[5])
        pen.line(2, y0, 2, y0 + n - 1)
        pen.line(3, y0, T - 3, y0)
        pen.colour(s[4])
        pen.line(T - 3, y0, T - 3, y0 + n)
        pen.line(3, y0 + n, T - 3, y0 + n)
    else:
        pen.line(y0 + 1, 3, y0 + n - 2, 3)
        for y in range(4, T - 3):
            pen.line(y0 + 1, y, y0 + n - 2, y)
        pen.colour(s[5])
        pen.line(y0, 2, y0 + n - 1, 2)
        pen.line(y0, 3, y0, T - 3)
        pen.colour(s[4])
        pen.line(y0, T - 3, y0 + n - 1, T - 3)
        pen.line(y0 + n - 1, 3, y0 + n - 1, T - 3)


def slim(pen, v, W, H, T, p, n, s):
    pen.fill(s[5], 0, 0, W, H)
    pen.colour(s[6])
    frame(pen, W, H)
    if n == 0:
        return
    L = H if v else W
    c1, c2 = 3, T - 2
    a1 = p + 2
    a2 = min(a1 + n - 4, L)
    if c2 <= c1 or a2 <= a1:
        return
    if v:
        pen.fill(s[3], c1, a1, c2, a2)
    else:
        pen.fill(s[3], a1, c1, a2, c2)
    pen.colour(s[4])
    pen.along(a1, c1, a2 - 1, c1)
    pen.along(a1, c2 - 1, a2 - 1, c2 - 1)
    pen.along(a1, c1, a1, c2 - 1)
    pen.along(a2 - 1, c1, a2 - 1, c2 - 1)


def compact(pen, v, W, H, A, p, n, s):
    pen.fill(s[5], 0, 0, W, H)
    pen.outline(s[6], 0, 0, W, H)
    pen.colour(s[6])
    if v:
        pen.line(0, A, W, A)
        pen.line(0, H - A, W, H - A)
        pen.colour(s[1])
        for (x1, y1, x2, y2) in ((5, 2, 7, 4), (5, 2, 3, 4), (7, 5, 3, 5)):
            pen.line(x1, y1, x2, y2)
            pen.line(x1, H - y1, x2, H - y2)
        pen.colour(s[0])
        pen.point(5, 3)
        pen.line(6, 4, 4, 4)
        pen.point(5, H - 3)
        pen.line(6, H - 4, 4, H - 4)
    else:
        pen.line(A, 0, A, H)
        pen.line(W - A, 0, W - A, H)
        pen.colour(s[1])
        for (x1, y1, x2, y2) in ((2, 4, 4, 6), (2, 4, 4, 2), (5, 6, 5, 2)):
            pen.line(x1, y1, x2, y2)
            pen.line(W - x1, y1, W - x2, y2)
        pen.colour(s[0])
        pen.point(3, 4)
        pen.line(4, 5, 4, 3)
        pen.point(W - 3, 4)
        pen.line(W - 4, 5, W - 4, 3)
    if n == 0:
        return
    if v:
        pen.fill(s[5], 1, A + 1, W - 1, H - A - 1)
    else:
        pen.fill(s[5], A + 1, 1, W - A - 1, H - 1)
    y = A + 1 + p
    pen.colour(s[4])
    pen.along(y, 4, y, 6)
    pen.along(y + 1, 3, y + n - 4, 3)
    pen.along(y + 1, 7, y + n - 4, 7)
    pen.along(y + n - 3, 6, y + n - 3, 4)
    if v:
        pen.fill(s[3], 4, y + 1, 6, y + n - 4)
    else:
        pen.fill(s[3], y + 1, 4, y + n - 4, 6)


def glyph(pen, s, x, y, mirrored):
    for r in range(11):
        for c in range(11):
            ch = GLYPH[11 * r + c]
            if "1" <= ch <= "7":
                pen.colour(s[ord(ch) - ord("1")])
                pen.point(x + c, y + 10 - r if mirrored else y + r)


def dots(pen, v, W, H, scroll, client, content, s):
    if v:
        if scroll != 0:
            glyph(pen, s, 1, 1, False)
        if scroll + client < content:
            glyph(pen, s, 1, H - 11, True)
    else:
        if scroll != 0:
            glyph(pen, s, 1, H - 11, False)
        if scroll + client < content:
            glyph(pen, s, W - 11, H - 11, True)


def job(line):
    f = line.split()
    kind, v, W, H, T, A, p, n = (int(x) for x in f[:8])
    bg = int(f[8], 16)
    scroll, client, content = (int(x) for x in f[9:12])
    s = [int(x, 16) for x in f[12:19]]
    image = Image.new("RGB", (W, H), rgb(bg))
    pen = Pen(image, v == 1)
    if kind == 1:
        slim(pen, v, W, H, T, p, n, s)
    elif kind == 2:
        compact(pen, v, W, H, A, p, n, s)
    elif kind in (5, 9):
        dots(pen, v, W, H, scroll, client, content, s)
    else:
        default(pen, v, W, H, T, A, p, n, s)
    px = image.load()
    unsure = pen.mask.load()
    return " ".join("-" if unsure[x, y] else "%06x" % ((px[x, y][0] << 16) | (px[x, y][1] << 8) | px[x, y][2])
                    for y in range(H) for x in range(W))


for line in sys.stdin:
    if line.strip():
        print(job(line))

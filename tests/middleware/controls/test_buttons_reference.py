# Reference images of the push button faces, the check box with its check
# mark, and list box rows with their frame, drawn with Pillow from the line
# lists of each control. One job per input line (numbers decimal, colours
# colour words in hex, red in the low byte):
#   button W H FACE C0..C26            FACE 0 normal, 1 highlighted, 2 pressed
#   check W H S STATE HL DIS C0..C12   S the box side, STATE 1 on
#   radio W H D STATE HL DIS C0..C18   D the side, STATE 2 off
#   list W H R FOCUS HL STYLE LASTPTR CURRENT N F0..F(N-1) C0..C17
#     R the row height; N items (flags: 1 selected, 2 disabled) from the
#     top row on; CURRENT the current item's index (-1 none).
# Answer: W*H pixels 0xRRGGBB in hex, row by row, on one line; "-" for a
# pixel that nothing here draws (the parent shows through), that lies at
# the edge of a wide line (the rasteriser's caps and halves decide there)
# or on or beside a slanted line. A second line gives every pixel as drawn
# here (for counting the pixels of a colour).
import sys

from PIL import Image, ImageDraw, ImageFilter


def rgb(word):
    return (word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF)


class Canvas:
    """Lines include both ends; fills cover [l, r) x [t, b)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.image = Image.new("RGB", (w, h), (0, 0, 0))
        self.d = ImageDraw.Draw(self.image)
        self.known = Image.new("L", (w, h), 0)  # 255 drawn, 128 unsure
        self.k = ImageDraw.Draw(self.known)
        self.pen = (0, 0, 0)

    def colour(self, word):
        self.pen = rgb(word)

    def line(self, x1, y1, x2, y2):
        self.d.line([(x1, y1), (x2, y2)], fill=self.pen)
        if x1 == x2 or y1 == y2:
            self.k.line([(x1, y1), (x2, y2)], fill=255)
            return
        # A slanted line: the rasteriser may put its inner pixels one step
        # beside these; the line and its neighbours are left out.
        slant = Image.new("L", (self.w, self.h), 0)
        ImageDraw.Draw(slant).line([(x1, y1), (x2, y2)], fill=255)
        self.known.paste(128, mask=slant.filter(ImageFilter.MaxFilter(3)))

    def fill(self, word, l, t, r, b):
        if r > l and b > t:
            self.d.rectangle([l, t, r - 1, b - 1], fill=rgb(word))
            self.k.rectangle([l, t, r - 1, b - 1], fill=255)

    def wide(self, word, x1, y1, x2, y2, width):
        """A straight line of a width: its core is sure, its edges not."""
        half = width // 2
        core = half - 1 if width > 2 else 0
        if y1 == y2:
            box = [min(x1, x2), y1 - half - 1, max(x1, x2), y1 + half + 1]
            sure = [min(x1, x2) + half + 1, y1 - core, max(x1, x2) - half - 1, y1 + core]
        else:
            box = [x1 - half - 1, min(y1, y2), x1 + half + 1, max(y1, y2)]
            sure = [x1 - core, min(y1, y2) + half + 1, x1 + core, max(y1, y2) - half - 1]
        self.k.rectangle(box, fill=128)
        if sure[2] >= sure[0] and sure[3] >= sure[1]:
            self.d.rectangle(sure, fill=rgb(word))
            self.k.rectangle(sure, fill=255)

    def dump(self):
        """The masked reference, then on a second line every pixel."""
        px, known = self.image.load(), self.known.load()
        out, full = [], []
        for y in range(self.h):
            for x in range(self.w):
                r, g, b = px[x, y]
                word = "%06x" % ((r << 16) | (g << 8) | b)
                full.append(word)
                out.append(word if known[x, y] == 255 else "-")
        return " ".join(out) + "\n" + " ".join(full)


def button(w, h, face, c):
    cv = Canvas(w, h)
    L, T, R, B = 0, 0, w, h

    def border(word):
        cv.colour(word)
        cv.line(L + 1, T, R - 1, T)
        cv.line(L, T + 1, L, B - 1)
        cv.line(R, T + 1, R, B - 1)
        cv.line(L + 1, B, R - 1, B)

    def light(word):
        cv.colour(word)
        cv.line(L + 2, T + 1, R - 1, T + 1)
        cv.line(L + 1, T + 1, L + 1, B - 2)

    def shadow(word):
        cv.colour(word)
        cv.line(R - 1, T + 2, R - 1, B - 1)
        cv.line(L + 1, B - 1, R - 2, B - 1)

    if face == 0:
        border(c[2])
        light(c[4])
        shadow(c[3])
        cv.fill(c[1], L + 2, T + 2, R - 2, B - 2)
    elif face == 1:
        cv.colour(c[11])
        cv.line(L, T, R - 1, T)
        cv.line(L, T + 1, L, B - 1)
        cv.line(R, T, R, B)
        cv.line(L, B, R - 1, B)
        cv.colour(c[14])
        cv.line(L + 1, T + 1, R - 2, T + 1)
        cv.line(L + 1, T + 2, L + 1, B - 2)
        cv.colour(c[12])
        cv.line(R - 1, T + 1, R - 1, B - 1)
        cv.line(L + 1, B - 1, R - 2, B - 1)
        cv.fill(c[10], L + 2, T + 2, R - 2, B - 2)
    else:
        border(c[20])
        light(c[21])
        shadow(c[23])
        cv.colour(c[25])
        cv.line(L + 2, T + 2, R - 2, T + 2)
        cv.line(L + 2, T + 3, R - 2, T + 3)
        cv.colour(c[26])
        cv.line(L + 2, T + 4, R - 2, T + 4)
        cv.fill(c[19], L + 2, T + 2, R - 2, B - 2)
    return cv


def check(w, h, s, state, hl, dis, c):
    cv = Canvas(w, h)
    x0, y0 = int((w - s) / 2), int((h - s) / 2)
    cv.fill(c[11] if dis else c[0], 0, 0, w, h)
    cv.fill(c[12], x0 + 1, y0 + 1, x0 + s - 1, y0 + s - 1)
    cv.colour(c[8] if hl else (c[10] if dis else c[3]))
    cv.line(x0, y0 + 1, x0, y0 + s - 2)
    cv.line(x0 + 1, y0, x0 + s - 2, y0)
    cv.line(x0 + s - 1, y0 + 1, x0 + s - 1, y0 + s - 2)
    cv.line(x0 + 1, y0 + s - 1, x0 + s - 1, y0 + s - 1)
    if hl:
        cv.colour(c[9])
        cv.line(x0 + 1, y0 + 1, x0 + 1, y0 + s - 2)
        cv.line(x0 + 2, y0 + 1, x0 + s - 2, y0 + 1)
    else:
        cv.colour(c[10] if dis else c[4])
        cv.line(x0 + s - 2, y0 + 1, x0 + s - 2, y0 + s - 2)
        cv.line(x0 + 1, y0 + s - 2, x0 + s - 2, y0 + s - 2)
    if state == 1:
        b = s // 15
        t = max((s - 12) // 6, 1)
        short, long_ = s // 7, 2 * s // 5
        e = s - 2 * b - 5
        while e > long_ + short:
            if 3 * short > long_:
                long_ += 1
            else:
                short += 1
        px = s // 7 + int((w - s) / 2) + b
        py = int((h - s) / 2) - s // 4 - short - t + s
        vx, vy = px + short, py + short
        ex, ey = vx + long_, vy - long_
        passes = [(b + 2, c[6]), (b + 1, c[7])] if hl else [(b + 1, c[1]), (b + 2, c[2])]
        for count, word in passes:
            cv.colour(word)
            for _ in range(count):
                cv.line(px, py, vx, vy)
                cv.line(ex, ey, vx, vy)
                py, vy, ey = py - 1, vy - 1, ey - 1
    if hl:
        cv.fill(c[5], 0, 0, w, h)
    return cv


def listbox(w, h, R, focus, hl, style, lastptr, current, flags, c):
    cv = Canvas(w, h)
    cv.fill(c[13] if hl else c[1], 0, 0, w, h)
    rows = h // R
    text_width = w - 6

    def colours(f, focused_current):
        selected, disabled = f & 1, f & 2
        if focused_current:
            if style & 1:
                if lastptr == -1 or style & 0x40:
                    return c[7]
                return c[3] if selected else c[1]
            return c[7]
        if disabled:
            bg = c[9]
        elif not selected:
            bg = c[1]
        else:
            bg = c[3]
        if hl and not selected and not disabled:
            bg = c[13]
        return bg

    order = [i for i in range(min(rows, len(flags))) if not (focus and i == current)]
    if 0 <= current < min(rows, len(flags)):
        order.append(current)
    for i in order:
        top = 3 + i * R
        cv.fill(colours(flags[i], focus and i == current), 3, top, text_width + 3, top + R)
    L, T, Rr, B = 0, 0, w, h
    cv.colour(c[10])
    cv.line(L, T, Rr, T)
    cv.line(L, T + 1, Rr, T + 1)
    cv.line(L, T + 1, L, B - 1)
    cv.line(L + 1, T + 1, L + 1, B - 2)
    cv.colour(c[11])
    cv.line(Rr - 1, T + 1, Rr - 1, B - 1)
    cv.line(L + 1, B - 1, Rr - 1, B - 1)
    cv.colour(c[12])
    cv.line(Rr, T, Rr, B)
    cv.line(L, B, Rr, B)
    if focus and not style & 0x40:
        cv.wide(c[15], L, T, Rr, T, 5)
        cv.wide(c[15], L, T, L, B - 1, 5)
        cv.wide(c[15], Rr, T, Rr, B, 2)
        cv.wide(c[15], L, B, Rr, B, 5)
    if hl:
        cv.fill(c[16], 0, 0, w, h)
    return cv


def radio(w, h, d, state, hl, dis, c):
    """The radio button's disc, ring, inner shade and dot (d the side)."""
    cv = Canvas(w, h)
    x0, y0, r = (w - d) // 2, (h - d) // 2, d // 3
    half = h // 2

    def octagon(word, l, t, rr, b, left, right, top, bottom, steps):
        cv.fill(word, l, t, rr, b)
        cv.colour(word)
        for k in range(steps):
            if top + k > bottom - k:
                break
            cv.line(left - k, top + k, left - k, bottom - k)
            cv.line(right + k, top + k, right + k, bottom - k)

    cv.fill(c[0], 0, 0, w, h)
    octagon(c[18], x0 + r, y0, x0 + 2 * r, y0 + d - 1, x0 + r - 1, x0 + 2 * r + 1, y0 + 1, y0 + d - 2, r)
    if hl:
        cv.fill(c[6], 0, 0, w, h)
    n = d // (3 * half) + 1 if half else 1
    cv.colour(0xC0C0C0 if dis else c[10] if hl else c[4])
    for i in range(n):
        diag = i <= r - 2
        cv.line(x0 + r, y0, x0 + 2 * r, y0)
        if diag:
            cv.line(x0 + 2 * r + 1, y0 + 1, x0 + 3 * r - 1 - i, y0 + r - 1 - i)
        cv.line(x0 + 3 * r - i, y0 + r - i, x0 + 3 * r - i, y0 + 2 * r - i)
        if diag:
            cv.line(x0 + 3 * r - 1 - i, y0 + 2 * r + 1 - i, x0 + 2 * r + 1, y0 + 3 * r - 1 - 2 * i)
        cv.line(x0 + 2 * r, y0 + 3 * r - 2 * i, x0 + r, y0 + 3 * r - 2 * i)
        if diag:
            cv.line(x0 + r - 1, y0 + 3 * r - 1 - 2 * i, x0 + 1 + i, y0 + 2 * r + 1 - i)
        cv.line(x0 + i, y0 + 2 * r - i, x0 + i, y0 + r - i)
        if diag:
            cv.line(x0 + 1 + i, y0 + r - 1 - i, x0 + r - 1, y0 + 1)
    cc = n - 1
    cv.colour(c[11] if hl else c[5])
    for i in range(n):
        if hl:
            cv.line(x0 + cc + 1 + i, y0 + r, x0 + cc + 1 + i, y0 + 2 * r)
            if i <= r - 3:
                cv.line(x0 + cc + 2 + i, y0 + r - 1, x0 + cc + r - 1, y0 + 2 + i)
            cv.line(x0 + r, y0 + cc + 1 + i, x0 + 2 * r, y0 + cc + 1 + i)
        else:
            cv.line(x0 + d - 2 - cc - i, y0 + r, x0 + d - 2 - cc - i, y0 + 2 * r)
            if i <= r - 3:
                cv.line(x0 + d - 3 - cc - i, y0 + 2 * r + 1, x0 + d - cc - r, y0 + 3 * r - 2 - i)
            if x0 + r <= x0 + d - cc - r - 1:
                cv.line(x0 + d - cc - r - 1, y0 + 3 * r - 1 - i, x0 + r, y0 + 3 * r - 1 - i)
    if state != 2:
        dd = d // 3
        q = dd // 3
        L, T = x0 + (d - q) // 2, y0 + (d - dd) // 2
        R = L - 2 * q + dd - 1
        octagon(c[7] if hl else c[1], L, T, R, T + dd - 1, L - 1, R + 1, T + 1, T + dd - 2, q)
        m = dd // (3 * half) + 1 if half else 1
        cv.colour(0x0C0C0C)
        for j in range(m):
            cv.line(L, T - 1 - j, R, T - 1 - j)
            cv.line(R + 1, T - j, R + q + j, T + q - 1)
            cv.line(R + q + 1 + j, T + q, R + q + 1 + j, T + dd - q - 1)
            cv.line(R + q + j, T + dd - q, R + 1, T + dd - 1 + j)
            cv.line(R, T + dd + j, L, T + dd + j)
            cv.line(L - 1, T + dd - 1 + j, L - q - j, T + dd - q)
            cv.line(L - q - 1 - j, T + dd - q - 1, L - q - 1 - j, T + q)
            cv.line(L - q - j, T + q - 1, L - 1, T - j)
    return cv


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        kind = f[0]
        if kind == "button":
            w, h, face = int(f[1]), int(f[2]), int(f[3])
            cv = button(w, h, face, [int(x, 16) for x in f[4:31]])
        elif kind == "check":
            w, h, s, state, hl, dis = (int(x) for x in f[1:7])
            cv = check(w, h, s, state, hl, dis, [int(x, 16) for x in f[7:20]])
        elif kind == "radio":
            w, h, d, state, hl, dis = (int(x) for x in f[1:7])
            cv = radio(w, h, d, state, hl, dis, [int(x, 16) for x in f[7:26]])
        else:
            w, h, R, focus, hl, style, lastptr, current, count = (int(x) for x in f[1:10])
            flags = [int(x) for x in f[10:10 + count]]
            cv = listbox(w, h, R, focus, hl, style, lastptr, current, flags,
                         [int(x, 16) for x in f[10 + count:28 + count]])
        print(cv.dump())


if __name__ == "__main__":
    main()

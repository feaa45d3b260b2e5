# Reference images of the message box control, drawn with Pillow from the
# drawing rules of the box and its buttons (the canvas of
# test_buttons_reference.py). One job per input line:
#   msgbox W H KIND LH NLINES IH LW0 LH0 LW1 LH1 FOCUS C0..C9 B0..B28
# W x H the box, KIND 1, 3 or 6, LH the line height, NLINES the message
# lines, IH the input height (kind 6), LWi x LHi the measured labels, FOCUS
# the part's focus word, C the ten words of theme group 5, B the 29 words
# of group 0. Text pixels and the input field are left out ("-"); the
# answer has the format of test_buttons_reference.py.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_buttons_reference import Canvas  # noqa: E402


def unsure(cv, l, t, r, b):
    if r > l and b > t:
        cv.k.rectangle([l, t, r - 1, b - 1], fill=128)


def msg_button(cv, rect, first, colours, lw, lh):
    l, t, r, b = rect
    light = 4 if first == 0 else 14
    cv.colour(colours[first + 2])
    cv.line(l + 1, t, r - 1, t)
    cv.line(l, t + 1, l, b - 1)
    cv.line(r, t + 1, r, b - 1)
    cv.line(l + 1, b, r - 1, b)
    cv.colour(colours[light])
    cv.line(l + 2, t + 1, r - 1, t + 1)
    cv.line(l + 1, t + 1, l + 1, b - 2)
    cv.colour(colours[first + 3])
    cv.line(r - 1, t + 2, r - 1, b - 1)
    cv.line(l + 1, b - 1, r - 2, b - 1)
    cv.fill(colours[first + 1], l + 2, t + 2, r - 2, b - 2)
    x, y = l + int((r - l - lw) / 2), t + int((b - t - lh) / 2)
    unsure(cv, x, y, x + lw, y + lh)


def msgbox(W, H, kind, lh, nlines, ih, labels, focus, c, bc):
    cv = Canvas(W, H)
    # Background.
    cv.fill(c[1], 1, 1, W - 2, H - 2)
    # Title: its rectangle, the black underline, the text band.
    tl = lh + 2
    title = (1, 1, W - 3, tl + 1)
    cv.fill(c[2], *title)
    cv.colour(0x000000)
    cv.line(title[0], title[3], title[2], title[3])
    unsure(cv, title[0], title[1] + 1, title[2], title[1] + 1 + lh)
    # Message lines.
    top = title[3] + 3
    text = (2, top, W - 2, top + nlines * (lh + 2))
    for i in range(nlines):
        y = text[1] + 1 + i * (lh + 2)
        unsure(cv, text[0], y, text[2], y + lh)
    # Buttons.
    row_top = text[3] + 5
    if kind == 6:
        field = (7, text[3] + 5, W - 7, text[3] + 5 + ih)
        row_top = field[3] + 5
    R = W - 10
    sizes = [(lw + 5, lhh + 4) if lw or lhh else (0, 0) for lw, lhh in labels]
    if kind == 1:
        w, h = sizes[0]
        left = 5 + int((R - w) / 2) if w <= R else 0
        rects = [(left, row_top, left + w if w <= R else 0, row_top + h)]
        looks = [9]
    else:
        (w1, h1), (w2, h2) = sizes
        left1 = 5 + ((R - w1 - w2 - 5) >> 1)
        left2 = left1 + w1 + 5
        rects = [(left1, row_top, left1 + w1, row_top + h1), (left2, row_top, left2 + w2, row_top + h2)]
        looks = [9 if focus == i else 0 for i in range(2)]
    for rect, look, (lw, lhh) in zip(rects, looks, labels):
        msg_button(cv, rect, look, bc, lw, lhh)
    # Frame and shadow.
    cv.colour(c[4])
    cv.line(2, 0, W - 4, 0)
    cv.line(0, 2, 0, H - 3)
    cv.line(W - 2, 2, W - 2, H - 3)
    cv.line(1, H - 2, W - 2, H - 2)
    cv.line(1, 1, 1, 1)
    cv.line(W - 3, 1, W - 3, 1)
    cv.fill(0x666463, W - 1, 3, W, H - 2)
    cv.fill(0x666463, 2, H - 1, W - 2, H)
    cv.colour(0x8d8c8e)
    for x, y in ((2, H), (W - 1, H - 1), (0, 4)):
        if x < W and y < H:
            cv.line(x, y, x, y)
    if kind == 6:
        # The input field is a control of its own, drawn over the box.
        unsure(cv, field[0] - 1, field[1] - 1, field[2] + 1, field[3] + 1)
    return cv


def main():
    for line in sys.stdin:
        f = line.split()
        if not f or f[0] != "msgbox":
            continue
        W, H, kind, lh, nlines, ih, lw0, lh0, lw1, lh1, focus = (int(x) for x in f[1:12])
        c = [int(x, 16) for x in f[12:22]]
        bc = [int(x, 16) for x in f[22:51]]
        labels = [(lw0, lh0)] if kind == 1 else [(lw0, lh0), (lw1, lh1)]
        print(msgbox(W, H, kind, lh, nlines, ih, labels, focus, c, bc).dump())


if __name__ == "__main__":
    main()

# Reference images of the popup list, drawn with Pillow from its drawing
# rules (the canvas of test_buttons_reference.py). One job per line:
#   popup W H A STYLE PRESSED C0..C5
# W x H the control, A the arrow size, STYLE its style word, PRESSED the
# pressed arrow (0 none, 1-4), C the colour set. The text area is left out
# ("-"); the answer has the format of test_buttons_reference.py.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_buttons_reference import Canvas  # noqa: E402


def popup(W, H, A, style, pressed, c):
    cv = Canvas(W, H)
    R, B = W, H
    cv.fill(c[1], 0, 0, R, B)
    cv.colour(c[3])
    cv.line(0, 0, R, 0)
    cv.line(0, 0, 0, B - 1)
    cv.colour(c[4])
    cv.line(R - 1, 1, R - 1, B - 1)
    cv.line(1, B - 1, R - 1, B - 1)
    cv.colour(c[5])
    cv.line(R, 0, R, B)
    cv.line(0, B, R, B)

    def pen(arrow):
        cv.colour((0x00FFFFFF & ~c[2]) if pressed == arrow else c[2])

    if style & 1:
        m = B // 2
        cv.colour(c[4])
        cv.line(2 * A + 1, 1, 2 * A + 1, B - 2)
        cv.line(R - 2 * A - 1, 1, R - 2 * A - 1, B - 2)
        for arrow, x, dx in ((3, 2 * A - 1, -1), (4, R - 2 * A + 1, 1)):
            pen(arrow)
            y1, y2 = m - A // 2, m + A // 2
            while y2 - y1 > 1:
                cv.line(x, y1, x, y2)
                y1, y2, x = y1 + 1, y2 - 1, x + dx
            cv.line(x, y2, x, y2)
        area = (2 * (A + 1), 1, R - 2 * (A + 1), B - 2)
    else:
        m = B // 2
        cv.colour(c[4])
        cv.line(R - 2 * A + 1, 1, R - 2 * A + 1, B - 2)
        cv.line(R - 2 * A + 1, m, R - 2, m)
        for arrow, y, dy in ((1, m - 2, -1), (2, m + 2, 1)):
            pen(arrow)
            x1, x2 = R - 2 * A + A // 2, R - A // 2
            while x2 - x1 > 1:
                cv.line(x1, y, x2, y)
                x1, x2, y = x1 + 1, x2 - 1, y + dy
            cv.line(x2, y, x2, y)
        area = (0, 1, R - 2 * A, B - 2)
    l, t, r, b = area
    if r > l and b > t:
        cv.k.rectangle([l, t, r - 1, b - 1], fill=128)
    return cv


def main():
    for line in sys.stdin:
        f = line.split()
        if not f or f[0] != "popup":
            continue
        W, H, A, style, pressed = (int(x) for x in f[1:6])
        print(popup(W, H, A, style, pressed, [int(x, 16) for x in f[6:12]]).dump())


if __name__ == "__main__":
    main()

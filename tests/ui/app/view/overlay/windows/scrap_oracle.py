# The scrap selector's arithmetic, written from its rules, for the tests to
# compare with. Prints one line per case:
#   limit W H AX AY CX CY -> L T R B PX PY   (the rectangle spans the anchor and the pointer)
#   large W H -> 0|1
#   step VIEW DOC -> S
#   clamp VIEW DOC SCROLL STEP -> ACCEPTED NEWSCROLL
#   edge X Y PX PY W H DW DH -> FLAGS
import math

MAX_AREA = 367001.6
INV = 2.7247837611607143e-6


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def span(ax, ay, cx, cy):
    return [min(ax, cx), min(ay, cy), max(ax, cx), max(ay, cy)]


def limit(ax, ay, cx, cy):
    l, t, r, b = span(ax, ay, cx, cy)
    w, h = float(r - l), float(b - t)
    if w * h == 0:
        return l, t, r, b, 0, 0
    k = 1.0 / math.pow(w * h * INV, 0.5)
    w2, h2 = int(k * w), int(k * h)
    px = py = 0
    if ax > cx:
        l = r - w2; px = l
    if ay < cy:
        b = t + h2; py = b
    if ax < cx:
        r = l + w2; px = r
    if ay > cy:
        t = b - h2; py = t
    return l, t, r, b, px, py


def step(view, doc):
    return 0 if view <= 0 else trunc_div(2 * doc, view)


def clamp(view, doc, scroll, s):
    if doc == 0 or view <= 0 or view >= doc:
        return 0, scroll
    c = scroll - s
    thumb = trunc_div(view * view, doc)
    pos = trunc_div(c * view, doc)
    if pos >= 1 and thumb != 0 and view > pos + thumb:
        return s, c
    return 0, scroll


def edge(x, y, px, py, w, h, dw, dh):
    mx, my = trunc_div(w, 10), trunc_div(h, 10)
    f = 0
    if x > w - mx and x > px and dw > w: f |= 2
    if x < mx and x < px and dw > w: f |= 1
    if y > h - my and y > py and dh > h: f |= 8
    if y < my and y < py and dh > h: f |= 4
    return f


for (ax, ay, cx, cy) in [(0, 0, 606, 606), (0, 0, 1000, 500), (1000, 500, 0, 0), (300, 0, 300, 2000),
                         (50, 700, 900, 10), (900, 10, 50, 700), (0, 0, 700, 700), (10, 20, 2000, 400)]:
    print('limit', ax, ay, cx, cy, '->', *limit(ax, ay, cx, cy))
for (w, h) in [(605, 606), (606, 605), (606, 606), (-606, 606), (0, 100000), (367001, 1), (367002, 1), (1000, 367)]:
    print('large', w, h, '->', 1 if abs(w) * abs(h) > MAX_AREA else 0)
for (v, d) in [(480, 1200), (800, 3000), (480, 480), (0, 1200), (480, 0), (7, 100)]:
    print('step', v, d, '->', step(v, d))
for (v, d, sc, s) in [(480, 1200, 100, -5), (480, 1200, 100, 5), (480, 1200, 3, 5), (480, 1200, 720, -5),
                      (480, 1200, 715, -5), (480, 1200, 700, -5), (480, 480, 0, -5), (480, 0, 100, -5),
                      (800, 5000, 2500, 12), (800, 5000, 4190, -12), (800, 5000, 4180, -12), (0, 1200, 100, 5)]:
    print('clamp', v, d, sc, s, '->', *clamp(v, d, sc, s))
for (x, y, px, py, w, h, dw, dh) in [(470, 400, 460, 400, 480, 800, 1200, 800), (470, 400, 475, 400, 480, 800, 1200, 800),
                                     (470, 400, 460, 400, 480, 800, 480, 800), (5, 400, 10, 400, 480, 800, 1200, 800),
                                     (240, 790, 240, 780, 480, 800, 480, 3000), (240, 5, 240, 10, 480, 800, 480, 3000),
                                     (5, 5, 10, 10, 480, 800, 1200, 3000), (475, 795, 470, 790, 480, 800, 1200, 3000),
                                     (432, 720, 431, 719, 480, 800, 1200, 3000), (433, 721, 432, 720, 480, 800, 1200, 3000),
                                     (5, 5, 10, 10, 0, 0, 1200, 3000)]:
    print('edge', x, y, px, py, w, h, dw, dh, '->', edge(x, y, px, py, w, h, dw, dh))

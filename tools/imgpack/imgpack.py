#!/usr/bin/python3
"""The UI image pack: art files of our own, the pack "imgresfile.irp" and the
library's built-in offset and size tables.

  imgpack.py art [ID...]
                     draws the art (ui/res/art/NNN.png|gif|jpg|bmp, one file
                     per image id) and the error pages' 1000x405 background
                     picture (ui/res/errorpage.png) from simple shapes, the
                     bars' buttons with Adwaita's symbolic icons (through
                     rsvg-convert); the drawn files are kept in the tree,
                     so the pack is rebuilt from them and never from a new
                     drawing. With ids, only those images are drawn again.
  imgpack.py pack    packs the art into ui/res/imgresfile.irp (663 images,
                     ids 0-662, back to back, no header) and writes the
                     tables (ui/toolkit/uiImageTables.cpp, 664 words each,
                     entry 663 zero) and the picture as base64 text
                     (ui/toolkit/uiErrorPagePicture.cpp).
  imgpack.py check   packs into memory and compares with the files in the
                     tree; exit status 1 on any difference. Also checks that
                     every image has the size its rows rely on.
  imgpack.py files OUT TABLE FILE...
                     packs the given files as ids 1, 2, ... (id 0 a 2-byte
                     placeholder) into OUT and writes "offset size" per id
                     (664 lines) to TABLE: small packs for tests.

Ids 0, 3 and 9 hold 2-byte placeholders. Packing needs only the standard
library; drawing and the size check need Pillow, drawing the bars also
adwaita-icon-theme, librsvg2-bin and fonts-dejavu-core.
"""
import base64
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ART = os.path.join(ROOT, "ui", "res", "art")
PACK = os.path.join(ROOT, "ui", "res", "imgresfile.irp")
PICTURE = os.path.join(ROOT, "ui", "res", "errorpage.png")
TABLES_CPP = os.path.join(ROOT, "ui", "toolkit", "uiImageTables.cpp")
PICTURE_CPP = os.path.join(ROOT, "ui", "toolkit", "uiErrorPagePicture.cpp")

IMAGE_COUNT = 663
TABLE_WORDS = 664
PLACEHOLDERS = (0, 3, 9)
PLACEHOLDER_BYTES = b"\0\0"
EXTENSIONS = (".png", ".gif", ".jpg", ".bmp")


def _span(first, last, size):
    return {i: size for i in range(first, last + 1)}


def image_sizes():
    """{id: (width, height)} of every image id, chosen so that each image
    fits the rows and cells that draw it (reference screen 480x800)."""
    sizes = {i: (32, 32) for i in range(IMAGE_COUNT) if i not in PLACEHOLDERS}
    # Command bar (72 pixels high): background pieces of both modes (left
    # cap, stretched middle, right cap), separator, windows item, highlight.
    for left, mid, right in ((5, 6, 7), (502, 493, 503)):
        sizes.update({left: (12, 72), mid: (8, 72), right: (12, 72)})
    sizes[8] = (2, 56)
    sizes.update(_span(10, 17, (56, 48)))
    sizes.update({226: (10, 70), 227: (8, 70), 228: (10, 70)})
    # Frames and popups: corners, edges and stretched strips.
    sizes.update({51: (12, 12), 52: (8, 12), 53: (12, 12), 54: (12, 8), 55: (12, 8),
                  56: (12, 12), 57: (8, 12), 58: (12, 12)})
    sizes.update({542: (12, 12), 541: (8, 12), 543: (12, 12), 539: (12, 8), 540: (12, 8),
                  537: (12, 12), 536: (8, 12), 538: (12, 12)})
    # The item list panel's frame: top-left, top edge, top-right, left edge,
    # right edge, bottom-left, bottom edge, bottom-right.
    sizes.update({312: (12, 12), 311: (8, 12), 313: (12, 12), 309: (12, 8), 310: (12, 8),
                  307: (12, 12), 306: (8, 12), 308: (12, 12)})
    # The favorites forms' input fields (layout rows 108 and 110: 56 pixels
    # high): caps and stretched middle, normal and focused.
    sizes.update({339: (12, 56), 340: (8, 56), 341: (12, 56), 601: (12, 56), 602: (8, 56), 603: (12, 56)})
    sizes.update({511: (12, 60), 512: (8, 60), 513: (12, 60)})
    sizes.update({192: (12, 60), 193: (8, 60), 194: (12, 60)})
    sizes.update({284: (12, 60), 285: (8, 60), 286: (12, 60), 290: (8, 8), 291: (8, 8)})
    sizes.update({428: (12, 50), 429: (8, 50), 430: (12, 50)})
    sizes[110] = (24, 24)
    sizes[191] = (40, 40)
    # Zoom indicator (layout row 368: 91 x 63): background caps at their own
    # height, digits 0-9 (163-172, scaled to the size of 172) and the percent
    # sign (173) after three digits: 8 + 3 x 18 + 4 + 24 = 90 <= 91.
    sizes.update({160: (10, 63), 161: (8, 63), 162: (10, 63)})
    sizes.update(_span(163, 172, (18, 30)))
    sizes[173] = (24, 30)
    # Rows of lists: separators, selection and row caps.
    sizes.update({351: (8, 2), 358: (8, 2)})
    sizes.update({359: (6, 4), 360: (8, 4), 361: (6, 4)})
    sizes.update({362: (8, 70), 363: (8, 70), 364: (8, 70)})
    sizes.update({246: (8, 70), 247: (8, 70), 254: (8, 70)})
    # Keyboard (key area 244 pixels for 4 rows, keys 47 pixels wide at the
    # least): character and special key caps and middles, delete icon,
    # strip, close handle (layout 328: 58 x 55) and the text line frame.
    for left, mid, right in ((406, 404, 408), (407, 405, 409), (412, 410, 414), (413, 411, 415)):
        sizes.update({left: (5, 58), mid: (8, 58), right: (5, 58)})
    sizes.update({416: (36, 28), 417: (36, 28)})
    sizes[401] = (8, 8)
    sizes.update({402: (58, 55), 403: (58, 55)})
    sizes.update({419: (10, 46), 418: (8, 46), 420: (10, 46)})
    # Scroll indicators of the three image styles: vertical (top cap,
    # stretched middle, bottom cap) and horizontal (left, middle, right).
    for top, mid, bottom in ((464, 465, 466), (467, 468, 469), (499, 500, 501)):
        sizes.update({top: (6, 5), mid: (6, 8), bottom: (6, 5)})
    sizes.update({508: (5, 6), 509: (8, 6), 510: (5, 6)})
    # Digit badges: 563-572 normal, 573-582 focused/selected, 583-592
    # unselected rows; drawn at their own size 2-4 pixels into a cell.
    sizes.update(_span(563, 592, (18, 18)))
    # Compact load progress bar (layout row 50: 22 pixels high; parts 51-53
    # 14 high, 4 below its top): bar background, track caps and middle, the
    # filled left cap, the fill and its rounded end.
    sizes[657] = (8, 22)
    sizes.update({659: (10, 14), 658: (8, 14), 660: (10, 14), 655: (10, 14), 654: (8, 14), 656: (10, 14)})
    sizes.update(screen_art_sizes())
    return sizes


def image_format(i):
    """The encoding of an id's art: GIF for digits and badges, JPEG for the
    opaque backgrounds, BMP for the plain strips, PNG for the rest."""
    if 163 <= i <= 173 or 563 <= i <= 592:
        return ".gif"
    if i in (191, 401, 285, 161, 193, 512, 6, 493):
        return ".jpg"
    if i in (8, 351, 358, 290, 291, 52, 57, 541, 536):
        return ".bmp"
    return ".png"


def _colour(i):
    # A fixed, pleasant colour per id (no randomness: the art is reproducible).
    h = (i * 2654435761) & 0xffffffff
    return (60 + (h & 0x7f), 60 + ((h >> 8) & 0x7f), 90 + ((h >> 16) & 0x7f))


# The compact progress bar's pieces: a dark bar, a light grey track and a
# glossy blue fill, all opaque (the bar paints them without transparency),
# so the rounded caps are drawn on the bar's own colour.
_PROGRESS_BAR = (48, 56, 72)
_PROGRESS_TRACK = (196, 202, 212)
_PROGRESS_FILL = (44, 112, 214)


def draw_progress_piece(i, size):
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), _PROGRESS_BAR + (255,))
    d = ImageDraw.Draw(img)
    if i == 657:
        d.line((0, 0, w - 1, 0), fill=(88, 98, 118, 255))
        d.line((0, h - 1, w - 1, h - 1), fill=(28, 32, 44, 255))
        return img
    colour = _PROGRESS_FILL if i in (654, 655, 656) else _PROGRESS_TRACK
    gloss = tuple(min(255, c + 36) for c in colour)
    r = h // 2
    if i in (659, 655):  # left caps: rounded on the left, open on the right
        box = (0, 0, w + r, h - 1)
    elif i in (660, 656):  # right caps and the fill's end
        box = (-r - 1, 0, w - 1, h - 1)
    else:  # stretched middles
        box = (-r - 1, 0, w + r, h - 1)
    d.rounded_rectangle(box, radius=r, fill=colour + (255,))
    d.rounded_rectangle((box[0] + 2, 2, box[2] - 2, h // 2), radius=max(1, r - 2), fill=gloss + (255,))
    return img


# The art of the window manager, page information, zoom, find and browser
# information screens: {id: (width, height)} fitted to the rectangles that
# draw them (reference screen 480x800).
_SCREEN_ART = {
    # The windows screen: header icon, close button (normal, pressed; over
    # layout row 271, 42 x 42), the picture of a window without one, and the
    # page dots (current and other, portrait then landscape).
    492: (32, 32), 203: (42, 42), 204: (42, 42), 230: (64, 64),
    396: (14, 14), 397: (14, 14), 398: (14, 14), 399: (14, 14),
    # Header icons of the page and browser information screens; the
    # browser's picture (layout row 389: 186 x 186).
    71: (32, 32), 74: (32, 32), 4: (186, 186),
    # The find bar: the toggles' check mark, box and focused box (32 x 32,
    # the size the settings screens' toggles rely on); the search buttons' arrows (A back, B forward; normal,
    # pressed) and their background caps and middles (56 high: pressed
    # left, middle, right, then normal); the focused input's skin.
    234: (32, 32), 235: (32, 32), 236: (32, 32),
    504: (36, 36), 505: (36, 36), 471: (36, 36), 470: (36, 36),
    496: (10, 56), 498: (8, 56), 472: (10, 56), 495: (10, 56), 494: (8, 56), 497: (10, 56),
    606: (10, 46), 605: (8, 46), 604: (10, 46),
    # The zoom bar (64 pixels wide): close (normal, pressed), zoom in and
    # out (normal, pressed), the bar's top piece, strip and bottom edge, the
    # track's top and bottom caps, the fill's top, middle and bottom.
    477: (48, 48), 478: (48, 48), 479: (48, 48), 480: (48, 48), 481: (48, 48), 482: (48, 48),
    483: (64, 84), 484: (64, 8), 485: (64, 6), 486: (24, 8), 487: (24, 8),
    488: (20, 10), 489: (20, 8), 490: (20, 10),
    # The single-choice rows (the feed filter's): the round box, the box of
    # the highlighted row and the mark of the chosen one.
    243: (32, 32), 244: (32, 32), 245: (32, 32),
    # The history screen: its header icon (a clock) and the badge over
    # layout row 150 (54 x 54) that points right, to favorites.
    89: (32, 32), 544: (54, 54),
    # The recent-pages and scrapbook strips: the scroll arrows (layout rows
    # 281 and 282: 40 x 60), the line along the top of the cards (row 284,
    # stretched), the tab behind the close button (row 285: its left cap,
    # then the stretched rest) and a card's empty picture (row 283: 140 x
    # 100, the landscape card being smaller).
    107: (40, 60), 108: (40, 60), 328: (8, 4), 329: (16, 60), 330: (8, 60), 350: (130, 92),
    # The strips' and the find bar's close button (normal, then pressed or
    # focused), stretched over layout rows 280 (54 x 54) and 184.
    331: (54, 54), 332: (54, 54),
    # The settings screens: the header icon (layout row 97: 46 x 46, like
    # the favorites' 90); the choice boxes (layout rows 186, 189 and 191:
    # 62 high; left cap, stretched middle, right cap with the arrow; normal,
    # then focused) and the buttons of forms, message boxes and feed rows
    # (rows 199 and 200; normal, then focused).
    91: (46, 46),
    208: (14, 62), 209: (8, 62), 210: (44, 62), 211: (14, 62), 212: (8, 62), 213: (44, 62),
    237: (14, 62), 238: (8, 62), 239: (14, 62), 240: (14, 62), 241: (8, 62), 242: (14, 62),
}


def screen_art_sizes():
    sizes = dict(_SCREEN_ART)
    sizes.update(_FAVORITES_ART)
    sizes.update(_GESTURE_ART)
    return sizes


# The gesture settings window's icons, one per gesture id k = 0-7 (image
# 443 + 2k, drawn at the left of a 98-pixel row): the stroke of the gesture
# as a line with an arrow head on a round badge. Strokes by id: up, down,
# left, right, up then right, up then left, down then right, down then left.
_GESTURE_ART = {443 + 2 * k: (80, 80) for k in range(8)}
_GESTURE_STROKES = (
    ((0.5, 0.78), (0.5, 0.22)), ((0.5, 0.22), (0.5, 0.78)),
    ((0.78, 0.5), (0.22, 0.5)), ((0.22, 0.5), (0.78, 0.5)),
    ((0.3, 0.78), (0.3, 0.28), (0.78, 0.28)), ((0.7, 0.78), (0.7, 0.28), (0.22, 0.28)),
    ((0.3, 0.22), (0.3, 0.72), (0.78, 0.72)), ((0.7, 0.22), (0.7, 0.72), (0.22, 0.72)),
)


def draw_gesture_art(i, size):
    import math
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    _glossy(d, (2, 2, w - 3, h - 3), (96, 72, 48, 255), w // 2)
    pts = [(x * w, y * h) for x, y in _GESTURE_STROKES[(i - 443) // 2]]
    d.line(pts, fill=_WHITE, width=max(3, w // 12), joint="curve")
    (x0, y0), (x1, y1) = pts[-2], pts[-1]
    a = math.atan2(y1 - y0, x1 - x0)
    r = w * 0.16
    head = [(x1 + r * 0.4 * math.cos(a), y1 + r * 0.4 * math.sin(a)),
            (x1 - r * math.cos(a - 0.6), y1 - r * math.sin(a - 0.6)),
            (x1 - r * math.cos(a + 0.6), y1 - r * math.sin(a + 0.6))]
    d.polygon(head, fill=_WHITE)
    d.ellipse((pts[0][0] - w * 0.06, pts[0][1] - h * 0.06, pts[0][0] + w * 0.06, pts[0][1] + h * 0.06), fill=(250, 200, 90, 255))
    return img


# The favorites' own art: the add-favorite screen's star (stretched over
# layout row 119), its box (row 116) and the box's top band (row 118), the
# favorites header icon (row 97: 46 x 46), the tiles' bookmark, folder and
# back pictures (row 127: 48 x 48), and the selected row of the favorites
# popup and the suggestion lists (left cap, stretched middle, right cap; 56
# pixels high like the rows).
_FAVORITES_ART = {
    59: (64, 64), 333: (460, 61), 334: (460, 400), 90: (46, 46),
    200: (48, 48), 202: (48, 48), 342: (48, 48),
    279: (12, 56), 278: (8, 56), 280: (12, 56),
}
_GOLD = (244, 182, 36, 255)
_GOLD_EDGE = (176, 112, 16, 255)


def _star(d, cx, cy, r, fill, outline):
    import math
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d.polygon(pts, fill=fill, outline=outline)


def draw_favorites_art(i, size):
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if i == 59:  # a large gold star
        _star(d, w / 2, h / 2 + 2, w * 0.47, _GOLD, _GOLD_EDGE)
    elif i == 90:  # the favorites header: a star on an orange tile
        _glossy(d, (1, 1, w - 2, h - 2), (236, 132, 32, 255), 8)
        _star(d, w / 2, h / 2 + 1, w * 0.36, _WHITE, (200, 110, 20, 255))
    elif i == 333:  # the box's top band: dark with a light edge below, the
        # star of a new favorite at its left (drawn at the box's width, so
        # that the band is stretched little)
        d.rounded_rectangle((0, 0, w - 1, h + 12), radius=12, fill=(70, 58, 48, 255))
        d.rectangle((0, h - 3, w - 1, h - 1), fill=(240, 150, 40, 255))
        _put_symbol(img, "actions/star-new", 36, _GOLD, (16, (h - 3 - 36) // 2))
    elif i == 334:  # the box: a light panel with a soft border
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=14, fill=(246, 243, 236, 255), outline=(150, 140, 128, 255),
                            width=2)
    elif i == 200:  # a bookmark: a page with a gold star
        d.polygon([(8, 3), (32, 3), (41, 12), (41, 45), (8, 45)], fill=_WHITE, outline=(120, 128, 140, 255))
        d.line((32, 3, 32, 12, 41, 12), fill=(120, 128, 140, 255))
        _star(d, 24, 28, 12, _GOLD, _GOLD_EDGE)
    elif i == 202:  # a folder
        edge = (168, 120, 20, 255)
        d.rounded_rectangle((3, 7, 21, 16), radius=2, fill=(232, 176, 40, 255), outline=edge)
        d.rounded_rectangle((3, 12, 45, 42), radius=3, fill=(240, 190, 52, 255), outline=edge)
        d.rectangle((5, 15, 43, 19), fill=(252, 214, 96, 255))
    elif i == 342:  # back: a round badge with an arrow to the left
        _glossy(d, (2, 2, w - 3, h - 3), (110, 96, 84, 255), w // 2)
        cy = h / 2
        d.line((w * 0.34, cy, w * 0.76, cy), fill=_WHITE, width=5)
        d.polygon([(w * 0.2, cy), (w * 0.44, cy - h * 0.2), (w * 0.44, cy + h * 0.2)], fill=_WHITE)
    else:  # the selected row: caps (279, 280) and middle (278)
        colour = (240, 150, 40, 255)
        gloss = (250, 186, 100, 255)
        box = {279: (0, 0, w + 14, h - 1), 280: (-14, 0, w - 1, h - 1)}.get(i, (-14, 0, w + 14, h - 1))
        d.rounded_rectangle(box, radius=8, fill=colour)
        d.rounded_rectangle((box[0] + 2, 2, box[2] - 2, h // 2), radius=6, fill=gloss)
    return img


_INK = (60, 44, 28, 255)
_WHITE = (255, 255, 255, 255)
_ORANGE = (240, 150, 40, 255)
# The zoom bar's ground: opaque, so that no page text shows through it
# behind the zoom value.
_BAR = (58, 50, 44, 255)
_SLOT = (28, 24, 20, 255)


def _glossy(d, box, colour, radius):
    d.rounded_rectangle(box, radius=radius, fill=colour)
    x0, y0, x1, y1 = box
    gloss = tuple(min(255, c + 45) for c in colour[:3]) + (colour[3],)
    d.rounded_rectangle((x0 + 2, y0 + 2, x1 - 2, y0 + (y1 - y0) // 2), radius=max(1, radius - 2), fill=gloss)


def _arrow(d, w, h, left, colour):
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.3
    if left:
        pts = [(cx - r, cy), (cx + r * 0.6, cy - r), (cx + r * 0.6, cy + r)]
    else:
        pts = [(cx + r, cy), (cx - r * 0.6, cy - r), (cx - r * 0.6, cy + r)]
    d.polygon(pts, fill=colour)


def draw_screen_art(i, size):
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if i == 492:  # three stacked tabs
        for k, c in enumerate(((120, 150, 200, 255), (90, 120, 180, 255), (50, 90, 160, 255))):
            x = 3 + k * 4
            d.rounded_rectangle((x, 4 + k * 4, x + 20, 24 + k * 3), radius=3, fill=c, outline=_WHITE)
    elif i in (203, 204, 477, 478, 331, 332):  # a round close button with a cross
        c = (200, 60, 50, 255) if i in (203, 477, 331) else (150, 30, 25, 255)
        _glossy(d, (1, 1, w - 2, h - 2), c, w // 2)
        m = w * 0.32
        d.line((m, m, w - m, h - m), fill=_WHITE, width=max(2, w // 10))
        d.line((w - m, m, m, h - m), fill=_WHITE, width=max(2, w // 10))
    elif i == 230:  # a blank page with a folded corner
        d.polygon([(12, 4), (42, 4), (54, 16), (54, 60), (12, 60)], fill=(245, 245, 245, 255), outline=(150, 150, 150, 255))
        d.polygon([(42, 4), (42, 16), (54, 16)], fill=(210, 210, 210, 255), outline=(150, 150, 150, 255))
        for y in range(24, 56, 8):
            d.line((18, y, 48, y), fill=(190, 190, 190, 255), width=2)
    elif i in (396, 397, 398, 399):  # page dots
        current = i in (396, 398)
        c = (255, 200, 120, 255) if current else (190, 186, 180, 255)
        d.ellipse((1, 1, w - 2, h - 2), fill=c, outline=(120, 110, 100, 255))
    elif i == 71:  # an information sign
        d.ellipse((1, 1, w - 2, h - 2), fill=(40, 110, 200, 255), outline=_WHITE)
        d.ellipse((14, 6, 18, 10), fill=_WHITE)
        d.rounded_rectangle((14, 13, 18, 26), radius=1, fill=_WHITE)
    elif i in (74, 4):  # a globe
        s = w / 32.0
        d.ellipse((1, 1, w - 2, h - 2), fill=(50, 120, 210, 255), outline=(20, 60, 130, 255), width=max(1, int(s)))
        d.ellipse((w * 0.3, 1, w * 0.7, h - 2), outline=_WHITE, width=max(1, int(s)))
        d.line((w / 2, 1, w / 2, h - 2), fill=_WHITE, width=max(1, int(s)))
        for f in (0.3, 0.5, 0.7):
            y = h * f
            inset = w * (0.12 if f != 0.5 else 0.02)
            d.line((inset, y, w - inset, y), fill=_WHITE, width=max(1, int(s)))
        d.ellipse((w * 0.56, h * 0.18, w * 0.82, h * 0.42), fill=(90, 180, 90, 255))
    elif i in (235, 236):  # a check box, normal and focused
        c = (255, 255, 255, 255) if i == 235 else (255, 236, 200, 255)
        d.rounded_rectangle((2, 2, w - 3, h - 3), radius=5, fill=c, outline=(130, 100, 50, 255), width=2)
    elif i in (243, 244):  # a round choice box, normal and highlighted
        c = (255, 255, 255, 255) if i == 243 else (255, 236, 200, 255)
        d.ellipse((2, 2, w - 3, h - 3), fill=c, outline=(130, 100, 50, 255), width=2)
    elif i == 245:  # the chosen mark inside the round box
        d.ellipse((9, 9, w - 10, h - 10), fill=(40, 140, 40, 255))
    elif i == 234:  # the check mark over the box
        d.line((8, 16, 14, 23, 25, 8), fill=(40, 140, 40, 255), width=4, joint="curve")
    elif i in (504, 505, 471, 470):  # search arrows
        c = _INK if i in (504, 471) else (150, 90, 20, 255)
        _arrow(d, w, h, i in (504, 505), c)
    elif i in (496, 498, 472, 495, 494, 497):  # search button pieces
        pressed = i in (496, 498, 472)
        c = (250, 190, 100, 255) if pressed else (236, 226, 210, 255)
        box = (0, 2, w + 12, h - 3) if i in (496, 495) else ((-12, 2, w - 1, h - 3) if i in (472, 497) else (-12, 2, w + 12, h - 3))
        _glossy(d, box, c, 10)
    elif i in (606, 605, 604):  # the focused input field's skin
        box = (0, 1, w + 12, h - 2) if i == 606 else ((-12, 1, w - 1, h - 2) if i == 604 else (-12, 1, w + 12, h - 2))
        d.rounded_rectangle(box, radius=8, fill=(255, 255, 255, 255), outline=(240, 150, 40, 255), width=3)
    elif i in (479, 480, 481, 482):  # zoom in and out
        c = (96, 84, 72, 255) if i in (479, 481) else (240, 150, 40, 255)
        _glossy(d, (2, 2, w - 3, h - 3), c, 10)
        d.line((12, h / 2, w - 12, h / 2), fill=_WHITE, width=5)
        if i in (479, 480):
            d.line((w / 2, 12, w / 2, h - 12), fill=_WHITE, width=5)
    elif i in (483, 484):  # the bar: its top piece and the strip below
        d.rectangle((0, 0, w - 1, h - 1), fill=_BAR)
        d.line((0, 0, 0, h - 1), fill=(110, 96, 84, 255))
        if i == 483:
            d.rounded_rectangle((0, 0, w - 1, h + 10), radius=12, fill=_BAR)
    elif i == 485:  # the bar's bottom edge
        d.rounded_rectangle((0, -10, w - 1, h - 1), radius=6, fill=_BAR)
    elif i in (486, 487):  # the track's caps
        box = (0, 0, w - 1, h + 8) if i == 486 else (0, -8, w - 1, h - 1)
        d.rounded_rectangle(box, radius=6, fill=_SLOT)
    elif i in (488, 489, 490):  # the fill
        box = (0, 0, w - 1, h + 8) if i == 488 else ((0, -8, w - 1, h - 1) if i == 490 else (0, -4, w - 1, h + 4))
        d.rounded_rectangle(box, radius=5, fill=_ORANGE)
    elif i in _HISTORY_ART:
        draw_history_art(d, i, w, h)
    elif i in _SETTINGS_ART:
        draw_settings_art(d, i, w, h)
    return img


_SETTINGS_ART = (91, 208, 209, 210, 211, 212, 213, 237, 238, 239, 240, 241, 242)
_FIELD_EDGE = (150, 128, 96, 255)
_FOCUS_EDGE = (196, 112, 24, 255)


def _three_part(d, i, w, h, first, fill, edge, radius):
    """One piece (left cap, middle or right cap by its place after
    `first`) of a rounded box drawn across the three."""
    part = i - first
    _rounded_piece(d, part, w, h, fill, edge, radius)
    return part


def _rounded_piece(d, part, w, h, fill, edge, radius, width=2, top=1, bottom=None):
    """Piece `part` (0 left cap, 1 stretched middle, 2 right cap) of a
    rounded box from row `top` to row `bottom` (default h - 2), drawn so
    that the three side by side make one box."""
    bottom = h - 2 if bottom is None else bottom
    if part == 0:
        box = (0, top, w + radius + 2, bottom)
    elif part == 1:
        box = (-radius - 2, top, w + radius + 2, bottom)
    else:
        box = (-radius - 2, top, w - 1, bottom)
    d.rounded_rectangle(box, radius=radius, fill=fill, outline=edge, width=width)


def _cog(d, cx, cy, r, fill, ground):
    """A cog of eight teeth around a hole of the ground's colour, centred
    on (cx, cy)."""
    import math
    for k in range(8):
        a = k * math.pi / 4
        pts = []
        for rr, da in ((r * 0.6, 0.3), (r, 0.2), (r, -0.2), (r * 0.6, -0.3)):
            pts.append((cx + rr * math.cos(a + da), cy + rr * math.sin(a + da)))
        d.polygon(pts, fill=fill)
    body = r * 0.72
    d.ellipse((cx - body, cy - body, cx + body, cy + body), fill=fill)
    hole = r * 0.3
    d.ellipse((cx - hole, cy - hole, cx + hole, cy + hole), fill=ground)


def draw_settings_art(d, i, w, h):
    if i == 91:  # the settings header: a white cog on a steel-blue tile
        steel = (70, 104, 150, 255)
        _glossy(d, (1, 1, w - 2, h - 2), steel, 8)
        _cog(d, w / 2, h / 2, w * 0.36, _WHITE, steel)
    elif 208 <= i <= 213:  # the choice box: a white field, orange when focused
        focused = i >= 211
        fill = (244, 160, 52, 255) if focused else _WHITE
        edge = _FOCUS_EDGE if focused else _FIELD_EDGE
        part = _three_part(d, i, w, h, 211 if focused else 208, fill, edge, 10)
        if part == 2:  # the arrow behind a thin divider
            d.line((4, 10, 4, h - 11), fill=(250, 206, 150, 255) if focused else (220, 214, 204, 255), width=2)
            cx, cy = w / 2 + 2, h / 2
            d.polygon([(cx - 9, cy - 5), (cx + 9, cy - 5), (cx, cy + 7)], fill=_WHITE if focused else _INK)
    else:  # the buttons: a light glossy bar, orange when focused
        focused = i >= 240
        fill = (244, 160, 52, 255) if focused else (238, 230, 216, 255)
        edge = _FOCUS_EDGE if focused else _FIELD_EDGE
        part = _three_part(d, i, w, h, 240 if focused else 237, fill, edge, 12)
        gloss = tuple(min(255, c + 22) for c in fill[:3]) + (255,)
        x0 = 3 if part == 0 else -20
        x1 = w - 4 if part == 2 else w + 20
        d.rounded_rectangle((x0, 4, x1, h // 2 - 2), radius=8, fill=gloss)


_HISTORY_ART = (89, 544, 107, 108, 328, 329, 330, 350)
_STRIP = (48, 48, 48, 255)


def draw_history_art(d, i, w, h):
    import math
    if i == 89:  # a clock
        d.ellipse((1, 1, w - 2, h - 2), fill=(250, 246, 236, 255), outline=(90, 70, 40, 255), width=2)
        for k in range(12):
            a = k * math.pi / 6
            r0, r1 = w * 0.36, w * 0.42
            d.line((w / 2 + r0 * math.sin(a), h / 2 - r0 * math.cos(a), w / 2 + r1 * math.sin(a),
                    h / 2 - r1 * math.cos(a)), fill=(90, 70, 40, 255), width=1)
        d.line((w / 2, h / 2, w / 2, h * 0.2), fill=(40, 30, 20, 255), width=2)
        d.line((w / 2, h / 2, w * 0.74, h * 0.6), fill=(200, 60, 40, 255), width=2)
    elif i == 544:  # a round badge with an arrow to the right
        _glossy(d, (1, 1, w - 2, h - 2), (240, 150, 40, 235), w // 2)
        cy = h / 2
        d.line((w * 0.22, cy, w * 0.66, cy), fill=_WHITE, width=5)
        d.polygon([(w * 0.80, cy), (w * 0.56, cy - h * 0.2), (w * 0.56, cy + h * 0.2)], fill=_WHITE)
    elif i in (107, 108):  # scroll arrows on a dark rounded ground
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=8, fill=(20, 20, 20, 170))
        _arrow(d, w, h, i == 107, _WHITE)
    elif i == 328:  # the line along the top of the cards
        d.rectangle((0, 0, w - 1, h - 1), fill=(96, 96, 96, 255))
        d.line((0, 0, w - 1, 0), fill=(150, 150, 150, 255))
    elif i in (329, 330):  # the close button's tab: left cap and the rest
        box = (0, 0, w + 16, h + 12) if i == 329 else (-16, 0, w + 16, h + 12)
        d.rounded_rectangle(box, radius=14, fill=_STRIP)
    elif i == 350:  # an empty card: a light page with a folded corner
        d.rectangle((0, 0, w - 1, h - 1), fill=(236, 234, 228, 255))
        f = 18
        d.polygon([(w - f - 1, 0), (w - 1, f), (w - f - 1, f)], fill=(204, 200, 192, 255))
        for y in range(h // 2, h - 10, 10):
            d.line((12, y, w - 14, y), fill=(210, 206, 198, 255), width=2)


_FEED_ICONS = (217, 218, 619, 595, 596, 597, 205)


def draw_feed_icon(i, size):
    """The feed screens' icons (32 x 32, drawn on a 48-unit grid) on a
    transparent ground: a closed (217, also the download rows' folder) and
    an open (218) yellow folder, the orange feed badge with its dot and two
    arcs (619, and 597 for the header), and a page with a blue dot for an
    unread item (595) or greyed without it for a read one (596). The badge
    is also the feed tiles' second badge and the title bar's feed button
    (205)."""
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = w / 48.0
    def box(x0, y0, x1, y1):
        return (round(x0 * u), round(y0 * u), round(x1 * u) - 1, round(y1 * u) - 1)
    if i in (217, 218):
        edge = (168, 120, 20, 255)
        d.rounded_rectangle(box(4, 8, 22, 16), radius=max(1, round(2 * u)), fill=(232, 176, 40, 255), outline=edge)
        d.rounded_rectangle(box(4, 12, 44, 40), radius=max(1, round(3 * u)), fill=(240, 190, 52, 255), outline=edge)
        if i == 218:
            d.polygon([(round(9 * u), round(20 * u)), (round(47 * u), round(20 * u)),
                       (round(41 * u), round(40 * u) - 1), (round(4 * u), round(40 * u) - 1)],
                      fill=(252, 222, 120, 255), outline=edge)
        else:
            d.rectangle(box(6, 15, 42, 19), fill=(252, 214, 96, 255))
    elif i in (619, 597, 205):
        d.rounded_rectangle(box(2, 2, 46, 46), radius=max(2, round(8 * u)), fill=(236, 112, 24, 255),
                            outline=(184, 76, 8, 255))
        d.rounded_rectangle(box(5, 5, 43, 22), radius=max(1, round(6 * u)), fill=(246, 146, 62, 255))
        white = (255, 255, 255, 255)
        d.ellipse(box(10, 31, 18, 39), fill=white)
        for r in (17, 27):
            d.arc((round((14 - r) * u), round((35 - r) * u), round((14 + r) * u), round((35 + r) * u)),
                  270, 360, fill=white, width=max(2, round(4 * u)))
    else:
        read = i == 596
        paper = (236, 238, 242, 255) if read else (255, 255, 255, 255)
        line = (176, 180, 188, 255) if read else (90, 104, 130, 255)
        d.polygon([(round(10 * u), round(4 * u)), (round(30 * u), round(4 * u)), (round(38 * u), round(12 * u)),
                   (round(38 * u), round(44 * u)), (round(10 * u), round(44 * u))], fill=paper, outline=line)
        d.line((round(30 * u), round(4 * u), round(30 * u), round(12 * u), round(38 * u), round(12 * u)), fill=line)
        for y in (18, 24, 30, 36):
            d.line((round(15 * u), round(y * u), round(33 * u), round(y * u)), fill=line, width=max(1, round(2 * u)))
        if not read:
            d.ellipse(box(30, 30, 46, 46), fill=(30, 110, 230, 255), outline=(255, 255, 255, 255))
    return img


# The bars: the title bar (its buttons, background band, address field,
# load progress and shortcut buttons), the command bar (background,
# separator, highlight, label bubble and the items' symbols) and the forms'
# input fields.
#
# The buttons' symbols are Adwaita's symbolic icons (Debian's
# adwaita-icon-theme), rendered by librsvg's rsvg-convert at the size the
# symbol takes and coloured through their alpha. Only `art` needs the two:
# the drawn files are kept in the tree and the pack is made from them.
ICON_THEME = "/usr/share/icons/Adwaita/scalable"
BADGE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

_BAR_INK = (34, 60, 92, 255)
_TILE = (226, 234, 243, 255)
_DISABLED_INK = (170, 182, 196, 255)

# The title bar's buttons (32 x 32): {id: (symbol, state)}, with the
# window tabs' close and new-tab buttons. A button draws its image
# stretched over its rectangle (46 x 44 and 52 x 50 on the reference
# screens, up to twice the image's size on larger ones) and again at its
# own size in the middle, so the tile is one flat colour and the symbol (16
# pixels, at most 14 of them inked) stays inside the middle copy even when
# stretched; the more button's rectangle is some 70 pixels wide, so its
# symbol is smaller.
_TITLE_BUTTONS = {
    643: ("actions/go-previous", "focused"), 644: ("actions/go-previous", "normal"),
    645: ("actions/go-previous", "disabled"),
    646: ("actions/go-next", "focused"), 647: ("actions/go-next", "normal"),
    648: ("actions/go-next", "disabled"),
    20: ("actions/view-refresh", "focused"), 21: ("actions/view-refresh", "normal"),
    32: ("actions/document-open-recent", "focused"), 33: ("actions/document-open-recent", "normal"),
    37: ("actions/view-more-horizontal", "focused"), 38: ("actions/view-more-horizontal", "normal"),
    618: ("mimetypes/application-rss+xml", "normal"),
    39: (None, "normal"),
    323: ("actions/tab-new", "focused"), 324: ("actions/tab-new", "normal"),
    325: ("ui/window-close", "focused"), 326: ("ui/window-close", "normal"),
}
_TITLE_SYMBOL = 16
_SMALL_SYMBOL = {37: 12, 38: 12}
# The picture of a page without a favicon (24 x 24, on the address field
# and the tabs): a blank page.
_NO_FAVICON = 110
# The reload button while a page loads (frames 22-29): the stop symbol on
# a tile that glows orange and fades again over the eight frames.
_LOADING_FRAMES = tuple(range(22, 30))
# The command bar's items (32 x 32, drawn at their own size above the
# label): {id: (symbol, selected)}; selected ones lie on the orange
# highlight.
_COMMAND_ITEMS = {
    649: ("actions/go-home", False), 650: ("actions/go-home", True),
    651: ("actions/star-new", False), 652: ("actions/star-new", True),
    60: ("status/starred", False), 61: ("status/starred", True),
    98: ("actions/document-open-recent", False), 99: ("actions/document-open-recent", True),
    125: ("actions/edit-find", False), 126: ("actions/edit-find", True),
    104: ("actions/view-more-horizontal", False), 105: ("actions/view-more-horizontal", True),
}
# The windows item (56 x 48): 9 + N normal and 13 + N selected with N
# windows open (1 to 4), the count on a round badge.
_WINDOWS_ITEMS = tuple(range(10, 18))
# Background pieces: the title bar's band (portrait; landscape without and
# with shortcuts), the command bar's (browsing, screens), the screens'
# header (the dialog header) and the find bar's, the address
# field's (normal, focused), the progress over it, the shortcut buttons'
# and the forms' input fields (normal, focused); each (left, middle, right).
_TITLE_BANDS = ((45, 46, 47), (40, 41, 42), (34, 35, 36))
_COMMAND_BARS = ((5, 6, 7), (502, 493, 503))
_HEADER = (192, 193, 194)
_FIND_BAR = (458, 459, 460)
_ADDRESS_FIELDS = ((48, 49, 50), (598, 599, 600))
_PROGRESS = (197, 198, 199)
_SHORTCUT = (315, 314, 316)
# The window tabs: left cap, middle, right cap; normal, then focused.
_TABS = ((319, 317, 321), (320, 318, 322))
_INPUT_FIELDS = ((339, 340, 341), (601, 602, 603))
_HIGHLIGHT = (226, 227, 228)
_SEPARATOR = 8
# The label bubble: left pieces for a middle, first and last cell, the
# pointer, right pieces for a middle, first and last cell.
_BUBBLE_LEFT, _BUBBLE_POINTER, _BUBBLE_RIGHT = (82, 85, 88), 83, (84, 87, 86)


def _pieces(groups):
    return {i: (g, k) for g in groups for k, i in enumerate(g)}


_BAR_PIECES = _pieces(_TITLE_BANDS + _COMMAND_BARS + _ADDRESS_FIELDS + _TABS + _INPUT_FIELDS
                      + (_HEADER, _FIND_BAR, _PROGRESS, _SHORTCUT, _HIGHLIGHT))
BAR_ART = (set(_TITLE_BUTTONS) | set(_LOADING_FRAMES) | set(_COMMAND_ITEMS) | set(_WINDOWS_ITEMS)
           | set(_BAR_PIECES) | {_SEPARATOR, _BUBBLE_POINTER, _NO_FAVICON} | set(_BUBBLE_LEFT) | set(_BUBBLE_RIGHT))


def _symbol(name, px, colour):
    """Adwaita's symbolic icon `name` ("actions/go-home") as a px x px
    image in one colour."""
    import io
    import subprocess
    from PIL import Image
    path = os.path.join(ICON_THEME, name + "-symbolic.svg")
    if not os.path.exists(path):
        raise SystemExit("imgpack: %s is missing (the art needs adwaita-icon-theme)" % path)
    png = subprocess.run(["rsvg-convert", "--width", str(px), "--height", str(px), path],
                         check=True, stdout=subprocess.PIPE).stdout
    alpha = Image.open(io.BytesIO(png)).convert("RGBA").getchannel("A")
    img = Image.new("RGBA", (px, px), colour[:3] + (0,))
    img.putalpha(alpha)
    return img


def _put_symbol(img, name, px, colour, at=None, inked=None):
    """Puts the symbol in the middle of img (or at `at`); with `inked`, a
    symbol whose inked part is wider or higher than that is drawn smaller."""
    w, h = img.size
    symbol = _symbol(name, px, colour)
    if inked:
        x0, y0, x1, y1 = symbol.getchannel("A").getbbox()
        if max(x1 - x0, y1 - y0) > inked:
            px = px * inked // max(x1 - x0, y1 - y0)
            symbol = _symbol(name, px, colour)
    img.alpha_composite(symbol, at or ((w - px) // 2, (h - px) // 2))


def _command_bar_colour(y, h):
    """The command bar's ground at row y: a light, gentle gradient under a
    line along the top, of neutral grey: the labels' edges, blended with
    it, keep away from the light blue of a highlighted label."""
    if y == 0:
        return (176, 178, 182)
    t = (y - 1) / max(1, h - 2)
    top, bottom = (247, 247, 245), (222, 222, 218)
    return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))


def draw_bar_art(i, size):
    import math
    from PIL import Image, ImageDraw, ImageFont
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if i in _TITLE_BUTTONS:
        name, state = _TITLE_BUTTONS[i]
        focused = state == "focused"
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=8, fill=_ORANGE if focused else _TILE)
        if name:
            ink = _WHITE if focused else _DISABLED_INK if state == "disabled" else _BAR_INK
            px = _SMALL_SYMBOL.get(i, _TITLE_SYMBOL)
            _put_symbol(img, name, px, ink, inked=px - 2)
    elif i == _NO_FAVICON:
        _put_symbol(img, "mimetypes/text-x-generic", min(w, h), (88, 112, 142, 255))
    elif i in _LOADING_FRAMES:
        t = (1 - math.cos((i - 22) * math.pi / 4)) / 2
        glow = tuple(round(a + (b - a) * t) for a, b in zip(_TILE, (250, 206, 150, 255)))
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=8, fill=glow)
        _put_symbol(img, "actions/process-stop", _TITLE_SYMBOL, _BAR_INK, inked=_TITLE_SYMBOL - 2)
    elif i in _COMMAND_ITEMS:
        name, selected = _COMMAND_ITEMS[i]
        _put_symbol(img, name, min(w, h), _WHITE if selected else _BAR_INK)
    elif i in _WINDOWS_ITEMS:
        selected = i >= 14
        ink = _WHITE if selected else _BAR_INK
        _put_symbol(img, "actions/view-paged", 32, ink, (8, h - 34))
        count = i - (13 if selected else 9)
        if count:
            cx, cy, r = w - 14, 13, 11
            d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=ink)
            font = ImageFont.truetype(BADGE_FONT, 15)
            d.text((cx, cy), str(count), font=font, anchor="mm", fill=_ORANGE if selected else _WHITE)
    elif i == _SEPARATOR:  # a groove: a dark line beside a light one
        for y in range(h):
            ground = _command_bar_colour(72 - h + y, 72)
            fade = min(1.0, min(y, h - 1 - y) / 12.0)
            for x, line in ((0, (164, 166, 170)), (1, (255, 255, 255))):
                img.putpixel((x, y), tuple(round(g + (c - g) * fade) for g, c in zip(ground, line)) + (255,))
    elif i in _BUBBLE_LEFT or i in _BUBBLE_RIGHT or i == _BUBBLE_POINTER:
        # A light box over rows 0-23 with the pointer below it, towards the
        # cell; the caps of the first and last cell are as round as the rest.
        fill, edge, body = (255, 252, 240, 255), (150, 128, 96, 255), h - 9
        if i == _BUBBLE_POINTER:
            d.rectangle((0, 0, w - 1, body), fill=fill)
            d.line((0, 0, w - 1, 0), fill=edge, width=2)
            d.polygon([(0, body), (w - 1, body), (w / 2, h - 1)], fill=fill)
            d.line([(0, body), (w / 2, h - 1), (w - 1, body)], fill=edge, width=2)
        else:
            _rounded_piece(d, 0 if i in _BUBBLE_LEFT else 2, w, h, fill, edge, 8, top=0, bottom=body)
    else:
        group, part = _BAR_PIECES[i]
        if group in _TITLE_BANDS:  # a soft blue band over a darker line
            for y in range(h - 1):
                t = y / (h - 2)
                d.line((0, y, w - 1, y), fill=tuple(round(a + (b - a) * t) for a, b in zip((206, 224, 242), (226, 236, 247))) + (255,))
            d.line((0, h - 1, w - 1, h - 1), fill=(190, 208, 228, 255))
        elif group in _COMMAND_BARS:
            for y in range(h):
                d.line((0, y, w - 1, y), fill=_command_bar_colour(y, h) + (255,))
        elif group in (_HEADER, _FIND_BAR):  # a gentle gradient over a line along the bottom
            # (the find bar's is dark: its labels are white)
            top, bottom, line = (((240, 244, 249), (212, 222, 234), (150, 170, 196)) if group == _HEADER
                                 else ((78, 94, 116), (48, 60, 78), (28, 36, 48)))
            for y in range(h - 2):
                t = y / (h - 3)
                d.line((0, y, w - 1, y), fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
            d.rectangle((0, h - 2, w - 1, h - 1), fill=line + (255,))
        elif group in _ADDRESS_FIELDS:  # a white rounded field on the white bar
            focused = group == _ADDRESS_FIELDS[1]
            d.rectangle((0, 0, w - 1, h - 1), fill=_WHITE)
            _rounded_piece(d, part, w, h, _WHITE, _ORANGE if focused else (150, 172, 196, 255), 10,
                           width=3 if focused else 2)
        elif group == _PROGRESS:  # a light blue fill inside the field's border
            _rounded_piece(d, part, w, h, (190, 216, 246, 255), None, 8, top=2, bottom=h - 3)
        elif group in _TABS:  # rounded at the top, open at the bottom
            focused = group == _TABS[1]
            _rounded_piece(d, part, w, h, _ORANGE if focused else (246, 249, 252, 255),
                           _FOCUS_EDGE if focused else (150, 172, 196, 255), 8, top=1, bottom=h + 10)
        elif group == _SHORTCUT:
            _rounded_piece(d, part, w, h, _TILE, None, 10, top=2, bottom=h - 3)
        elif group == _HIGHLIGHT:
            _rounded_piece(d, part, w, h, _ORANGE, _FOCUS_EDGE, 10, top=2, bottom=h - 3)
        else:  # the forms' input fields, as the find bar's focused one
            focused = group == _INPUT_FIELDS[1]
            _rounded_piece(d, part, w, h, _WHITE, _ORANGE if focused else _FIELD_EDGE, 8,
                           width=3 if focused else 2)
    return img


# The lens frame of the page magnifier and the address field's loupe (left
# cap, stretched middle, right cap): a rounded rim, see-through inside, so
# that the magnified page shows through it.
_LENS_FRAME = (428, 429, 430)


def draw_lens_frame(i, size):
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    part = i - _LENS_FRAME[0]
    _rounded_piece(d, part, w, h, None, (70, 86, 108, 255), 10, width=3, top=0, bottom=h - 1)
    return img


# The More menu's rows (32 x 32, drawn at their own size at the row's
# left): {(normal, selected, disabled): symbol}; a selected row lies on the
# orange highlight (362-364), a disabled one is greyed.
_MENU_ITEMS = {
    (76, 77, 523): "actions/document-open-recent",
    (62, 63, 524): "actions/edit-find",
    (545, 546, 547): "mimetypes/application-rss+xml",
    (80, 81, 525): "actions/view-paged",
    (548, 549, 550): "actions/view-restore",
    (551, 552, 553): "actions/view-fullscreen",
    (66, 67, 528): "categories/preferences-system",
    (127, 128, 526): "devices/camera-photo",
    (520, 521, 522): "places/folder-pictures",
    (560, 561, 562): "actions/mail-send",
    (554, 555, 556): "actions/view-continuous",
    (557, 558, 559): "actions/view-dual",
    (70, 72, 531): "actions/document-properties",
    (73, 75, 530): "actions/help-about",
    (68, 69, 533): "actions/application-exit",
}
_MENU_ICONS = {i: (name, k) for ids, name in _MENU_ITEMS.items() for k, i in enumerate(ids)}
_MENU_SELECTED = (362, 363, 364)
# The frames of the popups: the More menu's (51 top-left, 52 top edge, 53
# top-right, 54 left edge, 55 right edge, 56 bottom-left, 57 bottom edge,
# 58 bottom-right; its inside 0xf4ede2) and the favorites popup's and the
# select lists' (542, 541, 543, 539, 540, 537, 536, 538; inside 0xf0f0f0).
_POPUP_FRAMES = {
    (51, 52, 53, 54, 55, 56, 57, 58): (244, 237, 226),
    (542, 541, 543, 539, 540, 537, 536, 538): (240, 240, 240),
}
_POPUP_PIECES = {i: (k, inside) for ids, inside in _POPUP_FRAMES.items() for k, i in enumerate(ids)}
# The favorites tiles: the frame behind a tile's icon (normal, selected,
# dragged), the option button at its corner (normal, pressed) and the
# badge of a tile whose page is linked.
_TILE_FRAMES = {206: "normal", 207: "selected", 229: "dragged"}
_TILE_CORNER = (593, 594)
_LINKED_BADGE = 620
# The certificate screens' header icon.
_CERT_HEADER = 336
# The screens' header button (back; normal, pressed), shown in place of the
# header icon when the screens are worked by touch.
_HEADER_BACK = (345, 346)
# The favorites screen's decorations: a star at its top-left corner (376)
# and, at its bottom-right corner, the badge that tells that a flick to the
# left opens the history (535).
_FAVORITES_CORNERS = (376, 535)
# The on-screen keyboard: character keys (caps 406/408, middle 404;
# pressed 407/409/405), the special keys at the rows' ends (caps 412/414,
# middle 410; pressed 413/415/411), the backspace symbol (416, pressed
# 417), the strip above the keys (401), the close handle (402, pressed 403)
# and the text line's frame (419 left, 418 middle, 420 right).
_KEY_PIECES = {406: ("char", 0, False), 404: ("char", 1, False), 408: ("char", 2, False),
               407: ("char", 0, True), 405: ("char", 1, True), 409: ("char", 2, True),
               412: ("special", 0, False), 410: ("special", 1, False), 414: ("special", 2, False),
               413: ("special", 0, True), 411: ("special", 1, True), 415: ("special", 2, True)}
_KEYBOARD_ART = set(_KEY_PIECES) | {401, 402, 403, 416, 417, 418, 419, 420}
THEMED_ART = (set(_MENU_ICONS) | set(_MENU_SELECTED) | set(_POPUP_PIECES) | set(_TILE_FRAMES)
              | set(_TILE_CORNER) | {_LINKED_BADGE, _CERT_HEADER} | set(_HEADER_BACK) | set(_FAVORITES_CORNERS)
              | _KEYBOARD_ART)


def draw_themed_art(i, size):
    """The menu, popup, favorites tile, certificate and keyboard art: the
    symbols from the same icon theme as the bars', on grounds of the bars'
    colours."""
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if i in _MENU_ICONS:
        name, k = _MENU_ICONS[i]
        _put_symbol(img, name, min(w, h) - 4, (_BAR_INK, _WHITE, _DISABLED_INK)[k], inked=min(w, h) - 6)
    elif i in _MENU_SELECTED:
        _rounded_piece(d, _MENU_SELECTED.index(i), w, h, _ORANGE, _FOCUS_EDGE, 10, top=2, bottom=h - 3)
    elif i in _POPUP_PIECES:
        k, inside = _POPUP_PIECES[i]
        edge = (150, 128, 96, 255)
        # The frame drawn round a box of 3 x 3 cells: where each piece lies.
        col, row = ((0, 0), (1, 0), (2, 0), (0, 1), (2, 1), (0, 2), (1, 2), (2, 2))[k]
        big = Image.new("RGBA", (w * 3 + 40, h * 3 + 40), (0, 0, 0, 0))
        ImageDraw.Draw(big).rounded_rectangle((0, 0, big.width - 1, big.height - 1), radius=10,
                                              fill=inside + (255,), outline=edge, width=2)
        x = (0, w + 20, big.width - w)[col]
        y = (0, h + 20, big.height - h)[row]
        img.alpha_composite(big.crop((x, y, x + w, y + h)))
    elif i in _TILE_FRAMES:
        state = _TILE_FRAMES[i]
        fill = {"normal": (246, 249, 252, 255), "selected": (255, 226, 184, 255), "dragged": (226, 234, 243, 160)}[state]
        edge = _FOCUS_EDGE if state == "selected" else (150, 172, 196, 255)
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=6, fill=fill, outline=edge, width=2)
    elif i in _TILE_CORNER:
        pressed = i == _TILE_CORNER[1]
        _glossy(d, (1, 1, w - 2, h - 2), _ORANGE if pressed else _TILE, w // 2)
        _put_symbol(img, "actions/view-more", w - 12, _WHITE if pressed else _BAR_INK, inked=w - 14)
    elif i == _LINKED_BADGE:
        d.ellipse((1, 1, w - 2, h - 2), fill=(44, 112, 214, 255), outline=_WHITE)
        _put_symbol(img, "actions/insert-link", w - 12, _WHITE)
    elif i == _CERT_HEADER:  # a certificate on a green tile, as the settings' cog
        green = (52, 132, 84, 255)
        _glossy(d, (1, 1, w - 2, h - 2), green, 8)
        _put_symbol(img, "mimetypes/application-certificate", w - 14, _WHITE)
    elif i in _HEADER_BACK:
        pressed = i == _HEADER_BACK[1]
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=8, fill=_ORANGE if pressed else _TILE)
        _put_symbol(img, "actions/go-previous", min(w, h) - 12, _WHITE if pressed else _BAR_INK)
    elif i == _FAVORITES_CORNERS[0]:
        _glossy(d, (1, 1, w - 2, h - 2), (236, 132, 32, 255), w // 2)
        _star(d, w / 2, h / 2 + 1, w * 0.34, _WHITE, (200, 110, 20, 255))
    elif i == _FAVORITES_CORNERS[1]:
        _glossy(d, (1, 1, w - 2, h - 2), (236, 132, 32, 255), w // 2)
        _put_symbol(img, "actions/document-open-recent", w - 12, _WHITE)
    elif i in _KEY_PIECES:
        kind, part, pressed = _KEY_PIECES[i]
        if kind == "char":
            fill = _ORANGE if pressed else (238, 241, 245, 255)
        else:
            fill = (250, 186, 100, 255) if pressed else (206, 216, 228, 255)
        _rounded_piece(d, part, w, h, fill, (150, 160, 176, 255), 6, width=1, top=2, bottom=h - 3)
    elif i in (416, 417):  # backspace: the theme's clear-to-the-left symbol
        _put_symbol(img, "actions/edit-clear", min(w, h) - 2, _WHITE if i == 417 else _BAR_INK)
    elif i == 401:  # the strip above the keys
        d.rectangle((0, 0, w - 1, h - 1), fill=(196, 204, 216, 255))
        d.line((0, 0, w - 1, 0), fill=(150, 160, 176, 255))
    elif i in (402, 403):  # the close handle: a tile with the hide-keyboard arrow
        pressed = i == 403
        _glossy(d, (2, 2, w - 3, h - 3), _ORANGE if pressed else _TILE, 10)
        _put_symbol(img, "actions/go-down", 24, _WHITE if pressed else _BAR_INK)
    else:  # the text line's frame (419, 418, 420): a white field
        _rounded_piece(d, {419: 0, 418: 1, 420: 2}[i], w, h, _WHITE, _FIELD_EDGE, 8, width=2)
    return img


def draw_image(i, size):
    from PIL import Image, ImageDraw
    if 654 <= i <= 660:
        return draw_progress_piece(i, size)
    if i in _LENS_FRAME:
        return draw_lens_frame(i, size)
    if i in BAR_ART:
        return draw_bar_art(i, size)
    if i in THEMED_ART:
        return draw_themed_art(i, size)
    if i in _FAVORITES_ART:
        return draw_favorites_art(i, size)
    if i in _SCREEN_ART:
        return draw_screen_art(i, size)
    if i in _FEED_ICONS:
        return draw_feed_icon(i, size)
    if i in _GESTURE_ART:
        return draw_gesture_art(i, size)
    w, h = size
    base = _colour(i)
    fmt = image_format(i)
    if fmt == ".png":
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    else:
        img = Image.new("RGB", (w, h), (240, 240, 240))
    d = ImageDraw.Draw(img)
    if w >= 12 and h >= 12:
        r = max(2, min(w, h) // 5)
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=r, fill=base + ((255,) if fmt == ".png" else ()),
                            outline=(255, 255, 255) + ((255,) if fmt == ".png" else ()))
        # A lighter upper half: the glossy look of the UI pieces.
        gloss = tuple(min(255, c + 40) for c in base)
        d.rounded_rectangle((2, 2, w - 3, h // 2), radius=max(1, r - 1),
                            fill=gloss + ((255,) if fmt == ".png" else ()))
        if 163 <= i <= 172:
            _draw_digit(d, i - 163, w, h)
        elif i == 173:
            d.ellipse((3, 4, 9, 10), outline=(255, 255, 255))
            d.line((w - 5, 4, 5, h - 5), fill=(255, 255, 255), width=2)
            d.ellipse((w - 10, h - 11, w - 4, h - 5), outline=(255, 255, 255))
        elif 563 <= i <= 592:
            _draw_digit(d, (i - 563) % 10, w, h)
    else:
        d.rectangle((0, 0, w - 1, h - 1), fill=base + ((255,) if fmt == ".png" else ()))
    return img


# Seven-segment digits: segments a-g as lines in a box.
_SEGMENTS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]


def _draw_digit(d, n, w, h):
    x0, x1, y0, y1 = w * 0.25, w * 0.75, h * 0.15, h * 0.85
    ym = (y0 + y1) / 2
    lines = {"a": (x0, y0, x1, y0), "b": (x1, y0, x1, ym), "c": (x1, ym, x1, y1), "d": (x0, y1, x1, y1),
             "e": (x0, ym, x0, y1), "f": (x0, y0, x0, ym), "g": (x0, ym, x1, ym)}
    for s in _SEGMENTS[n]:
        d.line(lines[s], fill=(255, 255, 255), width=2)


def draw_picture():
    """The error pages' background: a light blue-grey field, a rounded,
    glossy dark-blue panel (133-860 x 62-285) and a white exclamation-mark
    badge centred near the panel's top edge; 1000 x 405, palette PNG."""
    from PIL import Image, ImageDraw
    img = Image.new("RGB", (1000, 405), (214, 222, 232))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((136, 66, 863, 289), radius=28, fill=(170, 180, 196))  # shadow
    d.rounded_rectangle((133, 62, 860, 285), radius=28, fill=(22, 46, 104), outline=(12, 28, 70), width=2)
    d.rounded_rectangle((141, 70, 852, 170), radius=22, fill=(48, 80, 150))  # gloss
    cx, cy, r = 496, 66, 34
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(255, 255, 255), outline=(12, 28, 70), width=3)
    d.rounded_rectangle((cx - 5, cy - 22, cx + 5, cy + 8), radius=4, fill=(22, 46, 104))
    d.ellipse((cx - 6, cy + 13, cx + 6, cy + 25), fill=(22, 46, 104))
    return img.quantize(colors=16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def art_path(i):
    for ext in EXTENSIONS:
        p = os.path.join(ART, "%03d%s" % (i, ext))
        if os.path.exists(p):
            return p
    return None


def cmd_art(only=None):
    """Draws every image (and the picture) anew, or with ids given only
    those images, in place of their old files."""
    from PIL import Image
    os.makedirs(ART, exist_ok=True)
    for name in os.listdir(ART):
        if only is None or (name[:3].isdigit() and int(name[:3]) in only):
            os.remove(os.path.join(ART, name))
    for i, size in sorted(image_sizes().items()):
        if only is not None and i not in only:
            continue
        img = draw_image(i, size)
        fmt = image_format(i)
        path = os.path.join(ART, "%03d%s" % (i, fmt))
        if fmt == ".png":
            img.save(path, optimize=True)
        elif fmt == ".gif":
            img.convert("P", palette=Image.Palette.ADAPTIVE, colors=16).save(path)
        elif fmt == ".jpg":
            img.convert("RGB").save(path, quality=90)
        else:
            img.convert("RGB").save(path)
    if only is None:
        draw_picture().save(PICTURE, optimize=True)


def read_art():
    """The bytes of ids 0-662 in id order."""
    blobs = []
    for i in range(IMAGE_COUNT):
        if i in PLACEHOLDERS:
            blobs.append(PLACEHOLDER_BYTES)
            continue
        p = art_path(i)
        if not p:
            raise SystemExit("imgpack: no art for image id %d in %s" % (i, ART))
        with open(p, "rb") as f:
            blobs.append(f.read())
    return blobs


def tables(blobs):
    offsets, sizes, at = [], [], 0
    for b in blobs:
        offsets.append(at)
        sizes.append(len(b))
        at += len(b)
    offsets += [0] * (TABLE_WORDS - len(offsets))
    sizes += [0] * (TABLE_WORDS - len(sizes))
    return offsets, sizes, at


def _words(values):
    lines = []
    for k in range(0, len(values), 8):
        lines.append("    " + ", ".join(str(v) for v in values[k:k + 8]) + ",")
    return "\n".join(lines)


def tables_cpp(blobs):
    offsets, sizes, total = tables(blobs)
    return ("// Generated by tools/imgpack/imgpack.py from ui/res/art: do not edit.\n"
            "// Where each UI image lies in res/imgresfile.irp.\n"
            "#include \"ui/toolkit/uiImageTables.h\"\n\n"
            "const int32_t ui_kImageOffsets[UI_IMAGE_TABLE_WORDS] = {\n%s\n};\n\n"
            "const int32_t ui_kImageSizes[UI_IMAGE_TABLE_WORDS] = {\n%s\n};\n\n"
            "const int32_t ui_kImagePackBytes = %d;\n" % (_words(offsets), _words(sizes), total))


def picture_cpp(png):
    text = base64.b64encode(png).decode("ascii")
    lines = ["    \"%s\"" % text[k:k + 96] for k in range(0, len(text), 96)]
    return ("// Generated by tools/imgpack/imgpack.py from ui/res/errorpage.png: do not edit.\n"
            "// The error page's 1000x405 background picture as base64 text.\n"
            "#include \"ui/toolkit/uiErrorPage.h\"\n\n"
            "const char ui_kErrorPagePicture[] =\n%s;\n\n"
            "const uint32_t ui_kErrorPagePictureLength = %d;\n" % ("\n".join(lines), len(text)))


def outputs():
    blobs = read_art()
    with open(PICTURE, "rb") as f:
        png = f.read()
    return {PACK: b"".join(blobs), TABLES_CPP: tables_cpp(blobs).encode(), PICTURE_CPP: picture_cpp(png).encode()}


def cmd_pack():
    for path, data in outputs().items():
        with open(path, "wb") as f:
            f.write(data)


def cmd_check():
    bad = 0
    for path, data in outputs().items():
        try:
            with open(path, "rb") as f:
                old = f.read()
        except OSError:
            old = None
        if old != data:
            print("imgpack: %s differs from what the art packs into" % os.path.relpath(path, ROOT))
            bad = 1
    from PIL import Image
    for i, size in sorted(image_sizes().items()):
        p = art_path(i)
        with Image.open(p) as img:
            if img.size != size:
                print("imgpack: image %d is %dx%d, its rows need %dx%d" % (i, img.size[0], img.size[1], *size))
                bad = 1
    with Image.open(PICTURE) as img:
        if img.size != (1000, 405) or img.format != "PNG":
            print("imgpack: the error page picture is not a 1000x405 PNG")
            bad = 1
    return bad


def cmd_files(out, table, files):
    blobs = [PLACEHOLDER_BYTES]
    for name in files:
        with open(name, "rb") as f:
            blobs.append(f.read())
    if len(blobs) > IMAGE_COUNT:
        raise SystemExit("imgpack: at most %d files" % (IMAGE_COUNT - 1))
    offsets, sizes, _ = tables(blobs)
    with open(out, "wb") as f:
        f.write(b"".join(blobs))
    with open(table, "w") as f:
        for o, s in zip(offsets, sizes):
            f.write("%d %d\n" % (o, s))


def main(argv):
    if len(argv) >= 2 and argv[1] == "art":
        cmd_art(set(int(a) for a in argv[2:]) if len(argv) > 2 else None)
        return 0
    if len(argv) >= 2 and argv[1] == "pack":
        cmd_pack()
        return 0
    if len(argv) >= 2 and argv[1] == "check":
        return cmd_check()
    if len(argv) >= 5 and argv[1] == "files":
        cmd_files(argv[2], argv[3], argv[4:])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Independent picture of the toolkit's button and command bar.

Given a scene as JSON (argument 1), composes with Pillow what the screen must
show, from the UI image pack's art (the files the pack is made of) and the
layout table, and writes it as a binary PPM to the path of argument 2. The
screen starts white; images are composited with their alpha; stretched
images are scaled with nearest-neighbour sampling.

Scenes:
  {"kind": "bar", "screen": [w, h], "mode": 0|1, "input": 0|1,
   "selection": i, "menu": 0|1, "windows": n,
   "items": [[command, normal, selected, disabled], ...]}
      the command bar over layout row 78 with items without labels.
  {"kind": "button", "screen": [w, h], "rect": [l, t, r, b], ...}
      see button() for the fields.
  {"kind": "blend", "screen": [w, h], "images": [[id, x, y], ...],
   "alpha": a}
      pack images at their own size with opacity a over white.
"""
import json
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "imgpack"))
sys.path.insert(0, HERE)

import imgpack  # noqa: E402
import layout_oracle  # noqa: E402

ROWS, METRICS = layout_oracle.load(os.path.join(ROOT, "ui", "toolkit", "uiLayoutTable.cpp"))
_cache = {}


def image(i):
    if i not in _cache:
        _cache[i] = Image.open(imgpack.art_path(i)).convert("RGBA")
    return _cache[i]


def size(i):
    return image(i).size


def row(orientation, i):
    flags, l, t, r, b = ROWS[i + 463 * orientation]
    return l, t, r, b


def scale(src, w, h):
    """Nearest-neighbour scaling: target pixel (x, y) takes source pixel
    (x * sw // w, y * sh // h)."""
    sw, sh = src.size
    cols = [x * sw // w for x in range(w)]
    rows = [y * sh // h for y in range(h)]
    data = src.load()
    out = Image.new("RGBA", (w, h))
    put = out.load()
    for y, sy in enumerate(rows):
        for x, sx in enumerate(cols):
            put[x, y] = data[sx, sy]
    return out


class Screen:
    def __init__(self, w, h):
        self.img = Image.new("RGBA", (w, h), (255, 255, 255, 255))

    def put(self, i, x, y, w=None, h=None, alpha=255):
        """Image i at (x, y) scaled to w x h (its own size when None)."""
        if not i:
            return
        src = image(i)
        if w is None:
            w, h = src.size
        if w <= 0 or h <= 0:
            return
        if (w, h) != src.size:
            src = scale(src, w, h)
        if alpha != 255:
            a = src.getchannel("A").point(lambda v: v * alpha // 255)
            src = src.copy()
            src.putalpha(a)
        # Clipped to the screen, composited in place.
        sw, sh = self.img.size
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + w, sw), min(y + h, sh)
        if left >= right or top >= bottom:
            return
        src = src.crop((left - x, top - y, right - x, bottom - y))
        self.img.alpha_composite(src, (left, top))

    def three(self, rect, ids, lw, rw):
        l, t, r, b = rect
        w, h = r - l, b - t
        if lw + rw > w:
            lw, rw = w * lw // (lw + rw), w * rw // (lw + rw)
        self.put(ids[0], l, t, lw, h)
        self.put(ids[2], r - rw, t, rw, h)
        if w - lw - rw > 0:
            self.put(ids[1], l + lw, t, w - lw - rw, h)

    def save(self, path):
        self.img.convert("RGB").save(path, format="PPM")


def bar(scene, screen):
    w, h = scene["screen"]
    o = 1 if w > h else 0
    bl, bt, br, bb = row(o, 78)
    width, height = br - bl, bb - bt
    items = scene["items"]
    n = len(items)
    mode = scene.get("mode", 0)
    if n == 0:
        return
    sel = scene.get("selection", -1)
    menu = scene.get("menu", 0)
    key = scene.get("input", 0)
    windows = scene.get("windows", 0)
    screen.three((bl, bt, br, bb), (502, 493, 503) if mode else (5, 6, 7), size(502)[0], size(503)[0])
    cell = width // n
    hl = (226, 227, 228)
    if mode == 1:
        cl, ct, cr, cb = row(o, 84)
        for i, (command, normal, selected, disabled) in enumerate(items):
            left = bl + cl + i * cell
            if i == sel and command:
                screen.three((left, bt + ct, left + cell, bt + cb), hl, size(226)[0], size(228)[0])
            elif i < n - 1:
                screen.put(8, left + cell - size(8)[0] // 2, bt + ct + 2)
        return
    ml, mt, mr, mb = row(o, 83)
    for i, (command, normal, selected, disabled) in enumerate(items):
        last = i == n - 1
        left = bl + i * cell
        if command == 39 and 0 < windows <= 4:
            normal, selected = 9 + windows, 13 + windows
        img = normal
        if menu and last:
            hl_left = br - cell - (2 if o == 1 else 0)
            screen.three((hl_left, bb - (mb - mt), bl + mr, bb), hl, size(226)[0], size(228)[0])
            img = selected
        elif key and i == sel:
            screen.three((left, bt, left + cell, bb), hl, size(226)[0], size(228)[0])
            img = selected
        if img:
            iw, ih = size(img)
            x, dw = (left + (cell - iw) // 2, iw) if iw < cell else (left, cell)
            y, dh = (bt + 2, ih) if ih < height else (bt, height)
            screen.put(img, x, y, dw, dh)
        if not last:
            screen.put(8, bl + (width // n) * (i + 1), bb - size(8)[1])
        if key and (last or i < 6):
            if last:
                badge = 573 if i == sel else 563
            else:
                badge = (577 if i == sel else 567) + i
            screen.put(badge, bl + 2 if i == 0 else bl + (width // n) * i + 2, bt + 3)


def button(scene, screen):
    """Fields: rect; focused (0/1); focusLook (default 1); images [focused,
    normal]; style; pieces {"focused": [3], "normal": [3]}; icon; overlay
    [x, y]; badge (index, -1 none) with input (0/1); decoration [id, l, t,
    r, b]."""
    l, t, r, b = scene["rect"]
    w, h = r - l, b - t
    focused = scene.get("focused", 0) and scene.get("focusLook", 1)
    fimg, nimg = scene.get("images", [0, 0])
    state = fimg if focused else nimg
    style = scene.get("style", 1)
    icon = scene.get("icon", 0)
    if icon:
        iw, ih = size(icon)
        x = l + (w - iw) // 2 if w > iw else l
        y = t + (h - ih) // 2 if h > ih else t
        screen.put(icon, x, y)
        if fimg and nimg:
            ox, oy = scene.get("overlay", [0, 0])
            screen.put(state, l + ox, t + oy)
    else:
        if style & 2:
            pieces = scene["pieces"]["focused" if focused else "normal"]
            screen.three((l, t, r, b), pieces, size(pieces[0])[0], size(pieces[2])[0])
        elif state:
            screen.put(state, l, t, w, h)
        if style & 4 and state:
            sw, sh = size(state)
            screen.put(state, l + (w - sw) // 2, t + (h - sh) // 2)
    badge = scene.get("badge", -1)
    if badge >= 0 and scene.get("input", 0):
        screen.put((573 if scene.get("focused", 0) else 563) + badge, l + 2, t + 3)
    deco = scene.get("decoration")
    if deco:
        i, dl, dt, dr, db = deco
        screen.put(i, l + dl, t + dt, dr - dl, db - dt)


def blend(scene, screen):
    for i, x, y in scene["images"]:
        screen.put(i, x, y, alpha=scene["alpha"] & 0xff)


def main():
    scene = json.loads(sys.argv[1])
    w, h = scene["screen"]
    screen = Screen(w, h)
    {"bar": bar, "button": button, "blend": blend}[scene["kind"]](scene, screen)
    screen.save(sys.argv[2])


if __name__ == "__main__":
    main()

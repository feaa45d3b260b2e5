# The cairo yardstick of the canvas tests: reads one job line
# "kind width height x1 y1 x2 y2 ..." (kind fill, stroke, quad or cubic) and
# prints the grey level (0-255) of every pixel of that shape drawn in black
# on white, anti-aliased, one row per line.
import sys

import cairo

words = sys.stdin.readline().split()
kind, width, height = words[0], int(words[1]), int(words[2])
pts = [(float(words[i]), float(words[i + 1])) for i in range(3, len(words), 2)]
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
cr = cairo.Context(surface)
cr.set_source_rgb(1, 1, 1)
cr.paint()
cr.set_source_rgb(0, 0, 0)
cr.set_line_width(1.0)
cr.move_to(*pts[0])
if kind in ("fill", "stroke"):
    for p in pts[1:]:
        cr.line_to(*p)
    cr.close_path()
    cr.fill() if kind == "fill" else cr.stroke()
elif kind == "quad":
    (x0, y0), (x1, y1), (x2, y2) = pts
    cr.curve_to(x0 + 2 * (x1 - x0) / 3, y0 + 2 * (y1 - y0) / 3, x2 + 2 * (x1 - x2) / 3, y2 + 2 * (y1 - y2) / 3, x2, y2)
    cr.stroke()
else:
    cr.curve_to(*pts[1], *pts[2], *pts[3])
    cr.stroke()
surface.flush()
data = surface.get_data()
stride = surface.get_stride()
for y in range(height):
    print(" ".join(str(data[y * stride + x * 4 + 2]) for x in range(width)))

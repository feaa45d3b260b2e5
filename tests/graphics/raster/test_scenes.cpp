// The scene corpus: rectangles, rounded rectangles, ovals, strokes with
// caps and joins, dashes, linear and concentric radial gradients with
// clamp, repeat and mirror, scaled and rotated bitmaps, and translucent
// layers, each drawn through a canvas into ARGB8888 and RGB565 (no
// dither). cairo draws the same scene into ARGB32 and RGB16_565 surfaces
// as the reference: each scene states the least PSNR and the largest
// channel difference it may show against cairo. Our own images are kept
// as goldens under tests/data/graphics/scenes/ and must come out the same,
// to the bit, on every run; after a reviewed change of the rasteriser they
// are written anew by running the test with CORVANE_UPDATE_SCENE_GOLDENS=1
// in the environment (CORVANE_SCENE_DUMP=<folder> also writes cairo's
// images there, beside ours, for that review).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/graphics/raster/test_draw_support.h"
#include "tests/common/testhost/testhost.h"

#if defined(CORVANE_HAVE_CAIRO)
#include <cairo.h>
#endif

using namespace drawtest;

namespace {

// Both renderers draw at this size, and the scene coordinates are laid out for it: three bands of
// 32 rows fill the 96, for instance. Changing it changes every golden.
constexpr int kW = 128, kH = 96;

// Rounds to the nearest fixed-point step, where a plain cast would cut toward zero and shift
// coordinates such as 40.2 that have no exact binary form.
gxFixed F(double v) { return gxFixed(std::lround(v * U)); }

gxPaint Paint(uint32_t argb, bool anti = true) {
  gxPaint p;
  p.color = argb;
  p.SetAntiAlias(anti);
  return p;
}

// Strokes made here are anti-aliased. The miter limit is left at the paint's default, while
// CairoStroke sets its own to 4, so a changed default would show up as a difference at the mitred
// corners.
gxPaint Stroke(uint32_t argb, double width, int cap = GX_CAP_BUTT, int join = GX_JOIN_MITER) {
  gxPaint p = Paint(argb);
  p.SetStyle(GX_STYLE_STROKE);
  p.strokeWidth = F(width);
  p.SetStrokeCap(cap);
  p.SetStrokeJoin(join);
  return p;
}

// The 16 x 16 picture of the bitmap scenes: a colour ramp with a
// checkerboard, opaque.
std::vector<uint32_t> Picture() {
  // Cells of 4 x 4 pixels alternate: an odd cell sum takes the ramp, an even one light grey. Pixel
  // (5, 2) lies in cell (1, 0), so it is 0xff502040; (0, 0) is 0xfff0f0f0. The largest ramp value
  // is 15 * 16 = 240, which stays inside its byte. With alpha at 255 throughout, straight and
  // premultiplied colours are the same words, so both renderers can take this buffer as it is.
  std::vector<uint32_t> px(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      px[size_t(y) * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xff000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40
                                                     : 0xfff0f0f0u;
  return px;
}

#if defined(CORVANE_HAVE_CAIRO)
// cairo takes straight, not premultiplied, components from 0 to 1. The alpha needs no mask because
// the shift is on an unsigned word.
void Source(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                        (argb >> 24) / 255.0);
}
// Strokes the path already built on the context. cairo_stroke clears that path, so each shape must
// be laid down again before the next call.
void CairoStroke(cairo_t* cr, uint32_t argb, double width, cairo_line_cap_t cap, cairo_line_join_t join) {
  Source(cr, argb);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_set_miter_limit(cr, 4.0);
  cairo_stroke(cr);
}
void CairoRoundRect(cairo_t* cr, double l, double t, double r, double b, double rad) {
  // Without a new sub-path, the first arc would be joined by a line to any current point left
  // over. The arcs then run clockwise on screen from the top right corner, cairo joins each to the
  // one before with a straight side, and closing the path adds the top side.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r - rad, t + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, r - rad, b - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}
// Scales a unit circle to the two radii: centre (40, 28) with radii 32 and 20 fills the box 8, 8,
// 72, 48 that OursOvals uses.
void CairoOval(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The path survives the restore, but the scale does not. Stroking with the scale still set would
  // stretch the pen along with the oval.
  cairo_restore(cr);
}
#endif

// ------------------------------------------------------------------ scenes

void OursRects(gxCanvas& c) {
  gxPaint a = Paint(0xffd03030, false), b = Paint(0xff3060c0), t = Paint(0x8020a020);
  c.DrawRect(R(4.3, 5.6, 40.2, 30.7), a);
  c.DrawRect(R(50.5, 10.25, 90.75, 44.5), b);
  // Translucent and laid over both earlier rectangles and bare white, so the drawing order
  // matters.
  c.DrawRect(R(20, 20, 70, 70), t);
  // Width 0 asks for a hairline; CairoRects draws a line of width 1 in its place. Centred on half
  // coordinates, that line covers whole pixels: 96.5 gives 96 to 97.
  gxPaint frame = Stroke(0xff101010, 0);
  c.DrawRect(R(96.5, 50.5, 120.5, 88.5), frame);
}

void OursRoundRects(gxCanvas& c) {
  gxPath p;
  p.AddRoundRect(R(6, 6, 60, 50), F(10), F(10));
  gxPaint fill = Paint(0xff2080c0);
  c.DrawPath(p, fill);
  gxPath q;
  // Half coordinates with a width of 3 put the straight sides on pixel borders: 54.5 less and plus
  // 1.5 is 53 to 56. The differences from cairo are then left to the corners.
  q.AddRoundRect(R(54.5, 30.5, 120.5, 88.5), F(16), F(16));
  gxPaint s = Stroke(0xffc04020, 3);
  c.DrawPath(q, s);
}

void OursOvals(gxCanvas& c) {
  gxPath p;
  p.AddOval(R(8, 8, 72, 48));
  gxPaint fill = Paint(0xff30a050);
  c.DrawPath(p, fill);
  gxPath q;
  q.AddOval(R(60, 30, 120, 90));
  gxPaint s = Stroke(0xc0602090, 4);
  c.DrawPath(q, s);
}

// Shared by OursStrokes and CairoStrokes, so the zigzag can be changed for both at once.
const double kZig[][2] = {{10, 20}, {30, 8}, {50, 24}, {70, 6}};

void OursStrokes(gxCanvas& c) {
  const int caps[3] = {GX_CAP_BUTT, GX_CAP_ROUND, GX_CAP_SQUARE};
  const int joins[3] = {GX_JOIN_MITER, GX_JOIN_ROUND, GX_JOIN_BEVEL};
  // Pairs each cap with the join at the same index and moves each zigzag 20 right and 28 down.
  // CairoStrokes walks its own arrays by the same index, so the orders must agree.
  for (int i = 0; i < 3; ++i) {
    gxPath p;
    p.MoveTo(F(kZig[0][0] + 20 * i), F(kZig[0][1] + 28 * i));
    for (int k = 1; k < 4; ++k) p.LineTo(F(kZig[k][0] + 20 * i), F(kZig[k][1] + 28 * i));
    gxPaint s = Stroke(0xff203040, 7, caps[i], joins[i]);
    c.DrawPath(p, s);
  }
}

void OursDashes(gxCanvas& c) {
  const gxFixed intervals[2] = {F(10), F(5)};
  gxDashEffect* dash = new gxDashEffect(intervals, 2, F(3));
  gxPaint s = Stroke(0xff8030a0, 3);
  s.SetPathEffect(dash);
  // Drops the reference from new before anything is drawn, so from here on the effect lives by the
  // paint's own reference.
  dash->Unref();
  gxPath line;
  line.MoveTo(F(8), F(12));
  line.LineTo(F(120), F(40));
  c.DrawPath(line, s);
  gxPath box;
  box.AddRect(F(16), F(50), F(110), F(86));
  c.DrawPath(box, s);
}

// The tile number goes to the gradient as its mode and also picks the entry of kExtends for cairo,
// so 0, 1 and 2 must mean clamp, repeat and mirror in both.
struct Band {
  int tile;
  double top;
};
const Band kBands[3] = {{0, 0}, {1, 32}, {2, 64}};

void OursLinear(gxCanvas& c) {
  const uint32_t colors[3] = {0xffff2000, 0xff20c040, 0xff2040ff};
  for (const Band& b : kBands) {
    // The ramp covers only x 40 to 80, so the tile mode decides the rest of the row. At x = 90 the
    // position is 1.25: clamp holds the last colour, repeat shows 0.25 and mirror shows 0.75.
    const gxPoint ends[2] = {{F(40), 0}, {F(80), 0}};
    gxShader* shader = gx_CreateLinearGradient(ends, colors, nullptr, 3, b.tile);
    // A failed ASSERT returns from this function only. The test is marked as failed, yet Ours
    // still reads back whatever was drawn so far.
    ASSERT_NE(shader, nullptr);
    gxPaint p = Paint(0xff000000, false);
    p.SetShader(shader);
    shader->Unref();
    c.DrawRect(R(0, b.top, kW, b.top + 32), p);
  }
}

void OursRadial(gxCanvas& c) {
  const uint32_t colors[2] = {0xffffe040, 0xff4020a0};
  for (int i = 0; i < 3; ++i) {
    const gxPoint centre = {F(22 + 42 * i), F(48)};
    // The loop index serves as the tile mode. The radius of 12 is far smaller than the 40 x 80
    // panel, whose corners lie about 44.7 from the centre, so repeat and mirror run through more
    // than three periods.
    gxShader* shader = gx_CreateRadialGradient(centre, F(12), colors, nullptr, 2, i);
    ASSERT_NE(shader, nullptr);
    gxPaint p = Paint(0xff000000, false);
    p.SetShader(shader);
    shader->Unref();
    c.DrawRect(R(2 + 42 * i, 8, 42 + 42 * i, 88), p);
  }
}

void OursBitmaps(gxCanvas& c) {
  std::vector<uint32_t> px = Picture();
  gxRasterBitmap b;
  // The last argument is the row length in bytes, 16 pixels of 4 bytes each.
  b.SetConfig(GX_CONFIG_ARGB8888, 16, 16, 64);
  b.SetPixels(px.data());
  b.SetOpaqueFlag(true);
  c.Save();
  c.Translate(F(4), F(4));
  c.Scale(F(3), F(3));
  c.DrawBitmap(b, 0, 0, nullptr);
  c.Restore();
  c.Save();
  // The calls apply to the bitmap in reverse: it is scaled to 40 x 40, turned about its top left
  // corner, then moved to (84, 6). Another order would put it elsewhere, and CairoBitmaps must
  // keep the same one.
  c.Translate(F(84), F(6));
  c.Rotate(F(30));
  c.Scale(F(2.5), F(2.5));
  c.DrawBitmap(b, 0, 0, nullptr);
  c.Restore();
}

void OursLayers(gxCanvas& c) {
  // Only the alpha counts here: 0x99 is 153 / 255, or 0.6. The circle and the rectangle are drawn
  // opaque inside the layer and faded once together, so the blue hides the red where they overlap;
  // fading each shape by itself would let the red show through.
  gxPaint half = Paint(0x99000000);
  c.SaveLayer(nullptr, &half, 0x1f);
  gxPath circle;
  circle.AddCircle(F(48), F(48), F(30));
  gxPaint red = Paint(0xffe02020);
  c.DrawPath(circle, red);
  gxPaint blue = Paint(0xff2040e0);
  c.DrawRect(R(50, 24, 110, 80), blue);
  c.Restore();
  const gxRect bounds = R(60, 0, 128, 40);
  gxPaint quarter = Paint(0x40000000);
  c.SaveLayer(&bounds, &quarter, 0x1f);
  gxPaint green = Paint(0xff20a040);
  // Begins at x = 40, outside the layer's left bound of 60, so the scene also checks that the
  // bounds cut the drawing. CairoLayers gets the same cut from an explicit clip.
  c.DrawRect(R(40, 4, 124, 36), green);
  c.Restore();
}

#if defined(CORVANE_HAVE_CAIRO)
void CairoRects(cairo_t* cr) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  Source(cr, 0xffd03030);
  cairo_rectangle(cr, 4.3, 5.6, 40.2 - 4.3, 30.7 - 5.6);
  cairo_fill(cr);
  // The antialias mode stays on the context, so it must be set back before the shapes that
  // OursRects draws smoothed.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  Source(cr, 0xff3060c0);
  // cairo wants a width and height where R takes the far edges: 90.75 - 50.5 = 40.25 and 44.5 -
  // 10.25 = 34.25.
  cairo_rectangle(cr, 50.5, 10.25, 40.25, 34.25);
  cairo_fill(cr);
  Source(cr, 0x8020a020);
  cairo_rectangle(cr, 20, 20, 50, 50);
  cairo_fill(cr);
  cairo_rectangle(cr, 96.5, 50.5, 24, 38);
  CairoStroke(cr, 0xff101010, 1, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

void CairoRoundRects(cairo_t* cr) {
  CairoRoundRect(cr, 6, 6, 60, 50, 10);
  Source(cr, 0xff2080c0);
  cairo_fill(cr);
  CairoRoundRect(cr, 54.5, 30.5, 120.5, 88.5, 16);
  CairoStroke(cr, 0xffc04020, 3, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

void CairoOvals(cairo_t* cr) {
  CairoOval(cr, 40, 28, 32, 20);
  Source(cr, 0xff30a050);
  cairo_fill(cr);
  CairoOval(cr, 90, 60, 30, 30);
  CairoStroke(cr, 0xc0602090, 4, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

void CairoStrokes(cairo_t* cr) {
  const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  const cairo_line_join_t joins[3] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  for (int i = 0; i < 3; ++i) {
    cairo_move_to(cr, kZig[0][0] + 20 * i, kZig[0][1] + 28 * i);
    for (int k = 1; k < 4; ++k) cairo_line_to(cr, kZig[k][0] + 20 * i, kZig[k][1] + 28 * i);
    CairoStroke(cr, 0xff203040, 7, caps[i], joins[i]);
  }
}

void CairoDashes(cairo_t* cr) {
  const double intervals[2] = {10, 5};
  // The dash stays set for both strokes. An offset of 3 starts inside the first 10-long dash, so
  // each path opens with a dash of 7 and then a gap of 5.
  cairo_set_dash(cr, intervals, 2, 3);
  cairo_move_to(cr, 8, 12);
  cairo_line_to(cr, 120, 40);
  CairoStroke(cr, 0xff8030a0, 3, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
  cairo_rectangle(cr, 16, 50, 94, 36);
  CairoStroke(cr, 0xff8030a0, 3, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

// Indexed by tile number, so the order must follow the modes that OursLinear and OursRadial pass.
const cairo_extend_t kExtends[3] = {CAIRO_EXTEND_PAD, CAIRO_EXTEND_REPEAT, CAIRO_EXTEND_REFLECT};

void CairoLinear(cairo_t* cr) {
  for (const Band& b : kBands) {
    cairo_pattern_t* g = cairo_pattern_create_linear(40, 0, 80, 0);
    // The stops repeat by hand the colours of OursLinear, at the even spacing its null positions
    // stand for. A colour changed there must be changed here too.
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0x20 / 255.0, 0);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0x20 / 255.0, 0xc0 / 255.0, 0x40 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x20 / 255.0, 0x40 / 255.0, 1);
    cairo_pattern_set_extend(g, kExtends[b.tile]);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, b.top, kW, 32);
    cairo_fill(cr);
    // The context holds its own reference to its source, so this gives up only the one from
    // creation.
    cairo_pattern_destroy(g);
  }
}

void CairoRadial(cairo_t* cr) {
  for (int i = 0; i < 3; ++i) {
    // The inner circle has radius 0 and the same centre, which makes this a plain concentric
    // gradient of radius 12.
    cairo_pattern_t* g = cairo_pattern_create_radial(22 + 42 * i, 48, 0, 22 + 42 * i, 48, 12);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0xe0 / 255.0, 0x40 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x40 / 255.0, 0x20 / 255.0, 0xa0 / 255.0);
    cairo_pattern_set_extend(g, kExtends[i]);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 2 + 42 * i, 8, 40, 80);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
}

void CairoBitmaps(cairo_t* cr) {
  std::vector<uint32_t> px = Picture();
  // cairo uses this memory in place instead of copying it, so px must outlive img.
  cairo_surface_t* img = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                             CAIRO_FORMAT_ARGB32, 16, 16, 64);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int k = 0; k < 2; ++k) {
    cairo_save(cr);
    if (k == 0) {
      cairo_translate(cr, 4, 4);
      cairo_scale(cr, 3, 3);
    } else {
      cairo_translate(cr, 84, 6);
      cairo_rotate(cr, 30 * M_PI / 180);
      cairo_scale(cr, 2.5, 2.5);
    }
    cairo_set_source_surface(cr, img, 0, 0);
    // Filter and extend belong to the source pattern, and setting a surface as source makes a new
    // one with default values. They must therefore be set after it, on each pass. Padding keeps
    // samples at the rim from blending into transparency.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, 16, 16);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(img);
}

void CairoLayers(cairo_t* cr) {
  cairo_push_group(cr);
  cairo_arc(cr, 48, 48, 30, 0, 2 * M_PI);
  Source(cr, 0xffe02020);
  cairo_fill(cr);
  cairo_rectangle(cr, 50, 24, 60, 56);
  Source(cr, 0xff2040e0);
  cairo_fill(cr);
  // Turns the finished group into the source, so the alpha of the paint that follows fades both
  // shapes as one image.
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0x99 / 255.0);
  cairo_save(cr);
  cairo_rectangle(cr, 60, 0, 68, 40);
  // Set before the group and still in force when it is painted back; the restore at the end
  // removes it.
  cairo_clip(cr);
  cairo_push_group(cr);
  cairo_rectangle(cr, 40, 4, 84, 32);
  Source(cr, 0xff20a040);
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0x40 / 255.0);
  cairo_restore(cr);
}
#endif

// SCENE fills this by position, so the order of the fields and of the macro's values must change
// together.
struct Scene {
  const char* name;
  void (*ours)(gxCanvas&);
#if defined(CORVANE_HAVE_CAIRO)
  void (*cairo)(cairo_t*);
#endif
  // Least PSNR (dB) and largest channel difference against cairo, for
  // ARGB8888 and for RGB565.
  double psnr8888, psnr565;
  int max8888, max565;
};

#if defined(CORVANE_HAVE_CAIRO)
#define SCENE(name, ours, cairo, p8, p5, m8, m5) {name, ours, cairo, p8, p5, m8, m5}
#else
// Takes the cairo argument but drops it, so the table can name functions that do not exist in a
// build without cairo.
#define SCENE(name, ours, cairo, p8, p5, m8, m5) {name, ours, p8, p5, m8, m5}
#endif

// Limits set at review, a little below what the scenes showed then. Where
// a limit is wide it says why.
const Scene kScenes[] = {
    // The anti-aliased hairline frame leaves its first corner pixel open
    // (four lines, each stopping short of the corner it ends at); cairo
    // closes it.
    SCENE("rects", OursRects, CairoRects, 39, 33, 240, 240),
    SCENE("roundrects", OursRoundRects, CairoRoundRects, 43, 42, 40, 40),
    SCENE("ovals", OursOvals, CairoOvals, 45, 43, 24, 32),
    SCENE("strokes", OursStrokes, CairoStrokes, 42, 40, 40, 40),
    SCENE("dashes", OursDashes, CairoDashes, 50, 45, 20, 24),
    // Repeat and mirror seams: a seam half a pixel from cairo's swings a
    // column over the whole colour range, so only the PSNR bounds them.
    SCENE("linear", OursLinear, CairoLinear, 26, 25, 255, 255),
    SCENE("radial", OursRadial, CairoRadial, 22, 22, 255, 255),
    SCENE("bitmaps", OursBitmaps, CairoBitmaps, 65, 65, 24, 24),
    SCENE("layers", OursLayers, CairoLayers, 47, 35, 16, 24),
};

// RGB888 words of a drawn image (565 widened by repeating the top bits).
uint32_t Widen565(uint32_t v) {
  // Repeating the top bits maps the full range onto the full range: 31 becomes 248 | 7 = 255 and
  // 63 becomes 252 | 3 = 255. White thus stays 0xffffff, which the blank-pixel count in the test
  // relies on. Shifting alone would stop at 248 and 252.
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

std::vector<uint32_t> Ours(const Scene& scene, gxBitmapConfig config) {
  // Starts from opaque white in either format, the same ground that Cairo paints.
  Surface s(config, kW, kH, config == GX_CONFIG_RGB565 ? 0xffff : 0xffffffff);
  {
    // The inner block ends the canvas before the pixels are read back.
    gxCanvas canvas(s.bitmap);
    scene.ours(canvas);
  }
  // Alpha is dropped in both formats, so images compare on their three colour channels alone.
  std::vector<uint32_t> rgb(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      rgb[size_t(y) * kW + x] = config == GX_CONFIG_RGB565 ? Widen565(s.At(x, y)) : s.At(x, y) & 0xffffff;
  return rgb;
}

#if defined(CORVANE_HAVE_CAIRO)
std::vector<uint32_t> Cairo(const Scene& scene, bool is565) {
  cairo_surface_t* surface = cairo_image_surface_create(is565 ? CAIRO_FORMAT_RGB16_565 : CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  scene.cairo(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the memory before it is read directly. The data belongs to the
  // surface, so it is copied out before the surface is destroyed.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<uint32_t> rgb(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Rows are found through cairo's own stride in bytes, which may be longer than the pixels
      // need.
      const unsigned char* row = data + ptrdiff_t(y) * stride;
      rgb[size_t(y) * kW + x] = is565 ? Widen565(reinterpret_cast<const uint16_t*>(row)[x])
                                      : reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
    }
  cairo_surface_destroy(surface);
  return rgb;
}
#endif

struct Difference {
  double psnr;
  int max;
};

// Walks by the length of a, so b must be at least as long. The top byte of each word is ignored.
Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  int max = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff);
      sum += double(d) * d;
      max = std::max(max, std::abs(d));
    }
  const double mse = sum / double(a.size() * 3);
  // Equal images would divide by zero, so they report 99 dB. That still ranks above a real
  // difference at this size: one channel off by 1 among 36864 gives about 93.8. One channel off by
  // 240 still gives about 46.2, which is why the largest difference is limited as well.
  return Difference{mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), max};
}

// Scene and format together name the file, as in rects_8888.png, so scene names must be unique.
std::string GoldenPath(const Scene& scene, const char* format) {
  return std::string(CORVANE_TEST_DATA "/graphics/scenes/") + scene.name + "_" + format + ".png";
}

class Scenes : public DrawTest, public testing::WithParamInterface<Scene> {};

TEST_P(Scenes, MatchCairoAndTheirGoldens) {
  const Scene& scene = GetParam();
  // Only the presence of the variable counts; an empty value or 0 also turns the update on.
  const bool update = std::getenv("CORVANE_UPDATE_SCENE_GOLDENS") != nullptr;
  struct Format {
    const char* name;
    gxBitmapConfig config;
    double psnr;
    int max;
  } formats[2] = {{"8888", GX_CONFIG_ARGB8888, scene.psnr8888, scene.max8888},
                  {"565", GX_CONFIG_RGB565, scene.psnr565, scene.max565}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const std::vector<uint32_t> ours = Ours(scene, f.config);
    // More than 600 of the 12288 pixels must differ from white. Without this, a scene that draws
    // nothing would still pass against a blank golden.
    EXPECT_GT(kW * kH - std::count(ours.begin(), ours.end(), 0xffffffu), 600) << "the scene drew little";
#if defined(CORVANE_HAVE_CAIRO)
    const std::vector<uint32_t> reference = Cairo(scene, f.config == GX_CONFIG_RGB565);
    const Difference d = Compare(ours, reference);
    // CORVANE_SCENE_DUMP=<folder> writes both images there for review.
    if (const char* dump = std::getenv("CORVANE_SCENE_DUMP")) {
      const std::string base = std::string(dump) + "/" + scene.name + "_" + f.name;
      corvane::testhost::WritePng(base + "_ours.png", ours.data(), kW, kH, kW);
      corvane::testhost::WritePng(base + "_cairo.png", reference.data(), kW, kH, kW);
    }
    std::printf("scene %-10s %-4s PSNR %5.1f dB, max difference %3d (limits %.1f dB, %d)\n", scene.name, f.name,
                d.psnr, d.max, f.psnr, f.max);
    // The PSNR judges the image as a whole, while the second limit catches a single stray pixel
    // that the average would hide.
    EXPECT_GE(d.psnr, f.psnr);
    EXPECT_LE(d.max, f.max);
#endif
    const std::string golden = GoldenPath(scene, f.name);
    // An update run still passes through the checks above, then writes the image and skips the
    // golden comparison. Those checks do not stop the test, so read their results before keeping
    // the new files.
    if (update) {
      ASSERT_TRUE(corvane::testhost::WritePng(golden, ours.data(), kW, kH, kW)) << golden;
      continue;
    }
    std::vector<uint32_t> kept;
    int w = 0, h = 0;
    ASSERT_TRUE(corvane::testhost::ReadPng(golden, &kept, &w, &h)) << golden;
    // The size must be settled first, since Compare would read past the end of a smaller golden.
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const Difference g = Compare(ours, kept);
    EXPECT_EQ(g.max, 0) << "differs from its golden " << golden << " (PSNR " << g.psnr << " dB)";
  }
}

// The scene name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, Scenes, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace

// Vertex drawing in a started engine: the triangle iterators, the
// barycentric colours against a floating-point reference, texture
// positions mapping the paint's shader per triangle, colours and shader
// combined (the screen procedure without a mode), hairline edges, the
// refusals (collinear coloured triangles, short lists, unknown modes,
// indices past the vertices), the bounds observer and the canvas's slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/shade/gxColorShader.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "graphics/raster/geometry/gxVertices.h"
#include "tests/graphics/raster/test_draw_support.h"

using namespace drawtest;

namespace {

class Vertices : public DrawTest {};

// Rounds to the nearest 16.16 value instead of truncating, which matters for positions such as
// 2.4; halves and quarters come out exact.
gxPoint P(double x, double y) { return gxPoint{gxFixed(std::lround(x * U)), gxFixed(std::lround(y * U))}; }

std::vector<std::tuple<int, int, int>> Walk(int mode, int32_t count, const uint16_t* indices) {
  gxTriangleIter it;
  std::vector<std::tuple<int, int, int>> out;
  // A refused Init gives an empty list, so in the table below an unknown mode and a list too short
  // for one triangle look alike.
  if (!it.Init(mode, count, indices)) return out;
  while (it.Next()) out.emplace_back(it.index[0], it.index[1], it.index[2]);
  return out;
}

TEST(TriangleIter, ModesAndIndexLists) {
  using T = std::vector<std::tuple<int, int, int>>;
  static const uint16_t kIdx[] = {7, 3, 9, 4, 2};
  // The second triangle of a strip comes as 2, 1, 3 so that its winding matches the first; a fan
  // repeats entry 0; separate triangles drop a remainder, so 7 entries give two. With an index
  // list the same positions pick from the list: 2, 1, 3 in 7, 3, 9, 4, 2 becomes 9, 3, 4.
  struct Case {
    int mode;
    int32_t count;
    const uint16_t* indices;
    T expected;
  } cases[] = {
      {GX_VERTEX_STRIP, 5, nullptr, T{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
      {GX_VERTEX_FAN, 5, nullptr, T{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {GX_VERTEX_TRIANGLES, 7, nullptr, T{{0, 1, 2}, {3, 4, 5}}},
      {GX_VERTEX_TRIANGLES, 2, nullptr, T{}},
      {GX_VERTEX_STRIP, 2, nullptr, T{}},
      {GX_VERTEX_STRIP, 5, kIdx, T{{7, 3, 9}, {9, 3, 4}, {9, 4, 2}}},
      {GX_VERTEX_FAN, 5, kIdx, T{{7, 3, 9}, {7, 9, 4}, {7, 4, 2}}},
      {GX_VERTEX_TRIANGLES, 5, kIdx, T{{7, 3, 9}}},
      {3, 5, nullptr, T{}},
      {-1, 5, nullptr, T{}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.mode, c.count, c.indices), c.expected) << c.mode << " " << c.count;
  gxTriangleIter it;
  // Six entries would be enough for two triangles, so only the mode can cause the refusal. Next
  // must then stay false, even if a caller ignored Init's answer.
  EXPECT_FALSE(it.Init(3, 6, nullptr));
  EXPECT_FALSE(it.Next());
}

// Rounds each colour channel to nearest and leaves the alpha alone: 0x80ff0000 becomes 0x80800000.
uint32_t Premul(uint32_t c) {
  const uint32_t a = c >> 24;
  auto m = [a](uint32_t v) { return uint32_t(std::lround(v * a / 255.0)); };
  return a << 24 | m((c >> 16) & 0xff) << 16 | m((c >> 8) & 0xff) << 8 | m(c & 0xff);
}

// The colour at a device pixel's corner from a floating-point solve of the
// barycentric coordinates in source space.
uint32_t Reference(const gxMatrix& m, const gxPoint v[3], const uint32_t colors[3], int x, int y) {
  // Device to source: invert the (affine) matrix in doubles.
  const double a = m.Get(gxMatrix::kScaleX) / 65536.0, b = m.Get(gxMatrix::kSkewX) / 65536.0,
               c = m.Get(gxMatrix::kTransX) / 65536.0, d = m.Get(gxMatrix::kSkewY) / 65536.0,
               e = m.Get(gxMatrix::kScaleY) / 65536.0, f = m.Get(gxMatrix::kTransY) / 65536.0;
  // Must not be zero. The matrices used here only scale by 1 or 2 and translate, so the
  // determinant is 1 or 4.
  const double det = a * e - b * d;
  const double dx = x - c, dy = y - f;
  const double sx = (e * dx - b * dy) / det, sy = (-d * dx + a * dy) / det;
  const double x0 = v[0].x / 65536.0, y0 = v[0].y / 65536.0;
  const double ax = v[1].x / 65536.0 - x0, ay = v[1].y / 65536.0 - y0;
  const double bx = v[2].x / 65536.0 - x0, by = v[2].y / 65536.0 - y0;
  // Twice the triangle's signed area. Its sign cancels in the two divisions below, so either
  // winding works, but collinear points would divide by zero.
  const double tdet = ax * by - bx * ay;
  // Cramer's rule for p - v0 = u * (v1 - v0) + w * (v2 - v0): u is the weight of the second
  // corner, w that of the third, and the first gets the rest.
  double u = ((sx - x0) * by - bx * (sy - y0)) / tdet;
  double w = (ax * (sy - y0) - (sx - x0) * ay) / tdet;
  // A covered pixel can have its corner slightly outside the triangle, where a weight would leave
  // 0..1, so the weights are clamped before use.
  u = std::fmin(std::fmax(u, 0.0), 1.0);
  w = std::fmin(std::fmax(w, 0.0), 1.0);
  // Past the edge between the second and third corners the larger weight gives way: u = 0.9 and w
  // = 0.3 become 0.7 and 0.3, leaving the first corner 0.
  if (u + w > 1) {
    if (u > w)
      u = 1 - w;
    else
      w = 1 - u;
  }
  const double w0 = 1 - u - w;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The corners are premultiplied before they are mixed. Mixing first and multiplying afterwards
    // would give other colours wherever the alphas differ, as in the translucent case.
    const double ch = w0 * ((Premul(colors[0]) >> shift) & 0xff) + u * ((Premul(colors[1]) >> shift) & 0xff) +
                      w * ((Premul(colors[2]) >> shift) & 0xff);
    out |= uint32_t(std::lround(std::fmin(ch, 255.0))) << shift;
  }
  return out;
}

// Compares byte by byte, because subtracting whole pixels would let one channel borrow from the
// next.
int MaxChannelDiff(uint32_t p, uint32_t q) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((p >> s) & 0xff) - int((q >> s) & 0xff)));
  return worst;
}

TEST_F(Vertices, ColoursMatchAFloatingPointBarycentricReference) {
  struct Case {
    const char* name;
    gxPoint v[3];
    uint32_t colors[3];
    double scale, tx, ty;
  } cases[] = {
      {"opaque", {P(4, 3), P(60, 10), P(20, 58)}, {0xffff0000, 0xff00ff00, 0xff0000ff}, 1, 0, 0},
      {"translucent", {P(5.5, 60), P(58.25, 50), P(30, 2.75)}, {0x80ff8040, 0xc020a0ff, 0x40ffffff}, 1, 0, 0},
      {"scaled", {P(2, 2), P(30, 4), P(6, 28)}, {0xff102030, 0xfff0e0d0, 0xff808080}, 2, 1.5, 0.5},
  };
  for (const Case& c : cases) {
    Surface s(GX_CONFIG_ARGB8888, 64, 64, 0);
    s.matrix.SetScale(gxFixed(c.scale * U), gxFixed(c.scale * U));
    // The translation is applied after the scale, so it is in device pixels: in the scaled case x
    // = 2 lands at 2 * 2 + 1.5 = 5.5.
    s.matrix.PostTranslate(gxFixed(c.tx * U), gxFixed(c.ty * U));
    gxPaint paint;
    s.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, c.v, nullptr, c.colors, nullptr, nullptr, 0, paint);
    size_t covered = 0;
    int worst = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // Zero can mean "not drawn" because the lowest corner alpha in the cases is 0x40, so a
        // drawn pixel always keeps some alpha.
        if (s.At(x, y) == 0) continue;
        ++covered;
        const int diff = MaxChannelDiff(s.At(x, y), Reference(s.matrix, c.v, c.colors, x, y));
        worst = std::max(worst, diff);
      }
    // The triangle's area in device pixels, give or take its edges.
    gxPoint d[3];
    s.matrix.MapPoints(d, c.v, 3);
    // Half the cross product of two sides. Each factor is in 16.16, hence the division by 65536
    // twice, and turning the first factor into a double keeps the product from overflowing 32
    // bits.
    const double area = std::fabs((double(d[1].x - d[0].x) * (d[2].y - d[0].y) - double(d[2].x - d[0].x) * (d[1].y - d[0].y)) /
                                  (2.0 * 65536.0 * 65536.0));
    // Without a lower bound a surface left almost empty would pass, since only covered pixels are
    // compared with the reference.
    EXPECT_GT(double(covered), area * 0.85) << c.name;
    EXPECT_LT(double(covered), area * 1.15 + 8) << c.name;
    EXPECT_LE(worst, 2) << c.name;
  }
}

TEST_F(Vertices, CornersGiveTheirOwnColourAndTheFarEdgeDropsTheFirst) {
  // Sides of 32 pixels: the inverse of the triangle's matrix is exact.
  Surface s(GX_CONFIG_ARGB8888, 64, 64, 0);
  const gxPoint v[3] = {P(10, 10), P(42, 10), P(10, 42)};
  const uint32_t colors[3] = {0x80ff0000, 0xff00ff00, 0xff0000ff};
  gxPaint paint;
  gxVertexColorShader shader;
  // The shader is prepared with the device and matrix first, then given its triangle, and only
  // then asked for spans.
  ASSERT_TRUE(shader.PrepareToDraw(s.bitmap, paint, s.matrix));
  ASSERT_TRUE(shader.SetTriangle(v, colors, 0, 1, 2));
  EXPECT_EQ(shader.Color(0), 0x80800000u);  // premultiplied
  uint32_t px = 0;
  shader.ComputeSpan(10, 10, &px, 1);
  EXPECT_EQ(px, 0x80800000u);
  shader.ComputeSpan(42, 10, &px, 1);
  EXPECT_EQ(px, 0xff00ff00u);
  shader.ComputeSpan(10, 42, &px, 1);
  EXPECT_EQ(px, 0xff0000ffu);
  // The middle of p1-p2 and points beyond it: no red at all.
  for (int x : {26, 31, 40, 55}) {
    // The edge lies on x + y = 52. The first point, (26, 26), is its middle; the others have x + y
    // = 62, ten beyond it, as in (31, 31) and (55, 7).
    shader.ComputeSpan(x, (x == 26 ? 52 : 62) - x, &px, 1);
    EXPECT_EQ((px >> 16) & 0xff, 0u) << x;
    // Only the first corner is translucent, so once its weight is 0 the alpha must be full.
    EXPECT_EQ(px >> 24, 0xffu) << x;
  }
  // A degenerate triangle is refused.
  const gxPoint line[3] = {P(0, 0), P(10, 10), P(20, 20)};
  // The sides (10, 10) and (20, 20) give 10 * 20 - 20 * 10 = 0, so the triangle's matrix has no
  // inverse.
  EXPECT_FALSE(shader.SetTriangle(line, colors, 0, 1, 2));
}

TEST_F(Vertices, RefusalsDrawNothing) {
  const gxPoint v[4] = {P(2, 2), P(30, 3), P(4, 30), P(30, 30)};
  const gxPoint line[3] = {P(2, 2), P(16, 16), P(30, 30)};
  const uint32_t colors[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
  static const uint16_t kTwo[] = {0, 1};
  // With four vertices the valid indices are 0 to 3, so 4 is the first one past the end.
  static const uint16_t kPast[] = {0, 1, 4};
  struct Case {
    const char* name;
    int mode;
    int32_t count;
    const gxPoint* v;
    const uint32_t* colors;
    const uint16_t* indices;
    int32_t indexCount;
    uint32_t paintColor;
  } cases[] = {
      {"two vertices", GX_VERTEX_TRIANGLES, 2, v, colors, nullptr, 0, 0xff000000},
      {"two indices", GX_VERTEX_TRIANGLES, 4, v, colors, kTwo, 2, 0xff000000},
      {"index past the vertices", GX_VERTEX_TRIANGLES, 4, v, colors, kPast, 3, 0xff000000},
      {"mode 3", 3, 4, v, colors, nullptr, 0, 0xff000000},
      {"mode -1", -1, 4, v, nullptr, nullptr, 0, 0xff000000},
      {"collinear with colours", GX_VERTEX_TRIANGLES, 3, line, colors, nullptr, 0, 0xff000000},
      {"transparent paint", GX_VERTEX_TRIANGLES, 3, v, colors, nullptr, 0, 0x00000000},
  };
  for (const Case& c : cases) {
    Surface s(GX_CONFIG_ARGB8888, 32, 32, 0);
    gxPaint paint;
    // The paint's colour matters even when the vertices bring their own: with alpha 0 nothing is
    // drawn.
    paint.color = c.paintColor;
    s.draw.DrawVertices(c.mode, c.count, c.v, nullptr, c.colors, nullptr, c.indices, c.indexCount, paint);
    EXPECT_EQ(s.CountNot(0), 0u) << c.name;
  }
  // The same collinear points without colours draw their edges.
  Surface s(GX_CONFIG_ARGB8888, 32, 32, 0);
  gxPaint paint;
  s.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, line, nullptr, nullptr, nullptr, nullptr, 0, paint);
  // The line from (2, 2) to (30, 30) crosses about 28 pixels. It shows that the colours, not the
  // flat shape, cause the refusal above.
  EXPECT_GT(s.CountNot(0), 20u);
}

TEST_F(Vertices, AStripEqualsItsTrianglesAndLargeMeshesUseTheHeap) {
  // Five strip vertices against the three triangles they name.
  const gxPoint v[5] = {P(2, 2), P(20, 4), P(6, 30), P(28, 26), P(14, 44)};
  const uint32_t c[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff};
  Surface strip(GX_CONFIG_ARGB8888, 48, 48, 0), tris(GX_CONFIG_ARGB8888, 48, 48, 0);
  gxPaint paint;
  strip.draw.DrawVertices(GX_VERTEX_STRIP, 5, v, nullptr, c, nullptr, nullptr, 0, paint);
  // This is the order TriangleIter yields for a strip of five. Keeping the corner order as well as
  // the triangles gives both draws the same arithmetic, so the surfaces can be compared byte for
  // byte.
  const int order[9] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
  gxPoint tv[9];
  uint32_t tc[9];
  for (int i = 0; i < 9; ++i) {
    tv[i] = v[order[i]];
    tc[i] = c[order[i]];
  }
  tris.draw.DrawVertices(GX_VERTEX_TRIANGLES, 9, tv, nullptr, tc, nullptr, nullptr, 0, paint);
  // Guards the comparison below, which two empty surfaces would also pass.
  EXPECT_GT(strip.CountNot(0), 400u);
  EXPECT_EQ(strip.bytes, tris.bytes);

  // 18 vertices (beyond the stack array) equal two calls of 9.
  std::vector<gxPoint> many;
  std::vector<uint32_t> colours;
  // Each triangle is 6 wide and the next starts 7 further on, so they do not overlap, and the last
  // ends at 39 + 6 = 45, inside the 48 pixels.
  for (int i = 0; i < 6; ++i) {
    const double x = 4 + 7 * i;
    many.insert(many.end(), {P(x, 2 + i), P(x + 6, 10 + i), P(x, 40 - i)});
    colours.insert(colours.end(), {0xff000000u | uint32_t(40 * i), 0xff00ff00u, 0xffff0000u});
  }
  Surface one(GX_CONFIG_ARGB8888, 48, 48, 0), two(GX_CONFIG_ARGB8888, 48, 48, 0);
  one.draw.DrawVertices(GX_VERTEX_TRIANGLES, 18, many.data(), nullptr, colours.data(), nullptr, nullptr, 0, paint);
  two.draw.DrawVertices(GX_VERTEX_TRIANGLES, 9, many.data(), nullptr, colours.data(), nullptr, nullptr, 0, paint);
  // Separate triangles share no vertices, so the mesh can be cut at any multiple of three; here
  // the second half starts at the fourth triangle.
  two.draw.DrawVertices(GX_VERTEX_TRIANGLES, 9, many.data() + 9, nullptr, colours.data() + 9, nullptr, nullptr, 0,
                        paint);
  EXPECT_GT(one.CountNot(0), 300u);
  EXPECT_EQ(one.bytes, two.bytes);
}

// A 16 x 16 bitmap of distinct opaque colours for texture tests.
struct Texture {
  Texture() : pixels(16 * 16) {
    // Red tells the column and green the row, so a wrong sample shows where it came from: x = 3, y
    // = 5 gives 0xff305040.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels[size_t(y) * 16 + size_t(x)] = 0xff000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40;
    bitmap.SetConfig(GX_CONFIG_ARGB8888, 16, 16, 64);
    bitmap.SetPixels(pixels.data());
  }
  std::vector<uint32_t> pixels;
  gxRasterBitmap bitmap;
};

TEST_F(Vertices, TexturePositionsMapTheShaderPerTriangle) {
  Texture tex;
  gxBitmapShader* shader = new gxBitmapShader(tex.bitmap, GX_TILE_REPEAT, GX_TILE_REPEAT);
  gxMatrix local;
  // A local matrix other than identity is needed to see that drawing both respects it and puts it
  // back.
  local.SetTranslate(3 * U, 0);
  shader->SetLocalMatrix(local);
  gxPaint paint;
  paint.SetShader(shader);
  // The paint holds its own reference, so the one from new can be dropped while paint.shader stays
  // usable below.
  shader->Unref();
  // A quad of two triangles whose texture positions are half its
  // positions: the shader shows scaled by two (after its own local matrix).
  const gxPoint v[4] = {P(0, 0), P(40, 0), P(0, 40), P(40, 40)};
  const gxPoint t[4] = {P(0, 0), P(20, 0), P(0, 20), P(20, 20)};
  Surface mesh(GX_CONFIG_ARGB8888, 40, 40, 0), rect(GX_CONFIG_ARGB8888, 40, 40, 0);
  mesh.draw.DrawVertices(GX_VERTEX_STRIP, 4, v, t, nullptr, nullptr, nullptr, 0, paint);
  // The caller's shader gets its own local matrix back.
  gxMatrix after;
  ASSERT_TRUE(paint.shader->GetLocalMatrix(&after));
  EXPECT_TRUE(after == local);

  gxMatrix scaled;
  scaled.SetScale(2 * U, 2 * U);
  gxMatrix both;
  // The order counts: scaling 4 first and then shifting gives 4 * 2 + 3 = 11, the other way round
  // (4 + 3) * 2 = 14.
  ASSERT_TRUE(gxMatrix::SetProduct(&both, local, scaled));  // scaled first
  paint.shader->SetLocalMatrix(both);
  rect.draw.DrawRect(R(0, 0, 40, 40), paint);
  paint.shader->SetLocalMatrix(local);
  // All 1600 pixels must be filled, so the two triangles may leave no gap along their shared
  // diagonal.
  EXPECT_EQ(mesh.CountNot(0), 40u * 40u);
  size_t differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) differ += mesh.At(x, y) != rect.At(x, y);
  EXPECT_EQ(differ, 0u);
}

TEST_F(Vertices, ColoursAndShaderCombineWithTheScreenProcedureOrTheGivenMode) {
  gxColorShader* solid = new gxColorShader(0xff3060c0);
  gxPaint paint;
  paint.SetShader(solid);
  solid->Unref();
  const gxPoint v[3] = {P(0, 0), P(40, 0), P(0, 40)};
  // Equal colours at the corners make the interpolated colour constant, so one expected value
  // holds for the whole triangle.
  const uint32_t colors[3] = {0xff808020, 0xff808020, 0xff808020};
  gxTransferMode* multiply = gxTransferMode::Create(GX_MODE_MODULATE);
  ASSERT_NE(multiply, nullptr);
  struct Case {
    gxTransferMode* mode;
    int id;
  } cases[] = {{nullptr, GX_MODE_SCREEN}, {multiply, GX_MODE_MODULATE}};
  for (const Case& c : cases) {
    Surface s(GX_CONFIG_ARGB8888, 40, 40, 0);
    // The positions double as texture positions. Some must be given, or the paint's shader would
    // not take part, as the last case of this test shows.
    s.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, v, colors, c.mode, nullptr, 0, paint);
    // For red, 0x30 and 0x80, screen gives 48 + 128 - 24 = 152 and modulate gives 24, so the two
    // cases cannot be confused.
    const uint32_t expected = gxTransferModeTable[c.id].proc(0xff3060c0, 0xff808020);
    EXPECT_EQ(s.At(5, 5), expected) << c.id;
    EXPECT_EQ(s.At(20, 10), expected) << c.id;
    EXPECT_EQ(s.At(35, 35), 0u);
  }
  // The mode was only lent to DrawVertices through c.mode; the reference from Create is released
  // once both cases are done.
  multiply->Unref();

  // Colours without texture positions: the paint's shader is dropped.
  Surface with(GX_CONFIG_ARGB8888, 40, 40, 0), without(GX_CONFIG_ARGB8888, 40, 40, 0);
  with.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, nullptr, colors, nullptr, nullptr, 0, paint);
  gxPaint plain;
  without.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, nullptr, colors, nullptr, nullptr, 0, plain);
  EXPECT_EQ(with.At(5, 5), 0xff808020u);
  EXPECT_EQ(with.bytes, without.bytes);
}

TEST_F(Vertices, WithoutColoursOrTexturesTheEdgesAreHairlines) {
  // The half positions run through pixel centres: y = 4.5 is the middle of row 4, and the diagonal
  // x + y = 33 passes the centre of (16, 16), as 16.5 + 16.5 = 33.
  const gxPoint v[3] = {P(4.5, 4.5), P(28.5, 4.5), P(4.5, 28.5)};
  for (bool anti : {false, true}) {
    Surface s(GX_CONFIG_ARGB8888, 32, 32, 0);
    gxPaint paint;
    paint.color = 0xff0000ff;
    paint.SetAntiAlias(anti);
    s.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, nullptr, nullptr, nullptr, nullptr, 0, paint);
    EXPECT_NE(s.At(16, 4), 0u) << anti;  // top edge
    EXPECT_NE(s.At(4, 16), 0u) << anti;  // left edge
    EXPECT_NE(s.At(16, 16), 0u) << anti; // the diagonal
    EXPECT_EQ(s.At(10, 10), 0u) << anti; // inside
    EXPECT_EQ(s.At(25, 25), 0u) << anti; // outside
  }
}

TEST_F(Vertices, TheBoundsObserverSeesTheMeshAndCanRefuseIt) {
  const gxPoint v[3] = {P(2.4, 3.6), P(20.2, 4), P(6, 17.5)};
  const uint32_t colors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
  for (bool answer : {true, false}) {
    Surface s(GX_CONFIG_ARGB8888, 32, 32, 0);
    Recorder observer;
    // The same mesh is drawn twice, once with an observer that accepts it and once with one that
    // refuses.
    observer.answer = answer;
    observer.SetClipBounds(&s.clip.Bounds());
    s.draw.boundsObserver = &observer;
    gxPaint paint;
    s.draw.DrawVertices(GX_VERTEX_TRIANGLES, 3, v, nullptr, colors, nullptr, nullptr, 0, paint);
    // One rectangle covers the whole mesh, whatever the answer. The test stops here if it is
    // missing, because the next lines read it.
    ASSERT_EQ(observer.rects.size(), 1u);
    // Each side is rounded to nearest, not outward: 2.4, 3.6, 20.2 and 17.5 become 2, 4, 20 and
    // 18, where rounding outward would give top 3 and right 21.
    EXPECT_EQ(observer.rects[0].left, 2);
    EXPECT_EQ(observer.rects[0].top, 4);
    EXPECT_EQ(observer.rects[0].right, 20);
    EXPECT_EQ(observer.rects[0].bottom, 18);
    EXPECT_EQ(s.CountNot(0) > 0, answer);
  }
}

TEST_F(Vertices, TheCanvasSlotDrawsThroughItsDevice) {
  const gxPoint v[4] = {P(1, 1), P(30, 2), P(3, 29), P(31, 31)};
  const uint32_t colors[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
  Surface direct(GX_CONFIG_ARGB8888, 32, 32, 0), viaCanvas(GX_CONFIG_ARGB8888, 32, 32, 0);
  gxPaint paint;
  // A half-pixel shift changes which pixels are covered, so a translation lost or rounded on the
  // canvas's way would show in the bytes.
  direct.matrix.SetTranslate(U / 2, U);
  direct.draw.DrawVertices(GX_VERTEX_FAN, 4, v, nullptr, colors, nullptr, nullptr, 0, paint);
  gxCanvas* canvas = new gxCanvas(viaCanvas.bitmap);
  canvas->Translate(U / 2, U);
  canvas->DrawVertices(GX_VERTEX_FAN, 4, v, nullptr, colors, nullptr, nullptr, 0, paint);
  canvas->Unref();
  // An empty result on both sides would also compare equal, so the direct drawing must first be
  // seen to cover something.
  EXPECT_GT(direct.CountNot(0), 300u);
  EXPECT_EQ(direct.bytes, viaCanvas.bytes);
}

}  // namespace

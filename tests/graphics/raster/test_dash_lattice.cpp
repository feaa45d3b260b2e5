// The lattice path effect through scan conversion, in a started engine:
// which cells a path covers (cell centres inside it) under scaled and
// rotated lattices, the centres handed to Next, refusals and the flattened
// form; and both path effects reached through the paint's fill outline.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxLatticeEffect.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

// Records each visited cell and puts a small square at its centre.
class Dots : public gxLatticeEffect {
 public:
  using gxLatticeEffect::gxLatticeEffect;
  void Begin(const gxIRect& bounds, gxPath*) override { began = bounds; }
  void Next(const gxPoint& c, int u, int v, gxPath* dst) override {
    cells.insert({u, v});
    centers.push_back(c);
    dst->AddRect(c.x - U / 4, c.y - U / 4, c.x + U / 4, c.y + U / 4);
  }
  void End(gxPath*) override { ++ends; }
  std::set<std::pair<int, int>> cells;
  std::vector<gxPoint> centers;
  gxIRect began = {};
  int ends = 0;
};

class Lattice : public engine::EngineTest {};

TEST_F(Lattice, CellsWhoseCentresThePathCovers) {
  gxMatrix scale4;
  scale4.SetScale(4 * U, 4 * U);
  gxMatrix rotated;
  rotated.SetRotate(30 * U);
  rotated.PostScale(3 * U, 3 * U);
  rotated.PostTranslate(50 * U, 40 * U);

  gxPath rect;
  rect.AddRect(0, 0, 16 * U, 8 * U);
  gxPath circle;
  circle.AddCircle(50 * U, 40 * U, 20 * U);

  struct Case {
    const char* name;
    const gxMatrix* matrix;
    const gxPath* path;
  } cases[] = {{"rect on a 4x4 lattice", &scale4, &rect},
               {"circle on a 4x4 lattice", &scale4, &circle},
               {"circle on a rotated lattice", &rotated, &circle}};
  for (const Case& c : cases) {
    Dots dots(*c.matrix);
    gxPath out;
    gxFixed width = 0;
    ASSERT_TRUE(dots.ReshapePath(&out, *c.path, &width)) << c.name;
    EXPECT_EQ(dots.ends, 1);
    EXPECT_EQ(out.VerbCount(), int32_t(dots.cells.size()) * 5);  // one closed square per cell
    ASSERT_FALSE(dots.cells.empty()) << c.name;

    // Brute force in lattice space: a cell is visited when its centre lies
    // inside the mapped shape (clear of the edge by a little).
    gxMatrix inverse;
    ASSERT_TRUE(c.matrix->Invert(&inverse));
    gxPath mapped = *c.path;
    mapped.Transform(inverse);
    gxRect b;
    mapped.ComputeBounds(&b);
    int checked = 0;
    for (int v = (b.top >> 16) - 1; v <= (b.bottom >> 16) + 1; ++v)
      for (int u = (b.left >> 16) - 1; u <= (b.right >> 16) + 1; ++u) {
        gxPoint p;
        c.matrix->MapXY(u * U + U / 2, v * U + U / 2, &p);  // the centre in path space
        const double px = p.x / 65536.0, py = p.y / 65536.0;
        double inside;  // signed distance into the shape
        if (c.path == &rect)
          inside = std::min(std::min(px, 16 - px), std::min(py, 8 - py));
        else
          inside = 20 - std::hypot(px - 50, py - 40);
        if (std::fabs(inside) < 0.2) continue;
        ++checked;
        EXPECT_EQ(dots.cells.count({u, v}) == 1, inside > 0) << c.name << " cell " << u << "," << v;
      }
    EXPECT_GT(checked, 8);
    // Each centre handed to Next is its cell's centre mapped to path space.
    for (const gxPoint& center : dots.centers) {
      gxPoint l;
      inverse.MapXY(center.x, center.y, &l);
      EXPECT_NEAR((l.x & 0xffff), 0x8000, 64);  // a rotation and its inverse in 16.16
      EXPECT_NEAR((l.y & 0xffff), 0x8000, 64);
    }
  }

  // The rectangle: cells (0..3, 0..1), Begin told the lattice bounds.
  Dots dots(scale4);
  gxPath out;
  ASSERT_TRUE(dots.ReshapePath(&out, rect, nullptr));
  EXPECT_EQ(dots.began, (gxIRect{0, 0, 4, 2}));
  EXPECT_EQ(dots.cells.size(), 8u);
  EXPECT_EQ(dots.centers.at(0), (gxPoint{2 * U, 2 * U}));
}

TEST_F(Lattice, RefusalsAndFlattenedForm) {
  gxMatrix singular;
  singular.SetScale(0, U);
  Dots flat(singular);
  gxPath rect, out;
  rect.AddRect(0, 0, 10 * U, 10 * U);
  EXPECT_FALSE(flat.ReshapePath(&out, rect, nullptr));
  EXPECT_EQ(out.VerbCount(), 0);

  // A path smaller than a cell rounds to empty bounds: nothing is visited.
  gxMatrix big;
  big.SetScale(100 * U, 100 * U);
  Dots sparse(big);
  gxPath tiny;
  tiny.AddRect(0, 0, 10 * U, 10 * U);
  EXPECT_TRUE(sparse.ReshapePath(&out, tiny, nullptr));
  EXPECT_TRUE(sparse.cells.empty());
  EXPECT_EQ(sparse.ends, 0);

  gxMatrix m;
  m.SetRotate(15 * U);
  m.PostScale(5 * U, 2 * U);
  gxLatticeEffect e(m);
  gxFlattenWriter w;
  ASSERT_TRUE(w.WriteStoredObject(&e));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  EXPECT_EQ(bytes.size(), 8u + gxMatrix::kFlattenedBytes);  // factory code, size, matrix
  gxFlattenReader r(bytes.data(), bytes.size());
  gxStorableObject* o = r.ReadStoredObject();
  ASSERT_NE(o, nullptr);
  auto* back = dynamic_cast<gxLatticeEffect*>(o);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Matrix() == m);
  EXPECT_TRUE(back->Invertible());
  o->Unref();
  gxFlattenReader cut(bytes.data() + 8, 20);
  EXPECT_EQ(gxLatticeEffect::Create(cut), nullptr);
}

// Both effects as the paint applies them when it builds a fill outline.
TEST_F(Lattice, EffectsThroughThePaint) {
  gxPath line;
  line.MoveTo(0, 0);
  line.LineTo(30 * U, 0);
  const gxFixed intervals[2] = {5 * U, 5 * U};
  gxDashEffect* dash = new gxDashEffect(intervals, 2, 0);
  gxPaint p;
  p.SetStyle(GX_STYLE_STROKE);  // width 0: dashes drawn as hairlines
  p.SetPathEffect(dash);
  dash->Unref();
  gxPath out;
  EXPECT_FALSE(p.BuildFillOutline(line, &out));  // false: a hairline
  int moves = 0;
  for (int i = 0; i < out.VerbCount(); ++i) moves += out.Verbs()[i] == GX_VERB_MOVE;
  EXPECT_EQ(moves, 3);

  // A fill is never dashed: the source stays.
  p.SetStyle(GX_STYLE_FILL);
  gxPath square;
  square.AddRect(0, 0, 8 * U, 8 * U);
  gxPath filled;
  EXPECT_TRUE(p.BuildFillOutline(square, &filled));
  EXPECT_EQ(filled.VerbCount(), square.VerbCount());

  gxMatrix scale2;
  scale2.SetScale(2 * U, 2 * U);
  Dots* dots = new Dots(scale2);
  p.SetPathEffect(dots);
  dots->Unref();
  gxPath cells;
  EXPECT_TRUE(p.BuildFillOutline(square, &cells));
  EXPECT_EQ(cells.VerbCount(), 16 * 5);  // 4 x 4 cells of 2 x 2
}

}  // namespace

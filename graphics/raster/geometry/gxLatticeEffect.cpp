// Lattice path effect. UI thread.
#include "graphics/raster/geometry/gxLatticeEffect.h"

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"

// Carries a path into lattice space with the inverse matrix, rasterizes it there, and lets the
// blitter pass each span to NextSpan, which maps the cell centres back to path space for Next. The
// inverse is computed once here; if there is none, ReshapePath returns false. Begin and End
// enclose the cells, and are skipped when the rounded bounds are empty.
gxLatticeEffect::gxLatticeEffect(const gxMatrix& latticeToPath)
    : m_matrix(latticeToPath), m_invertible(latticeToPath.Invert(&m_inverse)) {}

bool gxLatticeEffect::ReshapePath(gxPath* destination, const gxPath& source, gxFixed*) {
  if (!destination || !m_invertible) return false;
  gxPath mapped;
  if (!mapped.Assign(source) || !mapped.Transform(m_inverse)) return false;
  gxRect b;
  mapped.ComputeBounds(&b);
  // Rounds to the nearest cell edge; the 64-bit sum keeps large coordinates from overflowing.
  auto round = [](gxFixed v) { return int32_t((int64_t(v) + 0x8000) >> 16); };
  const gxIRect bounds = {round(b.left), round(b.top), round(b.right), round(b.bottom)};
  if (!gx_IRectIsEmpty(bounds)) {
    gxRasterRegion clip;
    if (!clip.SetRect(bounds)) return false;
    Begin(bounds, destination);
    gxLatticeBlitter blitter(this, destination);
    gx_RasterizePath(mapped, clip, &blitter);
    End(destination);
  }
  return true;
}

void gxLatticeEffect::Begin(const gxIRect&, gxPath*) {}
void gxLatticeEffect::Next(const gxPoint&, int, int, gxPath*) {}
void gxLatticeEffect::End(gxPath*) {}

void gxLatticeEffect::NextSpan(int u, int v, int count, gxPath* destination) {
  // Setting the half bit gives the cell's centre: row 3 becomes 3.5.
  const gxFixed cy = gxFixed(uint32_t(v) << 16) | 0x8000;
  for (int i = 0; i < count; ++i, ++u) {
    gxPoint center;
    m_matrix.MapXY(gxFixed(uint32_t(u) << 16) | 0x8000, cy, &center);
    Next(center, u, v, destination);
  }
}

bool gxLatticeEffect::Flatten(gxFlattenWriter& writer) const { return m_matrix.Flatten(&writer); }

gxStorableObject* gxLatticeEffect::Create(gxFlattenReader& reader) {
  gxMatrix m;
  m.Unflatten(&reader);
  if (reader.Failed()) return nullptr;
  return new (std::nothrow) gxLatticeEffect(m);
}

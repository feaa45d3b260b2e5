// The lattice path effect: visits the cells of a lattice (given by a
// matrix from lattice space to path space) that a path covers, scan-
// converting the path in lattice space; subclasses make geometry per cell
// (Next) or per run of cells (NextSpan). Reference counted and storable.
// UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

class gxLatticeEffect : public gxPathEffect {
 public:
  explicit gxLatticeEffect(const gxMatrix& latticeToPath);

  gxFactory GetFactory() const override { return &Create; }  // 1
  bool Flatten(gxFlattenWriter& writer) const override;       // 2: the 40-byte matrix
  bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) override { return ReshapePath(dst, src, width); }  // 3
  // Visits every covered cell into `destination`; false when the matrix
  // cannot be inverted.
  bool ReshapePath(gxPath* destination, const gxPath& source, gxFixed* width);
  // 4-6: before the first cell (the lattice-space bounds), for each cell
  // (its centre in path space), after the last. Nothing in this class.
  virtual void Begin(const gxIRect& bounds, gxPath* destination);
  virtual void Next(const gxPoint& center, int u, int v, gxPath* destination);
  virtual void End(gxPath* destination);
  // 7: the cells u .. u + count - 1 of row v, each through Next.
  virtual void NextSpan(int u, int v, int count, gxPath* destination);

  // Reads the matrix and computes its inverse; null when short.
  static gxStorableObject* Create(gxFlattenReader& reader);

  const gxMatrix& Matrix() const { return m_matrix; }
  bool Invertible() const { return m_invertible; }

 private:
  gxMatrix m_matrix;
  gxMatrix m_inverse;
  bool m_invertible;
};

// Hands every span of scan conversion to the effect's NextSpan.
class gxLatticeBlitter : public gxBlitter {
 public:
  gxLatticeBlitter(gxLatticeEffect* effect, gxPath* destination) : m_effect(effect), m_destination(destination) {}
  void FillSpan(int x, int y, int width) override { m_effect->NextSpan(x, y, width, m_destination); }

 private:
  gxLatticeEffect* m_effect;
  gxPath* m_destination;
};

// Vertex drawing: triangle meshes (separate triangles, a strip or a fan,
// optionally through a 16-bit index list), each triangle filled with
// per-vertex colours interpolated across it, with the paint's shader mapped
// by per-vertex texture positions, or both through a transfer mode; without
// colours and texture positions the edges are drawn as hairlines. Owns the
// triangle iterator and the vertex colour shader, which is re-aimed at each
// triangle. The drawing core's DrawVertices, the device's slot 14 and the
// canvas's slot 29 live in gxVertices.cpp. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/shade/gxShader.h"

enum gxVertexMode : int {
  GX_VERTEX_TRIANGLES = 0,
  GX_VERTEX_STRIP = 1,
  GX_VERTEX_FAN = 2,
};

// The three vertex indices of one triangle at a time.
class gxTriangleIter {
 public:
  // `count` entries: vertices, or indices when `indices` is given. False
  // (and Next never yields) for a mode outside 0-2.
  bool Init(int mode, int32_t count, const uint16_t* indices);
  // The next triangle into index[0..2]; false when fewer than three entries
  // remain from the position.
  bool Next() { return m_next && m_next(*this); }

  int32_t index[3] = {0, 0, 0};

 private:
  typedef bool (*NextProc)(gxTriangleIter& it);
  static bool NextTriangles(gxTriangleIter& it);
  static bool NextStrip(gxTriangleIter& it);
  static bool NextFan(gxTriangleIter& it);
  static bool NextIndexedTriangles(gxTriangleIter& it);
  static bool NextIndexedStrip(gxTriangleIter& it);
  static bool NextIndexedFan(gxTriangleIter& it);
  // Entry i of the list (an index list entry or i itself).
  int32_t At(int32_t i) const { return m_indices ? int32_t(m_indices[i]) : i; }
  bool Take(int32_t a, int32_t b, int32_t c);

  NextProc m_next = nullptr;
  int32_t m_count = 0;
  int32_t m_position = 0;
  const uint16_t* m_indices = nullptr;
};

// Barycentric colours of one triangle: a device pixel maps back to source
// space (the shader's total inverse), then to (u, v) with p0 at (0, 0), p1
// at (1, 0) and p2 at (0, 1); its colour is c0, c1 and c2 weighted.
class gxVertexColorShader : public gxShader {
 public:
  gxVertexColorShader() = default;

  gxFactory GetFactory() const override { return &CreateFromReader; }
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;

  // Aims the shader at triangle (i0, i1, i2) of the source-space vertices
  // with unpremultiplied ARGB colours; false for a degenerate triangle.
  // PrepareToDraw must have succeeded first.
  bool SetTriangle(const gxPoint vertices[], const uint32_t colors[], int32_t i0, int32_t i1, int32_t i2);

  // Reads the base fields only (the shader lives for one drawing call).
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  const gxMatrix& DeviceToBarycentric() const { return m_deviceToBary; }
  uint32_t Color(int i) const { return m_colors[i]; }

 private:
  explicit gxVertexColorShader(gxFlattenReader& reader) : gxShader(reader) {}

  gxMatrix m_deviceToBary;
  uint32_t m_colors[3] = {0, 0, 0};  // premultiplied
};

// The matrix that maps the triangle's texture positions onto its vertices;
// false when the texture triangle is degenerate.
bool gx_TextureMatrixForTriangle(const gxTriangleIter& it, const gxPoint vertices[], const gxPoint textures[],
                                 gxMatrix* out);

// Triangle meshes: the triangle iterator, the vertex colour shader, the
// drawing core's DrawVertices and its device and canvas entry points. UI
// thread.
#include "graphics/raster/geometry/gxVertices.h"

#include <new>

#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/draw/gxDevice.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/scan/gxHairline.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"
#include "graphics/raster/shade/gxTransferMode.h"

// ------------------------------------------------------------ iterator

bool gxTriangleIter::Init(int mode, int32_t count, const uint16_t* indices) {
  // Init also rewinds, so an iterator can be reused for another list. The mode is decided once
  // here, and Next then only calls through m_next.
  m_count = count;
  m_position = 0;
  m_indices = indices;
  switch (mode) {
    case GX_VERTEX_TRIANGLES: m_next = indices ? &NextIndexedTriangles : &NextTriangles; return true;
    case GX_VERTEX_STRIP: m_next = indices ? &NextIndexedStrip : &NextStrip; return true;
    case GX_VERTEX_FAN: m_next = indices ? &NextIndexedFan : &NextFan; return true;
    default: m_next = nullptr; return false;
  }
}

// Turns three list positions into vertex indices. The step functions work in positions alone and
// leave it to At to read the index list when there is one. The constant true lets them return this
// call directly.
bool gxTriangleIter::Take(int32_t a, int32_t b, int32_t c) {
  index[0] = At(a);
  index[1] = At(b);
  index[2] = At(c);
  return true;
}

bool gxTriangleIter::NextTriangles(gxTriangleIter& it) {
  const int32_t p = it.m_position;
  // Widened to 64 bits so that a position near the top of the int32 range cannot overflow. Entries
  // left over after the last whole triangle are dropped: 7 entries give triangles at 0 and 3, and
  // at 6 the test 9 > 7 ends the walk.
  if (int64_t(p) + 3 > it.m_count) return false;
  it.m_position = p + 3;
  return it.Take(p, p + 1, p + 2);
}

// Each step moves on by one entry, so n entries give n - 2 triangles. Five entries give (0, 1, 2),
// (2, 1, 3) and (2, 3, 4).
bool gxTriangleIter::NextStrip(gxTriangleIter& it) {
  const int32_t p = it.m_position;
  if (int64_t(p) + 3 > it.m_count) return false;
  it.m_position = p + 1;
  // Odd triangles swap their first two corners so every one keeps the
  // winding of the first.
  return (p & 1) ? it.Take(p + 1, p, p + 2) : it.Take(p, p + 1, p + 2);
}

// Position 0 is the hub of each triangle: five entries give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
// With an index list the hub is the vertex its first entry names, not vertex 0.
bool gxTriangleIter::NextFan(gxTriangleIter& it) {
  const int32_t p = it.m_position;
  if (int64_t(p) + 3 > it.m_count) return false;
  it.m_position = p + 1;
  return it.Take(0, p + 1, p + 2);
}

// The indexed forms read the same positions, through At.
bool gxTriangleIter::NextIndexedTriangles(gxTriangleIter& it) { return NextTriangles(it); }
bool gxTriangleIter::NextIndexedStrip(gxTriangleIter& it) { return NextStrip(it); }
bool gxTriangleIter::NextIndexedFan(gxTriangleIter& it) { return NextFan(it); }

// ------------------------------------------------------------ colour shader

gxStorableObject* gxVertexColorShader::CreateFromReader(gxFlattenReader& reader) {
  return new (std::nothrow) gxVertexColorShader(reader);
}

namespace {

// Colours are premultiplied before they are interpolated, so that a weighted sum of them is
// premultiplied too. Alpha 255 would scale by one, hence the early return.
uint32_t PremultiplyVertexColor(uint32_t c) {
  const uint32_t a = c >> 24;
  if (a == 255) return c;
  return a << 24 | gx_MulDiv255Round((c >> 16) & 0xff, a) << 16 | gx_MulDiv255Round((c >> 8) & 0xff, a) << 8 |
         gx_MulDiv255Round(c & 0xff, a);
}

}  // namespace

bool gxVertexColorShader::SetTriangle(const gxPoint vertices[], const uint32_t colors[], int32_t i0, int32_t i1,
                                      int32_t i2) {
  m_colors[0] = PremultiplyVertexColor(colors[i0]);
  m_colors[1] = PremultiplyVertexColor(colors[i1]);
  m_colors[2] = PremultiplyVertexColor(colors[i2]);
  const gxPoint& p0 = vertices[i0];
  const gxPoint& p1 = vertices[i1];
  const gxPoint& p2 = vertices[i2];
  // Columns (p1 - p0, p2 - p0, p0): (u, v) in 16.16 to source space.
  gxMatrix t;
  // The differences are taken unsigned because far-apart corners would overflow a signed
  // subtraction. For p0 (10, 10), p1 (30, 10) and p2 (10, 50) the columns are (20, 0), (0, 40) and
  // (10, 10), so the source point (20, 30) inverts to (0.5, 0.5).
  const int32_t entries[gxMatrix::kEntries] = {
      int32_t(uint32_t(p1.x) - uint32_t(p0.x)), int32_t(uint32_t(p2.x) - uint32_t(p0.x)), p0.x,
      int32_t(uint32_t(p1.y) - uint32_t(p0.y)), int32_t(uint32_t(p2.y) - uint32_t(p0.y)), p0.y,
      0, 0, GX_FRACT_ONE};
  t.SetAll(entries);
  gxMatrix inverse;
  // Corners on one line span no area and leave no inverse. The colours have already been replaced
  // by then, but the old matrix stays, so the caller must skip the triangle.
  if (!t.Invert(&inverse)) return false;
  // The right-hand factor applies first: device to source through the total inverse, then source
  // to (u, v).
  return gxMatrix::SetProduct(&m_deviceToBary, inverse, TotalInverse());
}

void gxVertexColorShader::ComputeSpan(int x, int y, uint32_t* out, int count) {
  // The matrix type picks the mapping routine once for the whole span.
  const gxMatrix::MapXYProc map = gxMatrix::MapProcs.one[m_deviceToBary.GetType() & 15];
  const gxFixed fy = gxFixed(uint32_t(y) << 16);
  for (int i = 0; i < count; ++i) {
    gxPoint uv;
    map(m_deviceToBary, gxFixed(uint32_t(x + i) << 16), fy, &uv);
    // (u, v) in 16.16 to weights out of 256, rounded to nearest.
    int32_t a = int32_t((int64_t(uv.x) + 0x80) >> 8), b = int32_t((int64_t(uv.y) + 0x80) >> 8);
    // Pixels along an edge can map slightly outside the triangle, so the weights are clamped
    // before use.
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    // Stretches 0..255 to 0..256 by adding the top bit, so that 255 becomes a full weight of 256
    // and a corner can show its own colour unmixed.
    int32_t su = a + (a >> 7), sv = b + (b >> 7);
    int32_t s0 = 256 - su - sv;
    // Rounding can push the two weights past 256. At (0.5, 0.5) both are 128, stretched to 129,
    // which leaves s0 at -2; sv is then cut to 127 and s0 set to 0, so the sum is 256 again.
    if (s0 < 0) {
      if (su > sv)
        su = 256 - sv;
      else
        sv = 256 - su;
      s0 = 0;
    }
    // The three weighted colours summed before one rounded shift (two
    // channels per word; the weights add up to 256, so no lane overflows).
    const uint32_t w0 = uint32_t(s0), w1 = uint32_t(su), w2 = uint32_t(sv);
    const uint32_t* c = m_colors;
    const uint32_t lo = (c[0] & 0xff00ff) * w0 + (c[1] & 0xff00ff) * w1 + (c[2] & 0xff00ff) * w2 + 0x800080;
    const uint32_t hi = ((c[0] >> 8) & 0xff00ff) * w0 + ((c[1] >> 8) & 0xff00ff) * w1 +
                        ((c[2] >> 8) & 0xff00ff) * w2 + 0x800080;
    // Each result is the high byte of a 16-bit lane, at most 255 * 256 + 128 = 65408 before the
    // shift. The lo word must move down by 8, while the hi word's results already sit in the alpha
    // and green places.
    out[i] = ((lo >> 8) & 0xff00ff) | (hi & 0xff00ff00);
  }
}

bool gx_TextureMatrixForTriangle(const gxTriangleIter& it, const gxPoint vertices[], const gxPoint textures[],
                                 gxMatrix* out) {
  // The mapping runs from texture to vertex positions, the direction a shader's local matrix
  // needs.
  const gxPoint src[3] = {textures[it.index[0]], textures[it.index[1]], textures[it.index[2]]};
  const gxPoint dst[3] = {vertices[it.index[0]], vertices[it.index[1]], vertices[it.index[2]]};
  return out->SetPointMapping(src, dst, 3);
}

// ------------------------------------------------------------ drawing

namespace {

constexpr int32_t kStackVertices = 16;

// The device points: a stack array for small meshes, else the heap.
class DevicePoints {
 public:
  explicit DevicePoints(int32_t n) : m_points(n <= kStackVertices ? m_stack : nullptr) {
    // A failed allocation leaves the pointer null, which the user must test through Get.
    if (!m_points) m_points = static_cast<gxPoint*>(gx_Alloc(sizeof(gxPoint) * size_t(n)));
  }
  ~DevicePoints() {
    if (m_points != m_stack) gx_Free(m_points);
  }
  // Not copyable: m_points may point into the object's own m_stack, and two owners of a heap block
  // would free it twice.
  DevicePoints(const DevicePoints&) = delete;
  DevicePoints& operator=(const DevicePoints&) = delete;
  gxPoint* Get() const { return m_points; }

 private:
  gxPoint m_stack[kStackVertices];
  gxPoint* m_points;
};

// Gives the paint shader its local matrix back (or none) at the end of the
// textured triangles.
class LocalMatrixRestore {
 public:
  explicit LocalMatrixRestore(gxShader* shader) : m_shader(shader) {
    if (m_shader) m_had = m_shader->GetLocalMatrix(&m_saved);
  }
  // The triangle matrices are set on the paint's shader object itself, so the last one would
  // otherwise still be there for later draws.
  ~LocalMatrixRestore() {
    if (!m_shader) return;
    if (m_had)
      m_shader->SetLocalMatrix(m_saved);
    else
      m_shader->SetLocalMatrix(gxMatrix());
  }
  LocalMatrixRestore(const LocalMatrixRestore&) = delete;
  LocalMatrixRestore& operator=(const LocalMatrixRestore&) = delete;
  bool Had() const { return m_had; }
  const gxMatrix& Saved() const { return m_saved; }

 private:
  gxShader* m_shader;
  bool m_had = false;
  gxMatrix m_saved;
};

}  // namespace

void gxDraw::DrawVertices(int mode, int32_t vertexCount, const gxPoint vertices[], const gxPoint textures[],
                          const uint32_t colors[], gxTransferMode* transferMode, const uint16_t indices[],
                          int32_t indexCount, gxPaint& paint) const {
  if (vertexCount < 3 || !vertices) return;
  if (indices && indexCount < 3) return;
  if (!clip || clip->IsEmpty() || !matrix || !target || !target->Pixels()) return;
  // A transparent paint is dropped only without a transfer mode, since a mode may change the
  // destination even where the source is transparent.
  if ((paint.color >> 24) == 0 && !paint.transferMode) return;
  // Serves only to reject an unknown mode before anything is allocated or reported; the drawing
  // below uses its own iterator.
  gxTriangleIter probe;
  if (!probe.Init(mode, indices ? indexCount : vertexCount, indices)) return;
  // Index entries must name vertices of the list.
  if (indices)
    for (int32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return;

  DevicePoints device(vertexCount);
  gxPoint* dev = device.Get();
  if (!dev) return;
  // The vertices are mapped once, however many triangles share them. The source-space originals
  // are still needed below to aim the shaders.
  matrix->MapPoints(dev, vertices, vertexCount);

  // The observer sees the bounds of all the vertices, including those no index names, and can
  // cancel the draw by returning false.
  if (boundsObserver) {
    gxRect bounds;
    gx_PointsBounds(&bounds, dev, vertexCount);
    if (!gxBoundsObserver::ReportFixedRect(boundsObserver, bounds, paint)) return;
  }

  // Declared before the paint copy, which holds a reference on it while it
  // is installed: the copy lets it go first.
  gxVertexColorShader colorShader;
  gxPaint copy(paint);
  // The paint's shader counts only with texture positions. Colours alone, or plain hairlines, go
  // without it.
  if (copy.shader && !textures) copy.SetShader(nullptr);
  // Remembered here because a combined shader may take its place in the copy, while the loop still
  // sets local matrices on this one.
  gxShader* const paintShader = copy.shader;
  if (colors) {
    if (paintShader) {
      // The caller's mode is used only here, to join colours and texture; without one,
      // GX_MODE_SCREEN's procedure does it.
      gxTransferMode* mode2 = transferMode;
      gxTransferMode* made = nullptr;
      if (!mode2) {
        made = new (std::nothrow) gxProcTransferMode(gxTransferModeTable[GX_MODE_SCREEN].proc);
        if (!made) return;
        mode2 = made;
      }
      gxCombinedShader* combined = new (std::nothrow) gxCombinedShader(&colorShader, paintShader, mode2);
      // Released before the null test so that a failed allocation of the combined shader does not
      // leak the mode.
      gx_SafeUnref(made);
      if (!combined) return;
      copy.SetShader(combined);
      combined->Unref();
    } else {
      copy.SetShader(&colorShader);
    }
  }

  gxBlitterHolder holder;
  // Chosen once for the whole mesh from the finished copy, so its shader must be installed by now.
  gxBlitter* blitter = holder.Choose(*target, *matrix, copy);
  if (!blitter) return;

  gxTriangleIter it;
  it.Init(mode, indices ? indexCount : vertexCount, indices);
  // Texture positions without a paint shader still take this filled path rather than the
  // hairlines.
  if (textures || colors) {
    LocalMatrixRestore restore(textures ? paintShader : nullptr);
    // SetTriangle multiplies in the total inverse, so the colour shader has to be prepared before
    // the loop.
    if (colors && !colorShader.PrepareToDraw(*target, copy, *matrix)) colors = nullptr;
    while (it.Next()) {
      if (textures && paintShader) {
        gxMatrix m;
        if (gx_TextureMatrixForTriangle(it, vertices, textures, &m)) {
          // The triangle's mapping applies first and then the local matrix the shader came with,
          // so the paint's own placement still counts.
          if (restore.Had() && !gxMatrix::SetProduct(&m, restore.Saved(), m)) continue;
          paintShader->SetLocalMatrix(m);
          // The installed shader (the combined one when colours join in)
          // takes the new local matrix into its context.
          if (!copy.shader->PrepareToDraw(*target, copy, *matrix)) continue;
        }
      }
      // Comes after the prepare calls above, because its matrix is built on the total inverse. A
      // triangle without area is skipped.
      if (colors && !colorShader.SetTriangle(vertices, colors, it.index[0], it.index[1], it.index[2])) continue;
      // Device points decide which pixels are covered, while the shaders were aimed with
      // source-space vertices.
      const gxPoint triangle[3] = {dev[it.index[0]], dev[it.index[1]], dev[it.index[2]]};
      gx_RasterizeTriangle(triangle, clip, blitter);
    }
    return;
  }

  // The outline case draws three edges per triangle, so an edge shared by two triangles is drawn
  // twice.
  const gxHairLineProc line = (paint.Flags() & GX_PAINT_ANTI_ALIAS) ? &gx_StrokeAntiHairLine : &gx_StrokeHairLine;
  while (it.Next()) {
    const gxPoint& a = dev[it.index[0]];
    const gxPoint& b = dev[it.index[1]];
    const gxPoint& c = dev[it.index[2]];
    line(a, b, clip, blitter);
    line(b, c, clip, blitter);
    line(c, a, clip, blitter);
  }
}

void gxDevice::DrawVertices(const gxDraw& draw, int mode, int32_t vertexCount, const gxPoint vertices[],
                            const gxPoint textures[], const uint32_t colors[], gxTransferMode* transferMode,
                            const uint16_t indices[], int32_t indexCount, gxPaint& paint) {
  draw.DrawVertices(mode, vertexCount, vertices, textures, colors, transferMode, indices, indexCount, paint);
}

void gxCanvas::DrawVertices(int mode, int32_t vertexCount, const gxPoint vertices[], const gxPoint textures[],
                            const uint32_t colors[], gxTransferMode* transferMode, const uint16_t indices[],
                            int32_t indexCount, gxPaint& paint) {
  // The vertices stay in source space here, since every layer's gxDraw maps them with its own
  // matrix.
  Passes(paint, GX_FILTER_PATH, [&](gxLayerIter& it) {
    it.Device()->DrawVertices(it.Draw(), mode, vertexCount, vertices, textures, colors, transferMode, indices,
                              indexCount, paint);
  });
}

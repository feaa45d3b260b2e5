// Gradient shaders: the linear (along the line from one point to another),
// radial (distance from a centre in units of a radius) and sweep (angle
// around a centre) ramps over a list of colour stops, with their shared
// base: the stops, the tile mode and procedure, the 256-entry premultiplied
// 32-bit cache and the 64 + 64 dithered RGB565 cache, both rebuilt only when
// the paint alpha changes. Per-drawing state: UI thread only.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/shade/gxShader.h"

class gxFlattenReader;
class gxFlattenWriter;

// A 16.16 ramp parameter to 0..0xffff.
typedef int32_t (*gxGradientTileProc)(gxFixed t);
int32_t gx_GradientTileClamp(gxFixed t);
int32_t gx_GradientTileRepeat(gxFixed t);
int32_t gx_GradientTileMirror(gxFixed t);

// The angle of (x, y) in 256ths of a turn, clockwise on the screen (y down)
// from the +x axis.
uint32_t gx_SweepAngle(gxFixed y, gxFixed x);
// The 65-entry arctangent table: entry i is atan(i / 64) in 256ths of a
// turn, rounded.
extern const uint8_t gx_SweepAtanTable[65];
// The clamped radial lookup: entry i = min(255, floor(sqrt(32 i))).
extern const uint8_t gx_RadialSqrtTable[2048];

// A ramp of n premultiplied colours from c0 to c1 (n >= 1).
void gx_BuildColorRamp32(uint32_t* out, uint32_t c0, uint32_t c1, int n);
// A ramp of n RGB565 values and, 64 entries further, their dithered twins.
void gx_BuildColorRamp16(uint16_t* out, uint32_t c0, uint32_t c1, int n);

class gxGradientShader : public gxShader {
 public:
  static constexpr int kInlineColors = 4;
  static constexpr int kCache32Entries = 256;
  static constexpr int kCache16Entries = 64;  // and as many twins after them

  struct Stop {
    gxFixed position;
    uint32_t scale;  // 0x1000000 / (position - previous position), 0 for none
  };

  ~gxGradientShader() override;  // 0: both caches and the heap colour block

  bool Flatten(gxFlattenWriter& writer) const override;  // 2
  uint32_t GetFlags() override { return m_flags; }        // 3
  bool PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) override;  // 6

  // The caches for the current paint alpha, built on first use; null when
  // the shader was not prepared.
  const uint32_t* Get32BitCache();
  const uint16_t* Get16BitCache();

  int32_t ColorCount() const { return m_count; }
  const uint32_t* Colors() const { return m_colors; }
  const uint32_t* PremultipliedColors() const { return m_premul; }
  const Stop* Stops() const { return m_count >= 3 ? m_stops : nullptr; }
  uint8_t TileMode() const { return m_tileMode; }
  const gxMatrix& PointsToUnit() const { return m_pointsToUnit; }
  const gxMatrix& DeviceToUnit() const { return m_deviceToUnit; }
  uint8_t GradientMatrixClass() const { return m_class; }
  uint32_t CacheAlpha() const { return m_cacheAlpha; }
  // False when the colours (or the stops) could not be stored.
  bool IsValid() const { return m_colors != nullptr; }

 protected:
  gxGradientShader(const uint32_t colors[], const gxFixed positions[], int32_t count, int tileMode);
  // Base fields, the spare object, the colours, the tile mode, the stops and
  // the points-to-unit matrix; IsValid() false when they cannot be read.
  explicit gxGradientShader(gxFlattenReader& reader);

  // The device pixel (x, y) in unit space.
  void MapToUnit(gxFixed x, gxFixed y, gxPoint* out) const { m_mapProc(m_deviceToUnit, x, y, out); }
  // The unit-space step of one pixel along row y (a device y in 16.16).
  void StepAlongRow(gxFixed y, gxFixed* dx, gxFixed* dy) const;
  // The span slots' common part: the cache for the output, then the
  // kind's Shade (which works out each pixel's 8-bit cache index).
  template <class G>
  void Span32(const G& g, int x, int y, uint32_t* out, int count);
  template <class G>
  void Span16(const G& g, int x, int y, uint16_t* out, int count);

  gxMatrix m_pointsToUnit;
  gxMatrix m_deviceToUnit;
  gxMatrix::MapXYProc m_mapProc = nullptr;
  gxGradientTileProc m_tileProc = &gx_GradientTileClamp;
  uint8_t m_tileMode = 0;
  uint8_t m_class = 0;

 private:
  bool AllocateColors(int32_t count);
  void SetTileMode(int mode);

  gxStorableObject* m_spare = nullptr;  // never set; flattened as null
  uint32_t* m_premul = nullptr;
  uint16_t m_count = 0;
  uint8_t m_flags = 0;
  Stop* m_stops = nullptr;
  struct Inline {
    uint32_t colors[kInlineColors];
    uint32_t premul[kInlineColors];
    Stop stops[kInlineColors];
  } m_inline;
  uint32_t* m_colors = nullptr;  // inline or the heap block (colours, premultiplied, stops)
  uint16_t* m_cache16 = nullptr;
  uint32_t* m_cache32 = nullptr;
  uint16_t* m_storage16 = nullptr;
  uint32_t* m_storage32 = nullptr;
  uint32_t m_cacheAlpha = 256;
};

class gxLinearGradient : public gxGradientShader {
 public:
  gxLinearGradient(const gxPoint points[2], const uint32_t colors[], const gxFixed positions[], int32_t count,
                   int tileMode);
  gxFactory GetFactory() const override { return &CreateFromReader; }
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  // The unflattening constructor (IsValid() false when unreadable).
  explicit gxLinearGradient(gxFlattenReader& reader) : gxGradientShader(reader) {}
  // The 8-bit cache index of each pixel of the span, into the sink.
  template <class Sink>
  void Shade(int x, int y, Sink sink, int count) const;

 private:
  // The x step of the unit parameter along row y.
  gxFixed RowStep(int y) const;
};

class gxRadialGradient : public gxGradientShader {
 public:
  gxRadialGradient(const gxPoint& center, gxFixed radius, const uint32_t colors[], const gxFixed positions[],
                   int32_t count, int tileMode);
  gxFactory GetFactory() const override { return &CreateFromReader; }
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  // The unflattening constructor (IsValid() false when unreadable).
  explicit gxRadialGradient(gxFlattenReader& reader) : gxGradientShader(reader) {}
  // The 8-bit cache index of each pixel of the span, into the sink.
  template <class Sink>
  void Shade(int x, int y, Sink sink, int count) const;
};

class gxSweepGradient : public gxGradientShader {
 public:
  gxSweepGradient(gxFixed cx, gxFixed cy, const uint32_t colors[], const gxFixed positions[], int32_t count);
  gxFactory GetFactory() const override { return &CreateFromReader; }
  void ComputeSpan(int x, int y, uint32_t* out, int count) override;
  void ComputeSpan16(int x, int y, uint16_t* out, int count) override;
  static gxStorableObject* CreateFromReader(gxFlattenReader& reader);

  // The unflattening constructor (IsValid() false when unreadable).
  explicit gxSweepGradient(gxFlattenReader& reader) : gxGradientShader(reader) {}
  // The 8-bit cache index of each pixel of the span, into the sink.
  template <class Sink>
  void Shade(int x, int y, Sink sink, int count) const;
};

// The factories: a shader (count 1) or null when memory is exhausted or
// fewer than two colours are given. Positions may be null (evenly spaced);
// tile modes are 0 clamp, 1 repeat, 2 mirror.
gxShader* gx_CreateLinearGradient(const gxPoint points[2], const uint32_t colors[], const gxFixed positions[],
                                  int32_t count, int tileMode);
gxShader* gx_CreateRadialGradient(const gxPoint& center, gxFixed radius, const uint32_t colors[],
                                  const gxFixed positions[], int32_t count, int tileMode);
gxShader* gx_CreateSweepGradient(gxFixed cx, gxFixed cy, const uint32_t colors[], const gxFixed positions[],
                                 int32_t count);

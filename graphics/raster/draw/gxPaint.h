// The paint: how something is drawn (colour, stroke geometry, text
// attributes, flags) and up to eight shared effect objects; with the text
// operations that live with it (glyph lookups by encoding, advance sums,
// measuring, font metrics, glyph caches, text outlines) and the fill
// outline of a path. A value; UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/draw/gxGlyph.h"
#include "graphics/raster/geometry/gxPaintEffects.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/shade/gxTransferMode.h"

class gxFlattenReader;
class gxMatrix;

enum gxPaintFlags : uint32_t {
  GX_PAINT_ANTI_ALIAS = 0x01,
  GX_PAINT_FILTER_BITMAP = 0x02,
  GX_PAINT_DITHER = 0x04,
  GX_PAINT_UNDERLINE = 0x08,
  GX_PAINT_STRIKE_THROUGH = 0x10,
  GX_PAINT_FAKE_BOLD = 0x20,
  GX_PAINT_LINEAR_TEXT = 0x40,
  GX_PAINT_SUBPIXEL_TEXT = 0x80,
  GX_PAINT_DELTA_KERNING = 0x100,
  GX_PAINT_ALL_FLAGS = 0x1ff,
};
enum gxTextAlign { GX_ALIGN_LEFT, GX_ALIGN_CENTER, GX_ALIGN_RIGHT };
enum gxStrokeCap { GX_CAP_BUTT, GX_CAP_ROUND, GX_CAP_SQUARE };
enum gxStrokeJoin { GX_JOIN_MITER, GX_JOIN_ROUND, GX_JOIN_BEVEL };
enum gxPaintStyle { GX_STYLE_FILL, GX_STYLE_STROKE, GX_STYLE_STROKE_AND_FILL };
enum gxTextEncoding { GX_TEXT_UTF8, GX_TEXT_UTF16, GX_TEXT_GLYPH_ID };

// A glyph lookup: decodes one character or glyph id at *text (never past
// `end`), advances *text past it and returns the glyph record.
typedef gxGlyph* (*gxGlyphProc)(gxGlyphCache* cache, const uint8_t** text, const uint8_t* end, gxFixed fx,
                                gxFixed fy);

// A stroker: the outline of `src` stroked with the given radius, miter
// limit, cap and join into `dst`; false when it cannot.
typedef bool (*gxStrokeProc)(const gxPath& src, gxPath* dst, gxFixed radius, gxFixed miterLimit, int cap, int join,
                             bool fillInside);

class gxPaint {
 public:
  gxPaint() = default;
  gxPaint(const gxPaint& other);
  gxPaint& operator=(const gxPaint& other);
  ~gxPaint();
  void Reset() { *this = gxPaint(); }

  // The fields, in their order.
  gxTypeface* typeface = nullptr;
  gxFixed textSize = 0xc0000;
  gxFixed textScaleX = 0x10000;
  gxFixed textSkewX = 0;
  gxPathEffect* pathEffect = nullptr;
  gxShader* shader = nullptr;
  gxTransferMode* transferMode = nullptr;
  gxMaskFilter* maskFilter = nullptr;
  gxColorFilter* colorFilter = nullptr;
  gxRasterizer* rasterizer = nullptr;
  gxDrawRepeater* drawRepeater = nullptr;
  uint32_t color = 0xff000000;
  gxFixed strokeWidth = 0;
  gxFixed miterLimit = 0x40000;
  uint32_t bits = 0;

  // Bit-field word.
  uint32_t Flags() const { return bits & GX_PAINT_ALL_FLAGS; }
  void SetFlags(uint32_t flags) { bits = (bits & ~uint32_t(GX_PAINT_ALL_FLAGS)) | (flags & GX_PAINT_ALL_FLAGS); }
  void SetAntiAlias(bool on) { SetFlags(on ? Flags() | GX_PAINT_ANTI_ALIAS : Flags() & ~uint32_t(GX_PAINT_ANTI_ALIAS)); }
  int TextAlign() const { return Field(9); }
  int StrokeCap() const { return Field(11); }
  int StrokeJoin() const { return Field(13); }
  int Style() const { return Field(15); }
  int TextEncoding() const { return Field(17); }
  void SetTextAlign(int v) { SetField(9, v); }
  void SetStrokeCap(int v) { SetField(11, v); }
  void SetStrokeJoin(int v) { SetField(13, v); }
  void SetStyle(int v) { SetField(15, v); }
  void SetTextEncoding(int v) { SetField(17, v); }

  void SetTypeface(gxTypeface* t);
  gxPathEffect* SetPathEffect(gxPathEffect* effect);
  gxShader* SetShader(gxShader* s);
  gxTransferMode* SetTransferMode(gxTransferMode* mode);
  gxMaskFilter* SetMaskFilter(gxMaskFilter* filter);
  void SetColorFilter(gxColorFilter* filter);
  gxRasterizer* SetRasterizer(gxRasterizer* r);
  void SetDrawRepeater(gxDrawRepeater* r);

  // Reads the flattened paint; values out of range keep the previous ones.
  void Unflatten(gxFlattenReader& reader);

  // The path to draw for `src` into `dst`: true to fill it, false to draw
  // it as a hairline. A stroke goes through the stroker (the geometry's
  // gx_StrokeOutline unless one is given); without one, or when it fails,
  // the stroke is drawn as a hairline of the path.
  bool BuildFillOutline(const gxPath& src, gxPath* dst) const;
  bool BuildFillOutline(const gxPath& src, gxPath* dst, gxStrokeProc stroker) const;
  // The fake-bold factor of a text size (1/24 up to 9.0, 1/32 above 36.0).
  static gxFixed FakeBoldScale(gxFixed textSize);

  gxGlyphProc ChooseGlyphMetricsProc(bool forward, bool needBounds) const;
  gxGlyphProc ChooseGlyphCacheProc() const;
  gxFixed SumAdvances(gxGlyphCache* cache, const void* text, uint32_t byteLength, int* glyphCount) const;
  gxFixed MeasureText(const void* text, uint32_t byteLength, gxFixed zoom);
  void GetFontMetrics(gxFixed out[5]);
  gxGlyphCache* AcquireGlyphCache(const gxMatrix* deviceMatrix) const;
  static void ReleaseGlyphCache(gxGlyphCache* cache);

 private:
  int Field(int shift) const { return int((bits >> shift) & 3); }
  void SetField(int shift, int v) { bits = (bits & ~(3u << shift)) | (uint32_t(v & 3) << shift); }
  void RefAll() const;
  void UnrefAll();
};

// Walks a text as glyph outlines with their x offsets.
class gxTextOutlineIter {
 public:
  gxTextOutlineIter(const void* text, uint32_t byteLength, const gxPaint& paint);
  ~gxTextOutlineIter();
  gxTextOutlineIter(const gxTextOutlineIter&) = delete;
  gxTextOutlineIter& operator=(const gxTextOutlineIter&) = delete;

  // The next glyph with a width: its outline and x offset; null at the end.
  const gxPath* Next(gxFixed* x);
  const gxPaint& Paint() const { return m_paint; }
  gxFixed Scale() const { return m_scale; }

 private:
  gxPaint m_paint;
  gxGlyphProc m_proc;
  gxGlyphCache* m_cache = nullptr;
  const uint8_t* m_text;
  const uint8_t* m_end;
  gxFixed m_scale = GX_FIXED_ONE;
  int64_t m_xOffset = 0;  // 16.16, wider than a gxFixed at large sizes
  gxFixed m_prevAdvance = 0;
  int m_prevRsbDelta = 0;
};

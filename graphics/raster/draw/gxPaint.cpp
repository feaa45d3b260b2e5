// The paint's fields and references, its flattened form, the fill outline,
// and the text operations over glyph caches.
#include "graphics/raster/draw/gxPaint.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "framework/fwText.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/geometry/gxStroke.h"

namespace {

// Manages a paint's shared objects, rebuilds a paint from flattened data, turns paths into
// fillable outlines and measures text. Measuring picks a glyph procedure from the encoding and
// flags, acquires a cache through the installed host, decodes the text unit by unit into glyph
// records, sums their advances and releases the cache. The outline iterator walks text the same
// way but yields glyph paths with their positions. While this pointer is null no cache is
// acquired: widths and font metrics come out 0 and the iterator yields nothing.
const gxGlyphCacheHost* g_cacheHost = nullptr;

constexpr uint32_t kReplacement = 0xfffd;

// ------------------------------------------------------------- decoding
// Each decoder reads one unit of text and never past `end`: a sequence cut
// by the end or malformed, and a lone or cut surrogate, give U+FFFD.

uint32_t NextUtf8(const uint8_t** text, const uint8_t* end) {
  const uint8_t* p = *text;
  uint32_t code = 0;
  // The position moves on by at least one byte even when no sequence length is reported, so loops
  // that run until the end of the text terminate.
  const int n = fw_Utf8Sequence(reinterpret_cast<const char*>(p), int(end - p), &code);
  *text = p + (n > 0 ? n : 1);
  return code == 0xFFFFFFFFu ? kReplacement : code;
}

// Copied bytewise because the text pointer need not be aligned for 16-bit access; the unit is read
// in the machine's byte order.
uint16_t Unit16(const uint8_t* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

uint32_t NextUtf16(const uint8_t** text, const uint8_t* end) {
  const uint8_t* p = *text;
  if (end - p < 2) {
    *text = end;
    return kReplacement;
  }
  const uint32_t u = Unit16(p);
  *text = p + 2;
  if ((u & 0xfc00) == 0xdc00) return kReplacement;  // a lone low surrogate
  if ((u & 0xfc00) != 0xd800) return u;
  if (end - *text < 2) {
    *text = end;
    return kReplacement;  // cut by the end
  }
  const uint32_t v = Unit16(*text);
  if ((v & 0xfc00) != 0xdc00) return kReplacement;  // the next unit is read on its own
  *text += 2;
  // Each half carries ten bits: 0xD83D followed by 0xDE00 gives (0x3D << 10) + 0x200 + 0x10000 =
  // 0x1F600.
  return ((u - 0xd800) << 10) + (v - 0xdc00) + 0x10000;
}

uint32_t NextGlyphId(const uint8_t** text, const uint8_t* end) {
  const uint8_t* p = *text;
  if (end - p < 2) {
    *text = end;
    return 0;  // a cut id: the missing glyph
  }
  *text = p + 2;
  return Unit16(p);
}

typedef uint32_t (*Decoder)(const uint8_t**, const uint8_t*);
const Decoder kDecoders[3] = {NextUtf8, NextUtf16, NextGlyphId};

template <int kEncoding>
gxGlyph* FullMetrics(gxGlyphCache* cache, const uint8_t** text, const uint8_t* end, gxFixed, gxFixed) {
  // The cache has a single scratch record, so the next call overwrites this glyph; a caller must
  // copy whatever it needs from it first, as SumAdvances does with the right-side delta.
  gxGlyph* g = cache->ScratchGlyph();
  g->image = nullptr;
  g->path = nullptr;
  g->code = kDecoders[kEncoding](text, end);
  cache->FillMetrics(g);
  ++cache->metricsLookups;
  return g;
}

template <int kEncoding>
gxGlyph* AdvanceOnly(gxGlyphCache* cache, const uint8_t** text, const uint8_t* end, gxFixed, gxFixed) {
  gxGlyph* g = cache->ScratchGlyph();
  g->image = nullptr;
  g->path = nullptr;
  g->code = kDecoders[kEncoding](text, end);
  // Marks the record as holding a valid advance and nothing else. ChooseGlyphMetricsProc therefore
  // avoids this procedure when bounds or hinting deltas are needed.
  g->metrics = -1;
  cache->FillAdvance(g);
  ++cache->advanceLookups;
  return g;
}

template <int kEncoding>
gxGlyph* SubPixel(gxGlyphCache* cache, const uint8_t** text, const uint8_t* end, gxFixed fx, gxFixed fy) {
  const uint32_t code = kDecoders[kEncoding](text, end);
  if (kEncoding == GX_TEXT_GLYPH_ID) return cache->LookupGlyphById(uint16_t(code), fx, fy);
  return cache->LookupGlyph(code, fx, fy);
}

const gxGlyphProc kMetricsProcs[3][2] = {
    {FullMetrics<0>, AdvanceOnly<0>}, {FullMetrics<1>, AdvanceOnly<1>}, {FullMetrics<2>, AdvanceOnly<2>}};
// The first three entries ignore the pen fraction and the last three look up by it, so
// ChooseGlyphCacheProc adds 3 to the encoding for sub-pixel text.
const gxGlyphProc kCacheProcs[6] = {FullMetrics<0>, FullMetrics<1>, FullMetrics<2>,
                                    SubPixel<0>,    SubPixel<1>,    SubPixel<2>};

// The kerning of two neighbours from their hinting deltas, in whole pixels.
inline int32_t DeltaKerning(int lsbCurrent, int rsbPrevious) {
  // Adding 32 and clearing the fraction rounds to the nearest pixel. A difference of 32 gives 64
  // << 10 = 0x10000, one pixel; 20 gives 0; -40 gives minus one pixel. The unsigned type keeps the
  // shift of a negative sum well defined.
  return int32_t((uint32_t(lsbCurrent - rsbPrevious + 32) << 10) & 0xffff0000u);
}

// Measures as a fill, and linear text at 64: restores the style and size
// when it goes (also when the measurement is abandoned).
class MeasureScope {
 public:
  explicit MeasureScope(gxPaint& paint) : m_paint(paint), m_style(paint.Style()), m_size(paint.textSize) {
    paint.SetStyle(GX_STYLE_FILL);
    if (paint.Flags() & GX_PAINT_LINEAR_TEXT) {
      // Sizes are 16.16, and 0x400000 is 64.0. A size of 12.0 gives the scale 0.1875, which brings
      // widths measured at 64 back to the real size.
      m_scale = m_size / 64;
      paint.textSize = 0x400000;
    }
  }
  ~MeasureScope() {
    if (m_style < 3) m_paint.SetStyle(m_style);
    if (m_size > 0) m_paint.textSize = m_size;
  }
  gxFixed Scale() const { return m_scale; }  // 0: not linear

 private:
  gxPaint& m_paint;
  int m_style;
  gxFixed m_size;
  gxFixed m_scale = 0;
};

}  // namespace

// The address is kept, not a copy, so the host record must outlive its use here.
void gx_SetGlyphCacheHost(const gxGlyphCacheHost* host) { g_cacheHost = host; }

// ------------------------------------------------------------ references

gxPaint::gxPaint(const gxPaint& other) {
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(gxPaint));
  RefAll();
}

gxPaint& gxPaint::operator=(const gxPaint& other) {
  other.RefAll();  // first, so that self-assignment keeps every object
  UnrefAll();
  // The bytes bring the other paint's pointers along, and RefAll has already counted them for this
  // paint. The old objects had to be released before, while their pointers were still here.
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(gxPaint));
  return *this;
}

gxPaint::~gxPaint() { UnrefAll(); }

// Must name the same pointers as UnrefAll. A counted field added to one and not the other would
// leak or be released too often, because copies are made bytewise.
void gxPaint::RefAll() const {
  gx_SafeRef(typeface);
  gx_SafeRef(pathEffect);
  gx_SafeRef(shader);
  gx_SafeRef(transferMode);
  gx_SafeRef(maskFilter);
  gx_SafeRef(colorFilter);
  gx_SafeRef(rasterizer);
  gx_SafeRef(drawRepeater);
}

void gxPaint::UnrefAll() {
  gx_SafeUnref(typeface);
  gx_SafeUnref(pathEffect);
  gx_SafeUnref(shader);
  gx_SafeUnref(transferMode);
  gx_SafeUnref(maskFilter);
  gx_SafeUnref(colorFilter);
  gx_SafeUnref(rasterizer);
  gx_SafeUnref(drawRepeater);
}

void gxPaint::SetTypeface(gxTypeface* t) { gx_RefAssign(typeface, t); }
gxPathEffect* gxPaint::SetPathEffect(gxPathEffect* e) {
  gx_RefAssign(pathEffect, e);
  return e;
}
gxShader* gxPaint::SetShader(gxShader* s) {
  gx_RefAssign(shader, s);
  return s;
}
gxTransferMode* gxPaint::SetTransferMode(gxTransferMode* m) {
  gx_RefAssign(transferMode, m);
  return m;
}
gxMaskFilter* gxPaint::SetMaskFilter(gxMaskFilter* f) {
  gx_RefAssign(maskFilter, f);
  return f;
}
void gxPaint::SetColorFilter(gxColorFilter* f) { gx_RefAssign(colorFilter, f); }
gxRasterizer* gxPaint::SetRasterizer(gxRasterizer* r) {
  gx_RefAssign(rasterizer, r);
  return r;
}
void gxPaint::SetDrawRepeater(gxDrawRepeater* r) { gx_RefAssign(drawRepeater, r); }

// ------------------------------------------------------------ flattening

namespace {

// Stores a rebuilt object of the slot's type (another type counts as none).
template <class T>
void Take(T*& slot, gxStorableObject* object) {
  // The slot takes over the reader's reference without adding one. A null object or one of another
  // type leaves the slot empty, and its previous object is released either way.
  T* typed = dynamic_cast<T*>(object);
  if (!typed) gx_SafeUnref(object);
  gx_SafeUnref(slot);
  slot = typed;
}

}  // namespace

void gxPaint::Unflatten(gxFlattenReader& reader) {
  // The order of the reads is the stored format. A value outside its range is still read, so that
  // the following ones stay in step, and the field then keeps what it had.
  SetTypeface(dynamic_cast<gxTypeface*>(reader.TypefaceAt(reader.ReadU32())));
  const int32_t size = reader.ReadS32();
  if (size > 0) textSize = size;
  textScaleX = reader.ReadS32();
  textSkewX = reader.ReadS32();
  Take(pathEffect, reader.ReadStoredObject());
  Take(shader, reader.ReadStoredObject());
  Take(transferMode, reader.ReadStoredObject());
  Take(maskFilter, reader.ReadStoredObject());
  Take(colorFilter, reader.ReadStoredObject());
  Take(rasterizer, reader.ReadStoredObject());
  Take(drawRepeater, reader.ReadStoredObject());
  color = reader.ReadU32();
  const int32_t width = reader.ReadS32();
  if (width >= 0) strokeWidth = width;
  const int32_t miter = reader.ReadS32();
  if (miter >= 0) miterLimit = miter;
  SetFlags(reader.ReadU32() & 0xffff);
  const int shifts[5] = {9, 11, 13, 15, 17};
  for (int shift : shifts) {
    const uint32_t v = reader.ReadU32() & 0xff;
    // Each of these fields is two bits wide by its spacing but has three valid values, so a 3 is
    // dropped as well as anything larger.
    if (v < 3) SetField(shift, int(v));
  }
}

// ------------------------------------------------------------ fill path

gxFixed gxPaint::FakeBoldScale(gxFixed size) {
  if (size <= 0x90000) return 2730;
  if (size > 0x240000) return 2048;
  // Between 9.0 and 36.0 the factor falls linearly from 2730 (about 1/24) to 2048 (1/32). A size
  // of 22.5 gives t = 0.5 and 2730 - 341 = 2389. The shift needs 64 bits.
  const gxFixed t = gxFixed((int64_t(size - 0x90000) << 16) / (0x240000 - 0x90000));
  return 2730 + gx_FixedMul(2048 - 2730, t);
}

bool gxPaint::BuildFillOutline(const gxPath& src, gxPath* dst) const {
  return BuildFillOutline(src, dst, gx_StrokeOutline);
}

bool gxPaint::BuildFillOutline(const gxPath& src, gxPath* dst, gxStrokeProc stroker) const {
  const int style = Style();
  gxFixed width = strokeWidth;
  // From here on a negative width means fill, 0 a hairline and a positive one a stroke to be
  // outlined.
  if (style == GX_STYLE_FILL || (style == GX_STYLE_STROKE_AND_FILL && width == 0)) width = -1;
  const gxPath* current = &src;
  gxPath effected, stroked;
  if (pathEffect) {
    // The effect is shown a fill and may set a width of its own. If it leaves the width negative,
    // the paint's stroke width comes back below, except for 0, which stays a plain fill.
    if (style == GX_STYLE_STROKE_AND_FILL) width = -1;
    if (pathEffect->Filter(&effected, src, &width)) current = &effected;
    if (style == GX_STYLE_STROKE_AND_FILL && width < 0) width = strokeWidth == 0 ? -1 : strokeWidth;
  }
  const int verbs = current->VerbCount();
  // An empty path or a lone move has nothing to stroke; it is passed on unchanged and the result
  // is still true.
  if (width > 0 && (verbs > 1 || (verbs == 1 && current->Verbs()[0] != GX_VERB_MOVE))) {
    if (stroker && stroker(*current, &stroked, width / 2, miterLimit, StrokeCap(), StrokeJoin(),
                           style == GX_STYLE_STROKE_AND_FILL)) {
      current = &stroked;
    } else {
      width = 0;  // no stroker: the outline is drawn as a hairline
    }
  }
  // The result was built in local paths, so dst may be src itself; the copy is skipped just when
  // nothing changed.
  if (!(current == &src && dst == &src)) dst->Assign(*current);
  // True means that dst is to be filled, false that it is to be drawn as a hairline.
  return width != 0;
}

// ------------------------------------------------------------------ text

gxGlyphProc gxPaint::ChooseGlyphMetricsProc(bool, bool needBounds) const {
  const int encoding = TextEncoding() < 3 ? TextEncoding() : 0;
  // Kerning reads the hinting deltas, which an advance-only record does not supply, so it forces
  // full metrics even without bounds.
  const bool advanceOnly = !needBounds && !(Flags() & GX_PAINT_DELTA_KERNING);
  return kMetricsProcs[encoding][advanceOnly ? 1 : 0];
}

gxGlyphProc gxPaint::ChooseGlyphCacheProc() const {
  const int encoding = TextEncoding() < 3 ? TextEncoding() : 0;
  return kCacheProcs[encoding + ((Flags() & GX_PAINT_SUBPIXEL_TEXT) ? 3 : 0)];
}

gxFixed gxPaint::SumAdvances(gxGlyphCache* cache, const void* text, uint32_t byteLength, int* glyphCount) const {
  if (glyphCount) *glyphCount = 0;
  if (byteLength == 0 || !cache || !text) return 0;
  const gxGlyphProc proc = ChooseGlyphMetricsProc(true, false);
  const uint8_t* p = static_cast<const uint8_t*>(text);
  const uint8_t* end = p + byteLength;
  const gxGlyph* g = proc(cache, &p, end, 0, 0);
  // Summed unsigned so that a very long text wraps instead of overflowing a signed value. The
  // first glyph stands outside the loop because it has no left neighbour to kern with.
  uint32_t sum = uint32_t(g->advanceX);
  int count = 1;
  const bool kerning = (Flags() & GX_PAINT_DELTA_KERNING) != 0;
  int previousRsb = g->rsbDelta;
  while (p < end) {
    g = proc(cache, &p, end, 0, 0);
    sum += uint32_t(g->advanceX);
    if (kerning) sum += uint32_t(DeltaKerning(g->lsbDelta, previousRsb));
    previousRsb = g->rsbDelta;
    ++count;
  }
  if (glyphCount) *glyphCount = count;
  return gxFixed(sum);
}

gxGlyphCache* gxPaint::AcquireGlyphCache(const gxMatrix* deviceMatrix) const {
  return g_cacheHost && g_cacheHost->acquire ? g_cacheHost->acquire(*this, deviceMatrix) : nullptr;
}

void gxPaint::ReleaseGlyphCache(gxGlyphCache* cache) {
  if (cache && g_cacheHost && g_cacheHost->release) g_cacheHost->release(cache);
}

gxFixed gxPaint::MeasureText(const void* text, uint32_t byteLength, gxFixed zoom) {
  // Must come before the cache is acquired, since the cache is chosen from the paint's current
  // settings. With linear text of size 12, advances adding up to 320.0 at size 64 become 320 *
  // 0.1875 = 60.0.
  MeasureScope scope(*this);
  gxMatrix zoomMatrix;
  if (zoom) zoomMatrix.SetScale(zoom, zoom);
  gxGlyphCache* cache = AcquireGlyphCache(zoom ? &zoomMatrix : nullptr);
  gxFixed width = 0;
  if (cache && byteLength) {
    width = SumAdvances(cache, text, byteLength, nullptr);
    if (scope.Scale()) width = gx_FixedMul(width, scope.Scale());
  }
  ReleaseGlyphCache(cache);
  return width;
}

void gxPaint::GetFontMetrics(gxFixed out[5]) {
  MeasureScope scope(*this);
  // Cleared first so that the caller gets zeros when no cache can be had.
  for (int i = 0; i < 5; ++i) out[i] = 0;
  gxGlyphCache* cache = AcquireGlyphCache(nullptr);
  if (!cache) return;
  cache->GetFontMetrics(out);
  if (scope.Scale())
    for (int i = 0; i < 5; ++i) out[i] = gx_FixedMul(out[i], scope.Scale());
  ReleaseGlyphCache(cache);
}

// ------------------------------------------------------- text outlines

namespace {

// The 16.16 product in 64 bits (gx_FixedMul's rounding, without its wrap).
int64_t WideFixedMul(int64_t a, int64_t b) {
  const uint64_t m = (uint64_t(a < 0 ? -a : a) * uint64_t(b < 0 ? -b : b)) >> 16;
  return (a < 0) != (b < 0) ? -int64_t(m) : int64_t(m);
}

}  // namespace

gxTextOutlineIter::gxTextOutlineIter(const void* text, uint32_t byteLength, const gxPaint& paint)
    : m_paint(paint),
      m_text(static_cast<const uint8_t*>(text)),
      m_end(static_cast<const uint8_t*>(text) + (text ? byteLength : 0)) {
  // Bounds are requested because Next tests the glyph's width and kerns by its deltas.
  m_proc = m_paint.ChooseGlyphMetricsProc(true, true);
  m_paint.SetFlags(m_paint.Flags() | GX_PAINT_LINEAR_TEXT);
  m_paint.SetMaskFilter(nullptr);
  // An effect or a real stroke depends on the true size, so such text keeps its size. Other text
  // is taken at 64 and scaled: size 32 gives a scale of 0.5.
  const bool keep = m_paint.pathEffect || (m_paint.strokeWidth > 0 && m_paint.Style() != GX_STYLE_FILL);
  if (!keep) {
    m_paint.textSize = 0x400000;
    m_scale = paint.textSize / 64;
    m_paint.SetStyle(GX_STYLE_FILL);
    m_paint.SetPathEffect(nullptr);
  }
  m_cache = m_paint.AcquireGlyphCache(nullptr);
  if (keep) {
    // The cache was acquired with the effect and stroke still set; the paint left for later use
    // carries neither.
    m_paint.SetStyle(GX_STYLE_FILL);
    m_paint.SetPathEffect(nullptr);
  } else {
    m_paint.SetStyle(paint.Style());
    m_paint.SetPathEffect(paint.pathEffect);
  }
  m_paint.SetMaskFilter(paint.maskFilter);
  if (paint.TextAlign() != GX_ALIGN_LEFT && m_cache) {
    // The alignment shift uses the scaled width: advances of 200.0 at scale 0.5 make w 100.0, so
    // right-aligned text starts at -100 and centred text at -50.
    const int64_t w = WideFixedMul(m_paint.SumAdvances(m_cache, text, byteLength, nullptr), m_scale);
    m_xOffset = paint.TextAlign() == GX_ALIGN_RIGHT ? -w : -(w >> 1);
  }
}

gxTextOutlineIter::~gxTextOutlineIter() { gxPaint::ReleaseGlyphCache(m_cache); }

const gxPath* gxTextOutlineIter::Next(gxFixed* x) {
  if (!m_cache) return nullptr;
  while (m_text < m_end) {
    gxGlyph* g = m_proc(m_cache, &m_text, m_end, 0, 0);
    const int d = g->lsbDelta - m_prevRsbDelta;
    m_prevRsbDelta = g->rsbDelta;
    // The previous glyph's advance is added on reaching the next one, which makes the offset this
    // glyph's own origin. Kerning is rounded to whole pixels at the cache's size before scaling.
    m_xOffset += WideFixedMul(m_scale, int64_t(m_prevAdvance) + int64_t((d + 32) >> 6) * GX_FIXED_ONE);
    // Recorded before the width test, so a blank glyph such as a space yields no path but still
    // moves the following ones.
    m_prevAdvance = g->advanceX;
    // At large sizes the offsets run past 16.16: such glyphs have no place.
    if (g->width != 0 && m_xOffset >= INT32_MIN && m_xOffset <= INT32_MAX) {
      if (x) *x = gxFixed(m_xOffset);
      return m_cache->GetGlyphPath(g);
    }
  }
  return nullptr;
}

// Scaler contexts: the base applies the descriptor's effects around the
// plain glyphs that the FreeType scaler gets from the glyph store.
#include "graphics/fonts/gxScalerContext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstring>
#include <new>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPaintEffects.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"
#include "graphics/raster/geometry/gxStroke.h"

namespace {

// Turns a descriptor's scaler record into glyph metrics, images and outlines in two layers. The
// base class gets plain glyphs from the FreeType scaler and applies frame, path effect, rasterizer
// and mask filter around them. GetMetrics has to run first, since it fixes the box and mask format
// by which the image is allocated and GetImage then fills it. The FreeType scaler draws on one
// shared glyph store, whose selected size and loaded glyph change with every user, so its glyph
// methods select their own size again before they ask for anything.
template <class T>
T* Typed(gxStorableObject* object) {
  T* typed = dynamic_cast<T*>(object);
  if (!typed) gx_SafeUnref(object);
  return typed;
}

// Round 26.6 values outward to whole pixels, for negative values too: -70 gives -128 with Floor64
// and -64 with Ceil64.
int32_t Floor64(FT_Pos v) { return int32_t(v & ~FT_Pos(63)); }
int32_t Ceil64(FT_Pos v) { return int32_t((v + 63) & ~FT_Pos(63)); }

// A blitter built in stack storage (or on the heap), gone with the scope.
class BlitterScope {
 public:
  BlitterScope(const gxRasterBitmap& target, gxPaint& paint) {
    // The paths drawn through this blitter are already in device space, so it gets an identity
    // matrix.
    gxMatrix identity;
    m_blitter = gxBlitter::Choose(target, identity, paint, m_storage.bytes, sizeof m_storage.bytes);
  }
  ~BlitterScope() {
    if (!m_blitter) return;
    // A blitter that sits in the stack storage may only be destroyed in place; deleting it would
    // hand stack memory to the heap. Any other address came from the heap.
    if (static_cast<void*>(m_blitter) == static_cast<void*>(m_storage.bytes))
      m_blitter->~gxBlitter();
    else
      delete m_blitter;
  }
  // A copy would destroy the same blitter twice, or point into the storage of another scope.
  BlitterScope(const BlitterScope&) = delete;
  BlitterScope& operator=(const BlitterScope&) = delete;
  gxBlitter* Get() const { return m_blitter; }

 private:
  gxBlitterStorage m_storage;
  gxBlitter* m_blitter = nullptr;
};

// Copies `rows` rows of `width` bytes from a pitch to the glyph's row bytes.
void CopyRows(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcPitch, uint32_t width,
              uint32_t rows) {
  // With equal pitches one copy takes all rows, padding included; otherwise each row copies only
  // its visible bytes and leaves the padding of the target alone.
  if (srcPitch == dstRowBytes) {
    std::memcpy(dst, src, size_t(dstRowBytes) * rows);
    return;
  }
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * dstRowBytes, src + size_t(y) * srcPitch, width);
}

// Grey coverage as one bit per pixel (set from half coverage), most
// significant bit first.
void PackRows(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcPitch, uint32_t width,
              uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* d = dst + size_t(y) * dstRowBytes;
    std::memset(d, 0, dstRowBytes);
    const uint8_t* s = src + size_t(y) * srcPitch;
    // The pixel at x = 10 with coverage 0x80 or more sets bit 0x20 of the second byte: 10 >> 3 is
    // 1 and 0x80 >> 2 is 0x20.
    for (uint32_t x = 0; x < width; ++x)
      if (s[x] >= 0x80) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
}

// The store's bitmap into the glyph's image in the glyph's format, clipped
// to the glyph's size.
void CopyBitmap(gxGlyph* g, const gxGlyphBitmap& b, const uint8_t* pixels) {
  if (!g->image || !pixels) return;
  // The image was sized from the glyph record, not from this bitmap, so the smaller of each
  // dimension keeps the copy inside both.
  const uint32_t width = b.width < g->width ? b.width : g->width;
  const uint32_t rows = b.rows < g->height ? b.rows : g->height;
  // Taken from the full glyph width, even when fewer columns are copied, because that is how the
  // image is laid out.
  const uint32_t rowBytes = gx_GlyphRowBytes(g->width, g->maskFormat);
  uint8_t* dst = static_cast<uint8_t*>(g->image);
  if (g->maskFormat == GX_GLYPH_BW)
    PackRows(dst, rowBytes, pixels, b.pitch, width, rows);
  else
    CopyRows(dst, rowBytes, pixels, b.pitch, width, rows);
}

// FT_Outline_Decompose into a path: 26.6 to 16.16 with y downward.
struct Decomposer {
  gxPath* path;
  // One pixel is 64 in 26.6 and 64 << 10 is 65536, one in 16.16. The shift is done unsigned so
  // that negative coordinates are not shifted as signed values.
  static gxFixed X(const FT_Vector* v) { return gxFixed(uint32_t(v->x) << 10); }
  static gxFixed Y(const FT_Vector* v) { return gxFixed(0u - (uint32_t(v->y) << 10)); }
  // FreeType's contours are closed implicitly and the decomposition has no callback for their end.
  // So the contour before is closed at each move, and BuildGlyphOutline closes the last one. A
  // path that is empty or ends in a bare move gets no close.
  static void CloseOpen(gxPath* p) {
    const int n = p->VerbCount();
    if (n == 0) return;
    const uint8_t last = p->Verbs()[n - 1];
    if (last == GX_VERB_LINE || last == GX_VERB_QUAD || last == GX_VERB_CUBIC) p->Close();
  }
  static int Move(const FT_Vector* to, void* user) {
    gxPath* p = static_cast<Decomposer*>(user)->path;
    CloseOpen(p);
    // A path that cannot grow returns nonzero, which makes FT_Outline_Decompose stop and report
    // the error to BuildGlyphOutline.
    return p->MoveTo(X(to), Y(to)) ? 0 : 1;
  }
  static int Line(const FT_Vector* to, void* user) {
    return static_cast<Decomposer*>(user)->path->LineTo(X(to), Y(to)) ? 0 : 1;
  }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    return static_cast<Decomposer*>(user)->path->QuadTo(X(c), Y(c), X(to), Y(to)) ? 0 : 1;
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    return static_cast<Decomposer*>(user)->path->CubicTo(X(c1), Y(c1), X(c2), Y(c2), X(to), Y(to)) ? 0 : 1;
  }
};

}  // namespace

// ------------------------------------------------------------------ base

gxGlyphScaler::gxGlyphScaler(const gxDescriptor* descriptor) {
  uint32_t length = 0;
  const uint8_t* rec = descriptor ? descriptor->FindEntry(gxDescriptor::kScalerTag, &length) : nullptr;
  // A missing or short record is not read; m_rec then keeps its initial values.
  if (rec && length >= gxGlyphScalerRec::kBytes) m_rec = gxGlyphScalerRec::Load(rec);
  if (!descriptor) return;
  // Each entry yields an object whose reference this scaler keeps until its destructor. An object
  // of the wrong class is released by Typed and leaves the member null, which means no such
  // effect.
  m_pathEffect = Typed<gxPathEffect>(GetEffectEntry(descriptor, gxDescriptor::kPathEffectTag));
  m_maskFilter = Typed<gxMaskFilter>(GetEffectEntry(descriptor, gxDescriptor::kMaskFilterTag));
  m_rasterizer = Typed<gxRasterizer>(GetEffectEntry(descriptor, gxDescriptor::kRasterizerTag));
}

gxGlyphScaler::~gxGlyphScaler() {
  gx_SafeUnref(m_pathEffect);
  gx_SafeUnref(m_maskFilter);
  gx_SafeUnref(m_rasterizer);
  // The scaler owns whatever is linked here, so deleting the first one deletes the chain.
  delete m_next;
}

// Rebuilds an effect object from its flattened bytes in the descriptor. The caller takes over the
// reference; a tag without an entry gives null.
gxStorableObject* gxGlyphScaler::GetEffectEntry(const gxDescriptor* descriptor, uint32_t tag) {
  uint32_t length = 0;
  const uint8_t* data = descriptor ? descriptor->FindEntry(tag, &length) : nullptr;
  if (!data) return nullptr;
  gxFlattenReader reader(data, length);
  return reader.ReadStoredObject();
}

void gxGlyphScaler::GetMatrix(gxMatrix* out) const {
  // Reset clears the translation, as the record supplies only the four linear terms. The text size
  // is not part of this matrix.
  out->Reset();
  out->Set(gxMatrix::kScaleX, m_rec.matrixScaleX);
  out->Set(gxMatrix::kSkewX, m_rec.matrixSkewX);
  out->Set(gxMatrix::kSkewY, m_rec.matrixSkewY);
  out->Set(gxMatrix::kScaleY, m_rec.matrixScaleY);
}

// Describes the glyph's box and image as a mask without copying pixels: left -1 and width 10 give
// bounds from -1 to 9. The mask borrows the image, which may be null when only the bounds matter.
void gxGlyphScaler::GlyphToMask(const gxGlyph& g, gxMask* mask) {
  mask->image = static_cast<uint8_t*>(g.image);
  mask->bounds = {g.left, g.top, int32_t(g.left) + g.width, int32_t(g.top) + g.height};
  mask->rowBytes = uint16_t(gx_GlyphRowBytes(g.width, g.maskFormat));
  mask->format = g.maskFormat;
}

// Works from the inside out: the plain box, then the box of the framed or rasterized outline, then
// the mask filter's box. Each stage starts from the result of the one before, so the order cannot
// change.
void gxGlyphScaler::GetMetrics(gxGlyph* g) {
  ComputeGlyphMetrics(g);
  if (!(m_rec.flags & gxGlyphScalerRec::kDeltaKerning)) g->rsbDelta = g->lsbDelta = 0;
  if (g->width != 0 && g->height != 0 &&
      (m_rec.frameWidth >= GX_FIXED_ONE || m_pathEffect || m_rasterizer)) {
    gxPath local, device;
    gxMatrix matrix;
    GetPath(g, &local, &device, &matrix);
    if (m_rasterizer) {
      gxMask mask = {};
      // Only bounds are asked for, as no image exists yet. On failure the box is emptied, while
      // the advance already found stays valid.
      if (!m_rasterizer->Rasterize(local, matrix, nullptr, &mask, gxRasterizer::kBoundsOnly)) {
        g->width = g->height = 0;
        g->top = g->left = 0;
        g->maskFormat = 0;
        return;
      }
      g->width = uint16_t(mask.bounds.right - mask.bounds.left);
      g->height = uint16_t(mask.bounds.bottom - mask.bounds.top);
      g->left = int16_t(mask.bounds.left);
      g->top = int16_t(mask.bounds.top);
    } else {
      gxRect r;
      device.ComputeBounds(&r);
      // Left and top round down and right and bottom round up, so partly covered pixels stay
      // inside: 1.25 to 4.5 becomes 1 to 5, a width of 4. The 64-bit sum keeps a large edge from
      // overflowing.
      const int32_t left = r.left >> 16, top = r.top >> 16;
      const int32_t right = int32_t((int64_t(r.right) + 0xffff) >> 16), bottom = int32_t((int64_t(r.bottom) + 0xffff) >> 16);
      g->left = int16_t(left);
      g->top = int16_t(top);
      g->width = uint16_t(right - left);
      g->height = uint16_t(bottom - top);
    }
  }
  // Set before the filter step because GlyphToMask derives the row bytes and format from it.
  g->maskFormat = m_rec.maskFormat;
  if (m_maskFilter && g->width != 0 && g->height != 0) {
    gxMask src;
    GlyphToMask(*g, &src);
    // The record may still point at an image; the filter is to work out bounds and format only. If
    // it declines, the unfiltered box stands.
    src.image = nullptr;
    gxMask dst = {};
    gxMatrix matrix;
    GetMatrix(&matrix);
    if (m_maskFilter->ProcessMask(&dst, src, matrix, nullptr)) {
      g->left = int16_t(dst.bounds.left);
      g->top = int16_t(dst.bounds.top);
      g->width = uint16_t(dst.bounds.right - dst.bounds.left);
      g->height = uint16_t(dst.bounds.bottom - dst.bounds.top);
      g->maskFormat = dst.format;
    }
  }
  // One zero dimension empties the whole box, so callers such as the glyph cache can test the
  // width alone.
  if (g->width == 0 || g->height == 0) {
    g->width = g->height = 0;
    g->top = g->left = 0;
    g->maskFormat = 0;
  }
}

// Gives the outline in local space, in device space, or both, with the matrix between them; each
// output may be null. Frame width and path effects are measured in local units, while the outline
// arrives already scaled, so it is taken back through the inverse matrix, changed, and transformed
// forward again. Without them the outline is used as it is, both spaces are the same and the
// matrix is identity.
void gxGlyphScaler::GetPath(gxGlyph* g, gxPath* local, gxPath* device, gxMatrix* matrix) {
  gxPath work;
  BuildGlyphOutline(g, &work);
  if (m_rec.frameWidth > 0 || m_pathEffect) {
    gxMatrix m, inverse;
    GetMatrix(&m);
    if (m.Invert(&inverse)) work.Transform(inverse);
    gxFixed width = m_rec.frameWidth;
    if (m_pathEffect) {
      gxPath effected;
      // The width is passed by address, so the effect can change it and thereby decide whether the
      // stroke below takes place.
      if (m_pathEffect->Filter(&effected, work, &width)) work.Swap(effected);
    }
    if (width > 0) {
      const gxStrokeParams params = {width, m_rec.miterLimit, GX_CAP_BUTT, m_rec.strokeJoin,
                                     uint8_t(m_rec.flags & gxGlyphScalerRec::kFrameAndFill)};
      gxPath stroked;
      gxStroke::StrokePath(params, work, &stroked);
      work.Swap(stroked);
    }
    if (matrix) *matrix = m;
    // The device path has to be made before the swap, which gives the contents of the work path
    // away.
    if (device) work.Transform(m, device);
    if (local) local->Swap(work);
  } else {
    if (matrix) matrix->Reset();
    if (local) local->Assign(work);
    if (device) device->Swap(work);
  }
  gxRect r;
  if (local && local->BoundsStale()) local->ComputeBounds(&r);
  if (device && device->BoundsStale()) device->ComputeBounds(&r);
}

void gxGlyphScaler::GetImage(gxGlyph* g) {
  // Without an image buffer there is nothing to draw into; the caller allocates it from the
  // metrics.
  if (!g->image) return;
  if (m_maskFilter) {
    // The unfiltered glyph in a buffer of its own, then filtered into the
    // glyph's image (clipped to the glyph's bounds).
    gxGlyph plain = *g;
    gxMaskFilter* filter = m_maskFilter;
    // Clearing the member makes the two nested calls below take the unfiltered route; with it set,
    // GetImage would call itself without end. It has to be put back before any return.
    m_maskFilter = nullptr;
    plain.image = nullptr;
    // The copy gets the unfiltered box, while the caller's record keeps the filtered one its image
    // was allocated for.
    GetMetrics(&plain);
    const size_t bytes = size_t(gx_GlyphRowBytes(plain.width, plain.maskFormat)) * plain.height *
                         (plain.maskFormat == GX_GLYPH_LIT ? 3 : 1);
    uint8_t* buffer = bytes ? static_cast<uint8_t*>(gx_Alloc(bytes)) : nullptr;
    if (buffer) {
      std::memset(buffer, 0, bytes);
      plain.image = buffer;
      GetImage(&plain);
    }
    m_maskFilter = filter;
    // Tested only after the filter is back in place. An unfiltered glyph with no pixels ends here
    // too and leaves the image untouched.
    if (!buffer) return;
    gxMask src, dst = {};
    GlyphToMask(plain, &src);
    gxMatrix matrix;
    GetMatrix(&matrix);
    if (filter->ProcessMask(&dst, src, matrix, nullptr) && dst.image) {
      gxMask out;
      GlyphToMask(*g, &out);
      // Only the overlap of the two boxes is copied: with columns 0 to 10 in the glyph and 2 to 12
      // in the filtered mask, columns 2 to 10 are written.
      const int32_t left = out.bounds.left > dst.bounds.left ? out.bounds.left : dst.bounds.left;
      const int32_t right = out.bounds.right < dst.bounds.right ? out.bounds.right : dst.bounds.right;
      const int32_t top = out.bounds.top > dst.bounds.top ? out.bounds.top : dst.bounds.top;
      const int32_t bottom = out.bounds.bottom < dst.bounds.bottom ? out.bounds.bottom : dst.bounds.bottom;
      // Three planes are copied only when both sides have them; otherwise just the first.
      const int planes = dst.format == gxMask::kLit && out.format == gxMask::kLit ? 3 : 1;
      // The copy moves whole bytes per pixel, so one-bit masks, with eight pixels to a byte, are
      // left out.
      if (left < right && top < bottom && out.format != gxMask::kBW && dst.format != gxMask::kBW) {
        for (int p = 0; p < planes; ++p)
          for (int32_t y = top; y < bottom; ++y)
            std::memcpy(out.image + out.PlaneBytes() * p + size_t(y - out.bounds.top) * out.rowBytes +
                            (left - out.bounds.left),
                        dst.image + dst.PlaneBytes() * p + size_t(y - dst.bounds.top) * dst.rowBytes +
                            (left - dst.bounds.left),
                        size_t(right - left));
      }
      // The filter's result is released here even when nothing overlapped, and by its own function
      // rather than with the scratch buffer.
      gx_FreeMaskImage(dst.image);
    }
    gx_Free(buffer);
    return;
  }
  // With no effect on the outline, the glyph store's finished bitmap can be copied instead of
  // drawing the path.
  if (m_rec.frameWidth <= 0 && !m_pathEffect && !m_rasterizer) {
    RenderGlyphImage(g);
    return;
  }
  gxPath local, device;
  gxMatrix matrix;
  GetPath(g, &local, &device, &matrix);
  gxMask mask;
  GlyphToMask(*g, &mask);
  if (m_rasterizer) {
    std::memset(mask.image, 0, mask.PlaneBytes() * (mask.format == gxMask::kLit ? 3 : 1));
    // The bounds in the mask come from GetMetrics, so the rasterizer is asked for pixels only.
    m_rasterizer->Rasterize(local, matrix, nullptr, &mask, gxRasterizer::kImageOnly);
    return;
  }
  // The device path drawn over the image, moved to its top-left corner.
  gxRasterBitmap bitmap;
  bitmap.SetConfig(mask.format == gxMask::kA8 ? GX_CONFIG_A8 : GX_CONFIG_A1, g->width, g->height, mask.rowBytes);
  bitmap.SetPixels(g->image);
  gxMatrix move;
  // The image starts at its own 0,0, so a glyph with left -2 is moved right by 2 pixels.
  move.SetTranslate(gxFixed(uint32_t(-int32_t(g->left)) << 16), gxFixed(uint32_t(-int32_t(g->top)) << 16));
  device.Transform(move);
  gxPaint paint;
  paint.SetAntiAlias(mask.format == gxMask::kA8);
  BlitterScope blitter(bitmap, paint);
  if (!blitter.Get()) return;
  gxRasterRegion clip;
  // Keeps parts of the outline that lie outside the measured box from being written past the
  // image.
  clip.SetRectLTRB(0, 0, g->width, g->height);
  if (mask.format == gxMask::kA8)
    gx_FillAntiPath(device, clip, blitter.Get());
  else
    gx_RasterizePath(device, clip, blitter.Get());
}

// ------------------------------------------------------------- FreeType

gxFreeTypeScaler* gxFreeTypeScaler::Create(const gxDescriptor* descriptor) {
  uint32_t length = 0;
  // The full record length is demanded here, so the constructor's arithmetic never runs on a
  // record that was not loaded.
  if (!descriptor || !descriptor->FindEntry(gxDescriptor::kScalerTag, &length) || length < gxGlyphScalerRec::kBytes)
    return nullptr;
  return new (std::nothrow) gxFreeTypeScaler(descriptor);
}

gxFreeTypeScaler::gxFreeTypeScaler(const gxDescriptor* descriptor) : gxGlyphScaler(descriptor) {
  for (AdvanceMemo& memo : m_advances) memo = {kNoCharacter, 0};
  const gxFixed xx = m_rec.matrixScaleX, xy = m_rec.matrixSkewX, yx = m_rec.matrixSkewY, yy = m_rec.matrixScaleY;
  float scale = 1.0f;
  // A uniform scale of at least one without skew goes into the pixel size and needs no matrix:
  // 20-pixel text at scale 1.5 is selected at 30. Anything else, such as scale 0.5, keeps the
  // pixel size at 20 and leaves the rest to the matrix.
  if (xx != yy || xx < GX_FIXED_ONE || xy != 0 || yx != 0) {
    m_matrix[0] = xx;
    // FreeType's y axis points up and the record's points down, which flips the sign of both skew
    // terms.
    m_matrix[1] = int32_t(0u - uint32_t(xy));
    m_matrix[2] = int32_t(0u - uint32_t(yx));
    m_matrix[3] = yy;
    m_usesMatrix = 1;
  } else {
    scale = float(xx) / 65536.0f;
  }
  // The text size is rounded first and the scaled result cut off: 12.5 becomes 13, and 13 at scale
  // 1.25 is 16.25, so 16.
  const int32_t whole = int32_t((int64_t(m_rec.textSize) + 0x8000) >> 16);
  m_pixelSize = int32_t(float(whole) * scale);
  // In 26.6 and at least one pixel, so FreeType is never asked for a zero size. Select still
  // refuses a pixel size below 1.
  m_requested = m_pixelSize * 64 > 64 ? m_pixelSize * 64 : 64;

  m_store = static_cast<gxGlyphStore*>(gx_GetSharedState(GX_SHARED_GLYPH_STORE));
  m_manager = static_cast<gxFontManager*>(gx_GetSharedState(GX_SHARED_FONT_MANAGER));
  // Both shared objects are needed; with either missing, both pointers are cleared and Select
  // fails, so glyphs come out empty instead of crashing.
  if (!m_store || !m_manager) {
    m_store = nullptr;
    m_manager = nullptr;
    return;
  }
  for (gxFontFace* f = m_manager->Faces(); f; f = f->next)
    if (f->fontId == m_rec.fontId) {
      m_face = f;
      ++f->refCount;
      break;
    }
  if (!m_face || !m_face->face || !m_face->size) return;
  // FT_Request_Size changes the face's active size object, so this one has to be activated first.
  if (FT_Activate_Size(m_face->size) == 0) {
    FT_Size_RequestRec request;
    std::memset(&request, 0, sizeof request);
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = m_requested;
    request.height = m_requested;
    // At 72 dots per inch a point is a pixel, so the 26.6 request is the pixel size itself.
    request.horiResolution = 72;
    request.vertResolution = 72;
    FT_Request_Size(m_face->face, &request);
  }
  // The store keeps track of the size it last set on the face: tell it.
  m_store->SelectSize(m_face, uint32_t(m_pixelSize), m_face->style, m_matrix);
}

gxFreeTypeScaler::~gxFreeTypeScaler() = default;

// Called before each use of the store, because another scaler may have selected its own face or
// size since. False means the store must not be asked.
bool gxFreeTypeScaler::Select() {
  if (!m_store || !m_face || m_pixelSize < 1) return false;
  return m_store->SelectSize(m_face, uint32_t(m_pixelSize), m_face->style, m_matrix) != 0;
}

void gxFreeTypeScaler::ComputeAdvance(gxGlyph* g) {
  g->advanceX = 0;
  g->advanceY = 0;
  g->rsbDelta = g->lsbDelta = 0;
  if (m_usesMatrix) return;
  const uint32_t character = g->code & 0xffff;
  // Each character has one slot, and a character with the same remainder simply replaces it. The
  // stored character tells a hit from such a collision.
  AdvanceMemo& memo = m_advances[character % kAdvanceMemoSlots];
  if (memo.character == character) {
    g->advanceX = memo.advance;
    return;
  }
  // Only an advance the store could answer is kept: a failed selection
  // (no memory) is asked again next time.
  if (!Select()) return;
  // The store answers in whole pixels; 7 becomes 458752 in 16.16.
  g->advanceX = gxFixed(uint32_t(m_store->GetAdvance(character)) << 16);
  memo = {character, g->advanceX};
}

void gxFreeTypeScaler::ComputeGlyphMetrics(gxGlyph* g) {
  // Cleared up front, so that each early return leaves an empty glyph rather than values from an
  // earlier one.
  g->rsbDelta = g->lsbDelta = 0;
  g->advanceX = g->advanceY = 0;
  g->width = g->height = 0;
  g->top = g->left = 0;
  if (!Select()) return;
  const uint32_t character = g->code & 0xffff;
  if (!m_usesMatrix) {
    // Without a matrix the store's bitmap already has the final box and advance; the same bitmap
    // is asked for again when the image is drawn.
    const gxGlyphBitmap* b = m_store->GetGlyphBitmap(character);
    if (!b) return;
    g->width = b->width;
    g->height = b->rows;
    g->top = b->top;
    g->left = b->left;
    g->advanceX = gxFixed(uint32_t(b->advance) << 16);
    return;
  }
  // Remembered because using the fallback font changes the store's selection, and the primary font
  // has to be selected again afterwards.
  gxSizeContext* primary = m_store->Context();
  uint32_t index = m_store->CharToIndex(character);
  bool fellBack = false;
  if (index == 0 && m_manager->secondFont) {
    index = m_store->FallbackCharToIndex(character);
    fellBack = index != 0 && m_store->SelectSizeContext(m_store->FallbackContext());
    // An index is meaningful only in the face it came from; without the fallback selected it must
    // not be loaded from the primary face.
    if (!fellBack) index = 0;
  }
  if (index == 0 || fw_Failed(m_store->LoadGlyph(index)) || !m_store->Glyph().outline ||
      m_store->Glyph().format != GX_TAG_OUTLINE) {
    // Selected again before the advance is asked for, so that the answer comes from the primary
    // font. The box stays empty.
    if (fellBack) m_store->SelectSizeContext(primary);
    g->advanceX = gxFixed(uint32_t(m_store->GetAdvance(character)) << 16);
    return;
  }
  const gxLoadedGlyph& loaded = m_store->Glyph();
  FT_BBox box;
  // The control box also covers off-curve points, so it can be larger than the ink but never cuts
  // it off, and needs no curve extremes.
  FT_Outline_Get_CBox(loaded.outline, &box);
  // With yMax 700 and yMin -130 the edges become 704 and -192: a height of 14 rows and, with y
  // turned downward, a top of -11.
  const int32_t x0 = Floor64(box.xMin), y0 = Floor64(box.yMin), x1 = Ceil64(box.xMax), y1 = Ceil64(box.yMax);
  g->width = uint16_t((x1 - x0) / 64);
  g->height = uint16_t((y1 - y0) / 64);
  g->left = int16_t(x0 / 64);
  g->top = int16_t(-y1 / 64);
  // The whole-pixel advance along the baseline, carried into device space
  // by the matrix: x by xx and y by yx, so that rotated text follows its
  // baseline.
  const int32_t pixels = (loaded.advanceX + 63) / 64;
  g->advanceX = gx_FixedMul(gxFixed(uint32_t(pixels) << 16), m_rec.matrixScaleX);
  g->advanceY = gx_FixedMul(gxFixed(uint32_t(pixels) << 16), m_rec.matrixSkewY);
  if (fellBack) m_store->SelectSizeContext(primary);
}

void gxFreeTypeScaler::RenderGlyphImage(gxGlyph* g) {
  if (!g->image || !Select()) return;
  const uint32_t character = g->code & 0xffff;
  if (!m_usesMatrix) {
    const gxGlyphBitmap* b = m_store->GetGlyphBitmap(character);
    // Copied at once, since the store's pixels last only until its next bitmap.
    if (b) CopyBitmap(g, *b, m_store->Pixels());
    return;
  }
  const uint32_t index = m_store->CharToIndex(character);
  if (index == 0 || fw_Failed(m_store->LoadGlyph(index)) || m_store->Glyph().format != GX_TAG_OUTLINE) return;
  const gxGlyphBitmap* b = m_store->RenderOutline(m_store->Glyph());
  if (b) CopyBitmap(g, *b, m_store->Pixels());
}

// Leaves the glyph's outline in device units with y downward, or an empty path on failure, which
// GetPath then handles like a glyph without ink.
void gxFreeTypeScaler::BuildGlyphOutline(gxGlyph* g, gxPath* path) {
  path->Reset();
  if (!Select()) return;
  const uint32_t index = m_store->CharToIndex(g->code & 0xffff);
  if (index == 0 || fw_Failed(m_store->LoadGlyph(index))) return;
  const gxLoadedGlyph& loaded = m_store->Glyph();
  if (loaded.format != GX_TAG_OUTLINE || !loaded.outline) return;
  FT_Outline_Funcs funcs;
  funcs.move_to = &Decomposer::Move;
  funcs.line_to = &Decomposer::Line;
  funcs.conic_to = &Decomposer::Conic;
  funcs.cubic_to = &Decomposer::Cubic;
  // No shift or offset: the callbacks expect plain 26.6 coordinates.
  funcs.shift = 0;
  funcs.delta = 0;
  Decomposer d{path};
  if (FT_Outline_Decompose(loaded.outline, &funcs, &d) != 0) {
    // An outline that broke off halfway is dropped whole rather than drawn in part.
    path->Reset();
    return;
  }
  // No move follows the last contour, so it is closed here.
  Decomposer::CloseOpen(path);
}

void gxFreeTypeScaler::ComputeFontMetrics(gxFixed x[5], gxFixed y[5]) {
  if (x) std::memset(x, 0, 5 * sizeof(gxFixed));
  if (y) std::memset(y, 0, 5 * sizeof(gxFixed));
  if (!m_face || !m_face->face) return;
  const FT_Face face = m_face->face;
  const int64_t em = face->units_per_EM;
  // A face without an em size keeps the zeros set above and avoids the division below.
  if (em <= 0) return;
  const int64_t inputs[5] = {face->bbox.yMax, em * 6 / 7, em / 7, face->bbox.yMin, 0};
  for (int i = 0; i < 5; ++i) {
    // Multiplied in 64 bits before dividing to keep the fraction: with an em of 1000 at 20 pixels,
    // the ascent is 857 units, giving 1123287 or about 17.14 pixels.
    const int64_t v = inputs[i] * 65536 * m_pixelSize / em;
    const gxFixed value = gxFixed(v);
    if (!m_usesMatrix) {
      if (x) x[i] = value;
      if (y) y[i] = value;
    } else {
      // These are vertical distances, so only the matrix's second column applies: its xy term
      // gives x and its yy term gives y.
      if (x) x[i] = gx_FixedMul(value, m_matrix[1]);
      if (y) y[i] = gx_FixedMul(value, m_matrix[3]);
    }
  }
}

void gxFreeTypeScaler::GetEmAscent(gxPoint points[2]) {
  if (!m_face || !m_face->face) return;
  // In font units, not scaled to the pixel size: an em of 2048 gives 1755 in 16.16. Only the y
  // values are written, and without a face the points are left as they were.
  const gxFixed v = gxFixed(uint32_t(m_face->face->units_per_EM * 6 / 7) << 16);
  points[0].y = v;
  points[1].y = v;
}

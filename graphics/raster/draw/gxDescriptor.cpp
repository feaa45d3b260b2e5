// Glyph descriptors: the scaler record of a paint, the effect entries
// flattened with indices for shared objects (never addresses, so equal
// paints give equal bytes), and the rotate-xor checksum.
#include "graphics/raster/draw/gxDescriptor.h"

#include <bit>
#include <cstring>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"

// Builds and reads the byte block that identifies a set of glyphs. Make turns a paint and a matrix
// into a scaler record through BuildScalerRec, then takes the short road of MakePlain or flattens
// the effects and appends them with AddEntry. On both roads the checksum is written last, because
// it covers the words after its own. The block is valid only until the callback returns, so a
// callback that wants to keep it has to copy the bytes.
void gxGlyphScalerRec::Store(uint8_t out[kBytes]) const {
  const uint32_t words[10] = {fontId,
                              uint32_t(textSize),
                              uint32_t(textScaleX),
                              uint32_t(textSkewX),
                              uint32_t(matrixScaleX),
                              uint32_t(matrixSkewX),
                              uint32_t(matrixSkewY),
                              uint32_t(matrixScaleY),
                              uint32_t(frameWidth),
                              uint32_t(miterLimit)};
  for (int i = 0; i < 10; ++i) gx_StoreLE32(out + 4 * i, words[i]);
  out[40] = hinting;
  out[41] = maskFormat;
  out[42] = strokeJoin;
  out[43] = flags;
}

// Has to mirror Store offset for offset. The casts bring negative values back: a skew stored as
// 0xffff8000 reads as -0x8000.
gxGlyphScalerRec gxGlyphScalerRec::Load(const uint8_t in[kBytes]) {
  gxGlyphScalerRec r;
  r.fontId = gx_LoadLE32(in);
  r.textSize = gxFixed(gx_LoadLE32(in + 4));
  r.textScaleX = gxFixed(gx_LoadLE32(in + 8));
  r.textSkewX = gxFixed(gx_LoadLE32(in + 12));
  r.matrixScaleX = gxFixed(gx_LoadLE32(in + 16));
  r.matrixSkewX = gxFixed(gx_LoadLE32(in + 20));
  r.matrixSkewY = gxFixed(gx_LoadLE32(in + 24));
  r.matrixScaleY = gxFixed(gx_LoadLE32(in + 28));
  r.frameWidth = gxFixed(gx_LoadLE32(in + 32));
  r.miterLimit = gxFixed(gx_LoadLE32(in + 36));
  r.hinting = in[40];
  r.maskFormat = in[41];
  r.strokeJoin = in[42];
  r.flags = in[43];
  return r;
}

uint32_t gxDescriptor::Checksum() const { return gx_LoadLE32(Bytes()); }
uint32_t gxDescriptor::Length() const { return gx_LoadLE32(Bytes() + 4); }
uint32_t gxDescriptor::Count() const { return gx_LoadLE32(Bytes() + 8); }

uint32_t gxDescriptor::ComputeChecksum(const uint8_t* bytes, uint32_t length) {
  uint32_t h = 0;
  // Starts at 4 to leave out the checksum word itself. The rotation makes the order of words
  // count: the words 1, 2 give 0, while 2, 1 give 5. Bytes after the last whole word are not
  // covered.
  for (uint32_t at = 4; at + 4 <= length; at += 4) h = std::rotl(h, 1) ^ gx_LoadLE32(bytes + at);
  return h;
}

bool gxDescriptor::Equals(const gxDescriptor* other) const {
  if (!other) return false;
  // The lengths have to agree before the comparison below, which reads Length() bytes from both
  // blocks.
  if (Checksum() != other->Checksum() || Length() != other->Length()) return false;
  return std::memcmp(Bytes(), other->Bytes(), Length()) == 0;
}

const uint8_t* gxDescriptor::FindEntry(uint32_t tag, uint32_t* length) const {
  const uint32_t total = Length();
  uint32_t at = kHeaderBytes;
  for (uint32_t i = 0, n = Count(); i < n; ++i) {
    if (at + 8 > total) return nullptr;
    const uint32_t t = gx_LoadLE32(Bytes() + at);
    const uint32_t len = gx_LoadLE32(Bytes() + at + 4);
    // Subtracting keeps a huge length from wrapping the sum, and the check above guarantees that
    // total - at - 8 is not negative. With total 64 and an entry at 12, up to 44 bytes of data are
    // accepted.
    if (len > total - at - 8) return nullptr;
    if (t == tag) {
      if (length) *length = len;
      return Bytes() + at + 8;
    }
    at += 8 + len;
  }
  return nullptr;
}

// The stored length doubles as the append position. With length 64 and 20 bytes of data, the tag
// goes to 64, the size to 68, the data to 72, and the new length is 92. The checksum word is left
// stale, so it must be computed after the last entry.
void gxDescriptor::AddEntry(uint8_t* bytes, uint32_t tag, const gxFlattenWriter& writer) {
  const uint32_t at = gx_LoadLE32(bytes + 4);
  const uint32_t n = writer.TotalBytes();
  gx_StoreLE32(bytes + at, tag);
  gx_StoreLE32(bytes + at + 4, n);
  writer.CopyTo(bytes + at + 8);
  gx_StoreLE32(bytes + 4, at + 8 + n);
  gx_StoreLE32(bytes + 8, gx_LoadLE32(bytes + 8) + 1);
}

void gxDescriptor::BuildScalerRec(const gxPaint& paint, const gxMatrix* matrix, gxGlyphScalerRec* out) {
  gxGlyphScalerRec r;
  r.fontId = paint.typeface ? paint.typeface->fontId : 0;
  r.textSize = paint.textSize;
  r.textScaleX = paint.textScaleX;
  r.textSkewX = paint.textSkewX;
  r.matrixScaleX = matrix ? matrix->Get(gxMatrix::kScaleX) : GX_FIXED_ONE;
  r.matrixSkewX = matrix ? matrix->Get(gxMatrix::kSkewX) : 0;
  r.matrixSkewY = matrix ? matrix->Get(gxMatrix::kSkewY) : 0;
  r.matrixScaleY = matrix ? matrix->Get(gxMatrix::kScaleY) : GX_FIXED_ONE;

  int style = paint.Style();
  gxFixed width = paint.strokeWidth;
  const uint32_t pf = paint.Flags();
  if (pf & GX_PAINT_FAKE_BOLD) {
    // The 16.16 product of the magnitudes, its sign applied afterwards.
    const int64_t size = paint.textSize;
    const int64_t scale = gxPaint::FakeBoldScale(paint.textSize);
    // Shifting the magnitude rounds toward zero for either sign, where shifting a negative product
    // would round down. A size of 32.0 with a scale of 1/32 gives 0x200000 * 0x800 >> 16 =
    // 0x10000, an extra width of 1.0.
    const int64_t mag = ((size < 0 ? -size : size) * (scale < 0 ? -scale : scale)) >> 16;
    const gxFixed extra = gxFixed((size < 0) != (scale < 0) ? -mag : mag);
    if (style == GX_STYLE_FILL) {
      style = GX_STYLE_STROKE_AND_FILL;
      width = extra;
    } else {
      // Added as unsigned, so that an overflow wraps instead of being undefined.
      width = gxFixed(uint32_t(width) + uint32_t(extra));
    }
  }
  r.flags = (pf & GX_PAINT_DELTA_KERNING) ? gxGlyphScalerRec::kDeltaKerning : 0;
  // Without a frame the miter limit and join are cleared, so paints that differ only in these
  // settings still give equal records.
  if (style == GX_STYLE_FILL || width <= 0) {
    r.frameWidth = 0;
    r.miterLimit = 0;
    r.strokeJoin = 0;
  } else {
    r.frameWidth = width;
    r.miterLimit = paint.miterLimit;
    r.strokeJoin = uint8_t(paint.StrokeJoin());
    if (style == GX_STYLE_STROKE_AND_FILL) r.flags |= gxGlyphScalerRec::kFrameAndFill;
  }
  // Linear text wins when both flags are set.
  r.hinting = (pf & GX_PAINT_LINEAR_TEXT) ? 0 : (pf & GX_PAINT_SUBPIXEL_TEXT) ? 1 : 2;
  r.maskFormat = (pf & GX_PAINT_ANTI_ALIAS) ? gxGlyphScalerRec::kMaskA8 : gxGlyphScalerRec::kMaskBW;
  *out = r;
}

namespace {

// One effect's flattened bytes, with index recorders so that referenced
// typefaces and pixel storages are written by number. Factories are written
// by their codes: the scaler context rebuilds the effect from these bytes
// alone, and a per-writer factory index could not be read back.
struct EffectBytes {
  gxFlattenWriter writer{gxFlattenWriter::kMinimumBlock};
  bool present = false;

  bool Flatten(const gxStorableObject* object) {
    // A missing effect is a success with present left false, which is how Make knows to skip its
    // entry.
    if (!object) return true;
    present = true;
    gxRefIndexSet* sets[2] = {new gxRefIndexSet, new gxRefIndexSet};
    if (!sets[0] || !sets[1]) {
      for (gxRefIndexSet* s : sets) gx_SafeUnref(s);
      return false;
    }
    writer.SetTypefaceRecorder(sets[0]);
    writer.SetPixelStorageRecorder(sets[1]);
    for (gxRefIndexSet* s : sets) s->Unref();  // the writer keeps its own
    writer.WriteStoredObject(object);
    return !writer.Failed();
  }
};

}  // namespace

// A paint without effects (the usual text paint) has the header and the
// scaler entry alone. Text is measured word by word with one paint, so the
// bytes of the last such descriptor made on this thread are kept: when the
// scaler record is the same, its checksum is too. The callback gets a copy
// of its own (it may make descriptors itself).
bool gxDescriptor::MakePlain(const gxGlyphScalerRec& rec, Callback callback, void* context) {
  constexpr uint32_t kSize = kHeaderBytes + 8 + gxGlyphScalerRec::kBytes;
  static_assert(kSize <= kInlineBytes, "the plain descriptor fits the inline bytes");
  struct Last {
    bool valid = false;
    gxGlyphScalerRec rec;
    alignas(4) uint8_t bytes[kSize];
  };
  thread_local Last last;
  alignas(4) uint8_t bytes[kSize];
  if (last.valid && last.rec == rec) {
    std::memcpy(bytes, last.bytes, kSize);
  } else {
    gx_StoreLE32(bytes + 4, kSize);
    gx_StoreLE32(bytes + 8, 1);
    gx_StoreLE32(bytes + kHeaderBytes, kScalerTag);
    gx_StoreLE32(bytes + kHeaderBytes + 4, gxGlyphScalerRec::kBytes);
    rec.Store(bytes + kHeaderBytes + 8);
    // Length, count, tag and record must be in place by now, since the checksum covers them all.
    gx_StoreLE32(bytes, ComputeChecksum(bytes, kSize));
    std::memcpy(last.bytes, bytes, kSize);
    last.rec = rec;
    last.valid = true;
  }
  callback(reinterpret_cast<const gxDescriptor*>(bytes), context);
  return true;
}

bool gxDescriptor::Make(const gxPaint& paint, const gxMatrix* matrix, Callback callback, void* context) {
  if (!paint.typeface || !callback) return false;
  gxGlyphScalerRec rec;
  BuildScalerRec(paint, matrix, &rec);
  if (!paint.pathEffect && !paint.maskFilter && !paint.rasterizer) return MakePlain(rec, callback, context);

  EffectBytes effects[3];
  const gxStorableObject* objects[3] = {paint.pathEffect, paint.maskFilter, paint.rasterizer};
  const uint32_t tags[3] = {kPathEffectTag, kMaskFilterTag, kRasterizerTag};
  uint32_t entries = 1, extra = 0;
  for (int i = 0; i < 3; ++i) {
    // A failure here leaves before any heap block exists and before the callback has run.
    if (!effects[i].Flatten(objects[i])) return false;
    if (!effects[i].present) continue;
    ++entries;
    extra += effects[i].writer.TotalBytes();
    // An effect forces eight-bit coverage even for a paint without anti-aliasing. This has to
    // happen before the record is stored below.
    rec.maskFormat = gxGlyphScalerRec::kMaskA8;
  }
  // One effect of 20 bytes gives 12 + 8 * 2 + 44 + 20 = 92, which fits the 108 inline bytes. A
  // single effect fits up to 36 bytes.
  const uint32_t size = kHeaderBytes + 8 * entries + gxGlyphScalerRec::kBytes + extra;

  alignas(4) uint8_t local[kInlineBytes];
  uint8_t* bytes = local;
  if (size > kInlineBytes) {
    bytes = static_cast<uint8_t*>(gx_Alloc(size));
    if (!bytes) return false;
  }
  gx_StoreLE32(bytes + 4, kHeaderBytes);
  gx_StoreLE32(bytes + 8, 0);
  gx_StoreLE32(bytes + 12, kScalerTag);
  gx_StoreLE32(bytes + 16, gxGlyphScalerRec::kBytes);
  rec.Store(bytes + 20);
  // The header (12), the entry head (8) and the record (44) end at 64, where AddEntry puts the
  // first effect.
  gx_StoreLE32(bytes + 4, 64);
  gx_StoreLE32(bytes + 8, 1);
  // The fixed order of the effects is part of the key, because descriptors are compared as bytes.
  for (int i = 0; i < 3; ++i)
    if (effects[i].present) AddEntry(bytes, tags[i], effects[i].writer);
  gx_StoreLE32(bytes, ComputeChecksum(bytes, size));

  callback(reinterpret_cast<const gxDescriptor*>(bytes), context);
  if (bytes != local) gx_Free(bytes);
  return true;
}

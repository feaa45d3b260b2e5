// The glyph descriptor: the self-checking byte block that names a set of
// glyphs (font, size, device matrix, frame, effects). It keys the glyph
// caches of the font host (compared as bytes) and is the recipe of a
// scaler context. Built on the stack for the common 64-byte case. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxPaint;
class gxMatrix;
class gxFlattenWriter;

// The 44-byte scaler record, as named fields; Store() lays it out.
struct gxGlyphScalerRec {
  static constexpr uint32_t kBytes = 44;
  uint32_t fontId = 0;
  gxFixed textSize = 0;
  gxFixed textScaleX = 0;
  gxFixed textSkewX = 0;
  gxFixed matrixScaleX = 0;
  gxFixed matrixSkewX = 0;
  gxFixed matrixSkewY = 0;
  gxFixed matrixScaleY = 0;
  gxFixed frameWidth = 0;
  gxFixed miterLimit = 0;
  uint8_t hinting = 0;     // 0 linear, 1 sub-pixel, 2 normal
  uint8_t maskFormat = 0;  // 0 one bit, 1 eight-bit coverage
  uint8_t strokeJoin = 0;
  uint8_t flags = 0;       // kFrameAndFill, kDeltaKerning

  enum : uint8_t { kFrameAndFill = 1, kDeltaKerning = 2 };
  enum : uint8_t { kMaskBW = 0, kMaskA8 = 1 };

  bool operator==(const gxGlyphScalerRec&) const = default;
  void Store(uint8_t out[kBytes]) const;
  static gxGlyphScalerRec Load(const uint8_t in[kBytes]);
};

// The descriptor block: {checksum, length, count, entries...}, all words
// little-endian. A view over bytes; the bytes belong to whoever made them.
class gxDescriptor {
 public:
  enum : uint32_t {
    kScalerTag = 0x73726563,      // 'srec'
    kPathEffectTag = 0x70746865,  // 'pthe'
    kMaskFilterTag = 0x6d736b66,  // 'mskf'
    kRasterizerTag = 0x72617374,  // 'rast'
  };
  static constexpr uint32_t kHeaderBytes = 12;
  static constexpr uint32_t kInlineBytes = 108;

  typedef void (*Callback)(const gxDescriptor* descriptor, void* context);

  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint32_t Checksum() const;
  uint32_t Length() const;
  uint32_t Count() const;
  // The data of the first entry with the tag and its length; null when the
  // descriptor has none (or a damaged entry list).
  const uint8_t* FindEntry(uint32_t tag, uint32_t* length) const;
  // The checksum of the words from offset 4 to the end (length bytes).
  static uint32_t ComputeChecksum(const uint8_t* bytes, uint32_t length);
  // Byte equality, checksum word first.
  bool Equals(const gxDescriptor* other) const;

  // Appends {tag, length, the writer's bytes} at the current end of the
  // descriptor in `bytes` (room checked by the caller).
  static void AddEntry(uint8_t* bytes, uint32_t tag, const gxFlattenWriter& writer);

  // The scaler record of a paint under a device matrix (null: identity).
  static void BuildScalerRec(const gxPaint& paint, const gxMatrix* matrix, gxGlyphScalerRec* out);
  // Builds the descriptor and calls callback(descriptor, context) while it
  // exists. False, without a call, when the paint has no typeface (no face
  // is named) or memory for an effect's bytes cannot be had.
  static bool Make(const gxPaint& paint, const gxMatrix* matrix, Callback callback, void* context);

 private:
  static bool MakePlain(const gxGlyphScalerRec& rec, Callback callback, void* context);
  gxDescriptor() = delete;
};

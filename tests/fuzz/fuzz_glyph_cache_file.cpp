// The glyph cache files' loader: a header and a block of outside data taken
// by the outline cache (compact or wide points) or the bitmap cache, then
// used: lookups and fetches of the loaded entries, and new entries stored
// over the loaded ring and fetched back unchanged.
//
// Input: byte 0 picks the cache (bits 0-1) and whether the header's
// configuration fields are set to match (bit 2, so that most inputs reach
// the ring and entry checks); then the 64 header bytes; then the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/fwObject.h"
#include "graphics/fonts/gxFontSettings.h"
#include "graphics/fonts/gxGlyphCaches.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "tests/fuzz/fuzz_check.h"

// The loader never opens files here.
bool fw_CreateInstance(fwRef*, fwClassId) { return false; }
// The advance cache's blocks come from the rasteriser's heap road: the
// process heap here.
void* gx_Alloc(size_t size) { return std::malloc(size ? size : 1); }
void gx_Free(void* block) { std::free(block); }

namespace {

gxCacheSettings Settings(bool compact) {
  gxCacheSettings s;
  s.outlineOn = 1;
  s.outlineCompact = compact ? 1 : 0;
  s.outlineBytes = 2400;
  s.outlineEntryEstimate = 100;  // 12 entries compact, 24 wide
  s.bitmapOn = 1;
  s.bitmapPacked = 1;
  s.bitmapBytes = 34 * 20;  // 19 entries
  return s;
}

void PutField(uint8_t* header, int index, uint32_t value, int size) {
  gxCacheFile::EncodeField(value, size, header + 8 * index);
}

void OutlineCase(const uint8_t* header, const std::vector<uint8_t>& data, bool compact, const uint8_t* keys,
                 size_t keyCount) {
  const gxCacheSettings s = Settings(compact);
  std::vector<uint8_t> block(s.outlineBytes);
  gxOutlineCache cache;
  cache.Init(s, GX_CACHE_OUTLINE, block.data(), nullptr);
  std::vector<uint8_t> bytes(data);
  bytes.resize(s.outlineBytes);
  cache.LoadBlock(header, bytes.data(), uint32_t(bytes.size()));
  static gxSlotCopy copy;
  cache.SelectFace(0x5a, 16);
  for (size_t i = 0; i < keyCount; ++i) {
    if (cache.Fetch(keys[i] % 40, &copy, keys[i] >> 6) && copy.format == GX_TAG_OUTLINE) {
      if (copy.nPoints > gxSlotCopy::kMaxPoints || copy.nContours > gxSlotCopy::kMaxContours) fuzz::Fail();
    }
  }
  // New outlines over the loaded ring come back as stored.
  static gxSlotCopy glyph;
  for (uint32_t g = 0; g < 6; ++g) {
    std::memset(&glyph, 0, sizeof glyph);
    glyph.format = GX_TAG_OUTLINE;
    glyph.advanceX = int32_t(640 + g);
    glyph.nContours = int16_t(1 + g % 3);
    glyph.nPoints = int16_t(4 * glyph.nContours + g);
    for (int p = 0; p < 2 * glyph.nPoints; ++p) glyph.points[p] = (p * 37 + int(g)) % 900 - 300;
    for (int c = 0; c < glyph.nContours; ++c) glyph.contours[c] = short((c + 1) * glyph.nPoints / glyph.nContours - 1);
    for (int p = 0; p < glyph.nPoints; ++p) glyph.tags[p] = char(p & 1);
    const uint32_t index = 100 + g;
    if (!cache.Store(index, glyph, 0)) continue;
    if (!cache.Fetch(index, &copy, 0)) fuzz::Fail();
    if (copy.nPoints != glyph.nPoints || copy.advanceX != glyph.advanceX ||
        std::memcmp(copy.points, glyph.points, sizeof(long) * 2 * size_t(glyph.nPoints)) != 0)
      fuzz::Fail();
  }
}

void BitmapCase(const uint8_t* header, const std::vector<uint8_t>& data, const uint8_t* keys, size_t keyCount) {
  const gxCacheSettings s = Settings(true);
  std::vector<uint8_t> block(s.bitmapBytes);
  gxBitmapCache cache;
  cache.Init(s, block.data(), nullptr);
  std::vector<uint8_t> bytes(data);
  bytes.resize(s.bitmapBytes);
  cache.LoadBlock(header, bytes.data(), uint32_t(bytes.size()));
  cache.SelectFace(0x21, 12);
  std::vector<uint8_t> pixels(264 * 257);
  gxGlyphBitmap b;
  for (size_t i = 0; i < keyCount; ++i) {
    const int32_t slot = cache.Lookup(cache.Key(keys[i] % 64, keys[i] >> 6));
    if (slot >= 0) cache.Fetch(&b, pixels.data(), uint32_t(pixels.size()), slot);
  }
  std::vector<uint8_t> in(8 * 9), out(8 * 9);
  for (uint32_t c = 0; c < 6; ++c) {
    const gxGlyphBitmap h = {uint16_t(5 + c % 3), 9, 8, 7, -9, 1};
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 29 + c * 7) | 0x0f;
    const uint32_t key = cache.Key(200 + c, 0);
    if (!cache.Store(key, h, in.data())) continue;
    const int32_t slot = cache.Lookup(key);
    if (slot < 0 || !cache.Fetch(&b, out.data(), uint32_t(out.size()), slot) || b.width != h.width) fuzz::Fail();
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < h.width; ++x) {
        const uint8_t n = in[y * 8 + x] >> 4;
        if (out[y * 8 + x] != (n == 15 ? 255 : n * 16)) fuzz::Fail();
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 64) return 0;
  const int kind = data[0] & 3;
  const bool match = (data[0] & 4) != 0;
  uint8_t header[64];
  std::memcpy(header, data + 1, 64);
  const std::vector<uint8_t> block(data + 65, data + size);
  const uint8_t* keys = data + 65;
  const size_t keyCount = size - 65 < 64 ? size - 65 : 64;
  if (kind == 2) {
    if (match) {
      PutField(header, 0, 34 * 20, 4);
      PutField(header, 1, 1, 1);
      PutField(header, 2, 0, 4);
      PutField(header, 3, 0, 2);
      PutField(header, 4, 0, 2);
    }
    BitmapCase(header, block, keys, keyCount);
  } else {
    const bool compact = kind != 1;
    if (match) {
      PutField(header, 0, 2400, 4);
      PutField(header, 1, compact ? 1 : 0, 1);
      PutField(header, 2, compact ? 12 : 24, 2);
    }
    OutlineCase(header, block, compact, keys, keyCount);
  }
  return 0;
}

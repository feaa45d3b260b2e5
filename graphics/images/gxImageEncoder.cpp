// The encoders' front-end, the BMP encoder, un-premultiplying rows and the
// hand-over of finished files to memory streams. UI thread.
#include "graphics/images/gxImageEncoder.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxPngEncoder.h"
#include "graphics/images/gxRowConverters.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwSeek.h"

namespace {

// The 14-byte file header plus the 40-byte info header; the pixels follow directly, as 32-bit
// pixels have no palette.
constexpr uint32_t kBmpHeaderBytes = 54;
// About 96 dots per inch: 3780 x 0.0254 = 96.01.
constexpr uint32_t kBmpPixelsPerMetre = 3780;

void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Holds a counted pixel-buffer object for a scope.
class ViewRef {
 public:
  ViewRef() = default;
  ~ViewRef() {
    if (m_view) m_view->Release();
  }
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;
  // Whatever is stored here must carry one reference for the destructor to release. An earlier
  // pointer would be overwritten unreleased, so fill it once per scope.
  mwMemoryStreamEx** Out() { return &m_view; }
  mwMemoryStreamEx* Get() const { return m_view; }

 private:
  mwMemoryStreamEx* m_view = nullptr;
};

// A block of the engine heap freed at the end of a scope.
class HeapBlock {
 public:
  explicit HeapBlock(size_t n) : m_p(static_cast<uint8_t*>(gx_Alloc(n))) {}
  ~HeapBlock() { gx_Free(m_p); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  uint8_t* Get() const { return m_p; }

 private:
  uint8_t* m_p;
};

}  // namespace

// The caller provides 3 bytes per pixel in `out`, or 4 with alpha. Adding a / 2 rounds to the
// nearest value: 0x80402010 has a = 128, so red 64 gives (16320 + 64) / 128 = 128, green 64 and
// blue 32.
void gx_UnpremultiplyRow(const uint32_t* pixels, uint8_t* out, int32_t count, bool withAlpha) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = pixels[i];
    const uint32_t a = c >> 24;
    uint32_t r = 0, g = 0, b = 0;
    if (a == 255) {
      r = (c >> 16) & 0xff;
      g = (c >> 8) & 0xff;
      b = c & 0xff;
    } else if (a != 0) {
      // Colours above their alpha (not premultiplied properly) stay at 255.
      r = (((c >> 16) & 0xff) * 255 + a / 2) / a;
      g = (((c >> 8) & 0xff) * 255 + a / 2) / a;
      b = ((c & 0xff) * 255 + a / 2) / a;
      // Without the limit the byte cast would wrap: colour 32 with alpha 16 gives 510, which would
      // be stored as 254.
      r = r > 255 ? 255 : r;
      g = g > 255 ? 255 : g;
      b = b > 255 ? 255 : b;
    }
    *out++ = uint8_t(r);
    *out++ = uint8_t(g);
    *out++ = uint8_t(b);
    if (withAlpha) *out++ = uint8_t(a);
  }
}

// The block is gone for the caller on every path, whether taken over, copied or refused, so it
// must neither be used nor freed afterwards.
fwResult gx_HandOverToStream(IMemoryStream* stream, uint8_t* block, int32_t length) {
  if (!stream || !block || length <= 0) {
    gx_Free(block);
    return FW_FAIL;
  }
  if (mwMemoryStreamBase* own = dynamic_cast<mwMemoryStreamBase*>(stream)) {
    if (fw_Succeeded(own->TakeOverBlock(block, length))) return FW_OK;
    gx_Free(block);
    return FW_FAIL;
  }
  // A stream of another kind: its own storage, filled with a copy.
  fwResult r = FW_FAIL;
  int32_t done = 0;
  if (fw_Succeeded(stream->Reserve(length)) && fw_Succeeded(stream->Write(block, length, &done)) && done == length) {
    // Writing leaves the position behind the data; rewinding lets the next reader start at the
    // file's first byte.
    stream->Seek(MW_SEEK_START, 0);
    r = FW_OK;
  }
  gx_Free(block);
  return r;
}

bool gx_EncoderPixels(mwMemoryStreamEx* pixels, uint8_t** address, int32_t* size) {
  *address = nullptr;
  *size = 0;
  if (!pixels) return false;
  // The buffer is fetched with the position at the start, and the old position is put back before
  // the result is checked, so a failure restores it too.
  const int32_t position = pixels->Position();
  pixels->Seek(MW_SEEK_START, 0);
  uint8_t* at = nullptr;
  int32_t count = 0;
  const fwResult r = pixels->GetBuffer(&at, &count);
  pixels->Seek(MW_SEEK_START, position);
  if (fw_Failed(r) || !at || count <= 0) return false;
  *address = at;
  *size = count;
  return true;
}

fwResult gx_EncodeBmp(mwMemoryStreamEx* pixels, uintptr_t, IMemoryStream* stream) {
  if (!pixels || !stream) return FW_FAIL;
  mwBitmapFormat format;
  if (fw_Failed(pixels->GetFormat(&format)) || format.width <= 0 || format.height <= 0) return FW_FAIL;
  uint8_t* address = nullptr;
  int32_t size = 0;
  if (!gx_EncoderPixels(pixels, &address, &size)) return FW_FAIL;
  const uint64_t width = uint64_t(format.width), height = uint64_t(format.height);
  // Rows of 32-bit pixels need no fill bytes.
  const uint64_t rowBytes = ((32 * width + 31) / 32) * 4;
  const uint64_t sourceRowBytes = format.rowBytes > 0 ? uint64_t(format.rowBytes) : rowBytes;
  // The last row needs only its pixels, not its padding: width 3, height 2 and 16-byte source rows
  // need 16 + 12 = 28 bytes, not 32.
  if (sourceRowBytes < rowBytes || uint64_t(size) < sourceRowBytes * (height - 1) + rowBytes) return FW_FAIL;
  const uint64_t imageSize = rowBytes * height;
  const uint64_t fileSize = kBmpHeaderBytes + imageSize;
  // The hand-over takes the length as int32_t; the sums above are 64-bit so that this test sees
  // the true size.
  if (fileSize > uint64_t(INT32_MAX)) return FW_FAIL;
  uint8_t* file = static_cast<uint8_t*>(gx_Alloc(size_t(fileSize)));
  if (!file) return FW_FAIL;
  // Only the header is cleared, since the row loop writes every pixel byte. Fields not set below
  // stay 0, among them the compression field, where 0 means uncompressed.
  std::memset(file, 0, kBmpHeaderBytes);
  file[0] = 'B';
  file[1] = 'M';
  gx_StoreLE32(file + 2, uint32_t(fileSize));
  gx_StoreLE32(file + 10, kBmpHeaderBytes);
  gx_StoreLE32(file + 14, 40);
  gx_StoreLE32(file + 18, uint32_t(width));
  // A positive height declares the rows bottom-up, which the copy loop below must match.
  gx_StoreLE32(file + 22, uint32_t(height));
  PutLE16(file + 26, 1);
  PutLE16(file + 28, 32);
  gx_StoreLE32(file + 34, uint32_t(imageSize));
  gx_StoreLE32(file + 38, kBmpPixelsPerMetre);
  gx_StoreLE32(file + 42, kBmpPixelsPerMetre);
  // Source row 0 lands in the last file row; with height 3 it goes to row 2. Source padding is
  // left out. The words are copied as they lie in memory, which on a little-endian machine is
  // BMP's blue, green, red, alpha order.
  for (uint64_t y = 0; y < height; ++y)
    std::memcpy(file + kBmpHeaderBytes + (height - 1 - y) * rowBytes, address + y * sourceRowBytes, size_t(rowBytes));
  return gx_HandOverToStream(stream, file, int32_t(fileSize));
}

fwResult gx_EncodeImage(gxBitmap* bitmap, int32_t format, uintptr_t reserved, IMemoryStream* stream) {
  if (!stream) return 0;
  if (!bitmap) return FW_FAIL;
  int32_t bits = 0, width = 0, height = 0;
  if (bitmap->GetBitsPerPixel(&bits) != GX_OK || bitmap->GetWidth(&width) != GX_OK ||
      bitmap->GetHeight(&height) != GX_OK)
    return FW_FAIL;
  if (format != GX_ENCODE_BMP && format != GX_ENCODE_PNG) return FW_FAIL;
  if (width <= 0 || height <= 0) return FW_FAIL;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  // The second test limits a row to 65535 bytes, so the widest image accepted is 16383 pixels
  // (65532 bytes).
  if (bytes > uint64_t(INT32_MAX) || uint64_t(width) * 4 > 0xffff) return FW_FAIL;

  ViewRef own;
  mwMemoryStreamEx* made = nullptr;
  // The widened pixels of a 16-bit bitmap; the object made over them does
  // not own them.
  HeapBlock widened(bits == 16 ? size_t(bytes) : 0);
  if (bits == 32) {
    if (bitmap->GetRasterBitmap(own.Out()) != GX_OK || !own.Get()) return FW_FAIL;
  } else if (bits == 16) {
    uint32_t* out = reinterpret_cast<uint32_t*>(widened.Get());
    const uint8_t* pixels = bitmap->Pixels();
    if (!out || !pixels) return FW_FAIL;
    std::memset(out, 0, size_t(bytes));
    const uint8_t* mask = bitmap->AlphaMask();
    int32_t srcRowBytes = 0;
    // An unreadable row length, or one too short for the width, is replaced by tightly packed
    // rows.
    if (bitmap->GetRowBytes(&srcRowBytes) != GX_OK || srcRowBytes < width * 2) srcRowBytes = width * 2;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels + size_t(y) * size_t(srcRowBytes);
      for (int32_t x = 0; x < width; ++x) {
        uint16_t v;
        std::memcpy(&v, row + size_t(x) * 2, 2);
        // Each RGB565 part moves to the top of its byte and the low bits stay 0, so white 0xffff
        // becomes 0xfff8fcf8. Without a mask the pixel is opaque.
        uint32_t c = 0xff000000u | uint32_t(v >> 11) << 19 | uint32_t((v >> 5) & 0x3f) << 10 | uint32_t(v & 0x1f) << 3;
        // The mask's alpha joins the colour premultiplied, as every 32-bit
        // pixel of the system is.
        if (mask) c = gx_PremultiplyArgb((c & 0x00ffffffu) | uint32_t(mask[size_t(y) * size_t(width) + size_t(x)]) << 24);
        out[size_t(y) * size_t(width) + size_t(x)] = c;
      }
    }
    made = new (std::nothrow) mwMemoryStreamEx();
    if (!made) return FW_FAIL;
    // This is the reference that `own` releases at the end of the scope.
    made->AddRef();
    *own.Out() = made;
    made->SetFormat(out, int32_t(bytes), width, height, 32);
  } else {
    return FW_FAIL;
  }

  if (format == GX_ENCODE_PNG) {
    gxPngEncoder encoder;
    return encoder.Encode(own.Get(), int32_t(bytes), width, height, width * 4, 1, reserved, stream);
  }
  return gx_EncodeBmp(own.Get(), reserved, stream);
}

// The 4 is an image type, not a format code: gx_ImageTypeOfFormat maps format 2 (BMP) to type 4.
// Unknown types are not refused but written as PNG.
fwResult gx_SaveImage(int32_t type, gxBitmap* bitmap, IMemoryStream* stream) {
  return gx_EncodeImage(bitmap, type == 4 ? GX_ENCODE_BMP : GX_ENCODE_PNG, 0, stream);
}

void gx_RegisterImageEncoders() { gx_SetImageEncoder(&gx_SaveImage); }

// The image encoders' front-end and the BMP encoder: brings a platform
// bitmap into 32-bit ARGB pixels (16-bit pixels widened, their alpha mask
// as alpha) and has it written as PNG (gxPngEncoder) or BMP; the finished
// file is handed over to the caller's memory stream, which owns it from
// then on. Also the image object's save entry. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IMemoryStream;
class gxBitmap;
class mwMemoryStreamEx;

// Image format codes the front-end writes (the sniffer's numbers).
constexpr int32_t GX_ENCODE_BMP = 2;
constexpr int32_t GX_ENCODE_PNG = 16;

// Writes the bitmap into the stream as `format` (GX_ENCODE_BMP or
// GX_ENCODE_PNG): FW_OK or the encoder's answer; FW_FAIL for any other
// format, a null bitmap, a bitmap whose size or depth cannot be read, or a
// depth other than 32 and 16; 0 for a null stream. The bitmap is never
// changed; on failure the stream is left as it was.
fwResult gx_EncodeImage(gxBitmap* bitmap, int32_t format, uintptr_t reserved, IMemoryStream* stream);

// Writes the 32-bit pixels of the pixel-buffer object as a bottom-up
// 32-bit BMP into the stream: FW_OK, or FW_FAIL for a null object or
// stream, pixels that are not 32-bit, no pixel address, or no memory.
fwResult gx_EncodeBmp(mwMemoryStreamEx* pixels, uintptr_t reserved, IMemoryStream* stream);

// `count` premultiplied 0xAARRGGBB words into straight bytes red, green,
// blue (and alpha when `withAlpha`): a = 0 gives zero bytes, else each
// colour becomes (c x 255 + a / 2) / a, at most 255.
void gx_UnpremultiplyRow(const uint32_t* pixels, uint8_t* out, int32_t count, bool withAlpha);

// Hands a finished file (an engine-heap block of `length` bytes) to the
// stream, which owns it from then on. A stream of another kind gets a
// copy and the block is freed. FW_OK, or FW_FAIL (the block freed, the
// stream untouched).
fwResult gx_HandOverToStream(IMemoryStream* stream, uint8_t* block, int32_t length);

// The pixel-buffer object's first pixel and its byte count (the object's
// position is left as it was); false without pixels.
bool gx_EncoderPixels(mwMemoryStreamEx* pixels, uint8_t** address, int32_t* size);

// The image object's save entry: type 4 writes BMP, any other PNG.
fwResult gx_SaveImage(int32_t type, gxBitmap* bitmap, IMemoryStream* stream);
// Installs gx_SaveImage as the image object's encoder; called once at the
// graphics side's installation.
void gx_RegisterImageEncoders();

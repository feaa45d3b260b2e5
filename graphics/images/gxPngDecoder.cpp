// The PNG decoder over libpng 1.6. UI thread.
//
// libpng reports errors by longjmp to the jump buffer of its read
// structure. Every libpng call that can fail runs inside one of the small
// C-style gx_PngTry* functions below, which set the jump point and hold no
// C++ object with a destructor, so the jump never skips one; they mark the
// state failed and answer 0, and the decoder tests that mark after the
// header, after every row and at the end.
#include "graphics/images/gxPngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

// libpng's structures and the decode's scratch storage.
struct gxPngState {
  png_structp png;
  png_infop info;
  IMemoryStream* stream;
  int failed;       // the read structure's failure mark
  uint8_t* image;   // palette and grey images: all rows, (row bytes + 10) each
  uint8_t* row;     // true-colour images: one row
  uint8_t* scratch; // one converted (scaled) or unpacked (1-bit) row
};

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kPrefix = 128;  // a PNG stream may carry a 128-byte prefix
// Working buffers are refused above this size (the image object already
// refuses images of more than 0x300000 pixels; this keeps a lying header
// from asking the heap for gigabytes).
constexpr uint64_t kMaxWorkBytes = 0x4000000;  // 64 MiB

// ---------------------------------------------------------------- C side

extern "C" {

static void gx_PngError(png_structp png, png_const_charp) {
  if (gxPngState* s = static_cast<gxPngState*>(png_get_error_ptr(png))) s->failed = 1;
  png_longjmp(png, 1);
}

static void gx_PngWarning(png_structp, png_const_charp) {}

static png_voidp gx_PngMalloc(png_structp, png_alloc_size_t size) { return gx_Alloc(size); }

static void gx_PngFree(png_structp, png_voidp block) { gx_Free(block); }

// Reads `length` bytes at the stream's position. Nothing at all read is an
// error ("no Data"); a short read is not (the rest is cleared).
static void gx_PngRead(png_structp png, png_bytep data, png_size_t length) {
  gxPngState* s = static_cast<gxPngState*>(png_get_io_ptr(png));
  const int32_t want = length > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(length);
  int32_t done = 0;
  s->stream->Read(data, want, &done);
  if (done <= 0) {
    s->failed = 1;
    png_error(png, "no Data");
  }
  if (static_cast<png_size_t>(done) < length) std::memset(data + done, 0, length - static_cast<png_size_t>(done));
}

// User read transform of 2-bit images: each pair of 2-bit pixels (one
// nibble) becomes a pair of 4-bit pixels (one byte), from the end backwards
// so the row widens in place.
static void gx_PngExpand2To4(png_structp, png_row_infop info, png_bytep row) {
  static const uint8_t kPair[16] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13,
                                    0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33};
  if (info->bit_depth != 2) return;
  const png_uint_32 width = info->width;
  const png_uint_32 pairs = (width + 1) / 2;
  for (png_uint_32 k = pairs; k-- > 0;) {
    const uint8_t src = row[k >> 1];
    const uint8_t p = (k & 1) ? (src & 0x0f) : (src >> 4);
    row[k] = kPair[p];
  }
  info->bit_depth = 4;
  info->pixel_depth = 4;
  info->rowbytes = pairs;
}

static int gx_PngTryReadInfo(gxPngState* s) {
  if (setjmp(png_jmpbuf(s->png))) {
    s->failed = 1;
    return 0;
  }
  png_read_info(s->png, s->info);
  return 1;
}

// The transformations and png_read_update_info; *passes gets 7 for an
// interlaced image, else 1.
static int gx_PngTryTransform(gxPngState* s, int bitDepth, int colorType, int interlace, int* passes) {
  if (setjmp(png_jmpbuf(s->png))) {
    s->failed = 1;
    return 0;
  }
  png_structp png = s->png;
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_RGB_ALPHA || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png);
      png_set_expand(png);
    }
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
  if (bitDepth == 2) {
    png_set_read_user_transform_fn(png, gx_PngExpand2To4);
    png_set_user_transform_info(png, nullptr, 4, 1);
  }
  double fileGamma = 0;
  if (png_get_gAMA(png, s->info, &fileGamma) && fileGamma > 0) png_set_gamma(png, 2.2, fileGamma);
  *passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
  png_read_update_info(png, s->info);
  return 1;
}

static int gx_PngTryReadRow(gxPngState* s, png_bytep row) {
  if (setjmp(png_jmpbuf(s->png))) {
    s->failed = 1;
    return 0;
  }
  png_read_row(s->png, row, nullptr);
  return 1;
}

// Every row of every pass into rows of `stride` bytes.
static int gx_PngTryReadImage(gxPngState* s, png_bytep image, size_t stride, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(s->png))) {
    s->failed = 1;
    return 0;
  }
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(s->png, image + y * stride, nullptr);
  return 1;
}

}  // extern "C"

// Reads the signature: 8 when the stream starts with it, or carries it
// behind a 128-byte prefix; else 0 (libpng then reads the signature itself
// and fails).
int gx_PngCheckSignature(IMemoryStream* stream) {
  uint8_t buffer[8 + kPrefix];
  int32_t done = 0;
  stream->Read(buffer, 8, &done);
  if (done == 8 && std::memcmp(buffer, kSignature, 8) == 0) return 8;
  done = 0;
  stream->Read(buffer + 8, kPrefix, &done);
  if (done == kPrefix && std::memcmp(buffer + kPrefix, kSignature, 8) == 0) return 8;
  return 0;
}

// A block of `bytes` bytes (64-bit count), cleared; null above the work limit.
uint8_t* AllocWork(uint64_t bytes) {
  if (bytes == 0 || bytes > kMaxWorkBytes) return nullptr;
  void* p = gx_Alloc(static_cast<size_t>(bytes));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return static_cast<uint8_t*>(p);
}

// 1-bit indices, most significant bit first, to one byte per pixel.
void Unpack1(uint8_t* dst, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

// The decode's steps, with the decoder's fields.
struct gxPngRun {
  gxPngDecoder& d;
  gxPngState* s = nullptr;  // made by Setup
  int passes = 1;
  bool hasTrns = false;
  png_bytep trnsAlpha = nullptr;
  int trnsCount = 0;
  png_color_16p trnsColor = nullptr;

  bool Setup(IMemoryStream* stream, bool transform);
  bool CreateBitmap();
  bool BuildPalette();
  bool DecodeIndexed();
  bool DecodeTrueColor(bool alpha);
  // Writes a converted row: straight into bitmap row y, or through the row
  // map when scaled (the converter then wrote the scratch row).
  uint8_t* RowTarget(int32_t y);
  bool CommitRow(int32_t y);
};

bool gxPngRun::Setup(IMemoryStream* stream, bool transform) {
  d.DestroyState();
  gxPngState* st = static_cast<gxPngState*>(gx_Alloc(sizeof(gxPngState)));
  if (!st) return false;
  std::memset(st, 0, sizeof(*st));
  d.m_state = st;
  s = st;
  st->stream = stream;
  st->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, st, gx_PngError, gx_PngWarning, st, gx_PngMalloc,
                                     gx_PngFree);
  if (!st->png) return false;
  st->info = png_create_info_struct(st->png);
  if (!st->info) return false;
  if (fw_Failed(stream->Seek(MW_SEEK_START, 0))) return false;
  png_set_read_fn(st->png, st, gx_PngRead);
  png_set_sig_bytes(st->png, gx_PngCheckSignature(stream));
  if (!gx_PngTryReadInfo(st) || st->failed) return false;
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(st->png, st->info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  if (w > 0x7fffffff || h > 0x7fffffff) return false;
  d.m_width = static_cast<int32_t>(w);
  d.m_height = static_cast<int32_t>(h);
  d.m_bitDepth = depth;
  d.m_colorType = colorType;
  d.m_interlace = interlace;
  if (!transform) return true;

  // Row mode and palette size.
  if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA ||
      colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    d.m_rowMode = 16;
    d.m_paletteSize = 0;
  } else if (depth == 2) {
    d.m_rowMode = 4;
    d.m_paletteSize = 16;
  } else if (depth == 16) {
    d.m_rowMode = 8;
    d.m_paletteSize = 256;
  } else {
    d.m_rowMode = depth;
    d.m_paletteSize = 1 << depth;
  }
  if (!gx_PngTryTransform(st, depth, colorType, interlace, &passes) || st->failed) return false;

  hasTrns = png_get_valid(st->png, st->info, PNG_INFO_tRNS) != 0;
  if (hasTrns) png_get_tRNS(st->png, st->info, &trnsAlpha, &trnsCount, &trnsColor);
  return true;
}

bool gxPngRun::CreateBitmap() {
  const int32_t tw = d.m_targetWidth, th = d.m_targetHeight;
  d.m_scaled = (tw != 0 && th != 0 && (tw != d.m_width || th != d.m_height)) ? 1 : 0;
  gxBitmap* bitmap = new (std::nothrow) gxBitmap(d.m_outputKind);
  if (!bitmap) return false;
  const int32_t bw = d.m_scaled ? tw : d.m_width;
  const int32_t bh = d.m_scaled ? th : d.m_height;
  if (bitmap->Allocate(bw, bh, d.m_pixelFormat, GX_ALLOC_LIMITED) != GX_OK ||
      (d.m_scaled && bitmap->Resize(d.m_width, d.m_height) != FW_OK)) {
    delete bitmap;
    return false;
  }
  d.m_bitmap = bitmap;
  return true;
}

bool gxPngRun::BuildPalette() {
  if (d.m_paletteSize == 0) return true;
  const int depth = d.m_bitDepth == 16 ? 8 : d.m_bitDepth;
  if (d.m_colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int count = 0;
    if (!png_get_PLTE(s->png, s->info, &plte, &count) || !plte || count <= 0) return false;
    if (count > d.m_paletteSize) d.m_paletteSize = count;
    if (d.m_paletteSize > 256) d.m_paletteSize = 256;
    if (count > 256) count = 256;
    d.m_palette = static_cast<uint32_t*>(gx_Alloc(sizeof(uint32_t) * static_cast<size_t>(d.m_paletteSize)));
    if (!d.m_palette) return false;
    std::memset(d.m_palette, 0, sizeof(uint32_t) * static_cast<size_t>(d.m_paletteSize));
    for (int i = 0; i < count; ++i)
      d.m_palette[i] = 0xff000000u | static_cast<uint32_t>(plte[i].red) << 16 |
                       static_cast<uint32_t>(plte[i].green) << 8 | plte[i].blue;
    if (hasTrns && trnsAlpha) {
      for (int i = 0; i < trnsCount && i < d.m_paletteSize; ++i)
        d.m_palette[i] = (d.m_palette[i] & 0x00ffffffu) | static_cast<uint32_t>(trnsAlpha[i]) << 24;
    }
    d.m_colorCount = count;
  } else {
    // A grey ramp: 0 and 255; 0, 0x55, 0xaa, 0xff; steps of 0x11; steps of 1.
    const int count = 1 << depth;
    const uint32_t step = 255u / static_cast<uint32_t>(count - 1);
    d.m_palette = static_cast<uint32_t*>(gx_Alloc(sizeof(uint32_t) * static_cast<size_t>(d.m_paletteSize)));
    if (!d.m_palette) return false;
    std::memset(d.m_palette, 0, sizeof(uint32_t) * static_cast<size_t>(d.m_paletteSize));
    for (int i = 0; i < count && i < d.m_paletteSize; ++i) {
      const uint32_t g = static_cast<uint32_t>(i) * step;
      d.m_palette[i] = 0xff000000u | g << 16 | g << 8 | g;
    }
    d.m_colorCount = count;
  }
  gx_PublishPalette(d.m_palette, d.m_paletteSize);
  return true;
}

uint8_t* gxPngRun::RowTarget(int32_t y) {
  if (d.m_scaled) return s->scratch;
  gxBitmap* b = d.m_bitmap;
  return b->Pixels() + static_cast<size_t>(y) * static_cast<size_t>(b->Width()) * static_cast<size_t>(b->BytesPerPixel());
}

bool gxPngRun::CommitRow(int32_t y) {
  if (!d.m_scaled) return true;
  const int32_t bytes = d.m_width * d.m_bitmap->BytesPerPixel();
  d.m_bitmap->SetPixelRow(y, s->scratch, bytes);
  return true;
}

bool gxPngRun::DecodeIndexed() {
  const int32_t width = d.m_width, height = d.m_height;
  const uint64_t rowBytes = png_get_rowbytes(s->png, s->info);
  const uint64_t stride = rowBytes + 10;
  s->image = AllocWork(stride * static_cast<uint64_t>(height));
  if (d.m_scaled || d.m_rowMode == 1) {
    // One row of width x 4 bytes serves both the scaled row and the
    // unpacked 1-bit row.
    s->scratch = AllocWork(static_cast<uint64_t>(width) * 4 + 10);
  }
  if (!s->image || ((d.m_scaled || d.m_rowMode == 1) && !s->scratch)) {
    s->failed = 1;
    return false;
  }
  if (!gx_PngTryReadImage(s, s->image, static_cast<size_t>(stride), static_cast<png_uint_32>(height), passes) ||
      s->failed)
    return false;

  // 1-bit rows unpack into their own row so the converted pixels of a
  // scaled bitmap need a second one.
  uint8_t* unpacked = nullptr;
  if (d.m_rowMode == 1) {
    unpacked = AllocWork(static_cast<uint64_t>(width) + 10);
    if (!unpacked) {
      s->failed = 1;
      return false;
    }
  }
  const bool grayKey = hasTrns && d.m_colorType == PNG_COLOR_TYPE_GRAY && trnsColor;
  int32_t key = -1;
  if (grayKey) key = d.m_bitDepth == 16 ? trnsColor->gray >> 8 : trnsColor->gray & 0xff;
  // The converter by row mode and pixel format (the bitmap was allocated, so
  // the format is 0, 1 or 2); the grey key only in format 0.
  typedef fwResult (*PlainRow)(void*, const void*, int32_t);
  typedef fwResult (*KeyRow)(void*, const void*, int32_t, int32_t);
  static const PlainRow kPlain[2][3] = {{gx_RowIndex4ToArgb, gx_RowIndex4ToRgb, gx_RowIndex4To565},
                                        {gx_RowIndex8ToArgb, gx_RowIndex8ToRgb, gx_RowIndex8To565}};
  const int mode = d.m_rowMode == 4 ? 0 : 1;
  const PlainRow plain = kPlain[mode][d.m_pixelFormat];
  const KeyRow keyed = grayKey && d.m_pixelFormat == GX_PIXEL_ARGB8888
                           ? (mode == 0 ? gx_RowIndex4KeyToArgb : gx_RowIndex8KeyToArgb)
                           : nullptr;
  bool ok = true;
  for (int32_t y = 0; y < height && ok; ++y) {
    const uint8_t* src = s->image + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (unpacked) {
      Unpack1(unpacked, src, width);
      src = unpacked;
    }
    uint8_t* dst = RowTarget(y);
    const fwResult r = keyed ? keyed(dst, src, width, key) : plain(dst, src, width);
    ok = r == GX_OK && CommitRow(y);
  }
  gx_Free(unpacked);
  return ok;
}

bool gxPngRun::DecodeTrueColor(bool alpha) {
  const int32_t width = d.m_width, height = d.m_height;
  const uint64_t rowBytes = png_get_rowbytes(s->png, s->info);
  uint64_t rowSize = static_cast<uint64_t>(width) * 4;
  if (rowBytes > rowSize) rowSize = rowBytes;
  rowSize += 10;
  // A scaled interlaced image is read whole first: a pass fills only some
  // columns of a row, and the row map copies whole rows, so the passes
  // cannot merge in the bitmap.
  const bool whole = d.m_scaled && passes > 1;
  if (whole)
    s->image = AllocWork(rowSize * static_cast<uint64_t>(height));
  else
    s->row = AllocWork(rowSize);
  if (d.m_scaled) s->scratch = AllocWork(static_cast<uint64_t>(width) * 4 + 10);
  if ((whole ? !s->image : !s->row) || (d.m_scaled && !s->scratch)) {
    s->failed = 1;
    return false;
  }
  auto convert = [&](const uint8_t* src, int32_t y, bool orInto) -> bool {
    uint8_t* dst = RowTarget(y);
    if (alpha) {
      gx_RowArgbToPremul(dst, src, width, orInto);
    } else if (d.m_pixelFormat == GX_PIXEL_ARGB8888) {
      gx_RowRgbToArgb(dst, src, width, GX_ORDER_BGR, orInto);
    } else if (d.m_pixelFormat == GX_PIXEL_RGB888) {
      gx_RowRgbToRgb(dst, src, width, GX_ORDER_BGR, orInto);
    } else {
      gx_RowRgbTo565(dst, src, width, GX_ORDER_BGR, orInto);
    }
    return CommitRow(y);
  };
  if (whole) {
    if (!gx_PngTryReadImage(s, s->image, static_cast<size_t>(rowSize), static_cast<png_uint_32>(height), passes) ||
        s->failed)
      return false;
    for (int32_t y = 0; y < height; ++y)
      if (!convert(s->image + static_cast<size_t>(y) * static_cast<size_t>(rowSize), y, false)) return false;
  } else if (alpha && passes == 1 && !d.m_scaled && rowBytes <= static_cast<uint64_t>(width) * 4) {
    // Blue, green, red, alpha rows straight into the bitmap's rows, then
    // premultiplied where they lie.
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* dst = RowTarget(y);
      if (!gx_PngTryReadRow(s, dst) || s->failed) return false;
      gx_RowArgbToPremul(dst, dst, width, false);
    }
  } else {
    for (int pass = 0; pass < passes; ++pass) {
      for (int32_t y = 0; y < height; ++y) {
        // Rows of later passes hold only their own pixels: the rest must be 0.
        if (passes > 1) std::memset(s->row, 0, static_cast<size_t>(rowSize));
        if (!gx_PngTryReadRow(s, s->row) || s->failed) return false;
        if (!convert(s->row, y, pass > 0)) return false;
      }
    }
  }
  // A tRNS colour: its exact pixels become transparent.
  if (!alpha && hasTrns && trnsColor && d.m_pixelFormat == GX_PIXEL_ARGB8888) {
    const int shift = d.m_bitDepth == 16 ? 8 : 0;
    const uint32_t key = 0xff000000u | static_cast<uint32_t>((trnsColor->red >> shift) & 0xff) << 16 |
                         static_cast<uint32_t>((trnsColor->green >> shift) & 0xff) << 8 |
                         static_cast<uint32_t>((trnsColor->blue >> shift) & 0xff);
    gxBitmap* b = d.m_bitmap;
    uint32_t* p = reinterpret_cast<uint32_t*>(b->Pixels());
    const size_t n = static_cast<size_t>(b->Width()) * static_cast<size_t>(b->Height());
    for (size_t i = 0; i < n; ++i)
      if (p[i] == key) p[i] = 0;
  }
  return true;
}

// ---------------------------------------------------------------- decoder

gxPngDecoder::~gxPngDecoder() {
  --m_users;
  DestroyState();
  gx_Free(m_palette);
  m_palette = nullptr;
}

void gxPngDecoder::DestroyState() {
  gxPngState* s = m_state;
  if (!s) return;
  m_state = nullptr;
  if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
  gx_Free(s->image);
  gx_Free(s->row);
  gx_Free(s->scratch);
  gx_Free(s);
}

gxBitmap* gxPngDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t, int32_t* frameCount) {
  gxBitmap* result = nullptr;
  // A palette of the previous image goes now (its decode was not reset).
  if (m_palette) {
    if (gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
    gx_Free(m_palette);
    m_palette = nullptr;
  }
  m_colorCount = 0;
  if (stream) {
    gxPngRun run{*this};
    if (run.Setup(stream, true)) {
      const bool transparent = run.hasTrns || (m_colorType & PNG_COLOR_MASK_ALPHA);
      m_pixelFormat = transparent ? GX_PIXEL_ARGB8888 : pixelFormat;
      if (run.CreateBitmap() && run.BuildPalette()) {
        bool ok;
        if (m_rowMode == 16)
          ok = run.DecodeTrueColor((m_colorType & PNG_COLOR_MASK_ALPHA) != 0);
        else
          ok = run.DecodeIndexed();
        if (ok && !m_state->failed) result = m_bitmap;
      }
      if (m_bitmap && m_scaled) m_bitmap->FreeRowMap();
    }
  }
  if (!result) delete m_bitmap;
  m_bitmap = nullptr;
  // libpng's structures and the scratch rows go on every exit; the palette
  // stays published until Reset.
  DestroyState();
  if (result && frameCount) *frameCount = 1;
  return result;
}

int32_t gxPngDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  int32_t answer = 0;
  if (stream && size) {
    gxPngRun run{*this};
    if (run.Setup(stream, false) && !m_state->failed) {
      size->width = m_width;
      size->height = m_height;
      answer = 1;
    }
  }
  DestroyState();
  return answer;
}

int32_t gxPngDecoder::GetSize(gxImageSize*) { return 0; }

fwResult gxPngDecoder::Reset() {
  DestroyState();
  if (m_palette && gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
  gx_Free(m_palette);
  m_palette = nullptr;
  m_paletteSize = 0;
  m_colorCount = 0;
  m_scaled = 0;
  m_targetWidth = 0;
  m_targetHeight = 0;
  return GX_OK;
}

gxImageDecoder* gx_CreatePngDecoder() { return new (std::nothrow) gxPngDecoder(); }

namespace {

// The service keeps its decoders as untyped words: always the base pointer.
void* MakeForService() { return static_cast<void*>(gx_CreatePngDecoder()); }
void DestroyForService(void* decoder) { delete static_cast<gxImageDecoder*>(decoder); }

}  // namespace

void gx_RegisterPngDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_PNG, &MakeForService, &DestroyForService);
}

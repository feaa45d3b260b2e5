// The JPEG decoder over libjpeg (6b interface). UI thread.
//
// libjpeg reports errors through the error manager's exit routine, which
// must not return into the library. Ours jumps back to the jump point of
// the small C-style gx_JpegTry* function that made the library call; those
// functions hold no C++ object with a destructor, so the jump never skips
// one. The landing destroys the decompressor and answers failure; callers
// test that answer after every call. The decompressor, its error manager
// (with the jump buffer) and the source manager live together in one block
// of the engine heap that the decoder owns for the length of one call.
#include "graphics/images/gxJpegDecoder.h"

#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxBmpDecoder.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/pixels/gxRasterMemoryStream.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

constexpr int32_t kBlock = 4096;  // bytes a fill reads from the stream
// The most memory the library may take for one image (a progressive image
// keeps all its coefficients); beyond it the library fails the image.
constexpr long kLibraryMemory = 64L << 20;

}  // namespace

struct gxJpegErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

struct gxJpegSourceMgr {
  jpeg_source_mgr pub;
  IMemoryStream* stream;         // not owned; or
  gxRasterMemoryStream* memory;  // the raster decoder's stream, not owned
  boolean startOfFile;    // set by init, cleared by the first fill that delivers
  JOCTET buffer[kBlock];
};

struct gxJpegState {
  jpeg_decompress_struct cinfo;
  gxJpegErrorMgr err;
  gxJpegSourceMgr src;
  int alive;  // created and not yet destroyed
};

namespace {

// ---------------------------------------------------------------- C side

extern "C" {

static void gx_JpegErrorExit(j_common_ptr cinfo) {
  // No message reaches the user or the log; the call fails where it stands.
  longjmp(reinterpret_cast<gxJpegErrorMgr*>(cinfo->err)->jump, 1);
}

static void gx_JpegOutputMessage(j_common_ptr) {}

static void gx_JpegInitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<gxJpegSourceMgr*>(cinfo->src)->startOfFile = TRUE;
}

// Up to 4096 bytes from the stream. Nothing at all in the stream is an
// error; the end of the data later is a suspension (the library's current
// call ends without a result, and nothing more will come).
static boolean gx_JpegFillInputBuffer(j_decompress_ptr cinfo) {
  gxJpegSourceMgr* src = reinterpret_cast<gxJpegSourceMgr*>(cinfo->src);
  IMemoryStream* stream = src->stream;
  if (src->memory || stream->Position() < stream->Size()) {
    int32_t done = 0;
    if (src->memory)
      done = static_cast<int32_t>(src->memory->Read(src->buffer, kBlock));
    else
      stream->Read(src->buffer, kBlock, &done);
    if (done > 0) {
      src->pub.next_input_byte = src->buffer;
      src->pub.bytes_in_buffer = static_cast<size_t>(done);
      src->startOfFile = FALSE;
      return TRUE;
    }
  }
  if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  return FALSE;
}

static void gx_JpegSkipInputData(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  size_t left = static_cast<size_t>(n);
  while (left > src->bytes_in_buffer) {
    left -= src->bytes_in_buffer;
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    if (!gx_JpegFillInputBuffer(cinfo)) return;  // the data ran out
  }
  src->next_input_byte += left;
  src->bytes_in_buffer -= left;
}

static void gx_JpegTermSource(j_decompress_ptr) {}

}  // extern "C"

void gx_JpegDestroy(gxJpegState* s) {
  if (s->alive) jpeg_destroy_decompress(&s->cinfo);
  s->alive = 0;
}

// Creates the decompressor with the headers' version and structure size and
// gives it the stream source.
int gx_JpegTryCreate(gxJpegState* s, IMemoryStream* stream, gxRasterMemoryStream* memory) {
  jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = gx_JpegErrorExit;
  s->err.pub.output_message = gx_JpegOutputMessage;
  s->cinfo.err = &s->err.pub;
  if (setjmp(s->err.jump)) {
    gx_JpegDestroy(s);
    return 0;
  }
  jpeg_CreateDecompress(&s->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  s->alive = 1;
  s->cinfo.mem->max_memory_to_use = kLibraryMemory;
  gxJpegSourceMgr* src = &s->src;
  src->pub.init_source = gx_JpegInitSource;
  src->pub.fill_input_buffer = gx_JpegFillInputBuffer;
  src->pub.skip_input_data = gx_JpegSkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = gx_JpegTermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->stream = stream;
  src->memory = memory;
  s->cinfo.src = &src->pub;
  return 1;
}

// 1 when a whole header (with an image) was read; 0 when the data ended
// first or the library failed.
int gx_JpegTryReadHeader(gxJpegState* s) {
  if (!s->alive) return 0;
  if (setjmp(s->err.jump)) {
    gx_JpegDestroy(s);
    return 0;
  }
  return jpeg_read_header(&s->cinfo, TRUE) == JPEG_HEADER_OK ? 1 : 0;
}

// Starts decompression scaled by 1/denominator, with the fast integer
// transform when asked, into rows of the given colour space.
int gx_JpegTryStart(gxJpegState* s, unsigned denominator, int fast, J_COLOR_SPACE out) {
  if (!s->alive) return 0;
  if (setjmp(s->err.jump)) {
    gx_JpegDestroy(s);
    return 0;
  }
  s->cinfo.scale_num = 1;
  s->cinfo.scale_denom = denominator;
  if (fast) s->cinfo.dct_method = JDCT_IFAST;
  s->cinfo.out_color_space = out;
  s->cinfo.dither_mode = JDITHER_NONE;
  return jpeg_start_decompress(&s->cinfo) ? 1 : 0;
}

// One scanline into `row`: 1 when it came, 0 when the library delivered
// nothing (or failed, or is gone).
int gx_JpegTryReadRow(gxJpegState* s, JSAMPROW row) {
  if (!s->alive) return 0;
  if (setjmp(s->err.jump)) {
    gx_JpegDestroy(s);
    return 0;
  }
  return jpeg_read_scanlines(&s->cinfo, &row, 1) == 1 ? 1 : 0;
}

// A decompressor over the stream (at its start) with its header read; null
// when there is no memory or no header.
gxJpegState* gx_JpegOpenSource(IMemoryStream* stream, gxRasterMemoryStream* memory) {
  gxJpegState* s = static_cast<gxJpegState*>(gx_Alloc(sizeof(gxJpegState)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof(*s));
  if (gx_JpegTryCreate(s, stream, memory) && gx_JpegTryReadHeader(s)) return s;
  gx_JpegDestroy(s);
  gx_Free(s);
  return nullptr;
}

gxJpegState* gx_JpegOpen(IMemoryStream* stream) {
  if (!fw_Succeeded(stream->Seek(MW_SEEK_START, 0))) return nullptr;
  return gx_JpegOpenSource(stream, nullptr);
}

gxJpegState* gx_JpegOpen(gxRasterMemoryStream* memory) {
  memory->Rewind();
  return gx_JpegOpenSource(nullptr, memory);
}

// The raster stream over the whole of a middleware stream: its own block
// when that is flat, else a copy.
bool FillRasterStream(IMemoryStream* stream, gxRasterMemoryStream* memory) {
  const int32_t size = stream->Size();
  if (size <= 0 || !fw_Succeeded(stream->Seek(MW_SEEK_START, 0))) return false;
  uint8_t* address = nullptr;
  int32_t count = 0;
  if (fw_Succeeded(stream->GetBuffer(&address, &count)) && address && count >= size)
    return memory->SetMemory(address, static_cast<size_t>(size), false);
  uint8_t* bytes = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(size)));
  if (!bytes) return false;
  int32_t done = 0;
  const bool ok = fw_Succeeded(stream->Read(bytes, size, &done)) && done == size &&
                  memory->SetMemory(bytes, static_cast<size_t>(size), true);
  gx_Free(bytes);
  return ok;
}

void gx_JpegClose(gxJpegState* s) {
  if (!s) return;
  gx_JpegDestroy(s);
  gx_Free(s);
}

// The sample layout of the decoded rows: grey (1 byte) or RGB (3 bytes);
// -1 for anything else (CMYK and YCCK among them).
int32_t LayoutOf(const jpeg_decompress_struct& c) {
  if (c.out_color_space == JCS_GRAYSCALE) return GX_SAMPLE_GRAY;
  if (c.out_color_space == JCS_RGB && c.num_components == 3) return GX_SAMPLE_RGB;
  return -1;
}

// The library's rows in the layout of a bitmap's pixel format: ARGB words
// (bytes blue, green, red, alpha 255), bytes red, green, blue, or RGB565
// words ((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3, undithered); grey
// images are widened the same way. So rows land in the bitmap as they are.
J_COLOR_SPACE RowSpaceOf(int32_t pixelFormat) {
  switch (pixelFormat) {
    case GX_PIXEL_ARGB8888: return JCS_EXT_BGRA;
    case GX_PIXEL_RGB565: return JCS_RGB565;
    default: return JCS_RGB;
  }
}

// The library's scale for a sample size: 1/1, 1/2, 1/4 or 1/8, the largest
// not above it.
unsigned DenominatorFor(int32_t sampleSize) {
  if (sampleSize >= 8) return 8;
  if (sampleSize >= 4) return 4;
  if (sampleSize >= 2) return 2;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- decoder

gxJpegDecoder::gxJpegDecoder() { m_raster = new (std::nothrow) gxRasterJpegDecoder(); }

gxJpegDecoder::~gxJpegDecoder() {
  --m_users;
  DestroyState();
  delete m_raster;
}

void gxJpegDecoder::DestroyState() {
  gx_JpegClose(m_state);
  m_state = nullptr;
}

bool gxJpegDecoder::Begin(IMemoryStream* stream, int32_t length, int32_t pixelFormat) {
  DestroyState();
  m_failed = 0;
  m_gray = 0;
  if (!stream || length == 0) return false;
  m_state = gx_JpegOpen(stream);
  if (!m_state) return false;
  const jpeg_decompress_struct& c = m_state->cinfo;
  m_width = static_cast<int32_t>(c.image_width);
  m_height = static_cast<int32_t>(c.image_height);
  m_haveSize = 1;
  const int32_t layout = LayoutOf(c);
  if (layout < 0) return false;  // CMYK, YCCK: four bytes a pixel are not read as three
  m_gray = layout == GX_SAMPLE_GRAY ? 1 : 0;
  if (!gx_JpegTryStart(m_state, 1, 0, RowSpaceOf(pixelFormat))) {
    m_failed = 1;
    return false;
  }
  return m_state->cinfo.output_width == c.image_width && m_state->cinfo.output_height == c.image_height;
}

gxBitmap* gxJpegDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                                int32_t* frameCount) {
  gxBitmap* result = nullptr;
  m_bitmap = nullptr;
  m_pixelFormat = pixelFormat;
  if (Begin(stream, streamLength, pixelFormat)) {
    gxStillRows rows;
    if (rows.Begin(*this, m_width, m_height, pixelFormat)) {
      m_scaled = rows.Scaled() ? 1 : 0;
      const size_t rowBytes = static_cast<size_t>(m_width) * static_cast<size_t>(rows.Bitmap()->BytesPerPixel());
      bool ok = true;
      // The library writes each row in the bitmap's own layout, straight
      // into the bitmap (or the converted row of a scaled one).
      for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* dst = rows.Row(y);
        if (!m_failed && !gx_JpegTryReadRow(m_state, dst)) m_failed = 1;
        if (m_failed) {
          // A grey image that breaks off fails; a colour one is white below
          // the rows it had.
          if (m_gray) {
            ok = false;
            break;
          }
          std::memset(dst, 0xff, rowBytes);
        }
        rows.Commit(y);
      }
      if (ok) result = rows.Take();
    }
  }
  DestroyState();
  if (result && frameCount) *frameCount = 1;
  return result;
}

int32_t gxJpegDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  DestroyState();
  m_haveSize = 0;
  if (!stream || !size) return 0;
  gxJpegState* s = gx_JpegOpen(stream);
  if (!s) return 0;
  m_width = static_cast<int32_t>(s->cinfo.image_width);
  m_height = static_cast<int32_t>(s->cinfo.image_height);
  m_haveSize = 1;
  gx_JpegClose(s);
  size->width = m_width;
  size->height = m_height;
  return 1;
}

int32_t gxJpegDecoder::GetSize(gxImageSize* size) {
  if (!m_haveSize || !size) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

fwResult gxJpegDecoder::Reset() {
  DestroyState();
  m_haveSize = 0;
  m_failed = 0;
  m_gray = 0;
  gxImageDecoder::Reset();  // target size and scaled flag
  return GX_OK;
}

int32_t gxJpegDecoder::DecodeSampled(IMemoryStream* stream, int32_t, int32_t sampleSize, gxBitmap** bitmap) {
  if (!stream || !bitmap) return 0;
  if (!fw_Succeeded(stream->Seek(MW_SEEK_START, 0)) || stream->Size() == 0) return 0;
  if (!m_raster) return 0;
  gxRasterMemoryStream memory;
  if (!FillRasterStream(stream, &memory)) return 0;
  gxRasterBitmap raster;
  m_raster->sampleSize = std::max(sampleSize, 1);
  const bool decoded = m_raster->Decode(&memory, &raster, GX_CONFIG_RGB565, 1);
  m_raster->sampleSize = 1;
  if (!decoded) return 0;
  gxBitmap* target = *bitmap ? *bitmap : new (std::nothrow) gxBitmap(OutputKind());
  if (!target) return 0;
  const int32_t w = static_cast<int32_t>(raster.Width()), h = static_cast<int32_t>(raster.Height());
  if (target->Allocate(w, h, GX_PIXEL_RGB565, GX_ALLOC_LIMITED) != GX_OK) {
    if (target != *bitmap) delete target;
    return 0;
  }
  const size_t bytes = static_cast<size_t>(w) * 2;
  gxPixelLockScope lock(raster);
  const uint8_t* src = static_cast<const uint8_t*>(raster.Pixels());
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(target->Pixels() + bytes * static_cast<size_t>(y), src + static_cast<size_t>(raster.RowBytes()) * y,
                bytes);
  *bitmap = target;
  return 1;
}

// ---------------------------------------------------------------- sampled

bool gxRasterJpegDecoder::Decode(gxRasterMemoryStream* stream, gxRasterBitmap* bitmap, int32_t preferredConfig,
                                 int32_t mode) {
  if (!bitmap || !stream) return false;
  gxJpegState* s = gx_JpegOpen(stream);
  if (!s) return false;
  const int32_t size = std::max(sampleSize, 1);
  const int32_t layout = LayoutOf(s->cinfo);
  if (layout < 0 ||
      !gx_JpegTryStart(s, DenominatorFor(size), 1, layout == GX_SAMPLE_GRAY ? JCS_GRAYSCALE : JCS_RGB)) {
    gx_JpegClose(s);
    return false;
  }
  const jpeg_decompress_struct& c = s->cinfo;
  const int32_t outWidth = static_cast<int32_t>(c.output_width);
  const int32_t outHeight = static_cast<int32_t>(c.output_height);
  // What the library's scale left to the sampler.
  const int32_t rest =
      static_cast<int32_t>(static_cast<uint64_t>(c.output_width) * static_cast<uint64_t>(size) / c.image_width);
  gxBitmapConfig config = GX_CONFIG_ARGB8888;
  if (preferredConfig == GX_CONFIG_RGB565 || preferredConfig == GX_CONFIG_ARGB4444 ||
      preferredConfig == GX_CONFIG_ARGB8888)
    config = static_cast<gxBitmapConfig>(preferredConfig);
  gxRowSampler sampler;
  sampler.Setup(outWidth, outHeight, rest);
  bitmap->SetConfig(config, static_cast<uint32_t>(sampler.outWidth), static_cast<uint32_t>(sampler.outHeight));
  bitmap->SetOpaqueFlag(true);
  if (mode == 0) {
    gx_JpegClose(s);
    return true;
  }
  const uint64_t store = static_cast<uint64_t>(bitmap->RowBytes()) * bitmap->Height();
  if (sampler.outWidth < 1 || sampler.outHeight < 1 || store > GX_PIXEL_STORE_LIMIT || !bitmap->AllocPixels()) {
    gx_JpegClose(s);
    return false;
  }
  const int32_t bytesPerSample = layout == GX_SAMPLE_GRAY ? 1 : 3;
  uint8_t* line = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(outWidth) * bytesPerSample));
  bool ok = line != nullptr;
  if (ok) {
    gxPixelLockScope lock(*bitmap);
    ok = sampler.Begin(bitmap, layout, dither != 0);
    bool broken = false;
    for (int32_t y = 0; ok && y < sampler.outHeight; ++y) {
      // Read (and pass over) scanlines up to the one this row samples.
      const uint32_t wanted = static_cast<uint32_t>(sampler.startY + y * sampler.stepY);
      while (!broken && c.output_scanline <= wanted) {
        if (!gx_JpegTryReadRow(s, line)) {
          // Grey data that breaks off fails; colour is white from here on.
          broken = true;
          if (layout == GX_SAMPLE_GRAY) ok = false;
          std::memset(line, 0xff, static_cast<size_t>(outWidth) * bytesPerSample);
        }
      }
      if (!ok) break;
      sampler.proc(sampler.dstPixels + static_cast<size_t>(sampler.dstRowBytes) * y,
                   line + static_cast<size_t>(sampler.startX) * bytesPerSample, sampler.outWidth,
                   sampler.SourceStep(), y);
    }
  }
  gx_Free(line);
  gx_JpegClose(s);
  if (!ok) bitmap->FreePixels();
  return ok;
}

// ---------------------------------------------------------------- registration

gxImageDecoder* gx_CreateJpegDecoder() { return new (std::nothrow) gxJpegDecoder(); }

namespace {

// The image source's private decoder of one sampled decode.
gxBitmap* RoadSampled(gxImageDecoder* decoder, IMemoryStream* stream, int32_t pixelFormat, int32_t sample,
                      gxBitmap* frame) {
  gxBitmap* bitmap = frame;
  if (!decoder || !static_cast<gxJpegDecoder*>(decoder)->DecodeSampled(stream, pixelFormat, sample, &bitmap))
    return nullptr;
  return bitmap;
}

const gxJpegRoad kRoad = {&gx_CreateJpegDecoder, &RoadSampled};

}  // namespace

void gx_RegisterJpegDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_JPEG, &gx_MakeDecoderWord<gx_CreateJpegDecoder>,
                                     &gx_DestroyDecoderWord);
  gx_SetJpegRoad(&kRoad);
}

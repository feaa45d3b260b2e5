// Image source and decoder front-end. UI thread.
#include "graphics/images/gxImageSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/images/gxImageDecoder.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/mwFactory.h"
#include "middleware/services/mwMemoryStream.h"

namespace {

constexpr fwResult kOk = FW_PORT_OK;
constexpr fwResult kFail = FW_PORT_FAIL;

// ---- bitmap access through its slots -------------------------------------

int32_t WidthOf(gxBitmap* b) {
  int32_t v = 0;
  return b && fw_Succeeded(b->GetWidth(&v)) ? v : 0;
}
int32_t HeightOf(gxBitmap* b) {
  int32_t v = 0;
  return b && fw_Succeeded(b->GetHeight(&v)) ? v : 0;
}
int32_t FormatOf(gxBitmap* b) {
  int32_t v = 0;
  return b && fw_Succeeded(b->GetFormat(&v)) ? v : -1;
}
uint8_t* PixelsOf(gxBitmap* b) {
  void* p = nullptr;
  return b && fw_Succeeded(b->GetPixels(&p)) ? static_cast<uint8_t*>(p) : nullptr;
}

// A frame's rectangle inside the logical screen: the frame bitmap's position
// and size, or (0, 0) and the bitmap's own size for a plain bitmap.
struct FrameRect {
  int32_t x, y, w, h;
};
FrameRect RectOf(gxBitmap* frame) {
  FrameRect r{0, 0, WidthOf(frame), HeightOf(frame)};
  if (auto* f = dynamic_cast<gxFrameBitmap*>(frame)) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (fw_Succeeded(f->GetPosition(&x, &y))) r.x = x, r.y = y;
    if (fw_Succeeded(f->GetSize(&w, &h))) r.w = w, r.h = h;
  }
  return r;
}
int32_t DisposalOf(gxBitmap* frame) {
  auto* f = dynamic_cast<gxFrameBitmap*>(frame);
  return f ? f->GetDisposal() : 0;
}

// The part of a w x h rectangle at (x, y) that lies inside a cw x ch canvas
// and inside the sw x sh source it comes from; false when nothing is left.
// Positions and sizes come from files: computed in 64 bits.
struct Clip {
  int32_t dx, dy;  // first canvas pixel
  int32_t sx, sy;  // first source pixel
  int32_t w, h;
};
bool ClipRect(const FrameRect& r, int32_t cw, int32_t ch, int32_t sw, int32_t sh, Clip* out) {
  int64_t w = std::min<int64_t>(r.w, sw), h = std::min<int64_t>(r.h, sh);
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return false;
  int64_t x0 = r.x, y0 = r.y, x1 = x0 + w, y1 = y0 + h;
  int64_t cx0 = std::max<int64_t>(x0, 0), cy0 = std::max<int64_t>(y0, 0);
  int64_t cx1 = std::min<int64_t>(x1, cw), cy1 = std::min<int64_t>(y1, ch);
  if (cx0 >= cx1 || cy0 >= cy1) return false;
  *out = Clip{int32_t(cx0), int32_t(cy0), int32_t(cx0 - x0), int32_t(cy0 - y0), int32_t(cx1 - cx0),
              int32_t(cy1 - cy0)};
  return true;
}

// ---- decoders ---------------------------------------------------------------

gxImageDecoder* g_installed[GX_FORMAT_MNG + 1] = {};
const gxJpegRoad* g_jpegRoad = nullptr;

// The graphics service's slot of each format's shared decoder.
int32_t ServiceIndexOf(int32_t code) {
  switch (code) {
    case GX_FORMAT_BMP: return 5;
    case GX_FORMAT_GIF: return 6;
    case GX_FORMAT_ICO: return 7;
    case GX_FORMAT_JPEG: return 8;
    case GX_FORMAT_MNG: return 9;
    case GX_FORMAT_LZW: return 10;
    case GX_FORMAT_PNG: return 11;
    case GX_FORMAT_WBMP: return 12;
    default: return -1;
  }
}

}  // namespace

gxImageDecoder* gx_CreateDecoderForFormat(int32_t code) {
  if (code > 0 && code <= GX_FORMAT_MNG && g_installed[code]) return g_installed[code];
  int32_t index = ServiceIndexOf(code);
  if (index < 0) return nullptr;
  return static_cast<gxImageDecoder*>(mw_GetGraphicsService(index));
}

void gx_InstallDecoder(int32_t code, gxImageDecoder* decoder) {
  if (code > 0 && code <= GX_FORMAT_MNG) g_installed[code] = decoder;
}

void gx_SetJpegRoad(const gxJpegRoad* road) { g_jpegRoad = road; }

fwResult gx_ReadStreamHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!stream || !size) return kFail;
  uint8_t head[GX_SNIFF_BYTES] = {};
  int32_t got = 0;
  if (!fw_Succeeded(stream->Read(head, GX_SNIFF_BYTES, &got)) || got <= 0) return kFail;
  int32_t code = 0;
  if (!gx_SniffImageFormat(&code, head, got)) return kFail;
  gxImageDecoder* decoder = gx_CreateDecoderForFormat(code);
  if (!decoder) return kFail;
  int32_t ok = decoder->ReadHeader(stream, size);
  decoder->Reset();
  return ok ? kOk : kFail;
}

// ---- the source -----------------------------------------------------------

gxImageSource::gxImageSource(gxBitmap* bitmap) {
  m_frameCount = 1;
  // Reserve gives the starting capacity of 5.
  if (m_frames.Reserve(1)) {
    SetFrame(0, bitmap);
  } else {
    delete bitmap;  // no room to keep it: the source is empty
    m_frameCount = 0;
    bitmap = nullptr;
  }
  m_width = WidthOf(bitmap);
  m_height = HeightOf(bitmap);
}

gxImageSource* gxImageSource::FromStream(IMemoryStream* stream) {
  auto* source = new (std::nothrow) gxImageSource();
  if (!source) return nullptr;
  source->m_stream = stream;
  if (stream) stream->AddRef();
  source->m_undecoded = 1;
  source->m_holdsReference = 1;
  return source;
}

gxImageSource::~gxImageSource() {
  ClearFrames();
  if (m_stream) {
    if (m_holdsReference) m_stream->Release();
    else delete m_stream;
    m_stream = nullptr;
  }
  DestroyCanvas();
  delete m_jpeg;
  m_jpeg = nullptr;
  m_frames.Free();
}

gxBitmap* gxImageSource::Frame(int32_t index) const {
  if (index < 0) return nullptr;
  return reinterpret_cast<gxBitmap*>(m_frames.GetAt(uint32_t(index)));
}

void gxImageSource::SetFrame(int32_t index, gxBitmap* bitmap) {
  if (index < 0 || uint32_t(index) >= m_frames.GetCount()) {
    delete bitmap;
    return;
  }
  // The array hands its entries out read-only; they are ours to replace.
  auto* slot = const_cast<fwWord*>(m_frames.Data()) + index;
  auto* old = reinterpret_cast<gxBitmap*>(*slot);
  if (old && old != bitmap) delete old;
  *slot = reinterpret_cast<fwWord>(bitmap);
}

void gxImageSource::DestroyFrame(int32_t index) { SetFrame(index, nullptr); }

void gxImageSource::ClearFrames() {
  for (uint32_t i = 0; i < m_frames.GetCount(); ++i) DestroyFrame(int32_t(i));
  m_frames.Reserve(0);
  m_current = 0;
}

void gxImageSource::DestroyCanvas() {
  delete m_canvas;
  m_canvas = nullptr;
  m_shown = -1;
}

fwResult gxImageSource::ReadInfo(gxImageSize* size) {
  if (!m_stream || !m_undecoded) return kFail;
  return gx_ReadStreamHeader(m_stream, size);
}

fwResult gxImageSource::SetQuality(int32_t mode) {
  m_quality = mode;
  if (mode == 1) m_sampleFactor = 2;
  else if (mode == 0 || mode == 2) m_sampleFactor = 1;
  return FW_OK;
}

gxImageDecoder* gxImageSource::FetchDecoder(bool resniff) {
  if (!m_stream) return nullptr;
  if (!fw_Succeeded(m_stream->Seek(MW_SEEK_START, 0))) return nullptr;
  uint8_t head[GX_SNIFF_BYTES] = {};
  int32_t got = 0;
  if (!fw_Succeeded(m_stream->Read(head, GX_SNIFF_BYTES, &got))) return nullptr;
  if (resniff || m_format == GX_FORMAT_NONE) {
    int32_t code = 0;
    gx_SniffImageFormat(&code, head, got);
    m_format = code;
  }
  if (m_format == GX_FORMAT_NONE) return nullptr;
  return gx_CreateDecoderForFormat(m_format);
}

fwResult gxImageSource::Decode(int32_t, gxBitmap** bitmap, uintptr_t, int32_t* height, int32_t kind) {
  return DecodeGeneral(kind, 0, 0, false, bitmap, height);
}

fwResult gxImageSource::DecodeToSize(int32_t, int32_t width, int32_t height, gxBitmap** bitmap, int32_t kind) {
  return DecodeGeneral(kind, width, height, true, bitmap, nullptr);
}

fwResult gxImageSource::DecodeGeneral(int32_t kind, int32_t targetWidth, int32_t targetHeight, bool sized,
                                      gxBitmap** bitmap, int32_t* height) {
  m_outputKind = kind;
  if (!m_stream) return kFail;
  if (!fw_Succeeded(m_stream->Seek(MW_SEEK_START, 0))) return kFail;
  uint8_t head[GX_SNIFF_BYTES] = {};
  int32_t got = 0;
  if (!fw_Succeeded(m_stream->Read(head, GX_SNIFF_BYTES, &got))) return kFail;
  if (m_format == GX_FORMAT_NONE) {
    int32_t code = 0;
    gx_SniffImageFormat(&code, head, got);
    m_format = code;
  }
  if (m_format == GX_FORMAT_NONE) return kFail;
  if (m_format == GX_FORMAT_JPEG && !sized) return DecodeJpeg(bitmap, height);

  gxImageDecoder* decoder = gx_CreateDecoderForFormat(m_format);
  if (!decoder) return kFail;
  if (sized) decoder->SetTargetSize(targetWidth, targetHeight);
  decoder->SetOutputFormat(kind);
  if (!fw_Succeeded(DecodeFrames(decoder, 2, 0, 0, true))) {
    decoder->Reset();
    return kFail;
  }
  decoder->Reset();
  gxBitmap* first = Frame(0);
  if (bitmap) *bitmap = first;
  m_undecoded = 0;
  if (height) *height = HeightOf(first);
  return kOk;
}

fwResult gxImageSource::DecodeJpeg(gxBitmap** bitmap, int32_t* height) {
  if (!m_jpeg) m_jpeg = g_jpegRoad && g_jpegRoad->create ? g_jpegRoad->create() : nullptr;
  if (!m_jpeg) return kFail;
  auto drop = [this]() {
    m_jpeg->Reset();
    delete m_jpeg;
    m_jpeg = nullptr;
  };
  m_jpeg->SetOutputFormat(m_outputKind);
  gxImageSize size;
  if (!m_jpeg->ReadHeader(m_stream, &size)) {
    drop();
    return kFail;
  }
  m_width = size.width;
  m_height = size.height;
  if (m_quality == 2) {
    int64_t bytes = int64_t(m_width) * m_height * 2;
    m_sampleFactor = bytes <= 80000 ? 1 : 2;
  }
  gxBitmap* result = g_jpegRoad->decodeSampled(m_jpeg, m_stream, 2, m_sampleFactor, Frame(0));
  if (!result) {
    drop();
    return kFail;
  }
  if (m_frames.GetCount() == 0 && !m_frames.Reserve(1)) {
    if (result != Frame(0)) delete result;
    drop();
    return kFail;
  }
  SetFrame(0, result);
  m_width = WidthOf(result);
  m_height = HeightOf(result);
  drop();
  if (bitmap) *bitmap = result;
  if (height) *height = m_height;
  m_undecoded = 0;
  m_frameCount = 1;
  return kOk;
}

fwResult gxImageSource::PrepareFrames(gxImageDecoder* decoder, int32_t pixelFormat) {
  gxBitmap* present = Frame(0);
  int32_t count = 0;
  int32_t length = m_stream->Size();
  gxBitmap* first = decoder->DecodeFrame(m_stream, pixelFormat, length, &count, present ? 1 : 0);
  if (present && first && first != present) {
    // A header-only pass handed a bitmap back anyway: frame 0 stays.
    delete first;
    first = nullptr;
  }
  if (count < 1 || (!present && !first)) {
    if (!present) delete first;
    return kFail;
  }
  if (!present) {
    const bool firstDecode = m_height == 0;
    m_width = WidthOf(first);
    m_height = HeightOf(first);
    // An animation is as large as its logical screen, also when frame 0 is
    // decoded again later (it may be smaller than the screen, or reach past
    // it): the canvas was made from that size.
    if (count > 1) {
      if (auto* f = dynamic_cast<gxFrameBitmap*>(first)) {
        int32_t sw = 0, sh = 0;
        if (fw_Succeeded(f->GetScreenSize(&sw, &sh))) m_width = sw, m_height = sh;
      }
    }
    // The canvas format is chosen once; a later decode keeps what the frames
    // since then have shown it to be.
    if (firstDecode) m_framePixelFormat = FormatOf(first);
    if (firstDecode && count > 1) {
      for (int32_t i = 0; i < count; ++i) {
        gxImageSize size;
        if (!decoder->GetSize(&size) || size.width != m_width || size.height != m_height) {
          m_framePixelFormat = 0;
          break;
        }
        delete decoder->DecodeNextFrame(1);
      }
      int32_t again = 0;
      delete decoder->DecodeFrame(m_stream, m_framePixelFormat, length, &again, 1);
    }
  }
  // Frames beyond a smaller count would be lost by the resize.
  for (uint32_t i = uint32_t(count); i < m_frames.GetCount(); ++i) DestroyFrame(int32_t(i));
  if (!m_frames.Reserve(uint32_t(count))) {
    if (!present) delete first;
    return kFail;
  }
  m_frameCount = count;
  if (!present) SetFrame(0, first);
  return kOk;
}

fwResult gxImageSource::DecodeFrames(gxImageDecoder* decoder, int32_t pixelFormat, int32_t first, int32_t end,
                                     bool compose) {
  if (!fw_Succeeded(PrepareFrames(decoder, pixelFormat))) return kFail;
  int32_t start = first ? first : 1;
  int32_t stop = std::min(end, m_frameCount);
  for (int32_t i = 1; i < start; ++i) delete decoder->DecodeNextFrame(1);
  for (int32_t i = start; i < stop; ++i) {
    gxBitmap* held = Frame(i);
    gxBitmap* next = decoder->DecodeNextFrame(held ? 1 : 0);
    if (held) {
      // Passed over: the frame already held stays.
      if (next != held) delete next;
      continue;
    }
    if (!next) return kFail;
    SetFrame(i, next);
    // A frame of another format (ARGB once a frame is transparent): the
    // frames after it are asked for in ARGB; the canvas keeps what it shows
    // and turns ARGB when such a frame is composed on it.
    if (m_framePixelFormat != 0 && FormatOf(next) != m_framePixelFormat) m_framePixelFormat = 0;
  }
  if (m_frameCount < 2) {
    PlaceOnScreen();
    return kOk;
  }
  if (!m_canvas && !fw_Succeeded(CreateCanvas(m_width, m_height, m_framePixelFormat))) return kFail;
  if (!compose) return kOk;
  if (gxBitmap* f = Frame(first)) {
    if (first == 0) ClearCanvas();
    ComposeFrame(f);
    MarkShown(first);
  }
  return kOk;
}

void gxImageSource::PlaceOnScreen() {
  auto* frame = dynamic_cast<gxFrameBitmap*>(Frame(0));
  if (!frame) return;
  int32_t sw = 0, sh = 0;
  if (!fw_Succeeded(frame->GetScreenSize(&sw, &sh)) || sw <= 0 || sh <= 0) return;
  const FrameRect r = RectOf(frame);
  if (r.x == 0 && r.y == 0 && r.w == sw && r.h == sh && WidthOf(frame) == sw && HeightOf(frame) == sh) return;
  // A frame smaller than its screen, or beside it: shown in its place on a
  // transparent screen, never stretched or tiled to the screen's size. A
  // screen past the canvas limit keeps the frame as it is.
  gxBitmap* held = m_canvas;
  m_canvas = nullptr;
  if (fw_Succeeded(CreateCanvas(sw, sh, GX_PIXEL_ARGB8888))) {
    ComposeFrame(frame);
    SetFrame(0, m_canvas);  // frees the frame
    m_width = sw;
    m_height = sh;
  }
  m_canvas = held;
}

fwResult gxImageSource::CreateCanvas(int32_t width, int32_t height, int32_t pixelFormat) {
  if (width <= 0 || height <= 0) return kFail;
  int32_t bytesPerPixel = pixelFormat == 0 ? 4 : pixelFormat == 1 ? 3 : pixelFormat == 2 ? 2 : 0;
  if (!bytesPerPixel || int64_t(bytesPerPixel) * height * width > kMaxCanvasBytes) return kFail;
  auto* canvas = new (std::nothrow) gxBitmap(m_outputKind);
  if (!canvas) return kFail;
  // Mode 1: the heap's pools only (TryAlloc), at most 10 MiB, cleared.
  if (!fw_Succeeded(canvas->Allocate(width, height, pixelFormat, 1)) || !fw_Succeeded(canvas->Fill(0))) {
    delete canvas;
    return kFail;
  }
  DestroyCanvas();
  m_canvas = canvas;
  m_shown = -1;
  return kOk;
}

void gxImageSource::ClearCanvas() {
  if (!m_canvas) return;
  m_canvas->Fill(0);
  uint8_t* mask = m_canvas->AlphaMask();
  if (mask) std::memset(mask, 0, size_t(WidthOf(m_canvas)) * size_t(HeightOf(m_canvas)));
  m_shown = -1;
}

void gxImageSource::MarkShown(int32_t n) {
  gxBitmap* frame = Frame(n);
  m_shown = frame ? n : -1;
  if (!frame) return;
  const FrameRect r = RectOf(frame);
  m_shownRect[0] = r.x;
  m_shownRect[1] = r.y;
  m_shownRect[2] = std::min(r.w, WidthOf(frame));
  m_shownRect[3] = std::min(r.h, HeightOf(frame));
  m_shownDisposal = DisposalOf(frame);
}

bool gxImageSource::PromoteCanvas() {
  if (!m_canvas || FormatOf(m_canvas) != GX_PIXEL_RGB565) return m_canvas != nullptr;
  const int32_t w = WidthOf(m_canvas), h = HeightOf(m_canvas);
  auto* argb = new (std::nothrow) gxBitmap(m_outputKind);
  if (!argb) return false;
  if (!fw_Succeeded(argb->Allocate(w, h, GX_PIXEL_ARGB8888, 1))) {
    delete argb;
    return false;
  }
  const auto* src = reinterpret_cast<const uint16_t*>(PixelsOf(m_canvas));
  auto* dst = reinterpret_cast<uint32_t*>(PixelsOf(argb));
  const uint8_t* mask = m_canvas->AlphaMask();
  if (!src || !dst) {
    delete argb;
    return false;
  }
  const size_t count = size_t(w) * size_t(h);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = src[i];
    const uint32_t r = (v >> 11) << 3, g = ((v >> 5) & 0x3f) << 2, b = (v & 0x1f) << 3;
    dst[i] = mask && mask[i] == 0 ? 0u : 0xff000000u | r << 16 | g << 8 | b;
  }
  delete m_canvas;
  m_canvas = argb;
  return true;
}

void gxImageSource::ComposeFrame(gxBitmap* frame) {
  if (!m_canvas || !frame) return;
  // An ARGB frame on an RGB565 canvas (the first transparent frame of an
  // animation): the canvas turns ARGB with what it shows.
  if (FormatOf(frame) == GX_PIXEL_ARGB8888 && !PromoteCanvas()) return;
  int32_t c = FormatOf(m_canvas), f = FormatOf(frame);
  uint8_t* dst = PixelsOf(m_canvas);
  uint8_t* src = PixelsOf(frame);
  if (!dst || !src) return;
  int32_t cw = WidthOf(m_canvas), ch = HeightOf(m_canvas);
  int32_t fw = WidthOf(frame), fh = HeightOf(frame);
  Clip k;
  if (!ClipRect(RectOf(frame), cw, ch, fw, fh, &k)) return;
  if (c == 0 && f == 0) {
    for (int32_t row = 0; row < k.h; ++row) {
      auto* d = reinterpret_cast<uint32_t*>(dst) + size_t(k.dy + row) * size_t(cw) + k.dx;
      auto* s = reinterpret_cast<const uint32_t*>(src) + size_t(k.sy + row) * size_t(fw) + k.sx;
      for (int32_t i = 0; i < k.w; ++i) {
        uint32_t sp = s[i], dp = d[i];
        uint32_t a = sp >> 24, da = dp >> 24;
        uint32_t out = (da + (255 - da) * a / 255) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t sc = (sp >> shift) & 0xff, dc = (dp >> shift) & 0xff;
          uint32_t v = dc * (255 - a) / 255 + sc * a / 255;
          out |= std::min<uint32_t>(v, 255) << shift;
        }
        d[i] = out;
      }
    }
  } else if (c == 0 && f == 2) {
    for (int32_t row = 0; row < k.h; ++row) {
      auto* d = reinterpret_cast<uint32_t*>(dst) + size_t(k.dy + row) * size_t(cw) + k.dx;
      auto* s = reinterpret_cast<const uint16_t*>(src) + size_t(k.sy + row) * size_t(fw) + k.sx;
      for (int32_t i = 0; i < k.w; ++i) {
        uint32_t v = s[i];
        uint32_t r = (v >> 11) << 3, g = ((v >> 5) & 0x3f) << 2, b = (v & 0x1f) << 3;
        d[i] = 0xff000000u | r << 16 | g << 8 | b;
      }
    }
  } else if (c == 2 && f == 2) {
    for (int32_t row = 0; row < k.h; ++row) {
      auto* d = reinterpret_cast<uint16_t*>(dst) + size_t(k.dy + row) * size_t(cw) + k.dx;
      auto* s = reinterpret_cast<const uint16_t*>(src) + size_t(k.sy + row) * size_t(fw) + k.sx;
      std::memcpy(d, s, size_t(k.w) * 2);
      // The canvas's mask (from its clearing) shows what is drawn.
      if (uint8_t* mask = m_canvas->AlphaMask())
        std::memset(mask + size_t(k.dy + row) * size_t(cw) + k.dx, 0xff, size_t(k.w));
    }
  }
}

void gxImageSource::ClearFrameRect(gxBitmap* frame) {
  if (!frame) return;
  const FrameRect r = RectOf(frame);
  ClearArea(r.x, r.y, std::min(r.w, WidthOf(frame)), std::min(r.h, HeightOf(frame)));
}

void gxImageSource::ClearArea(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!m_canvas) return;
  Clip k;
  // The area the frame covered: its rectangle, limited to the canvas and to
  // the frame's own pixels.
  const int32_t cw = WidthOf(m_canvas), ch = HeightOf(m_canvas);
  if (!ClipRect(FrameRect{x, y, w, h}, cw, ch, w, h, &k)) return;
  m_canvas->ClearRect(k.w, k.h, k.dx, k.dy);
  if (uint8_t* mask = m_canvas->AlphaMask())
    for (int32_t row = 0; row < k.h; ++row) std::memset(mask + size_t(k.dy + row) * size_t(cw) + k.dx, 0, size_t(k.w));
}

fwResult gxImageSource::NextFrame(int32_t n, gxBitmap** bitmap) {
  if (n < 0 || n >= m_frameCount) return kFail;
  gxImageDecoder* decoder = nullptr;
  auto finish = [&](fwResult result) {
    if (decoder) decoder->Reset();
    return result;
  };
  if (!Frame(n)) {
    decoder = FetchDecoder(true);
    if (!decoder) return kFail;
    DecodeFrames(decoder, m_framePixelFormat, n, n + 1, false);
    if (!Frame(n)) return finish(kFail);
  }
  m_current = n;
  if (m_frameCount == 1) {
    if (bitmap) *bitmap = Frame(n);
    return finish(kOk);
  }
  if (!m_canvas) {
    const int32_t format = FormatOf(Frame(n)) == m_framePixelFormat ? m_framePixelFormat : GX_PIXEL_ARGB8888;
    if (!fw_Succeeded(CreateCanvas(m_width, m_height, format))) return finish(kFail);
  }
  if (n > 0 && m_shown == n - 1 && m_shownDisposal != 3) {
    // The frame before this one is on the canvas: its disposal, then this.
    if (m_shownDisposal == 2) ClearArea(m_shownRect[0], m_shownRect[1], m_shownRect[2], m_shownRect[3]);
  } else {
    // Frame 0, a frame after skipped ones, after a frame restored to what
    // was before it, or on a new canvas: the canvas as it stood before
    // frame n, replayed from an empty one (a disposal 2 frame leaves its
    // rectangle cleared, a disposal 3 frame leaves nothing).
    ClearCanvas();
    if (n > 0) {
      if (decoder) decoder->Reset();
      decoder = FetchDecoder(true);
      if (decoder) DecodeFrames(decoder, m_framePixelFormat, 0, n, false);
      for (int32_t k = 0; k < n; ++k) {
        gxBitmap* f = Frame(k);
        if (!f) continue;
        const int32_t disposal = DisposalOf(f);
        if (disposal == 2) ClearFrameRect(f);
        else if (disposal != 3) ComposeFrame(f);
      }
    }
  }
  if (!m_canvas) return finish(kFail);
  ComposeFrame(Frame(n));
  MarkShown(n);
  // Passed frames are freed: only frame n stays decoded. (Decoding a later
  // frame decodes frame 0 again on the way, so freeing only the run just
  // behind n would keep frame 0 for good.)
  for (int32_t k = 0; k < m_frameCount; ++k)
    if (k != n) DestroyFrame(k);
  if (bitmap) *bitmap = m_canvas;
  return finish(kOk);
}

gxBitmap* gxImageSource::Shown() const { return m_frameCount > 1 ? m_canvas : Frame(m_current); }

fwResult gxImageSource::GetFrameHeight(int32_t* height) {
  if (m_undecoded) return kFail;
  gxBitmap* frame = Frame(m_current);
  if (!frame) return kFail;
  int32_t h = HeightOf(frame);
  // An animation keeps its logical screen height: the canvas is built from it.
  if (m_frameCount <= 1) m_height = h;
  if (height) *height = h;
  return kOk;
}

void gxImageSource::RefreshSize() {
  gxBitmap* frame = Frame(m_current);
  if (!frame) return;
  m_width = WidthOf(frame);
  m_height = HeightOf(frame);
}

fwResult gxImageSource::CreateMemoryStream(const uint8_t* data, int32_t length, gxImageSize* size) {
  if (!data || length <= 0) return kFail;
  mwMemoryStream* stream = mw_NewMemoryStream();
  if (!stream) return FW_FAIL;
  stream->AddRef();
  fwResult result = kFail;
  if (fw_Succeeded(stream->Attach(data, length))) result = gx_ReadStreamHeader(stream, size);
  stream->Release();
  return result;
}

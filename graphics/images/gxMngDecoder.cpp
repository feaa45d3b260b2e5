// The MNG decoder over libmng. UI thread.
//
// The library reads the whole stream first (mng_read) and then shows it
// (mng_display): read this way it asks, after every frame, for the wait that
// frame stands for, the last frame of a repeating animation included. The
// tick count is always 0 and no timer is armed: the library moves on only
// when the decoder resumes it.
//
// Nothing the file says may keep the UI thread in the library for long:
// LOOP chunks reach the library with their iteration counts lowered (the
// counts of nested loops multiply to at most the frames that can be
// counted), the end of the
// animation is reached at most twice per start (the second time is refused),
// one start makes at most GX_MNG_MAX_CALLS library calls and allocates at
// most GX_MNG_WORK_LIMIT bytes in all, and every handle's live blocks stay
// within GX_MNG_LIVE_LIMIT.
#include "graphics/images/gxMngDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>  // libmng's headers name FILE through jpeglib.h
#include <cstring>
#include <new>

#include <libmng.h>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxBmpDecoder.h"  // the service's decoder words
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

constexpr uint32_t kDefaultDelay = 100;  // ms, when the library asked for no wait

// Bytes of every handle's blocks (one UI thread; blocks carry their size).
uint64_t g_liveBytes = 0;
// The state of the handle inside a library call: its allocations count
// against its start's budget.
gxMngState* g_current = nullptr;

// Makes a state the one whose allocations are counted for the scope.
class CallScope {
 public:
  explicit CallScope(gxMngState* state) : m_saved(g_current) { g_current = state; }
  ~CallScope() { g_current = m_saved; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  gxMngState* m_saved;
};

gxMngState* StateOf(mng_handle handle) { return static_cast<gxMngState*>(mng_get_userdata(handle)); }

uint32_t ReadBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Writes the byte of the stream at `offset` into the window of delivered
// bytes [start, start + count) when it falls inside.
void PutByte(uint8_t* window, int64_t start, int64_t count, int64_t offset, uint8_t value) {
  if (offset >= start && offset < start + count) window[offset - start] = value;
}
void PutBe32(uint8_t* window, int64_t start, int64_t count, int64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) PutByte(window, start, count, offset + i, uint8_t(value >> (24 - 8 * i)));
}

// The lowered LOOP fields over the bytes just read.
void ApplyPatches(const gxMngState* st, uint8_t* window, int64_t start, int64_t count) {
  for (int32_t i = 0; i < st->patchCount; ++i) {
    const gxMngLoopPatch& p = st->patches[i];
    if (p.offset + int64_t(p.length) + 4 <= start || p.offset >= start + count) continue;
    PutBe32(window, start, count, p.offset + 1, p.count);
    if (p.length >= 14) {
      PutBe32(window, start, count, p.offset + 6, p.minimum);
      PutBe32(window, start, count, p.offset + 10, p.maximum);
    }
    PutBe32(window, start, count, int64_t(p.offset) + p.length, p.crc);
  }
}

}  // namespace

// ---------------------------------------------------------------- callbacks

// Zeroed blocks (the library's contract) from the engine heap. Every block
// carries its size and sits in its handle's list, so what the library does
// not give back (it loses blocks on some failure paths) is freed when the
// handle is cleaned up. Blocks are handed out only inside a library call of
// a decoder.
struct gxMngBlock {
  uint64_t size;
  gxMngBlock* prev;
  gxMngBlock* next;
  gxMngState* owner;
};
static_assert(sizeof(gxMngBlock) % 16 == 0, "blocks keep the heap's alignment");

static mng_ptr MNG_DECL gx_MngAlloc(mng_size_t length) {
  gxMngState* st = g_current;
  if (!st || st->starved) return MNG_NULL;
  if (length > GX_MNG_LIVE_LIMIT || g_liveBytes + length > GX_MNG_LIVE_LIMIT) {
    st->refused = 1;
    return MNG_NULL;
  }
  st->allocated += length;
  if (st->allocated > GX_MNG_WORK_LIMIT) {
    st->starved = 1;
    st->refused = 1;
    return MNG_NULL;
  }
  auto* block = static_cast<gxMngBlock*>(gx_Alloc(length + sizeof(gxMngBlock)));
  if (!block) {
    st->refused = 1;
    return MNG_NULL;
  }
  std::memset(static_cast<void*>(block), 0, length + sizeof(gxMngBlock));
  block->size = length;
  block->owner = st;
  block->next = st->blocks;
  if (st->blocks) st->blocks->prev = block;
  st->blocks = block;
  g_liveBytes += length;
  return block + 1;
}

static void gx_MngRelease(gxMngBlock* block) {
  gxMngState* st = block->owner;
  if (block->prev) block->prev->next = block->next;
  else if (st) st->blocks = block->next;
  if (block->next) block->next->prev = block->prev;
  g_liveBytes -= std::min(block->size, g_liveBytes);
  gx_Free(block);
}

static void MNG_DECL gx_MngFree(mng_ptr block, mng_size_t /*length*/) {
  if (block) gx_MngRelease(static_cast<gxMngBlock*>(block) - 1);
}

static mng_bool MNG_DECL gx_MngOpenStream(mng_handle) { return MNG_TRUE; }
static mng_bool MNG_DECL gx_MngCloseStream(mng_handle) { return MNG_TRUE; }

// Up to `length` bytes from the read position; never past the stream length.
static mng_bool MNG_DECL gx_MngReadData(mng_handle handle, mng_ptr buffer, mng_uint32 length, mng_uint32p read) {
  gxMngState* st = StateOf(handle);
  if (read) *read = 0;
  if (!st || !st->stream || !buffer || !read) return MNG_TRUE;
  const int64_t left = std::max<int64_t>(int64_t(st->streamLength) - st->readPosition, 0);
  const int32_t n = int32_t(std::min<int64_t>(length, left));
  if (n <= 0) return MNG_TRUE;
  st->stream->Seek(MW_SEEK_START, st->readPosition);
  int32_t got = 0;
  st->stream->Read(buffer, n, &got);
  got = std::clamp(got, 0, n);
  ApplyPatches(st, static_cast<uint8_t*>(buffer), st->readPosition, got);
  st->readPosition += got;
  *read = mng_uint32(got);
  return MNG_TRUE;
}

static mng_bool MNG_DECL gx_MngError(mng_handle handle, mng_int32 code, mng_int8, mng_chunkid, mng_uint32, mng_int32,
                                     mng_int32, mng_pchar) {
  if (gxMngState* st = StateOf(handle)) st->lastError = code;
  return MNG_FALSE;
}

// The canvas, once the size is known: refused at 786,432 pixels or more
// (the product taken in 64 bits), zeroed, lines bottom-up, blue-green-red.
static mng_bool MNG_DECL gx_MngProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
  gxMngState* st = StateOf(handle);
  if (!st) return MNG_FALSE;
  if (width == 0 || height == 0 || uint64_t(width) * height >= uint64_t(GX_MNG_MAX_CANVAS_PIXELS)) return MNG_FALSE;
  const uint64_t rowBytes = ((uint64_t(width) * 24 + 31) >> 3) & ~uint64_t(3);
  gx_Free(st->canvas);
  st->canvas = nullptr;
  st->canvasWidth = 0;
  st->canvasHeight = 0;
  st->bitsPerPixel = 24;
  if (mng_get_usebkgd(handle)) {
    st->minusOne = 0;
    mng_uint16 r = 0, g = 0, b = 0;
    mng_get_bgcolor(handle, &r, &g, &b);
    st->backgroundBlue = uint8_t(b >> 8);
    st->backgroundGreen = uint8_t(g >> 8);
    st->backgroundRed = uint8_t(r >> 8);
  }
  const size_t bytes = size_t(rowBytes * height);
  auto* canvas = static_cast<uint8_t*>(gx_Alloc(bytes));
  if (!canvas) return MNG_FALSE;
  std::memset(canvas, 0, bytes);
  st->canvas = canvas;
  st->canvasWidth = int32_t(width);
  st->canvasHeight = int32_t(height);
  st->canvasRowBytes = int32_t(rowBytes);
  mng_set_canvasstyle(handle, MNG_CANVAS_BGR8);
  return MNG_TRUE;
}

static mng_ptr MNG_DECL gx_MngGetCanvasLine(mng_handle handle, mng_uint32 line) {
  gxMngState* st = StateOf(handle);
  if (!st || !st->canvas || line >= mng_uint32(st->canvasHeight)) return MNG_NULL;
  return st->canvas + size_t(st->canvasHeight - int32_t(line) - 1) * size_t(st->canvasRowBytes);
}

static mng_bool MNG_DECL gx_MngRefresh(mng_handle handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) {
  if (gxMngState* st = StateOf(handle)) ++st->refreshes;
  return MNG_TRUE;
}

static mng_uint32 MNG_DECL gx_MngGetTickCount(mng_handle) { return 0; }

static mng_bool MNG_DECL gx_MngSetTimer(mng_handle handle, mng_uint32 milliseconds) {
  if (gxMngState* st = StateOf(handle)) {
    st->timerDelay = milliseconds;
    st->timerSet = 1;
  }
  return MNG_TRUE;
}

// The end of the animation: the first time while showing ends the pass; a
// second time (a repeating TERM over nothing that waits) is refused, which
// stops the library.
static mng_bool MNG_DECL gx_MngProcessMend(mng_handle handle, mng_uint32, mng_uint32) {
  gxMngState* st = StateOf(handle);
  if (!st || !st->displaying) return MNG_TRUE;
  if (st->passEnded) return MNG_FALSE;
  st->passEnded = 1;
  return MNG_TRUE;
}

// ---------------------------------------------------------------- decoder

uint64_t gxMngDecoder::LiveBytes() { return g_liveBytes; }

gxMngDecoder::~gxMngDecoder() {
  --m_users;
  Stop();
}

void gxMngDecoder::Stop() {
  gx_Free(m_state.canvas);
  m_state.canvas = nullptr;
  if (m_handle) {
    CallScope scope(&m_state);
    mng_handle handle = static_cast<mng_handle>(m_handle);
    mng_cleanup(&handle);
    m_handle = nullptr;
  }
  while (m_state.blocks) gx_MngRelease(m_state.blocks);
  m_running = 0;
}

bool gxMngDecoder::ScanLoops() {
  m_patchCount = 0;
  struct Open {
    uint8_t level;
    uint32_t count;
  };
  Open open[16];
  int32_t depth = 0;
  const int64_t length = m_streamLength;
  int64_t pos = 8;  // past the signature
  uint8_t data[GX_MNG_MAX_LOOP_BYTES + 4];
  // Iterations in all: no more than frames can be counted on the canvas
  // the header announces.
  uint64_t limit = GX_MNG_MAX_FRAMES;
  {
    uint8_t mhdr[16];
    int32_t got = 0;
    m_stream->Seek(MW_SEEK_START, 8);
    m_stream->Read(mhdr, 16, &got);
    if (got == 16 && std::memcmp(mhdr + 4, "MHDR", 4) == 0) {
      const uint64_t pixels = uint64_t(ReadBe32(mhdr + 8)) * ReadBe32(mhdr + 12);
      if (pixels > 0) limit = std::clamp<uint64_t>(uint64_t(GX_MNG_MAX_COUNTED_PIXELS) / pixels, 1, limit);
    }
  }
  while (pos + 12 <= length) {
    uint8_t head[8];
    int32_t got = 0;
    m_stream->Seek(MW_SEEK_START, int32_t(pos));
    m_stream->Read(head, 8, &got);
    if (got != 8) break;
    const uint32_t chunkLength = ReadBe32(head);
    if (chunkLength > uint64_t(length - pos - 12)) break;  // the library finds the stream short
    const bool loop = std::memcmp(head + 4, "LOOP", 4) == 0;
    const bool endl = std::memcmp(head + 4, "ENDL", 4) == 0;
    if (std::memcmp(head + 4, "MEND", 4) == 0) break;
    if ((loop && chunkLength >= 5) || (endl && chunkLength >= 1)) {
      if (chunkLength > uint32_t(GX_MNG_MAX_LOOP_BYTES)) return false;
      std::memcpy(data, head + 4, 4);
      got = 0;
      m_stream->Read(data + 4, int32_t(chunkLength), &got);
      if (got != int32_t(chunkLength)) break;
      const uint8_t level = data[4];
      // A loop of this level or deeper still open ends here.
      while (depth > 0 && open[depth - 1].level >= level) --depth;
      if (loop) {
        uint64_t outer = 1;
        for (int32_t i = 0; i < depth; ++i) outer *= open[i].count;
        const uint32_t allowed = uint32_t(std::max<uint64_t>(1, limit / std::max<uint64_t>(outer, 1)));
        uint32_t most = ReadBe32(data + 5);
        if (chunkLength >= 14) most = std::max({most, ReadBe32(data + 10), ReadBe32(data + 14)});
        if (most > allowed) {
          if (m_patchCount == GX_MNG_MAX_LOOPS) return false;
          WriteBe32(data + 5, std::min(ReadBe32(data + 5), allowed));
          if (chunkLength >= 14) {
            WriteBe32(data + 10, std::min(ReadBe32(data + 10), allowed));
            WriteBe32(data + 14, std::min(ReadBe32(data + 14), allowed));
          }
          gxMngLoopPatch& p = m_patches[m_patchCount++];
          p.offset = int32_t(pos + 8);
          p.length = int32_t(chunkLength);
          p.count = ReadBe32(data + 5);
          p.minimum = chunkLength >= 14 ? ReadBe32(data + 10) : 0;
          p.maximum = chunkLength >= 14 ? ReadBe32(data + 14) : 0;
          p.crc = uint32_t(crc32(crc32(0, nullptr, 0), data, uInt(chunkLength + 4)));
          most = allowed;
        }
        if (depth < 16)
          open[depth++] = Open{level, std::max<uint32_t>(most, 1)};
        else
          return false;
      }
    }
    pos += 12 + int64_t(chunkLength);
  }
  return true;
}

void gxMngDecoder::SetCallbacks() {
  mng_handle h = static_cast<mng_handle>(m_handle);
  mng_setcb_openstream(h, gx_MngOpenStream);
  mng_setcb_closestream(h, gx_MngCloseStream);
  mng_setcb_readdata(h, gx_MngReadData);
  mng_setcb_errorproc(h, gx_MngError);
  mng_setcb_processheader(h, gx_MngProcessHeader);
  mng_setcb_getcanvasline(h, gx_MngGetCanvasLine);
  mng_setcb_refresh(h, gx_MngRefresh);
  mng_setcb_gettickcount(h, gx_MngGetTickCount);
  mng_setcb_settimer(h, gx_MngSetTimer);
  mng_setcb_processmend(h, gx_MngProcessMend);
}

bool gxMngDecoder::Start(IMemoryStream* stream, int32_t streamLength) {
  if (!stream || streamLength <= 0) return false;
  m_stream = stream;
  m_streamLength = streamLength;
  m_state = gxMngState{};
  m_state.stream = stream;
  m_state.streamLength = streamLength;
  m_state.one = 1.0f;
  m_state.minusOne = -1;
  m_running = 0;
  m_shown = 0;
  m_callsLeft = GX_MNG_MAX_CALLS;
  if (!ScanLoops()) return false;
  m_state.patches = m_patches;
  m_state.patchCount = m_patchCount;
  CallScope scope(&m_state);
  mng_handle h = mng_initialize(&m_state, gx_MngAlloc, gx_MngFree, MNG_NULL);
  if (!h) return false;
  m_handle = h;
  mng_set_bgcolor(h, 0xffff, 0xffff, 0xffff);
  mng_set_usebkgd(h, MNG_TRUE);
  // Playback is cached (loops and TERM need it); read chunks are not kept
  // and large images are not shown in parts.
  mng_set_cacheplayback(h, MNG_TRUE);
  mng_set_storechunks(h, MNG_FALSE);
  mng_set_doprogressive(h, MNG_FALSE);
  SetCallbacks();
  mng_retcode rc = mng_read(h);
  if (rc != MNG_NOERROR) return true;  // no frame: the decode finds nothing shown
  m_state.displaying = 1;
  rc = mng_display(h);
  m_running = rc == MNG_NEEDTIMERWAIT && mng_status_running(h) ? 1 : 0;
  if (rc != MNG_NOERROR && rc != MNG_NEEDTIMERWAIT) m_state.displaying = 0;
  m_shown = 1;
  return true;
}

bool gxMngDecoder::Resume() {
  if (!m_handle || !m_running || m_callsLeft <= 0) return false;
  --m_callsLeft;
  mng_handle h = static_cast<mng_handle>(m_handle);
  m_state.timerSet = 0;
  CallScope scope(&m_state);
  const mng_retcode rc = mng_display_resume(h);
  // Only a wait keeps the animation going: after an error the library may
  // still call itself running, but every further call fails.
  m_running = rc == MNG_NEEDTIMERWAIT && mng_status_running(h) ? 1 : 0;
  return rc == MNG_NEEDTIMERWAIT || rc == MNG_NOERROR;
}

bool gxMngDecoder::ShowNextFrame() {
  if (m_state.passEnded) return false;
  const int32_t before = m_state.refreshes;
  while (m_running && m_callsLeft > 0) {
    const bool ok = Resume();
    if (m_state.refreshes != before) {
      ++m_shown;
      return true;
    }
    if (!ok || m_state.passEnded) return false;
  }
  return false;
}

int32_t gxMngDecoder::CountFrames() {
  const int64_t pixels = int64_t(m_state.canvasWidth) * m_state.canvasHeight;
  int32_t frames = 1;  // frame 0 is on the canvas
  while (frames < GX_MNG_MAX_FRAMES && (frames + 1) * pixels <= GX_MNG_MAX_COUNTED_PIXELS && ShowNextFrame()) ++frames;
  // Ended by the library finishing (no repeat): the wait it asked after the
  // last frame only marks the end.
  m_lastWaitUnknown = !m_running && !m_state.passEnded;
  return frames;
}

gxFrameBitmap* gxMngDecoder::NewFrame(bool withScreenSize) {
  auto* frame = new (std::nothrow) gxFrameBitmap(m_outputKind);
  if (!frame) return nullptr;
  frame->SetDelay(0);
  const int32_t w = m_state.canvasWidth, h = m_state.canvasHeight;
  m_scaled = (m_targetWidth != 0 && m_targetHeight != 0 && (m_targetWidth != w || m_targetHeight != h)) ? 1 : 0;
  const int32_t bw = m_scaled ? m_targetWidth : w, bh = m_scaled ? m_targetHeight : h;
  bool ok = frame->Allocate(bw, bh, m_pixelFormat, GX_ALLOC_LIMITED) == GX_OK;
  if (ok && withScreenSize) frame->SetScreenSize(bw, bh);
  // The frame covers the whole logical screen, so the image source composes
  // it over everything before it.
  frame->SetPosition(0, 0);
  frame->SetSize(bw, bh);
  if (ok && m_scaled) ok = frame->Resize(w, h) == FW_OK;
  if (!ok) {
    delete frame;
    return nullptr;
  }
  return frame;
}

bool gxMngDecoder::CopyCanvas(gxBitmap* bitmap, bool withDelay) {
  const int32_t w = m_state.canvasWidth, h = m_state.canvasHeight;
  if (!bitmap || !m_state.canvas || w <= 0 || h <= 0 || !bitmap->Pixels()) return false;
  const bool scaled = bitmap->ScaledRows();
  const int32_t bpp = bitmap->BytesPerPixel();
  if (!scaled && (bitmap->Width() != w || bitmap->Height() != h)) return false;
  const size_t rowBytes = size_t(w) * size_t(bpp);
  uint8_t* scratch = nullptr;
  if (scaled) {
    scratch = static_cast<uint8_t*>(gx_Alloc(rowBytes));
    if (!scratch) return false;
  }
  if (withDelay) {
    const bool known = m_state.timerSet && !(m_lastWaitUnknown && m_shown >= m_frameCount);
    bitmap->SetDelay(uint16_t(known ? std::min<uint32_t>(m_state.timerDelay, 0xFFFF) : kDefaultDelay));
  }
  const int32_t format = bitmap->Format();
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* src = m_state.canvas + size_t(h - i - 1) * size_t(m_state.canvasRowBytes);
    uint8_t* dst = scaled ? scratch : bitmap->Pixels() + size_t(i) * rowBytes;
    if (format == GX_PIXEL_ARGB8888)
      gx_RowRgbToArgb(dst, src, w, GX_ORDER_BGR, false);
    else if (format == GX_PIXEL_RGB888)
      gx_RowRgbToRgb(dst, src, w, GX_ORDER_BGR, false);
    else
      gx_RowRgbTo565(dst, src, w, GX_ORDER_BGR, false);
    if (scaled) bitmap->SetPixelRow(i, scratch, int32_t(rowBytes));
  }
  gx_Free(scratch);
  if (scaled) bitmap->FreeRowMap();
  bitmap->SetFlag(1);
  return true;
}

gxBitmap* gxMngDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                               int32_t* frameCount) {
  Stop();
  m_frameCount = 0;
  m_lastWaitUnknown = false;
  if (frameCount) *frameCount = 0;
  if (!Start(stream, streamLength)) {
    Stop();
    return nullptr;
  }
  m_width = m_state.canvasWidth;
  m_height = m_state.canvasHeight;
  m_pixelFormat = pixelFormat;
  m_bitsPerPixel = m_state.bitsPerPixel;
  if (!m_state.displaying || !m_state.canvas || m_width <= 0 || m_height <= 0 ||
      int64_t(m_width) * m_height >= GX_MNG_MAX_CANVAS_PIXELS || pixelFormat < 0 || pixelFormat > 2) {
    Stop();
    return nullptr;
  }
  gxFrameBitmap* first = NewFrame(true);
  if (!first || !CopyCanvas(first, true)) {
    delete first;
    Stop();
    return nullptr;
  }
  int32_t frames = CountFrames();
  // A still image has no wait of its own.
  if (frames == 1 && m_lastWaitUnknown) first->SetDelay(uint16_t(kDefaultDelay));
  // Back behind frame 0, so the next DecodeNextFrame gives frame 1.
  if (frames > 1) {
    Stop();
    if (!Start(stream, streamLength) || !m_state.displaying || m_state.canvasWidth != m_width ||
        m_state.canvasHeight != m_height)
      frames = 1;
  }
  m_frameCount = frames;
  if (frameCount) *frameCount = frames;
  return first;
}

gxBitmap* gxMngDecoder::DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                                    int32_t* frameCount, uint8_t /*headerOnly*/) {
  return Decode(stream, pixelFormat, streamLength, frameCount);
}

gxBitmap* gxMngDecoder::DecodeNextFrame(uint8_t /*skip*/) {
  if (!m_handle || !m_state.canvas) return nullptr;
  ShowNextFrame();
  gxFrameBitmap* frame = NewFrame(false);
  if (!frame) return nullptr;
  if (!CopyCanvas(frame, true)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

bool gxMngDecoder::Restart() {
  IMemoryStream* stream = m_stream;
  const int32_t length = m_streamLength;
  Stop();
  if (!Start(stream, length) || !m_state.displaying) return false;
  ShowNextFrame();
  return m_running != 0;
}

bool gxMngDecoder::RenderNext(gxBitmap* bitmap) {
  if (!bitmap || bitmap->ScaledRows() || !CopyCanvas(bitmap, false)) return false;
  ShowNextFrame();
  return true;
}

int32_t gxMngDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!stream || !size) return 0;
  Stop();
  if (!Start(stream, stream->Size()) || !m_state.canvas) return 0;
  size->width = m_state.canvasWidth;
  size->height = m_state.canvasHeight;
  return 1;
}

int32_t gxMngDecoder::GetSize(gxImageSize* size) {
  if (!m_stream || !size) return 0;
  size->width = m_state.canvasWidth;
  size->height = m_state.canvasHeight;
  return 1;
}

fwResult gxMngDecoder::Reset() {
  Stop();
  // The stream is the caller's and may go once the decoder is reset.
  m_stream = nullptr;
  m_streamLength = 0;
  m_state.stream = nullptr;
  m_scaled = 0;
  m_targetWidth = 0;
  m_targetHeight = 0;
  return GX_OK;
}

gxImageDecoder* gx_CreateMngDecoder() { return new (std::nothrow) gxMngDecoder(); }

void gx_RegisterMngDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_MNG, &gx_MakeDecoderWord<gx_CreateMngDecoder>, &gx_DestroyDecoderWord);
}

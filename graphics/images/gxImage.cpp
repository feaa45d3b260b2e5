// The image object. UI thread.
#include "graphics/images/gxImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/fwIStorageFile.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwManager.h"
#include "middleware/mwRuntime.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwMemoryStreamReader.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

namespace {

// Null until gx_SetImageEncoder is called, and SaveFile answers MW_FAIL for as long as it is. One
// encoder serves all images.
gxImageEncodeFn g_encode = nullptr;

// Bytes read from a data source to sniff it: fewer are refused.
constexpr int32_t kSniffRead = 20;
// Type of images built from pixels.
constexpr int32_t kBuiltType = 4;

// The bitmap's width and height fields. The bitmap keeps them to itself;
// SetDrawSize alone narrows them (within what the store holds), through
// member pointers that a derived scope may name.
struct gxBitmapSizeAccess : gxBitmap {
  // Changes the two fields and nothing else: the pixel store keeps its size, so the caller must
  // first check that the new area fits, as SetDrawSize does. Naming the fields through the derived
  // struct still yields pointers to members of gxBitmap, so they apply to a plain gxBitmap without
  // a cast.
  static void Set(gxBitmap* b, int32_t w, int32_t h) {
    int32_t gxBitmap::*width = &gxBitmapSizeAccess::m_width;
    int32_t gxBitmap::*height = &gxBitmapSizeAccess::m_height;
    b->*width = w;
    b->*height = h;
  }
};

}  // namespace

void gx_SetImageEncoder(gxImageEncodeFn encode) { g_encode = encode; }

// Carries the arguments of the three public draw methods into the shared Draw. The pointers are
// borrowed from the caller and are used only during that call; angle and clipSize matter to kPart
// alone.
struct gxImage::DrawArgs {
  DrawKind kind;
  const fwPoint* point;
  const fwSize* size;
  const fwSize* repeat;
  const fwSize* sourceSize;
  int32_t srcX, srcY;
  float angle;
  const fwSize* clipSize;
};

gxImage* gxImage::New() { return new (std::nothrow) gxImage(); }

IBase* gx_CreateImageObject() { return gxImage::New(); }

// The list stores observers as plain words, so taking one out does not free it: each is unlinked
// and then deleted. The source is dropped before the stream it was made from.
gxImage::~gxImage() {
  while (auto* o = reinterpret_cast<gxImageObserver*>(m_observers.GetFirst())) {
    m_observers.Remove(reinterpret_cast<fwWord>(o));
    delete o;
  }
  DropCompanion();
  DropSource();
  DropStream();
}

// Both ids answer with the same object pointer. An unknown id sets *out to null, but a null out is
// refused before anything is written.
fwResult gxImage::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == IID_IMAGE_BASE || localId == CLSID_IMAGE) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

// ---------------------------------------------------------------- helpers

void gxImage::DropSource() {
  // m_bitmap only borrows a bitmap of the source, so it is cleared together with the source and
  // never deleted by itself. A stale pointer here would let Draw use a freed bitmap.
  delete m_source;
  m_source = nullptr;
  m_bitmap = nullptr;
}

void gxImage::DropStream() {
  // Gives back the one reference that LoadFile or CopyToMemoryStream took with AddRef.
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
}

void gxImage::DropCompanion() { m_companion.Stop(); }

void gxImage::AttachCompanion(ITimer* companion) { m_companion.Adopt(companion); }

// The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. A width or
// height of 0 is accepted, a negative one is not.
bool gxImage::WithinLimit(const fwSize& size) {
  if (size.width < 0 || size.height < 0) return false;
  return int64_t(size.width) * int64_t(size.height) <= GX_MAX_IMAGE_PIXELS;
}

// A requested size of 0 by 0 means that none was asked for, so the natural size is taken over and
// DecodeNow later follows its full-size path. Decoding normally waits for the first Draw or frame
// query; only when the header gave no size either is the image decoded at once, and that result
// becomes the load's result.
fwResult gxImage::AfterLoad() {
  if (m_requested.width == 0 && m_requested.height == 0) {
    m_requested = m_natural;
    if (m_natural.width == 0 && m_natural.height == 0) return Decode(0);
  }
  return MW_OK;
}

gxImageObserver* gxImage::FindObserver(uintptr_t key) {
  for (auto* n = m_observers.Head(); n; n = n->next) {
    auto* o = reinterpret_cast<gxImageObserver*>(n->data);
    if (o->key == key) return o;
  }
  return nullptr;
}

// The callbacks' results are ignored here, unlike in IsCurrent, where a failing one keeps the
// picture as it is.
void gxImage::NotifyObservers() {
  for (auto* n = m_observers.Head(); n;) {
    auto* o = reinterpret_cast<gxImageObserver*>(n->data);
    n = n->next;  // a callback may not remove entries, but the walk does not rely on it
    o->callback(o->key, 1);
  }
}

// ---------------------------------------------------------------- loading

fwResult gxImage::LoadFile(IStorageFile* source) {
  // The decoded picture goes first, even for a null source. A null source then counts as success
  // and leaves the stream and the sizes as they were.
  DropSource();
  if (!source) return MW_OK;
  m_loadOption = 0;
  int32_t size = 0;
  if (!fw_Succeeded(source->GetSize(&size)) || size < 1) return GX_E_IMAGE_INVALID_PATH;
  m_dataSize = size;
  uint8_t head[kSniffRead] = {};
  int32_t got = 0;
  // A file of 19 bytes fails here: the read is cut to 19 and 20 are required.
  if (!fw_Succeeded(source->Read(head, std::min(size, kSniffRead), &got)) || got < kSniffRead)
    return GX_E_IMAGE_DECODE_FAIL;
  int32_t code = 0;
  gx_SniffImageFormat(&code, head, GX_SNIFF_BYTES);
  m_sniffedType = gx_ImageTypeOfFormat(code);
  if (m_sniffedType == 0) return GX_E_IMAGE_DECODE_FAIL;
  // Sniffing moved the file position, so it is set back before the reader is built over the same
  // source.
  if (!fw_Succeeded(source->Seek(STG_SEEK_SET, 0))) return GX_E_IMAGE_DECODE_FAIL;

  // The stream becomes a reader over the source (AttachFileStream).
  auto* reader = new (std::nothrow) mwStreamReader(source);
  if (!reader) return GX_E_IMAGE_DECODE_FAIL;
  // This reference belongs to m_stream and is given back by DropStream. The previous stream is let
  // go only once the new reader exists.
  reader->AddRef();
  DropStream();
  m_stream = reader;
  if (!fw_Succeeded(m_stream->Seek(MW_SEEK_START, 0))) {
    DropStream();
    return GX_E_IMAGE_DECODE_FAIL;
  }

  gxImageSize natural{0, 0};
  fwResult header = GX_FAIL;
  // A temporary source reads just the header and is deleted again; DecodeNow makes its own from
  // the same stream when pixels are needed.
  if (gxImageSource* probe = gxImageSource::FromStream(m_stream)) {
    probe->SetQuality(m_quality);
    header = probe->ReadInfo(&natural);
    delete probe;
  }
  m_natural = fwSize(natural.width, natural.height);
  // A failed header read is fatal only when it reports a width of -1. With 0 by 0 the load goes
  // on, and AfterLoad decodes at once if no size was requested. The limit check also refuses
  // negative sizes from a header that was read successfully.
  if ((!fw_Succeeded(header) && natural.width == -1) || !WithinLimit(m_natural)) {
    DropStream();
    return GX_E_IMAGE_DECODE_FAIL;
  }
  return AfterLoad();
}

// Copies the data piece by piece, since GetBuffer may offer less than the whole length. If it
// offered 4096 bytes at a time, 10000 bytes would take three rounds of 4096, 4096 and 1808. The
// new stream replaces m_stream before the copying starts.
fwResult gxImage::CopyToMemoryStream(const uint8_t* data, int32_t length) {
  mwMemoryStream* stream = mw_NewMemoryStream();
  if (!stream) return GX_E_IMAGE_DECODE_FAIL;
  stream->AddRef();
  DropStream();
  m_stream = stream;
  stream->Reserve(length);
  // The result of Reserve is not looked at; a size still at 0 is what shows that it failed.
  if (stream->Size() <= 0) return GX_E_IMAGE_DECODE_FAIL;
  stream->Seek(MW_SEEK_START, 0);
  int32_t done = 0;
  while (done < length) {
    uint8_t* address = nullptr;
    int32_t count = 0;
    stream->GetBuffer(&address, &count);
    // Without this exit a stream that offers no more room would be written through a null address
    // or keep the loop from ending.
    if (!address || count <= 0) return MW_FAIL;
    count = std::min(count, length - done);
    stream->Seek(MW_SEEK_CURRENT, count);
    std::memcpy(address, data + done, size_t(count));
    done += count;
  }
  // Rewound so that whoever reads the stream next starts at the first byte.
  stream->Seek(MW_SEEK_START, 0);
  return MW_OK;
}

fwResult gxImage::LoadMemory(const uint8_t* data, int32_t length, uintptr_t option) {
  if (!data || length <= 0) return GX_E_IMAGE_DECODE_FAIL;
  DropSource();
  // The option names the size to decode at.
  m_loadOption = option;
  // The option is the address of an fwSize passed as a number, or 0 for none. It is read only
  // here; m_loadOption keeps the number itself.
  if (const auto* size = reinterpret_cast<const fwSize*>(option)) m_requested = *size;
  m_dataSize = length;
  int32_t code = 0;
  // Data shorter than 20 bytes is still sniffed with what there is, whereas LoadFile refuses such
  // a file.
  gx_SniffImageFormat(&code, data, std::min(length, kSniffRead));
  m_sniffedType = gx_ImageTypeOfFormat(code);
  if (m_sniffedType == 0) return GX_E_IMAGE_DECODE_FAIL;
  fwResult copied = CopyToMemoryStream(data, length);
  if (!fw_Succeeded(copied)) return copied;

  gxImageSize natural{0, 0};
  // Fills in the natural size from the caller's data, while m_stream already holds its own copy
  // for the later decode.
  fwResult header = gxImageSource::CreateMemoryStream(data, length, &natural);
  m_natural = fwSize(natural.width, natural.height);
  if (!fw_Succeeded(header)) {
    if (natural.width == -1 && natural.height == -1) return GX_E_IMAGE_DECODE_FAIL;
  } else if (!WithinLimit(m_natural)) {
    return GX_E_IMAGE_DECODE_FAIL;
  }
  return AfterLoad();
}

// The size is set before loading so that AfterLoad finds it and leaves it alone. Every failure, a
// decoding one included, is reported as GX_E_IMAGE_INVALID_PATH.
fwResult gxImage::LoadFileAtSize(IStorageFile* source, const fwSize* size) {
  if (size) m_requested = *size;
  fwResult r = LoadFile(source);
  return fw_Succeeded(r) ? r : GX_E_IMAGE_INVALID_PATH;
}

fwResult gxImage::LoadMemoryAtSize(const uint8_t* data, int32_t length, const fwSize* size) {
  if (size) m_requested = *size;  // also when the data is refused
  fwResult r = LoadMemory(data, length, reinterpret_cast<uintptr_t>(size));
  return fw_Succeeded(r) ? r : GX_E_IMAGE_INVALID_PATH;
}

// ---------------------------------------------------------------- decoding

bool gxImage::IsCurrent() {
  // The picture is current when the source's frame height equals the height last decoded. If they
  // differ, say 100 rows shown and 240 now reported, the observers are asked in turn: the first
  // that fails keeps the old picture and the answer is true. If none objects, or there are none,
  // the answer is false and Decode goes on to DecodeNow.
  if (!m_source) return false;
  int32_t height = 0;
  if (m_source->IsUndecoded() || !fw_Succeeded(m_source->GetFrameHeight(&height))) return false;
  if (height == m_decodedHeight) return true;
  for (auto* n = m_observers.Head(); n;) {
    auto* o = reinterpret_cast<gxImageObserver*>(n->data);
    n = n->next;
    if (fw_Failed(o->callback(o->key, 1))) return true;
  }
  return false;
}

// The kind is handed on only when a decode is needed; a picture that is already current is kept
// whatever kind is asked for.
fwResult gxImage::Decode(int32_t kind) {
  if (!m_stream || m_dataSize == 0) return GX_E_IMAGE_DECODE_FAIL;
  if (IsCurrent()) return MW_OK;
  return DecodeNow(kind);
}

// Two paths: when the requested size equals the natural one the source decodes at full size,
// otherwise it decodes to the requested size. Either way a failure drops the source, and with it
// m_bitmap, so no half-decoded picture remains.
fwResult gxImage::DecodeNow(int32_t kind) {
  if (!m_stream || m_dataSize == 0) return GX_E_IMAGE_DECODE_FAIL;
  bool ok = true;
  // Replaces m_source without freeing an old one, so it may run only while m_source is null; both
  // uses below ensure that. The quality is set before any decoding starts.
  auto fresh = [this]() {
    m_source = gxImageSource::FromStream(m_stream);
    if (m_source) m_source->SetQuality(m_quality);
    return m_source != nullptr;
  };
  if (m_requested == m_natural) {
    bool decode = !m_source;
    // A still image with more rows than were shown is decoded again; an
    // animation's frames differ in height by nature and are not restarted.
    if (m_source && m_source->FrameCount() <= 1) {
      int32_t height = 0;
      if (fw_Succeeded(m_source->GetFrameHeight(&height)) && m_decodedHeight < height) {
        // More rows than were shown: decoded again from the start.
        DropSource();
        decode = true;
      }
    }
    if (decode) {
      ok = fresh() && fw_Succeeded(m_source->Decode(2, &m_bitmap, m_passedValue, &m_decodedHeight, kind));
      if (ok) m_frameCount = uint16_t(m_source->FrameCount());
    }
    m_natural = m_requested;
  } else {
    // An existing source is kept here whatever height it reports, so a size changed later through
    // SetDrawSize does not by itself cause a new decode.
    if (!m_source) {
      ok = fresh() && fw_Succeeded(m_source->DecodeToSize(2, m_requested.width, m_requested.height, &m_bitmap, kind));
      if (ok && m_bitmap) m_decodedHeight = m_bitmap->Height();
    }
    if (ok) m_frameCount = uint16_t(m_source->FrameCount());
  }
  // Set before the failure check, so GetImageType can name the sniffed format even when decoding
  // failed.
  m_type = m_sniffedType;
  if (!ok) {
    DropSource();
    return GX_E_IMAGE_DECODE_FAIL;
  }
  // Runs after every successful pass, also when the source at hand was kept and nothing was
  // decoded anew.
  NotifyObservers();
  return MW_OK;
}

fwResult gxImage::AdvanceFrame(int32_t index, int32_t kind) {
  // The result is not needed: a failed decode leaves no source, which the next check catches.
  if (!IsCurrent()) DecodeNow(kind);
  if (!m_source) return FW_FAIL;
  const fwResult r = m_source->NextFrame(index, nullptr);
  // The frames passed are freed: the image shows what the source holds now.
  m_bitmap = m_source->Shown();
  return fw_Succeeded(r) ? MW_OK : FW_FAIL;
}

fwResult gxImage::SetObserver(gxImageObserverFn callback, uintptr_t key) {
  // There is one entry per key. A known key gets its callback replaced, or is removed when the
  // callback is null; removing an unknown key counts as success.
  if (gxImageObserver* found = FindObserver(key)) {
    if (callback) {
      found->callback = callback;
    } else {
      m_observers.Remove(reinterpret_cast<fwWord>(found));
      delete found;
      // With the last observer gone nobody is left for the companion timer to serve, so it is
      // stopped.
      if (m_observers.IsEmpty()) DropCompanion();
    }
    return MW_OK;
  }
  if (!callback) return MW_OK;
  auto* entry = new (std::nothrow) gxImageObserver{callback, key};
  if (!entry) return MW_FAIL;
  // The list owns the entry only once it has been added; on failure it is still ours to delete.
  if (!m_observers.AddTail(reinterpret_cast<fwWord>(entry))) {
    delete entry;
    return MW_FAIL;
  }
  return MW_OK;
}

// ---------------------------------------------------------------- sizes

fwResult gxImage::GetSize(fwSize* out) {
  // Either stream data or a decoded bitmap is enough. The answer is the requested size, which can
  // differ from the bitmap's own.
  bool hasData = m_stream && m_stream->Size() > 0;
  if (!hasData && !m_bitmap) return GX_E_IMAGE_DECODE_FAIL;
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_requested;
  return MW_OK;
}

// Turns the four outer corners and measures the box around them. Corners lie half a pixel outside
// the pixel centres, so an unturned 100 by 50 image spans -0.5 to 99.5 and measures exactly 100 by
// 50. Turned by an eighth of a circle, both sides come to about 106.07 and are rounded to 106.
fwResult gxImage::GetRotatedSize(float angle, int32_t width, int32_t height, int32_t* widthOut,
                                 int32_t* heightOut) {
  if (!widthOut || !heightOut) return MW_FAIL;
  if (!std::isfinite(angle)) return MW_E_INVALID_PARAMETER;  // no turn to measure
  float c = float(fw_Cos(-double(angle)));
  float s = float(fw_Sin(-double(angle)));
  float w = float(width) - 0.5f, h = float(height) - 0.5f;
  const float corners[4][2] = {{-0.5f, -0.5f}, {w, -0.5f}, {-0.5f, h}, {w, h}};
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0] * c - corners[i][1] * s;
    float y = corners[i][0] * s + corners[i][1] * c;
    // The first corner sets all four bounds, so the initial zeros never count as a point of the
    // box.
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  const double rw = fw_Floor(double(maxX - minX) + 0.5), rh = fw_Floor(double(maxY - minY) + 0.5);
  // Checked before the conversion, because turning a double beyond the int32_t range into an
  // integer is undefined. Written as a negated test, it refuses NaN too.
  if (!(rw <= INT32_MAX && rh <= INT32_MAX)) return MW_E_INVALID_PARAMETER;
  *widthOut = int32_t(rw);
  *heightOut = int32_t(rh);
  return MW_OK;
}

// The requested size always changes; the bitmap's fields follow only if the new area fits. A 100
// by 80 bitmap holds 8000 pixels, so 80 by 100 is applied and 100 by 81 is not. The area is
// measured from the current fields: after narrowing to 50 by 40, the next call can apply at most
// 2000 pixels.
fwResult gxImage::SetDrawSize(const fwSize* size) {
  if (!size) return FW_FAIL;
  m_requested = *size;
  if (m_bitmap && m_bitmap->Pixels() && size->width > 0 && size->height > 0) {
    // Never beyond the pixels the bitmap holds.
    int64_t held = int64_t(m_bitmap->Width()) * m_bitmap->Height();
    if (int64_t(size->width) * size->height <= held)
      gxBitmapSizeAccess::Set(m_bitmap, size->width, size->height);
  }
  // Comes after the bitmap's fields were changed, so the source refreshes against the new size.
  if (m_source && !m_source->IsUndecoded()) m_source->RefreshSize();
  return MW_OK;
}

// ---------------------------------------------------------------- frames

fwResult gxImage::GetFrameCount(int32_t* out) {
  if (!out) return FW_FAIL;
  *out = 1;
  // Asking for the count can cost a whole decode. On failure *out stays at the 1 set above.
  if (!IsCurrent()) DecodeNow(0);
  if (!m_source) return FW_FAIL;
  *out = m_source->FrameCount();
  return FW_OK;
}

fwResult gxImage::NextFrameIndex() {
  // Moves only the index, wrapping from the last frame to 0: with 5 frames, 4 is followed by 0.
  // The frame itself is fetched by the next Draw.
  if (!m_source) return FW_FAIL;
  int32_t next = m_frameIndex + 1;
  if (next >= m_source->FrameCount()) next = 0;
  m_frameIndex = uint16_t(next);
  return FW_OK;
}

fwResult gxImage::SetFrameIndex(int32_t index) {
  if (!m_source || index < 0 || index >= m_source->FrameCount()) return FW_FAIL;
  m_frameIndex = uint16_t(index);
  return FW_OK;
}

fwResult gxImage::GetFrameDelay(int32_t index, int32_t* ms) {
  // Written before any check, so the caller has a usable delay even on failure. A still image
  // succeeds with this minimum, and there a null ms is allowed.
  if (ms) *ms = GX_MIN_FRAME_DELAY;
  if (m_frameCount <= 1) return FW_OK;
  if (!ms || !m_source || index < 0 || index >= m_source->FrameCount()) return FW_FAIL;
  gxBitmap* frame = m_source->Frame(index);
  if (!frame) return FW_FAIL;
  *ms = std::max<int32_t>(frame->GetDelay(), GX_MIN_FRAME_DELAY);
  return FW_OK;
}

fwResult gxImage::IsAnimated(uint8_t* out) {
  // Relies on the count stored by the last decode or built image and starts no decode itself,
  // unlike GetFrameCount.
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_frameCount >= 2 ? 1 : 0;
  return MW_OK;
}

fwResult gxImage::SetLoopMode(uint8_t flag, uint8_t rescale, int32_t percent) {
  m_loopMode = flag;
  if (rescale) RescalePosition(percent);
  return MW_OK;
}

fwResult gxImage::OnFrameDrawn(uint8_t) { return MW_OK; }

// ---------------------------------------------------------------- settings

fwResult gxImage::GetImageType(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_type;
  return m_type == 0 ? MW_FAIL : MW_OK;
}

// Only stores the percentage; a recorded position is not converted, as RescalePosition would do.
fwResult gxImage::StoreScalePercent(int32_t percent) {
  m_scalePercent = percent;
  return MW_OK;
}

// Does not touch m_scalePercent: the value is kept in m_passedValue, which DecodeNow hands to the
// full-size decode. StoreScalePercent is the one that sets the percentage.
fwResult gxImage::SetScalePercent(uintptr_t value) {
  m_passedValue = value;
  return FW_OK;
}

fwResult gxImage::SetQualityByRef(const int32_t* value) {
  if (!value) return FW_FAIL;
  m_quality = *value;
  return FW_OK;
}

// Takes effect with the next source that is made; one that already exists is not told.
fwResult gxImage::SetQuality(int32_t mode) {
  m_quality = mode;
  return FW_OK;
}

fwResult gxImage::SetKeepDecoded(uint8_t flag) {
  m_keepDecoded = flag;
  return MW_OK;
}

fwResult gxImage::SetDither(uint8_t flag) {
  // Setting the value it already has succeeds even without a bitmap; only a change needs one.
  if (flag != m_dither) {
    if (!m_bitmap) return GX_E_IMAGE_NOT_DECODED;
    m_dither = flag;
  }
  return MW_OK;
}

// Converts a drawing point to the window's content: x 150 in a window whose left edge is 40,
// scrolled by 30, is recorded as 140. Without a target window nothing is recorded, and the next
// Draw tries again.
void gxImage::RecordPosition(int32_t x, int32_t y) {
  mwManager* manager = mw_GetManager();
  mwEventManager* events = manager ? manager->Shell() : nullptr;
  mwWindow* window = events ? events->GetTargetWindow() : nullptr;
  if (!window) return;
  int32_t sx = 0, sy = 0;
  window->GetScrollPos(&sx, &sy);
  m_positionRecorded = 1;
  m_recorded = fwPoint(x - window->Rect().left + sx, y - window->Rect().top + sy);
}

void gxImage::RescalePosition(int32_t percent) {
  // The point goes back to 100 percent before the new scale is applied: 300 recorded at 150
  // percent becomes 200, then 400 at 200 percent. An fwSize carries it because the scaling helpers
  // work on sizes.
  if (m_positionRecorded && percent != m_scalePercent) {
    fwSize p(m_recorded.x, m_recorded.y);
    if (m_scalePercent != 100) mw_UnscaleSize(&p, m_scalePercent);
    if (percent != 100) mw_ScaleSize(&p, percent);
    m_recorded = fwPoint(p.width, p.height);
  }
  // Stored even when no position is recorded, so a later one is taken to be at this scale.
  m_scalePercent = percent;
}

// ---------------------------------------------------------------- bitmap views

fwResult gxImage::GetAlphaView(mwMemoryStreamEx** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  if (!m_bitmap) return GX_E_IMAGE_NOT_DECODED;
  return m_bitmap->CreateRasterView(out);
}

fwResult gxImage::ApplyColorKey(uintptr_t, const uint32_t* colour) {
  if (!m_bitmap) return GX_E_IMAGE_NOT_DECODED;
  if (!colour) return MW_E_INVALID_PARAMETER;
  // Holds the image, and so its bitmap, for the length of the call.
  AddRef();
  fwResult r = m_bitmap->UpdateRowBuffer(*colour);
  Release();
  return r;
}

fwResult gxImage::GetBitmap(mwMemoryStreamEx** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  if (!m_bitmap) return FW_E_INVALID_HANDLE;  // nothing decoded
  fwResult r = m_bitmap->GetRasterBitmap(out);
  // Cleared again in case the failed call left something in *out.
  if (!fw_Succeeded(r)) *out = nullptr;
  return r;
}

// The same view as GetBitmap, with the same single reference: a second
// reference here would be one release short in every caller.
fwResult gxImage::GetRasterBitmap(mwMemoryStreamEx** out) { return GetBitmap(out); }

fwResult gxImage::GetBitDepth(uint8_t* out) {
  if (!out) return FW_FAIL;
  *out = 0;
  int32_t bits = 0;
  if (!m_bitmap || !fw_Succeeded(m_bitmap->GetBitsPerPixel(&bits))) return FW_FAIL;
  *out = uint8_t(bits);
  return FW_OK;
}

fwResult gxImage::SetOpacity(uint32_t value) {
  if (!m_bitmap) return GX_E_IMAGE_NOT_DECODED;
  // Only the low eight bits count: 256 becomes 0 and 511 becomes 255.
  m_bitmap->SetOpacityByte(uint8_t(value));
  return GX_OK;
}

fwResult gxImage::SaveFile(int32_t type, uintptr_t, IMemoryStream* stream) {
  if (!stream) return MW_FAIL;
  if (!m_bitmap) return 0;
  // The encoders come with a later unit; without them nothing is written.
  if (!g_encode) return MW_FAIL;
  return g_encode(type, m_bitmap, stream);
}

// Examines the given stream, not this image. Query 0 writes the type to out[0]; query 1 writes
// width and height, so out must then have room for two values.
fwResult gxImage::QueryEncodedData(IMemoryStream* stream, int32_t query, int32_t* out) {
  if (!stream || !out) return MW_E_INVALID_PARAMETER;
  stream->Seek(MW_SEEK_START, 0);
  uint8_t* address = nullptr;
  int32_t count = 0;
  stream->GetBuffer(&address, &count);
  int32_t size = 0;
  stream->GetSize(&size);
  if (!address || size <= 0) return MW_E_INVALID_PARAMETER;
  int32_t code = 0;
  // The buffer may offer more bytes than the data fills, or less than all of it, so the smaller
  // count bounds the sniffing.
  gx_SniffImageFormat(&code, address, std::min(count, size));
  int32_t type = gx_ImageTypeOfFormat(code);
  if (query == 0) {
    *out = type;
    return MW_FAIL;  // the type is the answer; the code says no more
  }
  if (query == 1) {
    out[0] = 0;
    if (type == 0) return MW_FAIL;
    gxImageSize size2{0, 0};
    fwResult r = gx_ReadStreamHeader(stream, &size2);
    out[0] = size2.width;
    out[1] = size2.height;
    return r;
  }
  return MW_FAIL;
}

// ---------------------------------------------------------------- built images

fwResult gxImage::AdoptBitmap(gxBitmap* bitmap) {
  // Ownership of the bitmap passes with the call, also when it fails, so callers must not delete
  // it afterwards. Dropping the stream and clearing m_dataSize keeps Decode from bringing back a
  // previously loaded picture.
  DropSource();
  DropStream();
  m_dataSize = 0;
  auto* source = new (std::nothrow) gxImageSource(bitmap);
  if (!source) {
    delete bitmap;
    return MW_FAIL;
  }
  if (source->FrameCount() < 1) {
    delete source;
    return MW_FAIL;
  }
  source->SetQuality(m_quality);
  m_source = source;
  m_bitmap = bitmap;
  m_frameCount = 1;
  m_frameIndex = 0;
  m_decodedHeight = bitmap->Height();
  m_requested = fwSize(bitmap->Width(), bitmap->Height());
  return MW_OK;
}

fwResult gxImage::CreateFromPixels(gxPixelDescription* d, uint32_t fill, uint32_t flags) {
  if (!d) return MW_E_INVALID_PARAMETER;
  // Any depth other than 24 or 32 is treated as RGB565, so 8 and 16 get the same format.
  int32_t format = d->bitsPerPixel == 24 ? GX_PIXEL_RGB888 : d->bitsPerPixel == 32 ? GX_PIXEL_ARGB8888 : GX_PIXEL_RGB565;
  auto* bitmap = new (std::nothrow) gxBitmap(format);
  if (!bitmap) return MW_FAIL;
  bool ok = true;
  if (!d->pixels) {
    ok = fw_Succeeded(bitmap->Allocate(d->width, d->height, format, d->alpha == 1 ? GX_ALLOC_OFFSCREEN : GX_ALLOC_UNLIMITED));
    if (ok && d->palette > 0) bitmap->AllocatePalette(nullptr, d->paletteSize);
    void* first = nullptr;
    if (ok) ok = fw_Succeeded(bitmap->GetPixelAddress(0, 0, &first));
    // Hands the caller the address of the new bitmap's first pixel. The memory belongs to the
    // bitmap and lasts only as long as it does.
    if (ok) d->pixels = first;
  } else if (flags & GX_PIXELS_ATTACH) {
    // Attaching is tested first, so it wins when both the attach and copy flags are set.
    ok = fw_Succeeded(bitmap->AttachPixels(d->pixels, d->width, d->height, format));
  } else if (flags & GX_PIXELS_COPY) {
    ok = fw_Succeeded(bitmap->Allocate(d->width, d->height, format, GX_ALLOC_LIMITED));
    // Copied as one block, so the source rows must be packed without padding: 10 by 4 pixels at 24
    // bits are read as exactly 120 bytes.
    if (ok)
      std::memcpy(bitmap->Pixels(), d->pixels,
                  size_t(d->width) * size_t(d->height) * size_t(bitmap->BytesPerPixel()));
  } else {
    ok = false;  // pixels given but neither taken over nor copied: nothing to show
  }
  // The fill comes last and therefore also overwrites pixels that were just attached or copied.
  if (ok && (flags & GX_PIXELS_FILL)) ok = fw_Succeeded(bitmap->Fill(fill));
  if (!ok) {
    delete bitmap;
    return MW_FAIL;
  }
  fwResult r = AdoptBitmap(bitmap);
  if (fw_Succeeded(r)) m_type = kBuiltType;
  return r;
}

fwResult gxImage::CreateEmpty(int32_t width, int32_t height, mwMemoryStreamEx** raster) {
  if (!raster) return MW_FAIL;
  gxBitmap* bitmap = nullptr;
  // The incoming *raster only selects the kind of bitmap: null gives an offscreen surface,
  // anything else an RGB565 bitmap. On success it is replaced by the new view.
  if (!*raster) {
    bitmap = gxSurface::gxSurfaceOffscreen(width, height);
  } else {
    bitmap = new (std::nothrow) gxBitmap(GX_PIXEL_RGB565);
    if (bitmap && !fw_Succeeded(bitmap->Allocate(width, height, GX_PIXEL_RGB565, GX_ALLOC_LIMITED))) {
      delete bitmap;
      bitmap = nullptr;
    }
  }
  if (!bitmap) return MW_FAIL;
  // The image takes the bitmap first: the view handed out lives with it.
  if (!fw_Succeeded(AdoptBitmap(bitmap))) return MW_FAIL;
  m_type = kBuiltType;
  mwMemoryStreamEx* view = nullptr;
  if (!fw_Succeeded(bitmap->GetRasterBitmap(&view))) return MW_FAIL;
  *raster = view;
  return MW_OK;
}

fwResult gxImage::MakeOffscreen(int32_t mode, const fwRect* rect) {
  fwResult r = FW_FAIL;
  if (mode == GX_IMAGE_OFFSCREEN && rect) {
    gxSurface* surface = gxSurface::gxSurfaceOffscreen(rect->right - rect->left, rect->bottom - rect->top);
    // A surface that came without pixels is of no use and is deleted; deleting a null one does
    // nothing.
    if (surface && surface->Pixels()) {
      r = fw_Succeeded(AdoptBitmap(surface)) ? FW_OK : FW_FAIL;
    } else {
      delete surface;
    }
  }
  // The mode is recorded and the size taken from the bitmap at hand whatever happened above, also
  // for a mode other than offscreen.
  m_type = mode;
  if (m_bitmap) m_requested = fwSize(m_bitmap->Width(), m_bitmap->Height());
  return r;
}

fwResult gxImage::ScrollContent(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* area) {
  if (!m_bitmap) return GX_E_IMAGE_NOT_DECODED;
  // The area is lent to the bitmap for this one scroll and reset to an empty rectangle afterwards,
  // so it cannot limit a later one.
  m_bitmap->ScrollArea() = area ? *area : fwRect();
  if (m_bitmap->Pixels()) {
    // One direction is scrolled per call, and a horizontal difference wins: y1 and y2 count only
    // when x1 equals x2. The scroll method gets the larger of the two coordinates.
    if (x1 > x2) m_bitmap->ScrollLeft(x1);
    else if (x1 < x2) m_bitmap->ScrollRight(x2);
    else if (y1 < y2) m_bitmap->ScrollDown(y2);
    else if (y1 > y2) m_bitmap->ScrollUp(y1);
  }
  m_bitmap->ScrollArea() = fwRect();
  return MW_OK;
}

// ---------------------------------------------------------------- drawing

fwResult gxImage::Draw(gxGraphics* graphics, const DrawArgs& a) {
  // Decoding calls observers, whose code could release the image, so a reference is held
  // throughout. Every way out below must give it back.
  AddRef();
  // The result is not read because m_bitmap decides. An image built from pixels has no stream, so
  // Decode fails for it, yet its bitmap can be drawn.
  Decode(0);
  if (!m_bitmap) {
    Release();
    return GX_E_IMAGE_NOT_DECODED;
  }
  ++m_drawCount;
  ++m_shownCount;
  fwResult answer = MW_OK;
  if (m_frameCount > 1) {
    // m_source needs no null check: DropSource clears it together with m_bitmap, which was just
    // found to be set. The shown bitmap is fetched again because moving on may free earlier
    // frames.
    answer = m_source->NextFrame(m_frameIndex, nullptr);
    m_bitmap = m_source->Shown();
    if (!fw_Succeeded(answer)) {
      m_shownCount = 0;
      Release();
      return answer;
    }
  }
  m_sampleFactor = m_source ? m_source->SampleFactor() : 1;
  // At least 1, so the divisions below never divide by zero.
  uint32_t f = uint32_t(std::max(m_sampleFactor, 1));
  if (graphics && a.point) {
    // Source values given for the full-size image fit a bitmap decoded at
    // 1/f of its size.
    fwSize source;
    const fwSize* sourceSize = a.sourceSize;
    int32_t srcX = a.srcX, srcY = a.srcY;
    // At a factor of 4, a source size of 400 by 200 with srcX 80 becomes 100 by 50 with srcX 20.
    // The scaled size goes into a local, leaving the caller's untouched. kPart passes its values
    // on undivided.
    if (f >= 2 && a.kind != DrawKind::kPart) {
      if (sourceSize) {
        source = fwSize(int32_t(uint32_t(sourceSize->width) / f), int32_t(uint32_t(sourceSize->height) / f));
        sourceSize = &source;
      }
      srcX = int32_t(uint32_t(srcX) / f);
      srcY = int32_t(uint32_t(srcY) / f);
    }
    switch (a.kind) {
      case DrawKind::kFrame:
        // The plain call takes neither repeat nor source size, so for a full-size bitmap those two
        // arguments of DrawFrame have no effect.
        if (f < 2) graphics->DrawBitmap(m_bitmap, a.point, a.size, srcX, srcY);
        else graphics->DrawBitmapScaled(m_bitmap, a.point, a.size, a.repeat, sourceSize, srcX, srcY);
        break;
      case DrawKind::kScaled:
        graphics->DrawBitmapScaled(m_bitmap, a.point, a.size, a.repeat, sourceSize, srcX, srcY);
        break;
      case DrawKind::kPart:
        graphics->DrawBitmapTransformed(m_bitmap, a.point, a.size, a.angle, a.clipSize, a.repeat, sourceSize, srcX,
                                        srcY);
        break;
    }
  }
  OnFrameDrawn(m_loopMode != 0);
  // Only the first draw that finds a window sets the position; after that RescalePosition alone
  // adjusts it.
  if (!m_positionRecorded && a.point) RecordPosition(a.point->x, a.point->y);
  // May drop the last reference, so no member is touched afterwards; the answer is a local.
  Release();
  return answer;
}

fwResult gxImage::DrawFrame(gxGraphics* graphics, const fwPoint* point, const fwSize* size, const fwSize* repeat,
                            const fwSize* sourceSize, int32_t srcX, int32_t srcY) {
  return Draw(graphics, DrawArgs{DrawKind::kFrame, point, size, repeat, sourceSize, srcX, srcY, 0.0f, nullptr});
}

fwResult gxImage::DrawScaled(gxGraphics* graphics, const fwPoint* point, const fwSize* size, uintptr_t,
                             const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY) {
  return Draw(graphics, DrawArgs{DrawKind::kScaled, point, size, repeat, sourceSize, srcX, srcY, 0.0f, nullptr});
}

fwResult gxImage::DrawPart(gxGraphics* graphics, const fwPoint* point, const fwSize* drawSize, float angle,
                           const fwSize* clipSize, const fwSize* repeat, const fwSize* sourceSize, int32_t srcX,
                           int32_t srcY) {
  return Draw(graphics, DrawArgs{DrawKind::kPart, point, drawSize, repeat, sourceSize, srcX, srcY, angle, clipSize});
}

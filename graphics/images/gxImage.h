// The image object (class 4110): keeps the encoded data of one picture (from
// a storage file or a memory buffer), recognises its type and size at load,
// decodes on the first draw through an image source, steps and composes the
// frames of animations, draws the current frame through a graphics context,
// and builds images from pixels. Observers are told when a decode happened.
// Its table, IImage, is declared where the core engine's library sees it too
// (framework/engine/gxGraphicsTables.h).
// UI thread only; observer callbacks run inside Decode and IsCurrent.
#pragma once

#include <cstdint>

#include "framework/engine/gxGraphicsTables.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "middleware/services/mwTimerHandle.h"

class IMemoryStream;
class IStorageFile;
class gxBitmap;
class gxGraphics;
class gxImageSource;
class mwMemoryStreamEx;

struct gxImageObserver {
  gxImageObserverFn callback;
  uintptr_t key;
};

// CreateFromPixels' description of the caller's pixels.
struct gxPixelDescription {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;  // 24 -> RGB888, 32 -> ARGB8888, others RGB565
  void* pixels;          // null: the image allocates and writes the address back
  uintptr_t palette;     // above 0: a palette is allocated
  int32_t paletteSize;   // its entries (0: by depth)
  uint8_t alpha;         // 1: the pixels are an off-screen buffer
};

// CreateFromPixels' flags.
enum : uint32_t {
  GX_PIXELS_ATTACH = 0x1,  // the caller's pixels are taken over
  GX_PIXELS_COPY = 0x2,    // the caller's pixels are copied into a store of the image
  GX_PIXELS_FILL = 0x1000, // filled with the fill colour afterwards
};

// The image encoders (PNG, BMP) are built later; until they install
// themselves SaveFile answers failure (FW_PORT_FAIL) for a decoded image.
// encode(type, bitmap, stream): type 4 BMP, any other PNG.
typedef fwResult (*gxImageEncodeFn)(int32_t type, gxBitmap* bitmap, IMemoryStream* stream);
void gx_SetImageEncoder(gxImageEncodeFn encode);

// Frame delays are at least this long.
constexpr int32_t GX_MIN_FRAME_DELAY = 200;
// Images above this many pixels are refused at load.
constexpr int64_t GX_MAX_IMAGE_PIXELS = 0x300000;

// The middleware factory's creation for class 4110: a new gxImage (count 0).
IBase* gx_CreateImageObject();

class gxImage final : public fwRefCounted<IImage> {
 public:
  // A new image (count 0): the middleware factory's object for class 4110;
  // null without memory.
  static gxImage* New();
  gxImage() = default;
  ~gxImage() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult LoadFile(IStorageFile* source) override;
  fwResult SetObserver(gxImageObserverFn callback, uintptr_t key) override;
  fwResult GetSize(fwSize* out) override;
  fwResult GetRotatedSize(float angle, int32_t width, int32_t height, int32_t* widthOut,
                          int32_t* heightOut) override;
  fwResult SetLoopMode(uint8_t flag, uint8_t rescale, int32_t percent) override;
  fwResult OnFrameDrawn(uint8_t loop) override;
  fwResult LoadMemory(const uint8_t* data, int32_t length, uintptr_t option) override;
  fwResult LoadFileAtSize(IStorageFile* source, const fwSize* size) override;
  fwResult LoadMemoryAtSize(const uint8_t* data, int32_t length, const fwSize* size) override;
  fwResult Decode(int32_t kind) override;
  fwResult AdvanceFrame(int32_t index, int32_t kind) override;
  fwResult SaveFile(int32_t type, uintptr_t reserved, IMemoryStream* stream) override;
  fwResult GetAlphaView(mwMemoryStreamEx** out) override;
  fwResult ApplyColorKey(uintptr_t ignored, const uint32_t* colour) override;
  fwResult GetBitmap(mwMemoryStreamEx** out) override;
  fwResult CreateFromPixels(gxPixelDescription* description, uint32_t fill, uint32_t flags) override;
  fwResult GetRasterBitmap(mwMemoryStreamEx** out) override;
  fwResult GetBitDepth(uint8_t* out) override;
  fwResult SetOpacity(uint32_t value) override;
  fwResult QueryEncodedData(IMemoryStream* stream, int32_t query, int32_t* out) override;
  fwResult GetImageType(int32_t* out) override;
  fwResult StoreScalePercent(int32_t percent) override;
  fwResult IsAnimated(uint8_t* out) override;
  fwResult SetScalePercent(uintptr_t value) override;
  fwResult GetFrameCount(int32_t* out) override;
  fwResult NextFrameIndex() override;
  fwResult SetFrameIndex(int32_t index) override;
  fwResult GetFrameDelay(int32_t index, int32_t* ms) override;
  fwResult SetDrawSize(const fwSize* size) override;
  fwResult SetQualityByRef(const int32_t* value) override;
  fwResult SetQuality(int32_t mode) override;
  fwResult SetKeepDecoded(uint8_t flag) override;
  fwResult SetDither(uint8_t flag) override;

  // ---- called directly by the canvas
  // The current bitmap at `point`: unscaled (tiled over `size` when it is
  // larger), or scaled when the image was decoded at a reduced size.
  fwResult DrawFrame(gxGraphics* graphics, const fwPoint* point, const fwSize* size, const fwSize* repeat,
                     const fwSize* sourceSize, int32_t srcX, int32_t srcY);
  fwResult DrawScaled(gxGraphics* graphics, const fwPoint* point, const fwSize* size, uintptr_t ignored,
                      const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY);
  fwResult DrawPart(gxGraphics* graphics, const fwPoint* point, const fwSize* drawSize, float angle,
                    const fwSize* clipSize, const fwSize* repeat, const fwSize* sourceSize, int32_t srcX,
                    int32_t srcY);
  // An empty image: a white 16-bit off-screen surface when *raster is null,
  // else a cleared RGB565 bitmap; its pixel-buffer object into *raster.
  fwResult CreateEmpty(int32_t width, int32_t height, mwMemoryStreamEx** raster);
  // GX_IMAGE_OFFSCREEN: a new 16-bit off-screen surface of the rectangle's
  // size.
  fwResult MakeOffscreen(int32_t mode, const fwRect* rect);
  // Scrolls the bitmap inside `area` (null or empty: the whole bitmap).
  fwResult ScrollContent(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* area);

  // The companion stopped and released when the last observer leaves.
  void AttachCompanion(ITimer* companion);

  // ---- state, for the canvas and checks
  gxBitmap* Bitmap() const { return m_bitmap; }
  gxImageSource* Source() const { return m_source; }
  fwSize NaturalSize() const { return m_natural; }
  fwSize RequestedSize() const { return m_requested; }
  int32_t Type() const { return m_type; }
  int32_t SniffedType() const { return m_sniffedType; }
  int32_t DataSize() const { return m_dataSize; }
  int32_t FrameIndex() const { return m_frameIndex; }
  int32_t FrameCount() const { return m_frameCount; }
  int32_t DrawCount() const { return m_drawCount; }
  int32_t ShownCount() const { return m_shownCount; }
  int32_t SampleFactor() const { return m_sampleFactor; }
  int32_t QualityMode() const { return m_quality; }
  // The option word of the last LoadMemory (0 after a LoadFile).
  uintptr_t LoadOption() const { return m_loadOption; }
  int32_t ScalePercent() const { return m_scalePercent; }
  uintptr_t PassedValue() const { return m_passedValue; }
  uint8_t LoopMode() const { return m_loopMode; }
  uint8_t KeepDecoded() const { return m_keepDecoded; }
  uint8_t Dither() const { return m_dither; }
  bool PositionRecorded() const { return m_positionRecorded != 0; }
  fwPoint RecordedPosition() const { return m_recorded; }
  uint32_t ObserverCount() const { return m_observers.GetCount(); }
  IMemoryStream* Stream() const { return m_stream; }

  // Whether the decoded image is up to date (no decode needed now).
  bool IsCurrent();
  // Records where the image lies in the input window (first draw).
  void RecordPosition(int32_t x, int32_t y);
  // Rescales the recorded position to a new percentage.
  void RescalePosition(int32_t percent);

 private:
  enum class DrawKind { kFrame, kScaled, kPart };
  struct DrawArgs;
  fwResult Draw(gxGraphics* graphics, const DrawArgs& args);
  // Slot 15 without the currency check.
  fwResult DecodeNow(int32_t kind);
  // Ends the source (and the bitmap it owns).
  void DropSource();
  void DropStream();
  // Replaces the source by one over a built bitmap (type 4 unless said).
  fwResult AdoptBitmap(gxBitmap* bitmap);
  fwResult CopyToMemoryStream(const uint8_t* data, int32_t length);
  // Natural size within the pixel limit (both above 0, 64-bit product).
  static bool WithinLimit(const fwSize& size);
  fwResult AfterLoad();
  void NotifyObservers();
  gxImageObserver* FindObserver(uintptr_t key);
  void DropCompanion();

  fwSize m_natural;
  fwSize m_requested;
  gxBitmap* m_bitmap = nullptr;  // owned by the source
  int32_t m_type = 0;
  int32_t m_sniffedType = 0;
  IMemoryStream* m_stream = nullptr;  // one reference
  int32_t m_dataSize = 0;
  int32_t m_drawCount = 0;
  int32_t m_shownCount = 0;
  mwTimerHandle m_companion;
  uint16_t m_frameIndex = 0;
  uint16_t m_frameCount = 0;
  uint8_t m_loopMode = 0;
  fwList m_observers;  // gxImageObserver*
  uint8_t m_positionRecorded = 0;
  fwPoint m_recorded;
  uint8_t m_keepDecoded = 1;
  uint8_t m_dither = 0;
  int32_t m_scalePercent = 100;
  uintptr_t m_passedValue = 0;
  int32_t m_decodedHeight = 0;
  gxImageSource* m_source = nullptr;
  int32_t m_sampleFactor = 1;
  int32_t m_quality = 0;
  uintptr_t m_loadOption = 0;
};

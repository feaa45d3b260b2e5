// The window snapshot (class 4107): an off-screen picture of a window, an
// image (class 4110) with a canvas (class 4106) bound to it, into which a
// window and its children are painted at a scale in percent. A window keeps
// one as its off-screen buffer (sized to the window); the toolkit and the
// browser view make their own to capture a window or a part of a page into
// an image. Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/ids/mwClassIds.h"

class mwCanvas;
class mwWindow;

// The image operations the snapshot needs beyond IBase; the graphics layer
// (above the middleware) implements and installs them, keeping them alive
// while installed. Until it has, no snapshot can make its pixels (Create and
// Resize answer MW_BUFFER_NONE).
class mwSnapshotImageOps {
 public:
  virtual ~mwSnapshotImageOps() = default;
  // The image's pixels: width x height at `depth` bits per pixel, no data
  // handed in (CreateFromPixels in mode 2). Bit 31 set means failure.
  virtual fwResult CreatePixels(IBase* image, int32_t width, int32_t height, int32_t depth) = 0;
  // The used size inside the allocated pixels. Bit 31 set means failure.
  virtual fwResult SetDrawSize(IBase* image, int32_t width, int32_t height) = 0;
};
// Null uninstalls them.
void mw_SetSnapshotImageOps(mwSnapshotImageOps* ops);

// Slots 0-5 are IBase's.
class IWindowSnapshot : public fwObject {
 public:
  virtual fwResult Create(const fwSize* size, uint8_t trueColor) = 0;        // 6
  virtual fwResult SetScalePercent(int32_t percent) = 0;                     // 7
  virtual fwResult CaptureWindowAll(IBase* window) = 0;                      // 8
  virtual fwResult CaptureWindow(IBase* window, const fwRect* rect) = 0;     // 9
  virtual fwResult GetImage(IBase** out) = 0;                                // 10
  virtual fwResult GetCanvas(mwCanvas** out) = 0;                            // 11
  virtual fwResult Resize(const fwSize* size) = 0;                           // 12
};

class mwWindowSnapshot final : public fwRefCounted<IWindowSnapshot> {
 public:
  // Scale 100; the image and the canvas are made by class id.
  mwWindowSnapshot();
  ~mwWindowSnapshot() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult Create(const fwSize* size, uint8_t trueColor) override;
  fwResult SetScalePercent(int32_t percent) override;
  fwResult CaptureWindowAll(IBase* window) override;
  fwResult CaptureWindow(IBase* window, const fwRect* rect) override;
  fwResult GetImage(IBase** out) override;
  fwResult GetCanvas(mwCanvas** out) override;
  fwResult Resize(const fwSize* size) override;

  // For the paint layer and checks.
  int32_t Scale() const { return m_scale; }
  fwSize Size() const { return m_size; }
  fwSize Capacity() const { return m_capacity; }
  bool HasPixels() const { return m_hasPixels; }
  fwPoint CaptureOrigin() const { return {m_originX, m_originY}; }
  // The image's interface 4098 (not referenced) while it has pixels.
  IBase* ImageSurface() const { return m_hasPixels ? m_imageSurface : nullptr; }
  // What a capture last painted (width, height of the window's content).
  fwSize PaintedExtent() const { return m_painted; }

 private:
  void DropImage();

  int32_t m_scale = 100;
  fwSize m_size;
  fwSize m_capacity;
  mwCanvas* m_canvas = nullptr;     // one reference
  IBase* m_image = nullptr;         // one reference
  IBase* m_imageSurface = nullptr;  // one reference
  int32_t m_originX = 0;
  int32_t m_originY = 0;
  uint8_t m_trueColor = 0;
  bool m_hasPixels = false;
  fwSize m_painted;
};

// The image source: between the image object and the decoders. It holds a
// decoded bitmap or a stream still to be decoded, recognises the format,
// fetches the shared decoder of that format, decodes the first frame (or a
// scaled image), keeps the frames of animated images in a growable pointer
// array and composes them on one canvas by each frame's disposal method.
// Two free functions read only the size of an image. UI thread only: the
// shared decoders are used and reset within one call.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "graphics/images/gxImageDecoder.h"

class IMemoryStream;
class gxBitmap;

// The shared decoder of a format code: BMP (2), JPEG (3), WBMP (4), ICO (13),
// LZW image (14), GIF (15), PNG (16) and MNG (17) through the graphics
// service's slots; any other code gives none. A decoder installed for the
// format (gx_InstallDecoder) is answered instead. No user count is taken.
gxImageDecoder* gx_CreateDecoderForFormat(int32_t code);
// Puts a decoder in front of the graphics service's for one format (null
// removes it); the caller keeps ownership. Used where a format's decoder
// lives outside the service, and by tests with scripted decoders.
void gx_InstallDecoder(int32_t code, gxImageDecoder* decoder);

// Width and height of the image at the stream's position: FW_PORT_OK, or
// FW_PORT_FAIL when the stream or out record is missing, no byte could be
// read, the format is not recognised, there is no decoder or its header
// read fails. The decoder is reset afterwards.
fwResult gx_ReadStreamHeader(IMemoryStream* stream, gxImageSize* size);

// The private JPEG decoder of one decode (sampled decoding). The JPEG decoder
// is built later: until it installs its creator, the JPEG road answers the
// documented failure (FW_PORT_FAIL).
struct gxJpegRoad {
  // A new private decoder, or null.
  gxImageDecoder* (*create)();
  // Decodes the stream sampled by 1 or 2 into `frame` (null: a new bitmap);
  // the bitmap, or null on failure.
  gxBitmap* (*decodeSampled)(gxImageDecoder* decoder, IMemoryStream* stream, int32_t pixelFormat,
                             int32_t sample, gxBitmap* frame);
};
// Null restores "no JPEG decoder".
void gx_SetJpegRoad(const gxJpegRoad* road);

class gxImageSource {
 public:
  // Canvas and pixel-store limit in bytes (10 MiB).
  static constexpr int64_t kMaxCanvasBytes = 0xA00000;

  // A decoded source over a bitmap, which it owns from now on.
  explicit gxImageSource(gxBitmap* bitmap);
  // A source over a stream (one reference taken); null when memory runs out.
  static gxImageSource* FromStream(IMemoryStream* stream);
  virtual ~gxImageSource();
  gxImageSource(const gxImageSource&) = delete;
  gxImageSource& operator=(const gxImageSource&) = delete;

  // Size read from the stream (positioned at the image's start);
  // FW_PORT_FAIL unless the source has a stream and is still undecoded.
  fwResult ReadInfo(gxImageSize* size);
  // 1 samples by 2, 0 and 2 by 1, others leave the factor; FW_OK.
  fwResult SetQuality(int32_t mode);
  // The first frame (for an animation frame 0 with the canvas prepared) and
  // its height: FW_PORT_OK / FW_PORT_FAIL.
  fwResult Decode(int32_t ignored, gxBitmap** bitmap, uintptr_t ignored2, int32_t* height, int32_t kind);
  // As Decode, the decoder given the target size first.
  fwResult DecodeToSize(int32_t ignored, int32_t width, int32_t height, gxBitmap** bitmap, int32_t kind);
  // The bitmap to show for frame `index`: the frame itself for a one-frame
  // image, else the canvas with that frame composed.
  fwResult NextFrame(int32_t index, gxBitmap** bitmap);
  // Height of the current frame (also stored as the source's height).
  fwResult GetFrameHeight(int32_t* height);
  // Destroys every frame; count and current index become 0.
  void ClearFrames();
  // Width and height from the current frame (after its bitmap changed size).
  void RefreshSize();

  // A memory stream over the caller's buffer (no copy) for one header read.
  static fwResult CreateMemoryStream(const uint8_t* data, int32_t length, gxImageSize* size);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Format() const { return m_format; }
  int32_t Current() const { return m_current; }
  int32_t FrameCount() const { return m_frameCount; }
  int32_t FramePixelFormat() const { return m_framePixelFormat; }
  int32_t SampleFactor() const { return m_sampleFactor; }
  int32_t Quality() const { return m_quality; }
  bool IsUndecoded() const { return m_undecoded != 0; }
  gxBitmap* Canvas() const { return m_canvas; }
  // What the source shows now: the canvas of an animation, else the
  // current frame; null when nothing is decoded.
  gxBitmap* Shown() const;
  // Frame i when decoded, else null.
  gxBitmap* Frame(int32_t index) const;

 private:
  gxImageSource() = default;

  fwResult DecodeGeneral(int32_t kind, int32_t targetWidth, int32_t targetHeight, bool sized, gxBitmap** bitmap,
                         int32_t* height);
  fwResult DecodeJpeg(gxBitmap** bitmap, int32_t* height);
  // Rewinds, reads 5 bytes and sniffs into the format field (when unknown,
  // or always with `resniff`); then the decoder, or null.
  gxImageDecoder* FetchDecoder(bool resniff);
  fwResult PrepareFrames(gxImageDecoder* decoder, int32_t pixelFormat);
  // Decodes the frames up to `end`; for an animation the canvas is made and,
  // with `compose` (the first decode), frame `first` composed on it. A
  // frame selection composes by itself: composing here too would blend a
  // translucent frame twice.
  fwResult DecodeFrames(gxImageDecoder* decoder, int32_t pixelFormat, int32_t first, int32_t end, bool compose);
  fwResult CreateCanvas(int32_t width, int32_t height, int32_t pixelFormat);
  // Draws the frame on the canvas in its place (an RGB565 canvas turns ARGB
  // for an ARGB frame).
  void ComposeFrame(gxBitmap* frame);
  // Clears the frame's rectangle on the canvas (clipped to it).
  void ClearFrameRect(gxBitmap* frame);
  void ClearArea(int32_t x, int32_t y, int32_t w, int32_t h);
  // Clears the whole canvas (nothing shown on it).
  void ClearCanvas();
  // An RGB565 canvas becomes ARGB showing the same; false without memory.
  bool PromoteCanvas();
  // Records frame n as the last composed, with its rectangle and disposal.
  void MarkShown(int32_t n);
  // A one-frame image whose frame does not fill its logical screen becomes
  // a bitmap of the screen with the frame in its place.
  void PlaceOnScreen();
  void SetFrame(int32_t index, gxBitmap* bitmap);
  void DestroyFrame(int32_t index);
  void DestroyCanvas();

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_format = 0;
  int32_t m_current = 0;
  int32_t m_frameCount = 0;
  int32_t m_framePixelFormat = 0;
  int32_t m_outputKind = 0;
  IMemoryStream* m_stream = nullptr;
  nwPtrArray m_frames;
  uint8_t m_undecoded = 0;
  uint8_t m_holdsReference = 0;
  gxBitmap* m_canvas = nullptr;
  // The frame last composed on the canvas (-1: none, or the canvas is new)
  // with its rectangle (x, y, w, h) and disposal: the next frame goes on
  // from it only when it directly follows.
  int32_t m_shown = -1;
  int32_t m_shownRect[4] = {0, 0, 0, 0};
  int32_t m_shownDisposal = 0;
  gxImageDecoder* m_jpeg = nullptr;
  int32_t m_sampleFactor = 1;
  int32_t m_quality = 0;
};

// The image object over outside bytes, as a page hands them in: LoadMemory,
// the decode of the first draw, and frame stepping (AdvanceFrame,
// NextFrameIndex, GetFrameDelay) through the image source. PNG data goes to
// the PNG decoder; data that sniffs as GIF goes to a frame decoder whose
// frames (position, size, bitmap size, disposal, delay, format) are read from
// the input itself, so the composition sees any frame rectangle a file can
// declare.
//
// Built with FUZZ_IMAGE_DECODERS, the graphics service hands out the real
// decoders instead: BMP, GIF, ICO (with its PNG images), LZW image, MNG, PNG
// and WBMP (JPEG's sampled road needs the rasteriser's bitmap, not built
// here), so real animations are stepped.
//
// Checks: a loaded image never exceeds the pixel limit, a decoded bitmap has
// pixels and a known format, the canvas keeps the logical screen's size,
// only the frame shown stays decoded, and the image shows what its source
// holds after every step (never a freed frame).
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/images/gxPngDecoder.h"
#ifdef FUZZ_IMAGE_DECODERS
#include "graphics/images/gxBmpDecoder.h"
#include "graphics/images/gxGifDecoder.h"
#include "graphics/images/gxIcoDecoder.h"
#include "graphics/images/gxLzwImageDecoder.h"
#include "graphics/images/gxMngDecoder.h"
#include "graphics/images/gxWbmpDecoder.h"
#endif
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Frames scripted by the input after the 6-byte GIF signature: the screen
// size (2 bytes each), then 12 bytes per frame.
class InputFrames : public gxImageDecoder {
 public:
  void Load(const uint8_t* data, size_t size) {
    bytes_.assign(data, data + size);
    frames_ = bytes_.size() > 10 ? int32_t((bytes_.size() - 10) / 12) : 0;
    if (frames_ > 12) frames_ = 12;
  }
  gxBitmap* Decode(IMemoryStream*, int32_t, int32_t, int32_t* count) override {
    if (count) *count = frames_;
    last_ = 0;
    return frames_ ? Make(0) : nullptr;
  }
  int32_t ReadHeader(IMemoryStream*, gxImageSize* size) override {
    if (bytes_.size() < 10) return 0;
    size->width = Word(6);
    size->height = Word(8);
    return 1;
  }
  gxBitmap* DecodeNextFrame(uint8_t skip) override {
    if (last_ + 1 >= frames_) return nullptr;
    ++last_;
    return skip ? nullptr : Make(last_);
  }
  int32_t GetSize(gxImageSize* size) override {
    if (last_ < 0 || last_ >= frames_) return 0;
    size->width = Signed(Record(last_) + 4);
    size->height = Signed(Record(last_) + 6);
    return 1;
  }
  fwResult Reset() override {
    last_ = -1;
    return gxImageDecoder::Reset();
  }

 private:
  int32_t Word(size_t at) const { return int32_t(bytes_[at] | bytes_[at + 1] << 8); }
  int32_t Signed(size_t at) const { return int16_t(uint16_t(Word(at))); }
  size_t Record(int32_t i) const { return 10 + size_t(i) * 12; }
  gxBitmap* Make(int32_t i) {
    size_t r = Record(i);
    int32_t format = bytes_[r + 11] % 3 == 1 ? 0 : bytes_[r + 11] % 3;
    auto* b = new gxFrameBitmap(OutputKind());
    int32_t bw = 1 + bytes_[r + 8] % 64, bh = 1 + bytes_[r + 9] % 64;
    if (b->Allocate(bw, bh, format, GX_ALLOC_LIMITED) != GX_OK) {
      delete b;
      return nullptr;
    }
    b->Fill(0xFF000000u | uint32_t(bytes_[r + 10]) * 0x010101u);
    b->SetPosition(Signed(r), Signed(r + 2));
    b->SetSize(Signed(r + 4), Signed(r + 6));
    b->SetScreenSize(Word(6), Word(8));
    b->SetDelay(uint16_t(bytes_[r + 10] * 4));
    b->SetDisposal(bytes_[r + 11]);
    return b;
  }
  std::vector<uint8_t> bytes_;
  int32_t frames_ = 0;
  int32_t last_ = -1;
};

InputFrames g_frames;

}  // namespace

#ifdef FUZZ_IMAGE_DECODERS
// The harness's graphics service: every decoder built here, in its slot.
void* mw_GetGraphicsService(int index) {
  static gxImageDecoder* const decoders[] = {new gxBmpDecoder(),  new gxGifDecoder(), new gxIcoDecoder(),
                                             nullptr /* JPEG */,  new gxMngDecoder(), new gxLzwImageDecoder(),
                                             new gxPngDecoder(),  new gxWbmpDecoder()};
  if (index < 5 || index > 12) return nullptr;
  return decoders[index - 5];
}
#else
// The harness's graphics service: the PNG decoder (slot 11) and the input's
// frame decoder (slot 6).
void* mw_GetGraphicsService(int index) {
  static gxPngDecoder* png = new gxPngDecoder();
  if (index == 11) return static_cast<gxImageDecoder*>(png);
  if (index == 6) return static_cast<gxImageDecoder*>(&g_frames);
  return nullptr;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
#ifndef FUZZ_IMAGE_DECODERS
  g_frames.Load(bytes.data(), bytes.size());
#endif
  gxImage* image = gxImage::New();
  if (!image) return 0;
  image->AddRef();
  fwResult loaded = image->LoadMemory(bytes.data(), int32_t(bytes.size()), 0);
  if (fw_Succeeded(loaded)) {
    fwSize natural = image->NaturalSize();
    if (natural.width < 0 || natural.height < 0 || int64_t(natural.width) * natural.height > GX_MAX_IMAGE_PIXELS)
      fuzz::Fail();
    if (fw_Succeeded(image->Decode(0))) {
      gxBitmap* b = image->Bitmap();
      if (!b || !b->Pixels() || b->Format() < 0 || b->Format() > 2) fuzz::Fail();
      int32_t count = 0;
      image->GetFrameCount(&count);
      for (int32_t step = 0; step < 2 * count + 2 && step < 40; ++step) {
        int32_t index = image->FrameIndex();
        const bool advanced = fw_Succeeded(image->AdvanceFrame(index, 0));
        gxImageSource* source = image->Source();  // a still image may be decoded again
        if (source && image->Bitmap() != source->Shown()) fuzz::Fail();
        if (advanced && count > 1 && source) {
          gxBitmap* canvas = source->Canvas();
          if (canvas && (canvas->Width() != source->Width() || canvas->Height() != source->Height())) fuzz::Fail();
          for (int32_t k = 0; k < count; ++k)
            if (k != index && source->Frame(k)) fuzz::Fail();
        }
        int32_t ms = 0;
        image->GetFrameDelay(index, &ms);
        if (ms < GX_MIN_FRAME_DELAY) fuzz::Fail();
        image->NextFrameIndex();
      }
    }
  }
  image->Release();
  return 0;
}

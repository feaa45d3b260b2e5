// A scripted decoder for the image source's and image object's tests: it
// keeps the decoder contract (DecodeFrame for frame 0, header-only to come
// back behind frame 0, DecodeNextFrame in order, Reset between uses) and
// hands out frame bitmaps described by a script instead of reading a file,
// so compositions of animated formats can be driven before their decoders
// exist. Counts what it was asked.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/images/gxImageDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"

namespace images_test {

struct ScriptFrame {
  int32_t x, y, w, h;   // position and size in the logical screen
  int32_t disposal;     // 0-3
  uint16_t delay;       // ms
  int32_t format;       // gxPixelFormat of the bitmap
  uint32_t colour;      // ARGB the frame is filled with
  int32_t bitmapW = 0;  // bitmap size when it differs from w x h (0: w x h)
  int32_t bitmapH = 0;
};

class ScriptedDecoder : public gxImageDecoder {
 public:
  int32_t screenW = 0, screenH = 0;
  std::vector<ScriptFrame> frames;
  // Counters.
  int decodes = 0, headerOnly = 0, nextFrames = 0, resets = 0, headers = 0;
  std::vector<int> decodedFrames;  // indices handed out as bitmaps
  bool failHeader = false;

  gxBitmap* Decode(IMemoryStream* stream, int32_t, int32_t, int32_t* frameCount) override {
    ++decodes;
    if (stream) stream->Seek(1, 0);
    if (frameCount) *frameCount = int32_t(frames.size());
    if (frames.empty()) return nullptr;
    last_ = 0;
    return Make(0);
  }
  gxBitmap* DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t length, int32_t* frameCount,
                        uint8_t header) override {
    if (header) {
      ++headerOnly;
      if (frameCount) *frameCount = int32_t(frames.size());
      last_ = 0;
      return nullptr;
    }
    return Decode(stream, pixelFormat, length, frameCount);
  }
  gxBitmap* DecodeNextFrame(uint8_t skip) override {
    ++nextFrames;
    if (last_ + 1 >= int32_t(frames.size())) return nullptr;
    ++last_;
    return skip ? nullptr : Make(last_);
  }
  int32_t ReadHeader(IMemoryStream*, gxImageSize* size) override {
    ++headers;
    if (failHeader) return 0;
    size->width = screenW;
    size->height = screenH;
    return 1;
  }
  int32_t GetSize(gxImageSize* size) override {
    if (last_ < 0 || last_ >= int32_t(frames.size())) return 0;
    size->width = frames[size_t(last_)].w;
    size->height = frames[size_t(last_)].h;
    return 1;
  }
  fwResult Reset() override {
    ++resets;
    last_ = -1;
    return gxImageDecoder::Reset();
  }

 private:
  gxBitmap* Make(int32_t i) {
    const ScriptFrame& f = frames[size_t(i)];
    auto* b = new gxFrameBitmap(OutputKind());
    int32_t bw = f.bitmapW ? f.bitmapW : f.w, bh = f.bitmapH ? f.bitmapH : f.h;
    if (b->Allocate(bw, bh, f.format, GX_ALLOC_LIMITED) != GX_OK) {
      delete b;
      return nullptr;
    }
    b->Fill(f.colour);
    b->SetPosition(f.x, f.y);
    b->SetSize(f.w, f.h);
    b->SetScreenSize(screenW, screenH);
    b->SetDelay(f.delay);
    b->SetDisposal(uint32_t(f.disposal) << 2);
    decodedFrames.push_back(i);
    return b;
  }
  int32_t last_ = -1;
};

// Bytes that sniff as a GIF (format 15); the scripted decoder reads none.
inline std::vector<uint8_t> GifBytes() {
  std::vector<uint8_t> d = {'G', 'I', 'F', '8', '9', 'a'};
  d.resize(64, 0);
  return d;
}

// A memory stream over the bytes (not copied), with one reference.
inline mwMemoryStream* StreamOver(const void* data, size_t size) {
  mwMemoryStream* s = mw_NewMemoryStream();
  if (!s) return nullptr;
  s->AddRef();
  if (data && size) s->Attach(data, int32_t(size));
  return s;
}

}  // namespace images_test

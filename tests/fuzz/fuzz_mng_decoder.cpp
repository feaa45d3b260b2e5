// The MNG decoder through the decoder contract, as the image source drives
// it: the header read, frame 0 by Decode (again by DecodeFrame with the
// header-only flag), frames by DecodeNextFrame, a scaled decode through the
// bitmap's row map, Restart and RenderNext, and Reset between uses of the
// one shared instance. The input is the stream's bytes.
//
// Checks: a bitmap has the canvas size (or the target size), below 786,432
// pixels, the format asked and pixels behind it; a frame count of 1 to
// 1,000; the read position never passes the stream length; once reset, the
// decoder holds no handle, no canvas and none of the library's blocks.
#include <cstdint>

#include "graphics/images/gxMngDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_stream.h"

namespace {

gxMngDecoder* Shared() {
  static gxMngDecoder* decoder = new gxMngDecoder();
  return decoder;
}

void CheckBitmap(gxBitmap* b, int32_t width, int32_t height, int32_t format) {
  if (!b) return;
  if (b->Width() != width || b->Height() != height || !b->Pixels() || b->Format() != format) fuzz::Fail();
  if (int64_t(width) * height >= GX_MNG_MAX_CANVAS_PIXELS || b->ScaledRows()) fuzz::Fail();
}

void CheckIdle(gxMngDecoder* d, int32_t length) {
  if (d->State().readPosition > length) fuzz::Fail();
  d->Reset();
  if (d->HasHandle() || d->HasCanvas() || gxMngDecoder::LiveBytes() != 0) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputStream input(data, size);
  mwMemoryStream* stream = input.get();
  if (!stream) return 0;
  const int32_t length = stream->Size();
  gxMngDecoder* d = Shared();

  gxImageSize header = {0, 0};
  const int32_t known = d->ReadHeader(stream, &header);
  CheckIdle(d, length);

  for (int32_t format = 0; format < 3; ++format) {
    int32_t frames = 0;
    gxBitmap* first = d->DecodeFrame(stream, format, length, &frames, format == 1 ? 1 : 0);
    if (first && (!known || frames < 1 || frames > GX_MNG_MAX_FRAMES)) fuzz::Fail();
    CheckBitmap(first, header.width, header.height, format);
    for (int32_t step = 0; first && step < 3; ++step) {
      gxBitmap* next = d->DecodeNextFrame(step & 1);
      CheckBitmap(next, header.width, header.height, format);
      delete next;
    }
    if (first && format == 0) {
      d->Restart();
      d->RenderNext(first);
      CheckBitmap(first, header.width, header.height, format);
    }
    delete first;
    CheckIdle(d, length);
  }

  if (known && header.width > 0 && header.height > 0) {
    const int32_t tw = header.width / 2 + 1, th = header.height * 2 / 3 + 1;
    d->SetTargetSize(tw, th);
    int32_t frames = 0;
    gxBitmap* scaled = d->Decode(stream, 2, length, &frames);
    const bool differs = tw != header.width || th != header.height;
    if (scaled && differs != d->IsScaled()) fuzz::Fail();
    if (scaled && (scaled->Width() != (differs ? tw : header.width) || scaled->Height() != (differs ? th : header.height)))
      fuzz::Fail();
    delete scaled;
    CheckIdle(d, length);
    if (d->IsScaled() || d->TargetWidth() != 0) fuzz::Fail();
  }
  return 0;
}

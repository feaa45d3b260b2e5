// The PNG decoder through the decoder contract, as the image source drives
// it: the header read, frame 0 by DecodeFrame (again header-only), frame
// stepping by DecodeNextFrame until no frame comes, a scaled decode through
// the bitmap's row map, and Reset between uses of the one shared instance.
// The input is the stream's bytes.
//
// Checks: a bitmap always has the size asked (the header's, or the target
// size), a format of 0-2 (0 whenever the header announces an alpha channel),
// pixels behind it, and the decoder holds no library state once a call has
// returned.
#include <cstdint>

#include "graphics/images/gxPngDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_stream.h"

namespace {

gxPngDecoder* Shared() {
  static gxPngDecoder* decoder = new gxPngDecoder();
  return decoder;
}

void CheckBitmap(gxBitmap* b, int32_t width, int32_t height, bool alpha) {
  if (!b) return;
  if (b->Width() != width || b->Height() != height || !b->Pixels()) fuzz::Fail();
  if (b->Format() < 0 || b->Format() > 2 || (alpha && b->Format() != GX_PIXEL_ARGB8888)) fuzz::Fail();
  if (b->ScaledRows()) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputStream input(data, size);
  mwMemoryStream* stream = input.get();
  if (!stream) return 0;
  gxPngDecoder* d = Shared();

  gxImageSize header = {0, 0};
  const int32_t known = d->ReadHeader(stream, &header);
  const bool alpha = known && (d->ColorType() & 4) != 0;
  if (d->HasLibraryState()) fuzz::Fail();
  d->Reset();

  for (int32_t format = 0; format < 3; ++format) {
    d->SetOutputFormat(format);
    int32_t frames = 0;
    gxBitmap* first = d->DecodeFrame(stream, format, stream->Size(), &frames, 0);
    if (d->HasLibraryState()) fuzz::Fail();
    if (first && (!known || frames != 1)) fuzz::Fail();
    CheckBitmap(first, header.width, header.height, alpha);
    if (d->DecodeFrame(stream, format, stream->Size(), &frames, 1)) fuzz::Fail();
    for (int step = 0; step < 4; ++step) {
      gxBitmap* next = d->DecodeNextFrame(step & 1);
      if (!next) break;
      delete next;
    }
    delete first;
    d->Reset();
  }

  if (known && header.width > 0 && header.height > 0 && int64_t(header.width) * header.height <= (1 << 20)) {
    const int32_t tw = header.width / 2 + 1, th = header.height * 2 / 3 + 1;
    d->SetTargetSize(tw, th);
    int32_t frames = 0;
    gxBitmap* scaled = d->Decode(stream, 2, stream->Size(), &frames);
    const bool differs = tw != header.width || th != header.height;
    if (scaled) CheckBitmap(scaled, differs ? tw : header.width, differs ? th : header.height, alpha);
    delete scaled;
    d->Reset();
    if (d->IsScaled() || d->TargetWidth() != 0) fuzz::Fail();
  }
  return 0;
}

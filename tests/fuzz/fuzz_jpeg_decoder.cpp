// The JPEG decoder over outside bytes, as the image source drives it: the
// header read, frame 0 in each pixel format, a decode at a target size
// through the bitmap's row map, the sampled road (libjpeg's scaling and the
// row sampler through the 2D library's memory stream) at a sample size
// taken from the input, Reset between uses of the one shared instance.
//
// Checks: a bitmap has the header's size (or the target size; the sampled
// one at most the header's), a format of 0-2, pixels behind it, no row map
// left, and no decompressor outlives a call.
#include <cstdint>

#include "graphics/images/gxJpegDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_stream.h"

namespace {

gxJpegDecoder* Shared() {
  static gxJpegDecoder* decoder = new gxJpegDecoder();
  return decoder;
}

void CheckBitmap(const gxBitmap* b, int32_t width, int32_t height) {
  if (!b) return;
  if (b->Width() != width || b->Height() != height || !b->Pixels()) fuzz::Fail();
  if (b->Format() < 0 || b->Format() > 2 || b->ScaledRows()) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputStream input(data, size);
  mwMemoryStream* stream = input.get();
  if (!stream) return 0;
  gxJpegDecoder* d = Shared();

  gxImageSize header = {0, 0};
  const int32_t known = d->ReadHeader(stream, &header);
  if (known && (header.width < 1 || header.height < 1)) fuzz::Fail();
  d->Reset();
  if (d->HasLibraryState()) fuzz::Fail();

  for (int32_t format = 0; format < 3; ++format) {
    d->SetOutputFormat(format);
    int32_t frames = 0;
    gxBitmap* first = d->DecodeFrame(stream, format, stream->Size(), &frames, 0);
    if (first && (!known || frames != 1)) fuzz::Fail();
    CheckBitmap(first, header.width, header.height);
    delete first;
    if (d->HasLibraryState()) fuzz::Fail();
    d->Reset();
  }

  if (known && int64_t(header.width) * header.height <= (1 << 20)) {
    const int32_t tw = header.width / 2 + 1, th = int32_t(int64_t(header.height) * 2 / 3 + 1);
    d->SetTargetSize(tw, th);
    int32_t frames = 0;
    gxBitmap* scaled = d->Decode(stream, 2, stream->Size(), &frames);
    const bool differs = tw != header.width || th != header.height;
    CheckBitmap(scaled, differs ? tw : header.width, differs ? th : header.height);
    delete scaled;
    d->Reset();
    if (d->IsScaled() || d->TargetWidth() != 0) fuzz::Fail();
  }

  // The sampled road at 1..16 (the last byte of the input chooses).
  const int32_t sample = size ? 1 + (data[size - 1] & 15) : 1;
  gxBitmap* sampled = nullptr;
  const int32_t ok = d->DecodeSampled(stream, 2, sample, &sampled);
  if ((ok != 0) != (sampled != nullptr) || d->HasLibraryState()) fuzz::Fail();
  if (sampled) {
    if (!known || sampled->Width() < 1 || sampled->Height() < 1 || sampled->Width() > header.width ||
        sampled->Height() > header.height || sampled->Format() != 2 || !sampled->Pixels())
      fuzz::Fail();
    delete sampled;
  }
  d->Reset();
  return 0;
}

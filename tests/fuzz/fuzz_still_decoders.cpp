// The still-image decoders (BMP, JPEG, WBMP, ICO or LZW image:
// FUZZ_STILL_FORMAT 2, 3, 4, 13 or 14)
// through the decoder contract, as the image source drives them: the header
// read, frame 0 by DecodeFrame in each pixel format, a scaled decode
// through the bitmap's row map, Reset between uses of the one shared
// instance; for JPEG also the sampled road (libjpeg's scaling and the row
// sampler through the 2D library's memory stream) at a sample size of 1-16
// taken from the input's last byte. The input is the stream's bytes.
//
// Checks: a bitmap always has the size asked (the header's, or the target
// size; a sampled one at most the header's, in RGB565), a format of 0-2,
// pixels behind it and no row map left; no JPEG decompressor outlives a
// call.
#include <cstdint>

#include "graphics/images/gxBmpDecoder.h"
#include "graphics/images/gxIcoDecoder.h"
#include "graphics/images/gxJpegDecoder.h"
#include "graphics/images/gxLzwImageDecoder.h"
#include "graphics/images/gxWbmpDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_stream.h"

namespace {

gxImageDecoder* Shared() {
#if FUZZ_STILL_FORMAT == 2
  static gxImageDecoder* decoder = new gxBmpDecoder();
#elif FUZZ_STILL_FORMAT == 13
  static gxImageDecoder* decoder = new gxIcoDecoder();
#elif FUZZ_STILL_FORMAT == 14
  static gxImageDecoder* decoder = new gxLzwImageDecoder();
#elif FUZZ_STILL_FORMAT == 3
  static gxImageDecoder* decoder = new gxJpegDecoder();
#else
  static gxImageDecoder* decoder = new gxWbmpDecoder();
#endif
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
  gxImageDecoder* d = Shared();

  gxImageSize header = {0, 0};
  const int32_t known = d->ReadHeader(stream, &header);
#if FUZZ_STILL_FORMAT == 13 || FUZZ_STILL_FORMAT == 14
  // Their headers are size bytes, and a byte of 0 is reported as it is.
  const int32_t smallest = 0;
#else
  const int32_t smallest = 1;
#endif
  if (known && (header.width < smallest || header.height < smallest)) fuzz::Fail();
  d->Reset();

  for (int32_t format = 0; format < 3; ++format) {
    d->SetOutputFormat(format);
    int32_t frames = 0;
    gxBitmap* first = d->DecodeFrame(stream, format, stream->Size(), &frames, 0);
    if (first && (!known || frames != 1)) fuzz::Fail();
    CheckBitmap(first, header.width, header.height);
    delete first;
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

#if FUZZ_STILL_FORMAT == 3
  auto* jpeg = static_cast<gxJpegDecoder*>(d);
  const int32_t sample = size ? 1 + (data[size - 1] & 15) : 1;
  gxBitmap* sampled = nullptr;
  const int32_t ok = jpeg->DecodeSampled(stream, 2, sample, &sampled);
  if ((ok != 0) != (sampled != nullptr) || jpeg->HasLibraryState()) fuzz::Fail();
  if (sampled && (!known || sampled->Width() < 1 || sampled->Height() < 1 || sampled->Width() > header.width ||
                  sampled->Height() > header.height || sampled->Format() != 2 || !sampled->Pixels()))
    fuzz::Fail();
  delete sampled;
  d->Reset();
#endif
  return 0;
}

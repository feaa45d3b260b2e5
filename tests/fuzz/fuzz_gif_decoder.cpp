// The GIF decoder through the decoder contract, as the image source drives
// it: the header read, frame 0 and the frame count by Decode, the frames
// after it by DecodeNextFrame (kept or skipped), back behind frame 0 by a
// header-only DecodeFrame, a scaled decode, and Reset between uses of the
// one shared instance. The input is the stream's bytes.
//
// Checks: a frame bitmap has pixels, a format of 0-2 (0 whenever its frame
// has a transparent colour), the size of the descriptor read last (or its
// scaled size), a rectangle that starts on the logical screen (it may reach
// past its edges, where it is cut when drawn); the count is at least 1 and
// the header-only pass finds the same count.
#include <cstdint>

#include "graphics/images/gxGifDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_stream.h"

namespace {

gxGifDecoder* Shared() {
  static gxGifDecoder* decoder = new gxGifDecoder();
  return decoder;
}

void CheckFrame(gxGifDecoder* d, gxBitmap* b, bool scaled) {
  if (!b) return;
  auto* f = dynamic_cast<gxFrameBitmap*>(b);
  if (!f || !b->Pixels() || b->Format() < 0 || b->Format() > 2) fuzz::Fail();
  if (d->Transparency() && b->Format() != GX_PIXEL_ARGB8888) fuzz::Fail();
  int32_t x = 0, y = 0, w = 0, h = 0, sw = 0, sh = 0;
  f->GetPosition(&x, &y);
  f->GetSize(&w, &h);
  f->GetScreenSize(&sw, &sh);
  if (x < 0 || y < 0 || x >= sw || y >= sh || w < 1 || h < 1) fuzz::Fail();
  gxImageSize size = {0, 0};
  if (!d->GetSize(&size)) fuzz::Fail();
  if (!scaled && (b->Width() != size.width || b->Height() != size.height)) fuzz::Fail();
  if (b->ScaledRows()) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputStream input(data, size);
  mwMemoryStream* stream = input.get();
  if (!stream) return 0;
  gxGifDecoder* d = Shared();

  gxImageSize header = {0, 0};
  d->ReadHeader(stream, &header);
  d->Reset();

  for (int32_t pass = 0; pass < 2; ++pass) {
    const bool scaled = pass == 1;
    if (scaled) d->SetTargetSize(1 + (size & 15), 1 + ((size >> 4) & 15));
    const int32_t format = static_cast<int32_t>(size % 3);
    int32_t frames = 0;
    gxBitmap* first = d->DecodeFrame(stream, format, stream->Size(), &frames, 0);
    if (first && frames < 1) fuzz::Fail();
    CheckFrame(d, first, scaled);
    delete first;
    if (first) {
      int32_t again = 0;
      if (d->DecodeFrame(stream, format, stream->Size(), &again, 1)) fuzz::Fail();
      if (again != frames) fuzz::Fail();
      for (int32_t k = 1; k < frames && k < 64; ++k) {
        gxBitmap* next = d->DecodeNextFrame(static_cast<uint8_t>(k % 3 == 2));
        CheckFrame(d, next, scaled);
        delete next;
      }
    }
    d->Reset();
    if (d->HasLzwState() || d->DecodeNextFrame(0)) fuzz::Fail();
  }
  return 0;
}

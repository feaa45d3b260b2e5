// The message scanners and the four body framers over any bytes, cut into
// two pieces where the first input byte says: no scan leaves the bytes it
// is given, a framer never consumes more than it was given, every piece it
// passes lies inside the bytes of the call, and after the piece that ends
// the message nothing more is passed. The content decoders then take the
// same bytes as a body (gzip or deflate by their first bytes) in small
// output pieces: they end, produce no more than they say and never fail
// while answering bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "network/http/wire/nwContentDecoder.h"
#include "network/http/wire/nwMessageFraming.h"
#include "tests/fuzz/fuzz_check.h"

void fw_DebugPrintf(const char*, ...) {}

namespace {

class Sink final : public nwResponseReader {
 public:
  void Call(const char* data, int32_t length) {
    begin_ = data;
    end_ = data + length;
  }
  void ResponseData(const char* data, int32_t length, int32_t last) override {
    if (length < 0) fuzz::Fail();
    if (ended_ && (data || length)) fuzz::Fail();
    if (data && length && (data < begin_ || data + length > end_)) fuzz::Fail();
    if (last) ended_ = true;
  }
  void ResponseHead(const char* data, int32_t headLength) override {
    if (headLength > 0 && (data < begin_ || data + headLength > end_)) fuzz::Fail();
  }

 private:
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
};

// Exactly `length` bytes in a block of their own.
char* Exact(const uint8_t* data, size_t length) {
  auto* block = static_cast<char*>(std::malloc(length ? length : 1));
  if (length) std::memcpy(block, data, length);
  return block;
}

void Scanners(const char* text, int32_t length) {
  int32_t kind = 0;
  if (const char* at = nw_FindHeadEnd(text, length, &kind))
    if (at < text || at + kind > text + length) fuzz::Fail();
  if (const char* at = nw_FindLineEnd(text, length, &kind))
    if (at < text || at + kind > text + length) fuzz::Fail();
  nw_GetFraming(text, length);
  int32_t value = 0;
  nw_ParseChunkSize(text, length, 10, &value);
  if (value < 0) fuzz::Fail();
  nw_ParseDecimal(text, length, 10, &value);
  nw_FindNoCase(text, length, "content-length:");
}

void Frame(int32_t framing, const char* text, int32_t length, int32_t cut) {
  Sink sink;
  nwFramer* framer = nwFramer::Create(framing, &sink);
  if (!framer) return;
  int32_t at = 0;
  for (int32_t stop : {cut, length}) {
    // Each call gets what the earlier calls did not consume, up to the stop.
    for (int rounds = 0; at < stop && rounds < 64; ++rounds) {
      sink.Call(text + at, stop - at);
      const int32_t taken = framer->OnData(text + at, stop - at);
      if (taken < 0 || taken > stop - at) fuzz::Fail();
      if (taken == 0) break;
      at += taken;
    }
  }
  framer->OnClose();
  delete framer;
}

void Decode(const uint8_t* data, size_t size) {
  if (size == 0) return;
  nwContentDecoder* decoder = nullptr;
  nwContentDecoder::Create(&decoder, data, int32_t(size));
  if (!decoder) return;
  // The body in two inputs; output drawn 61 bytes at a time.
  const size_t half = size / 2 ? size / 2 : size;
  uint8_t out[61];
  for (size_t from = 0; from < size;) {
    const size_t n = std::min(half, size - from);
    char* piece = Exact(data + from, n);
    if (fw_Succeeded(decoder->SetInput(reinterpret_cast<uint8_t*>(piece), int32_t(n)))) {
      for (int rounds = 0; rounds < 4096; ++rounds) {
        int32_t length = int32_t(sizeof out);
        const fwResult r = decoder->Decode(out, &length);
        if (length < 0 || length > int32_t(sizeof out)) fuzz::Fail();
        if (fw_Failed(r) && length != 0) fuzz::Fail();
        if (fw_Failed(r) || length < int32_t(sizeof out)) break;
      }
    }
    std::free(piece);
    from += n;
  }
  decoder->End();
  delete decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t length = int32_t(size - 1);
  char* text = Exact(data + 1, size - 1);
  const int32_t cut = length ? int32_t(data[0]) % (length + 1) : 0;
  Scanners(text, length);
  for (int32_t framing = 0; framing <= 5; ++framing) Frame(framing, text, length, cut);
  std::free(text);
  Decode(data + 1, size - 1);
  return 0;
}

// Until the content decoders' unit joins this branch, the tests link this
// zlib decoder behind the same interface (gzip, zlib-wrapped and raw
// deflate). It goes when the unit's nwContentDecoder.cpp arrives.
#include <zlib.h>

#include <cstring>
#include <new>

#include "network/http/nwContentDecoder.h"

// Inflates a body with zlib, telling gzip, zlib-wrapped and raw deflate apart by the first two
// bytes. Create only peeks at them; the input goes in through Init or SetInput, which must come
// before Decode. Decode then fills the caller's buffer until the stream ends.
nwContentDecoder::~nwContentDecoder() = default;

namespace {

class ZlibDecoder final : public nwContentDecoder {
 public:
  explicit ZlibDecoder(int windowBits) : m_windowBits(windowBits) {}
  ~ZlibDecoder() override { End(); }
  int32_t ReadHeader() override { return 1; }
  fwResult DecodeToFile(const uint8_t*, int32_t, IStorageFile*, int32_t*) override { return FW_FAIL; }
  fwResult SetInput(const uint8_t* data, int32_t length) override {
    if (!data || length < 1) return FW_FAIL;
    // Set up at the first input only; later input continues the same stream. The bytes are not
    // copied, so they must outlive the Decode calls.
    if (!m_started) {
      std::memset(&m_z, 0, sizeof m_z);
      if (inflateInit2(&m_z, m_windowBits) != Z_OK) return FW_FAIL;
      m_started = true;
    }
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = uInt(length);
    return FW_OK;
  }
  fwResult Decode(uint8_t* buffer, int32_t* length) override {
    if (!m_started || m_ended) {
      *length = 0;
      return m_started ? FW_OK : FW_FAIL;
    }
    m_z.next_out = buffer;
    m_z.avail_out = uInt(*length);
    const int r = inflate(&m_z, Z_NO_FLUSH);
    const int32_t produced = *length - int32_t(m_z.avail_out);
    if (r == Z_STREAM_END) m_ended = true;
    // Z_BUF_ERROR only means no progress was possible: the caller gets 0 bytes with FW_OK.
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      *length = 0;
      return FW_FAIL;
    }
    *length = produced;
    return FW_OK;
  }
  fwResult End() override {
    if (m_started) inflateEnd(&m_z);
    m_started = false;
    return FW_OK;
  }
  fwResult Init(const uint8_t* data, int32_t length) override { return SetInput(data, length); }

 private:
  z_stream m_z{};
  int m_windowBits;
  bool m_started = false;
  bool m_ended = false;
};

}  // namespace

int32_t nwContentDecoder::Create(nwContentDecoder** out, const uint8_t* first, int32_t length) {
  const bool gzip = length >= 2 && first[0] == 0x1F && first[1] == 0x8B;
  // For example 78 9C passes: the low nibble is 8 and 0x789C is 30876, or 31 * 996. Below, 15 + 16
  // selects gzip and -15 raw deflate.
  const bool zlibWrapped = length >= 2 && (first[0] & 0x0F) == 8 && ((first[0] << 8) | first[1]) % 31 == 0;
  *out = new (std::nothrow) ZlibDecoder(gzip ? 15 + 16 : zlibWrapped ? 15 : -15);
  return gzip ? NW_DECODER_GZIP : NW_DECODER_DEFLATE;
}

// libFuzzer harness over the record layers reading application data: the
// SSL 3.0 / TLS 1.0 layer (FUZZ_RECORD_VERSION 0, TLS 1.0) and the WTLS
// layer (1), each with the read keys in force: RC4 and HMAC-SHA-1 under
// fixed keys (kCipherKey, kMacKey; fuzz_record_seeds.py seals the seeds
// with them). The input is what the peer sent, the lower layer closing
// after it.
//
// Invariant: no byte comes out that the peer did not seal. The only
// plaintext ever sealed with these keys is kSealed, record by record, so
// whatever is read must be copies of it, whole and in order; a flipped
// bit, an unsealed record, a changed header or a replay must never pass.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>

#include "crypto/clHash.h"
#include "crypto/clRc4.h"
#include "framework/ids/clClassIds.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr uint8_t kCipherKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                    0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
constexpr uint8_t kMacKey[20] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,
                                 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33};
constexpr char kSealed[] = "sealed by the peer";

class FuzzSuite final : public spCipherSuite {
 public:
  FuzzSuite() {
    cipherMode = 255;
    cipherBit = SP_ALG_RC4;
    macBit = SP_ALG_SHA1;
  }
  int32_t SetKey(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
  int32_t SetIv(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
};

// The peer's bytes, a chunk per read, then a close.
class FuzzLower final : public spLowerIo {
 public:
  FuzzLower(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) override {
    const size_t n = std::min(m_size - m_at, size_t(capacity > 0 ? capacity : 0));
    if (n) std::memcpy(buffer, m_data + m_at, n);
    m_at += n;
    *received = int32_t(n);
    return 0;
  }
  fwResult WriteLower(const uint8_t*, int32_t length, int32_t* sent) override {
    *sent = length;
    return 0;
  }
  fwResult RequestClose() override { return 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLower lower(data, size);
#if FUZZ_RECORD_VERSION == 0
  const uint32_t protover = 0x04;
  const uint32_t applicationData = 23;
#else
  const uint32_t protover = 0x08;
  const uint32_t applicationData = 4;
#endif
  std::unique_ptr<spEngine> engine(sp_CreateEngine(protover, nullptr, &lower));
  if (!engine) return 0;
  spHandshakeContext* c = engine->Context();
  auto* rc4 = new clRc4();
  rc4->SetKey(kCipherKey, sizeof kCipherKey, 0);
  sp_AssignReadCipher(c, rc4);
  sp_AssignMacHash(c, cl_CreateHash(CL_CLSID_SHA1ALT));
  sp_AssignBytes(kMacKey, sizeof kMacKey, &c->serverMacSecret);
  sp_AssignCipherSuite(c, new FuzzSuite());
  c->readActive = 1;
  c->status = 0;  // the handshake is done
  c->expectedContentType = applicationData;

  const size_t sealed = sizeof kSealed - 1;
  size_t out = 0;
  uint8_t buffer[1024];
  for (int reads = 0; reads < 4096; ++reads) {
    int32_t n = 0;
    if (engine->ReadApplicationData(buffer, sizeof buffer, &n) != SP_ENGINE_OK || n <= 0) break;
    for (int32_t i = 0; i < n; ++i, ++out)
      if (buffer[i] != uint8_t(kSealed[out % sealed])) fuzz::Fail();
  }
  if (out % sealed != 0) fuzz::Fail();
  return 0;
}

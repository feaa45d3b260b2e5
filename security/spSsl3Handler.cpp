// The SSL 3.0 and TLS 1.0 record layers (see spSsl3Handler.h). UI thread.
#include "security/spSsl3Handler.h"

#include <cstring>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "security/spByteBuffer.h"
#include "security/spHandshakeContext.h"

namespace {

// The two version bytes go into each record header and must match exactly on receipt, so the SSL
// 3.0 handler refuses a record marked 3, 1. The TLS pair is also part of the TLS MAC input.
constexpr uint8_t kSsl3Version[2] = {3, 0};
constexpr uint8_t kTls1Version[2] = {3, 1};

}  // namespace

// Works in place, with the body as both source and destination. An empty body is a failure, and a
// blockSize of 0 skips the whole-block check.
int sp_CipherRun(IBlockCipher* cipher, uint8_t* body, int32_t length, int32_t blockSize, bool encrypt) {
  if (!cipher || !body || length <= 0) return 0;
  // The block ciphers read whole blocks: a body of partial blocks is
  // refused before anything is read beyond it.
  if (blockSize > 0 && length % blockSize != 0) return 0;
  const fwResult r = encrypt ? cipher->Encrypt(body, uint32_t(length), body)
                             : cipher->Decrypt(body, uint32_t(length), body);
  return fw_Failed(r) ? 0 : 1;
}

int32_t sp_AppendEqualPadding(spByteBuffer* body, int32_t length, int32_t blockSize) {
  if (blockSize <= 0) return 0;
  // The extra 1 is the length byte. With blocks of 8, length 21 gives p = 2 and three bytes of
  // value 2, making 24; length 23 gives p = 8 and nine bytes, making 32. So p is never 0.
  const int32_t p = blockSize - ((length + 1) % blockSize);
  uint8_t pad[256 + 1];
  if (p + 1 > int32_t(sizeof pad)) return -1;
  std::memset(pad, p, size_t(p) + 1);
  return body->Append(pad, 0, p + 1) ? p + 1 : -1;
}

spMessage* spSsl3Handler::CreateFirstState() { return sp_CreateHandshakeState(SP_STATE_SSL3_CLIENT_HELLO, m_holder); }
const uint8_t* spSsl3Handler::Version() { return kSsl3Version; }

// Counts back from the end, as a body is content, MAC, padding: a body of 40 with a MAC of 20 and
// padding of 4 gives 16. The result is negative when MAC and padding exceed the body.
int32_t spSsl3Handler::MacOffset(const uint8_t*, int32_t body, int32_t mac, int32_t padding) {
  return body - mac - padding;
}
int32_t spSsl3Handler::PayloadOffset(const uint8_t*, int32_t, int32_t, int32_t) { return 0; }

int32_t spSsl3Handler::ParseRecordHeader(spHandshakeContext* context, const uint8_t* b, int32_t available,
                                         spRecordHeader* h) {
  if (available < 5) return SP_REC_INCOMPLETE;
  h->type = b[0];
  h->bodyLength = (int32_t(b[3]) << 8) | b[4];
  h->headerLength = 5;
  h->encrypted = context->readActive != 0;
  // An alert is refused whatever its level (the engine opens it when it
  // reads application data, to tell a close from an error).
  if (h->type == AlertType()) return SP_REC_ALERT;
  // Application data passes whatever type the context expects.
  if (h->type != context->expectedContentType && h->type != ApplicationDataType()) return SP_REC_UNEXPECTED_TYPE;
  const uint8_t* v = Version();
  if (b[1] != v[0] || b[2] != v[1]) return SP_REC_ALERT;
  // record_overflow: refused from the header, before the body is awaited.
  if (h->bodyLength > kMaxRecordPlaintext + (h->encrypted ? kMaxRecordExpansion : 0)) return SP_REC_BAD_DECRYPT;
  // 0 only accepts the header; whether the body has arrived is left to the caller, who has
  // headerLength and bodyLength for it.
  return 0;
}

// Only the count is checked, not the padding bytes. It includes the length byte, so with blocks of
// 8 a last byte of 7 passes and 8 fails.
bool spSsl3Handler::PaddingValid(const uint8_t*, int32_t, int32_t padding, int32_t blockSize) {
  return padding <= blockSize;
}

int spSsl3Handler::DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length, const spRecordHeader&,
                                 int32_t* padding) {
  const int32_t block = context->BlockSize();
  if (!sp_CipherRun(context->ReadCipher(), body, length, block, false)) return 0;
  *padding = 0;
  if (block > 0) {
    // The last byte excludes itself, hence the 1 added. Reading it needs length above 0, which
    // sp_CipherRun has ensured.
    const int32_t p = int32_t(body[length - 1]) + 1;
    // The length test must come first, because the TLS PaddingValid reads from length - padding
    // onwards.
    if (p > length || !PaddingValid(body, length, p, block)) return 0;
    *padding = p;
  }
  return 1;
}

int spSsl3Handler::ComputeMac(IHash* hash, int32_t macLength, int32_t, const uint8_t* secret, int32_t secretLength,
                              const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                              uint8_t* mac) {
  if (!hash || macLength <= 0) return 0;
  // The pads fill 48 bytes cut to a multiple of the digest size: 48 for a 16-byte MAC, 40 for a
  // 20-byte one.
  const int32_t padLength = (48 / macLength) * macLength;
  uint8_t pad1[48], pad2[48];
  std::memset(pad1, 0x36, sizeof pad1);
  std::memset(pad2, 0x5C, sizeof pad2);
  // Type and big-endian length only; unlike the TLS MAC, the version is not covered.
  const uint8_t tail[3] = {uint8_t(type), uint8_t(contentLength >> 8), uint8_t(contentLength)};
  uint8_t inner[IHash::kMaxDigestSize];
  bool ok = !fw_Failed(hash->Init()) && !fw_Failed(hash->Update(secret, secretLength)) &&
            !fw_Failed(hash->Update(pad1, padLength)) && !fw_Failed(hash->Update(sequence, 8)) &&
            !fw_Failed(hash->Update(tail, 3)) && !fw_Failed(hash->Update(content, contentLength)) &&
            !fw_Failed(hash->Final(inner));
  // The second pass restarts the same hash object over secret, pad2 and the inner digest. It runs
  // only if the first pass succeeded.
  ok = ok && !fw_Failed(hash->Init()) && !fw_Failed(hash->Update(secret, secretLength)) &&
       !fw_Failed(hash->Update(pad2, padLength)) && !fw_Failed(hash->Update(inner, macLength)) &&
       !fw_Failed(hash->Final(mac));
  return ok ? 1 : 0;
}

int32_t spSsl3Handler::WriteRecordHeader(uint8_t* h, uint32_t type, const uint8_t*, bool, int32_t, int32_t body) {
  const uint8_t* v = Version();
  h[0] = uint8_t(type);
  h[1] = v[0];
  h[2] = v[1];
  h[3] = uint8_t(body >> 8);
  h[4] = uint8_t(body);
  return 5;
}

// Content, MAC and padding must already be in the body, since a partial block is refused.
int spSsl3Handler::EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) {
  return sp_CipherRun(context->WriteCipher(), body, length, context->BlockSize(), true);
}

// MacOffset and PayloadOffset rely on this order. When the MAC cannot be appended, the content
// stays in the buffer.
int spSsl3Handler::AppendDataAndMac(spByteBuffer* body, const uint8_t* content, int32_t contentLength,
                                    const uint8_t* mac, int32_t macLength) {
  if (contentLength > 0 && !body->Append(content, 0, contentLength)) return 0;
  if (macLength > 0 && !body->Append(mac, 0, macLength)) return 0;
  return 1;
}

int32_t spSsl3Handler::AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) {
  if (blockSize <= 0) return 0;
  // Gives 1 to blockSize bytes, within the PaddingValid limit. With blocks of 8, length 20 takes 4
  // bytes ending in 3, and length 24 takes a whole block ending in 7.
  const int32_t n = blockSize - (length % blockSize);
  uint8_t pad[256] = {};
  if (n > int32_t(sizeof pad)) return -1;
  pad[n - 1] = uint8_t(n - 1);
  return body->Append(pad, 0, n) ? n : -1;
}

// ------------------------------------------------------------- TLS 1.0

spMessage* spTls1Handler::CreateFirstState() { return sp_CreateHandshakeState(SP_STATE_TLS1_CLIENT_HELLO, m_holder); }
const uint8_t* spTls1Handler::Version() { return kTls1Version; }

// HMAC over a 13-byte head (8 of sequence number, type, version, length) followed by the content.
// The length is that of the content alone, without MAC or padding.
int spTls1Handler::ComputeMac(IHash* hash, int32_t macLength, int32_t, const uint8_t* secret, int32_t secretLength,
                              const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                              uint8_t* mac) {
  if (!hash || macLength <= 0) return 0;
  uint8_t head[13];
  std::memcpy(head, sequence, 8);
  head[8] = uint8_t(type);
  head[9] = kTls1Version[0];
  head[10] = kTls1Version[1];
  head[11] = uint8_t(contentLength >> 8);
  head[12] = uint8_t(contentLength);
  const bool ok = !fw_Failed(hash->HmacInit(secret, secretLength)) && !fw_Failed(hash->HmacUpdate(head, 13)) &&
                  !fw_Failed(hash->HmacUpdate(content, contentLength)) && !fw_Failed(hash->HmacFinal(mac));
  return ok ? 1 : 0;
}

// May append blockSize + 1 bytes, which the SSL 3.0 PaddingValid would refuse, so this and the
// override below belong together.
int32_t spTls1Handler::AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) {
  return sp_AppendEqualPadding(body, length, blockSize);
}

bool spTls1Handler::PaddingValid(const uint8_t* plain, int32_t length, int32_t padding, int32_t) {
  // Every byte of the padding (the length byte included) holds p.
  const uint8_t p = uint8_t(padding - 1);
  // Differences are gathered with OR, so the loop covers the whole padding instead of stopping at
  // the first wrong byte.
  uint8_t diff = 0;
  for (int32_t i = length - padding; i < length; ++i) diff |= uint8_t(plain[i] ^ p);
  return diff == 0;
}

// The WTLS record layer (see spWtlsHandler.h). UI thread.
#include "security/spWtlsHandler.h"

#include <cstring>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spHandshakeContext.h"

namespace {

constexpr uint8_t kWtlsVersion[1] = {1};
constexpr uint8_t kLengthAndSequence = 0xC0;  // bits 7 and 6: both fields present
constexpr uint8_t kEncrypted = 0x20;

uint16_t Short(const uint8_t* sequence) { return uint16_t((sequence[6] << 8) | sequence[7]); }

}  // namespace

spMessage* spWtlsHandler::CreateFirstState() { return sp_CreateHandshakeState(SP_STATE_WTLS_CLIENT_HELLO, m_holder); }
const uint8_t* spWtlsHandler::Version() { return kWtlsVersion; }

int32_t spWtlsHandler::ParseRecordHeader(spHandshakeContext* context, const uint8_t* b, int32_t available,
                                         spRecordHeader* h) {
  if (available < 5) return SP_REC_INCOMPLETE;
  h->type = b[0] & 0x0F;
  h->encrypted = (b[0] & kEncrypted) != 0;
  h->sequence = uint16_t((b[1] << 8) | b[2]);
  h->bodyLength = (int32_t(b[3]) << 8) | b[4];
  h->headerLength = 5;
  // Once the read keys are in force every record is sealed: one that says
  // it is not is refused like a record with a wrong MAC.
  if (context->readActive && !h->encrypted) return SP_REC_BAD_MAC;
  if (h->type == AlertType()) return SP_REC_ALERT;
  if (h->type != context->expectedContentType) return SP_REC_UNEXPECTED_TYPE;
  return 0;
}

bool spWtlsHandler::RefreshKeys(spHandshakeContext* context, const uint8_t* sequence, bool client) {
  const uint32_t interval = context->keyRefreshInterval;
  const uint16_t s = Short(sequence);
  if (interval == 0 || s == 0 || s % interval != 0) return true;
  return sp_Context().WtlsKeys().RefreshKeys(context, client);
}

int spWtlsHandler::Run(spHandshakeContext* context, IBlockCipher* cipher, const uint8_t* storedIv, uint32_t ivLength,
                       const uint8_t* sequence, uint8_t* body, int32_t length, bool encrypt) {
  const int32_t block = context->BlockSize();
  if (!context->cipherSuite || context->cipherSuite->cipherMode != 0 || block == 0)
    return sp_CipherRun(cipher, body, length, block, encrypt);
  // The record IV: the stored IV with every byte XORed with the low 16
  // sequence bits (byte 6 of the counter for even positions, byte 7 for
  // odd ones); the stored IV is set again afterwards.
  if (!cipher || !storedIv || ivLength < 8) return 0;
  uint8_t iv[8];
  for (int i = 0; i < 8; ++i) iv[i] = uint8_t(storedIv[i] ^ sequence[(i & 1) ? 7 : 6]);
  if (fw_Failed(cipher->SetIv(iv, 0))) return 0;
  const int ok = sp_CipherRun(cipher, body, length, block, encrypt);
  if (fw_Failed(cipher->SetIv(storedIv, 0))) return 0;
  return ok;
}

int spWtlsHandler::DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length, const spRecordHeader&,
                                 int32_t* padding) {
  if (!RefreshKeys(context, context->readSequence, false)) return 0;
  if (!Run(context, context->ReadCipher(), context->serverIv.data, context->serverIv.length, context->readSequence,
           body, length, false))
    return 0;
  *padding = 0;
  const int32_t block = context->BlockSize();
  if (block > 0) {
    const uint8_t v = body[length - 1];
    if (int32_t(v) + 1 > length) return 0;
    uint8_t diff = 0;
    for (int32_t i = length - 1 - v; i < length; ++i) diff |= uint8_t(body[i] ^ v);
    if (diff) return 0;
    *padding = int32_t(v) + 1;
  }
  return 1;
}

int spWtlsHandler::ComputeMac(IHash* hash, int32_t macLength, int32_t, const uint8_t* secret, int32_t secretLength,
                              const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                              uint8_t* mac) {
  if (!hash || macLength <= 0) return 0;
  const uint8_t head[5] = {sequence[6], sequence[7], uint8_t(type | 0xE0), uint8_t(contentLength >> 8),
                           uint8_t(contentLength)};
  const bool ok = !fw_Failed(hash->HmacInit(secret, secretLength)) && !fw_Failed(hash->HmacUpdate(head, 5)) &&
                  !fw_Failed(hash->HmacUpdate(content, contentLength)) && !fw_Failed(hash->HmacFinal(mac));
  return ok ? 1 : 0;
}

int32_t spWtlsHandler::WriteRecordHeader(uint8_t* h, uint32_t type, const uint8_t* sequence, bool encrypted, int32_t,
                                         int32_t body) {
  h[0] = uint8_t((type & 0x0F) | kLengthAndSequence | (encrypted ? kEncrypted : 0));
  h[1] = sequence[6];
  h[2] = sequence[7];
  h[3] = uint8_t(body >> 8);
  h[4] = uint8_t(body);
  return 5;
}

// The write keys are refreshed before the record's MAC is computed, so
// that the record at the refresh is sealed with the new MAC secret as well
// as the new key and IV, as the reading side checks it.
int spWtlsHandler::PrepareSeal(spHandshakeContext* context) {
  return RefreshKeys(context, context->writeSequence, true) ? 1 : 0;
}

int spWtlsHandler::EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) {
  return Run(context, context->WriteCipher(), context->clientIv.data, context->clientIv.length,
             context->writeSequence, body, length, true);
}

int32_t spWtlsHandler::AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) {
  return sp_AppendEqualPadding(body, length, blockSize);
}

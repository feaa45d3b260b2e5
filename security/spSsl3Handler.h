// The SSL 3.0 and TLS 1.0 record layers: 5-byte headers {type, version,
// length}, bodies of content, MAC and padding, the SSL 3.0 MAC and TLS's
// HMAC, and the two padding rules. UI thread.
#pragma once

#include "security/spVersionHandler.h"

class spSsl3Handler : public spVersionHandler {
 public:
  using spVersionHandler::spVersionHandler;

  spMessage* CreateFirstState() override;
  const uint8_t* Version() override;
  int32_t MacOffset(const uint8_t* plain, int32_t body, int32_t mac, int32_t padding) override;
  int32_t PayloadOffset(const uint8_t* plain, int32_t body, int32_t mac, int32_t padding) override;
  int32_t ParseRecordHeader(spHandshakeContext* context, const uint8_t* bytes, int32_t available,
                            spRecordHeader* header) override;
  int DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length, const spRecordHeader& header,
                    int32_t* padding) override;
  int ComputeMac(IHash* hash, int32_t macLength, int32_t blockSize, const uint8_t* secret, int32_t secretLength,
                 const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                 uint8_t* mac) override;
  int32_t WriteRecordHeader(uint8_t* header, uint32_t type, const uint8_t* sequence, bool encrypted,
                            int32_t padding, int32_t bodyLength) override;
  int EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) override;
  int AppendDataAndMac(spByteBuffer* body, const uint8_t* content, int32_t contentLength, const uint8_t* mac,
                       int32_t macLength) override;
  int32_t AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) override;
  int32_t HeaderLength() override { return 5; }
  int32_t MaxPlaintext() override { return kMaxRecordPlaintext; }
  // 2^14 bytes of plaintext; a sealed body may add 2048 more.
  static constexpr int32_t kMaxRecordPlaintext = 16384;
  static constexpr int32_t kMaxRecordExpansion = 2048;

 protected:
  // Whether the padding the last byte announces is acceptable: SSL 3.0
  // allows at most one block; TLS 1.0 wants every padding byte equal.
  virtual bool PaddingValid(const uint8_t* plain, int32_t length, int32_t padding, int32_t blockSize);
};

class spTls1Handler final : public spSsl3Handler {
 public:
  using spSsl3Handler::spSsl3Handler;

  spMessage* CreateFirstState() override;
  const uint8_t* Version() override;
  int ComputeMac(IHash* hash, int32_t macLength, int32_t blockSize, const uint8_t* secret, int32_t secretLength,
                 const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                 uint8_t* mac) override;
  int32_t AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) override;

 protected:
  bool PaddingValid(const uint8_t* plain, int32_t length, int32_t padding, int32_t blockSize) override;
};

// Shared by the handlers: the block cipher of one direction decrypts or
// encrypts the body in place (whole blocks only when blockSize is above 0).
int sp_CipherRun(IBlockCipher* cipher, uint8_t* body, int32_t length, int32_t blockSize, bool encrypt);
// TLS 1.0 / WTLS padding: p + 1 bytes of value p, p = B - ((L + 1) mod B).
int32_t sp_AppendEqualPadding(spByteBuffer* body, int32_t length, int32_t blockSize);

// The WTLS record layer: 5-byte headers {flags and type, the low 16 bits of
// the sequence number, length}, content, MAC and padding, WTLS's HMAC over
// the short sequence number, the per-record IV of CBC suites and the key
// refresh every keyRefreshInterval records. UI thread.
#pragma once

#include "security/spSsl3Handler.h"

// The body order (content, MAC, padding) is SSL 3.0's; the rest is WTLS's
// own.
class spWtlsHandler final : public spSsl3Handler {
 public:
  using spSsl3Handler::spSsl3Handler;

  spMessage* CreateFirstState() override;
  const uint8_t* Version() override;
  int32_t ParseRecordHeader(spHandshakeContext* context, const uint8_t* bytes, int32_t available,
                            spRecordHeader* header) override;
  int DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length, const spRecordHeader& header,
                    int32_t* padding) override;
  int ComputeMac(IHash* hash, int32_t macLength, int32_t blockSize, const uint8_t* secret, int32_t secretLength,
                 const uint8_t* sequence, uint32_t type, const uint8_t* content, int32_t contentLength,
                 uint8_t* mac) override;
  int32_t WriteRecordHeader(uint8_t* header, uint32_t type, const uint8_t* sequence, bool encrypted,
                            int32_t padding, int32_t bodyLength) override;
  int PrepareSeal(spHandshakeContext* context) override;
  int EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) override;
  int32_t AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) override;
  uint32_t HandshakeType() override { return 3; }
  uint32_t AlertType() override { return 2; }
  uint32_t ChangeCipherSpecType() override { return 1; }
  uint32_t ApplicationDataType() override { return 4; }

 private:
  // Refreshes one direction's keys when its sequence number has reached a
  // multiple of the refresh interval; false when the refresh failed.
  static bool RefreshKeys(spHandshakeContext* context, const uint8_t* sequence, bool client);
  // Runs the cipher with the record IV of this sequence number (suites of
  // cipher mode 0) or the cipher's own chain.
  static int Run(spHandshakeContext* context, IBlockCipher* cipher, const uint8_t* storedIv, uint32_t ivLength,
                 const uint8_t* sequence, uint8_t* body, int32_t length, bool encrypt);
};

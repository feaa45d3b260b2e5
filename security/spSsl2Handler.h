// The SSL 2.0 record layer of the compatible hello: 2-byte headers (no
// padding) and 3-byte headers (with the padding length), bodies of MAC,
// content and zero padding, SSL 2.0's MAC. When the server answers the
// hello with an SSL 3.0 or TLS 1.0 record (first byte 0x16), the handler
// installs that version's ServerHello state and handler in its own place
// and has the engine parse the record again. UI thread.
#pragma once

#include "security/spVersionHandler.h"

class spSsl2Handler final : public spVersionHandler {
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
  // The header length of the last record parsed (2 or 3).
  int32_t HeaderLength() override { return m_headerLength; }

 private:
  // The server answered in SSL 3.0 or TLS 1.0: hand the handshake over.
  int32_t SwitchVersion(spHandshakeContext* context, const uint8_t* bytes);

  int32_t m_headerLength = 2;
  // The body of the record just decrypted and its padding length: its MAC
  // covers the padding bytes as they came (a block the MAC and data fill
  // already comes without padding), not the padding this side would add.
  uintptr_t m_openedBody = 0;
  int32_t m_openedLength = 0;
  int32_t m_openedPadding = 0;
};

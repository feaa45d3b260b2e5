// What differs between SSL 2.0, SSL 3.0, TLS 1.0 and WTLS at the record
// layer: the first handshake state, the version bytes, the record header,
// the order of content, MAC and padding in a body, the MAC function, the
// padding rule, encryption and decryption, and the numbers of the four
// content types. The protocol engine owns exactly one handler; the SSL 2.0
// compatible-hello handler replaces itself when the server answers in SSL
// 3.0 or TLS 1.0. Runs on the UI thread, inside the engine's calls.
#pragma once

#include <cstdint>

class IBlockCipher;
class IHash;
class spByteBuffer;
class spHandshakeContext;
class spMessage;
class spStateHolder;

// Record-level results handed to the engine (the engine's own statuses).
constexpr int32_t SP_REC_VERSION_FAILED = 1;    // SSL 2.0 hello answered in an unknown version
constexpr int32_t SP_REC_BAD_DECRYPT = 11;      // a record did not decrypt or its padding is wrong
constexpr int32_t SP_REC_UNEXPECTED_TYPE = 15;  // unexpected content type
constexpr int32_t SP_REC_ALERT = 16;            // an alert record or a wrong protocol version
constexpr int32_t SP_REC_BAD_MAC = 18;          // the record's MAC is wrong
constexpr int32_t SP_REC_INCOMPLETE = 19;       // the record has not fully arrived
constexpr int32_t SP_REC_REPARSE = 22;          // the handler was replaced: parse the record again

// What ParseRecordHeader learns of a record.
struct spRecordHeader {
  uint32_t type = 0;
  int32_t bodyLength = 0;
  bool encrypted = false;
  uint16_t sequence = 0;     // WTLS: the peer's low 16 sequence bits
  int32_t headerLength = 0;
  int32_t padding = 0;       // SSL 2.0 with a 3-byte header: the padding length
};

// The first states of the four handshakes, and the server-hello states the
// SSL 2.0 handler installs when the server answers in a later version.
enum spStateKind : int32_t {
  SP_STATE_SSL2_CLIENT_HELLO = 0,
  SP_STATE_SSL3_CLIENT_HELLO,
  SP_STATE_TLS1_CLIENT_HELLO,
  SP_STATE_WTLS_CLIENT_HELLO,
  SP_STATE_SSL3_SERVER_HELLO,
  SP_STATE_TLS1_SERVER_HELLO,
};

class spVersionHandler {
 public:
  explicit spVersionHandler(spStateHolder* holder) : m_holder(holder) {}
  virtual ~spVersionHandler() = default;
  spVersionHandler(const spVersionHandler&) = delete;
  spVersionHandler& operator=(const spVersionHandler&) = delete;

  // A new first state of the client's handshake (null when memory runs out).
  virtual spMessage* CreateFirstState() = 0;
  // The version bytes (two; WTLS one).
  virtual const uint8_t* Version() = 0;
  virtual int32_t SealedLength(int32_t content, int32_t mac, int32_t padding) { return content + mac + padding; }
  // Where the received MAC and the content start in a decrypted body.
  virtual int32_t MacOffset(const uint8_t* plain, int32_t body, int32_t mac, int32_t padding) = 0;
  virtual int32_t PayloadOffset(const uint8_t* plain, int32_t body, int32_t mac, int32_t padding) = 0;
  // Parses the header at `bytes` (`available` bytes there): 0, or an engine
  // status (SP_REC_INCOMPLETE when even the header is not complete). The
  // header is filled as far as it was read, also on SP_REC_ALERT.
  virtual int32_t ParseRecordHeader(spHandshakeContext* context, const uint8_t* bytes, int32_t available,
                                    spRecordHeader* header) = 0;
  // Decrypts the body in place with the read cipher and gives the padding
  // length: 1, or 0 when decryption or the padding check fails.
  virtual int DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length, const spRecordHeader& header,
                            int32_t* padding) = 0;
  // The MAC of the content into `mac` (macLength bytes): 1, or 0 when the
  // hash fails.
  virtual int ComputeMac(IHash* hash, int32_t macLength, int32_t blockSize, const uint8_t* secret,
                         int32_t secretLength, const uint8_t* sequence, uint32_t type, const uint8_t* content,
                         int32_t contentLength, uint8_t* mac) = 0;
  // Writes the header into `header` (room for 5 bytes); answers its length.
  virtual int32_t WriteRecordHeader(uint8_t* header, uint32_t type, const uint8_t* sequence, bool encrypted,
                                    int32_t padding, int32_t bodyLength) = 0;
  // Before a record is sealed (its MAC computed and its body encrypted):
  // readies the write keys for this record's sequence number. 1, or 0 when
  // they cannot be had (the record is not sent).
  virtual int PrepareSeal(spHandshakeContext*) { return 1; }
  // Encrypts the body in place with the write cipher: 1, or 0.
  virtual int EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) = 0;
  // Content and MAC in the version's order: 1, or 0 when memory runs out.
  virtual int AppendDataAndMac(spByteBuffer* body, const uint8_t* content, int32_t contentLength,
                               const uint8_t* mac, int32_t macLength) = 0;
  // Appends the padding for `length` bytes so far; answers the bytes
  // appended (-1 when memory runs out).
  virtual int32_t AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) = 0;
  virtual int32_t HeaderLength() = 0;
  // The most plaintext one record may carry (0: only what the header can
  // say); a longer record is refused.
  virtual int32_t MaxPlaintext() { return 0; }
  virtual uint32_t HandshakeType() { return 22; }
  virtual uint32_t AlertType() { return 21; }
  virtual uint32_t ChangeCipherSpecType() { return 20; }
  virtual uint32_t ApplicationDataType() { return 23; }

  spStateHolder* Holder() const { return m_holder; }

 protected:
  spStateHolder* m_holder;
};

// A new version handler for the first of the PROTOVER bits 0x01, 0x04,
// 0x02, 0x08 that is set; null when none of them is (or memory runs out).
spVersionHandler* sp_CreateVersionHandler(uint32_t protover, spStateHolder* holder);

// Constant-time comparison of two MACs: true when equal.
bool sp_MacEqual(const uint8_t* a, const uint8_t* b, int32_t length);

// The handshake states the handlers start with (the security context's
// state factory; null for an unknown kind or when memory runs out).
spMessage* sp_CreateHandshakeState(spStateKind kind, spStateHolder* holder);

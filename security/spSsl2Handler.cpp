// The SSL 2.0 record layer (see spSsl2Handler.h). UI thread.
#include "security/spSsl2Handler.h"

#include <cstring>

#include "crypto/clHash.h"
#include "security/spByteBuffer.h"
#include "security/spHandshakeContext.h"
#include "security/spMessage.h"
#include "security/spSsl3Handler.h"

namespace {

// Reads and writes SSL 2.0 records, and gives way to a later version's handler when the server
// answers in that version. For an incoming record the calls build on each other: ParseRecordHeader
// finds the lengths, DecryptRecord opens the body in place and remembers where it lies, and
// ComputeMac uses that memory once to find the received padding. Outgoing records have no such
// memory, so their MAC covers the zero padding that AppendPadding adds.
constexpr uint8_t kSsl2Version[2] = {0, 2};
constexpr int32_t kRandomLength = 32;

// n zero bytes, n = B - (L mod B), 1 <= n <= B.
int32_t PaddingFor(int32_t length, int32_t blockSize) {
  // With 8-byte blocks, 21 bytes get 3 more, and 24 bytes get a whole block of 8. A block size of
  // 0 means no padding.
  return blockSize > 0 ? blockSize - (length % blockSize) : 0;
}

}  // namespace

spMessage* spSsl2Handler::CreateFirstState() { return sp_CreateHandshakeState(SP_STATE_SSL2_CLIENT_HELLO, m_holder); }
const uint8_t* spSsl2Handler::Version() { return kSsl2Version; }

int32_t spSsl2Handler::MacOffset(const uint8_t*, int32_t, int32_t, int32_t) { return 0; }
// The MAC leads the body, so the payload starts right after it. AppendDataAndMac must keep the
// same order.
int32_t spSsl2Handler::PayloadOffset(const uint8_t*, int32_t, int32_t mac, int32_t) { return mac; }

// Reads three bytes of b, which the caller has checked are there. State, handler and client random
// are all ready before the holder is changed, so a failure leaves this handler in place.
int32_t spSsl2Handler::SwitchVersion(spHandshakeContext* context, const uint8_t* b) {
  spStateKind kind;
  if (b[1] == 3 && b[2] == 0) kind = SP_STATE_SSL3_SERVER_HELLO;
  else if (b[1] == 3 && b[2] == 1) kind = SP_STATE_TLS1_SERVER_HELLO;
  else return SP_REC_VERSION_FAILED;
  spStateHolder* holder = m_holder;
  if (!holder) return SP_REC_VERSION_FAILED;
  spMessage* state = sp_CreateHandshakeState(kind, holder);
  spVersionHandler* handler = kind == SP_STATE_SSL3_SERVER_HELLO ? new (std::nothrow) spSsl3Handler(holder)
                                                                 : new (std::nothrow) spTls1Handler(holder);
  if (!state || !handler) {
    delete state;
    delete handler;
    return SP_REC_VERSION_FAILED;
  }
  // The challenge, right-aligned in a zero-filled block, becomes the client
  // random of the later version.
  uint8_t random[kRandomLength] = {};
  const uint32_t n = context->challenge.length < uint32_t(kRandomLength) ? context->challenge.length
                                                                          : uint32_t(kRandomLength);
  // A 16-byte challenge fills bytes 16 to 31 after 16 zeros; of a longer one than 32 bytes, the
  // last 32 count.
  if (n) std::memcpy(random + kRandomLength - n, context->challenge.data + context->challenge.length - n, n);
  if (!sp_AssignBytes(random, kRandomLength, &context->clientRandom)) {
    delete state;
    delete handler;
    return SP_REC_VERSION_FAILED;
  }
  holder->SetState(state);
  // Deletes this handler: nothing of it may be touched from here on.
  holder->SetVersionHandler(handler);
  return SP_REC_REPARSE;
}

int32_t spSsl2Handler::ParseRecordHeader(spHandshakeContext* context, const uint8_t* b, int32_t available,
                                         spRecordHeader* h) {
  if (available < 2) return SP_REC_INCOMPLETE;
  // Tested before the length forms, because 22 has its high bit clear and would otherwise pass for
  // a 3-byte header.
  if (b[0] == 22) {
    if (available < 3) return SP_REC_INCOMPLETE;
    return SwitchVersion(context, b);
  }
  if (b[0] & 0x80) {
    h->headerLength = 2;
    // The high bit only marks the form: 80 2E gives a body of 46 bytes.
    h->bodyLength = ((int32_t(b[0]) << 8) | b[1]) & 0x7FFF;
    h->padding = 0;
  } else {
    if (available < 3) return SP_REC_INCOMPLETE;
    h->headerLength = 3;
    // Two bits are masked off here, which leaves 14 for the length: 00 18 03 is a 24-byte body,
    // the last 3 of them padding.
    h->bodyLength = ((int32_t(b[0]) << 8) | b[1]) & 0x3FFF;
    h->padding = b[2];
  }
  m_headerLength = h->headerLength;
  // Forgets the previous record, so that a reused buffer address cannot match it in ComputeMac.
  m_openedBody = 0;
  // SSL 2.0 records carry no type: they are what the engine expects, and
  // application data once the handshake is done.
  if (context->status == SP_HS_COMPLETE && context->readActive) h->type = ApplicationDataType();
  else h->type = context->expectedContentType ? context->expectedContentType : HandshakeType();
  h->encrypted = context->readActive != 0;
  return 0;
}

int spSsl2Handler::DecryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length,
                                 const spRecordHeader& header, int32_t* padding) {
  m_openedBody = 0;
  if (!sp_CipherRun(context->ReadCipher(), body, length, context->BlockSize(), false)) return 0;
  *padding = header.headerLength == 3 ? header.padding : 0;
  // The padding is counted in the body length, so it can never exceed it.
  if (*padding > length) return 0;
  // Kept as a number because it is only compared, never read through.
  m_openedBody = reinterpret_cast<uintptr_t>(body);
  m_openedLength = length;
  m_openedPadding = *padding;
  return 1;
}

int spSsl2Handler::ComputeMac(IHash* hash, int32_t macLength, int32_t blockSize, const uint8_t* secret,
                              int32_t secretLength, const uint8_t* sequence, uint32_t, const uint8_t* content,
                              int32_t contentLength, uint8_t* mac) {
  if (!hash || macLength <= 0) return 0;
  int32_t n = PaddingFor(macLength + contentLength, blockSize);
  uint8_t zeros[256] = {};
  const uint8_t* padding = zeros;
  // The content of the record just decrypted: its padding follows it in
  // the body.
  const uintptr_t at = reinterpret_cast<uintptr_t>(content);
  // Recognizes the opened record by its end: in a 24-byte body with a 16-byte MAC and 3 bytes of
  // padding, 5 bytes of content start at 16, and 16 + 5 + 3 = 24.
  if (m_openedBody && at >= m_openedBody &&
      at + uintptr_t(contentLength) + uintptr_t(m_openedPadding) == m_openedBody + uintptr_t(m_openedLength)) {
    n = m_openedPadding;
    padding = content + contentLength;
  }
  // Used once, so a record written next is hashed with zero padding.
  m_openedBody = 0;
  if (padding == zeros && n > int32_t(sizeof zeros)) return 0;
  const bool ok = !fw_Failed(hash->Init()) && !fw_Failed(hash->Update(secret, secretLength)) &&
                  !fw_Failed(hash->Update(content, contentLength)) && !fw_Failed(hash->Update(padding, n)) &&
                  !fw_Failed(hash->Update(sequence + 4, 4)) && !fw_Failed(hash->Final(mac));
  return ok ? 1 : 0;
}

int32_t spSsl2Handler::WriteRecordHeader(uint8_t* h, uint32_t, const uint8_t*, bool, int32_t padding, int32_t body) {
  // The header needs room for 3 bytes. The body length includes the padding and must fit 14 bits
  // in this form, 15 in the other.
  if (padding > 0) {
    h[0] = uint8_t((body >> 8) & 0x3F);
    h[1] = uint8_t(body);
    h[2] = uint8_t(padding);
    return 3;
  }
  h[0] = uint8_t(0x80 | ((body >> 8) & 0x7F));
  h[1] = uint8_t(body);
  return 2;
}

int spSsl2Handler::EncryptRecord(spHandshakeContext* context, uint8_t* body, int32_t length) {
  return sp_CipherRun(context->WriteCipher(), body, length, context->BlockSize(), true);
}

int spSsl2Handler::AppendDataAndMac(spByteBuffer* body, const uint8_t* content, int32_t contentLength,
                                    const uint8_t* mac, int32_t macLength) {
  if (macLength > 0 && !body->Append(mac, 0, macLength)) return 0;
  if (contentLength > 0 && !body->Append(content, 0, contentLength)) return 0;
  return 1;
}

int32_t spSsl2Handler::AppendPadding(spByteBuffer* body, int32_t length, int32_t blockSize) {
  // The length must be MAC plus content, as ComputeMac counts it, or the padding sent would differ
  // from the padding hashed. Zero means none was needed, -1 a failure.
  const int32_t n = PaddingFor(length, blockSize);
  if (n <= 0) return 0;
  uint8_t zeros[256] = {};
  if (n > int32_t(sizeof zeros)) return -1;
  return body->Append(zeros, 0, n) ? n : -1;
}

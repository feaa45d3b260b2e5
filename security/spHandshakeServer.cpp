// The SSL 3.0 / TLS 1.0 client's first flight and the server's first
// flight: ClientHello, ServerHello, Certificate, ServerKeyExchange,
// CertificateRequest and ServerHelloDone (see spHandshakeStates.h). UI
// thread.
#include <bit>
#include <cstring>
#include <new>

#include "crypto/clCertificate.h"
#include "crypto/clDh.h"
#include "crypto/clDsa.h"
#include "crypto/clHash.h"
#include "crypto/clRsa.h"
#include "framework/fwWrappers.h"
#include "framework/ids/clClassIds.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spHandshakeStates.h"
#include "security/spHandshakeWire.h"
#include "security/spKeyDerivation.h"
#include "security/spVersionHandler.h"

namespace {

// Takes the client from its hello to its own next turn, one state object per step. A Process
// checks a message, stores its results in the shared handshake context and installs the next
// state, which deletes the current one; from then on only locals and arguments may be used. The
// order is hello, server hello, certificate, key exchange (entered a second time once a
// ServerKeyExchange was read) and hello done. The length output is 0 unless a message was fully
// handled, and an incomplete message leaves context and state as they were.
constexpr uint8_t kSsl3Version[2] = {3, 0};
constexpr uint8_t kTls1Version[2] = {3, 1};
constexpr int32_t kMaxSessionId = 32;
// The smallest RSA certificate key outside the export suites.
constexpr int32_t kMinRsaKeyBits = 1024;

// An attribute counts as present only if its size can be read and is not 0; the certificate state
// picks the key type by this.
bool HasAttribute(ICertificate* cert, int32_t attribute) {
  uint32_t size = 0;
  return !fw_Failed(cert->GetAttributeSize(attribute, &size)) && size > 0;
}

// MD5 + SHA-1 of clientRandom + serverRandom + the parameter block.
bool ParameterHash(const spHandshakeContext* c, const uint8_t* params, int32_t length, uint8_t* out36) {
  // Both randoms are read below at this fixed length, so a missing or short one has to stop here.
  if (c->clientRandom.length != SP_RANDOM_LENGTH || c->serverRandom.length != SP_RANDOM_LENGTH) return false;
  fwRef md5, sha1;
  if (!fw_CreateInstance(&md5, CL_CLSID_MD5) || !fw_CreateInstance(&sha1, CL_CLSID_SHA1ALT)) return false;
  // Both hashes digest the same input. MD5 fills bytes 0 to 15 of out36 and SHA-1 bytes 16 to 35,
  // the half that the DSS check uses alone.
  for (IHash* h : {md5.As<IHash>(), sha1.As<IHash>()}) {
    if (fw_Failed(h->Init()) || fw_Failed(h->Update(c->clientRandom.data, SP_RANDOM_LENGTH)) ||
        fw_Failed(h->Update(c->serverRandom.data, SP_RANDOM_LENGTH)) || fw_Failed(h->Update(params, length)) ||
        fw_Failed(h->Final(h == md5.As<IHash>() ? out36 : out36 + 16)))
      return false;
  }
  return true;
}

// The DSS signature: a DER SEQUENCE of the INTEGERs r and s, set as key
// parts 19 and 20.
bool SetDssSignature(IPublicKey* key, const uint8_t* sig, int32_t length) {
  int32_t tagClass = 0, number = 0, used = 0;
  bool constructed = false;
  uint32_t content = 0;
  if (length < 2 || !sp_ParseDerTag(sig[0], &tagClass, &constructed, &number) || number != 16 || !constructed)
    return false;
  // Tag, length bytes and content must fill the signature exactly. For 30 2E followed by 46 bytes
  // the sum is 1 + 1 + 46 = 48. The 64-bit sum keeps a huge claimed content from wrapping.
  if (!sp_ParseDerLength(sig + 1, length - 1, &content, &used) || int64_t(1) + used + content != length)
    return false;
  // With that 48-byte signature `at` starts at 2. An r coded as 02 15 and 21 bytes has its value
  // at 4 and ends at 25; an equal s has its value at 27 and ends at 48.
  int32_t at = 1 + used;
  for (int32_t part : {int32_t(CL_DSA_SIG_R), int32_t(CL_DSA_SIG_S)}) {
    if (at >= length || !sp_ParseDerTag(sig[at], &tagClass, &constructed, &number) || number != 2 || constructed)
      return false;
    uint32_t valueLength = 0;
    if (!sp_ParseDerLength(sig + at + 1, length - at - 1, &valueLength, &used)) return false;
    at += 1 + used;
    // sp_ParseDerLength has kept `at` within the signature, so the difference is not negative and
    // its unsigned cast is exact.
    if (valueLength == 0 || valueLength > uint32_t(length - at)) return false;
    if (fw_Failed(key->SetAttribute(part, sig + at, int32_t(valueLength)))) return false;
    at += int32_t(valueLength);
  }
  // Anything left after s makes the signature invalid, even inside the SEQUENCE.
  return at == length;
}

}  // namespace

// ------------------------------------------------------------- wire helpers

int32_t sp_ReadHandshakeHeader(const uint8_t* in, int32_t inLength, uint8_t type, int32_t* bodyLength) {
  *bodyLength = 0;
  if (!in || inLength < 1) return SP_MSG_PARTIAL;
  // Type 0 accepts any message. A wrong type is known from the first byte, so it fails at once and
  // is not waited for.
  if (type && in[0] != type) return SP_MSG_BAD;
  if (inLength < 4) return SP_MSG_PARTIAL;
  const int32_t body = int32_t(sp_Be24(in + 1));
  // The limit is tested before completeness, so an oversized claim is refused without collecting
  // its bytes. A header 02 00 00 46 gives a body of 70, and the message is whole once 74 bytes are
  // there.
  if (body > SP_MAX_HANDSHAKE_BODY) return SP_MSG_BAD;
  *bodyLength = body;
  return int64_t(4) + body > inLength ? SP_MSG_PARTIAL : SP_MSG_WHOLE;
}

// Nothing is consumed and no new state is installed, so the same state has to be given the message
// again from its first byte.
int32_t sp_WaitForRest(int32_t* length) {
  if (length) *length = 0;
  return SP_HS_WAIT_PEER;
}

// Counts the bytes after the leading zeros: 00 00 01 gives 1, and a value of only zeros gives 0.
// Size limits are applied to this figure, so zero padding does not count against a key.
int32_t sp_MinimalLength(const uint8_t* bytes, int32_t length) {
  int32_t i = 0;
  while (i < length && bytes[i] == 0) ++i;
  return length - i;
}

namespace {

// The key's RSA modulus as stored (big-endian, possibly with leading zero
// bytes) into `value`; its length, or -1 when there is none or it is too long.
int32_t ReadRsaModulus(IPublicKey* key, uint8_t (&value)[SP_MAX_KEY_BYTES + 1]) {
  int32_t length = 0;
  // The null buffer asks for the length alone, so a modulus too long for `value` is refused before
  // anything is written. The second call sets the length anew, hence the second check.
  if (!key || fw_Failed(key->GetAttribute(CL_RSA_N, nullptr, &length)) || length <= 0 ||
      length > SP_MAX_KEY_BYTES + 1)
    return -1;
  if (fw_Failed(key->GetAttribute(CL_RSA_N, value, &length)) || length <= 0 || length > SP_MAX_KEY_BYTES + 1)
    return -1;
  return length;
}

}  // namespace

// Gives -1 for an unreadable modulus and 0 for one of only zeros, so callers must test for a
// positive result before using it as a size.
int32_t sp_RsaModulusBytes(IPublicKey* key) {
  uint8_t value[SP_MAX_KEY_BYTES + 1];
  const int32_t length = ReadRsaModulus(key, value);
  return length < 0 ? -1 : sp_MinimalLength(value, length);
}

int32_t sp_RsaModulusBits(IPublicKey* key) {
  uint8_t value[SP_MAX_KEY_BYTES + 1];
  const int32_t length = ReadRsaModulus(key, value);
  if (length < 0) return -1;
  const int32_t significant = sp_MinimalLength(value, length);
  if (significant == 0) return 0;
  const int32_t i = length - significant;
  // The top byte adds only its used bits. A stored modulus of 129 bytes starting 00 80 has 128
  // significant bytes, so 127 * 8 + 8 = 1024 bits; if it started 00 01 it would have 1017.
  return (significant - 1) * 8 + (32 - std::countl_zero(uint32_t(value[i])));
}

// Recognises the key by its public value y, asking only for the length.
bool sp_IsDsaKey(IPublicKey* key) {
  int32_t length = 0;
  return key && !fw_Failed(key->GetAttribute(CL_DSA_Y, nullptr, &length)) && length > 0;
}

// Splits a single octet: 0x30 is class 0, constructed, number 16 (SEQUENCE), and 0x02 is class 0,
// primitive, number 2 (INTEGER). A tag that continues in further octets is not followed.
bool sp_ParseDerTag(uint8_t octet, int32_t* tagClass, bool* constructed, int32_t* number) {
  if (octet == 0) return false;
  *tagClass = octet >> 6;
  *constructed = (octet & 0x20) != 0;
  *number = octet & 0x1F;
  return true;
}

bool sp_ParseDerLength(const uint8_t* bytes, int32_t available, uint32_t* length, int32_t* used) {
  if (!bytes || available < 1) return false;
  if (bytes[0] < 0x80) {
    *length = bytes[0];
    *used = 1;
    return true;
  }
  // In the long form the low seven bits count the length bytes that follow: 82 01 0A means 266
  // with 3 bytes used. A count of 0 is the indefinite form, which DER does not allow, and more
  // than 4 would not fit the 32-bit result.
  const int32_t count = bytes[0] & 0x7F;
  if (count == 0 || count > 4 || count + 1 > available) return false;
  uint32_t value = 0;
  for (int32_t i = 1; i <= count; ++i) value = (value << 8) | bytes[i];
  *length = value;
  *used = count + 1;
  return true;
}

// ------------------------------------------------------------------ base

const uint8_t* spSsl3State::Version() const { return m_tls ? kTls1Version : kSsl3Version; }

// For a caller that builds the next state itself instead of through CreateNext. It takes ownership
// of `next` at once and deletes it if there is no holder to install it in.
int32_t spSsl3State::HandOverTo(spMessage* next, int32_t status) {
  spStateHolder* holder = Holder();
  if (!next || !holder) {
    delete next;
    return SP_HS_FAILED;
  }
  // Deletes this state.
  holder->SetState(next);
  return status;
}

// Only the two hello states can be entered from outside; the later ones are reached by handing
// over. Null means an unknown kind or no memory.
spMessage* sp_CreateSsl3State(int32_t kind, spStateHolder* holder) {
  switch (kind) {
    case SP_STATE_SSL3_CLIENT_HELLO: return new (std::nothrow) spClientHello(holder, false);
    case SP_STATE_TLS1_CLIENT_HELLO: return new (std::nothrow) spClientHello(holder, true);
    case SP_STATE_SSL3_SERVER_HELLO: return new (std::nothrow) spServerHello(holder, false);
    case SP_STATE_TLS1_SERVER_HELLO: return new (std::nothrow) spServerHello(holder, true);
    default: return nullptr;
  }
}

// ----------------------------------------------------------- ClientHello

int32_t spClientHello::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c) return SP_HS_FAILED;
  uint8_t random[SP_RANDOM_LENGTH];
  if (!sp_HelloRandom(random, sizeof random)) return SP_HS_FAILED;

  // The 2-byte form: this hello is no SSL 2.0 hello, whatever else the
  // versions allow.
  spByteBuffer suites;
  const uint32_t versions = c->protocolVersions;
  c->protocolVersions = versions & ~uint32_t(0x1);
  const int written = sp_WriteCipherSuiteList(c, &suites);
  // Restored before the result is looked at, so no exit leaves the context with the narrowed
  // versions.
  c->protocolVersions = versions;
  if (!written || suites.Size() < 2) return SP_HS_FAILED;

  const int32_t sessionLength = int32_t(c->sessionId.length);
  if (sessionLength > kMaxSessionId) return SP_HS_FAILED;
  // Version, random, session id length and id, suite list length and list, then two bytes of
  // compression. Without a session id and with three suites this is 2 + 32 + 1 + 0 + 2 + 6 + 2 =
  // 45, a message of 49 bytes.
  const int32_t body = 2 + 32 + 1 + sessionLength + 2 + suites.Size() + 2;
  uint8_t head[4 + 2 + 32 + 1];
  head[0] = SP_HT_CLIENT_HELLO;
  sp_PutBe24(head + 1, uint32_t(body));
  std::memcpy(head + 4, Version(), 2);
  std::memcpy(head + 6, random, sizeof random);
  // Offset 38 is the 4-byte header plus 2 bytes of version and 32 of random.
  head[38] = uint8_t(sessionLength);
  uint8_t suiteLength[2] = {uint8_t(suites.Size() >> 8), uint8_t(suites.Size())};
  // One method, number 0: no compression. The server hello is refused if it names another.
  const uint8_t compression[2] = {1, 0};
  // `out` may already hold other data, so each later failure cuts it back to this point and no
  // half hello stays in it.
  const int32_t start = out->Size();
  if (!out->Append(head, 0, sizeof head) ||
      (sessionLength > 0 && !out->Append(c->sessionId.data, 0, sessionLength)) ||
      !out->Append(suiteLength, 0, 2) || !out->Append(suites.Begin(), 0, suites.Size()) ||
      !out->Append(compression, 0, 2)) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  // The server's signature covers this random, so a hello whose random could not be kept must not
  // go out.
  if (!sp_AssignBytes(random, sizeof random, &c->clientRandom)) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
  if (status == SP_HS_FAILED) {
    out->TruncateTo(start);
    return status;
  }
  if (length) *length = 4 + body;
  return status;
}

spMessage* spClientHello::CreateNext() { return new (std::nothrow) spServerHello(Holder(), m_tls); }

// ----------------------------------------------------------- ServerHello

int32_t spServerHello::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  int32_t body = 0;
  const int32_t head = sp_ReadHandshakeHeader(in, inLength, SP_HT_SERVER_HELLO, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  const uint8_t* b = in + 4;
  // version, random, session id length
  if (body < 2 + 32 + 1) return SP_HS_FAILED;
  // The version must equal the one this state was created for; a server answering with another is
  // refused, not followed.
  if (b[0] != Version()[0] || b[1] != Version()[1]) return SP_HS_FAILED;
  const int32_t sessionLength = b[34];
  // Byte 34 comes after 2 bytes of version and 32 of random. The 3 stands for the suite number and
  // the compression byte: a 32-byte id needs a body of at least 35 + 32 + 3 = 70. Bytes beyond
  // that are not read.
  if (sessionLength > kMaxSessionId || 35 + sessionLength + 3 > body) return SP_HS_FAILED;
  const uint8_t* suiteBytes = b + 35 + sessionLength;
  const uint32_t number = sp_Be16(suiteBytes);
  if (suiteBytes[2] != 0) return SP_HS_FAILED;  // compression must be null
  // Only a suite the client offered may be chosen: a server cannot turn
  // the connection to one the client left out.
  if (!sp_IsSuiteOffered(c, number)) return SP_HS_FAILED;
  // The suite is owned here until sp_AssignCipherSuite takes it, so a failure in between has to
  // delete it.
  spCipherSuite* suite = sp_ChooseCipherSuite(suiteBytes);
  if (!suite) return SP_HS_FAILED;
  if (!sp_AssignBytes(b + 2, SP_RANDOM_LENGTH, &c->serverRandom)) {
    delete suite;
    return SP_HS_FAILED;
  }
  // A server may send an empty id, which clears the stored one and also answers 0, so the answer
  // is not taken as an error.
  sp_AssignBytes(b + 35, uint32_t(sessionLength), &c->sessionId);
  sp_AssignCipherSuite(c, suite);
  const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
  if (status != SP_HS_FAILED && length) *length = 4 + body;
  return status;
}

spMessage* spServerHello::CreateNext() { return new (std::nothrow) spServerCertificate(Holder(), m_tls); }

// ----------------------------------------------------- server Certificate

int32_t spServerCertificate::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c || !c->cipherSuite) return SP_HS_FAILED;
  int32_t body = 0;
  const int32_t head = sp_ReadHandshakeHeader(in, inLength, SP_HT_CERTIFICATE, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  const uint8_t* b = in + 4;
  // The list length must fill the rest of the body exactly, so the loop below ends precisely at
  // its end.
  if (body < 3 || int64_t(sp_Be24(b)) + 3 != body) return SP_HS_FAILED;
  // Entries left from an earlier list would otherwise come first, and the key would be taken from
  // the wrong certificate.
  c->ClearCertificates();
  for (int32_t at = 3; at < body;) {
    if (body - at < 3) return SP_HS_FAILED;
    const int64_t entry = sp_Be24(b + at);
    // Compared with what remains after the 3 length bytes, so neither the copy nor the step to the
    // next entry can pass the end of the body.
    if (entry > body - at - 3) return SP_HS_FAILED;
    if (!c->AddCertificate(SP_CERT_X509, b + at + 3, int32_t(entry))) return SP_HS_FAILED;
    at += 3 + int32_t(entry);
  }
  spCertificateEntry* first = c->CertificateAt(0);
  // The server's own certificate comes first in the list, and the key is taken from that one. The
  // loop lets entries of length 0 through, so an empty first one is caught here.
  if (!first || first->length <= 0) return SP_HS_BAD_CERTIFICATE;

  fwRef cert;
  if (!fw_CreateInstance(&cert, CL_CLSID_CERTIFICATE) || !cert) return SP_HS_BAD_CERTIFICATE;
  ICertificate* x509 = cert.As<ICertificate>();
  if (fw_Failed(x509->Load(first->data, first->length))) return SP_HS_BAD_CERTIFICATE;
  // The key type follows the key the certificate carries (not the
  // algorithm its issuer signed it with).
  fwRef key;
  if (HasAttribute(x509, CL_CERT_RSA_MODULUS)) {
    if (!fw_CreateInstance(&key, CL_CLSID_RSA) || !key) return SP_HS_BAD_CERTIFICATE;
    IPublicKey* rsa = key.As<IPublicKey>();
    if (!sp_CopyKeyPart(x509, CL_CERT_RSA_MODULUS, rsa, CL_RSA_N) ||
        !sp_CopyKeyPart(x509, CL_CERT_RSA_EXPONENT, rsa, CL_RSA_E))
      return SP_HS_BAD_CERTIFICATE;
    // The suite fixed in the ServerHello decides which key type may authenticate the server. An
    // unreadable modulus counts as -1 bits below and so fails the size test as well.
    if (c->cipherSuite->authBit != SP_ALG_RSA) return SP_HS_BAD_CERTIFICATE;
    // Keys under 1024 bits are for the export suites only.
    if (!c->cipherSuite->IsExport() && sp_RsaModulusBits(rsa) < kMinRsaKeyBits) return SP_HS_BAD_CERTIFICATE;
  } else if (HasAttribute(x509, CL_CERT_DSA_P) && HasAttribute(x509, CL_CERT_DSA_Q) &&
             HasAttribute(x509, CL_CERT_DSA_G) && HasAttribute(x509, CL_CERT_DSA_Y)) {
    if (!fw_CreateInstance(&key, CL_CLSID_DSA) || !key) return SP_HS_BAD_CERTIFICATE;
    IPublicKey* dsa = key.As<IPublicKey>();
    if (!sp_CopyKeyPart(x509, CL_CERT_DSA_P, dsa, CL_DSA_P) || !sp_CopyKeyPart(x509, CL_CERT_DSA_Q, dsa, CL_DSA_Q) ||
        !sp_CopyKeyPart(x509, CL_CERT_DSA_G, dsa, CL_DSA_G) || !sp_CopyKeyPart(x509, CL_CERT_DSA_Y, dsa, CL_DSA_Y))
      return SP_HS_BAD_CERTIFICATE;
    if (c->cipherSuite->authBit != SP_ALG_DSA) return SP_HS_BAD_CERTIFICATE;
  } else {
    return SP_HS_BAD_CERTIFICATE;
  }
  // Stored only after type and size have passed, because the next state verifies the parameter
  // signature with whatever key is held here.
  sp_AssignServerKey(c, key.Get());
  const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
  if (status != SP_HS_FAILED && length) *length = 4 + body;
  return status;
}

spMessage* spServerCertificate::CreateNext() { return new (std::nothrow) spServerKeyExchange(Holder(), m_tls); }

// --------------------------------- ServerKeyExchange, CertificateRequest

spServerKeyExchange::spServerKeyExchange(spStateHolder* holder, bool tls, bool keyExchangeSeen)
    : spSsl3State(holder, tls), m_keyExchangeSeen(keyExchangeSeen) {}

// Reads the parameters, verifies their signature with the certificate's key, and only then stores
// them. Process has already made sure of the context and the suite. SP_HS_WAIT_PEER means success.
int32_t spServerKeyExchange::ReadKeyExchange(const uint8_t* b, int32_t body) {
  spHandshakeContext* c = Context();
  spCipherSuite* suite = c->cipherSuite;
  const bool dhe = suite->keyExchangeBit == SP_ALG_DH;
  // A temporary RSA key is the export suites' own key exchange, and only
  // with a key of at most 512 bits; any other RSA suite keeps the
  // certificate's key.
  if (!dhe && !suite->IsExport()) return SP_HS_FAILED;

  // The entries point into the message and are not copies: prime, generator and public value for
  // Diffie-Hellman, modulus and exponent for RSA.
  const uint8_t* value[3] = {};
  int32_t valueLength[3] = {};
  const int32_t count = dhe ? 3 : 2;
  int32_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (body - at < 2) return SP_HS_FAILED;
    const int32_t n = int32_t(sp_Be16(b + at));
    at += 2;
    // An empty value, one that runs past the body, or one with too many significant bytes is
    // refused; leading zeros are allowed for.
    if (n == 0 || n > body - at || sp_MinimalLength(b + at, n) > SP_MAX_KEY_BYTES) return SP_HS_FAILED;
    value[i] = b + at;
    valueLength[i] = n;
    at += n;
  }
  // The signed block includes the 2-byte length in front of each value. With a 128-byte prime, a
  // 1-byte generator and a 128-byte public value it is 130 + 3 + 130 = 263 bytes.
  const int32_t paramsLength = at;
  if (!dhe && sp_MinimalLength(value[0], valueLength[0]) > SP_EXPORT_KEY_BYTES) return SP_HS_FAILED;
  if (body - at < 2) return SP_HS_FAILED;
  const int32_t sigLength = int32_t(sp_Be16(b + at));
  at += 2;
  if (sigLength == 0 || sigLength != body - at || sigLength > SP_MAX_KEY_BYTES) return SP_HS_FAILED;
  const uint8_t* sig = b + at;

  uint8_t hash[36];
  // Both randoms go into the hash, so a signature made for another handshake does not match.
  if (!ParameterHash(c, b, paramsLength, hash)) return SP_HS_FAILED;
  IPublicKey* key = c->serverKey.As<IPublicKey>();
  if (!key) return SP_HS_FAILED;
  if (suite->authBit == SP_ALG_RSA) {
    const int32_t k = sp_RsaModulusBytes(key);
    if (k <= 0 || fw_Failed(key->SetPadding(CL_RSA_PADDING_PKCS1))) return SP_HS_FAILED;
    uint8_t recovered[SP_MAX_KEY_BYTES];
    int32_t got = -1;
    // Verify recovers the signed bytes, and the comparison below decides. A signature longer than
    // the modulus cannot belong to this key.
    if (sigLength > k || fw_Failed(key->Verify(sig, recovered, sigLength, &got))) return SP_HS_FAILED;
    // Exactly the 36 bytes, nothing around them.
    if (got != 36 || std::memcmp(recovered, hash, 36) != 0) return SP_HS_FAILED;
  } else if (suite->authBit == SP_ALG_DSA) {
    // r and s are placed in the key itself, so this must come before Verify, which then gets only
    // the SHA-1 half of the hash.
    if (!sp_IsDsaKey(key) || !SetDssSignature(key, sig, sigLength)) return SP_HS_FAILED;
    if (fw_Failed(key->Verify(hash + 16, nullptr, 20, nullptr))) return SP_HS_FAILED;
  } else {
    return SP_HS_FAILED;
  }

  fwRef fresh;
  if (dhe) {
    if (!fw_CreateInstance(&fresh, CL_CLSID_DIFFIE_HELLMAN) || !fresh) return SP_HS_FAILED;
    IKeyAgreement* dh = fresh.As<IKeyAgreement>();
    if (fw_Failed(dh->SetAttribute(CL_DH_P, value[0], valueLength[0])) ||
        fw_Failed(dh->SetAttribute(CL_DH_G, value[1], valueLength[1])) ||
        fw_Failed(dh->SetAttribute(CL_DH_PUBLIC, value[2], valueLength[2])))
      return SP_HS_FAILED;
    // The Diffie-Hellman values are kept beside the certificate's key. In the RSA case the
    // temporary key replaces that key, so the signature has to be checked before this point.
    sp_AssignServerDhKey(c, fresh.Get());
  } else {
    if (!fw_CreateInstance(&fresh, CL_CLSID_RSA) || !fresh) return SP_HS_BAD_CERTIFICATE;
    IPublicKey* rsa = fresh.As<IPublicKey>();
    if (fw_Failed(rsa->SetAttribute(CL_RSA_N, value[0], valueLength[0])) ||
        fw_Failed(rsa->SetAttribute(CL_RSA_E, value[1], valueLength[1])))
      return SP_HS_FAILED;
    sp_AssignServerKey(c, fresh.Get());
  }
  return SP_HS_WAIT_PEER;
}

// Whether the server's key exchange is complete when its flight ends.
static bool KeyExchangeComplete(spHandshakeContext* c, bool keyExchangeSeen) {
  spCipherSuite* suite = c->cipherSuite;
  // The certificate alone gives no Diffie-Hellman values, so such a suite cannot go on without the
  // message.
  if (suite->keyExchangeBit == SP_ALG_DH) return keyExchangeSeen;
  // An RSA export suite without a temporary key: only a certificate key
  // of at most 512 bits may carry it.
  if (suite->IsExport() && !keyExchangeSeen) {
    const int32_t k = sp_RsaModulusBytes(c->serverKey.As<IPublicKey>());
    // An unreadable modulus gives -1 and one of only zeros gives 0; neither counts as a usable
    // key.
    return k > 0 && k <= SP_EXPORT_KEY_BYTES;
  }
  return true;
}

int32_t spServerKeyExchange::Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c || !c->cipherSuite) return SP_HS_FAILED;
  const uint32_t exchange = c->cipherSuite->keyExchangeBit;
  if (exchange != SP_ALG_RSA && exchange != SP_ALG_DH) return SP_HS_FAILED;
  int32_t body = 0;
  // Three message types are possible here, so the header is read without an expected type and the
  // type is tested below, before waiting for the rest of a message.
  const int32_t head = sp_ReadHandshakeHeader(in, inLength, 0, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  const uint8_t type = in && inLength > 0 ? in[0] : 0;
  if (type != SP_HT_SERVER_KEY_EXCHANGE && type != SP_HT_CERTIFICATE_REQUEST && type != SP_HT_SERVER_HELLO_DONE)
    return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);

  if (type == SP_HT_SERVER_KEY_EXCHANGE) {
    // A second ServerKeyExchange would replace parameters already accepted, so it ends the
    // handshake.
    if (m_keyExchangeSeen) return SP_HS_FAILED;
    const int32_t r = ReadKeyExchange(in + 4, body);
    // The result is passed through unchanged, so a certificate error stays distinct from a plain
    // failure.
    if (r != SP_HS_WAIT_PEER) return r;
    // A certificate request may still come before the ServerHelloDone.
    const int32_t status =
        HandOverTo(new (std::nothrow) spServerKeyExchange(Holder(), m_tls, true), SP_HS_WAIT_PEER);
    if (status != SP_HS_FAILED && length) *length = 4 + body;
    return status;
  }
  // Both remaining messages come after the key exchange in the server's flight, so if it is still
  // incomplete now it can no longer be completed.
  if (!KeyExchangeComplete(c, m_keyExchangeSeen)) return SP_HS_FAILED;
  if (type == SP_HT_CERTIFICATE_REQUEST) {
    // The request's contents are not needed: the client never
    // authenticates itself. The ServerHelloDone may follow in this record
    // or in a later one.
    m_certificateRequested = true;
    // CreateNext reads m_certificateRequested, so the flag must be set before this call.
    const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
    if (status != SP_HS_FAILED && length) *length = 4 + body;
    return status;
  }
  // The ServerHelloDone is not consumed here; the next state gets the same bytes and reports their
  // length.
  return PassOn(out, in, inLength, length);
}

int32_t spServerKeyExchange::PassOn(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  spStateHolder* holder = Holder();
  spMessage* next = CreateNext();
  if (!next || !holder) {
    delete next;
    return SP_HS_FAILED;
  }
  // Deletes this state: only locals from here on.
  holder->SetState(next);
  // `next` may hand over in turn and be deleted inside this call, so its result is returned
  // directly and the pointer is not used again.
  return next->Process(out, in, inLength, length);
}

spMessage* spServerKeyExchange::CreateNext() {
  return new (std::nothrow) spServerHelloDone(Holder(), m_tls, m_certificateRequested);
}

// ------------------------------------------------------- ServerHelloDone

int32_t spServerHelloDone::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  int32_t body = 0;
  const int32_t head = sp_ReadHandshakeHeader(in, inLength, SP_HT_SERVER_HELLO_DONE, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  // The message has no content, so the consumed length below is just the 4-byte header.
  if (body != 0) return SP_HS_FAILED;
  // SP_HS_CLIENT_TURN, unlike the waiting status of the earlier steps, says that the server's
  // flight is over and the client has to write next.
  const int32_t status = sp_HandOver(this, SP_HS_CLIENT_TURN);
  if (status != SP_HS_FAILED && length) *length = 4;
  return status;
}

// A certificate request must be answered before the key exchange: TLS does so with a Certificate
// message, SSL 3.0 with a no-certificate alert. Without a request the key exchange follows
// directly.
spMessage* spServerHelloDone::CreateNext() {
  if (!m_certificateRequested) {
    if (m_tls) return new (std::nothrow) spTls1ClientKeyExchange(Holder());
    return new (std::nothrow) spSsl3ClientKeyExchange(Holder());
  }
  if (m_tls) return new (std::nothrow) spClientCertificate(Holder());
  return new (std::nothrow) spNoCertificateAlert(Holder());
}

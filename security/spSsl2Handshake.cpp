// The SSL 2.0 client handshake (see spSsl2Handshake.h). UI thread.
#include "security/spSsl2Handshake.h"

#include <cstring>
#include <new>

#include "crypto/clCertificate.h"
#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "crypto/clRsa.h"
#include "framework/ids/clClassIds.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spHandshakeStates.h"
#include "security/spHandshakeWire.h"
#include "security/spVersionHandler.h"

namespace {

// CLIENT-VERSION by the PROTOVER bits: only the SSL 2.0 hello, with SSL
// 3.0, with TLS 1.0 (and SSL 3.0); anything else, a WTLS bit among them,
// names no version.
void ClientVersion(uint32_t versions, uint8_t* out2) {
  out2[0] = 0;
  out2[1] = 0;
  switch (versions) {
    case SP_PROTO_SSL2: out2[1] = 2; break;
    case SP_PROTO_SSL2 | SP_PROTO_SSL3: out2[0] = 3; break;
    case SP_PROTO_SSL2 | SP_PROTO_TLS1:
    case SP_PROTO_SSL2 | SP_PROTO_SSL3 | SP_PROTO_TLS1: out2[0] = 3; out2[1] = 1; break;
    default: break;
  }
}

// CIPHER-KIND of the negotiated suite's cipher; false for a cipher SSL 2.0
// has no kind for here.
bool CipherKind(const spCipherSuite* suite, uint8_t* out3) {
  uint32_t kind;
  if (suite->cipherBit == SP_ALG_RC4) kind = 0x010080;
  else if (suite->cipherBit == SP_ALG_RC2) kind = 0x030080;
  else if (suite->cipherBit == SP_ALG_IDEA) kind = 0x050080;
  else if (suite->cipherBit == SP_ALG_DES && suite->cipherMode == SP_MODE_3DES) kind = 0x0700C0;
  else return false;
  sp_PutBe24(out3, kind);
  return true;
}

// The RSA key of an X.509 certificate: its exponent and modulus as the
// key's parts 1 and 0; false when the certificate does not parse, carries
// no RSA key, or a part is above 4096 bits.
bool RsaKeyOfCertificate(const spCertificateEntry* entry, fwRef* key) {
  if (!entry || !entry->data || entry->length <= 0) return false;
  fwRef cert;
  if (!fw_CreateInstance(&cert, CL_CLSID_CERTIFICATE) || !cert) return false;
  ICertificate* x509 = cert.As<ICertificate>();
  if (fw_Failed(x509->Load(entry->data, entry->length))) return false;
  if (!fw_CreateInstance(key, CL_CLSID_RSA) || !*key) return false;
  const struct {
    int32_t attribute, part;
  } parts[] = {{CL_CERT_RSA_EXPONENT, CL_RSA_E}, {CL_CERT_RSA_MODULUS, CL_RSA_N}};
  uint8_t value[SP_MAX_KEY_BYTES + 1];
  for (const auto& p : parts) {
    uint32_t size = 0, got = 0;
    if (fw_Failed(x509->GetAttributeSize(p.attribute, &size)) || size == 0 || size > sizeof value) return false;
    if (fw_Failed(x509->GetAttribute(p.attribute, value, size, &got)) || got == 0 || got > size) return false;
    if (sp_MinimalLength(value, int32_t(got)) > SP_MAX_KEY_BYTES) return false;
    if (fw_Failed(key->As<IPublicKey>()->SetAttribute(p.part, value, int32_t(got)))) return false;
  }
  return true;
}

// The hand-over of a step: a write state's message (appended to `out`
// since `start`) stays and its length is told, a read state's consumed
// length is told; when the successor cannot be made, what was written is
// taken back and the step fails. `state` is gone once this answers
// anything but SP_HS_FAILED.
int32_t Done(spMessage* state, int32_t status, spByteBuffer* out, int32_t start, int32_t consumed, int32_t* length) {
  const int32_t written = out ? out->Size() - start : consumed;
  const int32_t answer = sp_HandOver(state, status);
  if (answer == SP_HS_FAILED) {
    if (out) out->TruncateTo(start);
    return answer;
  }
  if (length) *length = written;
  return answer;
}

// Secret bytes of one step, wiped when it ends.
class WipedBytes {
 public:
  ~WipedBytes() { cl_WipeKeyMaterial(bytes, sizeof bytes); }
  uint8_t bytes[SP_MAX_KEY_BYTES] = {};
};

}  // namespace

spMessage* sp_CreateSsl2State(int32_t kind, spStateHolder* holder) {
  if (kind != SP_STATE_SSL2_CLIENT_HELLO) return nullptr;
  return new (std::nothrow) spSsl2ClientHello(holder);
}

int sp_Ssl2KeyMaterial(const uint8_t* masterKey, uint32_t masterKeyLength, const uint8_t* challenge,
                       uint32_t challengeLength, const uint8_t* connectionId, uint32_t connectionIdLength,
                       uint8_t* out, uint32_t length) {
  if (!masterKey || !masterKeyLength || !challenge || !challengeLength || !connectionId || !connectionIdLength ||
      !out || !length || length > SP_SSL2_MAX_KEY_MATERIAL)
    return 0;
  fwRef md5;
  if (!fw_CreateInstance(&md5, CL_CLSID_MD5) || !md5) return 0;
  IHash* h = md5.As<IHash>();
  uint8_t block[16];
  bool ok = true;
  for (uint32_t at = 0, i = 0; ok && at < length; at += sizeof block, ++i) {
    const uint8_t digit = uint8_t('0' + i);
    ok = !fw_Failed(h->Init()) && !fw_Failed(h->Update(masterKey, int32_t(masterKeyLength))) &&
         !fw_Failed(h->Update(&digit, 1)) && !fw_Failed(h->Update(challenge, int32_t(challengeLength))) &&
         !fw_Failed(h->Update(connectionId, int32_t(connectionIdLength))) && !fw_Failed(h->Final(block));
    if (ok) std::memcpy(out + at, block, length - at < sizeof block ? length - at : sizeof block);
  }
  cl_WipeKeyMaterial(block, sizeof block);
  if (!ok) cl_WipeKeyMaterial(out, length);
  return ok ? 1 : 0;
}

// ----------------------------------------------------------- CLIENT-HELLO

int32_t spSsl2ClientHello::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c) return SP_HS_FAILED;
  spByteBuffer specs;
  if (!sp_WriteCipherSuiteList(c, &specs)) return SP_HS_FAILED;
  const uint32_t sessionLength = c->sessionId.length;
  if (sessionLength > 0xFFFF || specs.Size() > 0xFFFF) return SP_HS_FAILED;
  uint8_t challenge[SP_SSL2_CHALLENGE_LENGTH];
  if (sp_RandomBytes(challenge, sizeof challenge) != int32_t(sizeof challenge)) return SP_HS_FAILED;

  uint8_t head[9];
  head[0] = SP_SSL2_MT_CLIENT_HELLO;
  ClientVersion(c->protocolVersions, head + 1);
  sp_PutBe16(head + 3, uint32_t(specs.Size()));
  sp_PutBe16(head + 5, sessionLength);
  sp_PutBe16(head + 7, SP_SSL2_CHALLENGE_LENGTH);
  const int32_t start = out->Size();
  if (!out->Append(head, 0, sizeof head) || (specs.Size() > 0 && !out->Append(specs.Begin(), 0, specs.Size())) ||
      (sessionLength > 0 && !out->Append(c->sessionId.data, 0, int32_t(sessionLength))) ||
      !out->Append(challenge, 0, sizeof challenge) ||
      !sp_AssignBytes(challenge, sizeof challenge, &c->challenge)) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  return Done(this, SP_HS_WAIT_PEER, out, start, 0, length);
}

spMessage* spSsl2ClientHello::CreateNext() { return new (std::nothrow) spSsl2ServerHello(Holder()); }

// ----------------------------------------------------------- SERVER-HELLO

int32_t spSsl2ServerHello::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c || !in || inLength < 1) return SP_HS_FAILED;
  if (in[0] != SP_SSL2_MT_SERVER_HELLO) return SP_HS_NOT_SSL2;
  if (inLength >= 3 && in[2] != 0 && in[2] != 1) return SP_HS_NOT_SSL2;
  if (inLength < SP_SSL2_SERVER_HELLO_HEAD) return SP_HS_FAILED;
  const uint8_t certificateType = in[2];
  if (in[3] != 0 || in[4] != 2) return SP_HS_FAILED;
  const int64_t certificateLength = sp_Be16(in + 5);
  const int64_t specsLength = sp_Be16(in + 7);
  const int64_t connectionIdLength = sp_Be16(in + 9);
  // The three parts must lie within the message.
  if (SP_SSL2_SERVER_HELLO_HEAD + certificateLength + specsLength + connectionIdLength > inLength)
    return SP_HS_FAILED;
  const uint8_t* certificate = in + SP_SSL2_SERVER_HELLO_HEAD;
  const uint8_t* specs = certificate + certificateLength;
  const uint8_t* connectionId = specs + specsLength;

  c->sessionIdHit = in[1];
  // Without a certificate there is no key to send the master key under.
  if (certificateType != 1 || certificateLength == 0) return SP_HS_FAILED;
  c->ClearCertificates();
  if (!c->AddCertificate(SP_CERT_X509, certificate, int32_t(certificateLength))) return SP_HS_FAILED;
  if (specsLength > 0) {
    spCipherSuite* suite = sp_ChooseSsl2CipherSpec(specs, int32_t(specsLength));
    if (!suite) return SP_HS_FAILED;
    fwRef md5;
    if (!fw_CreateInstance(&md5, CL_CLSID_MD5) || !md5) {
      delete suite;
      return SP_HS_FAILED;
    }
    sp_AssignCipherSuite(c, suite);
    sp_AssignMacHash(c, md5.Get());
  }
  sp_AssignBytes(connectionId, uint32_t(connectionIdLength), &c->connectionId);
  fwRef key;
  if (!RsaKeyOfCertificate(c->CertificateAt(0), &key)) return SP_HS_FAILED;
  sp_AssignServerKey(c, key.Get());
  return Done(this, SP_HS_CLIENT_TURN, nullptr, 0, inLength, length);
}

spMessage* spSsl2ServerHello::CreateNext() { return new (std::nothrow) spSsl2ClientMasterKey(Holder()); }

// ------------------------------------------------------ CLIENT-MASTER-KEY

bool spSsl2ClientMasterKey::InstallKeys(const uint8_t* keyArg, int32_t keyArgLength) {
  spHandshakeContext* c = Context();
  spCipherSuite* suite = c->cipherSuite;
  const uint32_t half = suite->keyMaterialLength;
  WipedBytes material;
  if (half == 0 || 2 * half > sizeof material.bytes ||
      !sp_Ssl2KeyMaterial(c->masterSecret.data, c->masterSecret.length, c->challenge.data, c->challenge.length,
                          c->connectionId.data, c->connectionId.length, material.bytes, 2 * half))
    return false;
  // The first half is the server's write key (the client reads with it),
  // the second the client's; each is its direction's MAC secret as well.
  const struct {
    const uint8_t* key;
    spBytes* writeKey;
    spBytes* macSecret;
    bool read;
  } sides[] = {{material.bytes, &c->serverWriteKey, &c->serverMacSecret, true},
               {material.bytes + half, &c->clientWriteKey, &c->clientMacSecret, false}};
  const uint32_t classId = sp_CipherClassId(c);
  for (const auto& side : sides) {
    fwRef cipher;
    if (!classId || !fw_CreateInstance(&cipher, classId) || !cipher) return false;
    IBlockCipher* bc = cipher.As<IBlockCipher>();
    if (fw_Failed(suite->ApplyMode(bc)) || suite->SetKey(bc, side.key, int32_t(half)) < 0) return false;
    if (keyArgLength > 0 && suite->SetIv(bc, keyArg, keyArgLength) < 0) return false;
    if (!sp_AssignBytes(side.key, half, side.writeKey) || !sp_AssignBytes(side.key, half, side.macSecret))
      return false;
    if (side.read) sp_AssignReadCipher(c, cipher.Get());
    else sp_AssignWriteCipher(c, cipher.Get());
  }
  return true;
}

int32_t spSsl2ClientMasterKey::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c) return SP_HS_FAILED;
  spCipherSuite* suite = c->cipherSuite;
  IPublicKey* key = c->serverKey.As<IPublicKey>();
  // The RC2 kind's 16-byte key argument is more than this client sends.
  if (!suite || !key || suite->ivLength > 8) return SP_HS_FAILED;
  uint8_t head[10];
  head[0] = SP_SSL2_MT_CLIENT_MASTER_KEY;
  if (!CipherKind(suite, head + 1)) return SP_HS_FAILED;

  const int32_t masterLength = int32_t(suite->keyMaterialLength);
  const int32_t k = sp_RsaModulusBytes(key);
  // PKCS #1 type 2 needs 11 bytes around the key.
  if (masterLength <= 0 || k < masterLength + 11) return SP_HS_FAILED;
  WipedBytes master;
  if (sp_RandomBytes(master.bytes, masterLength) != masterLength) return SP_HS_FAILED;
  // A hello that offered SSL 3.0 or TLS 1.0 ends the padding with the
  // rollback marker (eight 03 bytes), so that a server able to speak them
  // sees that this SSL 2.0 answer was forced on the connection.
  uint8_t offered[2];
  ClientVersion(c->protocolVersions, offered);
  const int32_t padding = offered[0] >= 3 ? CL_RSA_PADDING_SSLV23 : CL_RSA_PADDING_PKCS1;
  uint8_t encrypted[SP_MAX_KEY_BYTES];
  int32_t got = -1;
  if (fw_Failed(key->SetPadding(padding)) ||
      fw_Failed(key->Encrypt(master.bytes, encrypted, masterLength, &got)) || got <= 0 || got > k)
    return SP_HS_FAILED;
  // The block is as long as the modulus, leading zeros included.
  if (got < k) {
    std::memmove(encrypted + (k - got), encrypted, size_t(got));
    std::memset(encrypted, 0, size_t(k - got));
  }
  const int32_t keyArgLength = int32_t(suite->ivLength);
  uint8_t keyArg[8];
  if (keyArgLength > 0 && sp_RandomBytes(keyArg, keyArgLength) != keyArgLength) return SP_HS_FAILED;
  if (!sp_AssignBytes(master.bytes, uint32_t(masterLength), &c->masterSecret)) return SP_HS_FAILED;
  if (!InstallKeys(keyArg, keyArgLength)) return SP_HS_FAILED;

  sp_PutBe16(head + 4, 0);  // CLEAR-KEY-LENGTH
  sp_PutBe16(head + 6, uint32_t(k));
  sp_PutBe16(head + 8, uint32_t(keyArgLength));
  const int32_t start = out->Size();
  if (!out->Append(head, 0, sizeof head) || !out->Append(encrypted, 0, k) ||
      (keyArgLength > 0 && !out->Append(keyArg, 0, keyArgLength))) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  const int32_t status = Done(this, SP_HS_WAIT_PEER, out, start, 0, length);
  if (status != SP_HS_FAILED) {
    // Every record after this one is encrypted, both ways.
    c->readActive = 1;
    c->writeActive = 1;
  }
  return status;
}

spMessage* spSsl2ClientMasterKey::CreateNext() { return new (std::nothrow) spSsl2ServerVerify(Holder()); }

// ---------------------------------------------------------- SERVER-VERIFY

int32_t spSsl2ServerVerify::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  constexpr int32_t kLength = 1 + int32_t(SP_SSL2_CHALLENGE_LENGTH);
  if (!c || !in || inLength < kLength || in[0] != SP_SSL2_MT_SERVER_VERIFY) return SP_HS_FAILED;
  if (c->challenge.length != SP_SSL2_CHALLENGE_LENGTH ||
      !sp_MacEqual(in + 1, c->challenge.data, int32_t(SP_SSL2_CHALLENGE_LENGTH)))
    return SP_HS_FAILED;
  return Done(this, SP_HS_CLIENT_TURN, nullptr, 0, kLength, length);
}

spMessage* spSsl2ServerVerify::CreateNext() { return new (std::nothrow) spSsl2ClientFinished(Holder()); }

// -------------------------------------------------------- CLIENT-FINISHED

int32_t spSsl2ClientFinished::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c || !c->connectionId.data || c->connectionId.length == 0) return SP_HS_FAILED;
  const uint8_t code = SP_SSL2_MT_CLIENT_FINISHED;
  const int32_t n = int32_t(c->connectionId.length);
  const int32_t start = out->Size();
  if (!out->Append(&code, 0, 1) || !out->Append(c->connectionId.data, 0, n)) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  return Done(this, SP_HS_WAIT_PEER, out, start, 0, length);
}

spMessage* spSsl2ClientFinished::CreateNext() { return new (std::nothrow) spSsl2ServerFinished(Holder()); }

// -------------------------------------------------------- SERVER-FINISHED

int32_t spSsl2ServerFinished::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c || !in || inLength < 1 || in[0] != SP_SSL2_MT_SERVER_FINISHED) return SP_HS_FAILED;
  sp_AssignBytes(in + 1, uint32_t(inLength - 1), &c->sessionId);
  return Done(this, SP_HS_COMPLETE, nullptr, 0, inLength, length);
}

spMessage* spSsl2ServerFinished::CreateNext() { return new (std::nothrow) spSsl2ClientHello(Holder()); }

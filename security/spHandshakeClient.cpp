// The SSL 3.0 / TLS 1.0 client's second flight and the end of the
// handshake: the answer to a certificate request, ClientKeyExchange with
// the key derivation and the pending ciphers, ChangeCipherSpec both ways
// and Finished both ways (see spHandshakeStates.h). UI thread.
#include <cstring>
#include <new>

#include "crypto/clCipher.h"
#include "crypto/clDh.h"
#include "crypto/clHash.h"
#include "crypto/clRsa.h"
#include "framework/ids/clClassIds.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spHandshakeStates.h"
#include "security/spHandshakeWire.h"
#include "security/spKeyDerivation.h"
#include "security/spVersionHandler.h"

namespace {

// Works as a chain of states sharing one handshake context: a Process call builds or checks one
// message, then sp_HandOver passes the handshake on, with CreateNext supplying the successor. The
// chain runs from an optional certificate answer through the key exchange to the client's
// ChangeCipherSpec and Finished, then the server's two, and ends with a fresh ClientHello state.
// The key exchange is the pivot: it stores the master secret, MAC secrets and ciphers in the
// context, and the later states switch the ciphers on and prove knowledge of the master secret.
// Sending steps append to `out` first and cut it back if the handover fails.
constexpr int32_t kPreMasterLength = 48;

// Key material that must not outlive the step.
class Secret {
 public:
  // The size is only recorded. The buffer always has SP_MAX_KEY_BYTES + 1 bytes, so writers must
  // stay within that, and an object made with size 0 still has the full room.
  explicit Secret(int32_t size) : m_size(size) {}
  // Wipes the whole buffer, not just the recorded size, because a caller may learn the real length
  // only after writing. As a destructor it also covers the early failure returns.
  ~Secret() { cl_WipeKeyMaterial(m_bytes, sizeof m_bytes); }
  uint8_t* Get() { return m_bytes; }
  int32_t Size() const { return m_size; }

 private:
  uint8_t m_bytes[SP_MAX_KEY_BYTES + 1] = {};
  int32_t m_size;
};

// Null unless the random has exactly the expected length. spClientKeyExchange::Process tests both
// randoms once, which is why the derivation methods can pass these results on unchecked.
const uint8_t* ClientRandom(const spHandshakeContext* c) {
  return c->clientRandom.length == SP_RANDOM_LENGTH ? c->clientRandom.data : nullptr;
}
const uint8_t* ServerRandom(const spHandshakeContext* c) {
  return c->serverRandom.length == SP_RANDOM_LENGTH ? c->serverRandom.data : nullptr;
}

// A number of a key-agreement object into `out`, which has room for the
// largest number the handshake takes (every number of the object is below
// its prime, which ServerKeyExchange bounded); its length, or -1. A value
// the object made itself has no recorded length to ask for first.
int32_t ReadDhPart(IKeyAgreement* key, int32_t part, uint8_t* out) {
  int32_t length = 0;
  if (!key || fw_Failed(key->GetAttribute(part, out, &length)) || length <= 0 || length > SP_MAX_KEY_BYTES)
    return -1;
  return length;
}

// A cipher of the suite for one direction, keyed and with its IV.
bool MakeCipher(spHandshakeContext* c, const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
                fwRef* cipher) {
  // On failure `cipher` may already hold a created but unkeyed object, so callers must go by the
  // result and not by the reference. An IV length of 0 skips SetIv.
  spCipherSuite* suite = c->cipherSuite;
  const uint32_t id = sp_CipherClassId(c);
  if (!id || !fw_CreateInstance(cipher, id) || !*cipher) return false;
  IBlockCipher* bc = cipher->As<IBlockCipher>();
  if (fw_Failed(suite->ApplyMode(bc)) || suite->SetKey(bc, key, keyLength) < 0) return false;
  return ivLength == 0 || suite->SetIv(bc, iv, ivLength) >= 0;
}

}  // namespace

// -------------------------------------------- answers to a certificate request

int32_t spNoCertificateAlert::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  // Warning (1), no_certificate (41).
  static const uint8_t kAlert[2] = {1, 41};
  if (!out) return SP_HS_FAILED;
  const int32_t start = out->Size();
  if (!out->Append(kAlert, 0, 2)) return SP_HS_FAILED;
  // SEND_MORE, because ClientKeyExchange belongs to the same flight and needs no input from the
  // server first.
  const int32_t status = sp_HandOver(this, SP_HS_SEND_MORE);
  if (status == SP_HS_FAILED) out->TruncateTo(start);
  else if (length) *length = 2;
  return status;
}

// SSL 3.0 declines with an alert and TLS 1.0 with an empty Certificate message, so the kind of
// answer already fixes which key exchange follows.
spMessage* spNoCertificateAlert::CreateNext() { return new (std::nothrow) spSsl3ClientKeyExchange(Holder()); }

int32_t spClientCertificate::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  // Certificate, body of 3 bytes: an empty certificate list.
  static const uint8_t kEmpty[7] = {SP_HT_CERTIFICATE, 0, 0, 3, 0, 0, 0};
  if (!out) return SP_HS_FAILED;
  const int32_t start = out->Size();
  // Bytes 1 to 3 are the message length, 3; the last three are the length of the certificate list,
  // 0.
  if (!out->Append(kEmpty, 0, 7)) return SP_HS_FAILED;
  const int32_t status = sp_HandOver(this, SP_HS_SEND_MORE);
  if (status == SP_HS_FAILED) out->TruncateTo(start);
  else if (length) *length = 7;
  return status;
}

spMessage* spClientCertificate::CreateNext() { return new (std::nothrow) spTls1ClientKeyExchange(Holder()); }

// ----------------------------------------------------- ClientKeyExchange

int32_t spClientKeyExchange::WriteBody(spByteBuffer* body, spByteBuffer* preMaster) {
  // Fills `body` with what goes on the wire and `preMaster` with the raw secret for the
  // derivation. WAIT_PEER only means success here: Process tests for FAILED and later replaces the
  // status with its own.
  spHandshakeContext* c = Context();
  const uint32_t exchange = c->cipherSuite->keyExchangeBit;
  if (exchange == SP_ALG_RSA) {
    IPublicKey* key = c->serverKey.As<IPublicKey>();
    const int32_t k = sp_RsaModulusBytes(key);
    // PKCS #1 type 2 needs 11 bytes around the 48.
    if (k < kPreMasterLength + 11) return SP_HS_FAILED;
    Secret pm(kPreMasterLength);
    // Two version bytes and 46 random ones make up the 48. A short count from the random source
    // fails the handshake, since the rest of the buffer would otherwise stay zero and be
    // predictable.
    if (!WriteClientVersion(pm.Get()) || sp_RandomBytes(pm.Get() + 2, 46) != 46) return SP_HS_FAILED;
    uint8_t encrypted[SP_MAX_KEY_BYTES];
    int32_t got = -1;
    if (fw_Failed(key->SetPadding(CL_RSA_PADDING_PKCS1)) ||
        fw_Failed(key->Encrypt(pm.Get(), encrypted, kPreMasterLength, &got)) || got <= 0 || got > k)
      return SP_HS_FAILED;
    // The block is as long as the modulus, leading zeros included.
    if (got < k) {
      // With k = 128 and got = 127, the block moves up by one byte and byte 0 becomes zero. The
      // ranges overlap, hence memmove.
      std::memmove(encrypted + (k - got), encrypted, size_t(got));
      std::memset(encrypted, 0, size_t(k - got));
    }
    uint8_t prefix[2];
    sp_PutBe16(prefix, uint32_t(k));
    // With the prefix, a 128-byte block goes out as 00 80 and the block, 130 bytes in all; without
    // it the block stands alone.
    if ((HasLengthPrefix() && !body->Append(prefix, 0, 2)) || !body->Append(encrypted, 0, k) ||
        !preMaster->Append(pm.Get(), 0, kPreMasterLength))
      return SP_HS_FAILED;
    return SP_HS_WAIT_PEER;
  }
  if (exchange == SP_ALG_DH) {
    IKeyAgreement* server = c->serverDhKey.As<IKeyAgreement>();
    // These four numbers are public values that travel in the clear, so plain arrays do; the
    // shared secret below goes into a Secret.
    uint8_t p[SP_MAX_KEY_BYTES + 1], g[SP_MAX_KEY_BYTES + 1], ys[SP_MAX_KEY_BYTES + 1], mine[SP_MAX_KEY_BYTES + 1];
    const int32_t pLength = ReadDhPart(server, CL_DH_P, p);
    const int32_t gLength = ReadDhPart(server, CL_DH_G, g);
    const int32_t ysLength = ReadDhPart(server, CL_DH_PUBLIC, ys);
    if (pLength <= 0 || gLength <= 0 || ysLength <= 0) return SP_HS_FAILED;
    // A fresh key pair for every handshake.
    fwRef own;
    if (!fw_CreateInstance(&own, CL_CLSID_DIFFIE_HELLMAN) || !own) return SP_HS_FAILED;
    IKeyAgreement* dh = own.As<IKeyAgreement>();
    // The server's group has to be set before GenerateKey, as both sides must compute with the
    // same p and g to reach the same secret.
    if (fw_Failed(dh->SetAttribute(CL_DH_P, p, pLength)) || fw_Failed(dh->SetAttribute(CL_DH_G, g, gLength)) ||
        fw_Failed(dh->GenerateKey()))
      return SP_HS_FAILED;
    const int32_t mineLength = ReadDhPart(dh, CL_DH_PUBLIC, mine);
    if (mineLength <= 0) return SP_HS_FAILED;
    Secret z(0);
    int32_t zLength = -1;
    // Combines the server's public value with the private half of the fresh key. The premaster
    // secret is then zLength bytes long, not the fixed 48 of the RSA case.
    if (fw_Failed(dh->ComputeSecret(ys, ysLength, z.Get(), &zLength)) || zLength <= 0 ||
        zLength > SP_MAX_KEY_BYTES)
      return SP_HS_FAILED;
    uint8_t prefix[2];
    sp_PutBe16(prefix, uint32_t(mineLength));
    if (!body->Append(prefix, 0, 2) || !body->Append(mine, 0, mineLength) ||
        !preMaster->Append(z.Get(), 0, zLength))
      return SP_HS_FAILED;
    return SP_HS_WAIT_PEER;
  }
  return SP_HS_FAILED;
}

int32_t spClientKeyExchange::InstallKeys() {
  // Cuts one derived block into MAC secrets, keys and IVs, builds both ciphers from them and puts
  // the result into the context. It needs the master secret there already, because DeriveKeyBlock
  // reads it.
  spHandshakeContext* c = Context();
  spCipherSuite* suite = c->cipherSuite;
  const int32_t mac = suite->MacLength();
  const int32_t km = int32_t(suite->keyMaterialLength);
  const int32_t iv = int32_t(suite->ivLength);
  // With a 16-byte MAC, 16-byte keys and 8-byte IVs the total is 80: MAC secrets at 0 and 16, keys
  // at 32 and 48, IVs at 64 and 72, the client's first in each pair.
  const int32_t total = 2 * (mac + km + iv);
  // Suites without a MAC or without key material are refused. The limit of 16 on the IV matches
  // the size of the export IV buffers below.
  if (mac <= 0 || km <= 0 || total > int32_t(SP_SSL3_MAX_KEY_BLOCK) || iv > 16) return SP_HS_FAILED;
  Secret block(total);
  if (!DeriveKeyBlock(block.Get(), uint32_t(total))) return SP_HS_FAILED;
  const uint8_t* clientMac = block.Get();
  const uint8_t* serverMac = clientMac + mac;
  const uint8_t* clientKey = serverMac + mac;
  const uint8_t* serverKey = clientKey + km;
  const uint8_t* clientIv = serverKey + km;
  const uint8_t* serverIv = clientIv + iv;

  fwRef hash;
  const uint32_t macClass = sp_MacClassId(c);
  if (!macClass || !fw_CreateInstance(&hash, macClass) || !hash) return SP_HS_FAILED;

  const bool exportSuite = suite->IsExport() != 0;
  // These live outside the export branch because writeKey and readKey may point into them until
  // the ciphers have been made.
  Secret finalClient(SP_EXPORT_KEY_LENGTH), finalServer(SP_EXPORT_KEY_LENGTH);
  uint8_t ivClient[16] = {}, ivServer[16] = {};
  const uint8_t* writeKey = clientKey;
  const uint8_t* readKey = serverKey;
  int32_t keyLength = km;
  if (exportSuite) {
    // For an export suite the key bytes of the block are only input to a second derivation, whose
    // output is the real cipher key. The MAC secrets are still taken from the block as they are.
    if (!ExportClientWriteKey(clientKey, uint32_t(km), finalClient.Get()) ||
        !ExportServerWriteKey(serverKey, uint32_t(km), finalServer.Get()))
      return SP_HS_FAILED;
    writeKey = finalClient.Get();
    readKey = finalServer.Get();
    keyLength = int32_t(SP_EXPORT_KEY_LENGTH);
    if (iv > 0) {
      // The client's IV must come first: the TLS version derives both IVs in that call, and the
      // server's call only copies its half.
      if (!ExportClientIv(ivClient) || !ExportServerIv(ivServer)) return SP_HS_FAILED;
      clientIv = ivClient;
      serverIv = ivServer;
    }
  }
  fwRef writer, reader;
  // The client's key encrypts what is sent and the server's key decrypts what arrives.
  if (!MakeCipher(c, writeKey, keyLength, clientIv, iv, &writer) ||
      !MakeCipher(c, readKey, keyLength, serverIv, iv, &reader))
    return SP_HS_FAILED;

  // The context is touched only once the hash and both ciphers exist, so a failure before this
  // point leaves its old ones in place. The new ciphers are merely pending: ChangeCipherSpec sets
  // the flags that activate them, one direction at a time.
  sp_AssignMacHash(c, hash.Get());
  if (!sp_AssignBytes(clientMac, uint32_t(mac), &c->clientMacSecret) ||
      !sp_AssignBytes(serverMac, uint32_t(mac), &c->serverMacSecret))
    return SP_HS_FAILED;
  sp_AssignBytes(clientIv, uint32_t(iv), &c->clientIv);
  sp_AssignBytes(serverIv, uint32_t(iv), &c->serverIv);
  sp_AssignWriteCipher(c, writer.Get());
  sp_AssignReadCipher(c, reader.Get());
  return SP_HS_SEND_MORE;
}

int32_t spClientKeyExchange::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c || !c->cipherSuite || !ClientRandom(c) || !ServerRandom(c)) return SP_HS_FAILED;
  spByteBuffer body, preMaster;
  int32_t status = WriteBody(&body, &preMaster);
  if (status == SP_HS_FAILED) {
    preMaster.Clear();
    return status;
  }
  // The master secret has to be stored before InstallKeys expands it. Both run before anything is
  // appended, so a failed derivation leaves `out` untouched.
  const int derived = DeriveMasterSecret(preMaster.Begin(), uint32_t(preMaster.Size()));
  preMaster.Clear();
  if (!derived || InstallKeys() != SP_HS_SEND_MORE) return SP_HS_FAILED;

  uint8_t head[4] = {SP_HT_CLIENT_KEY_EXCHANGE};
  sp_PutBe24(head + 1, uint32_t(body.Size()));
  const int32_t start = out->Size();
  if (!out->Append(head, 0, 4) || !out->Append(body.Begin(), 0, body.Size())) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  const int32_t written = 4 + body.Size();
  // From here on only locals are used, so the code does not depend on this state still being the
  // current one.
  status = sp_HandOver(this, SP_HS_SEND_MORE);
  if (status == SP_HS_FAILED) out->TruncateTo(start);
  else if (length) *length = written;
  return status;
}

spMessage* spClientKeyExchange::CreateNext() { return new (std::nothrow) spChangeCipherSpec(Holder(), m_tls, true); }

// SSL 3.0 derivation.
int spSsl3ClientKeyExchange::WriteClientVersion(uint8_t* out2) {
  out2[0] = 3;
  out2[1] = 0;
  return 1;
}
int spSsl3ClientKeyExchange::DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) {
  spHandshakeContext* c = Context();
  Secret master(SP_MASTER_SECRET_LENGTH);
  // The context receives the master secret only if the derivation succeeded; the local copy is
  // wiped on return.
  return sp_Ssl3MasterSecret(preMaster, length, ClientRandom(c), ServerRandom(c), master.Get()) &&
         sp_AssignBytes(master.Get(), SP_MASTER_SECRET_LENGTH, &c->masterSecret);
}
int spSsl3ClientKeyExchange::DeriveKeyBlock(uint8_t* out, uint32_t length) {
  spHandshakeContext* c = Context();
  return sp_Ssl3KeyBlock(c->masterSecret.data, c->masterSecret.length, ClientRandom(c), ServerRandom(c), out,
                         length);
}
int spSsl3ClientKeyExchange::ExportClientWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) {
  return sp_Ssl3ExportMd5(key, length, ClientRandom(Context()), ServerRandom(Context()), out16);
}
int spSsl3ClientKeyExchange::ExportServerWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) {
  // The randoms are swapped compared with the client's key, which keeps the two directions apart
  // even for equal input.
  return sp_Ssl3ExportMd5(key, length, ServerRandom(Context()), ClientRandom(Context()), out16);
}
int spSsl3ClientKeyExchange::ExportClientIv(uint8_t* out16) {
  // No key goes in, so the export IV depends on the two randoms alone.
  return sp_Ssl3ExportMd5(nullptr, 0, ClientRandom(Context()), ServerRandom(Context()), out16);
}
int spSsl3ClientKeyExchange::ExportServerIv(uint8_t* out16) {
  return sp_Ssl3ExportMd5(nullptr, 0, ServerRandom(Context()), ClientRandom(Context()), out16);
}

// TLS 1.0 derivation.
spTls1ClientKeyExchange::~spTls1ClientKeyExchange() { cl_WipeKeyMaterial(m_ivBlock, sizeof m_ivBlock); }
int spTls1ClientKeyExchange::WriteClientVersion(uint8_t* out2) {
  out2[0] = 3;
  out2[1] = 1;
  return 1;
}
int spTls1ClientKeyExchange::DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) {
  spHandshakeContext* c = Context();
  Secret master(SP_MASTER_SECRET_LENGTH);
  return sp_TlsMasterSecret(preMaster, length, ClientRandom(c), ServerRandom(c), master.Get()) &&
         sp_AssignBytes(master.Get(), SP_MASTER_SECRET_LENGTH, &c->masterSecret);
}
int spTls1ClientKeyExchange::DeriveKeyBlock(uint8_t* out, uint32_t length) {
  spHandshakeContext* c = Context();
  return sp_TlsKeyBlock(c->masterSecret.data, c->masterSecret.length, ClientRandom(c), ServerRandom(c), out,
                        length);
}
int spTls1ClientKeyExchange::ExportClientWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) {
  return sp_TlsExportKey(key, length, ClientRandom(Context()), ServerRandom(Context()), out16,
                         SP_EXPORT_KEY_LENGTH, SP_TLS_EXPORT_CLIENT_KEY);
}
// Unlike SSL 3.0, the randoms keep their order and the label tells the two directions apart.
int spTls1ClientKeyExchange::ExportServerWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) {
  return sp_TlsExportKey(key, length, ClientRandom(Context()), ServerRandom(Context()), out16,
                         SP_EXPORT_KEY_LENGTH, SP_TLS_EXPORT_SERVER_KEY);
}
int spTls1ClientKeyExchange::ExportClientIv(uint8_t* out16) {
  // One derivation yields both IVs: bytes 0 to 7 are the client's, bytes 8 to 15 the server's. The
  // block is kept in the member for ExportServerIv.
  if (!sp_TlsExportKey(nullptr, 0, ClientRandom(Context()), ServerRandom(Context()), m_ivBlock, sizeof m_ivBlock,
                       SP_TLS_EXPORT_IV_BLOCK))
    return 0;
  // The caller's buffer has 16 bytes and the IV fills 8, so the rest is zeroed.
  std::memset(out16, 0, 16);
  std::memcpy(out16, m_ivBlock, 8);
  return 1;
}
int spTls1ClientKeyExchange::ExportServerIv(uint8_t* out16) {
  std::memset(out16, 0, 16);
  // Valid only after a successful ExportClientIv on the same object, as nothing is derived here.
  std::memcpy(out16, m_ivBlock + 8, 8);
  return 1;
}

// ------------------------------------------------------ ChangeCipherSpec

int32_t spChangeCipherSpec::Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  if (m_ownSide) {
    static const uint8_t kChange = 1;
    if (!out) return SP_HS_FAILED;
    const int32_t start = out->Size();
    if (!out->Append(&kChange, 0, 1)) return SP_HS_FAILED;
    // Only the flag changes; the cipher itself was installed by the key exchange. It is set before
    // the handover, so the Finished state that follows finds it on, and is taken back if the
    // handover fails.
    c->writeActive = 1;
    const int32_t status = sp_HandOver(this, SP_HS_SEND_MORE);
    if (status == SP_HS_FAILED) {
      c->writeActive = 0;
      out->TruncateTo(start);
    } else if (length) {
      *length = 1;
    }
    return status;
  }
  // The record holds the one byte and nothing else.
  if (!in || inLength != 1 || in[0] != 1) return SP_HS_FAILED;
  // Without a pending read cipher there is nothing to switch to, so the message is refused and the
  // read side is never marked active without one.
  if (!c->ReadCipher()) return SP_HS_FAILED;
  c->readActive = 1;
  const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
  if (status == SP_HS_FAILED) c->readActive = 0;
  else if (length) *length = 1;
  return status;
}

spMessage* spChangeCipherSpec::CreateNext() {
  // The side is passed on, so each ChangeCipherSpec is followed by the Finished of the same
  // sender.
  if (m_tls) return new (std::nothrow) spTls1Finished(Holder(), m_ownSide);
  return new (std::nothrow) spSsl3Finished(Holder(), m_ownSide);
}

// -------------------------------------------------------------- Finished

int32_t spFinished::Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  const int32_t n = VerifyDataLength();
  // The body length takes 3 bytes (SSL 3.0, TLS 1.0) or 2 (WTLS).
  const int32_t width = LengthFieldWidth();
  const int32_t headLength = 1 + width;
  uint8_t data[SP_SSL3_VERIFY_LENGTH];
  // The buffer is sized for the SSL 3.0 form, so a larger length from a subclass is refused before
  // anything is written into it.
  if (n <= 0 || n > int32_t(sizeof data) || (width != 2 && width != 3)) return SP_HS_FAILED;
  if (m_ownSide) {
    if (!out || !ComputeVerifyData(true, data)) return SP_HS_FAILED;
    // With n = 12 and a 3-byte length the header is the type followed by 00 00 0C, and the message
    // takes 16 bytes. With a 2-byte length the last byte of `head` stays unused.
    uint8_t head[4] = {SP_HT_FINISHED};
    if (width == 3) sp_PutBe24(head + 1, uint32_t(n));
    else sp_PutBe16(head + 1, uint32_t(n));
    const int32_t start = out->Size();
    if (!out->Append(head, 0, headLength) || !out->Append(data, 0, n)) {
      out->TruncateTo(start);
      return SP_HS_FAILED;
    }
    // The client's flight ends here; the next step needs the server's ChangeCipherSpec.
    const int32_t status = sp_HandOver(this, SP_HS_WAIT_PEER);
    if (status == SP_HS_FAILED) out->TruncateTo(start);
    else if (length) *length = headLength + n;
    return status;
  }
  int32_t body = 0;
  const int32_t head = width == 3 ? sp_ReadHandshakeHeader(in, inLength, SP_HT_FINISHED, &body)
                                  : sp_ReadWtlsHandshakeHeader(in, inLength, SP_HT_FINISHED, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  // An incomplete message is no error: there is no handover, so this state stays current until the
  // rest arrives.
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  // The length is compared first, so the comparison cannot run past the message body. The expected
  // value comes from the transcript hashes, which must by now include the client's own Finished
  // but not yet this message.
  if (body != n || !ComputeVerifyData(false, data) || !sp_MacEqual(data, in + headLength, n)) return SP_HS_FAILED;
  const int32_t status = sp_HandOver(this, SP_HS_COMPLETE);
  if (status != SP_HS_FAILED && length) *length = headLength + body;
  return status;
}

spMessage* spFinished::CreateNext() {
  // After the client's Finished comes the server's ChangeCipherSpec, whose successor is a Finished
  // with m_ownSide false. After that one the handshake is complete, and the new ClientHello state
  // stands ready for another.
  if (m_ownSide) return new (std::nothrow) spChangeCipherSpec(Holder(), m_tls, false);
  return new (std::nothrow) spClientHello(Holder(), m_tls);
}

int spSsl3Finished::ComputeVerifyData(bool own, uint8_t* out) {
  spHandshakeContext* c = Context();
  // The sender value makes the two sides' hashes differ, so a Finished echoed back to its sender
  // does not verify.
  return sp_Ssl3FinishedHash(c->HandshakeMd5(), c->HandshakeSha1(), c->masterSecret.data, c->masterSecret.length,
                             own ? SP_SSL3_SENDER_CLIENT : SP_SSL3_SENDER_SERVER, out);
}

int spTls1Finished::ComputeVerifyData(bool own, uint8_t* out) {
  spHandshakeContext* c = Context();
  // Here the label plays the part of the SSL 3.0 sender value, over the same two transcript hashes
  // and master secret.
  return sp_TlsFinishedData(c->HandshakeMd5(), c->HandshakeSha1(), c->masterSecret.data, c->masterSecret.length,
                            own ? SP_TLS_CLIENT_FINISHED : SP_TLS_SERVER_FINISHED, out);
}

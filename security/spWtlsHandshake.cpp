// The WTLS client handshake and key derivation (see spWtlsHandshake.h). UI
// thread.
#include "security/spWtlsHandshake.h"

#include <cstring>
#include <new>

#include "crypto/clCertStore.h"
#include "crypto/clCertificate.h"
#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "crypto/clRsa.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/clClassIds.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeWire.h"
#include "security/spKeyDerivation.h"
#include "security/spVersionHandler.h"

// The label is what tells the two directions apart. DeriveDirection uses the client label for the
// keys this side writes with and the server label for those it reads with. At equal sequence
// numbers the seeds are identical, so swapping or sharing a label would give wrong or equal keys.
const char SP_WTLS_CLIENT_EXPANSION[] = "client expansion";
const char SP_WTLS_SERVER_EXPANSION[] = "server expansion";

namespace {

constexpr uint8_t kVersion = 1;
constexpr uint8_t kSequenceModeExplicit = 2;
// Message type byte plus a 2-byte big-endian body length. Reading states add it to the body length
// when they report what they consumed.
constexpr int32_t kHeader = 3;
// Both expansion labels are exactly 16 characters long, so they just fit; sp_WtlsPrf refuses a
// longer label.
constexpr uint32_t kLabelMax = 16;
constexpr char kMasterSecret[] = "master secret";
// The order matters: these suites are offered in this sequence, and the ServerHello names its
// choice by position alone.
constexpr uint8_t kClientKeySuites[] = {SP_WTLS_KEX_RSA_ANON, SP_WTLS_KEX_RSA_ANON_512, SP_WTLS_KEX_RSA_ANON_768,
                                        SP_WTLS_KEX_RSA_ANON_1024};
// Bulk cipher codes a server may name (RC5 and its variants to triple DES
// and IDEA); which of them are known is the suite table's.
constexpr uint8_t kFirstBulk = 3;
constexpr uint8_t kLastBulk = 9;

// Bytes of one step that must not outlive it.
template <size_t N>
struct Wiped {
  // The destructor clears the bytes on every way out of the scope, so the early returns in the
  // derivation code need no cleanup of their own. What has to survive must be copied out first.
  uint8_t bytes[N] = {};
  ~Wiped() { cl_WipeKeyMaterial(bytes, N); }
};

// Gives null unless the stored random has exactly the expected length. The derivation functions
// copy a fixed number of bytes and refuse null, so a missing or short random ends in a failure and
// not in a read past its end.
const uint8_t* ClientRandom(const spHandshakeContext* c) {
  return c->clientRandom.length == SP_WTLS_RANDOM_LENGTH ? c->clientRandom.data : nullptr;
}
const uint8_t* ServerRandom(const spHandshakeContext* c) {
  return c->serverRandom.length == SP_WTLS_RANDOM_LENGTH ? c->serverRandom.data : nullptr;
}

// The hand-over of a read state that consumed `consumed` bytes.
int32_t ReadDone(spMessage* state, int32_t status, int32_t consumed, int32_t* length) {
  // The consumed count is reported only when the hand-over succeeds. The states set it to 0 on
  // entry, so a failure reports nothing consumed.
  const int32_t answer = sp_HandOver(state, status);
  if (answer != SP_HS_FAILED && length) *length = consumed;
  return answer;
}

// The hand-over of a write state whose message was appended to `out` since
// `start`; what it wrote is taken back when the successor cannot be made.
int32_t WriteDone(spMessage* state, int32_t status, spByteBuffer* out, int32_t start, int32_t* length) {
  // Measured before the hand-over, from the buffer itself. If `out` held 40 bytes and the message
  // added 10, success reports 10, while failure cuts back to 40 and leaves earlier messages in
  // place.
  const int32_t written = out->Size() - start;
  const int32_t answer = sp_HandOver(state, status);
  if (answer == SP_HS_FAILED) out->TruncateTo(start);
  else if (length) *length = written;
  return answer;
}

// A number of a key as its minimal bytes into `out` (room for
// SP_MAX_KEY_BYTES + 1); its length, or -1.
int32_t ReadKeyPart(IPublicKey* key, int32_t part, uint8_t* out) {
  // The first call, without a buffer, asks for the length, so that it can be checked against the
  // room in `out` before any byte is copied. The length is checked again after the second call
  // because that call sets it anew.
  int32_t length = 0;
  if (!key || fw_Failed(key->GetAttribute(part, nullptr, &length)) || length <= 0 || length > SP_MAX_KEY_BYTES + 1)
    return -1;
  if (fw_Failed(key->GetAttribute(part, out, &length)) || length <= 0 || length > SP_MAX_KEY_BYTES + 1) return -1;
  // Leading zeros are dropped by moving the rest to the front: 00 01 00 01 has a minimal length of
  // 3 and becomes 01 00 01. The one spare byte in the buffer leaves room for such a zero before a
  // number of full size. A number that is all zeros is refused.
  const int32_t minimal = sp_MinimalLength(out, length);
  if (minimal <= 0 || minimal > SP_MAX_KEY_BYTES) return -1;
  if (minimal < length) std::memmove(out, out + (length - minimal), size_t(minimal));
  return minimal;
}

// The RSA key of the server's first certificate: X.509 attributes 21 and
// 20, WTLS attributes 32 and 31, as parts 0 and 1.
bool KeyOfCertificate(const spCertificateEntry* e, fwRef* key) {
  // Builds a fresh RSA key and copies modulus and exponent into it from whichever certificate
  // class fits the entry. `key` may already hold an incomplete object when the answer is false, so
  // it may be used only after true. A kind other than X.509 or WTLS yields no key.
  if (!e || !e->data || e->length <= 0) return false;
  if (!fw_CreateInstance(key, CL_CLSID_RSA) || !*key) return false;
  IPublicKey* rsa = key->As<IPublicKey>();
  fwRef cert;
  if (e->kind == SP_CERT_X509) {
    if (!fw_CreateInstance(&cert, CL_CLSID_CERTIFICATE) || !cert) return false;
    ICertificate* x509 = cert.As<ICertificate>();
    return !fw_Failed(x509->Load(e->data, e->length)) && sp_CopyKeyPart(x509, CL_CERT_RSA_MODULUS, rsa, CL_RSA_N) &&
           sp_CopyKeyPart(x509, CL_CERT_RSA_EXPONENT, rsa, CL_RSA_E);
  }
  if (e->kind == SP_CERT_WTLS) {
    if (!fw_CreateInstance(&cert, CL_CLSID_WTLS_CERTIFICATE) || !cert) return false;
    IWtlsCertificate* wtls = cert.As<IWtlsCertificate>();
    return !fw_Failed(wtls->Load(e->data, e->length)) && sp_CopyKeyPart(wtls, CL_WTLS_ATTR_MODULUS, rsa, CL_RSA_N) &&
           sp_CopyKeyPart(wtls, CL_WTLS_ATTR_EXPONENT, rsa, CL_RSA_E);
  }
  return false;
}

}  // namespace

// Writes the offered key exchanges and records the same entries, in the same order, in the
// context, where the ServerHello state looks up the server's choice. The old list is cleared first
// so that positions start at 0 again. The entries go to a buffer of their own because their total
// length precedes them on the wire.
int sp_WtlsWriteClientKeyIds(spHandshakeContext* c, spByteBuffer* out) {
  if (!c || !out) return 0;
  c->ClearKeyExchangeIds();
  spByteBuffer entries;
  if (c->availableAlgorithms & SP_ALG_RSA) {
    static const uint8_t kZeros[4] = {};
    for (uint8_t suite : kClientKeySuites) {
      // Each entry takes 8 bytes: suite, parameter index, identifier type, value length and the
      // four value bytes. Four entries make 32 bytes, so the list is headed by 00 20.
      auto* id = new (std::nothrow) spWtlsKeyExchangeId();
      if (!id) return 0;
      id->suite = suite;
      id->identifier.type = SP_WTLS_ID_BINARY;
      // Until AddTail succeeds the entry belongs to this function and is deleted here on failure.
      // Afterwards the list holds it, which is why a failing Write below must not delete it.
      if (!sp_AssignBytes(kZeros, sizeof kZeros, &id->identifier.value) || !c->keyExchangeIds.AddTail(id)) {
        delete id;
        return 0;
      }
      if (!id->Write(&entries)) return 0;
    }
  }
  uint8_t head[2];
  sp_PutBe16(head, uint32_t(entries.Size()));
  // The size is checked before anything reaches `out`, since a longer list would not fit the
  // 2-byte length. Without RSA the list is empty and only 00 00 is written.
  return entries.Size() <= 0xFFFF && out->Append(head, 0, 2) &&
                 (entries.Size() == 0 || out->Append(entries.Begin(), 0, entries.Size()))
             ? 1
             : 0;
}

// Writes one key-hash identifier for each certificate in the trusted store, behind a 2-byte total
// length; an empty store gives 00 00. One entry that cannot be read or written fails the whole
// list, and since entries are gathered apart, `out` is then still untouched.
int sp_WtlsWriteTrustedKeyIds(spByteBuffer* out) {
  if (!out) return 0;
  fwRef handle;
  if (!fw_CreateInstance(&handle, CL_CLSID_TRUSTED_CA_STORE) || !handle) return 0;
  ICertStoreBase* store = handle.As<ICertStoreBase>();
  int32_t count = 0;
  if (fw_Failed(store->GetCount(&count)) || count < 0) return 0;
  spByteBuffer entries;
  for (int32_t i = 0; i < count; ++i) {
    spWtlsKeyExchangeId entry;
    entry.suite = SP_WTLS_KEX_RSA_ANON;
    entry.identifier.type = SP_WTLS_ID_KEY_HASH;
    uint32_t got = 0;
    // The hash has no length byte on the wire, so an attribute of any other size would shift
    // everything behind it; it has to match exactly.
    if (fw_Failed(store->GetAttributeAt(i, CL_STORE_ATTR_KEY_ID, entry.identifier.keyHash,
                                        SP_WTLS_KEY_HASH_LENGTH, &got)) ||
        got != SP_WTLS_KEY_HASH_LENGTH || !entry.Write(&entries))
      return 0;
  }
  uint8_t head[2];
  sp_PutBe16(head, uint32_t(entries.Size()));
  return entries.Size() <= 0xFFFF && out->Append(head, 0, 2) &&
                 (entries.Size() == 0 || out->Append(entries.Begin(), 0, entries.Size()))
             ? 1
             : 0;
}

namespace {

// One direction's keys from its key block at `sequence`: the MAC secret,
// a cipher keyed with the key and its IV, installed together.
int DeriveDirection(spHandshakeContext* c, bool client, uint16_t sequence) {
  // Makes one key block and cuts it in the fixed order MAC secret, key, IV. For a suite with sizes
  // 20, 16 and 8 the block is 44 bytes, the key starts at offset 20 and the IV at 36. The sum is
  // checked against the size of the stack block before anything is derived.
  spCipherSuite* suite = c ? c->cipherSuite : nullptr;
  if (!suite || !c->masterSecret.data) return 0;
  const uint32_t mac = uint32_t(suite->MacLength());
  const uint32_t km = suite->keyMaterialLength;
  const uint32_t iv = suite->ivLength;
  const uint32_t total = mac + km + iv;
  const uint32_t hashClass = sp_MacClassId(c);
  if (!hashClass || total == 0 || total > SP_WTLS_MAX_KEY_BLOCK) return 0;
  Wiped<SP_WTLS_MAX_KEY_BLOCK> block;
  if (!sp_WtlsKeyBlock(hashClass, sequence, c->masterSecret.data, c->masterSecret.length,
                       client ? SP_WTLS_CLIENT_EXPANSION : SP_WTLS_SERVER_EXPANSION, ClientRandom(c),
                       ServerRandom(c), block.bytes, total))
    return 0;
  const uint8_t* macSecret = block.bytes;
  const uint8_t* key = macSecret + mac;
  const uint8_t* ivBytes = key + km;
  fwRef cipher;
  // The new cipher is created, given its mode, key and IV before any context field is changed. A
  // failure up to this point therefore leaves the direction's previous MAC secret, IV and cipher
  // in force.
  if (km > 0) {
    const uint32_t cipherClass = sp_CipherClassId(c);
    if (!cipherClass || !fw_CreateInstance(&cipher, cipherClass) || !cipher) return 0;
    IBlockCipher* bc = cipher.As<IBlockCipher>();
    if (fw_Failed(suite->ApplyMode(bc)) || suite->SetKey(bc, key, int32_t(km)) < 0) return 0;
    if (iv > 0 && suite->SetIv(bc, ivBytes, int32_t(iv)) < 0) return 0;
  }
  // `client` means the direction this side writes, so it selects the client fields and the write
  // cipher; otherwise the server fields and the read cipher are set.
  spBytes* macField = client ? &c->clientMacSecret : &c->serverMacSecret;
  spBytes* ivField = client ? &c->clientIv : &c->serverIv;
  if (mac > 0 && !sp_AssignBytes(macSecret, mac, macField)) return 0;
  // A suite without a MAC must not keep the secret of an earlier suite, so the field is emptied.
  if (mac == 0) sp_AssignBytes(nullptr, 0, macField);
  if (km > 0) {
    if (client) sp_AssignWriteCipher(c, cipher.Get());
    else sp_AssignReadCipher(c, cipher.Get());
  }
  // The record layer needs this copy besides the IV set in the cipher: for cipher mode 0 it XORs
  // the copy with the sequence number for each record and sets the copy again afterwards.
  if (iv > 0 && !sp_AssignBytes(ivBytes, iv, ivField)) return 0;
  return 1;
}

// The counter is 8 bytes, big-endian, and only its last two bytes enter the key block seed: bytes
// 01 04 at the end give 260. A null counter counts as 0.
uint16_t Short(const uint8_t* sequence) { return sequence ? uint16_t((sequence[6] << 8) | sequence[7]) : 0; }

}  // namespace

// ------------------------------------------------------------ identifiers

spWtlsIdentifier::~spWtlsIdentifier() {
  sp_AssignBytes(nullptr, 0, &value);
  cl_WipeKeyMaterial(keyHash, sizeof keyHash);
}

// The type byte decides what follows it: nothing, a length byte and value, or a bare hash. A
// failure can leave the type byte or more behind in `out`, so callers pass a scratch buffer and
// discard it on failure.
int spWtlsIdentifier::Write(spByteBuffer* out) const {
  if (!out || !out->Append(&type, 0, 1)) return 0;
  switch (type) {
    case SP_WTLS_ID_NULL:
      return 1;
    case SP_WTLS_ID_BINARY:
    case SP_WTLS_ID_NAME: {
      // The length has a single byte on the wire; without this check a value of 256 bytes would be
      // announced as 0.
      if (value.length > 0xFF) return 0;
      const uint8_t n = uint8_t(value.length);
      return out->Append(&n, 0, 1) && (n == 0 || out->Append(value.data, 0, n)) ? 1 : 0;
    }
    case SP_WTLS_ID_KEY_HASH:
      return out->Append(keyHash, 0, SP_WTLS_KEY_HASH_LENGTH) ? 1 : 0;
    default:
      return 0;
  }
}

int spWtlsKeyExchangeId::Write(spByteBuffer* out) const {
  const uint8_t head[2] = {uint8_t(suite), parameterIndex};
  return out && out->Append(head, 0, 2) && identifier.Write(out) ? 1 : 0;
}

// ------------------------------------------------------------ wire

int32_t sp_ReadWtlsHandshakeHeader(const uint8_t* in, int32_t inLength, uint8_t type, int32_t* bodyLength) {
  *bodyLength = 0;
  // The type is judged as soon as one byte is there, so a wrong message fails at once and does not
  // wait for its rest. A `type` of 0 accepts any message.
  if (!in || inLength < 1) return SP_MSG_PARTIAL;
  if (type && in[0] != type) return SP_MSG_BAD;
  if (inLength < kHeader) return SP_MSG_PARTIAL;
  // With length bytes 00 05 the message needs 3 + 5 = 8 bytes. If only 7 have arrived the answer
  // is partial although the body length is already set, so callers must go by the answer. Bytes
  // beyond the eighth are left for the next message.
  const int32_t body = int32_t(sp_Be16(in + 1));
  *bodyLength = body;
  return int64_t(kHeader) + body > inLength ? SP_MSG_PARTIAL : SP_MSG_WHOLE;
}

// Only the first state is made here; each later one comes from its predecessor's CreateNext. Null
// means an unknown kind or no memory.
spMessage* sp_CreateWtlsState(int32_t kind, spStateHolder* holder) {
  if (kind != SP_STATE_WTLS_CLIENT_HELLO) return nullptr;
  return new (std::nothrow) spWtlsClientHello(holder);
}

// ------------------------------------------------------------ derivation

int sp_WtlsPrf(uint32_t hashClass, const uint8_t* secret, uint32_t secretLength, const char* label,
               const uint8_t* seed, uint32_t seedLength, uint8_t* out, uint32_t length) {
  // Expands a secret with label and seed joined into one string, using a single hash; TLS 1.0 in
  // contrast combines MD5 and SHA-1. The hash class is limited to the four listed here, and a null
  // or empty secret is refused.
  if (hashClass != CL_CLSID_SHA1ALT && hashClass != CL_CLSID_MD5 && hashClass != CL_CLSID_SHA0 &&
      hashClass != CL_CLSID_MD4)
    return 0;
  if (!secret || secretLength == 0 || !label || (seedLength && !seed) || !out || length == 0) return 0;
  const uint32_t labelLength = uint32_t(std::strlen(label));
  // These limits also keep the sum below from overflowing: it is at most 16 + 65535 = 65551.
  if (labelLength > kLabelMax || seedLength > 0xFFFF) return 0;
  const uint32_t total = labelLength + seedLength;
  if (total == 0) return 0;
  uint8_t* joined = static_cast<uint8_t*>(fw_Alloc(total));
  if (!joined) return 0;
  std::memcpy(joined, label, labelLength);
  if (seedLength) std::memcpy(joined + labelLength, seed, seedLength);
  fwRef blocks, chain;
  const int ok = fw_CreateInstance(&blocks, hashClass) && blocks && fw_CreateInstance(&chain, hashClass) && chain &&
                 sp_PHash(blocks.As<IHash>(), chain.As<IHash>(), secret, secretLength, joined, total, out, length);
  cl_WipeKeyMaterial(joined, total);
  fw_Free(joined);
  // A failed expansion may have filled part of the output, so it is cleared and the caller cannot
  // go on with half a key.
  if (!ok) cl_WipeKeyMaterial(out, length);
  return ok ? 1 : 0;
}

int sp_WtlsMasterSecret(uint32_t hashClass, const uint8_t* preMaster, uint32_t preMasterLength,
                        const uint8_t* clientRandom, const uint8_t* serverRandom, uint8_t* out20) {
  if (!clientRandom || !serverRandom) return 0;
  // The client random comes first here, while sp_WtlsKeyBlock puts the server random first. Both
  // ends must build the same bytes, so the two orders must not be made alike.
  uint8_t seed[2 * SP_WTLS_RANDOM_LENGTH];
  std::memcpy(seed, clientRandom, SP_WTLS_RANDOM_LENGTH);
  std::memcpy(seed + SP_WTLS_RANDOM_LENGTH, serverRandom, SP_WTLS_RANDOM_LENGTH);
  return sp_WtlsPrf(hashClass, preMaster, preMasterLength, kMasterSecret, seed, sizeof seed, out20,
                    SP_WTLS_MASTER_SECRET_LENGTH);
}

int sp_WtlsKeyBlock(uint32_t hashClass, uint16_t sequence, const uint8_t* master, uint32_t masterLength,
                    const char* label, const uint8_t* clientRandom, const uint8_t* serverRandom, uint8_t* out,
                    uint32_t length) {
  if (!clientRandom || !serverRandom) return 0;
  // The seed is sequence number, server random, client random. A key refresh changes only the
  // first two bytes, for example to 01 04 at number 260, so both ends reach the same new keys
  // without exchanging a message.
  uint8_t seed[2 + 2 * SP_WTLS_RANDOM_LENGTH];
  sp_PutBe16(seed, sequence);
  std::memcpy(seed + 2, serverRandom, SP_WTLS_RANDOM_LENGTH);
  std::memcpy(seed + 2 + SP_WTLS_RANDOM_LENGTH, clientRandom, SP_WTLS_RANDOM_LENGTH);
  return sp_WtlsPrf(hashClass, master, masterLength, label, seed, sizeof seed, out, length);
}

// Computes the Finished check value from the master secret and the digest of the handshake so far.
// The suite's MAC selects which running hash is used, and the same hash class drives the
// expansion. The result depends on when it is called, since each further message changes the
// running hash.
int sp_WtlsFinishedData(spHandshakeContext* c, bool own, uint8_t* out12) {
  if (!c || !c->cipherSuite || !c->masterSecret.data || !out12) return 0;
  IHash* running = nullptr;
  uint32_t hashClass = 0;
  if (c->cipherSuite->macBit == SP_ALG_MD5) {
    running = c->HandshakeMd5();
    hashClass = CL_CLSID_MD5;
  } else if (c->cipherSuite->macBit == SP_ALG_SHA1) {
    running = c->HandshakeSha1();
    hashClass = CL_CLSID_SHA1ALT;
  }
  if (!running) return 0;
  fwRef copy;
  uint32_t size = 0;
  uint8_t digest[IHash::kMaxDigestSize];
  // Final is called on a copy because it ends a hash computation, while the running hash still has
  // to take in later handshake messages, such as this side's Finished before the peer's is
  // checked.
  if (!fw_CreateInstance(&copy, hashClass) || !copy || fw_Failed(running->CopyStateTo(copy.Get())) ||
      fw_Failed(copy.As<IHash>()->GetDigestSize(&size)) || size == 0 || size > sizeof digest ||
      fw_Failed(copy.As<IHash>()->Final(digest)))
    return 0;
  return sp_WtlsPrf(hashClass, c->masterSecret.data, c->masterSecret.length,
                    own ? SP_TLS_CLIENT_FINISHED : SP_TLS_SERVER_FINISHED, digest, size, out12,
                    SP_WTLS_VERIFY_LENGTH);
}

// The keys depend on the write counter as it stands at the call. For a refresh it must therefore
// already hold the number of the record about to be sealed; the read direction follows the same
// rule.
int sp_WtlsDeriveClientKeys(spHandshakeContext* c) {
  return c ? DeriveDirection(c, true, Short(c->writeSequence)) : 0;
}

int sp_WtlsDeriveServerKeys(spHandshakeContext* c) {
  return c ? DeriveDirection(c, false, Short(c->readSequence)) : 0;
}

// Each refresh starts again from the unchanged master secret and not from the previous keys, so
// only the sequence number has to agree between the two ends.
int sp_WtlsRefreshKeys(spHandshakeContext* c, bool client) {
  return client ? sp_WtlsDeriveClientKeys(c) : sp_WtlsDeriveServerKeys(c);
}

// ------------------------------------------------------------ ClientHello

int32_t spWtlsClientHello::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c) return SP_HS_FAILED;
  // The random stays local until the message has been appended, and only then replaces the one in
  // the context.
  uint8_t random[SP_WTLS_RANDOM_LENGTH];
  if (!sp_HelloRandom(random, sizeof random)) return SP_HS_FAILED;
  const uint32_t sessionLength = c->sessionId.length;
  // The session id is preceded by one length byte; an empty id is sent as a single 0 and offers no
  // session.
  if (sessionLength > 0xFF) return SP_HS_FAILED;

  spByteBuffer body;
  const uint8_t version = kVersion;
  const uint8_t sessionByte = uint8_t(sessionLength);
  // One compression method, namely 0 for none, then the sequence number mode and the key refresh
  // exponent. The ServerHello state accepts only this compression and this mode in the answer.
  static const uint8_t kTail[4] = {1, 0, kSequenceModeExplicit, SP_WTLS_CLIENT_KEY_REFRESH};
  // The appends run from left to right and so fix the field order on the wire. Writing the key
  // identifiers also rebuilds the context's list, which must stay unchanged until the ServerHello
  // has been read.
  if (!body.Append(&version, 0, 1) || !body.Append(random, 0, sizeof random) || !body.Append(&sessionByte, 0, 1) ||
      (sessionLength > 0 && !body.Append(c->sessionId.data, 0, int32_t(sessionLength))) ||
      !sp_WtlsWriteClientKeyIds(c, &body) || !sp_WtlsWriteTrustedKeyIds(&body) || !sp_WtlsWriteCipherSuites(c, &body) ||
      !body.Append(kTail, 0, sizeof kTail) || body.Size() > 0xFFFF)
    return SP_HS_FAILED;
  uint8_t head[kHeader] = {SP_HT_CLIENT_HELLO};
  sp_PutBe16(head + 1, uint32_t(body.Size()));
  const int32_t start = out->Size();
  if (!out->Append(head, 0, kHeader) || !out->Append(body.Begin(), 0, body.Size()) ||
      !sp_AssignBytes(random, sizeof random, &c->clientRandom)) {
    // Takes back a header or body already appended, so that a failed hello leaves `out` as it was.
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  return WriteDone(this, SP_HS_WAIT_PEER, out, start, length);
}

spMessage* spWtlsClientHello::CreateNext() { return new (std::nothrow) spWtlsServerHello(Holder()); }

// ------------------------------------------------------------ ServerHello

int32_t spWtlsServerHello::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  int32_t body = 0;
  const int32_t head = sp_ReadWtlsHandshakeHeader(in, inLength, SP_HT_SERVER_HELLO, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  // Nothing in the context has changed yet, so the message can be parsed again from its first byte
  // when more has arrived.
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  const uint8_t* b = in + kHeader;
  // version, random, session id length
  constexpr int32_t kFixed = 1 + int32_t(SP_WTLS_RANDOM_LENGTH) + 1;
  // The fixed part must be complete before the session id length, its last byte, can be read. That
  // length then decides where the six closing bytes start.
  if (body < kFixed || b[0] != kVersion) return SP_HS_FAILED;
  const int32_t sessionLength = b[kFixed - 1];
  // session id, client_key_id, cipher suite (2), compression, sequence
  // number mode, key refresh
  if (kFixed + sessionLength + 6 > body) return SP_HS_FAILED;
  const uint8_t* rest = b + kFixed + sessionLength;
  // A position in the offered list, counted from 0: 2 stands for SP_WTLS_KEX_RSA_ANON_768. If no
  // RSA entry was offered the list is empty and every position is refused.
  const int32_t position = rest[0];
  const uint8_t bulk = rest[1];
  const uint8_t macCode = rest[2];
  const uint8_t compression = rest[3];
  const uint8_t sequenceMode = rest[4];
  const uint8_t refresh = rest[5];

  if (position >= int32_t(c->keyExchangeIds.GetCount())) return SP_HS_FAILED;
  auto* chosen = dynamic_cast<spWtlsKeyExchangeId*>(c->keyExchangeIds.GetAt(position));
  if (!chosen) return SP_HS_FAILED;
  // Copied out before the list is cleared, because `chosen` is an entry of that list and must not
  // be used afterwards.
  const uint32_t exchange = chosen->suite;
  c->ClearKeyExchangeIds();
  if (exchange < SP_WTLS_KEX_FIRST_RSA || exchange > SP_WTLS_KEX_LAST_RSA) return SP_HS_FAILED;
  if (bulk < kFirstBulk || bulk > kLastBulk) return SP_HS_FAILED;
  if (compression != 0 || sequenceMode != kSequenceModeExplicit) return SP_HS_FAILED;
  // The suite table counts bulk ciphers from 0, so code 3 becomes index 0 and code 9 index 6.
  spCipherSuite* suite = sp_ChooseWtlsCipherSuite(macCode, int32_t(bulk) - kFirstBulk);
  if (!suite) return SP_HS_FAILED;
  fwRef key;
  // The key is still empty here. A ServerKeyExchange fills in its numbers, while a Certificate
  // message replaces the whole object. Until sp_AssignCipherSuite takes the suite, it has to be
  // deleted by hand on failure.
  if (!fw_CreateInstance(&key, CL_CLSID_RSA) || !key ||
      !sp_AssignBytes(b + 1, SP_WTLS_RANDOM_LENGTH, &c->serverRandom)) {
    delete suite;
    return SP_HS_FAILED;
  }
  sp_AssignBytes(b + kFixed, uint32_t(sessionLength), &c->sessionId);
  sp_AssignCipherSuite(c, suite);
  sp_AssignServerKey(c, key.Get());
  // 2^k records between refreshes, by shift: from k = 16 on no refresh
  // falls within the 16-bit sequence numbers (0: never).
  c->keyRefreshInterval = refresh < 16 ? uint32_t(1) << refresh : 0;
  return ReadDone(this, SP_HS_WAIT_PEER, kHeader + body, length);
}

spMessage* spWtlsServerHello::CreateNext() { return new (std::nothrow) spWtlsServerKeyExchange(Holder()); }

// ------------------------------------------------------ ServerKeyExchange

int32_t spWtlsServerKeyExchange::Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  if (!in || inLength < 1) return sp_WaitForRest(length);
  // The server may send a certificate in place of a bare key. This state then swaps itself for the
  // certificate state and passes on the same, still unread input.
  if (in[0] == SP_HT_CERTIFICATE) {
    spStateHolder* holder = Holder();
    spMessage* next = new (std::nothrow) spWtlsServerCertificate(holder);
    if (!next || !holder) {
      delete next;
      return SP_HS_FAILED;
    }
    // Deletes this state: only locals from here on.
    holder->SetState(next);
    return next->Process(out, in, inLength, length);
  }
  int32_t body = 0;
  const int32_t head = sp_ReadWtlsHandshakeHeader(in, inLength, SP_HT_SERVER_KEY_EXCHANGE, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  const uint8_t* b = in + kHeader;
  // parameter_index 0: no parameter set follows.
  if (body < 1 || b[0] != 0) return SP_HS_FAILED;
  // The exponent comes first on the wire, then the modulus, so index 0 is the exponent and index 1
  // the modulus.
  const uint8_t* value[2] = {};
  int32_t valueLength[2] = {};
  int32_t at = 1;
  for (int i = 0; i < 2; ++i) {
    if (body - at < 2) return SP_HS_FAILED;
    const int32_t n = int32_t(sp_Be16(b + at));
    at += 2;
    // Leading zeros are allowed, since the limit applies to the minimal length, but a number of
    // value zero is not. For an exponent sent as 00 03 01 00 01, `at` goes from 1 to 3 and then to
    // 6, where the modulus length begins.
    if (n == 0 || n > body - at || sp_MinimalLength(b + at, n) == 0 || sp_MinimalLength(b + at, n) > SP_MAX_KEY_BYTES)
      return SP_HS_FAILED;
    value[i] = b + at;
    valueLength[i] = n;
    at += n;
  }
  IPublicKey* key = c->serverKey.As<IPublicKey>();
  if (!key || fw_Failed(key->SetAttribute(CL_RSA_N, value[1], valueLength[1])) ||
      fw_Failed(key->SetAttribute(CL_RSA_E, value[0], valueLength[0])))
    return SP_HS_FAILED;
  // The key stands alone: no certificate of an earlier message may vouch
  // for it.
  c->ClearCertificates();
  return ReadDone(this, SP_HS_WAIT_PEER, kHeader + body, length);
}

spMessage* spWtlsServerKeyExchange::CreateNext() { return new (std::nothrow) spWtlsServerHelloDone(Holder()); }

// ------------------------------------------------------------ Certificate

int32_t spWtlsServerCertificate::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  int32_t body = 0;
  const int32_t head = sp_ReadWtlsHandshakeHeader(in, inLength, SP_HT_CERTIFICATE, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  const uint8_t* b = in + kHeader;
  // Entries of an earlier message must go first, because the server key is taken from index 0
  // below.
  c->ClearCertificates();
  for (int32_t at = 0; at < body;) {
    if (body - at < 2) return SP_HS_FAILED;
    // The entry length covers the format byte and the certificate but not itself. For 00 05 02 and
    // four more bytes, an X.509 certificate of 4 bytes is stored and `at` moves on by 7.
    const int32_t entry = int32_t(sp_Be16(b + at));
    // The format byte and the certificate lie within the message.
    if (entry < 1 || entry > body - at - 2) return SP_HS_FAILED;
    int32_t kind;
    switch (b[at + 2]) {
      // Formats 3 and 4 are kept as entries but yield no key: as the first certificate they fail
      // the handshake, further down the list they do not.
      case 1: kind = SP_CERT_WTLS; break;
      case 2: kind = SP_CERT_X509; break;
      case 3:
      case 4: kind = SP_CERT_OTHER; break;
      default: return SP_HS_FAILED;
    }
    if (!c->AddCertificate(kind, b + at + 3, entry - 1)) return SP_HS_FAILED;
    at += 2 + entry;
  }
  const spCertificateEntry* first = c->CertificateAt(0);
  // An empty list is answered with its own status, apart from the general failure used for
  // malformed messages.
  if (!first) return SP_HS_BAD_CERTIFICATE;
  fwRef key;
  if (!KeyOfCertificate(first, &key)) return SP_HS_FAILED;
  sp_AssignServerKey(c, key.Get());
  return ReadDone(this, SP_HS_WAIT_PEER, kHeader + body, length);
}

spMessage* spWtlsServerCertificate::CreateNext() { return new (std::nothrow) spWtlsServerHelloDone(Holder()); }

// -------------------------------------------------------- ServerHelloDone

int32_t spWtlsServerHelloDone::Process(spByteBuffer*, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  int32_t body = 0;
  const int32_t head = sp_ReadWtlsHandshakeHeader(in, inLength, SP_HT_SERVER_HELLO_DONE, &body);
  if (head == SP_MSG_BAD) return SP_HS_FAILED;
  if (head == SP_MSG_PARTIAL) return sp_WaitForRest(length);
  if (body != 0) return SP_HS_FAILED;
  // Here the direction turns: the next state writes its message and does not read its input.
  return ReadDone(this, SP_HS_CLIENT_TURN, kHeader, length);
}

spMessage* spWtlsServerHelloDone::CreateNext() { return new (std::nothrow) spWtlsClientKeyExchange(Holder()); }

// ------------------------------------------------------ ClientKeyExchange

int spWtlsClientKeyExchange::DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) {
  // The master secret is made with the hash of the suite's MAC, so the suite must have been chosen
  // by now. The context receives a copy, and the local bytes are wiped on return.
  spHandshakeContext* c = Context();
  Wiped<SP_WTLS_MASTER_SECRET_LENGTH> master;
  const uint32_t hashClass = sp_MacClassId(c);
  return hashClass &&
                 sp_WtlsMasterSecret(hashClass, preMaster, length, ClientRandom(c), ServerRandom(c), master.bytes) &&
                 sp_AssignBytes(master.bytes, SP_WTLS_MASTER_SECRET_LENGTH, &c->masterSecret)
             ? 1
             : 0;
}

// `out` must have room for twice `length`: the client block fills the first half and the server
// block the second. Both are the blocks for sequence number 0.
int spWtlsClientKeyExchange::DeriveKeyBlocks(uint8_t* out, uint32_t length) {
  spHandshakeContext* c = Context();
  const uint32_t hashClass = sp_MacClassId(c);
  if (!out || length == 0 || !hashClass || !c->masterSecret.data) return 0;
  return sp_WtlsKeyBlock(hashClass, 0, c->masterSecret.data, c->masterSecret.length, SP_WTLS_CLIENT_EXPANSION,
                         ClientRandom(c), ServerRandom(c), out, length) &&
                 sp_WtlsKeyBlock(hashClass, 0, c->masterSecret.data, c->masterSecret.length,
                                 SP_WTLS_SERVER_EXPANSION, ClientRandom(c), ServerRandom(c), out + length, length)
             ? 1
             : 0;
}

int32_t spWtlsClientKeyExchange::Process(spByteBuffer* out, const uint8_t*, int32_t, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!out || !c || !c->cipherSuite || !ClientRandom(c) || !ServerRandom(c)) return SP_HS_FAILED;
  IPublicKey* key = c->serverKey.As<IPublicKey>();
  // The secret has 20 bytes, so a modulus of fewer than 31 bytes is refused.
  const int32_t k = sp_RsaModulusBytes(key);
  // PKCS #1 type 2 needs 11 bytes around the secret.
  if (k < int32_t(SP_WTLS_SECRET_LENGTH) + 11) return SP_HS_FAILED;
  uint8_t exponent[SP_MAX_KEY_BYTES + 1], modulus[SP_MAX_KEY_BYTES + 1];
  const int32_t eLength = ReadKeyPart(key, CL_RSA_E, exponent);
  const int32_t nLength = ReadKeyPart(key, CL_RSA_N, modulus);
  if (eLength <= 0 || nLength <= 0) return SP_HS_FAILED;

  // The secret: the client version and 19 random bytes.
  Wiped<SP_WTLS_SECRET_LENGTH> secret;
  secret.bytes[0] = kVersion;
  // A short count would leave zero bytes in the secret, so anything but all 19 random bytes is a
  // failure.
  if (sp_RandomBytes(secret.bytes + 1, SP_WTLS_SECRET_LENGTH - 1) != int32_t(SP_WTLS_SECRET_LENGTH - 1))
    return SP_HS_FAILED;
  uint8_t encrypted[SP_MAX_KEY_BYTES];
  int32_t got = -1;
  if (fw_Failed(key->SetPadding(CL_RSA_PADDING_PKCS1)) ||
      fw_Failed(key->Encrypt(secret.bytes, encrypted, int32_t(SP_WTLS_SECRET_LENGTH), &got)) || got <= 0 || got > k)
    return SP_HS_FAILED;
  // The block is as long as the modulus, leading zeros included.
  if (got < k) {
    // With a 64-byte modulus and 62 bytes returned, the block moves up by 2 and two zeros go in
    // front. The ranges overlap, hence memmove.
    std::memmove(encrypted + (k - got), encrypted, size_t(got));
    std::memset(encrypted, 0, size_t(k - got));
  }

  // Pre-master secret: the secret, then the server's public key (exponent
  // and modulus, each behind a 2-byte length).
  Wiped<SP_WTLS_SECRET_LENGTH + 4 + 2 * SP_MAX_KEY_BYTES> preMaster;
  uint8_t* p = preMaster.bytes;
  std::memcpy(p, secret.bytes, SP_WTLS_SECRET_LENGTH);
  p += SP_WTLS_SECRET_LENGTH;
  // An exponent of 01 00 01 is written as 00 03 01 00 01. With a 64-byte modulus the whole
  // pre-master secret is 20 + 5 + 66 = 91 bytes.
  sp_PutBe16(p, uint32_t(eLength));
  std::memcpy(p + 2, exponent, size_t(eLength));
  p += 2 + eLength;
  sp_PutBe16(p, uint32_t(nLength));
  std::memcpy(p + 2, modulus, size_t(nLength));
  p += 2 + nLength;
  // This must come before both DeriveDirection calls, which read the master secret from the
  // context.
  if (!DeriveMasterSecret(preMaster.bytes, uint32_t(p - preMaster.bytes))) return SP_HS_FAILED;

  fwRef hash;
  const uint32_t macClass = sp_MacClassId(c);
  if (!macClass || !fw_CreateInstance(&hash, macClass) || !hash) return SP_HS_FAILED;
  sp_AssignMacHash(c, hash.Get());
  // Both directions start at sequence number 0 behind their
  // ChangeCipherSpec: the first keys come from seeds beginning 00 00.
  if (!DeriveDirection(c, true, 0) || !DeriveDirection(c, false, 0)) return SP_HS_FAILED;

  // The body is a 2-byte block length and the block itself. For k = 64 the message length is 00
  // 42, the block length 00 40, and the message 69 bytes in all. Nothing is appended until all
  // keys are in place.
  uint8_t head[kHeader + 2] = {SP_HT_CLIENT_KEY_EXCHANGE};
  sp_PutBe16(head + 1, uint32_t(k + 2));
  sp_PutBe16(head + 3, uint32_t(k));
  const int32_t start = out->Size();
  if (!out->Append(head, 0, sizeof head) || !out->Append(encrypted, 0, k)) {
    out->TruncateTo(start);
    return SP_HS_FAILED;
  }
  return WriteDone(this, SP_HS_SEND_MORE, out, start, length);
}

spMessage* spWtlsClientKeyExchange::CreateNext() { return new (std::nothrow) spWtlsChangeCipherSpec(Holder(), true); }

// ------------------------------------------------------- ChangeCipherSpec

int32_t spWtlsChangeCipherSpec::Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) {
  if (length) *length = 0;
  spHandshakeContext* c = Context();
  if (!c) return SP_HS_FAILED;
  // One class serves both directions: on this side's turn it writes the byte, otherwise it expects
  // it from the peer. The cipher of the direction must already be installed, since the flag set
  // below puts it to use.
  if (m_ownSide) {
    static const uint8_t kChange = 1;
    if (!out || !c->WriteCipher()) return SP_HS_FAILED;
    const int32_t start = out->Size();
    if (!out->Append(&kChange, 0, 1)) return SP_HS_FAILED;
    // Set before the hand-over and taken back if that fails, so the flag agrees with the output,
    // from which WriteDone has then removed the byte.
    c->writeActive = 1;
    const int32_t status = WriteDone(this, SP_HS_SEND_MORE, out, start, length);
    if (status == SP_HS_FAILED) c->writeActive = 0;
    return status;
  }
  // The record holds the one byte and nothing else.
  if (!in || inLength != 1 || in[0] != 1 || !c->ReadCipher()) return SP_HS_FAILED;
  // From now on ParseRecordHeader refuses any record whose encrypted flag is not set, so the
  // peer's Finished already has to arrive sealed.
  c->readActive = 1;
  const int32_t status = ReadDone(this, SP_HS_WAIT_PEER, 1, length);
  if (status == SP_HS_FAILED) c->readActive = 0;
  return status;
}

spMessage* spWtlsChangeCipherSpec::CreateNext() { return new (std::nothrow) spWtlsFinished(Holder(), m_ownSide); }

// --------------------------------------------------------------- Finished

spMessage* spWtlsFinished::CreateNext() {
  // The closing order is own ChangeCipherSpec, own Finished, the peer's ChangeCipherSpec, the
  // peer's Finished. After the last one a fresh ClientHello state stands ready for another
  // handshake.
  if (m_own) return new (std::nothrow) spWtlsChangeCipherSpec(Holder(), false);
  return new (std::nothrow) spWtlsClientHello(Holder());
}

// `own` only selects the label, client or server; `out` needs room for SP_WTLS_VERIFY_LENGTH
// bytes.
int spWtlsFinished::ComputeVerifyData(bool own, uint8_t* out) { return sp_WtlsFinishedData(Context(), own, out); }

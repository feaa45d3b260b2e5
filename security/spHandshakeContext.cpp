// The handshake context (see spHandshakeContext.h). UI thread.
#include "security/spHandshakeContext.h"

#include <cstring>
#include <new>

#include "crypto/clAlgorithmInfo.h"
#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "framework/fwMemory.h"
#include "framework/ids/clClassIds.h"
#include "security/spCipherSuite.h"

// Keeps what a handshake gathers and gives it back on Reset and destruction, both of which go
// through FreeSecrets. Byte strings pass through sp_AssignBytes, which stores a heap copy and
// wipes the old block; objects sit in references, while the suite is an owned pointer replaced
// through sp_AssignCipherSuite. Reset keeps the sequence blocks and transcript hashes and rewinds
// them instead of creating them again. The class-id functions turn the suite's bits into crypto
// classes and answer 0 where there is none.
int32_t spCipherSuite::MacLength() const {
  if (macBit == SP_ALG_SHA1 || macBit == SP_ALG_SHA0) return 20;
  if (macBit == SP_ALG_MD5) return 16;
  return 0;
}

// The bytes come from fw_Alloc in AddCertificate, so they go back through fw_Free and not delete.
// An entry of length 0 still has null data.
spCertificateEntry::~spCertificateEntry() { fw_Free(data); }

namespace {

// Algorithm index of the crypto component -> bit of the mask. Index 6 is
// not asked and the second SHA class is never offered here.
constexpr struct {
  int32_t index;
  uint32_t bit;
} kAlgorithms[] = {
    {0, SP_ALG_DES}, {2, SP_ALG_RC2}, {3, SP_ALG_RC4},  {4, SP_ALG_RC5},  {5, SP_ALG_RSA},  {7, SP_ALG_SHA1},
    {8, SP_ALG_MD4}, {9, SP_ALG_MD5}, {1, SP_ALG_IDEA}, {10, SP_ALG_DH}, {11, SP_ALG_DSA},
};

// Without the info component the mask is 0, and a query that fails counts as not available. The
// bits are ORed together, so the order of the table does not matter.
uint32_t AvailableAlgorithms() {
  fwRef info;
  if (!fw_CreateInstance(&info, CL_CLSID_ALGORITHM_INFO) || !info) return 0;
  uint32_t mask = 0;
  for (const auto& a : kAlgorithms) {
    uint8_t available = 0;
    if (!fw_Failed(info.As<IAlgorithmInfo>()->IsAvailable(a.index, &available)) && available) mask |= a.bit;
  }
  return mask;
}

// Null when memory runs out; sp_IncrementSequence and sp_ZeroSequence both accept that.
uint8_t* NewSequence() { return static_cast<uint8_t*>(fw_AllocZero(8)); }

}  // namespace

spHandshakeContext::spHandshakeContext(uint32_t versions) : protocolVersions(versions) {
  writeSequence = NewSequence();
  readSequence = NewSequence();
  fw_CreateInstance(&handshakeMd5, CL_CLSID_MD5);
  fw_CreateInstance(&handshakeSha1, CL_CLSID_SHA1ALT);
  availableAlgorithms = AvailableAlgorithms();
}

// The two sequence blocks are raw memory that FreeSecrets leaves alone, because Reset goes on
// using them; they are freed only here.
spHandshakeContext::~spHandshakeContext() {
  FreeSecrets();
  fw_Free(writeSequence);
  fw_Free(readSequence);
}

void spHandshakeContext::FreeSecrets() {
  ClearCertificates();
  ClearKeyExchangeIds();
  // Null bytes make sp_AssignBytes stop after wiping and freeing, which leaves each field empty.
  for (spBytes* b : {&sessionId, &challenge, &connectionId, &masterSecret, &serverWriteKey, &serverMacSecret,
                     &serverIv, &clientWriteKey, &clientMacSecret, &clientIv, &serverRandom, &clientRandom})
    sp_AssignBytes(nullptr, 0, b);
  sp_AssignCipherSuite(this, nullptr);
  macHash = nullptr;
  serverKey = nullptr;
  readCipher = nullptr;
  writeCipher = nullptr;
}

void spHandshakeContext::Reset() {
  FreeSecrets();
  status = 0;
  sessionIdHit = 0;
  readActive = writeActive = 0;
  expectedContentType = 0;
  keyRefreshInterval = 0;
  sp_ZeroSequence(writeSequence);
  sp_ZeroSequence(readSequence);
  // The hash objects survive a Reset. Init drops what they have digested, so messages of the
  // previous handshake do not enter the next transcript.
  if (IHash* h = HandshakeMd5()) h->Init();
  if (IHash* h = HandshakeSha1()) h->Init();
}

// The entry belongs to this method until AddTail accepts it, so each earlier exit deletes it and
// its destructor frees the copy. A length of 0 is accepted and stored without data; a negative
// length, or null bytes with a length, is refused.
bool spHandshakeContext::AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length) {
  if (length < 0 || (length > 0 && !bytes)) return false;
  auto* e = new (std::nothrow) spCertificateEntry();
  if (!e) return false;
  e->kind = kind;
  if (length > 0) {
    e->data = static_cast<uint8_t*>(fw_Alloc(size_t(length)));
    if (!e->data) {
      delete e;
      return false;
    }
    std::memcpy(e->data, bytes, size_t(length));
    e->length = length;
  }
  if (!certificates.AddTail(e)) {
    delete e;
    return false;
  }
  return true;
}

void spHandshakeContext::ClearCertificates() {
  while (spCertificateEntry* e = certificates.PeekLast()) {
    // The entry is unlinked before it is deleted, so the list never holds a dangling pointer.
    certificates.Remove(e);
    delete e;
  }
}

void spHandshakeContext::ClearKeyExchangeIds() {
  while (spKeyExchangeId* e = keyExchangeIds.PeekLast()) {
    keyExchangeIds.Remove(e);
    delete e;
  }
}

IBlockCipher* spHandshakeContext::ReadCipher() const { return readCipher.As<IBlockCipher>(); }
IBlockCipher* spHandshakeContext::WriteCipher() const { return writeCipher.As<IBlockCipher>(); }
IHash* spHandshakeContext::MacHash() const { return macHash.As<IHash>(); }
IHash* spHandshakeContext::HandshakeMd5() const { return handshakeMd5.As<IHash>(); }
IHash* spHandshakeContext::HandshakeSha1() const { return handshakeSha1.As<IHash>(); }

int32_t spHandshakeContext::MacLength() const { return cipherSuite ? cipherSuite->MacLength() : 0; }
int32_t spHandshakeContext::BlockSize() const { return cipherSuite ? int32_t(cipherSuite->blockSize) : 0; }

// The old block is freed before the new bytes are copied, so `bytes` must not point into the field
// itself. The answer is 0 both for a plain clear and for a failed allocation.
int sp_AssignBytes(const uint8_t* bytes, uint32_t length, spBytes* field) {
  if (!field) return 0;
  if (field->data) {
    // Wiped while the length is still known, so key bytes do not linger in the freed heap block.
    cl_WipeKeyMaterial(field->data, field->length);
    fw_Free(field->data);
  }
  field->data = nullptr;
  field->length = 0;
  if (!bytes || length == 0) return 0;
  field->data = static_cast<uint8_t*>(fw_Alloc(length));
  if (!field->data) return 0;
  std::memcpy(field->data, bytes, length);
  field->length = length;
  return 1;
}

void sp_AssignMacHash(spHandshakeContext* c, IBase* hash) { c->macHash = hash; }
void sp_AssignServerKey(spHandshakeContext* c, IBase* key) { c->serverKey = key; }
void sp_AssignServerDhKey(spHandshakeContext* c, IBase* key) { c->serverDhKey = key; }
void sp_AssignReadCipher(spHandshakeContext* c, IBase* cipher) { c->readCipher = cipher; }
void sp_AssignWriteCipher(spHandshakeContext* c, IBase* cipher) { c->writeCipher = cipher; }
void sp_AssignCipherSuite(spHandshakeContext* c, spCipherSuite* suite) {
  // Takes ownership of the suite. Without this test, assigning the suite already held would delete
  // it and keep the dead pointer.
  if (c->cipherSuite == suite) return;
  delete c->cipherSuite;
  c->cipherSuite = suite;
}

uint32_t sp_CipherClassIdOfBit(uint32_t bit) {
  switch (bit) {
    case SP_ALG_DES: return CL_CLSID_DES;
    case SP_ALG_RC4: return CL_CLSID_RC4;
    case SP_ALG_RC5: return CL_CLSID_RC5;
    case SP_ALG_RC2: return CL_CLSID_RC2;
    case SP_ALG_IDEA: return CL_CLSID_IDEA;
    default: return 0;
  }
}

uint32_t sp_MacClassIdOfBit(uint32_t bit) {
  switch (bit) {
    case SP_ALG_SHA1: return CL_CLSID_SHA1ALT;
    case SP_ALG_MD4: return CL_CLSID_MD4;
    case SP_ALG_MD5: return CL_CLSID_MD5;
    // The first SHA class of the crypto component is SHA-0: no suite sets
    // this bit, and it is never taken for SHA-1.
    case SP_ALG_SHA0: return CL_CLSID_SHA0;
    default: return 0;
  }
}

uint32_t sp_CipherClassId(const spHandshakeContext* c) {
  return c && c->cipherSuite ? sp_CipherClassIdOfBit(c->cipherSuite->cipherBit) : 0;
}

uint32_t sp_MacClassId(const spHandshakeContext* c) {
  return c && c->cipherSuite ? sp_MacClassIdOfBit(c->cipherSuite->macBit) : 0;
}

// The carry moves on only while a byte wraps to 0: with the last two bytes 00 FF, byte 7 becomes
// 00, byte 6 becomes 01 and the loop stops. Eight FF bytes wrap to all zeros without notice.
void sp_IncrementSequence(uint8_t* s) {
  if (!s) return;
  for (int i = 7; i >= 0; --i)
    if (++s[i] != 0) break;
}

void sp_ZeroSequence(uint8_t* s) {
  if (s) std::memset(s, 0, 8);
}

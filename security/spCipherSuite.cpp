// The cipher suites (see spCipherSuite.h): the keying classes, the suite
// tables and the client's offers. UI thread.
#include "security/spCipherSuite.h"

#include <new>

#include "crypto/clCipher.h"
#include "security/spByteBuffer.h"
#include "security/spHandshakeContext.h"

fwResult spCipherSuite::ApplyMode(IBlockCipher* cipher) const {
  if (!cipher) return CL_E_MISSING_ARGUMENT;
  if (cipherMode == SP_MODE_RC4) return CL_OK;
  return cipher->SetMode(cipherMode);
}

namespace {

// How a kind of bulk cipher is keyed.
enum class Keying : uint8_t {
  kPlain,    // the key material as it is, flag 0
  kExport,   // the first `given` bytes of the 16-byte final key, flag 0
  kTriple,   // three 8-byte keys, flags 0, 1, 1
};

// One row of the tables: the descriptor's fields and its keying.
struct Row {
  uint32_t number;
  uint32_t blockSize, keyMaterial, iv, mode, cipherBit, macBit, authBit, keyExchangeBit;
  Keying keying;
  uint32_t given;  // bytes the cipher receives (export suites)
};

constexpr uint32_t kRsa = SP_ALG_RSA;
constexpr uint32_t kDhe = SP_ALG_DH;
constexpr uint32_t kDss = SP_ALG_DSA;
constexpr uint32_t kSha = SP_ALG_SHA1;
constexpr uint32_t kMd5 = SP_ALG_MD5;
constexpr uint32_t kDes = SP_ALG_DES;
constexpr uint32_t kRc4 = SP_ALG_RC4;

// The final export key is an MD5 digest (SSL 3.0) or 16 PRF bytes (TLS
// 1.0); DES takes its first 8 bytes, RC4 all of it.
constexpr uint32_t kFinalKey = 16;

// SSL 3.0 and TLS 1.0 suites.
constexpr Row kSuites[] = {
    {0x0003, 0, 5, 0, SP_MODE_RC4, kRc4, kMd5, kRsa, kRsa, Keying::kExport, kFinalKey},
    {0x0004, 0, 16, 0, SP_MODE_RC4, kRc4, kMd5, kRsa, kRsa, Keying::kPlain, 0},
    {0x0005, 0, 16, 0, SP_MODE_RC4, kRc4, kSha, kRsa, kRsa, Keying::kPlain, 0},
    {0x0008, 8, 5, 8, SP_MODE_DES, kDes, kSha, kRsa, kRsa, Keying::kExport, 8},
    {0x0009, 8, 8, 8, SP_MODE_DES, kDes, kSha, kRsa, kRsa, Keying::kPlain, 0},
    {0x000A, 8, 24, 8, SP_MODE_3DES, kDes, kSha, kRsa, kRsa, Keying::kTriple, 0},
    {0x0011, 8, 5, 8, SP_MODE_DES, kDes, kSha, kDss, kDhe, Keying::kExport, 8},
    {0x0012, 8, 8, 8, SP_MODE_DES, kDes, kSha, kDss, kDhe, Keying::kPlain, 0},
    {0x0013, 8, 24, 8, SP_MODE_3DES, kDes, kSha, kDss, kDhe, Keying::kTriple, 0},
    {0x0014, 8, 5, 8, SP_MODE_DES, kDes, kSha, kRsa, kDhe, Keying::kExport, 8},
    {0x0015, 8, 8, 8, SP_MODE_DES, kDes, kSha, kRsa, kDhe, Keying::kPlain, 0},
    {0x0016, 8, 24, 8, SP_MODE_3DES, kDes, kSha, kRsa, kDhe, Keying::kTriple, 0},
};

// SSL 2.0 cipher kinds, in the order a server's list is compared with them.
constexpr Row kSsl2Kinds[] = {
    {0x010080, 0, 16, 0, SP_MODE_RC4, kRc4, kMd5, kRsa, kRsa, Keying::kPlain, 0},
    {0x030080, 8, 16, 16, SP_MODE_RC2, SP_ALG_RC2, kMd5, kRsa, kRsa, Keying::kPlain, 0},
    {0x050080, 8, 16, 8, SP_MODE_IDEA, SP_ALG_IDEA, kMd5, kRsa, kRsa, Keying::kPlain, 0},
    {0x0700C0, 8, 24, 8, SP_MODE_3DES, kDes, kMd5, kRsa, kRsa, Keying::kTriple, 0},
};

// WTLS bulk ciphers by bulk code - 3 (the MAC bit is set by the MAC code).
constexpr int kWtlsIndexes = 7;
constexpr const Row* kNoRow = nullptr;
constexpr Row kWtlsRc5 = {0, 8, 16, 8, SP_MODE_RC5, SP_ALG_RC5, 0, kRsa, kRsa, Keying::kPlain, 0};
constexpr Row kWtlsDes = {0, 8, 8, 8, SP_MODE_DES, kDes, 0, kRsa, kRsa, Keying::kPlain, 0};
constexpr Row kWtls3Des = {0, 8, 24, 8, SP_MODE_3DES, kDes, 0, kRsa, kRsa, Keying::kTriple, 0};
constexpr Row kWtlsIdea = {0, 8, 16, 8, SP_MODE_IDEA, SP_ALG_IDEA, 0, kRsa, kRsa, Keying::kPlain, 0};
constexpr const Row* kWtlsRows[kWtlsIndexes] = {&kWtlsRc5, kNoRow, &kWtlsDes, &kWtls3Des, kNoRow, kNoRow, &kWtlsIdea};

// The descriptor of one row.
class spTableSuite final : public spCipherSuite {
 public:
  explicit spTableSuite(const Row& row) : m_keying(row.keying), m_given(row.given) {
    blockSize = row.blockSize;
    keyMaterialLength = row.keyMaterial;
    ivLength = row.iv;
    cipherMode = row.mode;
    cipherBit = row.cipherBit;
    macBit = row.macBit;
    authBit = row.authBit;
    keyExchangeBit = row.keyExchangeBit;
    number = row.number;
  }

  int32_t SetKey(IBlockCipher* cipher, const uint8_t* key, int32_t available) override {
    if (!cipher || !key) return -1;
    switch (m_keying) {
      case Keying::kPlain:
        if (available < int32_t(keyMaterialLength)) return -1;
        if (fw_Failed(cipher->SetKey(key, keyMaterialLength, 0))) return -1;
        break;
      case Keying::kExport:
        // The cipher reads the final key, not the 5 bytes of key material
        // it was made from: all of what it reads must be there.
        if (available < int32_t(m_given)) return -1;
        if (fw_Failed(cipher->SetKey(key, m_given, 0))) return -1;
        break;
      case Keying::kTriple:
        if (available < 24) return -1;
        for (uint32_t i = 0; i < 3; ++i)
          if (fw_Failed(cipher->SetKey(key + 8 * i, 8, i == 0 ? 0 : 1))) return -1;
        break;
    }
    return int32_t(keyMaterialLength);
  }

  int32_t SetIv(IBlockCipher* cipher, const uint8_t* iv, int32_t available) override {
    if (ivLength == 0) return 0;
    if (!cipher || !iv || available < int32_t(ivLength)) return -1;
    if (fw_Failed(cipher->SetIv(iv, 0))) return -1;
    return int32_t(ivLength);
  }

  int IsExport() override { return m_keying == Keying::kExport ? 1 : 0; }

 private:
  Keying m_keying;
  uint32_t m_given;
};

spCipherSuite* NewSuite(const Row& row) { return new (std::nothrow) spTableSuite(row); }

// The offer in groups: a group is offered when every algorithm of its mask
// is available.
struct OfferGroup {
  uint32_t needs;
  uint16_t numbers[3];
  int count;
};
constexpr OfferGroup kOffer[] = {
    {kRsa | kRc4 | kMd5, {0x0004, 0x0003}, 2},
    {kRsa | kRc4 | kSha, {0x0005}, 1},
    {kRsa | kDes | kSha, {0x0009, 0x000A, 0x0008}, 3},
    {kRsa | kDhe | kDes | kSha, {0x0014, 0x0015, 0x0016}, 3},
    {kDss | kDhe | kDes | kSha, {0x0011, 0x0012, 0x0013}, 3},
};

bool Has(uint32_t available, uint32_t needs) { return (available & needs) == needs; }
bool OffersSuites(uint32_t versions) { return (versions & (SP_PROTO_SSL3 | SP_PROTO_TLS1)) != 0; }

bool Append(spByteBuffer* out, const uint8_t* bytes, int32_t count) {
  return out->Append(bytes, out->Size(), count) == 1;
}

}  // namespace

spCipherSuite* sp_ChooseCipherSuite(const uint8_t* suite) {
  if (!suite) return nullptr;
  const uint32_t number = uint32_t(suite[0]) << 8 | suite[1];
  for (const Row& row : kSuites)
    if (row.number == number) return NewSuite(row);
  return nullptr;
}

spCipherSuite* sp_ChooseSsl2CipherSpec(const uint8_t* kinds, int32_t length) {
  if (!kinds || length < 1) return nullptr;
  // A kind is read only when all three of its bytes lie in the list.
  for (int32_t at = 0; at + 3 <= length; at += 3) {
    const uint32_t kind = uint32_t(kinds[at]) << 16 | uint32_t(kinds[at + 1]) << 8 | kinds[at + 2];
    for (const Row& row : kSsl2Kinds)
      if (row.number == kind) return NewSuite(row);
  }
  return nullptr;
}

spCipherSuite* sp_ChooseWtlsCipherSuite(uint32_t macAlgorithm, int32_t bulkIndex) {
  uint32_t macBit;
  if (macAlgorithm == SP_WTLS_MAC_SHA) {
    macBit = SP_ALG_SHA1;
  } else if (macAlgorithm == SP_WTLS_MAC_MD5) {
    macBit = SP_ALG_MD5;
  } else {
    return nullptr;
  }
  if (bulkIndex < 0 || bulkIndex >= kWtlsIndexes || !kWtlsRows[bulkIndex]) return nullptr;
  Row row = *kWtlsRows[bulkIndex];
  row.macBit = macBit;
  row.number = uint32_t(bulkIndex + 3) << 8 | macAlgorithm;
  return NewSuite(row);
}

int sp_WriteCipherSuiteList(const spHandshakeContext* context, spByteBuffer* out) {
  if (!context || !out) return 0;
  const uint32_t available = context->availableAlgorithms;
  const uint32_t versions = context->protocolVersions;
  const bool ssl2Form = (versions & SP_PROTO_SSL2) != 0;
  if (OffersSuites(versions)) {
    for (const OfferGroup& g : kOffer) {
      if (!Has(available, g.needs)) continue;
      for (int i = 0; i < g.count; ++i) {
        const uint8_t kind[3] = {0, uint8_t(g.numbers[i] >> 8), uint8_t(g.numbers[i])};
        if (!(ssl2Form ? Append(out, kind, 3) : Append(out, kind + 1, 2))) return 0;
      }
    }
  }
  if (ssl2Form) {
    if (!(available & kMd5)) return 0;
    if (available & kRc4) {
      static constexpr uint8_t kRc4Md5[3] = {0x01, 0x00, 0x80};
      if (!Append(out, kRc4Md5, 3)) return 0;
    }
  }
  return 1;
}

int sp_IsSuiteOffered(const spHandshakeContext* context, uint32_t number) {
  if (!context || !OffersSuites(context->protocolVersions)) return 0;
  for (const OfferGroup& g : kOffer) {
    if (!Has(context->availableAlgorithms, g.needs)) continue;
    for (int i = 0; i < g.count; ++i)
      if (g.numbers[i] == number) return 1;
  }
  return 0;
}

int sp_WtlsWriteCipherSuites(const spHandshakeContext* context, spByteBuffer* out) {
  if (!context || !out) return 0;
  const uint32_t available = context->availableAlgorithms;
  uint8_t list[5];
  uint8_t n = 0;
  if (Has(available, SP_ALG_SHA1 | SP_ALG_RC5)) {
    list[1 + n++] = 3;
    list[1 + n++] = uint8_t(SP_WTLS_MAC_SHA);
  }
  if (Has(available, SP_ALG_MD5 | SP_ALG_RC5)) {
    list[1 + n++] = 3;
    list[1 + n++] = uint8_t(SP_WTLS_MAC_MD5);
  }
  list[0] = n;
  return Append(out, list, 1 + n) ? 1 : 0;
}

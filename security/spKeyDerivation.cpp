// SSL 3.0 and TLS 1.0 key derivation (see spKeyDerivation.h). UI thread.
#include "security/spKeyDerivation.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "framework/fwMemory.h"
#include "framework/ids/clClassIds.h"

// Turns the pre-master secret into the master secret, key block, export keys and Finished data of
// both protocol versions. The SSL 3.0 functions nest MD5 over SHA-1 in Ssl3Blocks and
// Ssl3FinishedHalf; the TLS 1.0 ones build a seed from a label and hand it to sp_TlsPrf, which
// XORs an MD5 and a SHA-1 run of sp_PHash. Functions answer 1 or 0, and no state is kept between
// calls. The running transcript hashes belong to the caller and are copied, never finished here.
const char SP_SSL3_SENDER_CLIENT[] = "CLNT";
const char SP_SSL3_SENDER_SERVER[] = "SRVR";
const char SP_TLS_CLIENT_FINISHED[] = "client finished";
const char SP_TLS_SERVER_FINISHED[] = "server finished";

namespace {

constexpr uint32_t kMd5Size = 16;
constexpr uint32_t kSha1Size = 20;
constexpr int32_t kRandom = int32_t(SP_RANDOM_LENGTH);
// The sender strings are fed without their terminating zero.
constexpr uint32_t kSenderLength = 4;
constexpr uint32_t kFinishedLabelLength = 15;

// The salts of the SSL 3.0 master secret and key block, in entries of 10
// bytes: "A", "BB", ... "IIIIIIIII".
constexpr int kSalts = 9;
// Round i, counted from 0, feeds i + 1 bytes of entry i, so the terminating zero is never hashed.
// Nine rounds of 16 bytes cover at most 144 bytes of output.
constexpr char kSalt[kSalts][10] = {"A", "BB", "CCC", "DDDD", "EEEEE", "FFFFFF", "GGGGGGG", "HHHHHHHH", "IIIIIIIII"};

// pad_1 and pad_2: 48 bytes for MD5, the first 40 of them for SHA-1.
constexpr uint32_t kMd5PadLength = 48;
constexpr uint32_t kSha1PadLength = 40;

// Labels of TLS 1.0, used without the terminating zero.
constexpr char kMasterSecret[] = "master secret";
constexpr char kKeyExpansion[] = "key expansion";
constexpr char kClientWriteKey[] = "client write key";
constexpr char kServerWriteKey[] = "server write key";
constexpr char kIvBlock[] = "IV block";
// Sizes the seed buffer in PrfWithRandoms. The two write-key labels are the longest at exactly 16
// characters; a longer label needs a larger value here.
constexpr uint32_t kLabelMax = 16;

// The key of an empty secret: a HMAC key must never be a null pointer,
// which restarts the MAC under the key it had before.
constexpr uint8_t kEmptyKey[1] = {0};

// A hash object of the crypto component, released at the end of the
// scope.
class Hash {
 public:
  // The result of the creation is not looked at here; users test the object through operator bool
  // before the first call.
  explicit Hash(fwClassId id) { fw_CreateInstance(&m_ref, id); }
  IHash* operator->() const { return m_ref.As<IHash>(); }
  IHash* get() const { return m_ref.As<IHash>(); }
  explicit operator bool() const { return bool(m_ref); }

 private:
  fwRef m_ref;
};

// Bytes on the engine heap, wiped and freed at the end of the scope.
class Secret {
 public:
  // A size of 0 still allocates one byte, so a null pointer means that memory ran out and nothing
  // else.
  explicit Secret(uint32_t size) : m_size(size), m_p(static_cast<uint8_t*>(fw_Alloc(size ? size : 1))) {}
  ~Secret() {
    if (m_p) {
      cl_WipeKeyMaterial(m_p, m_size);
      fw_Free(m_p);
    }
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  uint8_t* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  uint32_t m_size;
  uint8_t* m_p;
};

// Wipes a stack buffer when its scope ends.
template <size_t N>
struct Wiped {
  uint8_t bytes[N] = {};
  ~Wiped() { cl_WipeKeyMaterial(bytes, N); }
};

// The hash interface takes signed 32-bit lengths; a larger value would turn negative in the cast.
bool Fits(uint32_t length) { return length <= uint32_t(INT32_MAX); }
bool Ok(fwResult r) { return !fw_Failed(r); }

// An empty piece counts as fed without calling Update, so a null pointer with length 0 is fine.
bool Feed(IHash* h, const void* data, uint32_t length) { return length == 0 || Ok(h->Update(data, int32_t(length))); }

// out = MD5(secret + SHA-1(salt_i + secret + first + second)) for i = 1..,
// `length` bytes: the SSL 3.0 master secret (pre-master, CR, SR) and key
// block (master, SR, CR).
int Ssl3Blocks(const uint8_t* secret, uint32_t secretLength, const uint8_t* first, const uint8_t* second,
               uint8_t* out, uint32_t length) {
  // The limit on length also bounds the salt index in the loop below. Raising
  // SP_SSL3_MAX_KEY_BLOCK past 144 would need more salts.
  if (!secret || secretLength == 0 || !Fits(secretLength) || !first || !second || !out || length == 0 ||
      length > SP_SSL3_MAX_KEY_BLOCK)
    return 0;
  Hash md5(CL_CLSID_MD5), sha(CL_CLSID_SHA1ALT);
  if (!md5 || !sha) return 0;
  Wiped<kSha1Size> inner;
  Wiped<kMd5Size> block;
  // One round yields 16 bytes: a 48-byte master secret takes three rounds, with the salts "A",
  // "BB" and "CCC". Output is written while the secret is still being read, so the two must not
  // overlap.
  for (uint32_t i = 0, done = 0; done < length; ++i) {
    if (!Ok(sha->Init()) || !Feed(sha.get(), kSalt[i], i + 1) || !Feed(sha.get(), secret, secretLength) ||
        !Feed(sha.get(), first, kRandom) || !Feed(sha.get(), second, kRandom) || !Ok(sha->Final(inner.bytes)))
      return 0;
    if (!Ok(md5->Init()) || !Feed(md5.get(), secret, secretLength) || !Feed(md5.get(), inner.bytes, kSha1Size) ||
        !Ok(md5->Final(block.bytes)))
      return 0;
    // The last block is cut to what is left: for 104 bytes, six full rounds give 96 and the
    // seventh gives 8.
    const uint32_t n = std::min(kMd5Size, length - done);
    std::memcpy(out + done, block.bytes, n);
    done += n;
  }
  return 1;
}

// A fresh object of the running hash's class with its state.
bool CopyRunning(IHash* running, Hash& copy) {
  // Finishing the copy leaves the running hash untouched, so later handshake messages can still be
  // added to the transcript.
  return running && copy && Ok(running->CopyStateTo(copy.get()));
}

// One half of the SSL 3.0 Finished: H(master + pad_2 + H(transcript +
// sender + master + pad_1)).
bool Ssl3FinishedHalf(IHash* running, fwClassId id, uint32_t digestSize, uint32_t padLength, const uint8_t* master,
                      uint32_t masterLength, const char* sender, uint8_t* out) {
  uint8_t pad1[kMd5PadLength], pad2[kMd5PadLength];
  std::memset(pad1, 0x36, sizeof pad1);
  std::memset(pad2, 0x5c, sizeof pad2);
  Hash copy(id);
  if (!CopyRunning(running, copy)) return false;
  // Sized for SHA-1's 20 bytes; the MD5 half fills 16, and digestSize keeps the unused rest out of
  // the outer hash.
  Wiped<kSha1Size> inner;
  // A null sender is left out of the hash instead of failing.
  if ((sender && !Feed(copy.get(), sender, kSenderLength)) || !Feed(copy.get(), master, masterLength) ||
      !Feed(copy.get(), pad1, padLength) || !Ok(copy->Final(inner.bytes)))
    return false;
  // Init restarts the same object for the outer hash, which is possible because the inner digest
  // has already been taken out.
  return Ok(copy->Init()) && Feed(copy.get(), master, masterLength) && Feed(copy.get(), pad2, padLength) &&
         Feed(copy.get(), inner.bytes, digestSize) && Ok(copy->Final(out));
}

// The HMAC key of a secret that may be empty.
const uint8_t* KeyOf(const uint8_t* secret, uint32_t length) { return length == 0 ? kEmptyKey : secret; }

// label + first + second (32 bytes each) into seed; its length.
uint32_t BuildSeed(uint8_t* seed, const char* label, const uint8_t* first, const uint8_t* second) {
  const uint32_t n = uint32_t(std::strlen(label));
  std::memcpy(seed, label, n);
  std::memcpy(seed + n, first, SP_RANDOM_LENGTH);
  std::memcpy(seed + n + SP_RANDOM_LENGTH, second, SP_RANDOM_LENGTH);
  return n + 2 * SP_RANDOM_LENGTH;
}

int PrfWithRandoms(const uint8_t* secret, uint32_t secretLength, const char* label, const uint8_t* first,
                   const uint8_t* second, uint8_t* out, uint32_t length) {
  if (!first || !second) return 0;
  uint8_t seed[kLabelMax + 2 * SP_RANDOM_LENGTH];
  const uint32_t seedLength = BuildSeed(seed, label, first, second);
  return sp_TlsPrf(seed, seedLength, secret, secretLength, out, length);
}

}  // namespace

int sp_Ssl3MasterSecret(const uint8_t* preMaster, uint32_t preMasterLength, const uint8_t* clientRandom,
                        const uint8_t* serverRandom, uint8_t* out48) {
  return Ssl3Blocks(preMaster, preMasterLength, clientRandom, serverRandom, out48, SP_MASTER_SECRET_LENGTH);
}

int sp_Ssl3KeyBlock(const uint8_t* master, uint32_t masterLength, const uint8_t* clientRandom,
                    const uint8_t* serverRandom, uint8_t* out, uint32_t length) {
  // The randoms are swapped against the master secret: server first here, client first there. Both
  // sides must use this order or their keys differ.
  return Ssl3Blocks(master, masterLength, serverRandom, clientRandom, out, length);
}

int sp_Ssl3ExportMd5(const uint8_t* first, uint32_t firstLength, const uint8_t* second, const uint8_t* third,
                     uint8_t* out16) {
  if ((firstLength != 0 && !first) || !Fits(firstLength) || !second || !third || !out16) return 0;
  Hash md5(CL_CLSID_MD5);
  if (!md5) return 0;
  return Feed(md5.get(), first, firstLength) && Feed(md5.get(), second, SP_RANDOM_LENGTH) &&
                 Feed(md5.get(), third, SP_RANDOM_LENGTH) && Ok(md5->Final(out16))
             ? 1
             : 0;
}

int sp_Ssl3FinishedHash(IHash* runningMd5, IHash* runningSha1, const uint8_t* master, uint32_t masterLength,
                        const char* sender, uint8_t* out36) {
  if (!runningMd5 || !runningSha1 || !master || masterLength == 0 || !Fits(masterLength) || !out36) return 0;
  // Both halves are collected here first, MD5 at offset 0 and SHA-1 at 16, so out36 is not written
  // when either one fails.
  uint8_t verify[SP_SSL3_VERIFY_LENGTH];
  if (!Ssl3FinishedHalf(runningMd5, CL_CLSID_MD5, kMd5Size, kMd5PadLength, master, masterLength, sender, verify) ||
      !Ssl3FinishedHalf(runningSha1, CL_CLSID_SHA1ALT, kSha1Size, kSha1PadLength, master, masterLength, sender,
                        verify + kMd5Size))
    return 0;
  std::memcpy(out36, verify, sizeof verify);
  return 1;
}

int sp_PHash(IHash* blocks, IHash* chain, const uint8_t* secret, uint32_t secretLength, const uint8_t* seed,
             uint32_t seedLength, uint8_t* out, uint32_t length) {
  // A null secret is accepted only with length 0; KeyOf then puts a non-null key in its place.
  if (!blocks || !chain || (secretLength != 0 && !secret) || !Fits(secretLength) || !seed || seedLength == 0 ||
      !Fits(seedLength) || !out || length == 0)
    return 0;
  uint32_t size = 0;
  // The size is asked of blocks but also used for what chain produces, so both objects must be of
  // the same hash class.
  if (!Ok(blocks->GetDigestSize(&size)) || size == 0 || size > uint32_t(IHash::kMaxDigestSize)) return 0;
  const uint8_t* key = KeyOf(secret, secretLength);
  const int32_t keyLength = int32_t(secretLength);
  Wiped<IHash::kMaxDigestSize> a, block;
  // A(1) = HMAC(secret, seed).
  if (!Ok(chain->HmacInit(key, keyLength)) || !Ok(chain->HmacUpdate(seed, int32_t(seedLength))) ||
      !Ok(chain->HmacFinal(a.bytes)) || !Ok(blocks->HmacInit(key, keyLength)))
    return 0;
  // chain steps A(i) while blocks makes the output. Two objects are needed because each keeps its
  // key across restarts and the two computations alternate.
  for (uint32_t done = 0;;) {
    // Output block HMAC(secret, A(i) + seed); a null key restarts the MAC
    // under the key just set.
    if (!Ok(blocks->HmacInit(nullptr, 0)) || !Ok(blocks->HmacUpdate(a.bytes, int32_t(size))) ||
        !Ok(blocks->HmacUpdate(seed, int32_t(seedLength))) || !Ok(blocks->HmacFinal(block.bytes)))
      return 0;
    // For 48 bytes, MD5 runs three full blocks, while SHA-1 gives 20, 20 and then 8 of its third
    // block.
    const uint32_t n = std::min(size, length - done);
    std::memcpy(out + done, block.bytes, n);
    done += n;
    // Leaves before the next A is computed, since no further block would use it.
    if (done == length) return 1;
    // A(i+1) = HMAC(secret, A(i)).
    if (!Ok(chain->HmacInit(nullptr, 0)) || !Ok(chain->HmacUpdate(a.bytes, int32_t(size))) ||
        !Ok(chain->HmacFinal(a.bytes)))
      return 0;
  }
}

int sp_TlsPrf(const uint8_t* seed, uint32_t seedLength, const uint8_t* secret, uint32_t secretLength,
              uint8_t* out, uint32_t length) {
  if (!seed || seedLength == 0 || (secretLength != 0 && !secret) || !Fits(secretLength) || !out || length == 0)
    return 0;
  // S1 is the first ceil(L/2) bytes, S2 the last ceil(L/2): for an odd L
  // the middle byte belongs to both.
  const uint32_t half = secretLength / 2 + secretLength % 2;
  const uint8_t* s1 = secret;
  // An empty secret leaves S2 null with half 0, which sp_PHash takes as the empty key.
  const uint8_t* s2 = secretLength ? secret + (secretLength - half) : nullptr;
  Hash md5Blocks(CL_CLSID_MD5), md5Chain(CL_CLSID_MD5), shaBlocks(CL_CLSID_SHA1ALT), shaChain(CL_CLSID_SHA1ALT);
  if (!md5Blocks || !md5Chain || !shaBlocks || !shaChain) return 0;
  // Each hash gets a full-length buffer of its own, wiped on every return, because both streams
  // must exist before they can be combined.
  Secret md5Part(length), shaPart(length);
  if (!md5Part || !shaPart) return 0;
  if (!sp_PHash(md5Blocks.get(), md5Chain.get(), s1, half, seed, seedLength, md5Part.get(), length) ||
      !sp_PHash(shaBlocks.get(), shaChain.get(), s2, half, seed, seedLength, shaPart.get(), length))
    return 0;
  // out is written only here, after both runs succeeded, so a failure leaves it unchanged.
  for (uint32_t i = 0; i < length; ++i) out[i] = md5Part.get()[i] ^ shaPart.get()[i];
  return 1;
}

int sp_TlsMasterSecret(const uint8_t* preMaster, uint32_t preMasterLength, const uint8_t* clientRandom,
                       const uint8_t* serverRandom, uint8_t* out48) {
  // sp_TlsPrf would take an empty secret, as the IV block needs, so emptiness is refused here for
  // the pre-master secret.
  if (!preMaster || preMasterLength == 0) return 0;
  return PrfWithRandoms(preMaster, preMasterLength, kMasterSecret, clientRandom, serverRandom, out48,
                        SP_MASTER_SECRET_LENGTH);
}

int sp_TlsKeyBlock(const uint8_t* master, uint32_t masterLength, const uint8_t* clientRandom,
                   const uint8_t* serverRandom, uint8_t* out, uint32_t length) {
  if (!master || masterLength == 0) return 0;
  // Server random first, the reverse of the master secret and of the export derivations below.
  return PrfWithRandoms(master, masterLength, kKeyExpansion, serverRandom, clientRandom, out, length);
}

int sp_TlsExportKey(const uint8_t* keyMaterial, uint32_t keyLength, const uint8_t* clientRandom,
                    const uint8_t* serverRandom, uint8_t* out, uint32_t length, int32_t which) {
  switch (which) {
    case SP_TLS_EXPORT_CLIENT_KEY:
    case SP_TLS_EXPORT_SERVER_KEY:
      // Just the two key cases need key material; the IV case below ignores keyMaterial and
      // keyLength.
      if (!keyMaterial || keyLength == 0) return 0;
      return PrfWithRandoms(keyMaterial, keyLength, which == SP_TLS_EXPORT_CLIENT_KEY ? kClientWriteKey : kServerWriteKey,
                            clientRandom, serverRandom, out, length);
    case SP_TLS_EXPORT_IV_BLOCK:
      // The secret is empty on purpose: the export IVs depend only on the label and the two public
      // randoms. One block holds the IVs of both directions.
      return PrfWithRandoms(nullptr, 0, kIvBlock, clientRandom, serverRandom, out, length);
    default:
      return 0;
  }
}

int sp_TlsFinishedData(IHash* runningMd5, IHash* runningSha1, const uint8_t* master, uint32_t masterLength,
                       const char* label, uint8_t* out12) {
  if (!runningMd5 || !runningSha1 || !master || masterLength == 0 || !label || !out12) return 0;
  // label (15) + MD5 (16) + SHA-1 (20) in a buffer of 56 bytes.
  uint8_t seed[56];
  // Copies a fixed 15 bytes, the length of both Finished labels, so a shorter label would be read
  // past its end.
  std::memcpy(seed, label, kFinishedLabelLength);
  Hash md5(CL_CLSID_MD5), sha(CL_CLSID_SHA1ALT);
  // The digests land right behind the label, MD5 at offset 15 and SHA-1 at 31, which makes a seed
  // of 15 + 16 + 20 = 51 bytes.
  if (!CopyRunning(runningMd5, md5) || !CopyRunning(runningSha1, sha) ||
      !Ok(md5->Final(seed + kFinishedLabelLength)) || !Ok(sha->Final(seed + kFinishedLabelLength + kMd5Size)))
    return 0;
  return sp_TlsPrf(seed, kFinishedLabelLength + kMd5Size + kSha1Size, master, masterLength, out12,
                   SP_TLS_VERIFY_LENGTH);
}

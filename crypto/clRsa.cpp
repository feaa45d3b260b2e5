/*
 * RSA over big numbers, with the block paddings around it. A call on clRsa has its arguments and
 * the numbers it needs checked, then runs one clRsaKey operation, which pads a block of k bytes
 * (the modulus length) or checks one; RawOperation in between turns bytes into a number, raises it
 * and turns it back. Private powers are blinded and go by the CRT when all its numbers are set.
 * The key caches Montgomery contexts and a blinding pair, so NumberChanging must run before a
 * number is replaced. Key operations answer a length, or a negative value on failure.
 */
#include "crypto/clRsa.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "crypto/clHashStates.h"
#include "crypto/clNumberAttribute.h"
#include "crypto/clRandom.h"
#include "framework/fwMemory.h"

namespace {

// Heap bytes that are cleared before they go back (blocks hold plaintext).
class SecretBuffer {
 public:
  // A size of 0 or less becomes 1, so the allocator is never asked for an empty block and a null
  // pointer means that memory ran out.
  explicit SecretBuffer(int32_t size) : m_size(size > 0 ? size_t(size) : 1) {
    m_p = static_cast<uint8_t*>(fw_Alloc(m_size));
  }
  ~SecretBuffer() {
    if (m_p) {
      std::memset(m_p, 0, m_size);
      fw_Free(m_p);
    }
  }
  // A copy would clear and free the same block a second time.
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  uint8_t* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  uint8_t* m_p;
  size_t m_size;
};

// Places the j bytes at from as the last j of the k bytes at out (from may
// be out itself) and zeroes the k - j before them; answers k.
int32_t PlaceRight(uint8_t* out, int32_t k, const uint8_t* from, int32_t j) {
  // The move has to come before the zeroing, since from may lie in the bytes to be zeroed: with k
  // = 4 and j = 2 in place, AA BB becomes 00 00 AA BB. j must not exceed k.
  std::memmove(out + (k - j), from, size_t(j));
  std::memset(out, 0, size_t(k - j));
  return k;
}

// Random bytes none of which is zero; every zero drawn is replaced by a
// fresh draw.
bool NonZeroRandom(uint8_t* p, int32_t length, clRandomSource random) {
  if (length <= 0) return true;
  if (cl_RandomBytes(p, length, random) != length) return false;
  uint8_t pool[64];
  int32_t left = 0;
  for (int32_t i = 0; i < length; ++i) {
    // A loop rather than a test, because the replacement may be zero as well. The pool is drawn
    // only once a zero turns up and is used from its end.
    while (p[i] == 0) {
      if (left == 0) {
        if (cl_RandomBytes(pool, int32_t(sizeof pool), random) != int32_t(sizeof pool)) return false;
        left = int32_t(sizeof pool);
      }
      p[i] = pool[--left];
    }
  }
  std::memset(pool, 0, sizeof pool);
  return true;
}

// SHA-1 of the empty label.
void EmptyLabelHash(uint8_t out[20]) {
  clSha1State s;
  s.Final(out);
}

// DigestInfo prefixes: SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING }.
struct DigestInfoPrefix {
  fwClassId hash;
  int32_t digestLength;
  // Sized for the longest prefix; shorter ones are filled up with zeros, so only prefixLength
  // tells how many bytes count.
  uint8_t prefix[19];
  int32_t prefixLength;
};

// VerifyDigestInfo sizes its buffer for a SHA-256 digest, so an entry with a longer digest needs
// that buffer enlarged too.
const DigestInfoPrefix kDigestInfos[] = {
    {CL_CLSID_MD4, 16,
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10},
     18},
    {CL_CLSID_MD5, 16,
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10},
     18},
    {CL_CLSID_SHA1ALT, 20,
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14},
     15},
    {CL_CLSID_SHA256, 32,
     {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04,
      0x20},
     19},
};

}  // namespace

// ------------------------------------------------------------------ key

clRsaKey::~clRsaKey() {
  clMontgomeryContext::Free(montN);
  clMontgomeryContext::Free(montP);
  clMontgomeryContext::Free(montQ);
  for (clBigNumber* num : {n, e, d, p, q, dmp1, dmq1, iqmp}) clBigNumber::FreeQuiet(num);
  clBlinding::Free(blinding);
}

// Answers the address of the slot, so that a caller can replace the number; the slot itself holds
// null while the number is unset. Null is returned for an unknown id.
clBigNumber** clRsaKey::Number(int32_t id) {
  switch (id) {
    case CL_RSA_N: return &n;
    case CL_RSA_E: return &e;
    case CL_RSA_D: return &d;
    case CL_RSA_P: return &p;
    case CL_RSA_Q: return &q;
    case CL_RSA_DMP1: return &dmp1;
    case CL_RSA_DMQ1: return &dmq1;
    case CL_RSA_IQMP: return &iqmp;
    default: return nullptr;
  }
}

void clRsaKey::NumberChanging(int32_t id) {
  // A cache built for the old value would give wrong results for the new.
  if (id == CL_RSA_N || id == CL_RSA_E) {
    // The pair is made from r^e and the inverse of r modulo n, so it depends on these two numbers
    // and no others.
    clBlinding::Free(blinding);
    blinding = nullptr;
  }
  if (id == CL_RSA_N) {
    clMontgomeryContext::Discard(&montN);
  } else if (id == CL_RSA_P) {
    clMontgomeryContext::Discard(&montP);
  } else if (id == CL_RSA_Q) {
    clMontgomeryContext::Discard(&montQ);
  }
}

bool clRsaKey::Cached(clMontgomeryContext** slot, const clBigNumber* modulus, uint32_t flag,
                      clBigNumberContext* ctx) {
  return clMontgomeryContext::Cached(slot, modulus, (flags & flag) != 0, ctx);
}

// Makes the pair A = r^e and Ai = r^-1 mod n for a random r. An input multiplied by A comes out of
// the private power with a factor r, which Ai removes. With n = 33, e = 3, d = 7 and r = 2, A is 8
// and Ai is 17: input 5 becomes 7, 7^7 gives 28, and 28 * 17 mod 33 = 14, which is 5^7 mod 33.
int clRsaKey::BlindingOn(clBigNumberContext* given) {
  clBigNumberContextHolder own;
  clBigNumberContext* ctx = given ? given : own.p;
  if (!ctx) return 0;
  // The old pair goes first, so after any failure below the slot is null and the next private
  // operation tries again.
  clBlinding::Free(blinding);
  blinding = nullptr;
  if (!n || !e) return 0;
  clBigNumberFrame frame(ctx);
  clBigNumber* r = frame.Get();
  clBigNumber* A = frame.Get();
  if (!r || !A) return 0;
  if (!clBigNumber::RandomRange(r, n, m_random)) return 0;
  // Fails when r has no inverse, that is when it shares a factor with n. The result is a new
  // number outside the frame and has to be freed here.
  clBigNumber* Ai = clBigNumber::ModInverse(nullptr, r, n, ctx);
  if (!Ai) return 0;
  int ok = Cached(&montN, n, kCacheMontN, ctx) && clBigNumber::ModExp(A, r, e, n, ctx, montN);
  if (ok) {
    blinding = clBlinding::Create(A, Ai, n, montN, ctx);
    ok = blinding != nullptr;
  }
  clBigNumber::Free(Ai);
  return ok;
}

// Computes I^d mod n from two powers of half the size. With p = 11, q = 3, d = 7 and I = 5: dmp1 =
// 7, dmq1 = 1 and iqmp = 4, so m1 = 2 and r0 = 3; then (3 - 2) * 4 mod 11 = 4, and 4 * 3 + 2 = 14.
int clRsaKey::CrtModExp(clBigNumber* r0, const clBigNumber* I, clBigNumberContext* ctx) {
  clBigNumberFrame frame(ctx);
  clBigNumber* r1 = frame.Get();
  clBigNumber* m1 = frame.Get();
  clBigNumber* v = frame.Get();
  // Only the last number is tested, which relies on a frame that has failed once failing from then
  // on.
  if (!v) return 0;
  if (!Cached(&montP, p, kCacheMontPQ, ctx) || !Cached(&montQ, q, kCacheMontPQ, ctx)) return 0;

  // m1 = I^dmq1 mod q, r0 = I^dmp1 mod p, raised together.
  clBigNumber* r2 = frame.Get();
  if (!r2) return 0;
  // The input is below n but may exceed either prime, so each power gets its own remainder.
  if (!clBigNumber::Div(nullptr, r1, I, q, ctx)) return 0;
  if (!clBigNumber::Div(nullptr, r2, I, p, ctx)) return 0;
  if (!clBigNumber::ModExpSecretPair(m1, r1, dmq1, q, montQ, r0, r2, dmp1, p, montP, ctx)) return 0;

  // r0 = ((r0 - m1) iqmp mod p) q + m1.
  if (!clBigNumber::Sub(r0, r0, m1)) return 0;
  // One addition is enough unless q is larger than p. With p = 3, q = 11, r0 = 0 and m1 = 10 the
  // difference -10 only rises to -7; times iqmp = 2 that is -14, whose remainder -2 the second
  // test lifts to 1, giving 1 * 11 + 10 = 21.
  if (r0->negative && !clBigNumber::Add(r0, r0, p)) return 0;
  if (!clBigNumber::Mul(r1, r0, iqmp, ctx)) return 0;
  if (!clBigNumber::Div(nullptr, r0, r1, p, ctx)) return 0;
  if (r0->negative && !clBigNumber::Add(r0, r0, p)) return 0;
  if (!clBigNumber::Mul(r1, r0, q, ctx)) return 0;
  // No reduction is needed: r0 is at most p - 1 and m1 at most q - 1, so the sum stays below p *
  // q.
  if (!clBigNumber::Add(r0, r1, m1)) return 0;

  // A faulty result (for instance from inconsistent CRT numbers) must not
  // leave the key: check it against the public exponent and fall back to
  // the plain power.
  if (e && n) {
    if (!clBigNumber::ModExp(v, r0, e, n, ctx, montN)) return 0;
    if (!clBigNumber::Sub(v, v, I)) return 0;
    // The difference may be negative or a multiple of n; only its remainder tells whether the
    // power gives back I.
    if (!clBigNumber::Div(nullptr, v, v, n, ctx) || !clBigNumber::NonNegMod(v, n)) return 0;
    if (!clBigNumber::IsZero(v)) {
      // Without d there is nothing to fall back on, and failing is better than handing out the
      // wrong result.
      if (!d) return 0;
      if (!clBigNumber::ModExpSecret(r0, I, d, n, ctx, nullptr)) return 0;
    }
  }
  return 1;
}

// Blinds f in place, raises it and unblinds the result, so the caller's f is changed. The pair is
// made on the first private operation and needs e, which means that a key without e fails here
// even if d is set.
int clRsaKey::PrivateOperation(clBigNumber* r, clBigNumber* f, clBigNumberContext* ctx) {
  if (!blinding && !BlindingOn(ctx)) return 0;
  if (!clBlinding::Convert(f, blinding, ctx)) return 0;
  // The CRT path needs all five numbers; if one is unset, d has to be there.
  if (p && q && dmp1 && dmq1 && iqmp) {
    if (!CrtModExp(r, f, ctx)) return 0;
  } else {
    if (!d || !clBigNumber::ModExpSecret(r, f, d, n, ctx, nullptr)) return 0;
  }
  return clBlinding::Invert(r, blinding, ctx);
}

// ------------------------------------------------------------ padding

namespace {

// The PKCS#1 v1.5 frame of a k-byte block: 00, the block type, a padding
// area of k - 3 - length bytes left for the caller to fill, 00, the data.
// Answers the padding area, or null when the data does not fit (more than
// k - 11 bytes, at least 8 of padding being required).
uint8_t* Pkcs1Frame(uint8_t* block, int32_t k, uint8_t type, const uint8_t* data, int32_t length) {
  // With k = 128 and 20 bytes of data the padding area is bytes 2 to 106 (105 bytes), the
  // separator is byte 107 and the data starts at 108.
  if (length < 0 || length > k - 11) return nullptr;
  block[0] = 0x00;
  block[1] = type;
  block[k - 1 - length] = 0x00;
  if (length) std::memcpy(block + k - length, data, size_t(length));
  return block + 2;
}

}  // namespace

// Nothing here is random: the same data gives the same block, which VerifyDigestInfo relies on
// when it rebuilds what the signer made.
int clRsaKey::PadType1(uint8_t* block, int32_t k, const uint8_t* data, int32_t length) {
  uint8_t* padding = Pkcs1Frame(block, k, 0x01, data, length);
  if (!padding) return 0;
  std::memset(padding, 0xFF, size_t(k - 3 - length));
  return 1;
}

int clRsaKey::PadType2(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random) {
  uint8_t* padding = Pkcs1Frame(block, k, 0x02, data, length);
  // The padding must be free of zeros because CheckType2 takes the first zero for the separator.
  return padding && NonZeroRandom(padding, k - 3 - length, random) ? 1 : 0;
}

int clRsaKey::PadSslv23(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random) {
  // Type 2 whose last 8 padding bytes are the rollback marker 03.
  uint8_t* padding = Pkcs1Frame(block, k, 0x02, data, length);
  // With the longest data, k - 11 bytes, the random part is empty, and the 8 marker bytes are the
  // whole padding.
  if (!padding || !NonZeroRandom(padding, k - 11 - length, random)) return 0;
  std::memset(padding + (k - 11 - length), 0x03, 8);
  return 1;
}

// Joins SHA-1 digests of the seed followed by a 4-byte counter, high byte first, and cuts the last
// one to fit. A mask of 107 bytes takes six digests, of which the sixth gives 7 bytes. The mask
// must not overlap the seed, which is read again for each digest.
void clRsaKey::Mgf1(uint8_t* mask, int32_t length, const uint8_t* seed, int32_t seedLength) {
  uint8_t digest[kSha1Size];
  for (uint32_t counter = 0; length > 0; ++counter) {
    const uint8_t c[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8), uint8_t(counter)};
    clSha1State s;
    s.Update(seed, seedLength);
    s.Update(c, 4);
    s.Final(digest);
    int32_t take = length < kSha1Size ? length : kSha1Size;
    std::memcpy(mask, digest, size_t(take));
    mask += take;
    length -= take;
  }
}

// The block is 00, a 20-byte seed, then db: the label hash, zeros, 01 and the data. For k = 128 db
// has 107 bytes and the data at most 86; 10 bytes of data leave 76 zeros, with the 01 at db[96].
int clRsaKey::PadOaep(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random) {
  const int32_t h = kSha1Size;
  // k must be at least 42, the size of a block that holds no data; below that the zero area would
  // get a negative length.
  if (k - 1 < 2 * h + 1 || length < 0 || length > k - 2 * h - 2) return 0;
  uint8_t* seed = block + 1;
  uint8_t* db = block + 1 + h;
  const int32_t dbLength = k - 1 - h;
  block[0] = 0x00;
  EmptyLabelHash(db);
  std::memset(db + h, 0, size_t(dbLength - h - length - 1));
  db[dbLength - length - 1] = 0x01;
  if (length) std::memcpy(db + dbLength - length, data, size_t(length));
  if (cl_RandomBytes(seed, h, random) != h) return 0;
  SecretBuffer mask(dbLength);
  if (!mask) return 0;
  // The order matters: db is masked from the plain seed, then the seed from the masked db.
  // CheckOaep can therefore recover the seed first and db after it.
  Mgf1(mask.Get(), dbLength, seed, h);
  for (int32_t i = 0; i < dbLength; ++i) db[i] ^= mask.Get()[i];
  uint8_t seedMask[kSha1Size];
  Mgf1(seedMask, h, db, dbLength);
  for (int32_t i = 0; i < h; ++i) seed[i] ^= seedMask[i];
  return 1;
}

// Answers the data length, which is at most k - 11 because of the 8 padding bytes required, or -1.
// Zero is a valid answer and stands for a block without data.
int32_t clRsaKey::CheckType1(uint8_t* out, const uint8_t* from, int32_t j, int32_t k) {
  // The leading zero byte vanished from the minimal form.
  if (j != k - 1 || j < 1 || from[0] != 0x01) return -1;
  int32_t i = 1;
  while (i < j && from[i] == 0xFF) ++i;
  if (i >= j || from[i] != 0x00) return -1;  // another byte before the separator, or none
  int32_t pad = i - 1;
  if (pad < 8) return -1;
  // The type byte and the separator are the 2 taken off: for k = 128, j = 127 and 105 padding
  // bytes leave 20 bytes of data.
  int32_t length = j - 2 - pad;
  if (length) std::memcpy(out, from + i + 1, size_t(length));
  return length;
}

// Like CheckType1, but the padding may hold any byte except zero and ends at the first one. With
// rollbackCheck a block carrying the marker that PadSslv23 writes is refused.
int32_t clRsaKey::CheckType2(uint8_t* out, const uint8_t* from, int32_t j, int32_t k, bool rollbackCheck) {
  if (j != k - 1 || j < 1 || from[0] != 0x02) return -1;
  int32_t i = 1;
  while (i < j && from[i] != 0x00) ++i;
  if (i >= j) return -1;
  int32_t pad = i - 1;
  if (pad < 8) return -1;
  if (rollbackCheck) {
    bool marked = true;
    // At least 8 padding bytes are certain by now, so t starts at 1 or later and stays inside the
    // padding.
    for (int32_t t = i - 8; t < i; ++t) marked = marked && from[t] == 0x03;
    if (marked) return -1;
  }
  int32_t length = j - 2 - pad;
  if (length) std::memcpy(out, from + i + 1, size_t(length));
  return length;
}

// Undoes PadOaep on a block that has lost its leading zeros. Answers the data length, 0 for an
// empty message, or -1.
int32_t clRsaKey::CheckOaep(uint8_t* out, const uint8_t* from, int32_t j, int32_t k) {
  const int32_t h = kSha1Size;
  // More than k - 1 bytes would mean that the first byte of the block was not 00.
  if (k - 1 < 2 * h + 1 || j < 0 || j > k - 1) return -1;
  const int32_t emLength = k - 1;
  const int32_t dbLength = emLength - h;
  SecretBuffer em(emLength);
  if (!em) return -1;
  // Seed and db are found by their offsets, so the zeros missing at the front must be put back
  // first.
  PlaceRight(em.Get(), emLength, from, j);
  uint8_t* seed = em.Get();
  uint8_t* db = em.Get() + h;
  uint8_t mask[kSha1Size];
  // The seed was masked from the masked db, so it is recovered while db is still untouched.
  Mgf1(mask, h, db, dbLength);
  for (int32_t i = 0; i < h; ++i) seed[i] ^= mask[i];
  SecretBuffer dbMask(dbLength);
  if (!dbMask) return -1;
  Mgf1(dbMask.Get(), dbLength, seed, h);
  for (int32_t i = 0; i < dbLength; ++i) db[i] ^= dbMask.Get()[i];

  // One failure for every check, so the answer tells nothing of which.
  uint8_t lHash[kSha1Size];
  EmptyLabelHash(lHash);
  uint8_t bad = 0;
  // Differences are gathered over the whole hash instead of stopping at the first.
  for (int32_t i = 0; i < h; ++i) bad |= uint8_t(db[i] ^ lHash[i]);
  int32_t i = h;
  while (i < dbLength && db[i] == 0) ++i;
  // If db holds only zeros after the hash, i equals dbLength; testing that first keeps the read
  // inside the buffer.
  if (i >= dbLength || db[i] != 0x01) bad |= 1;
  int32_t length = dbLength - i - 1;
  if (length > k) bad |= 1;
  if (bad) return -1;
  if (length > 0) std::memcpy(out, db + i + 1, size_t(length));
  return length;
}

// ----------------------------------------------------------- primitives

int32_t clRsaKey::OperationLength(Exponent x, int32_t length) const {
  // Answers k, the size every block and result buffer is measured by, or -1. For the private
  // exponent e is not asked for here, and neither is d; PrivateOperation finds out what is there.
  if (!n || (x == Exponent::kPublic && !e) || length < 0) return -1;
  return ModulusBytes();
}

// Writes the result in its minimal form, so the length may be below k: callers restore the leading
// zeros with PlaceRight or allow for them in their checks. out needs room for k bytes.
int32_t clRsaKey::RawOperation(Exponent x, const uint8_t* in, int32_t length, uint8_t* out) {
  const int32_t k = OperationLength(x, length);
  if (k < 0 || length > k) return -1;
  clBigNumberContextHolder ctx;
  if (!ctx.p) return -1;
  clBigNumberFrame frame(ctx.p);
  clBigNumber* f = frame.Get();
  clBigNumber* r = frame.Get();
  if (!r) return -1;
  if (!clBigNumber::FromBytes(in, length, f)) return -1;
  // A number has to be below the modulus, or the power could not give it back. The separate code
  // lets VerifyDigestInfo tell a bad signature from an internal failure.
  if (clBigNumber::CompareAbs(f, n) >= 0) return kInputOutOfRange;
  if (x == Exponent::kPublic) {
    if (!Cached(&montN, n, kCacheMontN, ctx.p)) return -1;
    if (!clBigNumber::ModExp(r, f, e, n, ctx.p, montN)) return -1;
  } else {
    if (!PrivateOperation(r, f, ctx.p)) return -1;
  }
  return clBigNumber::ToBytes(r, out);
}

// The padded block is always k bytes long, and so is the result, whatever the length of the data.
int32_t clRsaKey::PublicEncrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode) {
  const int32_t k = OperationLength(Exponent::kPublic, length);
  if (k < 1) return -1;
  SecretBuffer block(k);
  if (!block) return -1;
  int ok = 0;
  switch (mode) {
    case CL_RSA_MODE_PKCS1: ok = PadType2(block.Get(), k, in, length, m_random); break;
    case CL_RSA_MODE_SSLV23: ok = PadSslv23(block.Get(), k, in, length, m_random); break;
    case CL_RSA_MODE_OAEP: ok = PadOaep(block.Get(), k, in, length, m_random); break;
    case CL_RSA_MODE_NONE:
      // Without padding the data is the block, so it has to fill all k bytes.
      if (length == k) {
        std::memcpy(block.Get(), in, size_t(k));
        ok = 1;
      }
      break;
    default: break;
  }
  if (!ok) return -1;
  const int32_t j = RawOperation(Exponent::kPublic, block.Get(), k, out);
  if (j < 0) return -1;
  // The result may have come out shorter, so it is moved to the end of the same buffer.
  return PlaceRight(out, k, out, j);
}

// Recovers what PrivateEncrypt padded, so only type 1 and raw blocks are known; another mode
// fails, though only after the power has been computed.
int32_t clRsaKey::PublicDecrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode) {
  const int32_t k = OperationLength(Exponent::kPublic, length);
  if (k < 0) return -1;
  SecretBuffer buf(k);
  if (!buf) return -1;
  const int32_t j = RawOperation(Exponent::kPublic, in, length, buf.Get());
  if (j < 0) return -1;
  switch (mode) {
    case CL_RSA_MODE_PKCS1: return CheckType1(out, buf.Get(), j, k);
    case CL_RSA_MODE_NONE: return PlaceRight(out, k, buf.Get(), j);
    default: return -1;
  }
}

int32_t clRsaKey::PrivateDecrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode) {
  const int32_t k = OperationLength(Exponent::kPrivate, length);
  if (k < 0) return -1;
  SecretBuffer buf(k);
  if (!buf) return -1;
  const int32_t j = RawOperation(Exponent::kPrivate, in, length, buf.Get());
  if (j < 0) return -1;
  switch (mode) {
    case CL_RSA_MODE_PKCS1: return CheckType2(out, buf.Get(), j, k, false);
    case CL_RSA_MODE_SSLV23:
      // The type byte, 8 padding bytes and the separator make 10, the least a padded block can
      // hold.
      if (j < 10) return -1;
      return CheckType2(out, buf.Get(), j, k, true);
    case CL_RSA_MODE_NONE: return PlaceRight(out, k, buf.Get(), j);
    case CL_RSA_MODE_OAEP: return CheckOaep(out, buf.Get(), j, k);
    default: return -1;
  }
}

// The signing side: type 1 padding or a raw block of exactly k bytes, any other mode being refused
// before the private power.
int32_t clRsaKey::PrivateEncrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode) {
  const int32_t k = OperationLength(Exponent::kPrivate, length);
  if (k < 1) return -1;
  SecretBuffer block(k);
  if (!block) return -1;
  if (mode == CL_RSA_MODE_PKCS1) {
    if (!PadType1(block.Get(), k, in, length)) return -1;
  } else if (mode == CL_RSA_MODE_NONE) {
    if (length != k) return -1;
    std::memcpy(block.Get(), in, size_t(k));
  } else {
    return -1;
  }
  const int32_t j = RawOperation(Exponent::kPrivate, block.Get(), k, out);
  if (j < 0) return -1;
  return PlaceRight(out, k, out, j);
}

// Answers 1 for a match, 0 for a signature that does not fit, and -1 when the check could not be
// made, as for an unknown hash, a missing number or lack of memory. Nothing in the recovered block
// is parsed: it is compared with the one block allowed, so other padding or extra bytes cannot
// match.
int clRsaKey::VerifyDigestInfo(fwClassId hashClassId, const uint8_t* digest, int32_t digestLength,
                               const uint8_t* signature, int32_t signatureLength) {
  const DigestInfoPrefix* info = nullptr;
  for (const auto& d : kDigestInfos)
    if (d.hash == hashClassId) info = &d;
  if (!info || !digest || !signature || !n || !e) return -1;
  if (digestLength != info->digestLength) return 0;
  int32_t k = ModulusBytes();
  int32_t t = info->prefixLength + info->digestLength;
  // The frame takes 11 bytes beside the DigestInfo: for SHA-256 that is 19 + 32 + 11, so the
  // modulus needs at least 62 bytes.
  if (signatureLength != k || k < t + 11) return 0;
  // The block the signer must have made, byte for byte: the DigestInfo in a
  // type 1 block.
  SecretBuffer expected(k);
  SecretBuffer got(k);
  if (!expected || !got) return -1;
  uint8_t digestInfo[sizeof(DigestInfoPrefix::prefix) + clSha256State::kDigestSize];  // the longest digest
  std::memcpy(digestInfo, info->prefix, size_t(info->prefixLength));
  std::memcpy(digestInfo + info->prefixLength, digest, size_t(info->digestLength));
  uint8_t* x = expected.Get();
  if (!PadType1(x, k, digestInfo, t)) return -1;

  const int32_t j = RawOperation(Exponent::kPublic, signature, signatureLength, got.Get());
  if (j == kInputOutOfRange) return 0;  // no signature of this key
  if (j < 0) return -1;
  // Puts back the leading 00 that the minimal form drops, so that both blocks compare over all k
  // bytes.
  PlaceRight(got.Get(), k, got.Get(), j);
  return std::memcmp(got.Get(), x, size_t(k)) == 0 ? 1 : 0;
}

// --------------------------------------------------------------- object

clRsa* cl_CreateRsa(fwClassId classId) { return new (std::nothrow) clRsa(classId); }

fwResult clRsa::SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1) return CL_E_MISSING_ARGUMENT;
  // The slot test also guards the index: id is used for m_attributeLengths only after Number has
  // accepted it.
  clBigNumber** slot = m_key.Number(id);
  if (!slot) return CL_E_INVALID_SELECTOR;
  // Called before the number is replaced; should storing fail, the dropped caches are simply built
  // again when next needed.
  m_key.NumberChanging(id);
  return cl_StoreNumberAttribute(slot, bytes, length, &m_attributeLengths[id]);
}

fwResult clRsa::GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) {
  clBigNumber** slot = m_key.Number(id);
  if (!slot) return CL_E_INVALID_SELECTOR;
  return cl_ReadNumberAttribute(*slot, m_attributeLengths[id], buffer, outLength);
}

// An unknown id leaves the earlier mode in force. The mode applies to all four primitives, but not
// to VerifyDigest, which uses type 1 blocks throughout.
fwResult clRsa::SetPadding(int32_t paddingId) {
  switch (paddingId) {
    case CL_RSA_PADDING_NONE: m_paddingMode = CL_RSA_MODE_NONE; break;
    case CL_RSA_PADDING_PKCS1: m_paddingMode = CL_RSA_MODE_PKCS1; break;
    case CL_RSA_PADDING_SSLV23: m_paddingMode = CL_RSA_MODE_SSLV23; break;
    case CL_RSA_PADDING_OAEP: m_paddingMode = CL_RSA_MODE_OAEP; break;
    default: return CL_E_INVALID_SELECTOR;
  }
  return CL_OK;
}

// Common path of the four primitives: bad arguments are reported before a missing number.
// outLength also receives the negative value of a failed operation, so callers should go by the
// result code.
fwResult clRsa::RunPrimitive(KeyOperation operation, bool ready, fwResult failure, const uint8_t* in,
                             uint8_t* out, int32_t inLength, int32_t* outLength) {
  if (!in || !out || inLength < 1 || !outLength) return CL_E_MISSING_ARGUMENT;
  if (!ready) return CL_E_NOT_READY;
  const int32_t r = (m_key.*operation)(inLength, in, out, m_paddingMode);
  *outLength = r;
  return r < 0 ? failure : CL_OK;
}

fwResult clRsa::Verify(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) {
  return RunPrimitive(&clRsaKey::PublicDecrypt, m_key.n && m_key.e, CL_E_DECRYPT_FAILED, in, out, inLength,
                      outLength);
}

fwResult clRsa::Decrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) {
  // d is required even if all the CRT numbers are set.
  return RunPrimitive(&clRsaKey::PrivateDecrypt, m_key.n && m_key.d, CL_E_DECRYPT_FAILED, in, out, inLength,
                      outLength);
}

fwResult clRsa::Encrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) {
  return RunPrimitive(&clRsaKey::PublicEncrypt, m_key.n && m_key.e, CL_E_ENCRYPT_FAILED, in, out, inLength,
                      outLength);
}

fwResult clRsa::Sign(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) {
  // The private power needs the modulus, e, p and q, and d unless all the CRT
  // numbers are there.
  const bool crt = m_key.dmp1 && m_key.dmq1 && m_key.iqmp;
  // e is needed for the blinding pair, which every private power goes through.
  const bool ready = m_key.n && m_key.e && m_key.p && m_key.q && (crt || m_key.d);
  return RunPrimitive(&clRsaKey::PrivateEncrypt, ready, CL_E_ENCRYPT_FAILED, in, out, inLength, outLength);
}

fwResult clRsa::VerifyDigest(fwClassId hashClassId, const uint8_t* digest, int32_t digestLength,
                             const uint8_t* signature, int32_t signatureLength) {
  if (!digest || !signature || digestLength < 1 || signatureLength < 1) return CL_E_MISSING_ARGUMENT;
  if (!m_key.n || !m_key.e) return CL_E_NOT_READY;
  // A signature that does not match and a check that could not be made, such as one with an
  // unknown hash, give the same error.
  return m_key.VerifyDigestInfo(hashClassId, digest, digestLength, signature, signatureLength) == 1
             ? CL_OK
             : CL_E_DECRYPT_FAILED;
}

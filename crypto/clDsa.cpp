/*
 * Verifies DSA signatures over a digest supplied by the caller. Domain parameters, public value
 * and the signature pair (r, s) are all stored beforehand through SetAttribute, and Verify then
 * combines them with the digest. The key holds the parameters and a Montgomery context for p that
 * is built on the first verification and reused until p is replaced, while the signature pair
 * lives in a separate structure owned by the object.
 */
#include "crypto/clDsa.h"

#include <initializer_list>
#include <new>

#include "crypto/clNumberAttribute.h"

clDsaKey::~clDsaKey() {
  for (clBigNumber* n : {p, q, g, y, x, kinv, rPre}) clBigNumber::FreeQuiet(n);
  clMontgomeryContext::Free(montP);
}

// Not const, because it may fill montP. A missing or out-of-range r or s is an invalid signature
// (0), while missing parameters and failed arithmetic are errors (-1).
int clDsaKey::Verify(const uint8_t* digest, int32_t length, const clBigNumber* r, const clBigNumber* s) {
  if (!p || !q || !g) return -1;
  clBigNumberContextHolder ctx;
  if (!ctx.p) return -1;
  // 0 < r < q and 0 < s < q.
  for (const clBigNumber* v : {r, s}) {
    // This must come before the inversion below, since s = 0 has no inverse modulo q.
    if (!v || clBigNumber::IsZero(v) || v->negative || clBigNumber::CompareAbs(v, q) >= 0) return 0;
  }
  clBigNumberFrame frame(ctx.p);
  clBigNumber* w = frame.Get();
  clBigNumber* u1 = frame.Get();
  clBigNumber* u2 = frame.Get();
  clBigNumber* t = frame.Get();
  if (!t) return -1;
  // w = 1/s, u1 = digest * w and u2 = r * w, all mod q. For p = 23, q = 11, g = 4, y = 18, digest
  // 6 and r = s = 5: w = 9, u1 = 10, u2 = 1, then t = 4^10 * 18 mod 23 = 16, and 16 mod 11 = 5
  // equals r, so the result is 1.
  if (!clBigNumber::ModInverse(w, s, q, ctx.p)) return -1;
  // The whole digest is the number; it is not cut to the length of q.
  if (!clBigNumber::FromBytes(digest, length, u1)) return -1;
  if (!clBigNumber::ModMul(u1, u1, w, q, ctx.p)) return -1;
  if (!clBigNumber::ModMul(u2, r, w, q, ctx.p)) return -1;
  if (!clMontgomeryContext::Cached(&montP, p, flags & kCacheMontP, ctx.p)) return -1;
  if (!y) return -1;
  // t = g^u1 y^u2 mod p; v = t mod q.
  if (!clBigNumber::ModExp2(t, g, u1, y, u2, p, ctx.p, montP)) return -1;
  // Only the remainder is wanted, so the quotient is null and t is overwritten in place.
  if (!clBigNumber::Div(nullptr, t, t, q, ctx.p)) return -1;
  return clBigNumber::CompareAbs(t, r) == 0 ? 1 : 0;
}

// The object takes over the signature structure; if its own allocation fails, the structure is
// still unowned and is deleted here.
clDsa* clDsa::Create(fwClassId classId) {
  auto* sig = new (std::nothrow) clDsaSignature();
  if (!sig) return nullptr;
  auto* dsa = new (std::nothrow) clDsa(classId, sig);
  if (!dsa) delete sig;
  return dsa;
}

// The structure has no destructor of its own, so its two numbers are freed before it. The key's
// numbers go with m_key.
clDsa::~clDsa() {
  clBigNumber::Free(m_signature->r);
  clBigNumber::Free(m_signature->s);
  delete m_signature;
}

// A non-null result means id is 12 to 20, so the length index id - kFirstAttribute stays within 0
// to 8.
clBigNumber** clDsa::Number(int32_t id) {
  switch (id) {
    case CL_DSA_P: return &m_key.p;
    case CL_DSA_Q: return &m_key.q;
    case CL_DSA_G: return &m_key.g;
    case CL_DSA_Y: return &m_key.y;
    case CL_DSA_X: return &m_key.x;
    case CL_DSA_KINV: return &m_key.kinv;
    case CL_DSA_RPRE: return &m_key.rPre;
    case CL_DSA_SIG_R: return &m_signature->r;
    case CL_DSA_SIG_S: return &m_signature->s;
    default: return nullptr;
  }
}

fwResult clDsa::SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1) return CL_E_MISSING_ARGUMENT;
  clBigNumber** slot = Number(id);
  if (!slot) return CL_OK;  // other ids change nothing
  if (id == CL_DSA_P) clMontgomeryContext::Discard(&m_key.montP);  // it belongs to the old prime
  return cl_StoreNumberAttribute(slot, bytes, length, &m_attributeLengths[id - kFirstAttribute]);
}

fwResult clDsa::GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) {
  clBigNumber** slot = Number(id);
  if (!slot) return CL_E_INVALID_SELECTOR;
  return cl_ReadNumberAttribute(*slot, m_attributeLengths[id - kFirstAttribute], buffer, outLength);
}

fwResult clDsa::SetPadding(int32_t) { return CL_FAIL; }

fwResult clDsa::Verify(const uint8_t* in, uint8_t*, int32_t inLength, int32_t*) {
  // Without a digest there is nothing the signature could vouch for.
  if (!in || inLength < 1) return CL_FAIL;
  // Comparing with 1 turns both a mismatch (0) and an error (-1) into CL_FAIL; a plain truth test
  // would accept -1.
  return m_key.Verify(in, inLength, m_signature->r, m_signature->s) == 1 ? CL_OK : CL_FAIL;
}

fwResult clDsa::Decrypt(const uint8_t*, uint8_t*, int32_t, int32_t*) { return CL_FAIL; }
fwResult clDsa::Encrypt(const uint8_t*, uint8_t*, int32_t, int32_t*) { return CL_FAIL; }
fwResult clDsa::Sign(const uint8_t*, uint8_t*, int32_t, int32_t*) { return CL_FAIL; }

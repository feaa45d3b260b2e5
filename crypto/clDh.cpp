/*
 * Runs Diffie-Hellman over numbers stored one by one: attributes fill the key's fields,
 * GenerateKey computes g^private mod p, and ComputeSecret parses the peer's value and raises it to
 * the private value. Both powers go through PowerModP and share one Montgomery context, built on
 * first use and kept in montP, so it must be dropped whenever p changes. The group has to be
 * stored before a key pair can be made, and a private value must exist before a secret can be
 * computed.
 */
#include "crypto/clDh.h"

#include <initializer_list>
#include <new>

#include "crypto/clNumberAttribute.h"

// The key owns its four numbers and the cached context; fields that were never set arrive here as
// null.
clDhKey::~clDhKey() {
  for (clBigNumber* n : {p, g, publicValue, privateValue}) clBigNumber::FreeQuiet(n);
  clMontgomeryContext::Free(montP);
}

// The exponent is always the private value: the power takes the same time
// whatever its bits (the shorter one-word-base power branched on them).
int clDhKey::PowerModP(clBigNumber* r, const clBigNumber* base, const clBigNumber* exponent, const clBigNumber* p,
                       clBigNumberContext* ctx, clMontgomeryContext* mont) {
  return clBigNumber::ModExpSecret(r, base, exponent, p, ctx, mont);
}

// Computes the public value from a stored private value, or draws one first. With p = 23, which
// has 5 bits, the draw has 4 bits and its top bit set, so it lies between 8 and 15.
int clDhKey::GenerateKey() {
  clBigNumberContextHolder ctx;
  if (!ctx.p || !p || !g) return 0;
  clBigNumberHolder newPrivate, newPublic;
  clBigNumber* priv = privateValue;
  bool draw = false;
  if (!priv) {
    priv = newPrivate.p = clBigNumber::Create();
    if (!priv) return 0;
    draw = true;
  }
  clBigNumber* pub = publicValue;
  if (!pub) {
    pub = newPublic.p = clBigNumber::Create();
    if (!pub) return 0;
  }
  // The cached context is prepared before the draw, as the power below needs it for this p.
  if (!clMontgomeryContext::Cached(&montP, p, flags & kCacheMontP, ctx.p)) return 0;
  // NumBits(p) - 1 bits with the top one set: exactly that long, below p.
  if (draw && !clBigNumber::Random(priv, clBigNumber::NumBits(p) - 1, 0, 0, m_random)) return 0;
  if (!PowerModP(pub, g, priv, p, ctx.p, montP)) return 0;
  // The fields are set only once every step has succeeded, so a failure leaves an empty field
  // empty and the holders free the new numbers. After this point the key owns them, and without
  // the two Release calls the holders would free them on return.
  privateValue = priv;
  publicValue = pub;
  newPrivate.Release();
  newPublic.Release();
  return 1;
}

int32_t clDhKey::ComputeKey(uint8_t* out, const clBigNumber* peer) {
  clBigNumberContextHolder ctx;
  if (!ctx.p || !privateValue || !p) return -1;
  // Only 1 < y < p - 1 is a value of the group worth agreeing on: 0, 1 and
  // p - 1 (and anything outside) would force a secret the peer can predict.
  clBigNumberFrame frame(ctx.p);
  clBigNumber* pm1 = frame.Get();
  clBigNumber* s = frame.Get();
  // Testing the last number stands for both, which relies on Get continuing to return null after a
  // failure.
  if (!s) return -1;
  if (!clBigNumber::Copy(pm1, p) || !clBigNumber::SubWord(pm1, 1)) return -1;
  // The bit count rejects 0 and 1, the comparison p - 1 and above: with p = 23, pm1 is 22 and
  // peers from 2 to 21 pass.
  if (peer->negative || clBigNumber::NumBits(peer) <= 1 || clBigNumber::Compare(peer, pm1) >= 0) return -1;
  if (!clMontgomeryContext::Cached(&montP, p, flags & kCacheMontP, ctx.p)) return -1;
  if (!PowerModP(s, peer, privateValue, p, ctx.p, montP)) return -1;
  return clBigNumber::ToBytes(s, out);
}

clDiffieHellman* clDiffieHellman::Create(fwClassId classId, clRandomSource random) {
  if (classId != CL_CLSID_DIFFIE_HELLMAN) return nullptr;
  return new (std::nothrow) clDiffieHellman(classId, random);
}

clDiffieHellman::~clDiffieHellman() { clBigNumber::Free(m_peerValue); }

// Gives the address of the field, so that storing can fill a slot that is still null. A non-null
// result also proves that id is 8 to 11, which keeps the length index id - kFirstAttribute within
// 0 to 3.
clBigNumber** clDiffieHellman::Number(int32_t id) {
  switch (id) {
    case CL_DH_P: return &m_key.p;
    case CL_DH_G: return &m_key.g;
    case CL_DH_PUBLIC: return &m_key.publicValue;
    case CL_DH_PRIVATE: return &m_key.privateValue;
    default: return nullptr;
  }
}

fwResult clDiffieHellman::SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1) return CL_E_MISSING_ARGUMENT;
  clBigNumber** slot = Number(id);
  if (!slot) return CL_OK;  // other ids change nothing
  // The context was derived from the old p; left in place, later powers would be reduced with the
  // wrong modulus.
  if (id == CL_DH_P) clMontgomeryContext::Discard(&m_key.montP);
  return cl_StoreNumberAttribute(slot, bytes, length, &m_attributeLengths[id - kFirstAttribute]);
}

fwResult clDiffieHellman::GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) {
  clBigNumber** slot = Number(id);
  if (!slot) return CL_E_INVALID_SELECTOR;
  return cl_ReadNumberAttribute(*slot, m_attributeLengths[id - kFirstAttribute], buffer, outLength);
}

fwResult clDiffieHellman::GenerateKey() { return m_key.GenerateKey() ? CL_OK : CL_E_NOT_AVAILABLE; }

fwResult clDiffieHellman::ComputeSecret(const uint8_t* peer, int32_t peerLength, uint8_t* out,
                                        int32_t* outLength) {
  if (!peer || !out || !outLength) return CL_E_MISSING_ARGUMENT;
  // The previous peer number is handed in for reuse. On a null result m_peerValue keeps its old
  // pointer, so the destructor still frees it.
  clBigNumber* v = clBigNumber::FromBytes(peer, peerLength, m_peerValue);
  int32_t r = -1;
  if (v) {
    m_peerValue = v;
    r = m_key.ComputeKey(out, v);
  }
  *outLength = r;
  return r < 0 ? CL_E_NOT_AVAILABLE : CL_OK;
}

fwResult clDiffieHellman::Reserved10() { return CL_E_UNUSED_SLOT; }

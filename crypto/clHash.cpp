/*
 * Implements the digest objects and the HMAC built on them. clHashObject forwards the digest calls
 * to its running state, while clHashBase writes HMAC once in terms of those virtual calls. A MAC
 * uses the object's own running state for the message and two cloned objects that hold the state
 * after each pad. HmacInit must therefore run before HmacUpdate and HmacFinal, and a plain Init,
 * Digest or Final in between disturbs the MAC in progress.
 */
#include "crypto/clHash.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <new>

namespace {

// The slots take 32-bit lengths; longer inputs go in pieces of this size (a
// multiple of the block size, so whole blocks stay whole).
constexpr size_t kLargePiece = size_t(1) << 30;

}  // namespace

// ------------------------------------------------------------------ IHash

fwResult IHash::UpdateLarge(const void* data, size_t length) {
  if (length == 0) return CL_OK;
  if (data == nullptr) return CL_FAIL;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length != 0) {
    // Each piece is at most 2^30 bytes, so the cast to int32_t cannot overflow. An input of 2.5 *
    // 2^30 bytes goes in as two full pieces and one of 2^29.
    const size_t n = length < kLargePiece ? length : kLargePiece;
    const fwResult r = Update(p, static_cast<int32_t>(n));
    if (fw_Failed(r)) return r;
    p += n;
    length -= n;
  }
  return CL_OK;
}

fwResult IHash::DigestLarge(const void* data, size_t length, uint8_t* out) {
  if (out == nullptr || (data == nullptr && length != 0)) return CL_FAIL;
  Init();
  const fwResult r = UpdateLarge(data, length);
  if (fw_Failed(r)) return r;
  return Final(out);
}

// ------------------------------------------------------------- clHashBase

clHashBase::~clHashBase() {
  // The key block is secret material.
  explicit_bzero(m_hmacKey, sizeof m_hmacKey);
}

fwResult clHashBase::Digest(const void* data, int32_t length, uint8_t* out) {
  if (out == nullptr || length < 0 || (data == nullptr && length != 0)) return CL_FAIL;
  Init();
  Update(data, length);
  return Final(out);
}

fwResult clHashBase::HmacInit(const void* key, int32_t keyLength) {
  // The length is checked only when there is a key; with a null key it is ignored.
  if (key != nullptr && keyLength < 0) return CL_FAIL;
  // The pad objects are made once and kept, so later MACs on this object allocate nothing here.
  if (!m_hmacInner) m_hmacInner.reset(Clone());
  if (!m_hmacOuter) m_hmacOuter.reset(Clone());
  if (!m_hmacInner || !m_hmacOuter) return CL_FAIL;

  // Without a key this block is skipped, and the pad states left by the last key serve again.
  if (key != nullptr) {
    if (keyLength > kBlockSize) {
      // A long key is replaced by its digest; this uses (and overwrites) the
      // object's own running state, which the inner pad state replaces below.
      Digest(key, keyLength, m_hmacKey);
      uint32_t size = 0;
      GetDigestSize(&size);
      m_hmacKeyLength = static_cast<int32_t>(size);
    } else {
      std::memcpy(m_hmacKey, key, static_cast<size_t>(keyLength));
      m_hmacKeyLength = keyLength;
    }
    // Clears what an earlier, longer key may have left behind. An 80-byte key under SHA-256
    // becomes a 32-byte digest, followed here by 32 zero bytes.
    if (m_hmacKeyLength != kBlockSize) {
      std::memset(m_hmacKey + m_hmacKeyLength, 0, static_cast<size_t>(kBlockSize - m_hmacKeyLength));
    }
    uint8_t pad[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i) pad[i] = m_hmacKey[i] ^ 0x36;
    m_hmacInner->Init();
    m_hmacInner->Update(pad, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) pad[i] = m_hmacKey[i] ^ 0x5c;
    m_hmacOuter->Init();
    m_hmacOuter->Update(pad, kBlockSize);
    explicit_bzero(pad, sizeof pad);
  }

  // The message is hashed in this object from a copy, so the stored inner state stays intact for a
  // restart with a null key.
  m_hmacInner->CopyStateTo(this);
  return CL_OK;
}

// The running state already holds the inner pad, so message bytes need no special handling.
fwResult clHashBase::HmacUpdate(const void* data, int32_t length) { return Update(data, length); }

fwResult clHashBase::HmacFinal(uint8_t* out) {
  if (out == nullptr || !m_hmacOuter) return CL_FAIL;
  uint32_t size = 0;
  GetDigestSize(&size);
  uint8_t inner[kMaxDigestSize];
  // The inner digest must be taken before the next line, which overwrites the running state with
  // the outer pad state.
  Final(inner);
  m_hmacOuter->CopyStateTo(this);
  Update(inner, static_cast<int32_t>(size));
  Final(out);
  explicit_bzero(inner, sizeof inner);
  return CL_OK;
}

fwResult clHashBase::Hmac(const void* key, int32_t keyLength, const void* data, int32_t length,
                          uint8_t* out) {
  if (out == nullptr) return CL_FAIL;
  fwResult r = HmacInit(key, keyLength);
  if (fw_Failed(r)) return r;
  r = HmacUpdate(data, length);
  if (fw_Failed(r)) return r;
  return HmacFinal(out);
}

// ----------------------------------------------------------- clHashObject

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::QueryInterface(fwClassId id, void** out) {
  // Matching kState lets CopyStateTo recognise a target even if it was created under a different
  // class id.
  if (out == nullptr || (id != kState && id != m_classId)) return FW_FAIL;
  *out = static_cast<IBase*>(this);
  return FW_OK;
}

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::Init() {
  m_state.Reset();
  return CL_OK;
}

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::Update(const void* data, int32_t length) {
  if (length == 0) return CL_OK;
  if (data == nullptr || length < 0) return CL_FAIL;
  m_state.UpdateLarge(data, static_cast<size_t>(length));
  return CL_OK;
}

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::Final(uint8_t* out) {
  return m_state.Final(out) ? CL_OK : CL_FAIL;
}

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::CopyStateTo(IBase* target) {
  if (target == nullptr) return FW_FAIL;
  void* itf = nullptr;
  // QueryInterface adds no reference, so there is none to release on any path here.
  if (fw_Failed(target->QueryInterface(kState, &itf)) || itf == nullptr) return FW_FAIL;
  // Only an object of this very class may take the state, whatever it
  // answered.
  D* to = dynamic_cast<D*>(static_cast<IBase*>(itf));
  if (to == nullptr) return FW_FAIL;
  // Only the digest state is copied. The target keeps its own HMAC key and pad objects, which
  // HmacInit and HmacFinal rely on when they copy a pad state into this object.
  to->m_state = m_state;
  return CL_OK;
}

template <class D, class S, uint32_t kState>
fwResult clHashObject<D, S, kState>::GetDigestSize(uint32_t* out) {
  if (out == nullptr) return CL_FAIL;
  *out = static_cast<uint32_t>(kDigestSize);
  return CL_OK;
}

template <class D, class S, uint32_t kState>
IHash* clHashObject<D, S, kState>::Clone() {
  return new (std::nothrow) D(m_classId);
}

// The member templates are defined in this file and the header declares these instantiations
// extern, so a new digest class needs its own line here or it will not link.
template class clHashObject<clSha0, clSha0State, CL_IID_SHA0_STATE>;
template class clHashObject<clSha1Alt, clSha1State, CL_IID_SHA1_STATE>;
template class clHashObject<clSha256, clSha256State, CL_IID_SHA256_STATE>;
template class clHashObject<clMd4, clMd4State, CL_IID_MD4_STATE>;
template class clHashObject<clMd5, clMd5State, CL_IID_MD5_STATE>;

// ------------------------------------------------------------- the factory

IHash* cl_CreateHash(fwClassId id) {
  switch (id) {
    case CL_CLSID_SHA0:
      return new (std::nothrow) clSha0(id);
    case CL_CLSID_SHA1ALT:
      return new (std::nothrow) clSha1Alt(id);
    case CL_CLSID_SHA256:
      return new (std::nothrow) clSha256(id);
    case CL_CLSID_MD4:
      return new (std::nothrow) clMd4(id);
    case CL_CLSID_MD5:
      return new (std::nothrow) clMd5(id);
    default:
      return nullptr;
  }
}

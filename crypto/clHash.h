// The digest objects: MD4, MD5, SHA-0, SHA-1 and SHA-256 behind one
// interface, IHash, with HMAC (RFC 2104, 64-byte block) over the object's own
// algorithm.
//
// Objects are created with reference count 0 and no owner (cl_CreateHash,
// Clone, or a constructor); the component manager hands them out counted.
// A constructed object is ready for Update without Init.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/clHashStates.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

// Slots 0-5 are IBase's. Results are CL_OK unless stated.
class IHash : public fwRefObject {
 public:
  static constexpr int kBlockSize = 64;
  static constexpr int kMaxDigestSize = 32;

  // 6: the algorithm's initial state (the HMAC key is kept).
  virtual fwResult Init() = 0;
  // 7: feeds bytes. A length of 0 does nothing; a null pointer with a
  // non-zero length, or a negative length, fails with CL_FAIL and changes
  // nothing.
  virtual fwResult Update(const void* data, int32_t length) = 0;
  // 8: pads and writes the digest (GetDigestSize bytes). The state is not
  // reset: a further Update continues and a further Final pads again. A null
  // output fails with CL_FAIL and changes nothing.
  virtual fwResult Final(uint8_t* out) = 0;
  // 9: Init, Update, Final in one call; bad arguments fail before anything
  // changes.
  virtual fwResult Digest(const void* data, int32_t length, uint8_t* out) = 0;
  // 10: copies the running state into another object of the same class;
  // FW_FAIL (nothing copied) for any other target.
  virtual fwResult CopyStateTo(IBase* target) = 0;
  // 11: 16, 20 or 32.
  virtual fwResult GetDigestSize(uint32_t* out) = 0;
  // 12: starts a MAC. With a key, the key is taken (a key longer than 64
  // bytes is hashed first) and the two pad states are computed; with a null
  // key the MAC restarts under the last key (or, never keyed, under no pad
  // at all: the result is then the digest of the digest). CL_FAIL when the
  // pad objects cannot be created or the key length is negative.
  virtual fwResult HmacInit(const void* key, int32_t keyLength) = 0;
  // 13: same as Update.
  virtual fwResult HmacUpdate(const void* data, int32_t length) = 0;
  // 14: finishes the MAC into out. CL_FAIL, nothing changed, for a null
  // output or when HmacInit never ran.
  virtual fwResult HmacFinal(uint8_t* out) = 0;
  // 15: HmacInit, HmacUpdate, HmacFinal.
  virtual fwResult Hmac(const void* key, int32_t keyLength, const void* data, int32_t length,
                        uint8_t* out) = 0;
  // 16: a new object of the same class in the initial state (nothing of this
  // object is copied), or null when memory is exhausted.
  virtual IHash* Clone() = 0;

  // Lengths beyond the 32-bit slots: the bytes are fed in pieces, never cut.
  fwResult UpdateLarge(const void* data, size_t length);
  fwResult DigestLarge(const void* data, size_t length, uint8_t* out);
};

// The HMAC part shared by the five classes.
class clHashBase : public IHash {
 public:
  ~clHashBase() override;

  fwResult Digest(const void* data, int32_t length, uint8_t* out) override;
  fwResult HmacInit(const void* key, int32_t keyLength) override;
  fwResult HmacUpdate(const void* data, int32_t length) override;
  fwResult HmacFinal(uint8_t* out) override;
  fwResult Hmac(const void* key, int32_t keyLength, const void* data, int32_t length,
                uint8_t* out) override;

  fwClassId ClassId() const { return m_classId; }
  bool HmacKeyed() const { return m_hmacInner != nullptr; }

 protected:
  explicit clHashBase(fwClassId classId) : m_classId(classId) {}

  fwClassId m_classId;
  uint8_t m_hmacKey[kBlockSize] = {};  // key padded with zeros, or the digest of a longer key
  int32_t m_hmacKeyLength = kBlockSize;
  std::unique_ptr<IHash> m_hmacInner;  // state after the inner pad
  std::unique_ptr<IHash> m_hmacOuter;  // state after the outer pad
};

// One digest class over its running state. Derived is the concrete class
// (for Clone), kStateInterface the id that objects sharing this state layout
// answer in QueryInterface.
template <class Derived, class State, uint32_t kStateInterface>
class clHashObject : public clHashBase {
 public:
  static constexpr int kDigestSize = State::kDigestSize;

  // Answers the state-interface id and the object's own class id with the
  // object itself (no reference added); FW_FAIL otherwise.
  fwResult QueryInterface(fwClassId id, void** out) override;
  fwResult Init() override;
  fwResult Update(const void* data, int32_t length) override;
  fwResult Final(uint8_t* out) override;
  fwResult CopyStateTo(IBase* target) override;
  fwResult GetDigestSize(uint32_t* out) override;
  IHash* Clone() override;

  const State& RunningState() const { return m_state; }

 protected:
  explicit clHashObject(fwClassId classId) : clHashBase(classId) {}

  State m_state;
};

class clSha0 final : public clHashObject<clSha0, clSha0State, CL_IID_SHA0_STATE> {
 public:
  explicit clSha0(fwClassId classId = CL_CLSID_SHA0) : clHashObject(classId) {}
};

class clSha1Alt final : public clHashObject<clSha1Alt, clSha1State, CL_IID_SHA1_STATE> {
 public:
  explicit clSha1Alt(fwClassId classId = CL_CLSID_SHA1ALT) : clHashObject(classId) {}
};

class clSha256 final : public clHashObject<clSha256, clSha256State, CL_IID_SHA256_STATE> {
 public:
  explicit clSha256(fwClassId classId = CL_CLSID_SHA256) : clHashObject(classId) {}
};

class clMd4 final : public clHashObject<clMd4, clMd4State, CL_IID_MD4_STATE> {
 public:
  explicit clMd4(fwClassId classId = CL_CLSID_MD4) : clHashObject(classId) {}
};

class clMd5 final : public clHashObject<clMd5, clMd5State, CL_IID_MD5_STATE> {
 public:
  explicit clMd5(fwClassId classId = CL_CLSID_MD5) : clHashObject(classId) {}
};

extern template class clHashObject<clSha0, clSha0State, CL_IID_SHA0_STATE>;
extern template class clHashObject<clSha1Alt, clSha1State, CL_IID_SHA1_STATE>;
extern template class clHashObject<clSha256, clSha256State, CL_IID_SHA256_STATE>;
extern template class clHashObject<clMd4, clMd4State, CL_IID_MD4_STATE>;
extern template class clHashObject<clMd5, clMd5State, CL_IID_MD5_STATE>;

// A new digest object for CL_CLSID_SHA0 .. CL_CLSID_MD5, with count 0 and no
// owner; null for any other id or when memory is exhausted.
IHash* cl_CreateHash(fwClassId id);

// The public-key and key-agreement families of the class factory.
#include "crypto/clDh.h"
#include "crypto/clDsa.h"
#include "crypto/clFactory.h"
#include "crypto/clPublicKeyFactory.h"
#include "crypto/clRsa.h"

// A new RSA (0x600B) or DSA (0x6018) object, each given its id; null for any
// other id or when memory is exhausted.
IPublicKey* cl_CreatePublicKey(fwClassId id) {
  if (id == CL_CLSID_RSA) return cl_CreateRsa(id);
  if (id == CL_CLSID_DSA) return clDsa::Create(id);
  return nullptr;
}

fwResult cl_CreatePublicKeyObjectImpl(fwClassId localId, IBase** out) {
  IPublicKey* key = cl_CreatePublicKey(localId);
  if (out) *out = key;
  return key ? CL_OK : CL_E_NO_CLASS;
}

fwResult cl_CreateKeyAgreementObjectImpl(fwClassId localId, IBase** out) {
  IKeyAgreement* dh = clDiffieHellman::Create(localId);
  if (out) *out = dh;
  return dh ? CL_OK : CL_E_NO_CLASS;
}

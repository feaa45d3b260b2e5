// The public-key and key-agreement families of the class factory.
#include "crypto/clDh.h"
#include "crypto/clDsa.h"
#include "crypto/clFactory.h"
#include "crypto/clPublicKeyFactory.h"
#include "crypto/clRsa.h"

IPublicKey* cl_CreatePublicKey(fwClassId id) {
  if (id == CL_CLSID_RSA) return cl_CreateRsa(id);
  if (id == CL_CLSID_DSA) return clDsa::Create(id);
  return nullptr;
}

// A null out gets the same code as an unknown id, before any object is created that nobody could
// hold.
fwResult cl_CreatePublicKeyObject(fwClassId localId, IBase** out) {
  if (!out) return CL_E_NO_CLASS;
  *out = cl_CreatePublicKey(localId);
  // An unknown id and exhausted memory both leave *out null, so the caller cannot tell them apart.
  return *out ? CL_OK : CL_E_NO_CLASS;
}

fwResult cl_CreateKeyAgreementObject(fwClassId localId, IBase** out) {
  if (!out) return CL_E_NO_CLASS;
  *out = clDiffieHellman::Create(localId);
  return *out ? CL_OK : CL_E_NO_CLASS;
}

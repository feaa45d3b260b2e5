/*
 * Turns a local class id into a new object, or into a null pointer with CL_E_NO_CLASS. Some ids
 * are settled in a switch; the rest are offered to one family after another until a pointer comes
 * back. Success is judged by that pointer alone, so the hooks' result codes do not reach the
 * caller.
 */
#include "crypto/clFactory.h"

#include <new>

#include "crypto/clAlgorithmInfo.h"
#include "crypto/clHash.h"
#include "crypto/clSmallObject.h"

namespace {

fwResult Hand(IBase* object, IBase** out) {
  *out = object;
  return object ? CL_OK : CL_E_NO_CLASS;
}

// Runs one family hook; true when it gave an object.
bool Ask(fwResult (*hook)(fwClassId, IBase**), fwClassId id, IBase** out) {
  *out = nullptr;
  hook(id, out);
  return *out != nullptr;
}

}  // namespace

fwResult cl_CreateObject(fwClassId id, IBase** out) {
  if (out == nullptr) return CL_E_NO_CLASS;
  *out = nullptr;

  // Classes dispatched by id.
  switch (id) {
    case CL_CLSID_SMALL_OBJECT:
      return Hand(static_cast<ISmallObject*>(new (std::nothrow) clSmallObject()), out);
    case CL_CLSID_ALGORITHM_INFO:
      return Hand(new (std::nothrow) clAlgorithmInfo(), out);
    case CL_CLSID_CERTIFICATE:
    case CL_CLSID_WTLS_CERTIFICATE:
      // A null here is final: these ids return from the switch and are not offered to the families
      // below.
      Ask(cl_CreateCertificateObject, id, out);
      return *out ? CL_OK : CL_E_NO_CLASS;
    case CL_CLSID_TRUSTED_CA_STORE:
    case CL_CLSID_PUBLIC_CERT_STORE:
      Ask(cl_CreateCertStoreObject, id, out);
      return *out ? CL_OK : CL_E_NO_CLASS;
    default:
      break;
  }

  // Every other id: the families in order, the first object wins.
  if (Ask(cl_CreateCipherObject, id, out)) return CL_OK;
  if (Ask(cl_CreatePublicKeyObject, id, out)) return CL_OK;
  if (id >= CL_CLSID_SHA0 && id <= CL_CLSID_MD5) {
    *out = cl_CreateHash(id);
    if (*out) return CL_OK;
  }
  if (Ask(cl_CreateKeyAgreementObject, id, out)) return CL_OK;
  return CL_E_NO_CLASS;
}

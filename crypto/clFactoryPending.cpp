// The cipher, public-key and key-agreement families are not linked in yet:
// their ids yield no object. Remove this file when their hooks are built.
#include "crypto/clFactory.h"

fwResult cl_CreateCipherObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

fwResult cl_CreatePublicKeyObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

fwResult cl_CreateKeyAgreementObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

// Certificates and certificate store handles are not linked in yet: their
// ids yield no object. Remove this file when their hooks are built.
#include "crypto/clFactory.h"

fwResult cl_CreateCertificateObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

fwResult cl_CreateCertStoreObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

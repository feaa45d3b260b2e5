// Certificate store handles are not linked in yet: their ids yield no
// object. Remove this file when their hook is built.
#include "crypto/clFactory.h"

fwResult cl_CreateCertStoreObject(fwClassId, IBase** out) {
  if (out) *out = nullptr;
  return CL_E_NO_CLASS;
}

// The factory's family hooks, each served by its family's own factory.
#include "crypto/clCipherFactory.h"
#include "crypto/clFactory.h"
#include "crypto/clPublicKeyFactory.h"

fwResult cl_CreateCipherObject(fwClassId localId, IBase** out) { return cl_CreateCipherObjectImpl(localId, out); }

fwResult cl_CreatePublicKeyObject(fwClassId localId, IBase** out) {
  return cl_CreatePublicKeyObjectImpl(localId, out);
}

fwResult cl_CreateKeyAgreementObject(fwClassId localId, IBase** out) {
  return cl_CreateKeyAgreementObjectImpl(localId, out);
}

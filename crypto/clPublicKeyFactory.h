// Creation of the public-key objects (RSA 0x600B, DSA 0x6018) and the
// key-agreement object (Diffie-Hellman 0x6017). The two hooks have the shape
// of the class factory's family hooks: each writes a new object (count 0,
// no owner) or null and answers CL_OK or CL_E_NO_CLASS.
#pragma once

#include "crypto/clRsa.h"
#include "framework/fwObject.h"

IPublicKey* cl_CreatePublicKey(fwClassId id);
fwResult cl_CreatePublicKeyObjectImpl(fwClassId localId, IBase** out);
fwResult cl_CreateKeyAgreementObjectImpl(fwClassId localId, IBase** out);

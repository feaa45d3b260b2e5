// Creation of the public-key objects (CL_CLSID_RSA, CL_CLSID_DSA); the
// factory's public-key and key-agreement hooks are declared in clFactory.h.
#pragma once

#include "crypto/clRsa.h"
#include "framework/fwObject.h"

// A new RSA or DSA object (count 0, no owner), each given its id; null for
// any other id or when memory is exhausted.
IPublicKey* cl_CreatePublicKey(fwClassId id);

// Creation of the cipher objects by class id, for the component's
// CreateInstance.
#pragma once

#include "framework/fwObject.h"
#include "framework/fwResult.h"

// Writes a new cipher object for 0x6007 (DES), 0x6008 (RC2), 0x6009 (RC4),
// 0x600A (RC5) or 0x6012 (IDEA) to *out and answers CL_OK. The object has a
// reference count of 0 and no owner; the component manager's CreateObject
// sets both. Any other id, or exhausted memory, writes null and answers
// CL_E_NO_CLASS.
fwResult cl_CreateCipherObjectImpl(fwClassId localId, IBase** out);

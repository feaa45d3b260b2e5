// The cipher family of the class factory.
#include "crypto/clFactory.h"

#include <new>

#include "crypto/clDes.h"
#include "crypto/clIdea.h"
#include "crypto/clRc2.h"
#include "crypto/clRc4.h"
#include "crypto/clRc5.h"

fwResult cl_CreateCipherObject(fwClassId localId, IBase** out) {
  if (!out) return CL_E_NO_CLASS;
  // Stays null for an unknown id and also when the nothrow new finds no memory, so the one test at
  // the end covers both. *out is written either way, which replaces any stale pointer the caller
  // held.
  IBase* obj = nullptr;
  switch (localId) {
    case CL_CLSID_DES: obj = new (std::nothrow) clDes(); break;
    case CL_CLSID_RC2: obj = new (std::nothrow) clRc2(); break;
    case CL_CLSID_RC4: obj = new (std::nothrow) clRc4(); break;
    case CL_CLSID_RC5: obj = new (std::nothrow) clRc5(); break;
    case CL_CLSID_IDEA: obj = new (std::nothrow) clIdea(); break;
    default: break;
  }
  *out = obj;
  return obj ? CL_OK : CL_E_NO_CLASS;
}

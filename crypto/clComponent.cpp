/*
 * Connects the crypto classes to the component framework. The entry function attaches the shared
 * context and puts a clCrypto into the init block; that object then forwards class ids to
 * cl_CreateObject and registers under CL_COMPONENT_BLOCK. The small methods of clAlgorithmInfo and
 * clSmallObject are kept here too.
 */
#include "crypto/clComponent.h"

#include <new>

#include "crypto/clAlgorithmInfo.h"
#include "crypto/clFactory.h"
#include "crypto/clSmallObject.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/clClassIds.h"

// ---------------------------------------------------------------- clCrypto

fwResult clCrypto::CreateInstance(fwClassId localId, IBase** out) { return cl_CreateObject(localId, out); }

fwResult clCrypto::RegisterClasses(fwRef* registry, const char* moduleName) {
  return fw_RegisterComponent(registry, CL_COMPONENT_BLOCK, moduleName);
}

fwResult clCrypto::UnregisterClasses(fwRef* registry) {
  return fw_UnregisterComponent(registry, CL_COMPONENT_BLOCK);
}

int cl_ComponentEntry(fwInitBlock* init) {
  if (init == nullptr) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) clCrypto();
  return 1;
}

// --------------------------------------------------------- clAlgorithmInfo

fwResult clAlgorithmInfo::IsAvailable(int32_t index, uint8_t* available) {
  // Only a null pointer is an error; an index outside 0 to kAlgorithmCount - 1 succeeds with 0.
  if (available == nullptr) return CL_FAIL;
  *available = (index >= 0 && index < kAlgorithmCount) ? 1 : 0;
  return CL_OK;
}

// ----------------------------------------------------------- clSmallObject

fwResult clSmallObject::Reserved6() { return CL_E_SMALL_OBJECT_RESERVED; }

void clSmallObject::Invoke(uintptr_t a, uintptr_t b) {
  // Without a function set, the call does nothing.
  if (m_function != nullptr) m_function(m_context, a, b);
}

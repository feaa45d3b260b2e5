// The component "crypto": owner of the class block CL_COMPONENT_BLOCK. It
// offers no service; all of its work is done by the objects it creates (see
// clFactory.h).
#pragma once

#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"

class clCrypto final : public fwComponent {
 public:
  static constexpr const char* kName = "crypto";

  clCrypto() : fwComponent(kName) {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  // The registry entry COMPONENT/<CL_COMPONENT_BLOCK in hex> = module name.
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;
  fwResult UnregisterClasses(fwRef* registry) override;
};

// The component's entry (declared with the other built-in entries): attaches
// the shared context and makes the component object; 0 for a null block.
int cl_ComponentEntry(fwInitBlock* init);

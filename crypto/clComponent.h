// The component "crypto": owner of class block 0x6000. It offers no service;
// all of its work is done by the objects it creates (see clFactory.h).
#pragma once

#include "framework/fwObject.h"

class clCrypto final : public fwComponent {
 public:
  static constexpr const char* kName = "crypto";

  clCrypto() : fwComponent(kName) {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  // COMPONENT 6000 = module name, in the component registry.
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;
  fwResult UnregisterClasses(fwRef* registry) override;
};

// The component's entry (declared with the other built-in entries): attaches
// the shared context and makes the component object; 0 for a null block.
int cl_ComponentEntry(fwInitBlock* init);

// The component "network" (class block 0x3000): its entry, its IComponent
// slots (class factory for 0x3005-0x3010, class registration, the ICache
// service, destruction), and the network layer's initialisation and
// shutdown. Runs on the UI thread; no locks.
//
// Classes of the factory are built by the units that own them: a unit's
// plug function (nwUnitPlugs.h) sets the maker of its class,
//   *nw_ClassMakerSlot(CLSID_NW_URL) = &MakeUrl;  // IBase* MakeUrl(fwComponent* owner)
// The maker answers a new object (no reference yet) or null when memory
// runs out. An id whose class is not plugged yields no object.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/nwNetworkStart.h"

class ICache;

typedef IBase* (*nwClassMaker)(fwComponent* owner);

class nwNetworkComponent final : public fwComponent {
 public:
  static constexpr const char* kName = "network";

  nwNetworkComponent();
  ~nwNetworkComponent() override;  // 5: nw_Shutdown, then the base

  // 0: NW_OK with the new object for a class of the table; NW_FAIL and a
  // null object when the class is not built or memory runs out; NW_FAIL and
  // an untouched out word for any other id (0x300E, 0x300F, ids outside
  // 0x3005-0x3010).
  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;  // 1
  fwResult UnregisterClasses(fwRef* registry) override;                        // 2
  // 3: the ICache service object (never null).
  void* GetService() override;
};

// The entry of "network": 0 for a null block, else 1 (the component in the
// block's out word, null when memory ran out).
int nw_ComponentEntry(fwInitBlock* init);

// Starts the network layer once: FW_OK always.
fwResult nw_Initialize();
// Ends every singleton of the component, in order.
void nw_Shutdown();
// The component's "initialised" word: 1 after nw_Initialize started the
// layer, cleared again by the stop's end.
uint32_t& nw_InitialisedWord();

// The maker slot of a class of the factory table (null for ids outside it,
// 0x300E and 0x300F); the slot holds null while the class is not built.
nwClassMaker* nw_ClassMakerSlot(fwClassId id);

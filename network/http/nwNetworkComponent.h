// The component "network" (class block 0x3000): its entry, its IComponent
// slots (class factory for 0x3005-0x3010, class registration, the ICache
// service, destruction), and the network layer's initialisation and
// shutdown. Runs on the UI thread; no locks.
//
// The factory makes each class of its table through a maker of its own
// (nw_ClassMakers()): a new object (no reference yet), or null when memory
// runs out.
#pragma once

#include <array>
#include <cstdint>

#include "framework/fwObject.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/nwNetworkStart.h"

class ICache;

typedef IBase* (*nwClassMaker)(fwComponent* owner);
// The makers of the factory's classes, one per id from CLSID_NW_SESSION to
// CLSID_NW_CALLBACK_HOLDER (null for 0x300E and 0x300F, which the factory
// refuses).
using nwClassMakers = std::array<nwClassMaker, CLSID_NW_CALLBACK_HOLDER - CLSID_NW_SESSION + 1>;
const nwClassMakers& nw_ClassMakers();
// The maker of a class of the factory table; null for ids outside it,
// 0x300E and 0x300F.
nwClassMaker nw_ClassMaker(fwClassId id);

class nwNetworkComponent final : public fwComponent {
 public:
  static constexpr const char* kName = "network";

  nwNetworkComponent();
  ~nwNetworkComponent() override;  // 5: nw_Shutdown, then the base

  // 0: NW_OK with the new object for a class of the table; NW_FAIL and a
  // null object when it has no maker or memory runs out; NW_FAIL and an
  // untouched out word for any other id (0x300E, 0x300F, ids outside
  // 0x3005-0x3010).
  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;  // 1
  fwResult UnregisterClasses(fwRef* registry) override;                        // 2
  // 3: the ICache service object (never null).
  void* GetService() override;

  // The makers this component's factory uses: a test's table, or null for
  // nw_ClassMakers(). The table must outlive its use.
  void SetMakers(const nwClassMakers* makers) { m_makers = makers ? makers : &nw_ClassMakers(); }

 private:
  const nwClassMakers* m_makers = &nw_ClassMakers();
};

// The entry of "network": 0 for a null block, else 1 (the component in the
// block's out word, null when memory ran out).
int nw_ComponentEntry(fwInitBlock* init);
// The component's start step, once the class registry is loaded: builds
// the network context's services and starts the network layer.
void nw_ComponentStarted(fwComponent* component);
// The component's stop step, before any named object goes: ends the
// context's services in the reverse order of their building.
void nw_ComponentStopping(fwComponent* component);

// Starts the network layer once: FW_OK always.
fwResult nw_Initialize();
// Ends every singleton of the component, in order.
void nw_Shutdown();
// The component's "initialised" word: 1 after nw_Initialize started the
// layer, cleared again by the stop's end.
uint32_t& nw_InitialisedWord();

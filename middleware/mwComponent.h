// The component "middleware": the first component the component manager
// loads. Its object carries the system interface (mwSystem), through which
// every other component reaches memory, the event loop and the host window.
// Also here: the unload routine and the holder of the graphics and font
// layers' global state.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "middleware/mwSystem.h"


class mwMiddlewareComponent final : public fwComponent {
 public:
  mwMiddlewareComponent();
  ~mwMiddlewareComponent() override;

  // Ids 4103-4144 go to the class factory; an id without an object answers
  // MW_E_NO_CLASS and writes null.
  fwResult CreateInstance(fwClassId localId, IBase** out) override;
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override;
  fwResult UnregisterClasses(fwRef* registry) override;
  // The system interface.
  void* GetService() override { return static_cast<ISystem*>(&m_system); }

  mwSystem* System() { return &m_system; }

 private:
  mwSystem m_system;
};

// The unload routine: destroys the middleware's objects and the component
// object, then releases the heap's arenas.
void mw_Unload(void* component);

// Holder of the graphics and font layers' global state: nine pointer slots,
// each filled lazily by those layers with a block of the engine heap and
// freed here when the middleware unloads.
class mwGraphicsGlobals : public fwNamedObject {
 public:
  static constexpr int kSlots = 9;
  static constexpr int kFactoryCountSlot = 4;  // the number of registered factories
  static constexpr int kFactoryTableSlot = 5;  // the rasteriser's factory table
  static constexpr int kPixelLockSlot = 6;     // the shared pixel-storage lock
  static constexpr int kFontHostSlot = 8;      // font host with the glyph-cache registry
  static constexpr int kFactoryPairs = 16;
  ~mwGraphicsGlobals() override;

  void* slots[kSlots] = {};

  // A procedure address of any type (the rasteriser's factories).
  typedef void (*AnyProc)();
  struct FactoryPair {
    const char* name;
    AnyProc factory;
  };
  // The pixel-storage lock; its contents belong to the rasteriser.
  struct PixelLock {
    uintptr_t owner;
    int32_t depth;
  };
  // The cells of the slots above, each made (zeroed) on first use; null
  // without memory.
  int32_t* FactoryCount();
  FactoryPair* FactoryTable();  // kFactoryPairs pairs
  PixelLock* PixelStorageLock();

  // The font layer releases the font host's own objects (its glyph caches)
  // before the slot's block is freed.
  typedef void (*FontHostRelease)(void* fontHost);
  static void SetFontHostRelease(FontHostRelease release);

 private:
  friend mwGraphicsGlobals* mw_GetGraphicsGlobals();
  mwGraphicsGlobals();
};

// The singleton, created on first use (null without memory).
mwGraphicsGlobals* mw_GetGraphicsGlobals();

// The middleware component's entry function.
int mw_ComponentEntry(fwInitBlock* init);

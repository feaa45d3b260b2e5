#include "middleware/mwComponent.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "middleware/mwFactory.h"
#include "middleware/mwHeap.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwAlignedAllocator.h"

namespace {

mwGraphicsGlobals* g_graphicsGlobals = nullptr;
mwGraphicsGlobals::FontHostRelease g_fontHostRelease = nullptr;

// The component manager of the shared context, found without going through
// its cached instance (which the manager clears before it releases the
// middleware).
fwComponentManager* SharedComponentManager() {
  fwSharedContext* ctx = fw_GetSharedContext();
  if (!ctx || !ctx->block) return nullptr;
  return static_cast<fwComponentManager*>(ctx->block->manager);
}

}  // namespace

// ------------------------------------------------------------- component

mwMiddlewareComponent::mwMiddlewareComponent() : fwComponent("middleware"), m_system(mw_GetHeap()) {}

mwMiddlewareComponent::~mwMiddlewareComponent() {
  // With an empty name the base destructor leaves the middleware's named
  // objects alone: the unload routine destroys them.
  SetName("");
}

fwResult mwMiddlewareComponent::CreateInstance(fwClassId localId, IBase** out) {
  IBase* object = nullptr;
  if (localId >= MW_FIRST_CLASS && localId <= MW_LAST_CLASS) object = mw_CreateObject(int(localId - MW_FIRST_CLASS));
  if (out) *out = object;
  return object ? MW_OK : MW_E_NO_CLASS;
}

fwResult mwMiddlewareComponent::RegisterClasses(fwRef* registry, const char* moduleName) {
  return fw_RegisterComponent(registry, MW_CLASS_BLOCK, moduleName);
}

fwResult mwMiddlewareComponent::UnregisterClasses(fwRef* registry) {
  return fw_UnregisterComponent(registry, MW_CLASS_BLOCK);
}

int mw_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  if (mwHeap* heap = mw_GetHeap()) {
    // The words are 32-bit signed sizes; a limit of 0 or below means the
    // arena size.
    heap->Init(int32_t(uint32_t(init->heapSize)), int32_t(uint32_t(init->p1)), int32_t(uint32_t(init->p2)),
               int32_t(uint32_t(init->p3)));
  }
  // While the real component object is made, a temporary one on the stack
  // serves the system interface.
  mwMiddlewareComponent bootstrap;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (cm) cm->AttachSystemComponent(&bootstrap);
  init->component = new (std::nothrow) mwMiddlewareComponent();
  if (cm) cm->DetachSystemComponent();
  return 1;
}

void mw_Unload(void* component) {
  if (mwAlignedAllocator* pointerService = mwAlignedAllocator::Instance()) delete pointerService;
  fw_DestroyComponentObjects("middleware");
  if (mwManager* manager = mw_PeekManager()) manager->Destroy();
  // The frees below still reach the heap through a temporary system
  // component.
  mwMiddlewareComponent bootstrap;
  fwComponentManager* cm = SharedComponentManager();
  if (cm) cm->AttachSystemComponent(&bootstrap);
  delete static_cast<fwComponent*>(component);
  if (cm) cm->DetachSystemComponent();
  mw_DestroyHeap();
}

// ------------------------------------------------------- graphics globals

mwGraphicsGlobals::mwGraphicsGlobals() : fwNamedObject("middleware") {}

mwGraphicsGlobals::~mwGraphicsGlobals() {
  if (slots[kFontHostSlot] && g_fontHostRelease) g_fontHostRelease(slots[kFontHostSlot]);
  for (void*& slot : slots) {
    if (slot) fw_Free(slot);
    slot = nullptr;
  }
  if (g_graphicsGlobals == this) g_graphicsGlobals = nullptr;
}

namespace {
// The zeroed block of a slot, made on first use.
void* SlotBlock(void*& slot, size_t size) {
  if (!slot) slot = fw_AllocZero(size);
  return slot;
}
}  // namespace

int32_t* mwGraphicsGlobals::FactoryCount() {
  return static_cast<int32_t*>(SlotBlock(slots[kFactoryCountSlot], sizeof(int32_t)));
}

mwGraphicsGlobals::FactoryPair* mwGraphicsGlobals::FactoryTable() {
  return static_cast<FactoryPair*>(SlotBlock(slots[kFactoryTableSlot], kFactoryPairs * sizeof(FactoryPair)));
}

mwGraphicsGlobals::PixelLock* mwGraphicsGlobals::PixelStorageLock() {
  return static_cast<PixelLock*>(SlotBlock(slots[kPixelLockSlot], sizeof(PixelLock)));
}

void mwGraphicsGlobals::SetFontHostRelease(FontHostRelease release) { g_fontHostRelease = release; }

mwGraphicsGlobals* mw_GetGraphicsGlobals() {
  if (!g_graphicsGlobals) g_graphicsGlobals = new (std::nothrow) mwGraphicsGlobals();
  return g_graphicsGlobals;
}


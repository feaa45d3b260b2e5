/*
 * Keeps one list of the living named objects, made on first need, and tears them down by component
 * or all together. Constructors append and destructors remove, so the list stands in creation
 * order. Making the list also installs the per-component teardown as a hook. Both teardowns rescan
 * the list, since destroying one object can change it.
 */
#include "framework/fwObject.h"

#include <cstring>
#include <new>

#include "framework/fwContainers.h"

fwResult fw_QueryInterface(IBase* object, fwClassId id, void** out) {
  void* itf = nullptr;
  fwResult r = object ? object->QueryInterface(fw_LocalClassId(id), &itf) : FW_FAIL;
  // The reference is added here, so the caller owns the returned pointer and must release it.
  if (itf) static_cast<IBase*>(itf)->AddRef();
  if (out) *out = itf;
  return r;
}

// ---------------------------------------------------------- named objects

namespace {
typedef fwTypedList<fwNamedObject> fwObjectList;
fwObjectList* g_objects = nullptr;

fwObjectList* ObjectList(bool create) {
  if (!g_objects && create) {
    g_objects = new (std::nothrow) fwObjectList();
    // From now on every component ends its named objects with it.
    if (g_objects) g_fwEndComponentObjects = fw_DestroyComponentObjects;
  }
  return g_objects;
}

bool SameComponent(const fwNamedObject* object, const char* componentName) {
  const char* name = object->ComponentName();
  return name && componentName && std::strcmp(name, componentName) == 0;
}
}  // namespace

// Only the pointer is kept, so the name must outlive the object.
fwNamedObject::fwNamedObject(const char* componentName) : m_componentName(componentName) {
  if (fwObjectList* list = ObjectList(true)) list->AddTail(this);
}

fwNamedObject::~fwNamedObject() {
  if (fwObjectList* list = ObjectList(true)) list->Remove(this);
}

void fwNamedObject::Destroy() { delete this; }

int fw_NamedObjectCount() { return g_objects ? int(g_objects->GetCount()) : 0; }

void fw_DestroyComponentObjects(const char* componentName) {
  if (!g_objects || !componentName) return;
  // Destroying an object may create or destroy others: collect, destroy,
  // and look again until none of the component is left.
  for (;;) {
    fwObjectList* list = ObjectList(false);
    if (!list) return;
    fwObjectList local;
    for (fwNamedObject* obj : *list) {
      if (SameComponent(obj, componentName)) local.AddTail(obj);
    }
    if (local.IsEmpty()) return;
    while (!local.IsEmpty()) {
      fwNamedObject* obj = local.RemoveAt(0);
      if (fwObjectList* l = ObjectList(false)) l->Remove(obj);
      obj->Destroy();
    }
  }
}

void fw_DestroyAllObjects(const char* lastComponent) {
  for (;;) {
    fwObjectList* list = ObjectList(false);
    if (!list) return;
    if (list->IsEmpty()) {
      delete list;
      g_objects = nullptr;
      return;
    }
    fwObjectList last;
    while (fwObjectList* l = ObjectList(false)) {
      if (l->IsEmpty()) break;
      // Taken off before it is destroyed, so the loop advances whatever Destroy does.
      fwNamedObject* obj = l->RemoveAt(0);
      if (SameComponent(obj, lastComponent)) {
        // Adding at the head reverses the order: A, B, C in creation order are destroyed as C, B,
        // A.
        last.AddHead(obj);
      } else {
        obj->Destroy();
      }
    }
    while (!last.IsEmpty()) last.RemoveAt(0)->Destroy();
  }
}

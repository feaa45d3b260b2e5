#include "framework/fwObject.h"

#include <cstring>
#include <new>

#include "framework/fwContainers.h"

fwResult fw_QueryInterface(IBase* object, fwClassId id, void** out) {
  void* itf = nullptr;
  fwResult r = object ? object->QueryInterface(fw_LocalClassId(id), &itf) : FW_FAIL;
  if (itf) static_cast<IBase*>(itf)->AddRef();
  if (out) *out = itf;
  return r;
}

// ---------------------------------------------------------- named objects

namespace {
fwList* g_objects = nullptr;

fwList* ObjectList(bool create) {
  if (!g_objects && create) {
    g_objects = new (std::nothrow) fwList();
    // From now on every component ends its named objects with it.
    if (g_objects) g_fwEndComponentObjects = fw_DestroyComponentObjects;
  }
  return g_objects;
}
}  // namespace

fwNamedObject::fwNamedObject(const char* componentName) : m_componentName(componentName) {
  if (fwList* list = ObjectList(true)) list->AddTail(reinterpret_cast<fwWord>(this));
}

fwNamedObject::~fwNamedObject() {
  if (fwList* list = ObjectList(true)) list->Remove(reinterpret_cast<fwWord>(this));
}

void fwNamedObject::Destroy() { delete this; }

int fw_NamedObjectCount() { return g_objects ? int(g_objects->GetCount()) : 0; }

void fw_DestroyComponentObjects(const char* componentName) {
  if (!g_objects || !componentName) return;
  for (;;) {
    fwList* list = ObjectList(false);
    if (!list) return;
    fwList local;
    for (fwList::Node* n = list->Head(); n; n = n->next) {
      auto* obj = reinterpret_cast<fwNamedObject*>(n->data);
      const char* name = obj->ComponentName();
      if (name && std::strcmp(name, componentName) == 0) local.AddTail(n->data);
    }
    if (local.IsEmpty()) return;
    while (!local.IsEmpty()) {
      fwWord w = local.RemoveAt(0);
      if (fwList* l = ObjectList(false)) l->Remove(w);
      reinterpret_cast<fwNamedObject*>(w)->Destroy();
    }
  }
}

void fw_DestroyAllObjects() {
  for (;;) {
    fwList* list = ObjectList(false);
    if (!list) return;
    if (list->IsEmpty()) {
      delete list;
      g_objects = nullptr;
      return;
    }
    fwList middleware;
    while (fwList* l = ObjectList(false)) {
      if (l->IsEmpty()) break;
      fwWord w = l->RemoveAt(0);
      auto* obj = reinterpret_cast<fwNamedObject*>(w);
      const char* name = obj->ComponentName();
      if (name && std::strcmp(name, "middleware") == 0) {
        middleware.AddHead(w);
      } else {
        obj->Destroy();
      }
    }
    while (!middleware.IsEmpty()) {
      reinterpret_cast<fwNamedObject*>(middleware.RemoveAt(0))->Destroy();
    }
  }
}

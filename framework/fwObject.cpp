#include "framework/fwObject.h"

#include <cstring>
#include <new>

#include "framework/fwContainers.h"

// ------------------------------------------------------------------ IBase

fwResult IBase::Reserved2() { return FW_E_NOT_IMPLEMENTED; }
fwResult IBase::QueryInterface(fwClassId, void** out) {
  if (out) *out = nullptr;
  return FW_E_NOT_IMPLEMENTED;
}
fwResult IBase::Reserved4() { return FW_E_NOT_IMPLEMENTED; }
IBase::~IBase() = default;

// --------------------------------------------------------------- fwObject

fwObject::~fwObject() {
  if (m_owner) --m_owner->m_refCount;
}

void fwObject::SetOwner(fwComponent* owner) {
  if (m_owner) --m_owner->m_refCount;
  m_owner = owner;
  if (m_owner) ++m_owner->m_refCount;
}

// ------------------------------------------------------------ fwComponent

void* IComponent::GetService() { return nullptr; }
int IComponent::CanUnload() { return 0; }
IComponent::~IComponent() = default;

namespace {
void CopyName(char* dst, const char* src) {
  if (!src) {
    dst[0] = 0;
    return;
  }
  size_t n = std::strlen(src);
  if (n > size_t(fwComponent::kNameSize - 1)) n = fwComponent::kNameSize - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}
}  // namespace

fwComponent::fwComponent(const char* name) { CopyName(m_name, name); }

fwComponent::~fwComponent() {
  if (m_name[0]) fw_DestroyComponentObjects(m_name);
}

void fwComponent::SetName(const char* name) { CopyName(m_name, name); }
void fwComponent::SetModuleName(const char* name) { CopyName(m_moduleName, name); }

void* fwComponent::GetService() { return nullptr; }

int fwComponent::CanUnload() {
  if (m_refCount <= 0) {
    delete this;
    return 1;
  }
  return 0;
}

fwResult fwComponent::CreateObject(fwClassId id, IBase** out) {
  IBase* obj = nullptr;
  fwResult r = CreateInstance(fw_LocalClassId(id), &obj);
  if (obj) {
    // Every object handed out by class id derives from fwObject.
    static_cast<fwObject*>(obj)->SetOwner(this);
    obj->AddRef();
  }
  if (out) *out = obj;
  return r;
}

fwResult fw_QueryInterface(IBase* object, fwClassId id, void** out) {
  void* itf = nullptr;
  fwResult r = object ? object->QueryInterface(fw_LocalClassId(id), &itf) : FW_FAIL;
  if (itf) static_cast<IBase*>(itf)->AddRef();
  if (out) *out = itf;
  return r;
}


// ------------------------------------------------------------------ fwRef

void fwRef::Assign(IBase* p) {
  if (p == m_p) return;
  if (m_p) m_p->Release();
  m_p = p;
  if (m_p) m_p->AddRef();
}

// ---------------------------------------------------------- named objects

namespace {
fwList* g_objects = nullptr;

fwList* ObjectList(bool create) {
  if (!g_objects && create) g_objects = new (std::nothrow) fwList();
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

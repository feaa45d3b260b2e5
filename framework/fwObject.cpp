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
typedef fwTypedList<fwNamedObject> fwObjectList;
fwObjectList* g_objects = nullptr;

fwObjectList* ObjectList(bool create) {
  if (!g_objects && create) g_objects = new (std::nothrow) fwObjectList();
  return g_objects;
}

bool SameComponent(const fwNamedObject* object, const char* componentName) {
  const char* name = object->ComponentName();
  return name && componentName && std::strcmp(name, componentName) == 0;
}
}  // namespace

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
      fwNamedObject* obj = l->RemoveAt(0);
      if (SameComponent(obj, lastComponent)) {
        last.AddHead(obj);
      } else {
        obj->Destroy();
      }
    }
    while (!last.IsEmpty()) last.RemoveAt(0)->Destroy();
  }
}

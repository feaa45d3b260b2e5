// Object and component bases: every object handed out by class id derives
// from fwObject (interface IBase), every component object from fwComponent
// (interface IComponent). Objects are reference counted and counted by the
// component that owns them, so a component knows when it may unload.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class fwComponent;
class fwRef;

// Slots: AddRef, Release, Reserved2, QueryInterface, Reserved4, deleting
// destructor. The three middle slots answer "not implemented" in the base.
class IBase {
 public:
  virtual fwResult AddRef() = 0;
  virtual fwResult Release() = 0;
  virtual fwResult Reserved2();
  virtual fwResult QueryInterface(fwClassId localId, void** out);
  virtual fwResult Reserved4();
  virtual ~IBase();
};

class fwObject : public IBase {
 public:
  fwObject() = default;
  ~fwObject() override;
  fwObject(const fwObject&) = delete;
  fwObject& operator=(const fwObject&) = delete;

  fwComponent* Owner() const { return m_owner; }
  // Moves ownership to a component (used by fwComponent::CreateObject).
  void SetOwner(fwComponent* owner);

 protected:
  fwComponent* m_owner = nullptr;
};

// The one reference-count rule of the engine: AddRef counts up; Release
// counts down and, when the count reaches 0, ends the object exactly once
// through OnLastRelease (which deletes it; objects that belong to a pool
// override it to go back to their pool). A Release at 0 changes nothing:
// the count never goes below 0. Mixed into any IBase-derived base, so
// objects that implement an interface get the rule without a copy of it.
template <class Base>
class fwRefCounted : public Base {
 public:
  using Base::Base;

  fwResult AddRef() override {
    ++m_refCount;
    return FW_OK;
  }
  fwResult Release() override {
    if (m_refCount <= 0) return FW_OK;
    if (--m_refCount == 0) OnLastRelease();
    return FW_OK;
  }
  int32_t RefCount() const { return m_refCount; }

 protected:
  virtual void OnLastRelease() { delete this; }

 private:
  int32_t m_refCount = 0;
};

// fwObject with the reference count.
class fwRefObject : public fwRefCounted<fwObject> {};

// Slots: CreateInstance, RegisterClasses, UnregisterClasses, GetService,
// CanUnload, deleting destructor.
class IComponent {
 public:
  virtual fwResult CreateInstance(fwClassId localId, IBase** out) = 0;
  virtual fwResult RegisterClasses(fwRef* registry, const char* moduleName) = 0;
  virtual fwResult UnregisterClasses(fwRef* registry) = 0;
  virtual void* GetService();
  virtual int CanUnload();
  virtual ~IComponent();
};

class fwComponent : public IComponent {
 public:
  static constexpr int kNameSize = 50;
  // A module handle of 1 marks a component built into the library.
  static constexpr uintptr_t kBuiltInModule = 1;

  explicit fwComponent(const char* name);
  ~fwComponent() override;
  fwComponent(const fwComponent&) = delete;
  fwComponent& operator=(const fwComponent&) = delete;

  void* GetService() override;
  // Destroys the component when no object or hold keeps it; returns 1 then.
  int CanUnload() override;

  // Creates an object of a class id (static or run-time) through
  // CreateInstance, makes this component its owner and adds a reference.
  fwResult CreateObject(fwClassId id, IBase** out);

  void SetName(const char* name);
  void SetModuleName(const char* name);
  const char* Name() const { return m_name; }
  const char* ModuleName() const { return m_moduleName; }
  uintptr_t ModuleHandle() const { return m_module; }
  void SetModuleHandle(uintptr_t h) { m_module = h; }

  int32_t m_refCount = 0;  // live objects plus holds by the manager

 protected:
  uintptr_t m_module = kBuiltInModule;
  char m_name[kNameSize] = {};
  char m_moduleName[kNameSize] = {};
};

// Holds a reference to an IBase object while it holds it.
class fwRef {
 public:
  fwRef() = default;
  explicit fwRef(IBase* p) { Assign(p); }
  fwRef(const fwRef& other) { Assign(other.m_p); }
  ~fwRef() { Assign(nullptr); }
  fwRef& operator=(const fwRef& other) { Assign(other.m_p); return *this; }
  fwRef& operator=(IBase* p) { Assign(p); return *this; }

  IBase* Get() const { return m_p; }
  template <class T> T* As() const { return static_cast<T*>(m_p); }
  explicit operator bool() const { return m_p != nullptr; }
  // Address of the raw word, for calls that create an object into a holder;
  // the object created there carries the reference this holder keeps.
  IBase** Slot() { return &m_p; }
  // Gives up the held object without releasing it.
  IBase* Detach() { IBase* p = m_p; m_p = nullptr; return p; }

 private:
  void Assign(IBase* p);
  IBase* m_p = nullptr;
};

// Long-lived service objects that belong to a component by name; they are
// destroyed when that component unloads at the latest.
class fwNamedObject {
 public:
  explicit fwNamedObject(const char* componentName);
  virtual ~fwNamedObject();
  virtual void Destroy();
  fwNamedObject(const fwNamedObject&) = delete;
  fwNamedObject& operator=(const fwNamedObject&) = delete;

  const char* ComponentName() const { return m_componentName; }

 private:
  const char* m_componentName;
};

void fw_DestroyComponentObjects(const char* componentName);
// Destroys every named object, those of `lastComponent` (the system
// component, which the others use) last and in reverse order of creation.
void fw_DestroyAllObjects(const char* lastComponent);
// Number of named objects alive (for checks; 0 when there is no list).
int fw_NamedObjectCount();

fwResult fw_QueryInterface(IBase* object, fwClassId id, void** out);
// Releases what the holder points to and creates an object of the class id
// into it through the component manager; true on success.
bool fw_CreateInstance(fwRef* holder, fwClassId id);

// The six-word init block handed to every component entry function.
struct fwInitBlock {
  uintptr_t heapSize;
  uintptr_t p1, p2, p3;
  void* sharedBlock;         // word 0 of the caller's shared context
  fwComponent* component;    // out: the new component object
};
typedef int (*fwComponentEntry)(fwInitBlock* init);

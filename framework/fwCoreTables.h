// The tables and layouts that cross between the library and a component of
// another module (the outside core engine's library, loaded at run time):
// the object and component bases with their slots and fields, the one
// reference-count rule, the registry holder, the entry function's init
// block, the shared block, and the component entries of the manager that
// lives in it. Everything here is defined in this header, so a module built
// from it alone needs no copy of the framework; the framework builds on the
// same definitions (framework/fwObject.h, fwShared.h, fwComponentManager.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/fwResult.h"

class fwComponent;

// Slots: AddRef, Release, Reserved2, QueryInterface, Reserved4, deleting
// destructor. The three middle slots answer "not implemented" in the base.
class IBase {
 public:
  virtual fwResult AddRef() = 0;
  virtual fwResult Release() = 0;
  virtual fwResult Reserved2() { return FW_E_NOT_IMPLEMENTED; }
  virtual fwResult QueryInterface(fwClassId localId, void** out) {
    (void)localId;
    if (out) *out = nullptr;
    return FW_E_NOT_IMPLEMENTED;
  }
  virtual fwResult Reserved4() { return FW_E_NOT_IMPLEMENTED; }
  virtual ~IBase() = default;
};

// Fields: the table, the owning component. The owner counts the object
// while it lives, so a component knows when it may unload.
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
// the count never goes below 0. Mixed into any base that declares the two
// counting slots (IBase and the interfaces built on it, or a unit's own
// interface with the same slots), so objects get the rule without a copy
// of it; both slots answer `done` (FW_OK unless the base's callers expect
// another success word). An object made with new starts at 0: its maker
// takes the first reference.
template <class Base, fwResult done = FW_OK>
class fwRefCounted : public Base {
 public:
  using Base::Base;

  fwResult AddRef() override {
    ++m_refCount;
    return done;
  }
  fwResult Release() override {
    if (m_refCount <= 0) return done;
    if (--m_refCount == 0) OnLastRelease();
    return done;
  }
  // Overrides the base's RefCount where the base declares one (a stream's
  // base reads its own count), and is a plain member everywhere else.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  int32_t RefCount() const { return m_refCount; }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

 protected:
  virtual void OnLastRelease() { delete this; }

 private:
  int32_t m_refCount = 0;
};

// fwObject with the reference count.
class fwRefObject : public fwRefCounted<fwObject> {};

class fwRef;

// Slots: CreateInstance, RegisterClasses, UnregisterClasses, GetService,
// CanUnload, deleting destructor.
class IComponent {
 public:
  virtual fwResult CreateInstance(fwClassId localId, IBase** out) = 0;
  virtual fwResult RegisterClasses(fwRef* registry, const char* moduleName) = 0;
  virtual fwResult UnregisterClasses(fwRef* registry) = 0;
  virtual void* GetService() { return nullptr; }
  virtual int CanUnload() { return 0; }
  virtual ~IComponent() = default;
};

// Named objects (framework/fwObject.h) belong to a component by name and
// end with it. Their list is the framework's: it installs the function that
// ends a component's objects when it makes the list, so a module that keeps
// no named objects (the outside core's) has none to end.
typedef void (*fwEndObjectsFn)(const char* componentName);
inline fwEndObjectsFn g_fwEndComponentObjects = nullptr;

// Fields: the table, the count of live objects plus holds by the manager,
// the module handle, the component name, the module name.
class fwComponent : public IComponent {
 public:
  static constexpr int kNameSize = 50;
  // A module handle of 1 marks a component built into the library.
  static constexpr uintptr_t kBuiltInModule = 1;

  explicit fwComponent(const char* name) { CopyName(m_name, name); }
  // Ends the named objects of the component.
  ~fwComponent() override {
    if (m_name[0] && g_fwEndComponentObjects) g_fwEndComponentObjects(m_name);
  }
  fwComponent(const fwComponent&) = delete;
  fwComponent& operator=(const fwComponent&) = delete;

  void* GetService() override { return nullptr; }
  // Destroys the component when no object or hold keeps it; returns 1 then.
  int CanUnload() override {
    if (m_refCount > 0) return 0;
    delete this;
    return 1;
  }

  // Creates an object of a class id (static or run-time) through
  // CreateInstance, makes this component its owner and adds a reference.
  fwResult CreateObject(fwClassId id, IBase** out);

  void SetName(const char* name) { CopyName(m_name, name); }
  void SetModuleName(const char* name) { CopyName(m_moduleName, name); }
  const char* Name() const { return m_name; }
  const char* ModuleName() const { return m_moduleName; }
  uintptr_t ModuleHandle() const { return m_module; }
  void SetModuleHandle(uintptr_t h) { m_module = h; }

  int32_t m_refCount = 0;  // live objects plus holds by the manager

 protected:
  uintptr_t m_module = kBuiltInModule;
  char m_name[kNameSize] = {};
  char m_moduleName[kNameSize] = {};

 private:
  // At most 49 characters and the terminator; null gives an empty name.
  static void CopyName(char* dst, const char* src) {
    size_t n = src ? std::strlen(src) : 0;
    if (n > size_t(kNameSize - 1)) n = kNameSize - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
  }
};

inline fwObject::~fwObject() {
  if (m_owner) --m_owner->m_refCount;
}

inline void fwObject::SetOwner(fwComponent* owner) {
  if (m_owner) --m_owner->m_refCount;
  m_owner = owner;
  if (m_owner) ++m_owner->m_refCount;
}

inline fwResult fwComponent::CreateObject(fwClassId id, IBase** out) {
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
  void Assign(IBase* p) {
    if (p == m_p) return;
    if (m_p) m_p->Release();
    m_p = p;
    if (m_p) m_p->AddRef();
  }
  IBase* m_p = nullptr;
};

// Holds one reference to an object of a typed interface: it takes over the
// reference it is given (a getter's out word through Slot(), or a pointer
// already counted) and releases it at the end of its scope.
template <class T>
class fwHeld {
 public:
  fwHeld() = default;
  explicit fwHeld(T* p) : m_p(p) {}
  ~fwHeld() { Reset(nullptr); }
  fwHeld(const fwHeld&) = delete;
  fwHeld& operator=(const fwHeld&) = delete;

  // The out word for a getter; what was held before is released.
  T** Slot() {
    Reset(nullptr);
    return &m_p;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Holds `p` (already counted) in place of what was held.
  void Reset(T* p) {
    if (m_p) m_p->Release();
    m_p = p;
  }
  // Gives up the held object without releasing it.
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  T* m_p = nullptr;
};

// The six-word init block handed to every component entry function.
struct fwInitBlock {
  uintptr_t heapSize;
  uintptr_t p1, p2, p3;
  void* sharedBlock;         // word 0 of the caller's shared context
  fwComponent* component;    // out: the new component object
};
typedef int (*fwComponentEntry)(fwInitBlock* init);

// The entry export of an outside library: called like a component entry.
constexpr const char* FW_CORE_ENTRY_EXPORT = "cv_ILinkMain_GetLinkInfomation";

// The six words of the shared context (global slot 1). A component of
// another module receives word 0 of the starter's context in its init
// block and finds the singletons there.
struct fwSharedContext {
  fwSharedContext* block;   // the shared block in use (the starter's context)
  void* manager;            // component manager memory
  void* reserved2;
  void* heap;               // middleware heap object memory
  void* appState;           // fwAppState memory
  void* reserved5;
};

// The start of the component manager (shared word 1) as every module sees
// it: the table, then the loaded components, entries 1-128 (1-15 the static
// blocks by id >> 12, 16-128 the run-time blocks in load order).
class fwComponentEntries {
 public:
  static constexpr int kEntries = 128;  // entries 1-128

  virtual ~fwComponentEntries() = default;

  fwComponent* Entry(int n) const { return (n >= 1 && n <= kEntries) ? m_entries[n] : nullptr; }

 protected:
  fwComponentEntries() = default;
  fwComponent* m_entries[kEntries + 1] = {};  // index 0 unused
};

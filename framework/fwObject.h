// Object and component bases: every object handed out by class id derives
// from fwObject (interface IBase), every component object from fwComponent
// (interface IComponent). Objects are reference counted and counted by the
// component that owns them, so a component knows when it may unload. The
// bases themselves cross into other modules and are defined, header-only,
// in framework/fwCoreTables.h; here are the named objects and the helpers
// that only the library has.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwResult.h"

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

// A named object that a component's context points at while it lives (its
// home, a member the context's maker filled) leaves it as it ends: the
// member is cleared when it still names this object, so the next use makes
// a new one. Null: no home.
template <class T>
void fw_LeaveHome(T** home, const T* self) {
  if (home && *home == self) *home = nullptr;
}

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

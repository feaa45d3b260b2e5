#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_handle_table.h"

#include <map>
#include <unordered_map>

namespace corvane::win32 {
namespace {

// Handles are multiples of 4 from 0x1000 on, so that they never collide with
// 0, -1 or the pseudo-handles.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = kFirstHandle;
};

// Leaked on purpose: threads that end during process exit still close
// handles after static destructors would have run.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

struct NameSpace {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KernelObject>> objects;
};

NameSpace& Names() {
  static NameSpace* names = new NameSpace;
  return *names;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // Values are not reused until the counter wraps, which takes 2^62 handles.
  for (;;) {
    uintptr_t value = table.next;
    table.next += kHandleStep;
    if (table.next < kFirstHandle || table.next >= (UINTPTR_MAX & ~uintptr_t{0xF})) table.next = kFirstHandle;
    if (table.objects.count(value) == 0) {
      table.objects.emplace(value, std::move(object));
      return reinterpret_cast<HANDLE>(value);
    }
  }
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) return nullptr;
  std::shared_ptr<KernelObject> object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

std::shared_ptr<KernelObject> OpenOrCreateNamed(const std::u16string& name, ObjectKind kind,
                                                const std::function<std::shared_ptr<KernelObject>()>& make,
                                                bool& existed) {
  NameSpace& names = Names();
  std::shared_ptr<KernelObject> found;
  std::shared_ptr<KernelObject> created;
  {
    std::lock_guard<std::mutex> guard(names.lock);
    auto it = names.objects.find(name);
    if (it != names.objects.end()) found = it->second.lock();
    if (found) {
      existed = true;
      if (found->kind() != kind) return nullptr;
      return found;
    }
    existed = false;
    created = make();
    if (!created) return nullptr;
    // Forget the names of objects that are gone; the table stays as small as
    // the set of live named objects.
    for (auto sweep = names.objects.begin(); sweep != names.objects.end();) {
      if (sweep->second.expired()) {
        sweep = names.objects.erase(sweep);
      } else {
        ++sweep;
      }
    }
    names.objects[name] = created;
  }
  return created;
}

std::mutex& SyncMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& SyncCondition() {
  static std::condition_variable* condition = new std::condition_variable;
  return *condition;
}

}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" BOOL CloseHandle(HANDLE handle) {
  if (handle == CORVANE_CURRENT_THREAD_HANDLE) return TRUE;
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object) return FALSE;
  // Directory listings have their own closing call.
  if (object->kind() == ObjectKind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The object (a file's descriptor, a mapping's memory) is released when the
  // last holder lets go: here, or when an operation still running ends.
  return TRUE;
}

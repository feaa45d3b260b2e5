// Kernel handles of the platform layer: one table for every object that
// CloseHandle closes (threads, events, mutexes, file mappings, files) and the
// lock that all waitable objects share. Only the layer's own sources include
// this.
//
// A handle is a small, non-zero, non-(-1) number that indexes the table; it is
// never an address, so a stale or forged handle is refused with
// ERROR_INVALID_HANDLE instead of being dereferenced. Objects are reference
// counted: an operation that is running when another thread closes the handle
// keeps the object alive until it returns.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/win32_handle.h"

namespace corvane::win32 {

enum class ObjectKind { Thread, Event, Mutex, Mapping, File, Find, Process };

class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind kind() const { return kind_; }

  // Waiting. All three are called with SyncMutex() held.
  virtual bool Waitable() const { return false; }
  // Whether a wait by thread `threadId` would be satisfied now.
  virtual bool SignaledFor(uint32_t threadId) const {
    (void)threadId;
    return false;
  }
  // Takes the object for a satisfied wait (auto-reset, mutex ownership).
  // Answers true when the wait ends with an abandoned mutex.
  virtual bool Acquire(uint32_t threadId) {
    (void)threadId;
    return false;
  }

 private:
  ObjectKind kind_;
};

// Puts an object in the table and answers its new handle (nullptr when the
// table cannot grow).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null (with ERROR_INVALID_HANDLE set) when the
// handle is unknown or refers to an object of another kind.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle, ObjectKind kind) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object) return nullptr;
  if (object->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}
// Takes a handle out of the table; the object lives on while others hold it.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

// Named objects share one in-process namespace (names are case-sensitive, as
// kernel object names are). Under the namespace lock: answers the live object
// of that name, or creates one with `make` and registers it. `existed` tells
// which happened. An existing object of another kind answers null.
std::shared_ptr<KernelObject> OpenOrCreateNamed(const std::u16string& name, ObjectKind kind,
                                                const std::function<std::shared_ptr<KernelObject>()>& make,
                                                bool& existed);

// The lock and condition of every waitable object's state. State changes that
// can end a wait notify all waiters.
std::mutex& SyncMutex();
std::condition_variable& SyncCondition();

// The calling thread's identity (never 0), as GetCurrentThreadId answers it.
uint32_t CurrentThreadId();

// The private per-user folder of the window layer (sockets, registered
// messages, name locks); empty when it cannot be made.
std::string WindowDirectory();
// Takes the lock that stands for a kernel object name among the processes of
// this user: the descriptor that holds it (close it to let go), -2 when
// another process holds it, -1 when no lock file could be used.
int LockNameAcrossProcesses(const std::u16string& name);

}  // namespace corvane::win32

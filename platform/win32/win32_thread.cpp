#include "platform/win32/win32_thread.h"
#include "platform/win32/win32_handle_table.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace corvane::win32 {
namespace {

std::atomic<uint32_t> g_nextThreadId{1};

uint32_t NewThreadId() {
  uint32_t id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  if (id == 0) id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  return id;
}

class ThreadObject : public KernelObject {
 public:
  ThreadObject() : KernelObject(ObjectKind::Thread), id(NewThreadId()) {}

  bool Waitable() const override { return true; }
  bool SignaledFor(uint32_t) const override { return finished; }

  const uint32_t id;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  // Guarded by SyncMutex(): above 0 the thread is held at a safe point;
  // -1 is a resume that came while it ran (one permit).
  int suspendCount = 0;
  // Counts the resumes that let the thread run again; a suspended thread
  // sleeps on this word alone, so a resume wakes it and nobody else, and
  // it takes SyncMutex() again uncontended. Changed under SyncMutex().
  std::atomic<uint32_t> resumes{0};
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

// Marks the record of a thread that did not come from CreateThread (the main
// thread, threads of other libraries) as ended when the thread goes, so that
// waits on it and on mutexes it still owns see that.
struct CurrentThreadSlot {
  std::shared_ptr<ThreadObject> self;
  ~CurrentThreadSlot() {
    if (!self) return;
    std::lock_guard<std::mutex> guard(SyncMutex());
    if (!self->finished) {
      self->finished = true;
      self->exitCode = 0;
    }
    SyncCondition().notify_all();
  }
};

thread_local CurrentThreadSlot t_current;

const std::shared_ptr<ThreadObject>& Self() {
  if (!t_current.self) t_current.self = std::make_shared<ThreadObject>();
  return t_current.self;
}

std::shared_ptr<ThreadObject> ResolveThread(HANDLE handle) {
  if (handle == CORVANE_CURRENT_THREAD_HANDLE) return Self();
  return LookupHandleAs<ThreadObject>(handle, ObjectKind::Thread);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the count of resumes is slept on as a plain 32-bit word");

// Holds the calling thread while its own record says it is suspended. The
// count of resumes is read under the lock: one that comes after it has let
// go changes the word, and the sleep returns at once.
void WaitWhileSuspended(ThreadObject& thread, std::unique_lock<std::mutex>& lock) {
  while (thread.suspendCount > 0) {
    const uint32_t seen = thread.resumes.load(std::memory_order_relaxed);
    lock.unlock();
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&thread.resumes), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    lock.lock();
  }
}

// Wakes the thread from WaitWhileSuspended after a resume has counted
// itself under the lock.
void WakeResumed(ThreadObject& thread) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&thread.resumes), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Threads of CreateThread are joinable, and each one that returns from its
// start routine leaves its native handle here; the next CreateThread and the
// process's exit join them. So no thread of ours is still tearing itself down
// (its thread-local records, its stack) while the process ends: a leak check
// at exit stops every thread it finds, and one caught half gone made it fail.
std::mutex g_endedMutex;
std::vector<pthread_t>* g_ended = nullptr;  // guarded by g_endedMutex; never freed

void NoteEnded(pthread_t native) {
  std::lock_guard<std::mutex> guard(g_endedMutex);
  if (!g_ended) g_ended = new std::vector<pthread_t>;
  g_ended->push_back(native);
}

void JoinEnded() {
  std::vector<pthread_t> ended;
  {
    std::lock_guard<std::mutex> guard(g_endedMutex);
    if (g_ended) ended.swap(*g_ended);
  }
  for (pthread_t native : ended) pthread_join(native, nullptr);
}

// Registered with the first thread, so it runs before the handlers of what
// started before it (the sanitizer's leak check among them).
void JoinEndedAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(JoinEnded); });
}

void* ThreadMain(void* argument) {
  std::shared_ptr<ThreadObject> thread(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(argument)));
  delete static_cast<std::shared_ptr<ThreadObject>*>(argument);
  t_current.self = thread;
  {
    std::unique_lock<std::mutex> lock(SyncMutex());
    WaitWhileSuspended(*thread, lock);
  }
  DWORD code = thread->start(thread->parameter);
  {
    std::lock_guard<std::mutex> guard(SyncMutex());
    thread->finished = true;
    thread->exitCode = code;
  }
  SyncCondition().notify_all();
  NoteEnded(pthread_self());
  return nullptr;
}

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : KernelObject(ObjectKind::Event), manualReset(manual), signaled(initial) {}
  bool Waitable() const override { return true; }
  bool SignaledFor(uint32_t) const override { return signaled; }
  bool Acquire(uint32_t) override {
    if (!manualReset) signaled = false;
    return false;
  }
  const bool manualReset;
  bool signaled;  // guarded by SyncMutex()
};

class MutexObject : public KernelObject {
 public:
  MutexObject() : KernelObject(ObjectKind::Mutex) {}
  ~MutexObject() override {
    if (nameLock >= 0) close(nameLock);
  }
  int nameLock = -1;  // held while this process owns the name among processes
  bool Waitable() const override { return true; }
  bool SignaledFor(uint32_t threadId) const override {
    return owner == 0 || owner == threadId || OwnerGone();
  }
  bool Acquire(uint32_t threadId) override {
    bool abandoned = owner != 0 && owner != threadId && OwnerGone();
    if (abandoned || owner != threadId) {
      owner = 0;
      recursion = 0;
      ownerThread.reset();
    }
    owner = threadId;
    ownerThread = Self();
    ++recursion;
    return abandoned;
  }
  bool OwnerGone() const { return ownerThread && ownerThread->finished; }

  // Guarded by SyncMutex().
  uint32_t owner = 0;
  uint32_t recursion = 0;
  std::shared_ptr<ThreadObject> ownerThread;
};

std::u16string NameOf(LPCWSTR name) {
  std::u16string text;
  if (name) {
    for (const char16_t* p = name; *p; ++p) text.push_back(*p);
  }
  return text;
}

pthread_mutex_t* NativeMutex(LPCRITICAL_SECTION section) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "critical section storage too small");
  static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "critical section storage misaligned");
  return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

}  // namespace

uint32_t CurrentThreadId() { return Self()->id; }

}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (!start || (creationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>();
  thread->start = start;
  thread->parameter = parameter;
  thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  JoinEndedAtExit();
  JoinEnded();
  if (stackSize != 0) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = stackSize < minimum ? minimum : stackSize;
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  // The handle goes into the table first, so that the new thread's creator can
  // resume it even when the thread's start routine is quick.
  HANDLE handle = InsertHandle(thread);
  auto* argument = new (std::nothrow) std::shared_ptr<ThreadObject>(thread);
  pthread_t native;
  int rc = argument ? pthread_create(&native, &attr, ThreadMain, argument) : ENOMEM;
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete argument;
    RemoveHandle(handle);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin32(rc));
    return nullptr;
  }
  if (threadId) *threadId = thread->id;
  return handle;
}

extern "C" DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = ResolveThread(handle);
  if (!thread) return static_cast<DWORD>(-1);
  int previous;
  {
    std::lock_guard<std::mutex> guard(SyncMutex());
    if (thread->finished) return 0;
    previous = thread->suspendCount;
    if (previous <= 0) {
      thread->suspendCount = -1;  // a permit for the next self-suspension
      return 0;
    }
    if (--thread->suspendCount == 0) thread->resumes.fetch_add(1, std::memory_order_relaxed);
  }
  // Told after the lock is let go: a thread woken under it would at once
  // block on the lock again (a second sleep and wake for each resume).
  if (previous == 1) WakeResumed(*thread);
  return static_cast<DWORD>(previous);
}

extern "C" DWORD SuspendThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = ResolveThread(handle);
  if (!thread) return static_cast<DWORD>(-1);
  std::unique_lock<std::mutex> lock(SyncMutex());
  if (thread.get() == Self().get()) {
    if (thread->suspendCount < 0) {
      thread->suspendCount = 0;  // the resume came first
      return 0;
    }
    thread->suspendCount = 1;
    WaitWhileSuspended(*thread, lock);
    return 0;
  }
  if (thread->finished) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  if (thread->suspendCount > 0) {
    // Already held at its safe point: counting one more is safe.
    if (thread->suspendCount >= MAXIMUM_SUSPEND_COUNT) {
      SetLastError(ERROR_SIGNAL_REFUSED);
      return static_cast<DWORD>(-1);
    }
    return static_cast<DWORD>(thread->suspendCount++);
  }
  SetLastError(ERROR_NOT_SUPPORTED);
  return static_cast<DWORD>(-1);
}

extern "C" HANDLE GetCurrentThread(void) { return CORVANE_CURRENT_THREAD_HANDLE; }

extern "C" DWORD GetCurrentThreadId(void) { return CurrentThreadId(); }

extern "C" BOOL SetThreadPriority(HANDLE handle, int priority) {
  std::shared_ptr<ThreadObject> thread = ResolveThread(handle);
  if (!thread) return FALSE;
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  thread->priority.store(priority, std::memory_order_relaxed);
  return TRUE;
}

extern "C" int GetThreadPriority(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = ResolveThread(handle);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  return thread->priority.load(std::memory_order_relaxed);
}

extern "C" BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::shared_ptr<ThreadObject> thread = ResolveThread(handle);
  if (!thread) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(SyncMutex());
  *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> object =
        handles[i] == CORVANE_CURRENT_THREAD_HANDLE ? std::shared_ptr<KernelObject>(Self()) : LookupHandle(handles[i]);
    if (!object) return WAIT_FAILED;
    if (!object->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      for (const auto& other : objects) {
        if (other == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
    objects.push_back(std::move(object));
  }

  const uint32_t self = CurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(SyncMutex());
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (const auto& object : objects) all = all && object->SignaledFor(self);
      if (all) {
        DWORD result = WAIT_OBJECT_0;
        bool abandoned = false;
        for (DWORD i = 0; i < count; ++i) {
          if (objects[i]->Acquire(self) && !abandoned) {
            abandoned = true;
            result = WAIT_ABANDONED_0 + i;
          }
        }
        return result;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->SignaledFor(self)) {
          return objects[i]->Acquire(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
        }
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      SyncCondition().wait(lock);
    } else if (SyncCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the state may have changed just as the time ran out.
      milliseconds = 0;
    }
  }
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(NativeMutex(section), &attr);
  pthread_mutexattr_destroy(&attr);
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(NativeMutex(section)); }

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(NativeMutex(section)); }

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(NativeMutex(section)); }

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(NativeMutex(section)) == 0 ? TRUE : FALSE;
}

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  auto make = [&]() -> std::shared_ptr<KernelObject> {
    return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
  };
  std::shared_ptr<KernelObject> event;
  bool existed = false;
  if (name && *name) {
    event = OpenOrCreateNamed(NameOf(name), ObjectKind::Event, make, existed);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    event = make();
  }
  HANDLE handle = InsertHandle(std::move(event));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

static BOOL SetEventState(HANDLE handle, bool state) {
  std::shared_ptr<EventObject> event = LookupHandleAs<EventObject>(handle, ObjectKind::Event);
  if (!event) return FALSE;
  {
    std::lock_guard<std::mutex> guard(SyncMutex());
    event->signaled = state;
  }
  if (state) SyncCondition().notify_all();
  return TRUE;
}

extern "C" BOOL SetEvent(HANDLE handle) { return SetEventState(handle, true); }

extern "C" BOOL ResetEvent(HANDLE handle) { return SetEventState(handle, false); }

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  auto make = [&]() -> std::shared_ptr<KernelObject> { return std::make_shared<MutexObject>(); };
  std::shared_ptr<KernelObject> object;
  bool existed = false;
  if (name && *name) {
    object = OpenOrCreateNamed(NameOf(name), ObjectKind::Mutex, make, existed);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A name is also seen by the other processes of this user: the first
    // process to make it holds its lock file while the mutex lives there.
    if (!existed) {
      int lock = LockNameAcrossProcesses(NameOf(name));
      if (lock >= 0) {
        static_cast<MutexObject&>(*object).nameLock = lock;
      } else if (lock == -2) {
        existed = true;
      }
    }
  } else {
    object = make();
  }
  // Opening an existing mutex never takes it, even when ownership was asked.
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> guard(SyncMutex());
    static_cast<MutexObject&>(*object).Acquire(CurrentThreadId());
  }
  HANDLE handle = InsertHandle(std::move(object));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL ReleaseMutex(HANDLE handle) {
  std::shared_ptr<MutexObject> mutex = LookupHandleAs<MutexObject>(handle, ObjectKind::Mutex);
  if (!mutex) return FALSE;
  const uint32_t self = CurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(SyncMutex());
    if (mutex->owner != self || mutex->recursion == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--mutex->recursion != 0) return TRUE;
    mutex->owner = 0;
    mutex->ownerThread.reset();
  }
  SyncCondition().notify_all();
  return TRUE;
}

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  struct timespec request;
  request.tv_sec = milliseconds / 1000;
  request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

extern "C" DWORD GetTickCount(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

extern "C" LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

extern "C" LONG InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

extern "C" LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

extern "C" LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

extern "C" LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}

// The platform file handles of the store files. Each node file holds at most
// one handle for reading and one for writing; at most ten store files hold a
// read handle, and ten a write handle, at any time: opening one more closes
// the handle of the file that opened its handle longest ago. A write handle
// can be closed deferred, 1080 ms later, so that a burst of writes to one
// file does not reopen it; opening it again meanwhile keeps it.
#pragma once

#include <cstdint>

class IFile;
class stTimer;

constexpr uint32_t kStMaxOpenHandles = 10;
constexpr uint32_t kStDeferredCloseMs = 1080;

class stStoreHandles {
 public:
  stStoreHandles() = default;
  // Closes both handles (the write handle at once); a handle that refuses
  // to close is dropped all the same.
  ~stStoreHandles();
  stStoreHandles(const stStoreHandles&) = delete;
  stStoreHandles& operator=(const stStoreHandles&) = delete;

  // Opens the file for reading ("rb") unless a read handle is open; 1 when
  // one is open afterwards.
  int OpenRead(const char* name);
  // With a write handle: a deferred close is cancelled. Otherwise opens the
  // file with "r+b", or "w+b" when it does not exist; a file known not to
  // exist yet (`fresh`) is made with "w+b" at once. 1 when open.
  int OpenWrite(const char* name, bool fresh = false);
  // 0 without a read handle or when it refuses to close (it stays).
  int CloseRead();
  // Mode 1 defers the close by 1080 ms; any other mode closes now. 0
  // without a write handle or when it refuses to close (it stays).
  int CloseWrite(int mode);

  IFile* Read() const { return m_read; }
  IFile* Write() const { return m_write; }
  // Whether the write handle was opened and has not been written since
  // (it stands at the file's start with nothing buffered); the answer is
  // given once, as the caller is about to write through it.
  bool TakeUntouchedWrite() {
    bool untouched = m_writeUntouched;
    m_writeUntouched = false;
    return untouched;
  }

 private:
  void CancelDeferredClose();
  static void OnCloseTimer(void* self);

  IFile* m_read = nullptr;
  IFile* m_write = nullptr;
  bool m_writeUntouched = false;
  stTimer* m_closeTimer = nullptr;
};

// Store files holding a read handle, and a write handle, now.
uint32_t st_OpenReadHandles();
uint32_t st_OpenWriteHandles();
// Closes every write handle now, so that what was written reaches the
// platform; 0 when one refuses (that one stays open, no longer listed).
int st_CloseWriteHandles();
// Forgets which store files hold handles (the storage ends); the handles
// stay with their files, which close them.
void st_ForgetStoreHandles();

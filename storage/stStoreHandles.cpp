/*
 * Opens and closes the platform handles of store files and keeps the number of listed holders
 * within the limit. A holder joins the read or write list when it opens a handle and leaves it
 * when the close succeeds; a newcomer that pushes a list over the limit makes the oldest holder
 * close. The lists hold plain pointers, so a holder has to be off them before it dies, which the
 * destructor sees to even when a close is refused.
 */
#include "storage/stStoreHandles.h"

#include <new>

#include "framework/fwContainers.h"
#include "middleware/services/mwFile.h"
#include "storage/stTimer.h"
#include "storage/stUtil.h"

namespace {

// The store files holding a read handle and those holding a write handle,
// oldest first.
struct HandleLists {
  fwTypedList<stStoreHandles> read;
  fwTypedList<stStoreHandles> write;
};
HandleLists* g_lists = nullptr;

HandleLists* Lists() {
  if (!g_lists) g_lists = new (std::nothrow) HandleLists();
  return g_lists;
}

// Appends the holder unless it is listed; the oldest holder when the list
// is over the limit now (still listed), else null.
stStoreHandles* Join(fwTypedList<stStoreHandles>& list, stStoreHandles* holder) {
  if (!list.Contains(holder)) list.AddTail(holder);
  return list.GetCount() > kStMaxOpenHandles ? list.PeekFirst() : nullptr;
}

// Does not create the lists: holders may still close their handles after st_ForgetStoreHandles has
// run.
void Leave(fwTypedList<stStoreHandles> HandleLists::*which, stStoreHandles* holder) {
  if (g_lists) (g_lists->*which).Remove(holder);
}

}  // namespace

uint32_t st_OpenReadHandles() { return g_lists ? g_lists->read.GetCount() : 0; }
uint32_t st_OpenWriteHandles() { return g_lists ? g_lists->write.GetCount() : 0; }

int st_CloseWriteHandles() {
  while (g_lists && !g_lists->write.IsEmpty()) {
    stStoreHandles* oldest = g_lists->write.PeekFirst();
    // A successful close takes the holder off the list through Leave, which moves this loop on.
    // One that refuses is removed by hand, so the next call does not stop at it again.
    if (!oldest->CloseWrite(0)) {
      g_lists->write.Remove(oldest);
      return 0;
    }
  }
  return 1;
}

void st_ForgetStoreHandles() {
  delete g_lists;
  g_lists = nullptr;
}

stStoreHandles::~stStoreHandles() {
  CloseRead();
  CloseWrite(0);
  if (m_read || m_write) {
    Leave(&HandleLists::read, this);
    Leave(&HandleLists::write, this);
    st_ReleaseFile(m_read);
    st_ReleaseFile(m_write);
  }
  delete m_closeTimer;
}

int stStoreHandles::OpenRead(const char* name) {
  if (m_read) return 1;
  IFile* f = st_OpenFile(name, "rb");
  if (!f) return 0;
  m_read = f;
  if (HandleLists* lists = Lists()) {
    if (stStoreHandles* oldest = Join(lists->read, this)) {
      // With ten holders listed, the eleventh makes the count 11 and the first has to go.
      lists->read.RemoveAt(0);
      oldest->CloseRead();
    }
  }
  return 1;
}

int stStoreHandles::OpenWrite(const char* name, bool fresh) {
  if (m_write) {
    CancelDeferredClose();
    return 1;
  }
  IFile* f = fresh ? st_OpenFile(name, "w+b") : st_OpenFile(name, "r+b", "w+b");
  if (!f) return 0;
  m_write = f;
  m_writeUntouched = true;
  if (HandleLists* lists = Lists()) {
    if (stStoreHandles* oldest = Join(lists->write, this)) {
      oldest->CloseWrite(0);
      lists->write.Remove(oldest);
    }
  }
  return 1;
}

void stStoreHandles::CancelDeferredClose() {
  if (!m_closeTimer) return;
  m_closeTimer->Stop();
  delete m_closeTimer;
  m_closeTimer = nullptr;
}

void stStoreHandles::OnCloseTimer(void* self) { static_cast<stStoreHandles*>(self)->CloseWrite(0); }

int stStoreHandles::CloseWrite(int mode) {
  if (!m_write) return 0;
  if (mode == 1) {
    if (m_closeTimer) {
      // A repeated request restarts the wait: asked at 0 ms and again at 500 ms, the close is due
      // at about 1580 ms.
      m_closeTimer->Stop();
    } else {
      m_closeTimer = st_CreateTimer();
      if (!m_closeTimer) return 0;
    }
    return m_closeTimer->Start(kStDeferredCloseMs, &stStoreHandles::OnCloseTimer, this) ? 1 : 0;
  }
  CancelDeferredClose();
  if (!fw_Succeeded(m_write->Close())) return 0;
  Leave(&HandleLists::write, this);
  st_ReleaseFile(m_write);
  m_write = nullptr;
  m_writeUntouched = false;
  return 1;
}

int stStoreHandles::CloseRead() {
  if (!m_read) return 0;
  if (!fw_Succeeded(m_read->Close())) return 0;
  Leave(&HandleLists::read, this);
  st_ReleaseFile(m_read);
  m_read = nullptr;
  return 1;
}

#include "ui/toolkit/uiDeferredRelease.h"

#include <new>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/fwMemory.h"
#include "ui/toolkit/uiWindow.h"

namespace {

struct Entry {
  uiWindow* window;  // deleted, or
  IBase* object;     // released
};

// Made with the first entry and freed when it empties, so nothing of the
// engine heap outlives an engine that stops with an empty list.
fwTypedList<Entry>* g_entries = nullptr;
uint32_t g_depth = 0;

bool Append(const Entry& e) {
  if (!g_entries) {
    g_entries = new (std::nothrow) fwTypedList<Entry>();
    if (!g_entries) return false;
  }
  auto* node = static_cast<Entry*>(fw_Alloc(sizeof(Entry)));
  if (!node) return false;
  *node = e;
  if (!g_entries->AddTail(node)) {
    fw_Free(node);
    return false;
  }
  return true;
}

void FreeListWhenEmpty() {
  if (g_entries && g_entries->IsEmpty()) {
    delete g_entries;
    g_entries = nullptr;
  }
}

}  // namespace

void uiDeferredRelease::End(uiWindow* window) {
  if (!window) return;
  window->Destroy();
  if (Depth() > 0 && Add(window)) return;
  delete window;
}

bool uiDeferredRelease::Add(uiWindow* window) {
  if (!window) return false;
  if (g_entries) {
    for (Entry* e : *g_entries) {
      if (e->window == window) return true;
    }
  }
  return Append(Entry{window, nullptr});
}

bool uiDeferredRelease::Add(IBase* object) {
  if (!object) return false;
  return Append(Entry{nullptr, object});
}

void uiDeferredRelease::Forget(uiWindow* window) {
  if (!g_entries || !window) return;
  for (Entry* e : *g_entries) {
    if (e->window == window) {
      g_entries->Remove(e);
      fw_Free(e);
      break;
    }
  }
  FreeListWhenEmpty();
}

void uiDeferredRelease::Drain() {
  // One entry at a time from the head: a destructor may hand in more.
  while (g_entries && !g_entries->IsEmpty()) {
    Entry* e = g_entries->RemoveAt(0);
    Entry taken = *e;
    fw_Free(e);
    if (taken.window) delete taken.window;
    else if (taken.object) taken.object->Release();
  }
  FreeListWhenEmpty();
}

uint32_t uiDeferredRelease::Count() { return g_entries ? g_entries->GetCount() : 0; }

void uiDeferredRelease::EnterDispatch() { ++g_depth; }

void uiDeferredRelease::LeaveDispatch() {
  if (g_depth > 0) --g_depth;
  if (g_depth == 0) Drain();
}

uint32_t uiDeferredRelease::Depth() { return g_depth; }

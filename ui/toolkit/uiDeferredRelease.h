// The toolkit's deferred-release list: windows to delete and counted objects
// to release once the event being processed has run to its end, for code
// that ends an object inside a dispatch that still uses it (a popup closing
// in its own answer, an image evicted while it is drawn). The toolkit's
// event routing counts the dispatches in progress and drains the list when
// the outermost one returns. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IBase;
class uiWindow;

class uiDeferredRelease {
 public:
  // Deletes the window after the current event (at once when it is listed
  // already nothing more happens). False when the list cannot take it; the
  // caller then still owns it.
  static bool Add(uiWindow* window);
  // Releases one reference of the object after the current event.
  static bool Add(IBase* object);
  // Destroys the window and deletes it: after the current event while a
  // dispatch is in progress (it may be the window being dispatched to), at
  // once otherwise.
  static void End(uiWindow* window);
  // A window deleted by other means leaves the list.
  static void Forget(uiWindow* window);
  // Frees everything listed now (also what the freeing itself hands in).
  static void Drain();
  static uint32_t Count();

  // The routing's bracket around one dispatch; the outermost end drains.
  static void EnterDispatch();
  static void LeaveDispatch();
  static uint32_t Depth();
};

// Ends a window its owner keeps in `slot` (End above) and clears the slot;
// nothing for an empty slot.
template <class T>
void ui_EndOwnedWindow(T*& slot) {
  if (T* window = slot) {
    slot = nullptr;
    uiDeferredRelease::End(window);
  }
}

// Deletes a window its owner keeps in `slot` at once (the owner's own
// destruction) and clears the slot; nothing for an empty slot.
template <class T>
void ui_DeleteOwnedWindow(T*& slot) {
  if (T* window = slot) {
    slot = nullptr;
    uiDeferredRelease::Forget(window);
    delete window;
  }
}

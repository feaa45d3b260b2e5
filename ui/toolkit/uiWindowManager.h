// The window manager of the browser application: the list of every live
// toolkit window in creation order, the window ids (counted from 0, never
// reused), the way from a middleware window back to its toolkit window, the
// active frame, and the modal background kept directly behind the topmost
// modal top-level frame (style UIWS_TOPLEVEL) so that the rest of the screen
// is covered. The application object owns it; toolkit windows reach it
// through the application context. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"

class mwWindow;
class uiWindow;

// Makes the modal background window: a created (not yet shown) window under
// `parent` (null: under the root), or null when it cannot be made. The
// background window's own unit installs it; until then the manager keeps no
// background and top-level frames go without one.
typedef uiWindow* (*uiModalBackgroundMaker)(uiWindow* parent);

class uiWindowManager {
 public:
  // Installs itself as the window manager the toolkit windows register
  // with (through the application context).
  uiWindowManager();
  // Deletes the modal background and frees the list nodes (not the windows).
  virtual ~uiWindowManager();
  uiWindowManager(const uiWindowManager&) = delete;
  uiWindowManager& operator=(const uiWindowManager&) = delete;

  static void SetModalBackgroundMaker(uiModalBackgroundMaker maker);

  // Appends a new window and answers its id (the counter, then counted up).
  uint32_t AddWindow(uiWindow* window);
  void RemoveWindow(uiWindow* window);

  // The application ends, after its main frame: every window still open
  // without a parent (a notice that was to free itself when its time is up;
  // the windows below a deleted frame lose their parent with it) is
  // deleted, in the order the windows were made, so that a window goes
  // before, and with, the parts it made and owns; no window then outlives
  // the application in the toolkit's lists. The modal background stays for
  // the destructor. Only while the application's windows reach this manager
  // (they leave the list as they go); otherwise nothing happens.
  void EndOpenWindows();

  // The toolkit window whose native window is `native`, or null. The
  // reference the caller handed in is released in every case.
  uiWindow* FindWindow(mwWindow* native);
  // The frame (kind UIKIND_FRAME) that holds the middleware's focus window,
  // or null (empty list, no focus window, no frame above it).
  uiWindow* GetActiveFrame();
  // Puts the background directly behind a frame (other kinds: nothing),
  // making it on first use, and shows it.
  void ShowModalBackground(uiWindow* window);
  // After a top-level frame went: hides the background and places it
  // behind the active frame again when that one is top-level.
  void UpdateModalBackground();
  // A background without parent covers the whole host client area: it
  // follows a new screen size. Always 1.
  int ResizeModalBackground();

  uiWindow* ModalBackground() const { return m_background; }
  uint32_t WindowCount() const { return m_windows.GetCount(); }
  uint32_t NextId() const { return m_nextId; }

  // The host window's client area size (system values 3 and 4); {0, 0}
  // when they cannot be read.
  static fwSize ClientAreaSize();

 private:
  fwTypedList<uiWindow> m_windows;      // not owned
  uiWindow* m_background = nullptr;     // owned
  uint32_t m_nextId = 0;
};

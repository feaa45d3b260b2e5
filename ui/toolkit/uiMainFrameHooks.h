// What the toolkit's bars and buttons ask of the browser's main frame: its
// pointer-mode flag (keys drive the UI and fields edit in place), its view
// mode, its menu list, its title bar, its command bar, its open browser
// windows and its active view. The main frame lives on a higher floor: it implements
// uiMainFrameInterface and registers itself while it lives. Until then, and
// while the application has no main frame, a window sees no input byte,
// view mode 0, no menu, no title bar, no command bar, no windows and no
// active view. UI
// thread only.
#pragma once

#include <cstdint>

class uiCommandBar;
class uiWindow;

class uiMainFrameInterface {
 public:
  // The input byte: the pointer-mode flag that UIEV_APP_ACTIVATE sets.
  virtual uint8_t PointerModeFlag() const = 0;
  virtual uint32_t ViewMode() const = 0;
  // Switches the view mode (1 browser view, 0 and 2 full-screen screens).
  virtual void SetViewMode(uint32_t mode) = 0;
  virtual bool MenuListOpen() const = 0;
  virtual void HideMenuList() = 0;
  virtual uiWindow* TitleBar() const = 0;
  virtual uiCommandBar* CommandBar() const = 0;
  // The number of open browser windows.
  virtual uint32_t WindowCount() const = 0;
  virtual uiWindow* ActiveView() const = 0;
  // The active view's URL (UTF-8, valid until the view changes), null or ""
  // when there is none.
  virtual const char* ActiveViewUrl() = 0;
  // Whether the active view is idle (browser-view mode, no menu, popup,
  // loading dialog or keyboard open on it).
  virtual bool ActiveViewIdle() = 0;

 protected:
  ~uiMainFrameInterface() = default;
};

// The frame that answers from now on (null: none).
void ui_RegisterMainFrame(uiMainFrameInterface* frame);
// Takes the frame away when it is the registered one; a frame that was
// already replaced leaves its successor in place.
void ui_UnregisterMainFrame(uiMainFrameInterface* frame);

// The answers for the application's current main frame (uiAppContext).
namespace ui_MainFrame {
uiWindow* Frame();
int InputByte();
int32_t ViewMode();
void SetViewMode(int32_t mode);
int MenuListOpen();
void HideMenuList();
uiWindow* TitleBar();
uint32_t WindowCount();
uiWindow* ActiveView();
const char* ActiveViewUrl();
int ActiveViewIdle();
}  // namespace ui_MainFrame

// What the toolkit's bars and buttons ask of the browser's main frame: its
// input byte (keys drive the UI and fields edit in place), its view mode, its
// menu list, its title bar, its open browser windows and its active view. The
// main frame installs the operations when it is made and takes them away
// when it goes; until then a window sees no input byte, view mode 0, no menu,
// no title bar, no windows and no active view. UI thread only.
#pragma once

#include <cstdint>

class uiWindow;

struct uiMainFrameHooks {
  int (*inputByte)(uiWindow* frame);
  int32_t (*viewMode)(uiWindow* frame);
  // Switches the view mode (1 browser view, 0 and 2 full-screen screens).
  void (*setViewMode)(uiWindow* frame, int32_t mode);
  int (*menuListOpen)(uiWindow* frame);
  void (*hideMenuList)(uiWindow* frame);
  uiWindow* (*titleBar)(uiWindow* frame);
  // The number of open browser windows.
  uint32_t (*windowCount)(uiWindow* frame);
  uiWindow* (*activeView)(uiWindow* frame);
  // The active view's URL (UTF-8, valid until the view changes), null or ""
  // when there is none.
  const char* (*activeViewUrl)(uiWindow* frame);
  // Whether the active view is idle (browser-view mode, no menu, popup,
  // loading dialog or keyboard open on it).
  int (*activeViewIdle)(uiWindow* frame);
};

// Copies the operations (null: none). Operations left null answer as if
// there were no main frame part behind them.
void ui_SetMainFrameHooks(const uiMainFrameHooks* hooks);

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

// The main frame's operations for the toolkit (see uiMainFrameHooks.h).
#include "ui/toolkit/uiMainFrameHooks.h"

#include "ui/toolkit/uiAppContext.h"

namespace {
uiMainFrameHooks g_hooks = {};
}  // namespace

void ui_SetMainFrameHooks(const uiMainFrameHooks* hooks) { g_hooks = hooks ? *hooks : uiMainFrameHooks{}; }

namespace ui_MainFrame {

uiWindow* Frame() { return uiAppContext::MainFrame(); }

int InputByte() {
  uiWindow* f = Frame();
  return f && g_hooks.inputByte ? g_hooks.inputByte(f) : 0;
}
int32_t ViewMode() {
  uiWindow* f = Frame();
  return f && g_hooks.viewMode ? g_hooks.viewMode(f) : 0;
}
void SetViewMode(int32_t mode) {
  uiWindow* f = Frame();
  if (f && g_hooks.setViewMode) g_hooks.setViewMode(f, mode);
}
int MenuListOpen() {
  uiWindow* f = Frame();
  return f && g_hooks.menuListOpen ? g_hooks.menuListOpen(f) : 0;
}
void HideMenuList() {
  uiWindow* f = Frame();
  if (f && g_hooks.hideMenuList) g_hooks.hideMenuList(f);
}
uiWindow* TitleBar() {
  uiWindow* f = Frame();
  return f && g_hooks.titleBar ? g_hooks.titleBar(f) : nullptr;
}
uint32_t WindowCount() {
  uiWindow* f = Frame();
  return f && g_hooks.windowCount ? g_hooks.windowCount(f) : 0;
}
uiWindow* ActiveView() {
  uiWindow* f = Frame();
  return f && g_hooks.activeView ? g_hooks.activeView(f) : nullptr;
}
const char* ActiveViewUrl() {
  uiWindow* f = Frame();
  return f && g_hooks.activeViewUrl ? g_hooks.activeViewUrl(f) : nullptr;
}
int ActiveViewIdle() {
  uiWindow* f = Frame();
  return f && g_hooks.activeViewIdle ? g_hooks.activeViewIdle(f) : 0;
}

}  // namespace ui_MainFrame

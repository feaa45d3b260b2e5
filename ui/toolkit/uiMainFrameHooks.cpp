// The main frame's answers for the toolkit (see uiMainFrameHooks.h).
#include "ui/toolkit/uiMainFrameHooks.h"

#include "ui/toolkit/uiAppContext.h"

namespace {
// Passes the toolkit's questions on to one registered frame object, held in a single pointer that
// is not owned. Apart from Frame(), each function goes through Answering(), which needs both a
// registration and a current main frame in uiAppContext. When either is absent, queries give 0 or
// null and commands do nothing. No answer is kept, so a caller sees the state at the moment of its
// call.
uiMainFrameInterface* g_frame = nullptr;

// The registered frame while the application has a main frame.
uiMainFrameInterface* Answering() { return uiAppContext::MainFrame() ? g_frame : nullptr; }
}  // namespace

void ui_RegisterMainFrame(uiMainFrameInterface* frame) { g_frame = frame; }

void ui_UnregisterMainFrame(uiMainFrameInterface* frame) {
  if (g_frame == frame) g_frame = nullptr;
}

namespace ui_MainFrame {

// Reads the context directly, so it can return a window while no interface is registered.
uiWindow* Frame() { return uiAppContext::MainFrame(); }

int InputByte() {
  uiMainFrameInterface* f = Answering();
  return f ? int(f->PointerModeFlag()) : 0;
}
int32_t ViewMode() {
  uiMainFrameInterface* f = Answering();
  return f ? int32_t(f->ViewMode()) : 0;
}
void SetViewMode(int32_t mode) {
  if (uiMainFrameInterface* f = Answering()) f->SetViewMode(uint32_t(mode));
}
int MenuListOpen() {
  uiMainFrameInterface* f = Answering();
  return f && f->MenuListOpen() ? 1 : 0;
}
void HideMenuList() {
  if (uiMainFrameInterface* f = Answering()) f->HideMenuList();
}
uiWindow* TitleBar() {
  uiMainFrameInterface* f = Answering();
  return f ? f->TitleBar() : nullptr;
}
uint32_t WindowCount() {
  uiMainFrameInterface* f = Answering();
  return f ? f->WindowCount() : 0;
}
uiWindow* ActiveView() {
  uiMainFrameInterface* f = Answering();
  return f ? f->ActiveView() : nullptr;
}
const char* ActiveViewUrl() {
  uiMainFrameInterface* f = Answering();
  return f ? f->ActiveViewUrl() : nullptr;
}
int ActiveViewIdle() {
  uiMainFrameInterface* f = Answering();
  return f && f->ActiveViewIdle() ? 1 : 0;
}

}  // namespace ui_MainFrame

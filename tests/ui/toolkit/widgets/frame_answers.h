// A main frame for the toolkit's questions in tests: it answers as if no
// frame part were behind it (no input byte, view mode 0, no menu, title bar,
// command bar, windows or active view, nothing idle) except where a test overrides an
// answer. A test registers it with ui_RegisterMainFrame and takes it away
// with ui_UnregisterMainFrame; the toolkit asks it only while the
// application context has a main frame window.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiMainFrameHooks.h"

namespace tktest {

class FrameAnswers : public uiMainFrameInterface {
 public:
  virtual ~FrameAnswers() = default;
  uint8_t PointerModeFlag() const override { return 0; }
  uint32_t ViewMode() const override { return 0; }
  void SetViewMode(uint32_t) override {}
  bool MenuListOpen() const override { return false; }
  void HideMenuList() override {}
  uiWindow* TitleBar() const override { return nullptr; }
  uiCommandBar* CommandBar() const override { return nullptr; }
  uint32_t WindowCount() const override { return 0; }
  uiWindow* ActiveView() const override { return nullptr; }
  const char* ActiveViewUrl() override { return nullptr; }
  bool ActiveViewIdle() override { return false; }
};

}  // namespace tktest

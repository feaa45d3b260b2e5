// The overlay tests' toolkit fixture: the popup tests' started engine on the
// driven tick source with one-colour images by id and the 480x800 layout,
// and main-frame hooks whose input byte, view mode and active view the test
// sets.
#pragma once

#include "tests/popups/popup_fixture.h"
#include "ui/toolkit/uiMainFrameHooks.h"

namespace overlaytest {

struct FrameState {
  int inputByte = 0;
  int32_t viewMode = 1;
  int viewModeCalls = 0;
  uiWindow* activeView = nullptr;
};

inline FrameState& State() {
  static FrameState state;
  return state;
}

inline const uiMainFrameHooks* TestHooks() {
  static const uiMainFrameHooks hooks = {
      [](uiWindow*) { return State().inputByte; },
      [](uiWindow*) { return State().viewMode; },
      [](uiWindow*, int32_t mode) {
        State().viewMode = mode;
        ++State().viewModeCalls;
      },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      [](uiWindow*) { return State().activeView; },
      nullptr,
      nullptr,
  };
  return &hooks;
}

class OverlayTest : public poptest::PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    if (HasFatalFailure()) return;
    UseLayout();
    root_ = Gw(fwRect(0, 0, 480, 800));
    State() = FrameState();
    // The hooks answer for the application's main frame: the root stands in.
    app_.mainFrame = root_;
    ui_SetMainFrameHooks(TestHooks());
  }
  void TearDown() override {
    ui_SetMainFrameHooks(nullptr);
    app_.mainFrame = nullptr;
    PopupTest::TearDown();
  }
  uiWindow* root_ = nullptr;
};

}  // namespace overlaytest

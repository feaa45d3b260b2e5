// The overlay tests' toolkit fixture: the popup tests' started engine on the
// driven tick source with one-colour images by id and the 480x800 layout,
// and main-frame hooks whose input byte, view mode and active view the test
// sets.
#pragma once

#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"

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

// The main frame's answers, from the state.
class StateAnswers final : public tktest::FrameAnswers {
 public:
  uint8_t PointerModeFlag() const override { return uint8_t(State().inputByte); }
  uint32_t ViewMode() const override { return uint32_t(State().viewMode); }
  void SetViewMode(uint32_t mode) override {
    State().viewMode = int32_t(mode);
    ++State().viewModeCalls;
  }
  uiWindow* ActiveView() const override { return State().activeView; }
};

inline StateAnswers* TestAnswers() {
  static StateAnswers answers;
  return &answers;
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
    ui_RegisterMainFrame(TestAnswers());
  }
  void TearDown() override {
    ui_UnregisterMainFrame(TestAnswers());
    app_.mainFrame = nullptr;
    PopupTest::TearDown();
  }
  uiWindow* root_ = nullptr;
};

}  // namespace overlaytest

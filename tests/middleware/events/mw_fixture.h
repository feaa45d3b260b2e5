// A started library on a headless host window: the real exports, with the
// tests' application component as "browseruiapp".
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/fwComponentManager.h"
#include "framework/fwHostMessage.h"
#include "framework/fwStart.h"
#include "framework/fwISystem.h"
#include "middleware/mwHeap.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/testapp/testapp.h"
#include "tests/common/testhost/testhost.h"

extern "C" {
// Declares the library's C exports and a fixture that starts the library on a new headless host
// for each test and finalizes it afterwards. Host window messages and the tests' own Send calls
// both enter through Browser_OnEvent, and the test application records the events that come out.
uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
int Browser_Finalize(void);
int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int Browser_SelectEvent(int32_t timeoutMs);
int Browser_DispatchSocketEvent(void);
}

class StartedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    testapp::Reset();
    fw_ResetGestureState();
    host_ = std::make_unique<corvane::testhost::HeadlessHost>();
    // Installed before the library starts, so messages that reach the window during start-up are
    // passed on too.
    host_->SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      Browser_OnEvent(w, m, wp, lp);
      return 0;
    });
    Browser_Initilize(host_->window(), 7, &callbacks_);
    ASSERT_TRUE(fw_LibraryState().started);
    ASSERT_EQ(testapp::Get().starts, 1) << "the test application did not start";
    host_->Activate();
    ASSERT_TRUE(fw_LibraryState().active);
    host_->Pump();
    // Start-up and activation leave events and messages behind; tests count from an empty record.
    testapp::Get().events.clear();
    host_->ClearMessages();
  }

  void TearDown() override {
    // The callback may capture locals of the finished test body, so it must go before teardown
    // sends anything.
    testapp::Get().onEvent = nullptr;
    testapp::Get().stopOnExit = true;
    if (fw_LibraryState().started) {
      // Browser_Finalize has no effect on an inactive library, and a test may have deactivated it.
      Send(WM_ACTIVATE, 1);
      Browser_Finalize();
      host_->Pump();
    }
    EXPECT_FALSE(fw_LibraryState().started);
    host_.reset();
  }

  // A message as the host passes it on.
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    Browser_OnEvent(host_->window(), message, wParam, lParam);
  }
  HWND window() const { return host_->window(); }
  ISystem* System() const { return fw_GetSystem(); }
  mwManager* Manager() const { return mw_PeekManager(); }

  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<corvane::testhost::HeadlessHost> host_;
  fwHostCallbacks callbacks_ = {};
};

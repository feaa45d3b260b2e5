// The popup tests' fixture: the list tests' started engine and application
// (window manager, driven ticks), with the modal background's maker in
// place, one-colour resource images by id, and a variant on a device root
// whose font is DejaVu Sans for the tests that measure text. A test that
// places rows by the layout table asks for the 480x800 reference screen's.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "tests/ui/toolkit/lists/list_fixture.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"
#include "tests/ui/toolkit/widgets/test_resources.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiWindowManager.h"

namespace poptest {

using listtest::Listener;

class PopupTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    listtest::ListTest::SetUp();
    if (HasFatalFailure()) return;
    uiWindowManager::SetModalBackgroundMaker(&uiModalBackground::Make);
    app_.resources = &images_;
  }
  void TearDown() override {
    while (!mine_.empty()) mine_.pop_back();
    uiDeferredRelease::Drain();
    app_.resources = nullptr;
    app_.layout = nullptr;
    images_.Clear();
    listtest::ListTest::TearDown();
  }
  // Keeps a window of the test; deleted (newest first) before the manager.
  template <class T>
  T* Own(T* window) {
    mine_.emplace_back(window);
    return window;
  }
  // A one-colour resource image (0x00RRGGBB).
  void Image(uint32_t id, int w, int h, uint32_t rgb) {
    const std::string folder = testing::TempDir() + "popup_images";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(images_.Add(id, w, h, rgb, folder)) << id;
  }

  // The layout table of the 480x800 reference screen for the rest of the test.
  void UseLayout() {
    layout_.SetSystemValueReader(&ScreenValue);
    layout_.UpdateScreenMetrics();
    app_.layout = &layout_;
  }
  static fwResult ScreenValue(uint32_t id, uintptr_t* out) {
    if (id == uiLayoutManager::kValueClientWidth) *out = 480;
    else if (id == uiLayoutManager::kValueClientHeight) *out = 800;
    else *out = 0;
    return FW_OK;
  }

  tktest::TestResources images_;
  uiLayoutManager layout_;
  std::vector<std::unique_ptr<uiWindow>> mine_;
};

// The same with DejaVu Sans as every window's font.
using FontTest = toolkit_test::DejaVuTest<PopupTest>;

}  // namespace poptest

// The popup tests' fixture: the list tests' started engine and application
// (window manager, driven ticks), with the modal background's maker in
// place and a listener that records what a window reports to itself.
#pragma once

#include <memory>
#include <vector>

#include "tests/lists/list_fixture.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiWindowManager.h"

namespace poptest {

using listtest::Listener;

class PopupTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    listtest::ListTest::SetUp();
    uiWindowManager::SetModalBackgroundMaker(&uiModalBackground::Make);
  }
  void TearDown() override {
    while (!mine_.empty()) mine_.pop_back();
    uiDeferredRelease::Drain();
    listtest::ListTest::TearDown();
  }
  // Keeps a window of the test; deleted (newest first) before the manager.
  template <class T>
  T* Own(T* window) {
    mine_.emplace_back(window);
    return window;
  }
  std::vector<std::unique_ptr<uiWindow>> mine_;
};

}  // namespace poptest

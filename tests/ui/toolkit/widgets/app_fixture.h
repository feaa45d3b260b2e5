// Toolkit tests with an application in the context: a test application that
// answers a real window manager and, when a test gives one, a resource
// manager, over the toolkit fixture's started engine. Windows the test
// makes through Own() are deleted (newest first) before the manager goes.
#pragma once

#include <memory>
#include <vector>

#include "tests/ui/toolkit/widgets/toolkit_fixture.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiWindowManager.h"

namespace tktest {

class TestApplication : public uiApplication {
 public:
  uiWindow* GetMainFrame() override { return mainFrame; }
  uiWindowManager* GetWindowManager() override { return windowManager; }
  IResourceManager* GetResourceManager() override { return resources; }
  uiLayoutManager* GetLayoutManager() override { return layout; }
  uiTransitionEngine* GetTransitionEngine() override { return nullptr; }

  uiWindow* mainFrame = nullptr;
  uiWindowManager* windowManager = nullptr;
  IResourceManager* resources = nullptr;
  uiLayoutManager* layout = nullptr;
};

class AppTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    manager_ = new uiWindowManager();
    app_.windowManager = manager_;
    uiAppContext::Instance()->application = &app_;
  }
  void TearDown() override {
    while (!mine_.empty()) mine_.pop_back();
    for (TraceWindow* w : owned_) delete w;
    owned_.clear();
    uiDeferredRelease::Drain();
    delete manager_;
    manager_ = nullptr;
    uiAppContext::Instance()->application = nullptr;
    uiWindowManager::SetModalBackgroundMaker(nullptr);
    ToolkitTest::TearDown();
  }

  // Keeps a window of the test until the end of the test.
  template <class T>
  T* Own(T* window) {
    mine_.emplace_back(window);
    return window;
  }
  // Deletes a window made through Own() now.
  void Drop(uiWindow* window) {
    for (auto it = mine_.begin(); it != mine_.end(); ++it) {
      if (it->get() == window) {
        mine_.erase(it);
        return;
      }
    }
  }

  TestApplication app_;
  uiWindowManager* manager_ = nullptr;
  std::vector<std::unique_ptr<uiWindow>> mine_;
};

}  // namespace tktest

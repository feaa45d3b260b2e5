// The view controller's tests: a started library with the stand-in core
// (tests/standins/core's fixture), the core tests' page server on 127.0.0.1, and a
// controller made with ui_CreateWebView whose listener table is the test's
// own recorder: every entry the controller calls writes one line, and the
// answers of the entries can be set per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/standins/core/core_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiWebView.h"

namespace webviewtest {

struct ErrorPageAsk {
  int32_t code;
  int32_t detail;
  bool withBuffer;
};

// The recording listener.
class Listener {
 public:
  Listener();
  uiWebViewListener table = {};

  std::vector<std::string> calls;
  std::vector<uiLoadStatus> statuses;
  std::vector<ErrorPageAsk> errorAsks;
  std::vector<std::string> dialogs;
  int32_t loadCompleteMain = -1;
  int loadCompletes = 0;
  // Answers.
  int beforeNavigationAnswer = 1;
  std::function<int(const uiLoadStatus&, const uiContentRecord*)> loadStatusAnswer;
  std::string errorPage = "<html><head><title>Test Error</title></head><body>x</body></html>";
  uiWebView* newWindowAnswer = nullptr;

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  int Count(const std::string& prefix) const;
};

class WebViewTest : public coretest::CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a URL of the page server (or any URL) and pumps until the
  // controller reported the main frame complete.
  bool LoadAndWait(const std::string& url, int timeoutMs = 10000);
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  std::string Url(const std::string& path) { return server_->Url(path); }

  std::unique_ptr<coretest::PageServer> server_;
  Listener listener_;
  uiWebView* view_ = nullptr;
};

}  // namespace webviewtest

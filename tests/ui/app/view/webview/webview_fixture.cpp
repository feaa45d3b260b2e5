/*
 * Records what a web view reports to its listener and gives tests a way to load a page and wait
 * for it. Callbacks recover the Listener from the context pointer, log what they were told and
 * return an answer, which for several of them the test can preset. Set-up starts the library, then
 * the page server, then the view, and attaches the table last. Waiting means pumping the host
 * until state written by these callbacks meets a condition.
 */
#include "tests/ui/app/view/webview/webview_fixture.h"

#include <cstring>

#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiPageStorage.h"

namespace webviewtest {

namespace {

Listener* L(void* context) { return static_cast<Listener*>(context); }

}  // namespace

Listener::Listener() {
  // The table points back at this very object, so a copied Listener would still record into the
  // original.
  table.context = this;
  table.OnBeforeNavigation = [](void* c, const char* url, int32_t main) -> int32_t {
    L(c)->calls.push_back("before " + std::string(url) + " " + std::to_string(main));
    return L(c)->beforeNavigationAnswer;
  };
  table.OnLoadStatus = [](void* c, const uiLoadStatus* s, const uiContentRecord* content) -> int32_t {
    Listener* l = L(c);
    l->statuses.push_back(*s);
    std::string line = "status " + std::to_string(s->kind);
    if (content) line += std::string(" ") + content->type + " " + content->url;
    l->calls.push_back(line);
    // Calling an empty std::function throws, so an unset answer becomes 1.
    return l->loadStatusAnswer ? l->loadStatusAnswer(*s, content) : 1;
  };
  table.OnLoadComplete = [](void* c, int32_t main) -> int32_t {
    L(c)->calls.push_back("complete " + std::to_string(main));
    L(c)->loadCompleteMain = main;
    ++L(c)->loadCompletes;
    return 1;
  };
  table.OnLoadError = [](void* c, int32_t code, const char* text) -> int32_t {
    L(c)->calls.push_back("error " + std::to_string(code) + " " + text);
    return 1;
  };
  table.GetErrorPageText = [](void* c, int32_t, int32_t code, int32_t detail, char* buffer,
                              uint32_t* length) -> int32_t {
    Listener* l = L(c);
    l->errorAsks.push_back({code, detail, buffer != nullptr});
    // Works in two steps: a null buffer asks for the size, then a second call copies. With a
    // 5-byte page the first call sets the length to 5, and a buffer of 4 is refused with 0. No
    // terminating zero is written.
    const uint32_t n = uint32_t(l->errorPage.size());
    if (!buffer) {
      *length = n;
      return n ? 1 : 0;
    }
    if (*length < n) return 0;
    std::memcpy(buffer, l->errorPage.data(), n);
    *length = n;
    return 1;
  };
  table.OnNewWindow = [](void* c, const uiWindowRequest* r, uiWebView** out) -> int32_t {
    L(c)->calls.push_back("new-window " + std::to_string(r->kind));
    *out = L(c)->newWindowAnswer;
    return 1;
  };
  table.OnCloseWindow = [](void* c, uintptr_t kind, uintptr_t a2) -> int32_t {
    L(c)->calls.push_back("close-window " + std::to_string(kind) + " " + std::to_string(a2));
    return 1;
  };
  table.OnDialogRequest = [](int32_t kind, const char* message, const char* second, void* c,
                             uiDialogCompletion completion) -> int32_t {
    L(c)->dialogs.push_back(std::to_string(kind) + " " + message + " [" + second + "]" +
                            (completion ? " completion" : ""));
    return 1;
  };
  table.GoBackRoutine = [](void*) -> int32_t { return 1; };
}

int Listener::Count(const std::string& prefix) const {
  int n = 0;
  // A match at position 0 means "starts with", so "status 1" also counts "status 12".
  for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

void WebViewTest::SetUp() {
  // A device root of the test's own: page storage and settings start empty.
  root_ = std::make_unique<corvane::testhost::DeviceRoot>();
  if (withFonts_) {
    ASSERT_TRUE(root_->Layout());
  }
  coretest::CoreTest::SetUp();
  // A fatal assertion in the base only leaves the base's SetUp, so it has to be checked here.
  if (HasFatalFailure()) return;
  server_ = std::make_unique<coretest::PageServer>();
  ASSERT_GT(server_->port(), 0);
  view_ = ui_CreateWebView(0, 0, 480, 700, 0, nullptr);
  ASSERT_NE(view_, nullptr) << "the controller was not made";
  view_->SetListener(listener_.table);
}

void WebViewTest::TearDown() {
  delete view_;
  view_ = nullptr;
  uiPageStorage::Destroy();
  uiSettings::ReleaseInstance();
  server_.reset();
  coretest::CoreTest::TearDown();
}

bool WebViewTest::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  return E().host().PumpUntil(done, timeoutMs);
}

bool WebViewTest::LoadAndWait(const std::string& url, int timeoutMs) {
  // Reset before the load starts, or the 1 left by an earlier load would end the wait at once.
  listener_.loadCompleteMain = -1;
  view_->LoadUrl(url.c_str());
  return PumpUntil([this] { return listener_.loadCompleteMain == 1; }, timeoutMs);
}

}  // namespace webviewtest

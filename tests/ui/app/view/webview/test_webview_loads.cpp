// Loads through the controller: the listener's notices, counters, page
// texts, headers, stop and error pages.
#include <cstring>

#include "framework/fwString.h"
#include "tests/ui/app/view/webview/webview_fixture.h"

namespace webviewtest {
namespace {

TEST_F(WebViewTest, LoadsAPageAndReportsItsStagesToTheListener) {
  const std::string url = Url("/plain");
  ASSERT_TRUE(LoadAndWait(url));
  const auto& calls = listener_.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "before " + url + " 1");
  EXPECT_EQ(listener_.Count("status 3"), 1);
  EXPECT_EQ(listener_.Count("status 4"), 1);
  EXPECT_EQ(listener_.Count("complete 1"), 1);
  EXPECT_GE(listener_.Count("status 0"), 1);
  EXPECT_GE(listener_.Count("status 1"), 2);
  // Kind 0 carries the request counted; kind 1 the started and finished
  // counters; the bytes grow and the previous count trails them.
  bool sawAdded = false, sawFinished = false, sawBytes = false;
  for (const uiLoadStatus& s : listener_.statuses) {
    if (s.kind == 0 && s.requests == 1 && s.started == 0) sawAdded = true;
    if (s.kind == 1 && s.finished == 1) sawFinished = true;
    if (s.kind == 4 && s.bytes > 0 && s.previousBytes <= s.bytes) sawBytes = true;
    EXPECT_EQ(s.reserved, 0u);
  }
  EXPECT_TRUE(sawAdded);
  EXPECT_TRUE(sawFinished);
  EXPECT_TRUE(sawBytes);
  // The load finished: counters and flag start over.
  const uiLoadStatus after = view_->Counters();
  EXPECT_EQ(after.requests, 0u);
  EXPECT_EQ(after.bytes, 0u);
  EXPECT_EQ(view_->MainFrameLoading(), 0u);

  fwString text;
  ASSERT_EQ(view_->GetUrl(&text), 1);
  EXPECT_EQ(std::string(text.GetString()), url);
  ASSERT_EQ(view_->GetTitle(&text), 1);
  EXPECT_STREQ(text.GetString(), "Plain Page");
}

TEST_F(WebViewTest, ResponseHeadersAndRefererOfAServedPage) {
  const std::string first = Url("/plain");
  ASSERT_TRUE(LoadAndWait(first));
  char buffer[129];
  std::memset(buffer, 'x', sizeof buffer);
  // No Referer on a typed load: 26, and the buffer stays as it was.
  EXPECT_EQ(ui_GetReferer(view_, 0, sizeof buffer, buffer), UI_API_NO_REFERER);
  EXPECT_EQ(buffer[0], 'x');

  // Following the page's link sends it as the Referer.
  IEngineFrame* frame = nullptr;
  ASSERT_FALSE(fw_Failed(view_->CoreView()->GetMainFrame(&frame)));
  listener_.loadCompleteMain = -1;
  ASSERT_FALSE(fw_Failed(frame->FollowLink(1)));
  frame->Release();
  ASSERT_TRUE(PumpUntil([this] { return listener_.loadCompleteMain == 1; }));

  fwString referer;
  ASSERT_EQ(view_->GetReferer(&referer), 1);
  EXPECT_EQ(std::string(referer.GetString()), first);
  // The UI API copies at most the size, always zero-ended.
  EXPECT_EQ(ui_GetReferer(view_, 0, 8, buffer), UI_API_OK);
  EXPECT_EQ(std::string(buffer), first.substr(0, 7));

  int32_t size = 128;
  ASSERT_EQ(view_->GetResponseHeader("Expires", buffer, &size), 1);
  EXPECT_EQ(std::string(buffer), "Thu, 01 Dec 2044 16:00:00 GMT");
  EXPECT_EQ(size, 29);
  size = 10;
  ASSERT_EQ(view_->GetResponseHeader("Expires", buffer, &size), 1);
  EXPECT_EQ(std::strlen(buffer), 9u) << "a value that fills the buffer is cut and zero-ended";
  size = 128;
  ASSERT_EQ(view_->GetResponseHeader("X-None", buffer, &size), 1);
  EXPECT_LT(size, 1);
}

TEST_F(WebViewTest, StopEndsTheLoadAndTheNextLoadCountsFromZero) {
  view_->LoadUrl(Url("/slow").c_str());
  ASSERT_TRUE(PumpUntil([this] { return listener_.Count("status 3") == 1; }));
  EXPECT_EQ(view_->MainFrameLoading(), 1u);
  EXPECT_GT(view_->Counters().requests, 0u);
  listener_.Take();
  view_->StopLoading();
  EXPECT_EQ(listener_.calls, std::vector<std::string>{"complete 1"});
  EXPECT_EQ(view_->MainFrameLoading(), 0u);
  EXPECT_EQ(view_->Counters().requests, 0u);

  listener_.statuses.clear();
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  ASSERT_FALSE(listener_.statuses.empty());
  const uiLoadStatus& first = listener_.statuses.front();
  EXPECT_EQ(first.kind, 0u);
  EXPECT_EQ(first.requests, 1u);
  EXPECT_EQ(first.started, 0u);
  EXPECT_EQ(listener_.Count("status 3"), 1);

  listener_.statuses.clear();
  listener_.Take();
  ASSERT_TRUE(LoadAndWait(Url("/para")));
  EXPECT_EQ(listener_.statuses.front().requests, 1u);
}

TEST_F(WebViewTest, ANewLoadCancelsTheRunningOneWithMinus999) {
  view_->LoadUrl(Url("/slow").c_str());
  ASSERT_TRUE(PumpUntil([this] { return listener_.Count("status 3") == 1; }));
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  EXPECT_EQ(listener_.Count("error -999"), 1);
  // Only the listener hears of it: no error page is asked for.
  EXPECT_TRUE(listener_.errorAsks.empty());
}

TEST_F(WebViewTest, AnHttpErrorAsksForThePageByItsStatusAndShowsIt) {
  ASSERT_TRUE(LoadAndWait(Url("/missing")));
  ASSERT_GE(listener_.errorAsks.size(), 2u);
  EXPECT_EQ(listener_.errorAsks[0].code, 4);
  EXPECT_EQ(listener_.errorAsks[0].detail, 404);
  EXPECT_FALSE(listener_.errorAsks[0].withBuffer);
  EXPECT_TRUE(listener_.errorAsks[1].withBuffer);
  // The page handed back is what the core shows now.
  fwString title;
  ASSERT_EQ(view_->GetTitle(&title), 1);
  EXPECT_STREQ(title.GetString(), "Test Error");
}

TEST_F(WebViewTest, AnHttpErrorWithoutAStatusPageFallsBackToTheCode) {
  // The listener has no page for the status: the controller asks again by
  // the error's own code.
  listener_.table.GetErrorPageText = [](void* c, int32_t, int32_t code, int32_t detail, char* buffer,
                                        uint32_t* length) -> int32_t {
    Listener* l = static_cast<Listener*>(c);
    l->errorAsks.push_back({code, detail, buffer != nullptr});
    *length = 0;
    return 0;
  };
  view_->SetListener(listener_.table);
  ASSERT_TRUE(LoadAndWait(Url("/missing")));
  ASSERT_EQ(listener_.errorAsks.size(), 2u);
  EXPECT_FALSE(listener_.errorAsks[1].withBuffer);
  EXPECT_EQ(listener_.errorAsks[1].code, 4);
  fwString title;
  view_->GetTitle(&title);
  EXPECT_STREQ(title.GetString(), "Not Here") << "no page: the server's own body stays";
}

TEST_F(WebViewTest, AClosedPortAsksForTheConnectErrorPage) {
  // A port that was free a moment ago: nothing listens there.
  coretest::PageServer* none = nullptr;
  (void)none;
  int port = 0;
  {
    peer::ScriptServer probe(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py"));
    port = probe.port();
  }
  ASSERT_GT(port, 0);
  ASSERT_TRUE(LoadAndWait("http://127.0.0.1:" + std::to_string(port) + "/plain", 15000));
  ASSERT_FALSE(listener_.errorAsks.empty());
  EXPECT_NE(listener_.errorAsks[0].code, 4);
  EXPECT_NE(listener_.errorAsks[0].code, -999);
  EXPECT_EQ(listener_.errorAsks[0].detail, 0) << "no document: detail 0";
  fwString title;
  ASSERT_EQ(view_->GetTitle(&title), 1);
  EXPECT_STREQ(title.GetString(), "Test Error");
}

TEST_F(WebViewTest, ContentTakenByTheViewIsRefusedAsInterrupted) {
  // The view takes an audio body away (13): the core reports 102, which the
  // controller refuses without an error page.
  listener_.loadStatusAnswer = [](const uiLoadStatus& s, const uiContentRecord* content) {
    return s.kind == UI_LOAD_STATUS_CONTENT && content && std::strcmp(content->type, "audio/mpeg") == 0 ? 13 : 1;
  };
  view_->LoadUrl(Url("/audio").c_str());
  ASSERT_TRUE(PumpUntil([this] { return listener_.Count("status 6") == 1; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(listener_.errorAsks.empty());
  EXPECT_EQ(listener_.Count("error"), 0);
  bool sawAudio = false;
  for (const auto& c : listener_.calls) sawAudio |= c == "status 6 audio/mpeg " + Url("/audio");
  EXPECT_TRUE(sawAudio);
}

TEST_F(WebViewTest, BeforeNavigationRefusalStopsTheLoad) {
  listener_.beforeNavigationAnswer = 0;
  view_->LoadUrl(Url("/plain").c_str());
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(listener_.Count("before"), 1);
  EXPECT_EQ(listener_.Count("status"), 0);
  fwString url;
  view_->GetUrl(&url);
  EXPECT_EQ(std::string(url.GetString()).find("/plain"), std::string::npos);
}

TEST_F(WebViewTest, HistoryCountsMovesAndEntriesCutAtTheirCapacity) {
  ASSERT_TRUE(LoadAndWait(Url("/plain")));
  ASSERT_TRUE(LoadAndWait(Url("/para")));
  ASSERT_TRUE(LoadAndWait(Url("/form")));
  EXPECT_EQ(view_->GetBackCount(), 2);
  EXPECT_EQ(view_->GetForwardCount(), 0);

  char title[257], url[2049];
  uint32_t titleLength = 256, urlLength = 2048;
  ASSERT_EQ(view_->GetHistoryEntry(-2, &titleLength, &urlLength, title, url), 1);
  EXPECT_STREQ(title, "Plain Page");
  EXPECT_EQ(std::string(url), Url("/plain"));
  EXPECT_EQ(urlLength, Url("/plain").size());
  // A URL longer than the capacity: exactly the capacity and a zero byte.
  titleLength = 3;
  urlLength = 10;
  std::memset(url, 'x', sizeof url);
  ASSERT_EQ(view_->GetHistoryEntry(0, &titleLength, &urlLength, title, url), 1);
  EXPECT_EQ(urlLength, 10u);
  EXPECT_EQ(std::string(url), Url("/form").substr(0, 10));
  EXPECT_STREQ(title, "For");
  EXPECT_EQ(view_->GetHistoryEntry(5, &titleLength, &urlLength, title, url), 2);

  listener_.loadCompleteMain = -1;
  view_->GoToHistoryEntry(-2);
  ASSERT_TRUE(PumpUntil([this] { return listener_.loadCompleteMain == 1; }));
  EXPECT_EQ(view_->GetBackCount(), 0);
  EXPECT_EQ(view_->GetForwardCount(), 2);
  EXPECT_EQ(view_->ClearHistory(), 1);
  EXPECT_EQ(view_->GetBackCount(), 0);
  EXPECT_EQ(view_->GetForwardCount(), 0);
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

// Debug lines show no credentials; a load's log line also cuts the query,
// where a GET form puts what the user typed (a password too).
TEST(UrlForLog, DropsTheCredentialsAndTheLogLineTheQuery) {
  struct Case {
    const char* url;
    const char* shown;
    const char* line;
  } cases[] = {
      {"http://user:pass@host.example/a", "http://host.example/a", "http://host.example/a"},
      {"https://user@host.example:8443/", "https://host.example:8443/", "https://host.example:8443/"},
      {"http://a:b@c@host.example/x?y=1", "http://host.example/x?y=1", "http://host.example/x?..."},
      {"http://host.example/path@x", "http://host.example/path@x", "http://host.example/path@x"},
      {"http://host.example/?q=a@b", "http://host.example/?q=a@b", "http://host.example/?..."},
      {"http://host.example/login?user=me&pw=s3cret#top", "http://host.example/login?user=me&pw=s3cret#top",
       "http://host.example/login?..."},
      {"http://host.example/a#frag", "http://host.example/a#frag", "http://host.example/a#frag"},
      {"mailto:someone@example.com", "mailto:someone@example.com", "mailto:someone@example.com"},
      {"about:blank", "about:blank", "about:blank"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    fwString out, line;
    ui_UrlForLog(c.url, &out);
    ui_UrlForLogLine(c.url, &line);
    EXPECT_STREQ(out.GetString(), c.shown) << c.url;
    EXPECT_STREQ(line.GetString(), c.line) << c.url;
  }
  fwString out("x");
  ui_UrlForLog(nullptr, &out);
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(WebViewTest, DisplayUrlHasNoCredentials) {
  const std::string url = Url("/plain");
  const std::string withCredentials = "http://user:secret@" + url.substr(7);
  ASSERT_TRUE(LoadAndWait(withCredentials));
  fwString shown;
  ASSERT_EQ(view_->GetDisplayUrl(&shown), 1);
  EXPECT_EQ(std::string(shown.GetString()).find("secret"), std::string::npos);
  EXPECT_EQ(std::string(shown.GetString()), url);
}

}  // namespace
}  // namespace webviewtest

namespace webviewtest {
namespace {

// A load error as the core reports it.
class FakeError final : public fwRefCounted<IEngineError> {
 public:
  FakeError(int32_t code, bool readable) : code_(code), readable_(readable) {}
  fwResult GetCode(int32_t* out) override {
    if (!readable_) return FW_FAIL;
    *out = code_;
    return FW_OK;
  }
  fwResult GetText(char16_t* buffer, int32_t* length) override { return Give(u"went wrong", buffer, length); }
  fwResult GetDetail(int32_t* out) override {
    *out = 0;
    return FW_OK;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return Give(u"http://x.example/", buffer, length); }

 private:
  static fwResult Give(const std::u16string& text, char16_t* buffer, int32_t* length) {
    const int32_t needed = int32_t(text.size()) + 1;
    if (buffer) {
      if (*length < needed) return CORE_E_BUFFER_TOO_SMALL;
      std::memcpy(buffer, text.c_str(), size_t(needed) * sizeof(char16_t));
    }
    *length = needed;
    return FW_OK;
  }
  int32_t code_;
  bool readable_;
};

TEST_F(WebViewTest, LoadErrorsByCode) {
  IEngineFrame* frame = nullptr;
  ASSERT_FALSE(fw_Failed(view_->CoreView()->GetMainFrame(&frame)));
  struct Case {
    int32_t code;
    bool readable;
    fwResult answer;
    size_t asks;  // GetErrorPageText calls
    int loadErrors;
  } cases[] = {
      {-999, true, 0x40100000u, 0, 1},  // only the listener hears of it
      {27, true, 0x40100000u, 0, 0},    // nothing at all
      {102, true, 0x80100000u, 0, 0},   // refused
      {7, true, 0x40100000u, 2, 0},     // the error page: length, then text
      {7, false, 0x80100000u, 0, 0},    // the error cannot give its code
  };
  for (const Case& c : cases) {
    listener_.errorAsks.clear();
    listener_.Take();
    FakeError error(c.code, c.readable);
    EXPECT_EQ(view_->BuildErrorPage(frame, &error), c.answer) << c.code;
    EXPECT_EQ(listener_.errorAsks.size(), c.asks) << c.code;
    EXPECT_EQ(listener_.Count("error"), c.loadErrors) << c.code;
    if (c.asks) {
      EXPECT_EQ(listener_.errorAsks[0].code, c.code);
      EXPECT_EQ(listener_.errorAsks[0].detail, 0) << "no document: detail 0";
    }
  }
  // The page handed back is shown for the failed address.
  fwString title, url;
  view_->GetTitle(&title);
  EXPECT_STREQ(title.GetString(), "Test Error");
  view_->GetUrl(&url);
  EXPECT_STREQ(url.GetString(), "http://x.example/");
  frame->Release();
}

}  // namespace
}  // namespace webviewtest

// Navigation of the stand-in core: loads cut by new loads, refused
// navigations, unreachable servers, links with their Referer, files under
// the device root, "about:blank", stop, reload and the history.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/ids/cvClassIds.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "middleware/services/mwSettingsStore.h"
#include "tests/standins/core/core_fixture.h"

namespace coretest {
namespace {

using Calls = std::vector<std::string>;

class CoreNavigation : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string FrameUrl() { return ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetUrl(b, n); }); }
  std::string FrameTitle() {
    return ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetTitle(b, n); });
  }
  IEngineHistory* History() {
    IEngineHistory* history = nullptr;
    rec_->view->GetHistory(&history);
    return history;
  }

  PageServer server_;
};

TEST_F(CoreNavigation, ANewLoadCancelsTheSlowOneWithMinus999) {
  rec_->Load(Url("/slow"));
  // Until half the body has come.
  ASSERT_TRUE(E().host().PumpUntil([&] { return rec_->bytes > 0; }, 10000));
  rec_->Load(Url("/plain"));
  ASSERT_TRUE(rec_->Wait());
  Calls calls = rec_->Take();
  Calls expected = {"start " + Url("/slow"), "added", "started", "content 4098 text/html", "bytes",
                    "first-content",
                    // The new load: the old one is reported cancelled first.
                    "error -999 0 Cancelled", "start " + Url("/plain"), "added", "started",
                    "content 4098 text/html", "bytes", "first-content", "finished", "title Plain Page",
                    "document 200 meta=0", "laid-out", "focus-reset", "frame-loaded", "history"};
  EXPECT_EQ(calls, expected);
  // Nothing of the slow page arrives later.
  E().host().PumpFor(300);
  EXPECT_TRUE(rec_->Take().empty());
  EXPECT_EQ(FrameUrl(), Url("/plain"));
}

TEST_F(CoreNavigation, ARefusedNavigationFetchesNothing) {
  rec_->navigationAnswer = 0x80000000u;
  rec_->Load(Url("/plain"));
  E().host().PumpFor(300);
  EXPECT_EQ(rec_->Take(), Calls{"start " + Url("/plain")});
  EXPECT_TRUE(server_.Requests().empty());
  IEngineRequest* pending = nullptr;
  EXPECT_TRUE(fw_Failed(rec_->frame->GetPendingRequest(&pending)));
  EXPECT_EQ(pending, nullptr);
}

TEST_F(CoreNavigation, AClosedPortGivesCannotConnectAndTheErrorPage) {
  // A port that was free a moment ago and has nobody listening.
  int port = 0;
  {
    PageServer other;
    port = other.port();
  }
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  rec_->Load(url);
  ASSERT_TRUE(rec_->Wait(15000));
  Calls calls = rec_->Take();
  // The network retries the connection and gives up (its kind 36) without
  // having sent the request: the core reports that it cannot connect.
  Calls expected = {"start " + url, "added", "started", "error 1 0 Cannot Connect!!", "title Network Error",
                    "document 0 meta=0", "frame-loaded"};
  EXPECT_EQ(calls, expected);
  // The error page is the document, under the failed URL.
  EXPECT_EQ(FrameTitle(), "Network Error");
  EXPECT_EQ(FrameUrl(), url);
}

TEST_F(CoreNavigation, ALinkCarriesTheRefererAndANetworkPageCannotOpenFiles) {
  ASSERT_TRUE(AllowReferrer());
  rec_->Load(Url("/plain"));
  ASSERT_TRUE(rec_->Wait());
  rec_->Take();
  ASSERT_EQ(rec_->frame->FollowLink(1), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  Calls calls = rec_->Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "start " + Url("/meta") + " referer=" + Url("/plain"));
  std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find("\"Referer\": \"" + Url("/plain") + "\""), std::string::npos) << requests[1];

  // The network page's link to a device file is refused; nothing starts.
  ASSERT_TRUE(PutDeviceFile("/corefiles/a.htm", "<title>Local</title>"));
  rec_->Load(Url("/tofile"));
  ASSERT_TRUE(rec_->Wait());
  rec_->Take();
  EXPECT_EQ(rec_->frame->FollowLink(1), CORE_E_REFUSED);
  E().host().PumpFor(100);
  EXPECT_TRUE(rec_->Take().empty());
  EXPECT_EQ(FrameTitle(), "To File");
  // A request that names a network page as its Referer is refused as well.
  IBase* object = nullptr;
  fwComponentManager::GetInstance()->CreateInstance(CORE_CLSID_REQUEST, &object);
  auto* request = static_cast<IEngineRequest*>(object);
  request->SetUrl(u"file:///corefiles/a.htm");
  std::u16string referer = Wide(Url("/tofile"));
  request->SetHeader(u"Referer", referer.c_str());
  EXPECT_EQ(rec_->frame->Load(request), CORE_E_REFUSED);
  request->Release();
  // The application's own load of the file works.
  rec_->Load("file:///corefiles/a.htm");
  ASSERT_TRUE(rec_->Wait());
  EXPECT_EQ(FrameTitle(), "Local");
}

TEST_F(CoreNavigation, FilesStayUnderTheDeviceRoot) {
  ASSERT_TRUE(PutDeviceFile("/corefiles/a.htm", "<html><title>Inside</title></html>"));
  // A file beside the device root that a climbing path would reach.
  std::string rootHost;
  ASSERT_TRUE(Corvane_MapDevicePath("/", rootHost));
  std::filesystem::path outside = std::filesystem::path(rootHost).parent_path().parent_path() / "outside.htm";
  std::ofstream(outside) << "<title>Outside</title>";
  struct Case {
    const char* url;
    const char* last;  // the notice that ends the load
    const char* title;
  };
  const std::vector<Case> cases = {
      {"file:///corefiles/a.htm", "history", "Inside"},
      {"file:///corefiles/./x/../a.htm", "history", "Inside"},
      {"file:///corefiles/%2e%2e/corefiles/a.htm", "history", "Inside"},
      {"file:///../outside.htm", "frame-loaded", "Network Error"},
      {"file:///corefiles/..%2f..%2foutside.htm", "frame-loaded", "Network Error"},
      {"file:///corefiles\\..\\..\\outside.htm", "frame-loaded", "Network Error"},
      {"file:///corefiles/none.htm", "frame-loaded", "Network Error"},
  };
  for (const Case& c : cases) {
    rec_->Load(c.url);
    ASSERT_TRUE(rec_->Wait()) << c.url;
    Calls calls = rec_->Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.last) << c.url;
    EXPECT_EQ(FrameTitle(), c.title) << c.url;
  }
  std::filesystem::remove(outside);
}

TEST_F(CoreNavigation, AboutBlankIsAnEmptyDocument) {
  rec_->Load("about:blank");
  ASSERT_TRUE(rec_->ended);  // no network: done within the call
  EXPECT_EQ(rec_->Take(), (Calls{"start about:blank", "added", "started", "content 4098 text/html",
                                 "first-content", "finished", "document 200 meta=0", "laid-out", "focus-reset",
                                 "frame-loaded", "history"}));
  EXPECT_EQ(FrameTitle(), "");
  EXPECT_EQ(FrameUrl(), "about:blank");
}

TEST_F(CoreNavigation, HistoryMovesReloadAndStop) {
  for (const char* path : {"/plain", "/meta", "/form"}) {
    rec_->Load(Url(path));
    ASSERT_TRUE(rec_->Wait()) << path;
  }
  rec_->Take();
  IEngineHistory* history = History();
  ASSERT_NE(history, nullptr);
  int32_t count = 0, back = 0, forward = 0;
  history->GetCount(&count);
  history->GetBackCount(&back);
  history->GetForwardCount(&forward);
  EXPECT_EQ((std::vector<int32_t>{count, back, forward}), (std::vector<int32_t>{3, 2, 0}));
  // Entries by offset from the current one, with their first values.
  struct EntryCase {
    int32_t offset;
    std::string url, title;
  };
  for (const EntryCase& c : std::vector<EntryCase>{{0, Url("/form"), "Form Page"},
                                                   {-1, Url("/meta"), "Meta Page"},
                                                   {-2, Url("/plain"), "Plain Page"}}) {
    IEngineHistoryEntry* entry = nullptr;
    ASSERT_EQ(history->GetEntry(c.offset, &entry), FW_OK) << c.offset;
    EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return entry->GetUrl(b, n); }), c.url);
    EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return entry->GetTitle(b, n); }), c.title);
    int32_t zoom = 0, kind = 0, metaZoom = 0;
    entry->GetZoom(&zoom);
    entry->GetContentKind(&kind);
    entry->GetMetaZoom(&metaZoom);
    EXPECT_EQ((std::vector<int32_t>{zoom, kind, metaZoom}), (std::vector<int32_t>{100, 6, -1}));
    entry->Release();
  }
  IEngineHistoryEntry* none = nullptr;
  EXPECT_TRUE(fw_Failed(history->GetEntry(1, &none)));
  EXPECT_TRUE(fw_Failed(history->GetEntry(-3, &none)));

  uint8_t canBack = 0, canForward = 1;
  rec_->view->CanGoBack(&canBack);
  rec_->view->CanGoForward(&canForward);
  EXPECT_EQ((std::vector<int>{canBack, canForward}), (std::vector<int>{1, 0}));

  // Back: load type 2, no new entry.
  ASSERT_EQ(rec_->view->GoBack(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  int32_t type = -1;
  rec_->frame->GetLoadType(&type);
  EXPECT_EQ(type, CORE_LOAD_HISTORY);
  EXPECT_EQ(FrameUrl(), Url("/meta"));
  history->GetCount(&count);
  history->GetForwardCount(&forward);
  EXPECT_EQ((std::vector<int32_t>{count, forward}), (std::vector<int32_t>{3, 1}));
  rec_->Take();

  // To an entry two back from here is past the start; one back is /plain.
  IEngineHistoryEntry* first = nullptr;
  ASSERT_EQ(history->GetEntry(-1, &first), FW_OK);
  ASSERT_EQ(rec_->view->GoToEntry(first), FW_OK);
  first->Release();
  ASSERT_TRUE(rec_->Wait());
  EXPECT_EQ(FrameUrl(), Url("/plain"));
  history->GetBackCount(&back);
  EXPECT_EQ(back, 0);
  ASSERT_EQ(rec_->view->GoForward(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  EXPECT_EQ(FrameUrl(), Url("/meta"));
  rec_->Take();

  // Reload: type 1, the same entry, no history notice.
  ASSERT_EQ(rec_->frame->Reload(), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  rec_->frame->GetLoadType(&type);
  EXPECT_EQ(type, CORE_LOAD_RELOAD);
  Calls calls = rec_->Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "frame-loaded");
  history->GetCount(&count);
  EXPECT_EQ(count, 3);

  // A new load from the middle drops the forward entries.
  rec_->Load(Url("/plain"));
  ASSERT_TRUE(rec_->Wait());
  history->GetCount(&count);
  history->GetForwardCount(&forward);
  EXPECT_EQ((std::vector<int32_t>{count, forward}), (std::vector<int32_t>{3, 0}));

  // Stop: the slow load ends without a notice; the page shown stays.
  rec_->Take();
  rec_->Load(Url("/slow"));
  ASSERT_TRUE(E().host().PumpUntil([&] { return rec_->bytes > 0 && !rec_->calls.empty() && rec_->calls.back() == "first-content"; }, 10000));
  rec_->Take();
  EXPECT_EQ(rec_->frame->Stop(), FW_OK);
  E().host().PumpFor(300);
  EXPECT_TRUE(rec_->Take().empty());
  EXPECT_EQ(FrameUrl(), Url("/plain"));

  // A maximum count below the number of entries drops the oldest.
  EXPECT_EQ(history->SetMaxCount(2), FW_OK);
  history->GetCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(history->Clear(), FW_OK);
  history->GetCount(&count);
  EXPECT_EQ(count, 0);
  history->Release();
}

TEST_F(CoreNavigation, ClosingThePageOrTheViewEndsTheLoad) {
  rec_->Load(Url("/plain"));
  ASSERT_TRUE(rec_->Wait());
  rec_->Load(Url("/slow"));
  ASSERT_TRUE(E().host().PumpUntil([&] { return rec_->bytes > 200; }, 10000));
  rec_->Take();
  // Closing the page stops the load and leaves no page and no request.
  EXPECT_EQ(rec_->view->ClosePage(), FW_OK);
  IEnginePage* page = nullptr;
  EXPECT_TRUE(fw_Failed(rec_->frame->GetPage(&page)));
  IEngineRequest* request = nullptr;
  EXPECT_TRUE(fw_Failed(rec_->frame->GetPendingRequest(&request)));
  E().host().PumpFor(300);
  EXPECT_TRUE(rec_->Take().empty());

  // Releasing the view in the middle of a load cancels it: nothing reaches
  // the controller afterwards.
  rec_->Load(Url("/slow"));
  ASSERT_TRUE(E().host().PumpUntil([&] { return !rec_->calls.empty() && rec_->calls.back() == "first-content"; },
                                   10000));
  rec_->frame->Release();
  rec_->frame = nullptr;
  rec_->view->Release();
  rec_->view = nullptr;
  rec_->Take();
  E().host().PumpFor(300);
  EXPECT_TRUE(rec_->Take().empty());
}

// A form of an EUC-KR page is sent in EUC-KR (as Python's urlencode with
// encoding="euc-kr" writes it); the form routine sees every entry, method
// and action first; its refusal sends nothing; a POST sends its body.
TEST_F(CoreNavigation, FormsAreSentInThePagesCharsetAfterTheFormRoutine) {
  PageServer server;
  ASSERT_NE(server.port(), 0);
  rec_->Load(server.Url("/eucform"));
  ASSERT_TRUE(rec_->Wait());
  void* out = nullptr;
  ASSERT_FALSE(fw_Failed(fw_QueryInterface(rec_->view, CORE_IID_STANDIN_RAISE, &out)));
  auto* raise = static_cast<ICoreStandInRaise*>(out);
  auto requests = [&] {
    std::vector<std::string> out;
    for (const std::string& line : server.Requests()) {
      if (line.rfind("req ", 0) == 0) out.push_back(line.substr(0, line.find(" {")));
      if (line.rfind("body ", 0) == 0) out.push_back(line);
    }
    return out;
  };

  rec_->formAnswer = FW_FAIL;
  rec_->Take();
  EXPECT_EQ(raise->SubmitForm(0, "go"), CORE_E_REFUSED);
  EXPECT_EQ(requests().size(), 1u) << "a refused submission sends nothing";
  EXPECT_EQ(rec_->submitted,
            (std::vector<std::string>{"GET " + server.Url("/echo") + "?k=%C7%D1%B1%B9&go=Go",
                                      "k=\xed\x95\x9c\xea\xb5\xad (text)", "go=Go (submit)"}));

  rec_->formAnswer = FW_OK;
  ASSERT_EQ(raise->SubmitForm(0, "go"), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  rec_->Load(server.Url("/eucform?again"));
  ASSERT_TRUE(rec_->Wait());
  ASSERT_EQ(raise->SubmitForm(1, nullptr), FW_OK);
  ASSERT_TRUE(rec_->Wait());
  EXPECT_EQ(rec_->submitted, (std::vector<std::string>{"POST " + server.Url("/echo"), "p=a b&c (text)",
                                                       "pw=s3cret (password)"}))
      << "Enter in a field sends no submit button";
  EXPECT_EQ(requests(), (std::vector<std::string>{"req GET /eucform", "req GET /echo?k=%C7%D1%B1%B9&go=Go",
                                                  "req GET /eucform?again", "req POST /echo", "body p=a+b%26c&pw=s3cret"}));
  raise->Release();
}

}  // namespace
}  // namespace coretest

// Scrap image names on a real "scrap" folder, the carrier proxy profiles read
// back through ICache, the clearing of the auto-fill lists in
// "uiAutoFillData.dat", the telephony links of the browser view against a
// recording port, the bytes of "auto_com_url.dat" and the URL suggestion
// popup on a real edit: all on a started library with the real main frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwIFile.h"
#include "framework/fwResult.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwRecentInput.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/nwICache.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/view/uiAutoFillData.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiFile.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListPopup.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiTypedUrlStore.h"

// ------------------------------------------------------------ the recording port

namespace {

struct PortRecord {
  std::vector<std::string> dialled;
  std::vector<fwResult> dialAnswers;
  std::vector<std::string> tones;
  std::vector<std::pair<std::string, std::string>> contacts;  // number, name
  bool contactAnswer = false;     // false: the real hook's answer is used
  bool everythingExists = false;  // the file service says every file exists
  bool keepDebug = false;         // debug lines are kept while set
  std::string debug;
};

PortRecord& Port() {
  static PortRecord record;
  return record;
}

}  // namespace

// Link-time wrappers (see CMakeLists.txt): each records and then asks the
// real function, whose answer it passes on.
bool Real_SendDtmf(const char* tones) asm("__real__Z15ui_PortSendDtmfPKc");
bool Real_AddPhonebookEntry(const char* number, const char* name) asm("__real__Z24ui_PortAddPhonebookEntryPKcS0_");
fwResult Real_Unsupported(uintptr_t word) asm("__real__Z25fw_PortUnsupportedRequestm");
fwResult Real_FileExists(const char* path) asm("__real__Z13fw_FileExistsPKc");
bool Wrap_SendDtmf(const char* tones) asm("__wrap__Z15ui_PortSendDtmfPKc");
bool Wrap_AddPhonebookEntry(const char* number, const char* name) asm("__wrap__Z24ui_PortAddPhonebookEntryPKcS0_");
fwResult Wrap_Unsupported(uintptr_t word) asm("__wrap__Z25fw_PortUnsupportedRequestm");
fwResult Wrap_FileExists(const char* path) asm("__wrap__Z13fw_FileExistsPKc");
void Real_DebugPrint(const char* text) asm("__real__Z13fw_DebugPrintPKc");
void Wrap_DebugPrint(const char* text) asm("__wrap__Z13fw_DebugPrintPKc");

void Wrap_DebugPrint(const char* text) {
  if (Port().keepDebug && text) Port().debug += text;
  Real_DebugPrint(text);
}

bool Wrap_SendDtmf(const char* tones) {
  Port().tones.push_back(tones ? tones : "(null)");
  return Real_SendDtmf(tones);
}
bool Wrap_AddPhonebookEntry(const char* number, const char* name) {
  Port().contacts.emplace_back(number ? number : "(null)", name ? name : "(null)");
  const bool real = Real_AddPhonebookEntry(number, name);
  return Port().contactAnswer ? true : real;
}
fwResult Wrap_Unsupported(uintptr_t word) {
  const fwResult answer = Real_Unsupported(word);
  Port().dialled.push_back(word ? reinterpret_cast<const char*>(word) : "(null)");
  Port().dialAnswers.push_back(answer);
  return answer;
}
fwResult Wrap_FileExists(const char* path) {
  if (Port().everythingExists && path && std::strncmp(path, "file:///scrap/", 14) == 0) return FW_PORT_OK;
  return Real_FileExists(path);
}

namespace {

using viewtest::ViewTest;

// Files of the device as the library sees them.
bool WriteDeviceFile(const char* path, const std::string& bytes) {
  uiFile file;
  if (!file.Open(path, UIFILE_WRITE | UIFILE_BINARY)) return false;
  uint32_t written = 0;
  return fw_Succeeded(file.File()->Write(bytes.data(), uint32_t(bytes.size()), &written)) &&
         written == bytes.size();
}

std::string ReadDeviceFile(const char* path) {
  uiFile file;
  if (!file.Open(path, UIFILE_READ | UIFILE_BINARY)) return "(missing)";
  const int32_t size = file.GetSize();
  std::string bytes(size_t(size > 0 ? size : 0), '\0');
  if (size > 0 && file.Read(bytes.data(), uint32_t(size)) != size) return "(unreadable)";
  return bytes;
}

class LinksTest : public ViewTest {
 protected:
  void SetUp() override {
    Port() = PortRecord();
    ViewTest::SetUp();
  }
  void TearDown() override {
    ViewTest::TearDown();
    Port() = PortRecord();
  }
};

// ------------------------------------------------------------ scrap names
// Scrap files lie where their "file:///scrap/..." pages find them: the tests
// write them by that URL.

TEST_F(LinksTest, ScrapNamesTakeTheFirstFreeNumber) {
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/scrapimg1.png", "png"));
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/scrapimg3.png", "png"));
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/notes.txt", "text"));
  // The frame reads the folder at its start.
  StopEngine();
  StartEngine();
  uiMainFrame* frame = Frame();
  ASSERT_EQ(frame->ScrapNameCount(), 2u);
  std::vector<std::string> names = {frame->ScrapNameAt(0), frame->ScrapNameAt(1)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scrap/scrapimg1.png", "scrap/scrapimg3.png"}));

  const char* second = frame->MakeScrapImageName();
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "scrap/scrapimg2.png") << "the gap is reused";
  ASSERT_TRUE(WriteDeviceFile((std::string("file:///") + second).c_str(), "png"));
  const char* fourth = frame->MakeScrapImageName();
  ASSERT_NE(fourth, nullptr);
  EXPECT_STREQ(fourth, "scrap/scrapimg4.png");
  EXPECT_EQ(frame->ScrapNameCount(), 4u) << "made names join the list";
  EXPECT_STREQ(frame->ScrapNameAt(3), "scrap/scrapimg4.png");

  frame->FreeScrapNames();
  EXPECT_EQ(frame->ScrapNameCount(), 0u);
  frame->LoadScrapNames();
  EXPECT_EQ(frame->ScrapNameCount(), 3u) << "scrapimg4 was only named, never written";
}

TEST_F(LinksTest, ScrapListingKeepsTheCaseAndSkipsOtherFiles) {
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/scrapimg1.png", "png"));
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/SCRAPIMG2.PNG", "png"));
  ASSERT_TRUE(WriteDeviceFile("file:///scrap/notes.txt", "text"));
  Frame()->LoadScrapNames();
  ASSERT_EQ(Frame()->ScrapNameCount(), 2u);
  std::vector<std::string> names = {Frame()->ScrapNameAt(0), Frame()->ScrapNameAt(1)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scrap/SCRAPIMG2.PNG", "scrap/scrapimg1.png"}));
}

TEST_F(LinksTest, AFileServiceThatSaysEverythingExistsEndsTheSearch) {
  Port().everythingExists = true;
  const uint32_t before = Frame()->ScrapNameCount();
  const char* name = Frame()->MakeScrapImageName();
  Port().everythingExists = false;
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "") << "no free number: no name";
  EXPECT_EQ(Frame()->ScrapNameCount(), before + 1);
}

// ------------------------------------------------------------ proxy profiles

TEST_F(LinksTest, ProxyProfilesReadBackThroughTheCache) {
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(Frame()->GetProxyProfile(), 2) << "no carrier pair at start";

  for (int profile : {0, 1}) {
    SCOPED_TRACE(profile);
    ASSERT_EQ(Frame()->SetProxyProfile(profile), 1);
    EXPECT_EQ(Frame()->GetProxyProfile(), profile);
    char first[64] = {}, second[64] = {};
    int32_t firstSize = sizeof first, secondSize = sizeof second;
    uint16_t firstPort = 0, secondPort = 0;
    ASSERT_TRUE(fw_Succeeded(cache->GetProxy(NW_PROXY_HTTP, first, &firstSize, &firstPort)));
    ASSERT_TRUE(fw_Succeeded(cache->GetAltProxy(NW_PROXY_HTTP, second, &secondSize, &secondPort)));
    EXPECT_EQ(firstPort, 8080);
    EXPECT_EQ(secondPort, 8080);
    EXPECT_GT(firstSize, 0);
    EXPECT_LT(firstSize, 64);
    EXPECT_LT(secondSize, 64);
    EXPECT_STRNE(first, second) << "a pair of two gateways";
  }
  char b1[64] = {};
  int32_t size = sizeof b1;
  uint16_t port = 0;
  ASSERT_TRUE(fw_Succeeded(cache->GetProxy(NW_PROXY_HTTP, b1, &size, &port)));
  ASSERT_EQ(Frame()->SetProxyProfile(0), 1);
  char a1[64] = {};
  size = sizeof a1;
  ASSERT_TRUE(fw_Succeeded(cache->GetProxy(NW_PROXY_HTTP, a1, &size, &port)));
  EXPECT_STRNE(a1, b1) << "the two profiles use other hosts";

  // Another host, and a host that is only the start of the carrier's: 2.
  ASSERT_TRUE(fw_Succeeded(cache->SetProxy(NW_PROXY_HTTP, "proxy.example", 8080)));
  EXPECT_EQ(Frame()->GetProxyProfile(), 2);
  const std::string shortened(a1, std::strlen(a1) - 3);
  ASSERT_TRUE(fw_Succeeded(cache->SetProxy(NW_PROXY_HTTP, shortened.c_str(), 8080)));
  EXPECT_EQ(Frame()->GetProxyProfile(), 2) << "a shortened host is not the carrier's";
  ASSERT_TRUE(fw_Succeeded(cache->SetProxy(NW_PROXY_HTTP, a1, 8080)));
  EXPECT_EQ(Frame()->GetProxyProfile(), 0);
  EXPECT_EQ(Frame()->SetProxyProfile(5), 0);
}

// ------------------------------------------------------------ auto-fill clearing

std::vector<std::string> Entries(mwAutofillStore* store, const char* name) {
  std::vector<std::string> out;
  mwAutofillList* list = nullptr;
  if (fw_Failed(store->FindList(name, nullptr, &list)) || !list) return out;
  for (uint32_t i = 0; i < list->EntryCount(); ++i) out.push_back(list->EntryAt(int32_t(i)));
  return out;
}

void FillLists() {
  uiAutoFillData data;
  mwAutofillStore* store = data.Store();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(fw_Succeeded(store->AddValue(UI_AUTOFILL_HISTORY, nullptr, "http://a.example/")));
  ASSERT_TRUE(fw_Succeeded(store->AddValue(UI_AUTOFILL_NORMAL, nullptr, "word")));
  ASSERT_TRUE(fw_Succeeded(store->AddValue("Search", nullptr, "query")));
  ASSERT_TRUE(fw_Succeeded(store->Save()));
}

TEST_F(LinksTest, ClearingTheOtherListsKeepsTheHistory) {
  FillLists();
  Frame()->ClearAutoFillLists();
  const std::string file = ReadDeviceFile(UI_AUTOFILL_FILE);
  EXPECT_NE(file.find("http://a.example/"), std::string::npos) << file;
  EXPECT_EQ(file.find("word"), std::string::npos) << file;
  EXPECT_EQ(file.find("query"), std::string::npos) << file;
  uiAutoFillData data;
  EXPECT_EQ(Entries(data.Store(), UI_AUTOFILL_HISTORY), std::vector<std::string>{"http://a.example/"});
  EXPECT_TRUE(Entries(data.Store(), UI_AUTOFILL_NORMAL).empty());
}

TEST_F(LinksTest, ClearingTheHistoryKeepsTheOtherLists) {
  FillLists();
  // A fresh start: the store has not read its file yet when the history
  // is cleared, and the other lists must still be written back.
  StopEngine();
  StartEngine();
  EXPECT_EQ(Frame()->ClearAutoFillHistory(), 1);
  const std::string file = ReadDeviceFile(UI_AUTOFILL_FILE);
  EXPECT_EQ(file.find("http://a.example/"), std::string::npos) << file;
  EXPECT_NE(file.find("word"), std::string::npos) << file;
  EXPECT_NE(file.find("query"), std::string::npos) << file;
  uiAutoFillData data;
  EXPECT_TRUE(Entries(data.Store(), UI_AUTOFILL_HISTORY).empty());
  EXPECT_EQ(Entries(data.Store(), UI_AUTOFILL_NORMAL), std::vector<std::string>{"word"});
}

// ------------------------------------------------------------ telephony

TEST_F(LinksTest, TelephonyUrlsReachThePort) {
  const std::string longName(33, 'n');
  struct Case {
    const char* url;
    int handled;
    const char* dialled;  // null: nothing dialled
    const char* tones;
    const char* contactNumber;  // null: the hook is not called
    const char* contactName;
    const char* popup;  // null: no popup
  } cases[] = {
      {"tel:0123456", 1, "0123456", nullptr, nullptr, nullptr, nullptr},
      {"tel:%2B49%2030", 1, "+49 30", nullptr, nullptr, nullptr, nullptr},
      {"http://example.com/call/tel:0123", 0, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"wtai://wp/mc;0123", 1, "0123", nullptr, nullptr, nullptr, nullptr},
      {"wtai://wp/sd;12%2334", 1, nullptr, "12%2334", nullptr, nullptr, nullptr},
      {"wtai://wp/ap;0123;Anna", 1, nullptr, nullptr, "0123", "Anna", "Fail!!"},
      {"wtai://wp/ap;0123", 1, nullptr, nullptr, nullptr, nullptr, "Fail!!"},
      {"wtai://wp/xx;0123", 0, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"wtai://wp/xx;phoneto:555", 1, "555", nullptr, nullptr, nullptr, nullptr},
      {"phoneto:0123/", 1, "0123", nullptr, nullptr, nullptr, nullptr},
      {"http://example.com/phoneto:77//", 1, "77/", nullptr, nullptr, nullptr, nullptr},
      {"http://user:secret@example.com/", 0, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  uiBrowser* view = Active();
  ASSERT_NE(view, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Port() = PortRecord();
    const uint32_t popups = Frame()->PopupCount();
    EXPECT_EQ(view->RunWTAI_URIFunction(c.url), c.handled);
    if (c.dialled) {
      ASSERT_EQ(Port().dialled.size(), 1u);
      EXPECT_EQ(Port().dialled[0], c.dialled);
      EXPECT_EQ(Port().dialAnswers[0], 0x80300000u) << "dialling is not supported here";
    } else {
      EXPECT_TRUE(Port().dialled.empty());
    }
    if (c.tones) {
      ASSERT_EQ(Port().tones.size(), 1u);
      EXPECT_EQ(Port().tones[0], c.tones);
    } else {
      EXPECT_TRUE(Port().tones.empty());
    }
    if (c.contactNumber) {
      ASSERT_EQ(Port().contacts.size(), 1u);
      EXPECT_EQ(Port().contacts[0].first, c.contactNumber);
      EXPECT_EQ(Port().contacts[0].second, c.contactName);
    } else {
      EXPECT_TRUE(Port().contacts.empty());
    }
    if (c.popup) {
      EXPECT_EQ(Frame()->PopupCount(), popups + 1);
      EXPECT_STREQ(Frame()->LastPopup().text.GetString(), c.popup);
      EXPECT_EQ(Frame()->LastPopup().kind, UI_POPUP_NOTICE);
      EXPECT_EQ(Frame()->LastPopup().answerEvent, 0u);
    } else {
      EXPECT_EQ(Frame()->PopupCount(), popups);
    }
  }
  EXPECT_EQ(view->RunWTAI_URIFunction(nullptr), 0);
}

TEST_F(LinksTest, TheDebugLineShowsTheWholeAddressAndNoPassword) {
  uiBrowser* view = Active();
  ASSERT_NE(view, nullptr);
  Port().keepDebug = true;
  EXPECT_EQ(view->RunWTAI_URIFunction("http://user:secret@example.com/phoneto:0123"), 1);
  Port().keepDebug = false;
  char address[64];
  // The engine prints a pointer as its whole value in hexadecimal digits.
  std::snprintf(address, sizeof address, "uiBrowser %" PRIxPTR " RunWTAI_URIFunction ",
                reinterpret_cast<uintptr_t>(view));
  const std::string& out = Port().debug;
  EXPECT_NE(out.find(address), std::string::npos) << out;
  EXPECT_NE(out.find("http://example.com/phoneto:0123\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
  ASSERT_EQ(Port().dialled.size(), 1u);
  EXPECT_EQ(Port().dialled[0], "0123");
}

TEST_F(LinksTest, PhonebookEntriesOnlyWithinTheLimits) {
  uiBrowser* view = Active();
  ASSERT_NE(view, nullptr);
  Port().contactAnswer = true;
  const uint32_t popups = Frame()->PopupCount();
  EXPECT_EQ(view->RunWTAI_URIFunction("wtai://wp/ap;0123;Anna"), 1);
  EXPECT_STREQ(Frame()->LastPopup().text.GetString(), "Success!!");
  EXPECT_EQ(Frame()->PopupCount(), popups + 1);

  struct Case {
    std::string text;
    int answer;
    bool hookCalled;
  } cases[] = {
      {"0123;" + std::string(32, 'n'), 1, true},
      {"0123;" + std::string(33, 'n'), 0, false},
      {std::string(48, '1') + ";Anna", 1, true},
      {std::string(49, '1') + ";Anna", 0, false},
      {";Anna", 0, false},
      {"0123;", 0, false},
      {"0123", 0, false},
      {"0123;Anna;Berlin", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Port().contacts.clear();
    EXPECT_EQ(view->AddPhonebookEntry(c.text.c_str()), c.answer);
    EXPECT_EQ(Port().contacts.size(), c.hookCalled ? 1u : 0u);
  }
  Port().contacts.clear();
  EXPECT_EQ(view->RunWTAI_URIFunction(("wtai://wp/ap;0123;" + std::string(33, 'n')).c_str()), 1);
  EXPECT_STREQ(Frame()->LastPopup().text.GetString(), "Fail!!");
  EXPECT_TRUE(Port().contacts.empty());
  Port().contactAnswer = false;
  EXPECT_EQ(view->AddPhonebookEntry("0123;Anna"), 0) << "the device's hook answers failure";
}

TEST_F(LinksTest, ATelLinkIsDialledAndNotLoaded) {
  uiBrowser* view = Active();
  ASSERT_NE(view, nullptr);
  const std::string before = UrlOf(view);
  // The view tells its listeners (the frame among them) that its URL stays.
  viewtest::EventProbe viewProbe;
  ASSERT_TRUE(view->AddListener(&viewProbe));
  fwBrowserHandle* handle = view->Handle();
  handle->control->Navigate(handle, "tel:0123456");
  engine_->host().PumpUntil([] { return !Port().dialled.empty(); }, 5000);
  Pump(100);
  ASSERT_EQ(Port().dialled.size(), 1u);
  EXPECT_EQ(Port().dialled[0], "0123456");
  EXPECT_EQ(UrlOf(view), before) << "the navigation was cancelled";
  EXPECT_EQ(viewProbe.Count(EV_VIEW_URL_CHANGED), 1);
}

// ------------------------------------------------------------ typed URLs

TEST_F(LinksTest, TypedUrlsAreAppendedToTheFile) {
  uiFile::DeleteFile(UI_TYPED_URL_FILE);
  {
    uiUrlHistory history;
    ASSERT_NE(history.Store(), nullptr);
    history.AddUrl("  HTTP://Example.COM/Page  ");
    history.AddUrl("http://example.com/page");  // equal once lower-cased
    history.AddUrl("www.second.example");
    EXPECT_EQ(history.Store()->Count(), 2u);
    EXPECT_STREQ(history.Store()->UrlAt(0), "http://example.com/page");
  }
  EXPECT_EQ(ReadDeviceFile(UI_TYPED_URL_FILE),
            std::string("HTTP://Example.COM/Page\0www.second.example\0", 43));

  // The file read again: lower case, once each.
  uiUrlHistory again;
  EXPECT_EQ(again.Store()->Count(), 2u);
  EXPECT_EQ(again.Store()->FileCount(), 2);
  EXPECT_STREQ(again.Store()->UrlAt(1), "www.second.example");
}

TEST_F(LinksTest, AHundredUrlsAreTheLimit) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "http://h" + std::to_string(i) + ".example" + std::string(1, '\0');
  ASSERT_TRUE(WriteDeviceFile(UI_TYPED_URL_FILE, bytes));
  uiUrlHistory history;
  EXPECT_EQ(history.Store()->Count(), 100u);
  history.AddUrl("http://one-more.example");
  EXPECT_EQ(history.Store()->Count(), 100u) << "the 101st is not remembered";
  EXPECT_EQ(history.Store()->Contains("http://one-more.example"), 0);
  EXPECT_EQ(ReadDeviceFile(UI_TYPED_URL_FILE), bytes) << "nor written";
}

TEST_F(LinksTest, LoadingDropsDuplicatesAndReadsAnUnendedLastEntry) {
  ASSERT_TRUE(WriteDeviceFile(UI_TYPED_URL_FILE, std::string("http://A.example\0http://a.example  \0http://b.example", 52)));
  uiUrlHistory history;
  ASSERT_EQ(history.Store()->Count(), 2u);
  EXPECT_STREQ(history.Store()->UrlAt(0), "http://a.example");
  EXPECT_STREQ(history.Store()->UrlAt(1), "http://b.example");
}

TEST_F(LinksTest, SuggestionsBeginWithThePrefix) {
  ASSERT_TRUE(WriteDeviceFile(UI_TYPED_URL_FILE,
                              std::string("http://alpha.example\0http://alps.example\0http://beta.example\0", 62)));
  uiUrlHistory history;
  uiUrlStore* store = history.Store();
  auto* list = new uiListView();
  const fwRect rect(0, 0, 200, 200);
  ASSERT_EQ(list->Create(Frame()->Panel(), &rect), 1);
  auto texts = [&] {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) out.push_back(list->GetItem(i)->Text());
    return out;
  };
  EXPECT_EQ(store->FillSuggestions("HTTP://AL", list), 1) << "the case typed does not matter";
  EXPECT_EQ(texts(), (std::vector<std::string>{"http://alpha.example", "http://alps.example"}));
  EXPECT_EQ(store->FillSuggestions("http://alp", list), 1);
  EXPECT_EQ(list->GetItemCount(), 2) << "no item twice";
  list->RemoveAllItems();
  EXPECT_EQ(store->FillSuggestions("http://beta.example", list), 0) << "a whole URL is not suggested";
  EXPECT_EQ(store->FillSuggestions("", list), 0);
  EXPECT_EQ(store->FillSuggestions(std::string(256, 'h').c_str(), list), 0);
  const std::string longPrefix = "http://alpha.example" + std::string(237, 'x');
  ASSERT_EQ(longPrefix.size(), 257u);
  EXPECT_EQ(store->FillSuggestions(longPrefix.c_str(), list), 0);
  list->Destroy();
  delete list;
}

// ------------------------------------------------------------ placement

TEST(SuggestionPlacement, WholeRowsBelowOrAbove) {
  struct Case {
    int32_t rows, roomAbove, roomBelow;
    int result, placement, height;
  } cases[] = {
      {1, 100, 200, 1, 1, 36},   // one row fits below
      {5, 300, 100, 1, 0, 180},  // more room above: five rows above
      {5, 100, 100, 1, 1, 72},   // equal: below, whole rows only
      {0, 50, 50, 1, 1, 36},     // fewer than two: one row
      {3, 35, 30, 0, 0, 0},      // no row fits either way
      {2, 10, 37, 1, 1, 37},     // a remainder of one stays
      {1, 36, 36, 1, 1, 36},
      {4, 200, 109, 1, 0, 144},  // 108 below, 144 above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.roomAbove << " above, " << c.roomBelow << " below");
    const fwRect area(0, 100, 480, 100 + c.roomAbove + 40 + c.roomBelow);
    const fwRect anchor(10, 100 + c.roomAbove, 470, 100 + c.roomAbove + 40);
    fwRect out(-1, -1, -1, -1);
    int32_t placement = -1;
    ASSERT_EQ(uiAutoCompletePopup::ComputePlacement(c.rows, anchor, area, &out, &placement), c.result);
    if (!c.result) continue;
    EXPECT_EQ(placement, c.placement);
    EXPECT_EQ(out.Height(), c.height);
    EXPECT_EQ(out.left, anchor.left);
    EXPECT_EQ(out.right, anchor.right);
    if (c.placement == 1) EXPECT_EQ(out.top, anchor.bottom);
    else EXPECT_EQ(out.bottom, anchor.top);
  }
}

TEST(SuggestionTexts, CutAtACharacterBoundary) {
  char target[uiListPopup::kTextSize];
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  uiListPopup::CopyText(target, euros.c_str());
  EXPECT_EQ(std::strlen(target), 255u) << "85 whole characters";
  EXPECT_EQ(std::string(target), euros.substr(0, 255));
  uiListPopup::CopyText(target, std::string(256, 'a').c_str());
  EXPECT_EQ(std::strlen(target), 256u);
  uiListPopup::CopyText(target, std::string(300, 'a').c_str());
  EXPECT_EQ(std::strlen(target), 256u);
}

// ------------------------------------------------------------ the popup on an edit

class PopupTest : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WriteDeviceFile(UI_TYPED_URL_FILE,
                                std::string("http://alpha.example\0http://alps.example\0http://beta.example\0", 62)));
    const fwRect whole(0, 0, 480, 800);
    panel_ = new uiPanel();
    ASSERT_EQ(panel_->Create(Frame()->Panel(), &whole, UIWS_ABSOLUTE | UIWS_VISIBLE), 1);
    panel_->SetProperty(MW_PROP_ORDER, 1);
    ASSERT_EQ(Frame()->Panel()->AddControl(panel_, 1), 1);
    edit_ = new uiEdit();
    const fwRect field(10, 300, 470, 340);
    ASSERT_EQ(edit_->Create(panel_, &field, ""), 1);
    ASSERT_EQ(panel_->AddControl(edit_, 1), 1);
    edit_->SetFlags(edit_->Flags() | UIEDIT_SUGGESTIONS);
    popup_ = edit_->SuggestionPopup();
    ASSERT_NE(popup_, nullptr);
  }
  void TearDown() override {
    delete edit_;
    if (panel_) {
      if (Frame()) Frame()->Panel()->RemoveControl(panel_, 0);
      panel_->Destroy();
      delete panel_;
    }
    LinksTest::TearDown();
  }
  fwRect ScreenRect() {
    fwRect r;
    popup_->Native()->GetRect(2, &r);
    return r;
  }
  uiPanel* panel_ = nullptr;
  uiEdit* edit_ = nullptr;
  uiAutoCompletePopup* popup_ = nullptr;
};

TEST_F(PopupTest, TypingShowsMatchesBelowTheEditAndChoosingFillsIt) {
  EXPECT_EQ(popup_->Anchor(), fwRect(10, 296, 470, 344)) << "the edit widened by 4 above and below";
  EXPECT_FALSE(popup_->IsVisible());
  edit_->SetText("http://al");
  ASSERT_TRUE(popup_->IsVisible());
  EXPECT_EQ(popup_->List()->GetItemCount(), 2);
  EXPECT_EQ(popup_->Placement(), 1);
  EXPECT_EQ(ScreenRect(), fwRect(10, 344, 470, 344 + 72));
  EXPECT_STREQ(popup_->LastText(), "http://al");

  edit_->SetText("http://alp");
  EXPECT_EQ(popup_->List()->GetItemCount(), 2);
  edit_->SetText("http://alph");
  EXPECT_EQ(popup_->List()->GetItemCount(), 1) << "refilled for the longer text";
  edit_->SetText("http://alp");
  EXPECT_EQ(popup_->List()->GetItemCount(), 2) << "and for the shorter one again";
  edit_->SetText("http://zzz");
  EXPECT_FALSE(popup_->IsVisible()) << "nothing matches";
  EXPECT_EQ(popup_->List()->GetItemCount(), 0);

  edit_->SetText("http://be");
  ASSERT_TRUE(popup_->IsVisible());
  popup_->EnterList();
  EXPECT_STREQ(popup_->SavedText(), "http://be");
  EXPECT_EQ(popup_->List()->CurrentIndex(), 0);
  fwEvent click = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(popup_->List()), 0};
  uiWindow::DispatchEvent(popup_->List(), &click);
  char text[256] = {};
  edit_->GetText(text, sizeof text);
  EXPECT_STREQ(text, "http://beta.example");
  EXPECT_FALSE(popup_->IsVisible());

  // Dismissing hides the popup but keeps it for the next text.
  edit_->SetText("http://al");
  ASSERT_TRUE(popup_->IsVisible());
  popup_->Destroy();
  EXPECT_FALSE(popup_->IsVisible());
  EXPECT_NE(popup_->Native(), nullptr);
  edit_->SetText("http://alp");
  EXPECT_TRUE(popup_->IsVisible());
}

TEST_F(PopupTest, EnteredUrlsAreRememberedAndLongTextsCutWhole) {
  edit_->SetText("http://gamma.example");
  // The edit's OK key while editing records the text.
  edit_->SetActive(1);
  ASSERT_TRUE(edit_->IsEditing());
  edit_->OnKeyDown(KC_OK);
  edit_->SetActive(0);
  const std::string file = ReadDeviceFile(UI_TYPED_URL_FILE);
  EXPECT_EQ(file.substr(62), std::string("http://gamma.example\0", 21));
  edit_->SetText("http://ga");
  EXPECT_TRUE(popup_->IsVisible()) << "the new URL is suggested at once";

  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  edit_->SetText(euros.c_str());
  EXPECT_EQ(std::strlen(popup_->LastText()), 255u);
  EXPECT_EQ(std::string(popup_->LastText()), euros.substr(0, 255));
}

TEST_F(PopupTest, APasswordIsNeitherSuggestedNorRemembered) {
  edit_->SetFlags(edit_->Flags() | UIEDIT_PASSWORD);
  edit_->SetText("http://al");
  EXPECT_FALSE(popup_->IsVisible());
  edit_->SetText("secret-word");
  popup_->RememberUrl();
  EXPECT_EQ(ReadDeviceFile(UI_TYPED_URL_FILE).find("secret"), std::string::npos);
  EXPECT_EQ(popup_->History()->Store()->Contains("secret-word"), 0);
}

}  // namespace

// What a loaded document answers: status, meta names and values, link
// elements and their attributes, response headers, URL, title and icon URL,
// titles in UTF-8 and ISO-8859-1 as Python decodes them, the two-pass text
// protocol, the settings object, the view's objects and the test-only
// raising seam.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/cvClassIds.h"
#include "tests/standins/core/core_fixture.h"

namespace coretest {
namespace {

class CoreDocument : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
  }
  void LoadPath(const std::string& path) {
    rec_->Load(server_.Url(path));
    ASSERT_TRUE(rec_->Wait()) << path;
  }
  IEnginePage* Page() {
    IEnginePage* page = nullptr;
    rec_->frame->GetPage(&page);
    return page;
  }
  std::string Title() { return ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetTitle(b, n); }); }

  PageServer server_;
};

// The attribute of the index-th element of a tag, through the document
// model ("<none>" when missing).
std::string Attribute(IEngineDocument* document, const char* tag, int index, const char* name) {
  std::u16string wide(tag, tag + std::char_traits<char>::length(tag));
  fwWStrBlock* block = fw_WStrAlloc(wide.data(), int(wide.size()));
  IEngineCollection* collection = nullptr;
  document->GetElementsByTagName(block, &collection);
  fw_WStrRelease(block);
  if (!collection) return "<none>";
  IBase* item = nullptr;
  collection->Item(index, &item);
  collection->Release();
  if (!item) return "<none>";
  void* element = nullptr;
  fw_QueryInterface(item, ENGINE_IID_ELEMENT, &element);
  item->Release();
  if (!element) return "<none>";
  auto* e = static_cast<IEngineElement*>(element);
  fwWStrBlock* value = nullptr;
  e->GetAttribute(name, 0, &value);
  e->Release();
  std::string out = "<none>";
  if (value) {
    out = Narrow(std::u16string(fw_WStrText(value), size_t(fw_WStrLength(value))));
    fw_WStrRelease(value);
  }
  return out;
}

TEST_F(CoreDocument, AnswersTheQueriesOfTheLoadedPage) {
  LoadPath("/meta");
  IEnginePage* page = Page();
  ASSERT_NE(page, nullptr);
  int32_t status = 0;
  EXPECT_EQ(page->GetStatus(&status), FW_OK);
  EXPECT_EQ(status, 200);

  // Meta names and values in document order.
  IEngineMetaList* meta = nullptr;
  ASSERT_EQ(page->GetMetaList(&meta), FW_OK);
  int32_t count = 0;
  meta->GetCount(&count);
  std::vector<std::string> pairs;
  for (int32_t i = 0; i < count; ++i) {
    pairs.push_back(ReadText([&](char16_t* b, int32_t* n) { return meta->GetName(i, b, n); }) + "=" +
                    ReadText([&](char16_t* b, int32_t* n) { return meta->GetValue(i, b, n); }));
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"x-marlune-zoom=150", "x-marlune-content=standard"}));
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return meta->GetName(2, b, n); }), "<none>");
  meta->Release();

  // Response headers into 128-byte buffers, and cut to a small one.
  struct HeaderCase {
    const char* name;
    int32_t capacity;
    std::string copied;
    int32_t length;
  };
  const std::vector<HeaderCase> headers = {
      {"Expires", 128, "Thu, 01 Dec 2044 16:00:00 GMT", 29},
      {"last-modified", 128, "Tue, 15 Nov 1994 12:45:26 GMT", 29},
      {"Expires", 5, "Thu, ", 29},
      {"X-None", 128, "", -1},
  };
  for (const HeaderCase& c : headers) {
    char buffer[129] = {};
    int32_t size = c.capacity;
    page->GetResponseHeader(c.name, buffer, &size);
    EXPECT_EQ(size, c.length) << c.name;
    EXPECT_EQ(std::string(buffer, size_t(c.length > 0 ? std::min(c.length, c.capacity) : 0)), c.copied) << c.name;
  }
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return page->GetUrl(b, n); }), server_.Url("/meta"));
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return page->GetTitle(b, n); }), "Meta Page");

  // The link elements through the document model.
  IEngineDocument* document = nullptr;
  ASSERT_EQ(rec_->frame->GetDocument(&document), FW_OK);
  EXPECT_EQ(Attribute(document, "link", 0, "type"), "application/rss+xml");
  EXPECT_EQ(Attribute(document, "LINK", 0, "href"), "/feed");
  EXPECT_EQ(Attribute(document, "link", 0, "title"), "The Feed");
  EXPECT_EQ(Attribute(document, "link", 1, "title"), "<none>");
  EXPECT_EQ(Attribute(document, "link", 2, "href"), "<none>");
  document->Release();
  page->Release();

  // The icon: the page's icon link, else the site's /favicon.ico.
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetIconUrl(b, n); }),
            server_.Url("/icons/site.png"));
  LoadPath("/plain");
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetIconUrl(b, n); }),
            server_.Url("/favicon.ico"));
  // A rel naming "icon" among its words; never a local URL.
  const struct {
    std::string query, icon;
  } icons[] = {
      {"rel=Shortcut%20Icon&href=/a.ico", server_.Url("/a.ico")},
      {"rel=apple-touch-icon&href=/b.png", server_.Url("/favicon.ico")},
      {"rel=icon%20mask&href=http://other.example/c.png", "http://other.example/c.png"},
      {"href=file:///corefiles/icon.png", "<none>"},
      {"href=about:blank", "<none>"},
  };
  for (const auto& c : icons) {
    LoadPath("/icon?" + c.query);
    EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetIconUrl(b, n); }), c.icon) << c.query;
  }
  LoadPath("/plain");
  page = Page();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetMetaList(&meta), FW_OK);
  meta->GetCount(&count);
  EXPECT_EQ(count, 0);
  meta->Release();
  page->Release();
}

TEST_F(CoreDocument, TextsFollowTheTwoPassProtocol) {
  LoadPath("/plain");
  int32_t length = 0;
  ASSERT_EQ(rec_->frame->GetTitle(nullptr, &length), FW_OK);
  EXPECT_EQ(length, 11);  // "Plain Page" and the terminator
  std::u16string small(5, u'x');
  int32_t capacity = 5;
  EXPECT_EQ(rec_->frame->GetTitle(small.data(), &capacity), CORE_E_BUFFER_TOO_SMALL);
  std::u16string exact(11, u'x');
  capacity = 11;
  ASSERT_EQ(rec_->frame->GetTitle(exact.data(), &capacity), FW_OK);
  EXPECT_EQ(exact, std::u16string(u"Plain Page") + u'\0');
  EXPECT_EQ(rec_->frame->GetTitle(exact.data(), nullptr), FW_FAIL);
}

// The UTF-16 units (as hex of UTF-16LE) of bytes decoded by Python.
std::string PythonDecode(const std::string& hex, const std::string& charset) {
  std::string command = "/usr/bin/python3 -c \"import sys; print(bytes.fromhex(sys.argv[1]).decode(sys.argv[2])"
                        ".encode('utf-16-le').hex())\" " + hex + " " + charset;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no python>";
  char line[4096] = {};
  std::string out = fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Hex16(const std::u16string& text) {
  std::string out;
  char two[8];
  for (char16_t u : text) {
    std::snprintf(two, sizeof two, "%02x%02x", unsigned(u & 0xFF), unsigned(u >> 8));
    out += two;
  }
  return out;
}

TEST_F(CoreDocument, TitlesDecodeAsPythonDecodesThem) {
  // The charset the page is served in (none: it declares none) and the one
  // it must be read in.
  struct Case {
    Case(std::string c, std::string h, std::string r = "") : charset(std::move(c)), hex(std::move(h)), readAs(std::move(r)) {}
    std::string charset, hex, readAs;
  };
  const std::vector<Case> cases = {
      {"utf-8", "43616661cc81"},                      // "Cafa" and a combining acute
      {"utf-8", "c3a9c3a0c3bc20e4b8ade69687"},        // accented Latin and Chinese
      {"utf-8", "f09f9880204f4b"},                    // an emoji (a surrogate pair)
      {"utf-8", "d09fd180d0b8d0b2d0b5d182"},          // Cyrillic
      {"iso-8859-1", "43616ffe20e920a020ff"},         // Latin-1 letters and no-break space
      {"ISO-8859-1", "a9b1bfc0d7"},
      {"latin1", "e4f6fc"},
      {"windows-1252", "80e99c9f"},                   // the euro sign, and letters of 0x80-0x9F
      // Korean through the library's converter, declared or guessed.
      {"euc-kr", "c7d1b1b9beee20c5d8bdbac6ae"},
      {"EUC-KR", "b0a1b3aab4d9b6f320414243"},
      {"ks_c_5601-1987", "c7d1b1b9beee"},
      // Undeclared Korean is told from UTF-8 by the converter, whatever the
      // default charset (the browser's is UTF-8); undeclared UTF-8 stays it.
      {"", "c7d1b1b9beee20c0a5c6e4c0ccc1f6c0d4b4cfb4d92e20bfc0b4c3c0c720b3afbebebfa120b8bcc0bdc0d4b4cfb4d92e",
       "euc-kr"},
      {"", "c7d1b1b9beee20c0a5c6e4c0ccc1f6", "euc-kr"},
      {"", "ed959ceab5adec96b420ec9bb920ed8e98ec9db4eca780", "utf-8"},
  };
  IEngineSettings* settings = nullptr;
  ASSERT_EQ(rec_->view->GetSettings(&settings), FW_OK);
  settings->SetString(CORE_SETTING_DEFAULT_CHARSET, u"utf-8", 1);
  settings->Release();
  for (const Case& c : cases) {
    LoadPath("/title?cs=" + c.charset + "&t=" + c.hex);
    int32_t length = 0;
    ASSERT_EQ(rec_->frame->GetTitle(nullptr, &length), FW_OK);
    std::u16string title(size_t(length), u'\0');
    ASSERT_EQ(rec_->frame->GetTitle(title.data(), &length), FW_OK);
    title.resize(size_t(length) - 1);
    EXPECT_EQ(Hex16(title), PythonDecode(c.hex, c.readAs.empty() ? c.charset : c.readAs)) << c.charset << " " << c.hex;
  }
}

TEST_F(CoreDocument, SettingsKeepEveryPropertyAndGiveTheDefaultCharset) {
  IEngineSettings* settings = nullptr;
  ASSERT_EQ(rec_->view->GetSettings(&settings), FW_OK);
  int32_t value = 77, width = 0, height = 0;
  uint8_t flag = 9;
  EXPECT_TRUE(fw_Failed(settings->GetInt(3, &value)));
  EXPECT_EQ(value, 77);  // left alone
  settings->SetInt(3, 8, 1);
  settings->SetInt2(1, 22, 0);
  settings->SetInt2(4, 480, 1);
  settings->SetBool(2, 1, 0);
  settings->SetSize(CORE_SETTING_LAYOUT_SIZE, 480, 800, 1);
  settings->SetString(7, u"kept", 0);
  EXPECT_EQ(settings->GetInt(3, &value), FW_OK);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(settings->GetInt2(CORE_SETTING_FONT_HEIGHT, &value), FW_OK);
  EXPECT_EQ(value, 22);
  EXPECT_EQ(settings->GetBool(2, &flag), FW_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(settings->GetSize(CORE_SETTING_LAYOUT_SIZE, &width, &height), FW_OK);
  EXPECT_EQ((std::vector<int32_t>{width, height}), (std::vector<int32_t>{480, 800}));
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return settings->GetString(7, b, n); }), "kept");
  // A page that declares no charset is read in the default charset.
  LoadPath("/title?cs=&t=e9e8");
  EXPECT_EQ(Title(), "\xEF\xBF\xBD\xEF\xBF\xBD");  // not UTF-8: two replacement characters
  settings->SetString(CORE_SETTING_DEFAULT_CHARSET, u"iso-8859-1", 1);
  LoadPath("/title?cs=&t=e9e8");
  EXPECT_EQ(Title(), "\xC3\xA9\xC3\xA8");
  settings->Release();
}

TEST_F(CoreDocument, TheViewHandsOutItsObjects) {
  IEngineHistory* history = nullptr;
  ASSERT_EQ(rec_->view->GetHistory(&history), FW_OK);
  EXPECT_EQ(history->SetMaxCount(40), FW_OK);
  EXPECT_TRUE(fw_Failed(history->SetMaxCount(0)));
  history->Release();
  // No window yet: no page window.
  IBase* pageWindow = nullptr;
  EXPECT_TRUE(fw_Failed(rec_->view->GetPageWindow(&pageWindow)));
  IBase* window = E().Create<IBase>(CLSID_WINDOW);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(rec_->view->SetWindow(window), FW_OK);
  ASSERT_EQ(rec_->view->GetPageWindow(&pageWindow), FW_OK);
  EXPECT_EQ(pageWindow, window);
  pageWindow->Release();
  window->Release();
  float scale = 0;
  rec_->view->GetScale(&scale);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(rec_->view->SetScale(1.5f), FW_OK);
  EXPECT_TRUE(fw_Failed(rec_->view->SetScale(0.0f)));
  rec_->view->GetScale(&scale);
  EXPECT_EQ(scale, 1.5f);

  // A request keeps its URL, method and headers.
  IEngineRequest* request = E().Create<IEngineRequest>(CORE_CLSID_REQUEST);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return request->GetMethod(b, n); }), "GET");
  request->SetUrl(u"http://example.test/\u00e9");
  request->SetHeader(u"Referer", u"http://a.test/");
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return request->GetUrl(b, n); }), "http://example.test/\xC3\xA9");
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return request->GetHeader(u"referer", b, n); }),
            "http://a.test/");
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return request->GetHeader(u"Cookie", b, n); }), "<none>");
  request->Release();

  // A meta list made by class id.
  IEngineMetaList* list = E().Create<IEngineMetaList>(CORE_CLSID_META_LIST);
  ASSERT_NE(list, nullptr);
  list->Add(u"x-marlune-content", u"standard");
  list->Add(u"x-marlune-zoom", u"120");
  int32_t count = 0;
  list->GetCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return list->GetValue(1, b, n); }), "120");
  list->Release();

  // Before any load the frame has no page.
  IEnginePage* page = nullptr;
  EXPECT_TRUE(fw_Failed(rec_->frame->GetPage(&page)));
  EXPECT_EQ(ReadText([&](char16_t* b, int32_t* n) { return rec_->frame->GetUrl(b, n); }), "<none>");
}

TEST_F(CoreDocument, TheTestSeamRaisesWhatScriptsWould) {
  // A controller table with one dialog routine and the select-list notice.
  struct Seen {
    std::vector<std::string> calls;
  };
  static Seen seen;
  seen.calls.clear();
  coreUiRequestTable ui = {};
  ui.controller = 7;
  ui.dialogs[2] = [](uintptr_t c, IEngineView*, const char16_t* message, const char16_t* second) -> fwResult {
    std::u16string m, s;
    for (size_t i = 0; message && message[i]; ++i) m.push_back(message[i]);
    for (size_t i = 0; second && second[i]; ++i) s.push_back(second[i]);
    seen.calls.push_back("dialog " + std::to_string(c) + " " + Narrow(m) + " " + Narrow(s));
    return 0x40000000u;
  };
  coreFrameNoticeTable notices = {};
  notices.controller = 7;
  notices.OnFrameNotice = [](uintptr_t, uintptr_t items, uintptr_t count, uintptr_t selection) -> fwResult {
    seen.calls.push_back("select " + std::to_string(items) + " " + std::to_string(count) + " " +
                         std::to_string(selection));
    return 0x40b00000u;
  };
  rec_->view->SetCallbacks(CORE_TABLE_UI_REQUEST, &ui, sizeof ui);
  rec_->view->SetCallbacks(CORE_TABLE_FRAME_NOTICE, &notices, sizeof notices);
  void* raw = nullptr;
  ASSERT_EQ(fw_QueryInterface(rec_->view, CORE_IID_STANDIN_RAISE, &raw), FW_OK);
  auto* raise = static_cast<ICoreStandInRaise*>(raw);
  EXPECT_EQ(raise->RaiseDialog(2, u"Sure?", u"yes"), fwResult(0x40000000u));
  EXPECT_EQ(raise->RaiseSelectList(11, 3, 1), fwResult(0x40b00000u));
  // Routines the controller left empty are not called.
  EXPECT_EQ(raise->RaiseDialog(0, u"x", nullptr), CORE_E_NOT_FOUND);
  EXPECT_EQ(raise->RaiseDialog(8, u"x", nullptr), CORE_E_NOT_FOUND);
  EXPECT_EQ(raise->RaiseScriptScroll(0, 1, 2), CORE_E_NOT_FOUND);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"dialog 7 Sure? yes", "select 11 3 1"}));
  raise->Release();
  // Loads never raise them.
  LoadPath("/form");
  EXPECT_EQ(seen.calls.size(), 2u);
}

}  // namespace
}  // namespace coretest

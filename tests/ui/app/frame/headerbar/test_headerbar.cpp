// The header bar and its URL suggestion popup: the completion rules as a
// table, the web search URL against Python's urllib, and then on a started
// library (stand-in core, headless host, page server on 127.0.0.1) the
// remembering, the suggestions, the keys, the keyboard request and the road
// of one typed address from a tap to the loaded page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/fwWString.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwRecentInput.h"
#include "middleware/windows/mwWindow.h"
#include "platform/win32/win32.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiAutoFillData.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiUrlInputPopup.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiTextField.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

using viewtest::ViewTest;

constexpr const char* kPhrase = "Search in web for ";

// Each query percent-encoded by Python's urllib.parse.quote (nothing kept
// but letters, digits and "-._~").
std::vector<std::string> PythonQuote(const std::vector<std::string>& queries) {
  const std::string in = testing::TempDir() + "/headerbar_queries-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream file(in, std::ios::binary);
    for (const std::string& q : queries) file << q << '\n';
  }
  const std::string command = "/usr/bin/python3 -c \"import sys,urllib.parse\n"
                              "for l in open(sys.argv[1],'rb').read().split(b'\\\\n')[:-1]:"
                              " print(urllib.parse.quote(l, safe=''))\" " + in;
  std::vector<std::string> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    out.push_back(s);
  }
  pclose(pipe);
  return out;
}

// ------------------------------------------------------------ rules

TEST(HeaderBarRules, CommittedAddressesAreCompleted) {
  struct Case {
    const char* typed;
    bool hasView;
    const char* expected;
  } cases[] = {
      {"", false, "http://"},                         // empty: the bare scheme
      {"example.com", false, "http://example.com"},   // no scheme: http:// in front
      {"127.0.0.1:8080/a.html", true, "http://127.0.0.1:8080/a.html"},
      {"about:blank", false, "about:blank"},          // the blank page stays
      {"ABOUT:BLANK", false, "ABOUT:BLANK"},          // in any case
      {"about:blanket", false, "http://about:blanket"},
      {"ftp://host/x", false, "ftp://host/x"},        // any scheme stays
      {"https://secure", true, "https://secure"},
      {"Search in web for \"cats\"", false, "cats"},  // the search row without a view: the query
      {"Search in web for dogs", false, "dogs"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(uiHeaderBar::CompleteAddress(c.typed, c.hasView).GetString(), c.expected) << c.typed;
  }
}

TEST(HeaderBarRules, TheSearchRowQuotesTheTypedText) {
  EXPECT_STREQ(uiUrlInputPopup::SearchRowText("ab").GetString(), "Search in web for \"ab\"");
  // A typed text of 2048 bytes fits: the row is a growing string.
  const std::string typed(2048, 'x');
  const fwString row = uiUrlInputPopup::SearchRowText(typed.c_str());
  EXPECT_EQ(std::strlen(row.GetString()), std::strlen(kPhrase) + 2048 + 2);
}

// ------------------------------------------------------------ on a started library

// The real main frame opens the on-screen keyboard for EV_SHOW_KEYBOARD;
// a listener of the frame keeps each request for the checks.
class HeaderTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    MakeBar();
  }
  void TearDown() override {
    DeleteBar();
    ViewTest::TearDown();
  }

  void MakeBar() {
    probe_->onEvent = [this](uint32_t id, uintptr_t, uintptr_t p2) {
      if (id != EV_SHOW_KEYBOARD) return;
      const auto* request = reinterpret_cast<const uiKeyboardRequest*>(p2);
      ASSERT_NE(request, nullptr);
      // The frame itself opens the keyboard for the request.
      requests_.push_back(*request);
    };
    // The view below the bar, as under the title bar.
    const fwRect below(0, 60, 480, 800);
    if (Active()) Active()->SetRect(&below, 1);
    // A stand-in for the title bar: a panel over the page (the view lies in
    // the top layer of the frame's panel, so this one does too, above it)
    // that holds the field as its control, so that keys reach it.
    const fwRect rect(0, 0, 480, 60);
    title_ = new uiPanel();
    ASSERT_EQ(title_->Create(Frame()->Panel(), &rect, UIWS_ABSOLUTE | UIWS_VISIBLE), 1);
    title_->SetProperty(MW_PROP_ORDER, 1);
    title_->SetVisibleRect(rect);
    title_->SetContentSize(rect.Width(), rect.Height());
    ASSERT_EQ(Frame()->Panel()->AddControl(title_, 1), 1);
    bar_ = new uiHeaderBar();
    ASSERT_EQ(bar_->Create(title_, &rect, 1, UIHB_KIND_ADDRESS, 1), 1);
    ASSERT_EQ(title_->AddControl(bar_, 1), 1);
    bar_->SetBarFlags(bar_->BarFlags() | UIHB_ADDRESS_COMMIT);
    bar_->ApplyColours();
    bar_->Show(1, 0, 1);
    Pump(20);
  }
  void DeleteBar() {
    if (!bar_) return;
    if (probe_) probe_->onEvent = nullptr;
    // The keyboard edits the field: it goes first.
    if (Frame()) Frame()->DestroyInputKeyboard();
    delete bar_;
    bar_ = nullptr;
    if (Frame()) Frame()->Panel()->RemoveControl(title_, 0);
    title_->Destroy();
    delete title_;
    title_ = nullptr;
  }
  void Restart() {
    DeleteBar();
    StopEngine();
    StartEngine();
    MakeBar();
  }

  std::string Text() {
    char buffer[4096];
    bar_->GetText(buffer, sizeof buffer);
    return buffer;
  }
  void TypeInto(const std::u16string& text) {
    for (char16_t c : text) bar_->OnChar(c);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    uiListView* list = bar_->InputPopup()->List();
    for (int32_t i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItem(i)->Text());
    return rows;
  }
  // The file lies in the program folder of the device root.
  std::string DataFile() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.path().filename() == UI_AUTOFILL_FILE) return entry.path().string();
    }
    return "";
  }
  std::vector<std::string> FileEntries() {
    std::vector<std::string> entries;
    std::ifstream file(DataFile(), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
      if (line.rfind("D=", 0) == 0) entries.push_back(line.substr(2));
    }
    return entries;
  }
  // Commits a typed text as the end of an edit does, without asking for
  // the page (the addresses of these tests lead nowhere).
  void Commit(const char* text) {
    bar_->SetActive(1);
    bar_->SetText(text);
    bar_->CommitInput();
    bar_->SetActive(0);
  }

  uiPanel* title_ = nullptr;
  uiHeaderBar* bar_ = nullptr;
  std::vector<uiKeyboardRequest> requests_;
};

TEST_F(HeaderTest, SearchUrlsMatchPythonsQuoting) {
  const std::vector<std::string> queries = {
      "abc", "two words", "a&b=c/d?e#f", "caf\xc3\xa9", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "~-._", "100%", "+",
  };
  const std::vector<std::string> quoted = PythonQuote(queries);
  ASSERT_EQ(quoted.size(), queries.size()) << "python3 did not answer";
  for (int32_t index = 0; index <= 5; ++index) {
    SetInt(KEY_WEB_SEARCH_ENGINE, index);
    for (size_t i = 0; i < queries.size(); ++i) {
      char url[UI_SEARCH_URL_BUFFER];
      ASSERT_EQ(ui_BuildSearchUrl(0, queries[i].c_str(), 0, url), 1) << queries[i];
      EXPECT_EQ(std::string(url), std::string(ui_SearchUrlPrefix(index)) + quoted[i]);
    }
  }
  SetInt(KEY_WEB_SEARCH_ENGINE, 1);
  char url[UI_SEARCH_URL_BUFFER];
  EXPECT_EQ(std::string(ui_SearchUrlPrefix(1)), "http://www.google.com/search?q=");
  // The limit counts the escaped query: 2048 bytes fit, 2049 do not.
  const size_t room = 2048 - std::strlen(ui_SearchUrlPrefix(1));
  EXPECT_EQ(ui_BuildSearchUrl(0, std::string(room, 'a').c_str(), 0, url), 1);
  EXPECT_EQ(std::strlen(url), 2048u);
  EXPECT_EQ(ui_BuildSearchUrl(0, std::string(room + 1, 'a').c_str(), 0, url), 0);
  EXPECT_STREQ(url, "");
  EXPECT_EQ(ui_BuildSearchUrl(0, std::string(room / 3 + 1, ' ').c_str(), 0, url), 0) << "a blank is three bytes";
  EXPECT_EQ(ui_BuildSearchUrl(0, "abc", 0, nullptr), 0);
  SetInt(KEY_WEB_SEARCH_ENGINE, 6);
  EXPECT_EQ(ui_BuildSearchUrl(0, "abc", 0, url), 0);
  SetInt(KEY_WEB_SEARCH_ENGINE, -1);
  EXPECT_EQ(ui_BuildSearchUrl(0, "abc", 0, url), 0);
}

TEST_F(HeaderTest, CommitsCompleteAndRemember) {
  SetInt(KEY_WEB_SEARCH_ENGINE, 1);
  struct Case {
    const char* typed;
    const char* field;
  } cases[] = {
      {"example.com", "http://example.com"},
      {"", "http://"},
      {"about:blank", "about:blank"},
      {"ftp://files", "ftp://files"},
      {"Search in web for \"two words\"", "http://www.google.com/search?q=two%20words"},
      {"example.com", "http://example.com"},  // again: one entry, now the newest
  };
  for (const Case& c : cases) {
    Commit(c.typed);
    EXPECT_EQ(Text(), c.field) << c.typed;
  }
  // Newest first, without the repeated one twice.
  bar_->InputPopup()->Hide();
  bar_->InputPopup()->UpdateSuggestions("");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"http://example.com", "http://www.google.com/search?q=two%20words",
                                              "ftp://files", "about:blank", "http://"}));
  // "History" is written at once: oldest first in the file.
  EXPECT_EQ(FileEntries(), (std::vector<std::string>{"http://", "about:blank", "ftp://files",
                                                     "http://www.google.com/search?q=two%20words",
                                                     "http://example.com"}));
}

TEST_F(HeaderTest, TypingListsMatchesNewestFirstThenTheSearchRow) {
  for (const char* url : {"http://alpha.example/", "http://beta.test/", "http://gamma.example/x", "http://Example.org/"})
    Commit(url);
  bar_->SetText("");
  bar_->SetActive(1);
  TypeInto(u"ex");
  // Case-sensitive: "Example.org" does not match "ex".
  EXPECT_TRUE(bar_->IsInputPopupVisible());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"http://gamma.example/x", "http://alpha.example/",
                                              "Search in web for \"ex\""}));
  // Below the field: the popup hangs from the field's bottom.
  fwRect popup;
  bar_->InputPopup()->Native()->GetRect(1, &popup);
  EXPECT_EQ(popup.top, 60);
  EXPECT_EQ(popup.Height(), 3 * bar_->InputPopup()->RowHeight() + 1);
  // Texts with "www." or "http://" get no search row.
  bar_->SetText("www.");
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_FALSE(bar_->IsInputPopupVisible());
  bar_->SetText("http://beta");
  EXPECT_EQ(Rows(), std::vector<std::string>{"http://beta.test/"});
  // Nothing matches and no search row: hidden.
  bar_->SetText("http://zzz");
  EXPECT_FALSE(bar_->IsInputPopupVisible());
}

TEST_F(HeaderTest, TheFortyFirstAddressDropsTheOldestAndTheListSurvivesARestart) {
  for (int i = 1; i <= 41; ++i) Commit(("site" + std::to_string(i) + ".example").c_str());
  std::vector<std::string> entries = FileEntries();
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries.front(), "http://site2.example");
  EXPECT_EQ(entries.back(), "http://site41.example");
  Restart();
  ASSERT_EQ(mwAutofillStore::PeekInstance() ? mwAutofillStore::PeekInstance()->ListCount() : 0u, 0u)
      << "the restarted library reads the file anew";
  bar_->SetActive(1);
  TypeInto(u"site");
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 41u) << "40 addresses and the search row";
  EXPECT_EQ(rows[0], "http://site41.example");
  EXPECT_EQ(rows[39], "http://site2.example");
  EXPECT_EQ(rows[40], "Search in web for \"site\"");
  // At most metric 63 rows are shown at once (5 in portrait); the rest scroll.
  EXPECT_EQ(bar_->InputPopup()->MaxRows(), 5);
  fwRect popup;
  bar_->InputPopup()->Native()->GetRect(1, &popup);
  EXPECT_EQ(popup.Height(), 5 * bar_->InputPopup()->RowHeight() + 1);
}

TEST_F(HeaderTest, RemovingARowLeavesTheStoreAtOnceAndTheFileWithTheNextSave) {
  for (const char* url : {"http://one.example", "http://two.example", "http://three.example"}) Commit(url);
  bar_->SetActive(1);
  bar_->SetText("");
  TypeInto(u"example");
  uiListView* list = bar_->InputPopup()->List();
  list->SetItemSelected(1, 1);  // "http://two.example"
  fwEvent event = {EV_ROW_EVENT_30, 0, reinterpret_cast<uintptr_t>(list), 1};
  uiWindow::DispatchEvent(list, &event);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"http://three.example", "http://one.example",
                                              "Search in web for \"example\""}));
  EXPECT_EQ(FileEntries().size(), 3u) << "no save yet";
  DeleteBar();  // the popup's end saves
  EXPECT_EQ(FileEntries(), (std::vector<std::string>{"http://one.example", "http://three.example"}));
}

TEST_F(HeaderTest, UpAndDownMoveThroughTheRowsAndOkOpensOne) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  for (const std::string path : {"/page/2", "/page/3"}) Commit(Url(path).c_str());
  bar_->SetActive(1);
  bar_->SetText("");
  TypeInto(u"127.0.0.1");
  ASSERT_EQ(Rows().size(), 3u);
  uiListView* list = bar_->InputPopup()->List();
  EXPECT_EQ(list->CurrentIndex(), -1);
  EXPECT_EQ(bar_->OnKeyDown(KC_DOWN), 0x40360101u);
  EXPECT_EQ(list->CurrentIndex(), 0) << "a list below: the first KC_DOWN takes row 0";
  bar_->OnKeyDown(KC_DOWN);
  EXPECT_EQ(list->CurrentIndex(), 1);
  bar_->OnKeyDown(KC_UP);
  bar_->OnKeyDown(KC_UP);
  EXPECT_EQ(list->CurrentIndex(), -1) << "KC_UP from row 0 gives the caret back";
  bar_->OnKeyDown(KC_DOWN);
  bar_->OnKeyDown(KC_DOWN);  // row 1: the older page
  bar_->OnCommandKey(KC_OK);
  EXPECT_EQ(Text(), Url("/page/2"));
  EXPECT_FALSE(bar_->IsInputPopupVisible());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == Url("/page/2"); }, 5000)) << UrlOf(Active());
  EXPECT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 2");
}

TEST_F(HeaderTest, GoWithNothingTypedPutsTheCurrentAddressBack) {
  ASSERT_TRUE(Load(Active(), Url("/page/4")));
  Pump(100);
  const size_t requests = server_->Lines(100).size();
  for (const char* typed : {"", "http://", "  http://  "}) {
    bar_->SetText(typed);
    fwEvent event = {EV_TITLEBAR_URL_PRESSED, 0, 0, 0};
    uiWindow::DispatchEvent(bar_, &event);
    Pump(30);
    EXPECT_EQ(Text(), Url("/page/4")) << '"' << typed << '"';
  }
  EXPECT_EQ(UrlOf(Active()), Url("/page/4"));
  EXPECT_EQ(server_->Lines(200).size(), requests) << "nothing more was loaded";
}

TEST_F(HeaderTest, CharactersAreInsertedAndOnlyEngineKeyCodesAreKeys) {
  bar_->SetText("");
  bar_->SetActive(1);
  // CJK, Hangul, a Devanagari letter (above the engine key codes) and a
  // character outside the basic plane.
  for (uint32_t ch : {0x4e2du, 0xd55cu, 0x0915u, 0x1f600u, uint32_t('a')}) bar_->OnChar(ch);
  EXPECT_EQ(Text(), "\xe4\xb8\xad\xed\x95\x9c\xe0\xa4\x95\xf0\x9f\x98\x80" "a");
  // Engine key codes insert nothing.
  for (uint32_t ch : {2048u, KC_UP, KC_DOWN, 2100u, KC_OK}) bar_->OnChar(ch);
  EXPECT_EQ(bar_->CharacterCount(), 5);
  // Held Backspace: once per 101 ms; releasing the key resets the throttle.
  bar_->OnChar(KC_BACKSPACE);
  bar_->OnChar(KC_BACKSPACE);
  EXPECT_EQ(bar_->CharacterCount(), 4) << "the second press came within 101 ms";
  bar_->OnKeyUp(KC_BACKSPACE);
  bar_->OnChar(KC_BACKSPACE);
  EXPECT_EQ(bar_->CharacterCount(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  bar_->OnChar(KC_BACKSPACE);
  EXPECT_EQ(bar_->CharacterCount(), 2);
  // A key that is no caret or delete key only resets the throttle.
  EXPECT_EQ(bar_->OnKeyDown('q'), 0x40360101u);
  EXPECT_EQ(bar_->LastRepeatTime(), 0u);
}

TEST_F(HeaderTest, AFieldThatIsNotEditableIsGreyAndIgnoresInput) {
  bar_->SetText("fixed");
  bar_->SetEditable(0);
  EXPECT_EQ(bar_->TextColour(), 0xc8c8c8u);
  EXPECT_EQ(bar_->OnAction(13), 0x80360100u);
  EXPECT_FALSE(bar_->IsEditing());
  bar_->OnChar('x');
  EXPECT_EQ(Text(), "fixed");
  engine_->host().Tap(100, 30);
  EXPECT_TRUE(requests_.empty());
  EXPECT_FALSE(bar_->IsEditing());
  bar_->SetEditable(1);
  EXPECT_EQ(bar_->TextColour(), 0x191919u);
}

TEST_F(HeaderTest, AStartedEditAsksForTheKeyboardOrEditsInPlace) {
  bar_->SetText("http://a.example");
  Frame()->SetPointerModeFlag(0);
  EXPECT_EQ(bar_->OnAction(13), 0x40360101u);
  ASSERT_EQ(requests_.size(), 1u);
  const uiKeyboardRequest& r = requests_[0];
  EXPECT_EQ(r.reserved, 0u);
  EXPECT_EQ(r.edit, bar_);
  EXPECT_EQ(r.inputMode, 1u) << "an address field asks for the address keyboard";
  EXPECT_EQ(r.listener, Frame()->Panel()) << "a field in a panel: the panel's parent";
  EXPECT_EQ(r.text, nullptr);
  EXPECT_EQ(r.style, 0u);
  EXPECT_EQ(r.maxLength, 2048u);
  EXPECT_EQ(Frame()->LastKeyboard().edit, bar_) << "the frame took the request";
  EXPECT_EQ(bar_->SelectionStart(), 0);
  EXPECT_EQ(bar_->SelectionEnd(), bar_->CharacterCount()) << "the whole address is selected";
  // A typed character replaces the selection.
  bar_->OnChar('x');
  EXPECT_EQ(Text(), "x");
  bar_->SetActive(0);

  // With the pointer-mode flag the field edits in place.
  Frame()->SetPointerModeFlag(1);
  bar_->SetText("http://b.example");
  bar_->OnAction(13);
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(bar_->IsEditing());
  // Enter commits and leaves the edit.
  bar_->OnKeyDown(13);
  EXPECT_FALSE(bar_->IsEditing());
  Frame()->SetPointerModeFlag(0);
}

TEST_F(HeaderTest, TheLoupeShowsFourCharactersAroundTheFingerWhileTheKeyboardIsOpen) {
  bar_->SetText("abcdef");
  bar_->SetActive(1);
  bar_->OnPointerDown(5, 30);
  EXPECT_FALSE(bar_->Loupe()->IsVisible()) << "no keyboard: no loupe";
  bar_->OnPointerUp(5, 30);
  // A visible window handed to the frame as its input keyboard.
  auto* keyboard = new uiWindow();
  const fwRect rect(0, 400, 480, 800);
  ASSERT_EQ(keyboard->Create(Frame(), &rect, UIWS_VISIBLE), 1);
  Frame()->SetInputKeyboard(keyboard, 1);
  bar_->OnPointerDown(4, 30);  // over the first character
  ASSERT_TRUE(bar_->Loupe()->IsVisible());
  EXPECT_EQ(std::u16string(bar_->LoupeText()), u"  ab");
  // Above the screen's top the bubble is moved part of the way down.
  fwRect loupe, row;
  bar_->Loupe()->Native()->GetRect(1, &loupe);
  uiAppContext::LayoutManager()->GetRect(uiHeaderBar::kLoupeLayout, &row);
  const int32_t top = 30 - 20 - row.Height();
  ASSERT_LT(top, 0);
  EXPECT_EQ(loupe.top, (row.Height() / 2) * top / (row.Height() + 20));
  EXPECT_EQ(loupe.Height(), row.Height());
  bar_->OnPointerUp(4, 30);
  EXPECT_FALSE(bar_->Loupe()->IsVisible());
  bar_->SetFlags(bar_->Flags() | UIEDIT_PASSWORD);
  bar_->OnPointerDown(4, 30);
  EXPECT_EQ(std::u16string(bar_->LoupeText()), u"  **");
  bar_->OnPointerUp(4, 30);
  Frame()->DestroyInputKeyboard();
}

// The centre of a key of the keyboard's current page on the screen, or
// {-1, -1} when the page has no such key.
fwPoint KeyCentre(uiKeyboardPanel* keyboard, char16_t code) {
  const uiKeyPage& page = keyboard->CurrentPage();
  for (int32_t i = 0; i < page.UsedKeys(); ++i) {
    if (page.Code(i) != code) continue;
    const fwRect r = page.KeyRect(i);
    fwPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    keyboard->ClientToScreenPoint(&p);
    return p;
  }
  return fwPoint(-1, -1);
}

TEST_F(HeaderTest, ATypedAddressLoadsItsPageEndToEnd) {
  Frame()->SetPointerModeFlag(0);
  auto& host = engine_->host();
  // A tap on the field asks the frame for the keyboard.
  host.Tap(100, 30);
  ASSERT_EQ(requests_.size(), 1u) << "the tap asked for the keyboard";
  auto* keyboard = static_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(keyboard->IsVisible());
  ASSERT_TRUE(bar_->IsEditing()) << "the address keyboard edits the field itself";
  // Typed key by key with the host's pointer, changing pages as a user does.
  const std::string address = "127.0.0.1:" + std::to_string(server_->port()) + "/page/7";
  for (char c : address) {
    fwPoint at = KeyCentre(keyboard, char16_t(c));
    for (int tries = 0; tries < 4 && at.x < 0; ++tries) {
      host.Tap(KeyCentre(keyboard, KBK_SYMBOLS).x, KeyCentre(keyboard, KBK_SYMBOLS).y);
      at = KeyCentre(keyboard, char16_t(c));
    }
    ASSERT_GE(at.x, 0) << "no key for " << c;
    host.Tap(at.x, at.y);
  }
  EXPECT_EQ(Text(), address);
  EXPECT_TRUE(bar_->IsInputPopupVisible()) << "the search row at least";
  const fwPoint enter = KeyCentre(keyboard, KBK_ENTER);
  ASSERT_GE(enter.x, 0);
  host.Tap(enter.x, enter.y);
  const std::string url = "http://" + address;
  ASSERT_TRUE(host.PumpUntil([&] { return UrlOf(Active()) == url; }, 5000)) << UrlOf(Active());
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 7");
  EXPECT_EQ(Text(), url);
  EXPECT_EQ(Frame()->InputKeyboard(), nullptr) << "the keyboard closed";
  EXPECT_FALSE(bar_->IsEditing());
  EXPECT_EQ(FileEntries(), std::vector<std::string>{url}) << "remembered in \"History\"";
}

TEST_F(HeaderTest, HostKeysTypeIntoTheFieldAndEnterLoads) {
  // The pointer-mode flag: the field edits in place, keys come from the host.
  Frame()->SetPointerModeFlag(1);
  auto& host = engine_->host();
  host.Tap(100, 30);
  ASSERT_TRUE(requests_.empty());
  ASSERT_TRUE(bar_->IsEditing());
  const std::string address = "127.0.0.1:" + std::to_string(server_->port()) + "/page/8";
  host.Type(std::u16string(address.begin(), address.end()));
  EXPECT_EQ(Text(), address);
  host.Key(VK_RETURN);
  const std::string url = "http://" + address;
  ASSERT_TRUE(host.PumpUntil([&] { return UrlOf(Active()) == url; }, 5000)) << UrlOf(Active());
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 8");
  EXPECT_FALSE(bar_->IsEditing());
  Frame()->SetPointerModeFlag(0);
}

TEST_F(HeaderTest, APlainFieldsListOpensAboveAndKeepsTenEntries) {
  // A plain field with its "Normal" suggestions, above the address field's
  // row.
  auto* field = new uiHeaderBar();
  const fwRect rect(0, 300, 480, 360);
  ASSERT_EQ(field->Create(Frame()->Panel(), &rect, 1, UIHB_KIND_PLAIN, 0), 1);
  uiUrlInputPopup* popup = field->InputPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_STREQ(popup->ListName(), "Normal");
  EXPECT_EQ(popup->ListStyle(), 1u);
  for (int i = 1; i <= 11; ++i) {
    field->SetText(("word" + std::to_string(i)).c_str());
    field->CommitInput();
  }
  EXPECT_TRUE(DataFile().empty() || FileEntries().empty()) << "\"Normal\" waits for the next save";
  field->SetActive(1);
  field->SetText("");
  for (char16_t c : std::u16string(u"word1")) field->OnChar(c);
  // word1 itself was dropped as the oldest; word10 and word11 match.
  uiListView* list = popup->List();
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_STREQ(list->GetItem(0)->Text(), "word10");
  EXPECT_STREQ(list->GetItem(1)->Text(), "word11") << "the newest next to the field";
  fwRect shown;
  popup->Native()->GetRect(1, &shown);
  EXPECT_EQ(shown.bottom, 361) << "hanging above the anchor under the field";
  EXPECT_LT(shown.top, 300);
  // Above the field: the first KC_UP takes the bottom row, KC_DOWN from it
  // gives the caret back.
  field->OnKeyDown(KC_UP);
  EXPECT_EQ(list->CurrentIndex(), 1);
  field->OnKeyDown(KC_UP);
  EXPECT_EQ(list->CurrentIndex(), 0);
  field->OnKeyDown(KC_DOWN);
  field->OnKeyDown(KC_DOWN);
  EXPECT_EQ(list->CurrentIndex(), -1);
  // The popup's end writes the list.
  delete field;
  std::vector<std::string> entries = FileEntries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.front(), "word2");
  EXPECT_EQ(entries.back(), "word11");
}

TEST_F(HeaderTest, LandscapeShowsOneRow) {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  ASSERT_NE(layout, nullptr);
  layout->ChooseNearestOrientation(800, 480);
  bar_->InputPopup()->LayoutList();
  EXPECT_EQ(bar_->InputPopup()->MaxRows(), 1);
  layout->ChooseNearestOrientation(480, 800);
  bar_->InputPopup()->LayoutList();
  EXPECT_EQ(bar_->InputPopup()->MaxRows(), 5);
}

TEST_F(HeaderTest, LongTextsAreCutAtWholeCharacters) {
  // 1100 two-byte characters: 2200 bytes, more than the 2048 a commit reads.
  std::string typed;
  for (int i = 0; i < 1100; ++i) typed += "\xc3\xa9";
  Commit(typed.c_str());
  std::vector<std::string> entries = FileEntries();
  ASSERT_EQ(entries.size(), 1u);
  const std::string& kept = entries[0];
  EXPECT_EQ(kept.rfind("http://", 0), 0u);
  EXPECT_LE(kept.size(), 2048u);
  EXPECT_EQ((kept.size() - 7) % 2, 0u) << "no character was split";
  EXPECT_GE(kept.size(), 2046u);
  // The search row of such a text carries it whole.
  bar_->SetActive(1);
  bar_->SetText(typed.c_str());
  uiListView* list = bar_->InputPopup()->List();
  ASSERT_GE(list->GetItemCount(), 1);
  const std::string row = list->GetItem(list->GetItemCount() - 1)->Text();
  EXPECT_EQ(row.rfind(kPhrase, 0), 0u);
  EXPECT_GT(row.size(), 2048u);
}

TEST_F(HeaderTest, ATappedSuggestionLoadsItsPage) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  for (const std::string path : {"/page/5", "/page/6"}) Commit(Url(path).c_str());
  Frame()->SetPointerModeFlag(0);
  auto& host = engine_->host();
  host.Tap(100, 30);
  ASSERT_TRUE(bar_->IsEditing());
  host.Type(u"page/");
  ASSERT_TRUE(bar_->IsInputPopupVisible());
  ASSERT_EQ(Rows(), (std::vector<std::string>{Url("/page/6"), Url("/page/5"), "Search in web for \"page/\""}));
  // The second row, on the screen under the field.
  fwRect row = bar_->InputPopup()->List()->GetItem(1)->Rect();
  fwPoint at((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  bar_->InputPopup()->List()->ClientToScreenPoint(&at);
  host.Tap(at.x, at.y);
  ASSERT_TRUE(host.PumpUntil([&] { return UrlOf(Active()) == Url("/page/5"); }, 5000)) << UrlOf(Active());
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 5");
  EXPECT_EQ(Text(), Url("/page/5"));
  EXPECT_FALSE(bar_->IsInputPopupVisible());
  // The chosen address is the newest now.
  EXPECT_EQ(FileEntries().back(), Url("/page/5"));
}

}  // namespace

namespace {

// ------------------------------------------------------------ the popup on the screen

// How many pixels of a screen rectangle are within the screen's 16-bit
// rounding of a colour word (red in the low byte).
int CountNear(engine::Engine& e, const fwRect& r, uint32_t colourWord) {
  const uint32_t rgb = ((colourWord & 0xffu) << 16) | (colourWord & 0xff00u) | ((colourWord >> 16) & 0xffu);
  int count = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t p = e.host().Pixel(x, y) & 0xffffffu;
      bool near = true;
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff);
        near = near && d <= 8 && d >= -8;
      }
      if (near) ++count;
    }
  return count;
}

// The suggestion popup is made one pixel high under the field and grows
// when rows arrive: its list (with a buffer of its own) draws every row's
// text on the screen, in the rows' text colour.
TEST_F(HeaderTest, SuggestionRowsShowTheirTextOnTheScreen) {
  for (const char* url : {"http://alpha.example/", "http://gamma.example/x"}) Commit(url);
  bar_->SetText("");
  bar_->SetActive(1);
  TypeInto(u"ex");
  ASSERT_TRUE(bar_->IsInputPopupVisible());
  Pump(200);
  uiListView* list = bar_->InputPopup()->List();
  ASSERT_EQ(list->GetItemCount(), 3);
  for (int32_t i = 0; i < list->GetItemCount(); ++i) {
    auto* row = dynamic_cast<uiLabelItem*>(list->GetItem(i));
    ASSERT_NE(row, nullptr);
    const fwRect text = row->TextRect();
    ASSERT_FALSE(text.IsRectEmpty()) << "row " << i << " was drawn";
    fwPoint at(text.left, text.top);
    list->ClientToScreenPoint(&at);
    const fwRect onScreen(at.x, at.y, at.x + text.Width(), at.y + text.Height());
    EXPECT_GT(CountNear(*engine_, onScreen, row->TextColour()), 40) << "row " << i << ": " << row->Text();
    // Left of the text nothing of that colour.
    const fwRect margin(0, onScreen.top, 8, onScreen.bottom);
    EXPECT_EQ(CountNear(*engine_, margin, row->TextColour()), 0) << "row " << i;
  }
}

}  // namespace

namespace {

// The main menu of the real application over the page: a tap outside it
// reaches the menu through the modal background and the menu sends the main
// frame command 0.
TEST_F(ViewTest, ATapOutsideTheMainMenuReachesItThroughTheModalBackground) {
  ASSERT_NE(Frame(), nullptr);
  auto* menu = new uiMenuPopup();
  fwRect r;
  uiAppContext::LayoutManager()->GetRect(uiMenuPopup::kLayoutMenu, &r);
  ASSERT_EQ(menu->Create(Frame(), &r, uiMenuPopup::kCreateFlags), 1);
  menu->Show(1, 1, 0);
  Pump(100);
  uiWindowManager* manager = uiAppContext::WindowManager();
  ASSERT_NE(manager, nullptr);
  uiWindow* background = manager->ModalBackground();
  EXPECT_NE(background, nullptr) << "the application makes a modal background";
  fwRect shown;
  menu->Native()->GetRect(2, &shown);
  ASSERT_GT(shown.top, 40);
  engine_->host().Tap(240, 20);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return probe_->Last(EV_COMMAND) != nullptr; }, 3000));
  EXPECT_EQ(probe_->Last(EV_COMMAND)->param1, 0u);
  delete menu;
}

}  // namespace

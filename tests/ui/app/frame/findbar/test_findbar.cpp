// The find bar on the started library: a page served on 127.0.0.1 by the
// tests' page server, shown by the real browser view and the stand-in core,
// searched through the find dialog (its keyword field, buttons and the two
// option toggles).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/view/uiFindBar.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/screens/uiFindDialog.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

using viewtest::ViewTest;

class FindBarTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    pages_ = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/ui/app/frame/findbar/find_server.py"));
    ASSERT_NE(pages_->port(), 0) << "the page server did not start";
    view_ = Active();
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(Load(view_, pages_->Url("/fruit")));
  }
  void TearDown() override {
    if (bar_) {
      delete bar_;
      bar_ = nullptr;
    }
    uiDeferredRelease::Drain();
    pages_.reset();
    ViewTest::TearDown();
  }

  uiFindDialog* Open() {
    bar_ = new uiFindDialog();
    // At the bottom, clear of the page's first lines.
    const fwRect rect(0, 659, 480, 800);
    EXPECT_EQ(bar_->Create(Frame(), &rect), 1);
    bar_->Show(1, 1, 1);
    Pump();
    return bar_;
  }
  void Search(const char* keyword) {
    bar_->KeywordField()->SetText(keyword);
  }
  int32_t Marks() {
    void* out = nullptr;
    IEngineView* core = view_->Controller()->CoreView();
    if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_FINDER, &out)) || !out) return -1;
    auto* finder = static_cast<IEngineFinder*>(out);
    int32_t count = -1;
    finder->GetMarkCount(&count);
    finder->Release();
    return count;
  }
  int32_t ScrollY() {
    int32_t x = 0, y = 0;
    view_->Controller()->GetScrollPosition(&x, &y, 1);
    return y;
  }
  static void Toggle(uiStaticText* item) { item->OnTap(1, 1); }
  // Presses the box's one button; its answer is posted and arrives with the
  // next pumps.
  void Answer() {
    uiMessageBox* box = bar_->CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->Button1(), nullptr);
    box->Button1()->Click();
    Pump(60);
  }
  std::string Field() {
    char text[300] = {};
    bar_->KeywordField()->GetText(text, sizeof text);
    return text;
  }
  // Yellow pixels of the view's area on the screen.
  int YellowPixels() {
    engine_->host().Paint();
    fwRect r;
    view_->GetClientRect(&r);
    view_->ClientToScreen(&r);
    int n = 0;
    for (int y = r.top; y < r.bottom; y += 2) {
      for (int x = r.left; x < r.right; x += 2) {
        const uint32_t p = engine_->host().Pixel(x, y) & 0xffffffu;
        const int red = int(p >> 16 & 0xff), green = int(p >> 8 & 0xff), blue = int(p & 0xff);
        n += red > 0xe0 && green > 0xe0 && blue < 0x20;
      }
    }
    return n;
  }

  std::unique_ptr<peer::ScriptServer> pages_;
  uiBrowser* view_ = nullptr;
  uiFindDialog* bar_ = nullptr;
};

TEST_F(FindBarTest, AFoundKeywordIsMarkedAndItsLineScrolledIntoView) {
  Open();
  // The six controls, each on its layout rectangle.
  ASSERT_NE(bar_->KeywordField(), nullptr);
  ASSERT_NE(bar_->ButtonA(), nullptr);
  ASSERT_NE(bar_->ButtonB(), nullptr);
  ASSERT_NE(bar_->CloseButton(), nullptr);
  for (int c = 0; c < uiFindDialog::kControls; ++c) {
    EXPECT_EQ(bar_->ControlRect(c), ui_LayoutRect(uiFindDialog::kLayoutFirstControl + uint32_t(c))) << c;
  }
  EXPECT_EQ(bar_->ControlRect(uiFindDialog::kInput), fwRect(8, 8, 347, 64));
  EXPECT_EQ(bar_->ControlRect(uiFindDialog::kClose), fwRect(415, 75, 473, 134));
  // The keyword field: its skins, an editable form text in the dark colour.
  auto* field = dynamic_cast<uiHeaderBar*>(bar_->KeywordField());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->normalSkin[0], 418u);
  EXPECT_EQ(field->focusSkin[0], 606u);
  EXPECT_TRUE(field->IsEditable());
  EXPECT_EQ(field->TextColour(), uiHeaderBar::kTextColour);
  EXPECT_EQ(field->BarFlags() & UIHB_FORM_TEXT, UIHB_FORM_TEXT);
  Search("  kiwi ");
  EXPECT_EQ(bar_->Find(1), 1);
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  EXPECT_EQ(Marks(), 1);
  EXPECT_GT(ScrollY(), 0) << "the last line is far down the page";
  EXPECT_STREQ(bar_->LastSearch(), "kiwi") << "the trimmed keyword is remembered";
  // Forward and back through the three apples, round the page.
  ASSERT_NE(bar_->MatchCaseItem(), nullptr);
  Search("apple");
  EXPECT_EQ(bar_->Find(1), 1);
  EXPECT_EQ(bar_->Find(1), 1);
  EXPECT_EQ(bar_->Find(1), 1);
  EXPECT_EQ(bar_->Find(-1), 1);
  EXPECT_EQ(Marks(), 1) << "one match is marked at a time";
}

TEST_F(FindBarTest, NoMatchShowsText355AndOpensTheFieldAgain) {
  Open();
  Search("durian");
  const uint32_t keyboards = Frame()->KeyboardCount();
  EXPECT_EQ(bar_->Find(1), 0);
  uiMessageBox* box = bar_->CurrentMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "No match.");
  EXPECT_EQ(box->Kind(), UI_MSGBOX_OK);
  EXPECT_EQ(box->AnswerEvent(), EV_NO_MATCH_POPUP_DONE);
  Answer();
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr) << "the box goes after its answer";
  EXPECT_EQ(uiDeferredRelease::Count(), 0u);
  // Without the input byte the field asks for the on-screen keyboard.
  EXPECT_EQ(Frame()->KeyboardCount(), keyboards + 1);
  EXPECT_EQ(Frame()->LastKeyboard().edit, bar_->KeywordField());
  EXPECT_EQ(Frame()->LastKeyboard().listener, bar_) << "the owner of a field in a panel is the panel's frame";
  EXPECT_EQ(Field(), "durian");
}

TEST_F(FindBarTest, AnEmptyKeywordShowsText357AndTheBoxGoesAfterItsOwnAnswer) {
  Open();
  for (const char* blank : {"", "   ", "\t \r\n"}) {
    Search(blank);
    EXPECT_EQ(bar_->Find(1), 0) << "a blank keyword counts as empty";
    ASSERT_NE(bar_->CurrentMessageBox(), nullptr);
    EXPECT_STREQ(bar_->CurrentMessageBox()->Text(), "Keyword is empty.");
    EXPECT_EQ(bar_->CurrentMessageBox()->AnswerEvent(), EV_ERROR_POPUP_DONE);
  }
  // A new complaint replaced the old box: one box at a time.
  EXPECT_EQ(Marks(), 0);
  // The answer is handled inside the box's own dispatch: the box is handed
  // to the deferred-release list and deleted when the dispatch ends.
  ui_RegisterMainFrame(Frame());
  Frame()->SetPointerModeFlag(1);
  ASSERT_EQ(ui_MainFrame::InputByte(), 1);
  Search("keep me");
  Answer();
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  EXPECT_EQ(uiDeferredRelease::Count(), 0u) << "released once the event was processed";
  EXPECT_EQ(Field(), "keep me") << "the field keeps its text";
  EXPECT_TRUE(bar_->KeywordField()->IsEditing()) << "with the input byte the field edits in place";
  EXPECT_EQ(bar_->Panel()->ActiveControl(), bar_->KeywordField());
  Frame()->SetPointerModeFlag(0);
}

TEST_F(FindBarTest, TheAnsweringBoxOutlivesItsOwnDispatch) {
  Open();
  Search(" ");
  EXPECT_EQ(bar_->Find(1), 0);
  uiMessageBox* box = bar_->CurrentMessageBox();
  ASSERT_NE(box, nullptr);
  // The answer as the box's routing hands it to its listener: inside a
  // dispatch on the box, which goes on using the box after the bar.
  uiDeferredRelease::EnterDispatch();
  EXPECT_EQ(bar_->OnEvent(uiEvent(EV_POPUP_ANSWER, box, EV_ERROR_POPUP_DONE, UI_ANSWER_FIRST)), 0x40360101u);
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  EXPECT_EQ(uiDeferredRelease::Count(), 1u) << "handed to the deferred-release list, not deleted";
  EXPECT_EQ(box->State(), UISTATE_DESTROYED) << "the box is still there to be read";
  uiDeferredRelease::LeaveDispatch();
  EXPECT_EQ(uiDeferredRelease::Count(), 0u) << "deleted when the dispatch ends";
  delete bar_;
  bar_ = nullptr;
  // a box that ends by itself is released when it reports its end.
  {
    Open();
    Search("durian");
    EXPECT_EQ(bar_->Find(1), 0);
    uiMessageBox* box = bar_->CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    const uint32_t id = box->WindowId();
    // Another child's end is not the box's.
    EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_CHILD_DESTROYED, bar_, reinterpret_cast<uintptr_t>(bar_->KeywordField()), id)),
              0x40360100u);
    EXPECT_EQ(bar_->CurrentMessageBox(), box);
    EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_CHILD_DESTROYED, bar_->Panel(), reinterpret_cast<uintptr_t>(box), id)), 0x80360100u)
        << "only from the bar itself";
    box->Destroy();  // posts its end to the bar
    Pump(60);
    EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
    EXPECT_EQ(uiDeferredRelease::Count(), 0u);
  }
}

TEST_F(FindBarTest, HighlightAllCountsTheMatchesWithAndWithoutCase) {
  Open();
  const int before = YellowPixels();
  EXPECT_EQ(before, 0);
  Search("apple");
  Toggle(bar_->HighlightAllItem());  // searches at once
  EXPECT_TRUE(bar_->HighlightAll());
  EXPECT_FALSE(bar_->MatchCase());
  EXPECT_EQ(Marks(), 3) << "Apple, apple and APPLE";
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  Pump(60);
  EXPECT_GT(YellowPixels(), 0) << "the matches are drawn highlighted";
  Toggle(bar_->MatchCaseItem());  // only the option: the next search uses it
  EXPECT_EQ(Marks(), 3);
  EXPECT_TRUE(bar_->Restart());
  EXPECT_EQ(bar_->Find(1), 1);
  EXPECT_TRUE(bar_->MatchCase());
  EXPECT_EQ(Marks(), 1);
  const struct {
    const char* keyword;
    int matchCase;
    int32_t marks;
  } cases[] = {
      {"APPLE", 1, 1}, {"APPLE", 0, 3}, {"Caf\xc3\xa9", 1, 1}, {"caf\xc3\xa9", 0, 2},
      {"fruit page", 0, 60}, {"Fruit page", 1, 0},
  };
  for (const auto& c : cases) {
    Search(c.keyword);
    bar_->MatchCaseItem()->toggled = uint8_t(c.matchCase);
    EXPECT_EQ(bar_->Find(1), c.marks > 0 ? 1 : 0) << c.keyword;
    EXPECT_EQ(Marks(), c.marks) << c.keyword << " case " << c.matchCase;
    if (c.marks == 0) {
      ASSERT_NE(bar_->CurrentMessageBox(), nullptr);
      EXPECT_STREQ(bar_->CurrentMessageBox()->Text(), "No match.");
    }
  }
  // The bar's end clears the marks from the page.
  delete bar_;
  bar_ = nullptr;
  EXPECT_EQ(Marks(), 0);
  Pump(60);
  EXPECT_EQ(YellowPixels(), 0);
}

TEST_F(FindBarTest, MatchCaseOnlyRestartsTheSearchAndTheButtonsSearchBothWays) {
  Open();
  Search("APPLE");
  Toggle(bar_->MatchCaseItem());
  EXPECT_EQ(Marks(), 0) << "no search for the option alone";
  EXPECT_TRUE(bar_->Restart());
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  Toggle(bar_->HighlightAllItem());
  EXPECT_EQ(Marks(), 1) << "case-sensitive: only APPLE";
  EXPECT_FALSE(bar_->Restart()) << "the search started from the top";
  Toggle(bar_->HighlightAllItem());  // off again: a plain search from the top
  EXPECT_EQ(Marks(), 1);
  EXPECT_FALSE(bar_->HighlightAll());
  // Button B searches forward, button A back, each one match at a time.
  Toggle(bar_->MatchCaseItem());
  Search("apple");
  bar_->ButtonB()->Click();
  const int32_t first = ScrollY();
  EXPECT_EQ(Marks(), 1);
  bar_->ButtonB()->Click();
  bar_->ButtonA()->Click();
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(ScrollY(), first);
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr);
  Search("nothing here");
  Toggle(bar_->MatchCaseItem());
  EXPECT_EQ(bar_->CurrentMessageBox(), nullptr) << "still no search for match case alone";
  bar_->ButtonB()->Click();
  ASSERT_NE(bar_->CurrentMessageBox(), nullptr);
  EXPECT_STREQ(bar_->CurrentMessageBox()->Text(), "No match.");
}

TEST_F(FindBarTest, TheLastPageSearchIsReadAtCreateAndWrittenAtDestroy) {
  SetText(KEY_LAST_PAGE_SEARCH, "banana");
  Open();
  EXPECT_STREQ(bar_->LastSearch(), "banana");
  EXPECT_EQ(Field(), "banana");
  Search("split");
  EXPECT_EQ(bar_->Find(1), 1);
  bar_->Destroy();
  char stored[300] = {};
  uint32_t size = sizeof stored;
  ASSERT_EQ(uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, KEY_LAST_PAGE_SEARCH, stored, &size, 0), 1);
  EXPECT_STREQ(stored, "split");
  delete bar_;
  bar_ = nullptr;
  // a long stored search is cut at a whole character.
  {
    // 253 ASCII bytes and then three-byte characters: the cut at 255 bytes
    // would fall inside the first of them.
    std::string longText(253, 'a');
    for (int i = 0; i < 20; ++i) longText += "\xe4\xb8\xad";
    SetText(KEY_LAST_PAGE_SEARCH, longText.c_str());
    Open();
    EXPECT_EQ(std::string(bar_->LastSearch()), std::string(253, 'a')) << "the split character is left out whole";
    // A cut that falls on a character boundary keeps 255 bytes.
    EXPECT_EQ(uiFindBar::CopyWhole(nullptr, 0, "x"), 0u);
    char buffer[uiFindBar::kSearchSize];
    const std::string boundary = std::string(252, 'b') + "\xe4\xb8\xad" + "tail";
    EXPECT_EQ(uiFindBar::CopyWhole(buffer, sizeof buffer, boundary.c_str()), 255u);
    EXPECT_EQ(std::string(buffer), boundary.substr(0, 255));
    const std::string four = std::string(254, 'c') + "\xf0\x9f\x98\x80";
    EXPECT_EQ(uiFindBar::CopyWhole(buffer, sizeof buffer, four.c_str()), 254u);
  }
}

TEST_F(FindBarTest, AnActivationMovesTheFocusOfTheActiveControlWithTheInputByte) {
  Open();
  ui_RegisterMainFrame(Frame());
  uiPanel* panel = bar_->Panel();
  panel->SetActiveControl(bar_->KeywordField());
  Frame()->SetPointerModeFlag(1);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_APP_ACTIVATE, panel, 1, 0)), 0x40360100u);
  EXPECT_EQ(bar_->KeywordField()->HasFocus(), 1);
  Frame()->SetPointerModeFlag(0);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_APP_ACTIVATE, panel, 0, 0)), 0x40360100u);
  EXPECT_EQ(bar_->KeywordField()->HasFocus(), 0);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_APP_ACTIVATE, bar_, 0, 0)), 0x80360100u) << "only from the panel";
  // A focus notice of the panel is taken; the same from elsewhere is not.
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_FOCUSED, panel, 0, 0)), 0x40360101u);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_FOCUSED, bar_, 0, 0)), 0x80360100u);
}

TEST_F(FindBarTest, DeleteClosesTheBarOnlyWhileTheFieldIsNotEditing) {
  Open();
  fwEvent key = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  bar_->KeywordField()->SetActive(1);
  ASSERT_TRUE(bar_->KeywordField()->IsEditing());
  EXPECT_EQ(bar_->OnEvent(uiEvent(EV_KEY_DOWN, bar_->Panel(), KC_DELETE, 0)), 0x40360100u);
  EXPECT_NE(bar_->State(), UISTATE_DESTROYED);
  bar_->KeywordField()->SetActive(0);
  EXPECT_EQ(bar_->OnEvent(uiEvent(EV_KEY_DOWN, bar_->Panel(), KC_DELETE, 0)), 0x40360101u);
  EXPECT_EQ(bar_->State(), UISTATE_DESTROYED);
  // Events from other windows are not the bar's.
  EXPECT_EQ(bar_->OnEvent(uiEvent(EV_KEY_DOWN, bar_, KC_DELETE, 0)), 0x80360100u);
  (void)key;
  delete bar_;
  bar_ = nullptr;
  // text from the keyboard is searched and an empty one complains.
  {
    Open();
    // The keyboard panel stands in as a plain window the frame owns.
    auto* keyboard = new uiWindow();
    const fwRect rect(0, 500, 480, 800);
    ASSERT_EQ(keyboard->Create(nullptr, &rect, 0), 1);
    keyboard->AddListener(bar_);
    Frame()->SetInputKeyboard(keyboard, 0);
    const char* text = "banana";
    EXPECT_EQ(bar_->OnEvent(uiEvent(EV_TEXT_INPUT_DONE, keyboard, 0, reinterpret_cast<uintptr_t>(text))), 0x40360100u);
    Pump();
    EXPECT_EQ(Frame()->InputKeyboard(), nullptr) << "the input is closed";
    EXPECT_EQ(Field(), "banana");
    EXPECT_EQ(Marks(), 1);
    // From a window that is not the keyboard: not the bar's.
    EXPECT_EQ(bar_->OnEvent(uiEvent(EV_TEXT_INPUT_DONE, bar_, 0, reinterpret_cast<uintptr_t>(text))), 0x80360100u);
    auto* second = new uiWindow();
    ASSERT_EQ(second->Create(nullptr, &rect, 0), 1);
    Frame()->SetInputKeyboard(second, 0);
    EXPECT_EQ(bar_->OnEvent(uiEvent(EV_TEXT_INPUT_DONE, second, 0, reinterpret_cast<uintptr_t>("  "))), 0x40360100u);
    Pump();
    ASSERT_NE(bar_->CurrentMessageBox(), nullptr);
    EXPECT_STREQ(bar_->CurrentMessageBox()->Text(), "Keyword is empty.");
    EXPECT_EQ(Marks(), 0) << "the find state is cleared";
  }
}

}  // namespace

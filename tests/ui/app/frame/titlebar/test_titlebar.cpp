// The title bar and its window tabs on a started library with the real main
// frame, browser views on the stand-in core and the browser view tests'
// page server on 127.0.0.1: the title and URL after a load, "Untitled",
// "Scrap" and "Last Viewed Pages", reload against stop, the stored texts cut
// at whole characters, the favorites bar's shortcuts by orientation, the
// URL-input mode and its cover, the tabs of landscape, and pictures of the
// bar in both orientations (kept under tests/data/titlebar; written anew
// after a reviewed change of the look with CORVANE_UPDATE_TITLEBAR_PICTURES=1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextView.h"

namespace titlebartest {
namespace {

using viewtest::ViewTest;

fwRect LayoutRect(uint32_t id) {
  fwRect r;
  uiAppContext::LayoutManager()->GetRect(id, &r);
  return r;
}

bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

class TitleBarTest : public ViewTest {
 protected:
  // The UI image pack in this program's folder, where the library reads it
  // (the device layout puts it only in the browser's own folders).
  TitleBarTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GT(uiAppContext::ImageSize(110).width, 0) << "the image pack is read";
  }
  void TearDown() override {
    DeleteBar();
    ViewTest::TearDown();
  }

  uiTitleBar* MakeBar() {
    DeleteBar();
    const fwRect r = LayoutRect(1);
    bar_ = new uiTitleBar();
    EXPECT_EQ(bar_->Create(Frame()->Panel(), &r), 1);
    EXPECT_EQ(Frame()->Panel()->AddControl(bar_, 1), 1);
    bar_->Show(1, 0, 0);
    Pump(20);
    return bar_;
  }
  void DeleteBar() {
    if (!bar_) return;
    if (Frame()) {
      Frame()->DestroyInputKeyboard();
      Frame()->Panel()->RemoveControl(bar_, 0);
    }
    bar_->Destroy();
    delete bar_;
    bar_ = nullptr;
  }
  std::string FieldText() {
    char buffer[4096] = {};
    bar_->UrlField()->GetText(buffer, sizeof buffer);
    return buffer;
  }
  // Starts a load that does not end by itself (the server holds the page).
  void StartSlowLoad() {
    uiBrowser::ControlTable()->Navigate(Active()->Handle(), Url("/slow").c_str());
    ASSERT_TRUE(engine_->host().PumpUntil(
        [&] { return Active()->Controller() && Active()->Controller()->MainFrameLoading() != 0; }, 5000));
  }
  // The EV_COMMAND the bar posted to the frame last (its command id), or 0.
  uint32_t LastCommand() {
    Pump(50);
    const viewtest::EventProbe::Seen* seen = probe_->Last(EV_COMMAND);
    return seen ? uint32_t(seen->param1) : 0;
  }
  int32_t MakeFavoriteBar(int bookmarks) {
    int32_t folder = -1;
    const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
      char title[257] = {};
      ui_PageStorage_GetTitle(index, sizeof title, title);
      if (ui_PageStorage_GetItemType(index) == PAGEITEM_TYPE_BOX && std::string(title) == "FavoriteBar") folder = index;
    }
    if (folder < 0) folder = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "FavoriteBar");
    EXPECT_GT(folder, 0);
    for (int i = 0; i < bookmarks; ++i) {
      const std::string title = "Shortcut " + std::to_string(i + 1);
      EXPECT_GT(ui_PageStorage_AddBookmark(folder, title.c_str(), Url("/page/" + std::to_string(i + 1)).c_str()), 0);
    }
    return folder;
  }
  int VisibleShortcuts() {
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      uiButton* b = bar_->ShortcutButton(i);
      n += b && b->IsVisible();
    }
    return n;
  }

  uiTitleBar* bar_ = nullptr;
};

class LandscapeTest : public TitleBarTest {
 protected:
  void SetUp() override {
    screenWidth_ = 800;
    screenHeight_ = 480;
    TitleBarTest::SetUp();
  }
};

// ---- tab widths

TEST(TabWidths, FillTheTabAreaWithTheOverlaps) {
  struct Case {
    int32_t count, width, overlap, metric11, metric12, active, other;
  };
  const Case cases[] = {
      {1, 600, 10, 300, 200, 600, 600},
      {2, 600, 10, 300, 200, 300, 310},
      {3, 600, 10, 300, 200, 200, 210},
      {4, 600, 10, 300, 200, 270, 120},
      {3, 741, 10, 375, 240, 241, 260},
  };
  for (const Case& c : cases) {
    int32_t a = 0, b = 0;
    uiTitleBar::TabWidths(c.count, c.width, c.overlap, c.metric11, c.metric12, &a, &b);
    EXPECT_EQ(a, c.active) << c.count << " tabs";
    EXPECT_EQ(b, c.other) << c.count << " tabs";
    // The first tab, then each further tab overlapping its neighbour.
    const int32_t covered = a + (c.count - 1) * b - (c.count - 1) * c.overlap;
    EXPECT_EQ(covered, c.width) << c.count << " tabs";
  }
}

// ---- title and URL

TEST_F(TitleBarTest, ShowsThePageTitleAndUrlAfterALoad) {
  MakeBar();
  const std::string url = Url("/page/1");
  ASSERT_TRUE(LoadHost(url));
  bar_->UpdateFromActiveView();
  EXPECT_STREQ(bar_->Title(), "Page 1");
  EXPECT_STREQ(bar_->TitleView()->Text(), "Page 1");
  EXPECT_EQ(FieldText(), url);
}

TEST_F(TitleBarTest, APageWithoutTitleIsUntitled) {
  MakeBar();
  ASSERT_TRUE(LoadHost(Url("/untitled")));
  bar_->UpdateFromActiveView();
  EXPECT_STREQ(bar_->Title(), "Untitled");
  bar_->SetTitle("   ", 0);
  EXPECT_STREQ(bar_->Title(), "") << "an explicit blank text is trimmed, not replaced";
  bar_->SetTitle(nullptr, 0);
  EXPECT_STREQ(bar_->Title(), "Untitled") << "the view has no title";
}

TEST_F(TitleBarTest, ASavedScrapPageIsScrap) {
  const std::string file = root_.Path("scrap/scrapimg/1.html");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "<html><body><p>SCRAP</p></body></html>";
  MakeBar();
  ASSERT_TRUE(LoadHost("file:///scrap/scrapimg/1.html"));
  ASSERT_NE(UrlOf(Active()).find("file:///scrap/scrapimg"), std::string::npos) << UrlOf(Active());
  bar_->UpdateFromActiveView();
  EXPECT_STREQ(bar_->Title(), "Scrap");
}

TEST_F(TitleBarTest, WithoutAnActiveViewTheTitleIsLastViewedPages) {
  MakeBar();
  uiBrowser* only = Active();
  ASSERT_NE(only, nullptr);
  ASSERT_EQ(Frame()->CloseWindow(only, 0), 1);
  Pump(100);
  ASSERT_EQ(Active(), nullptr);
  bar_->UpdateFromActiveView();
  EXPECT_STREQ(bar_->Title(), "Last Viewed Pages");
  EXPECT_EQ(FieldText(), "");
  bar_->SetUrl("http://example.test/");
  EXPECT_STREQ(bar_->Url(), "") << "no browser window: the URL is not taken";
}

TEST_F(TitleBarTest, ALongTitleEndsInTwoDotsAndTheSameTitleRepaintsNothing) {
  MakeBar();
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "Word" + std::to_string(i) + " ";
  bar_->SetTitle(longTitle.c_str(), 0);
  const std::string shown = bar_->Title();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.substr(shown.size() - 2), "..");
  EXPECT_LT(shown.size(), longTitle.size());
  {
    uiPainter painter(bar_->TitleView());
    painter.SetFont(bar_->TitleView()->Font());
    fwSize size;
    painter.MeasureText(shown.c_str(), &size);
    fwRect client;
    bar_->TitleView()->GetClientRect(&client);
    EXPECT_LE(size.width, client.Width());
  }
  const uint32_t repaints = bar_->TitleRepaints();
  bar_->SetTitle(longTitle.c_str(), 0);
  EXPECT_EQ(bar_->TitleRepaints(), repaints) << "same title: no repaint";
  bar_->SetTitle("Other", 0);
  EXPECT_EQ(bar_->TitleRepaints(), repaints + 1);
}

TEST_F(TitleBarTest, TheStoredUrlIsCutAtAWholeCharacter) {
  MakeBar();
  // 2049 bytes: one ASCII letter and 1024 two-byte characters; the last
  // character crosses the 2048-byte limit.
  std::string url = "h";
  for (int i = 0; i < 1024; ++i) url += "\xC3\xA9";
  bar_->SetUrl(url.c_str());
  const std::string stored = bar_->Url();
  EXPECT_EQ(stored.size(), 2047u);
  EXPECT_TRUE(ValidUtf8(stored));
  // Three-byte characters: 683 of them are 2049 bytes.
  std::string wide;
  for (int i = 0; i < 683; ++i) wide += "\xE2\x82\xAC";
  bar_->SetUrl(wide.c_str());
  EXPECT_EQ(std::strlen(bar_->Url()), 2046u);
  EXPECT_TRUE(ValidUtf8(bar_->Url()));
}

TEST_F(TitleBarTest, TheStoredTitleIsCutAtAWholeCharacter) {
  MakeBar();
  // 100 zero-width spaces (three bytes each, no width): they fit the view,
  // but not the 256 bytes of the stored title.
  std::string title;
  for (int i = 0; i < 100; ++i) title += "\xE2\x80\x8B";
  bar_->SetTitle(title.c_str(), 0);
  const std::string stored = bar_->Title();
  if (stored.size() >= 2 && stored.substr(stored.size() - 2) == "..") GTEST_SKIP() << "the font gives them a width";
  EXPECT_EQ(stored.size(), 255u);
  EXPECT_TRUE(ValidUtf8(stored));
  EXPECT_STREQ(bar_->TitleView()->Text(), stored.c_str());
}

// ---- buttons and load state

TEST_F(TitleBarTest, ReloadWhileIdleAndStopWhileLoading) {
  MakeBar();
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  EXPECT_TRUE(bar_->IsIdle());
  bar_->Button(uiTitleBar::kReload)->Click();
  EXPECT_EQ(LastCommand(), CMD_RELOAD);
  const viewtest::EventProbe::Seen* seen = probe_->Last(EV_COMMAND);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->param2, reinterpret_cast<uintptr_t>(bar_)) << "the bar is the sender";

  StartSlowLoad();
  bar_->OnLoadStart();
  EXPECT_FALSE(bar_->IsIdle());
  bar_->Button(uiTitleBar::kReload)->Click();
  EXPECT_EQ(LastCommand(), CMD_STOP);
  // Digit 3 presses the same button.
  bar_->OnKeyDown('3');
  EXPECT_EQ(LastCommand(), CMD_STOP);
  bar_->OnKeyDown('1');
  EXPECT_EQ(LastCommand(), CMD_BACK);

  uiBrowser::ControlTable()->Stop(Active()->Handle());
  Active()->loadPercent = 40;
  bar_->OnLoadFinished();
  EXPECT_TRUE(bar_->IsIdle());
  EXPECT_EQ(Active()->loadPercent, 0) << "100 for one progress paint, then 0";
  bar_->Button(uiTitleBar::kReload)->Click();
  EXPECT_EQ(LastCommand(), CMD_RELOAD);
}

TEST_F(TitleBarTest, ProgressRecordsLeaveTheBarAlone) {
  MakeBar();
  Active()->loadPercent = 30;
  const uiLoadStatus status = {0, 4, 2, 1, 0, 0, 100};
  bar_->OnLoadProgress(&status);
  EXPECT_EQ(Active()->loadPercent, 30);
  EXPECT_TRUE(bar_->IsIdle());
  Active()->loadPercent = 0;
}

// While a load runs with the compact load display off, the reload/stop
// button shows the loading frames one after another over the animation
// area, progress records step the percent, and the end of the load (or
// the stop command) ends the animation.
TEST_F(TitleBarTest, ALoadAnimatesTheReloadButtonUntilItEnds) {
  MakeBar();
  engine_->host().Paint();
  uiButton* reload = bar_->Button(uiTitleBar::kReload);
  auto frame = [&] { return int32_t(reload->normalImage) - 22; };
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "finished");
    StartSlowLoad();
    bar_->OnLoadStart();
    // Three different frames in turn, each with the backdrop.
    std::vector<int32_t> seen;
    ASSERT_TRUE(engine_->host().PumpUntil(
        [&] {
          if (frame() >= 0 && frame() < 8 && (seen.empty() || seen.back() != frame())) seen.push_back(frame());
          return seen.size() >= 3;
        },
        10000))
        << "frames seen: " << seen.size();
    EXPECT_EQ(reload->decorationImage, 39u);
    EXPECT_EQ(seen[1], (seen[0] + 1) % 8);
    EXPECT_EQ(seen[2], (seen[1] + 1) % 8);
    EXPECT_EQ(reload->rect, bar_->ElementRect(uiTitleBar::kAnimationArea)) << "the button stands over the animation area";
    const int32_t before = Active()->loadPercent;
    // Every request started and finished: never older than what the view saw.
    const uiLoadStatus status = {0, 1, 1, 1, 0, 0, 100};
    bar_->OnLoadProgress(&status);
    EXPECT_EQ(Active()->loadPercent, before + 1) << "a progress record steps the percent";
    if (stop) {
      reload->Click();
      EXPECT_EQ(LastCommand(), CMD_STOP);
    }
    uiBrowser::ControlTable()->Stop(Active()->Handle());
    bar_->OnLoadFinished();
    EXPECT_EQ(reload->normalImage, 21u);
    // No frame follows: the animation's timer is gone.
    Pump(450);
    EXPECT_EQ(reload->normalImage, 21u);
    EXPECT_EQ(reload->decorationImage, 0u);
    bar_->OnLoadProgress(&status);
    EXPECT_EQ(Active()->loadPercent, 0) << "no stepping without the animation";
  }
}

// While a load runs with the compact load display on, the percent shows as
// a fill over the URL field's area: half of it at 50 %, the track's
// right-hand part untouched, whatever the field's own window paints.
TEST_F(TitleBarTest, TheLoadFillShowsOverTheUrlField) {
  MakeBar();
  SetInt(KEY_OPTIMIZATION_MODE, 1);
  StartSlowLoad();
  const fwRect area = bar_->ElementRect(uiTitleBar::kProgressArea);
  fwRect field;
  bar_->UrlField()->GetClientRect(&field);
  bar_->UrlField()->ClientToScreen(&field);
  fwRect shown = area;
  bar_->ClientToScreen(&shown);
  field.IntersectWith(shown);
  ASSERT_GT(field.Width(), 50) << "the progress lies in the URL field's area";
  // A row below the middle of the field, where the stretched fill shows its
  // own colour rather than its gloss.
  const int32_t y = field.bottom - field.Height() / 4;
  const uint32_t fillColour = ArtImageColour(198);
  // The left and right fifths of the field's width (beyond the end caps).
  const int32_t fifth = field.Width() / 5;
  const int32_t leftFrom = field.left + fifth / 2, leftTo = leftFrom + fifth;
  const int32_t rightFrom = field.right - fifth - fifth / 2, rightTo = rightFrom + fifth;
  struct Case {
    int32_t percent;
    bool leftFilled, rightFilled;
  };
  const Case cases[] = {{0, false, false}, {50, true, false}, {100, true, true}};
  for (const Case& c : cases) {
    Active()->loadPercent = c.percent;
    bar_->InvalidateRect(nullptr);
    Pump(30);
    engine_->host().Paint();
    const int left = CountRowNear(y, leftFrom, leftTo, fillColour);
    const int right = CountRowNear(y, rightFrom, rightTo, fillColour);
    // Most of a filled fifth shows the fill (the URL's letters may cross
    // the row); an empty one shows none of it.
    EXPECT_EQ(left > fifth * 2 / 3, c.leftFilled) << c.percent << " %: " << left << " of " << fifth;
    EXPECT_EQ(right > fifth * 2 / 3, c.rightFilled) << c.percent << " %: " << right << " of " << fifth;
    if (!c.leftFilled) {
      EXPECT_EQ(left, 0) << c.percent << " %";
    }
    if (!c.rightFilled) {
      EXPECT_EQ(right, 0) << c.percent << " %";
    }
  }
  // The end of a load paints 100 % once, at once, over the field too.
  Active()->loadPercent = 0;
  bar_->InvalidateRect(nullptr);
  Pump(30);
  engine_->host().Paint();
  ASSERT_EQ(CountRowNear(y, rightFrom, rightTo, fillColour), 0);
  Active()->loadPercent = 40;
  bar_->OnLoadFinished();
  EXPECT_EQ(Active()->loadPercent, 0);
  EXPECT_GT(CountRowNear(y, rightFrom, rightTo, fillColour), fifth * 2 / 3) << "the last paint shows the whole track";
  uiBrowser::ControlTable()->Stop(Active()->Handle());
  SetInt(KEY_OPTIMIZATION_MODE, 0);
}

// A long address is cut where the field's rounded right end begins: the
// end piece looks the same under a long address as under a short one, and
// the text reaches up to it.
TEST_F(TitleBarTest, ALongAddressStaysInsideItsField) {
  MakeBar();
  uiHeaderBar* field = bar_->UrlField();
  ASSERT_NE(field, nullptr);
  fwRect end = bar_->ElementRect(uiTitleBar::kFieldBackRight);
  bar_->ClientToScreen(&end);
  ASSERT_GT(end.Width(), 0);
  // The end piece and a strip of the same width just before it.
  auto shot = [&](int32_t from, int32_t to) {
    bar_->InvalidateRect(nullptr);
    Pump(30);
    engine_->host().Paint();
    std::vector<uint32_t> pixels;
    for (int32_t y = end.top; y < end.bottom; ++y) {
      for (int32_t x = from; x < to; ++x) pixels.push_back(engine_->host().Pixel(x, y));
    }
    return pixels;
  };
  field->SetText("http://a/");
  const auto shortEnd = shot(end.left, end.right);
  const auto shortBefore = shot(end.left - end.Width(), end.left);
  field->SetText(("http://" + std::string(300, 'w') + ".example/").c_str());
  EXPECT_EQ(shot(end.left, end.right), shortEnd) << "the address runs over the field's end";
  EXPECT_NE(shot(end.left - end.Width(), end.left), shortBefore) << "the address shows up to the field's end";
}

TEST_F(TitleBarTest, HistoryButtonsFollowTheView) {
  MakeBar();
  bar_->SetHistoryButtons(1, 0);
  EXPECT_EQ(bar_->Button(uiTitleBar::kBack)->normalImage, 644u);
  EXPECT_EQ(bar_->Button(uiTitleBar::kBack)->focusedImage, 643u);
  EXPECT_EQ(bar_->Button(uiTitleBar::kForward)->normalImage, 648u);
  bar_->SetHistoryButtons(0, 1);
  EXPECT_EQ(bar_->Button(uiTitleBar::kBack)->normalImage, 645u);
  EXPECT_EQ(bar_->Button(uiTitleBar::kForward)->normalImage, 647u);
  EXPECT_EQ(bar_->Button(uiTitleBar::kForward)->focusedImage, 646u);
}

TEST_F(TitleBarTest, TheFeedButtonShowsForAPageWithFeeds) {
  MakeBar();
  ASSERT_TRUE(LoadHost(Url("/rsslink")));
  const fwRect wide = bar_->ElementRect(uiTitleBar::kUrlField);
  bar_->UpdateFeedButton(0);
  ASSERT_TRUE(bar_->FeedShown());
  EXPECT_TRUE(bar_->Button(uiTitleBar::kFeed)->IsVisible());
  EXPECT_EQ(bar_->ElementRect(uiTitleBar::kUrlField).right, LayoutRect(17).left);
  EXPECT_LT(bar_->ElementRect(uiTitleBar::kUrlField).right, wide.right);
  bar_->Button(uiTitleBar::kFeed)->Click();
  EXPECT_EQ(LastCommand(), SCREEN_SELECT_FEED);
  bar_->UpdateFeedButton(1);
  EXPECT_FALSE(bar_->FeedShown());
  EXPECT_FALSE(bar_->Button(uiTitleBar::kFeed)->IsVisible());
  EXPECT_EQ(bar_->ElementRect(uiTitleBar::kUrlField), wide);
}

TEST_F(TitleBarTest, AnInvalidUrlAnswerAsksForTheKeyboardAgain) {
  MakeBar();
  std::vector<uiKeyboardRequest> requests;
  probe_->onEvent = [&](uint32_t id, uintptr_t, uintptr_t p2) {
    if (id == EV_SHOW_KEYBOARD && p2) requests.push_back(*reinterpret_cast<const uiKeyboardRequest*>(p2));
  };
  fwEvent answer = {EV_POPUP_ANSWER, 0, EV_INVALID_URL_POPUP_DONE, 18};
  uiWindow::DispatchEvent(bar_, &answer);
  Pump(50);
  probe_->onEvent = nullptr;
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].edit, bar_->UrlField());
  EXPECT_EQ(requests[0].inputMode, UI_INPUT_MODE_URL);
  EXPECT_EQ(requests[0].listener, bar_);
  EXPECT_EQ(Frame()->LastKeyboard().edit, bar_->UrlField()) << "the frame took the request";
  Frame()->DestroyInputKeyboard();
}

TEST_F(TitleBarTest, ArrowsSkipADisabledHistoryButtonAndLeaveAtTheEnds) {
  MakeBar();
  bar_->SetHistoryButtons(1, 0);
  bar_->ResetFocus();
  EXPECT_EQ(bar_->ActiveControl(), bar_->UrlField());
  bar_->OnChar(KC_LEFT);
  EXPECT_EQ(bar_->ActiveControl(), bar_->Button(uiTitleBar::kBack)) << "the disabled forward button is passed";
  bar_->OnChar(KC_LEFT);
  EXPECT_EQ(bar_->FocusIndex(), -1) << "past the first item the focus leaves the bar";
}

TEST_F(TitleBarTest, SoftRightAndDeleteMoveBetweenTheViewModes) {
  MakeBar();
  Frame()->SetViewMode(1);
  bar_->OnCommandKey(KC_SOFT_RIGHT);
  EXPECT_EQ(Frame()->ViewMode(), 0u) << "browser view: to full screen";
  bar_->OnCommandKey(KC_SOFT_RIGHT);
  Pump(50);
  const viewtest::EventProbe::Seen* menu = probe_->Last(EV_COMMAND);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->param1, CMD_SHOW_MENU);
  EXPECT_EQ(menu->param2, reinterpret_cast<uintptr_t>(Active()));
  // The frame opened its menu list for that command: Delete closes it
  // first, and with nothing open returns to the browser view.
  ASSERT_NE(Frame()->MenuPopup(), nullptr);
  bar_->SetActiveControlNoScroll(bar_->Button(uiTitleBar::kReload));
  bar_->OnKeyDown(KC_DELETE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->MenuPopup() == nullptr; }, 3000));
  EXPECT_EQ(Frame()->ViewMode(), 0u);
  bar_->OnKeyDown(KC_DELETE);
  EXPECT_EQ(Frame()->ViewMode(), 1u);
}

// ---- URL-input mode

TEST_F(TitleBarTest, UrlInputModeGrowsTheFieldAndATapOnTheCoverLeavesIt) {
  MakeBar();
  const fwRect normal = bar_->ElementRect(uiTitleBar::kUrlField);
  bar_->SetMode(1);
  EXPECT_EQ(bar_->Mode(), 1);
  ASSERT_NE(bar_->CoverWindow(), nullptr);
  EXPECT_FALSE(bar_->Button(uiTitleBar::kBack)->IsVisible());
  EXPECT_FALSE(bar_->Button(uiTitleBar::kForward)->IsVisible());
  const fwRect grown = bar_->ElementRect(uiTitleBar::kUrlField);
  EXPECT_LT(grown.left, normal.left);
  EXPECT_EQ(grown.right, normal.right);
  // What the cover reports to its listener on a press.
  fwEvent press = {EV_MOUSE_DOWN, 0, 0, 0};
  uiWindow::DispatchEvent(bar_->CoverWindow(), &press);
  EXPECT_EQ(bar_->Mode(), 0);
  EXPECT_EQ(bar_->CoverWindow(), nullptr);
  EXPECT_TRUE(bar_->Button(uiTitleBar::kBack)->IsVisible());
  EXPECT_EQ(bar_->ElementRect(uiTitleBar::kUrlField), normal);
}

TEST_F(TitleBarTest, TheHistoryButtonEntersUrlInputWithTheTypedList) {
  MakeBar();
  bar_->Button(uiTitleBar::kHistory)->Click();
  EXPECT_EQ(bar_->Mode(), 1);
  EXPECT_EQ(bar_->UrlField()->SuggestionMode(), 2);
  EXPECT_TRUE(bar_->UrlField()->IsEditing());
  bar_->SetMode(0);
  EXPECT_FALSE(bar_->UrlField()->IsEditing());
}

// ---- favorites bar

TEST_F(TitleBarTest, PortraitShowsThreeShortcutsAndNoMoreButton) {
  MakeFavoriteBar(3);
  MakeBar();
  EXPECT_EQ(bar_->ShortcutCount(), 3u);
  EXPECT_EQ(VisibleShortcuts(), 3);
  ASSERT_NE(bar_->MoreButton(), nullptr);
  EXPECT_FALSE(bar_->MoreButton()->IsVisible());
  const fwRect row = LayoutRect(40);
  EXPECT_EQ(bar_->ShortcutButton(0)->rect.left, row.left);
  EXPECT_EQ(bar_->ShortcutButton(1)->rect.Width(), row.Width() / 3);
  EXPECT_STREQ(bar_->ShortcutButton(2)->Text(), "Shortcut 3");
  fwRect barRect;
  bar_->GetBarRect(&barRect);
  EXPECT_EQ(barRect, LayoutRect(1)) << "the shortcut row belongs to the bar";

  // A shortcut loads its page in the active view.
  bar_->ShortcutButton(1)->Click();
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 2");
}

TEST_F(TitleBarTest, WithoutShortcutsThePortraitBarEndsAboveTheRow) {
  MakeBar();
  EXPECT_EQ(bar_->ShortcutCount(), 0u);
  fwRect barRect;
  bar_->GetBarRect(&barRect);
  EXPECT_EQ(barRect.bottom, LayoutRect(38).top);
}

TEST_F(TitleBarTest, AChangedFolderIsReadAgainAtTheNextShow) {
  const int32_t folder = MakeFavoriteBar(1);
  MakeBar();
  EXPECT_EQ(VisibleShortcuts(), 1);
  EXPECT_GT(ui_PageStorage_AddBookmark(folder, "Later", Url("/page/9").c_str()), 0);
  bar_->MarkFavoritesDirty();
  bar_->Show(1, 0, 0);
  EXPECT_EQ(VisibleShortcuts(), 2);
}

TEST_F(LandscapeTest, LandscapeShowsTwoShortcutsAndTheMoreButton) {
  ASSERT_EQ(ui_GetScreenOrientation(), UI_ORIENTATION_LANDSCAPE);
  MakeFavoriteBar(3);
  MakeBar();
  EXPECT_EQ(bar_->ShortcutCount(), 3u);
  EXPECT_EQ(VisibleShortcuts(), 2);
  EXPECT_EQ(bar_->ShortcutButton(2), nullptr);
  ASSERT_NE(bar_->MoreButton(), nullptr);
  EXPECT_TRUE(bar_->MoreButton()->IsVisible());
  EXPECT_GT(bar_->MoreButton()->rect.Width(), 0);
  // The row of the URL field makes room for them.
  const fwRect reload = bar_->Button(uiTitleBar::kReload)->rect;
  EXPECT_LE(reload.right, bar_->ShortcutButton(0)->rect.left);
  EXPECT_LE(bar_->ElementRect(uiTitleBar::kUrlField).right, bar_->Button(uiTitleBar::kHistory)->rect.left);
}

TEST_F(LandscapeTest, ALayoutChangeRebuildsTheRowsWithoutDoublingThem) {
  MakeFavoriteBar(3);
  MakeBar();
  const uint32_t controls = bar_->ControlCount();
  bar_->SetMode(1);
  bar_->OnLayoutChanged(0);
  EXPECT_EQ(bar_->ControlCount(), controls);
  EXPECT_EQ(VisibleShortcuts(), 2);
  EXPECT_EQ(bar_->TabCount(), 1);
  EXPECT_NE(bar_->CoverWindow(), nullptr) << "URL-input mode keeps its cover";
  fwRect now;
  bar_->Native()->GetRect(1, &now);
  EXPECT_EQ(now, LayoutRect(1));
  bar_->SetMode(0);
}

// ---- tabs

TEST_F(LandscapeTest, OneWindowHasOneWideTabAndTheNewWindowButton) {
  MakeBar();
  EXPECT_EQ(bar_->TabCount(), 1);
  const fwRect area = LayoutRect(43);
  EXPECT_EQ(bar_->TabRect(0).left, area.left);
  EXPECT_EQ(bar_->TabRect(0).Width(), area.Width() + 1);
  EXPECT_EQ(bar_->TabCloseButton(), nullptr);
  ASSERT_NE(bar_->NewTabButton(), nullptr);
  EXPECT_TRUE(bar_->NewTabButton()->IsVisible());
  EXPECT_FALSE(bar_->TitleView()->IsVisible()) << "the tabs take the title's place";
}

TEST_F(LandscapeTest, TabsSwitchWindowsAndFollowTheCount) {
  ASSERT_TRUE(LoadHost(Url("/page/1")));
  ASSERT_EQ(Frame()->OpenWindowWithUrl(Url("/untitled").c_str(), 0), 1);
  ASSERT_TRUE(WaitIdle(Active()));
  ASSERT_EQ(Frame()->OpenWindowWithUrl(Url("/page/3").c_str(), 0), 1);
  ASSERT_TRUE(WaitIdle(Active()));
  MakeBar();
  ASSERT_EQ(bar_->TabCount(), 3);
  EXPECT_EQ(bar_->ActiveTab(), 2);
  EXPECT_STREQ(bar_->TabButton(0)->Text(), "Page 1");
  EXPECT_STREQ(bar_->TabButton(1)->Text(), "Untitled");
  // Widths by count, each tab overlapping its left neighbour.
  const fwRect area = LayoutRect(43);
  const int32_t overlap = 10;
  for (int i = 1; i < 3; ++i) EXPECT_EQ(bar_->TabRect(i).left, bar_->TabRect(i - 1).right - overlap);
  EXPECT_EQ(bar_->TabRect(2).right - bar_->TabRect(0).left, area.Width() + 1);
  EXPECT_GT(bar_->TabRect(0).Width(), bar_->TabRect(2).Width()) << "inactive tabs carry the overlap";
  ASSERT_NE(bar_->TabCloseButton(), nullptr);
  EXPECT_TRUE(bar_->NewTabButton() && bar_->NewTabButton()->IsVisible());

  // A tap on the first tab makes its window active and tells the frame.
  uiBrowser* first = Frame()->WindowAt(0);
  bar_->TabButton(0)->Click();
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(bar_->ActiveTab(), 0);
  Pump(50);
  EXPECT_NE(probe_->Last(EV_TITLEBAR_MENU), nullptr);
  int32_t active = 0, other = 0;
  int32_t metric11 = 0, metric12 = 0;
  uiAppContext::LayoutManager()->GetMetric(11, &metric11);
  uiAppContext::LayoutManager()->GetMetric(12, &metric12);
  uiTitleBar::TabWidths(3, area.Width() + 1, overlap, metric11, metric12, &active, &other);
  EXPECT_EQ(bar_->TabRect(0).Width(), active);
  EXPECT_EQ(bar_->TabRect(1).Width(), other);
  fwRect close;
  bar_->GetTabCloseRect(0, &close);
  EXPECT_EQ(bar_->TabCloseButton()->rect, close);

  // A fourth window: the wider area and no new-window button.
  bar_->NewTabButton()->Click();
  Pump(100);
  ASSERT_EQ(Frame()->WindowCount(), 4u);
  ASSERT_EQ(bar_->TabCount(), 4);
  EXPECT_TRUE(bar_->NewTabButton() == nullptr || !bar_->NewTabButton()->IsVisible());
  EXPECT_EQ(bar_->TabRect(3).right - bar_->TabRect(0).left, LayoutRect(44).Width() + 1);
  EXPECT_EQ(FieldText(), "about:blank");

  // The close button closes the active window.
  uiWindow* closing = Active();
  bar_->TabCloseButton()->Click();
  Pump(100);
  EXPECT_EQ(Frame()->WindowCount(), 3u);
  EXPECT_NE(Active(), closing);
  EXPECT_EQ(bar_->TabCount(), 3);
}

// ---- pictures

class Pictures : public TitleBarTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().first;
    screenHeight_ = GetParam().second;
    TitleBarTest::SetUp();
  }
};

TEST_P(Pictures, TheBarMatchesItsPicture) {
  MakeFavoriteBar(3);
  MakeBar();
  bar_->SetTitle("Corvane title bar", 1);
  bar_->ShowUrl("http://example.test/titlebar");
  bar_->SetHistoryButtons(1, 0);
  bar_->InvalidateRect(nullptr);
  Pump(50);
  engine_->host().Paint();
  fwRect r;
  bar_->GetBarRect(&r);
  const int w = screenWidth_, h = r.Height();
  const std::vector<uint32_t> all = engine_->host().Snapshot();
  ASSERT_GE(all.size(), size_t(w) * size_t(h));
  std::vector<uint32_t> ours(all.begin(), all.begin() + size_t(w) * size_t(h));
  int ink = 0;
  for (uint32_t p : ours) ink += (p & 0xffffff) != 0xffffff;
  EXPECT_GT(ink, w * h / 20) << "the bar is nearly empty";
  const std::string folder = std::string(CORVANE_SOURCE_DIR "/tests/data/titlebar");
  const std::string golden = folder + "/bar_" + std::to_string(w) + "x" + std::to_string(screenHeight_) + ".png";
  EXPECT_EQ(corvane::testhost::ComparePicture(golden, ours, w, h, 8, "CORVANE_UPDATE_TITLEBAR_PICTURES"), 0)
      << "differs from its picture (or has none of its size) " << golden;
}

INSTANTIATE_TEST_SUITE_P(Screens, Pictures, ::testing::Values(std::make_pair(480, 800), std::make_pair(800, 480)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace titlebartest

// The history screen, the recent-pages strip and the scrapbook end to end:
// the library started with the real main frame in the headless host, each
// screen opened by tapping its menu row or command-bar item, then taps,
// drags, flicks and keys. History items are dated around a today that a
// driven clock sets; after deleting, the history list file is read back
// with Python. The pictures are kept under tests/data/historyscreens/ and
// written anew, after a reviewed change of the look, by running with
// CORVANE_UPDATE_HISTORY_PICTURES=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/pages/favorites/favorites_fixture.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoritesScreen.h"
#include "ui/screens/uiHistoryRow.h"
#include "ui/screens/uiHistoryScreen.h"
#include "ui/screens/uiRecentPagesScreen.h"
#include "ui/screens/uiScrapbookScreen.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"
#include "platform/win32/win32_strings.h"

namespace historytest {
namespace {

namespace fs = std::filesystem;
using Day = uiHistoryScreen::Day;

// Today of the dated tests: Thursday, 7 March 2024, noon UTC.
constexpr uint32_t kToday = 1709812800;

uint32_t Packed(int32_t year, int32_t month, int32_t day, int32_t hour = 10) {
  return uint32_t(year - 1900) << 24 | uint32_t(month) << 16 | uint32_t(day) << 8 | uint32_t(hour);
}

// ---- rules without a screen

TEST(HistoryRules, DatesLabelsAndTheWeek) {
  const struct {
    uint32_t packed;
    bool valid;
  } dates[] = {{Packed(2009, 2, 29), false}, {Packed(2012, 2, 29), true}, {Packed(2000, 2, 29), true},
               {Packed(1900, 2, 29), false}, {Packed(2024, 13, 1), false}, {Packed(2024, 0, 1), false},
               {Packed(2024, 4, 31), false}, {Packed(2024, 3, 0), false},  {Packed(2024, 12, 31), true}};
  for (const auto& d : dates) EXPECT_EQ(uiHistoryScreen::IsValidDate(d.packed), d.valid) << std::hex << d.packed;

  const struct {
    Day day;
    const char* label;
  } labels[] = {{{124, 3, 1}, "Friday, March 1st"},       {{124, 3, 2}, "Saturday, March 2nd"},
                {{124, 3, 3}, "Sunday, March 3rd"},       {{124, 3, 4}, "Monday, March 4th"},
                {{124, 3, 11}, "Monday, March 11th"},     {{124, 3, 12}, "Tuesday, March 12th"},
                {{124, 3, 13}, "Wednesday, March 13th"},  {{124, 3, 21}, "Thursday, March 21st"},
                {{124, 3, 22}, "Friday, March 22nd"},     {{124, 3, 23}, "Saturday, March 23rd"},
                {{124, 3, 31}, "Sunday, March 31st"},     {{124, 2, 29}, "Thursday, Febrary 29th"},
                {{112, 2, 29}, "Wednesday, Febrary 29th"}, {{100, 1, 1}, "Saturday, January 1st"}};
  for (const auto& l : labels) EXPECT_STREQ(uiHistoryScreen::DayLabel(l.day).GetString(), l.label);

  const Day today{124, 3, 7};
  const struct {
    Day item;
    bool within;
  } week[] = {{{124, 3, 7}, true},  {{124, 3, 1}, true},   {{124, 2, 29}, false}, {{124, 3, 9}, true},
              {{123, 12, 31}, false}, {{122, 3, 7}, false}};
  for (const auto& w : week) EXPECT_EQ(uiHistoryScreen::WithinWeek(today, w.item), w.within) << w.item.day;
  // Across the turn of a leap year.
  EXPECT_TRUE(uiHistoryScreen::WithinWeek(Day{125, 1, 2}, Day{124, 12, 30}));
  EXPECT_FALSE(uiHistoryScreen::WithinWeek(Day{125, 1, 2}, Day{124, 12, 26}));
}

TEST(StripRules, TheFirstOffsetAndTheNumberOfCards) {
  // 15 back and 3 forward: -9 .. 0; 2 back and 20 forward: -2 .. +7.
  EXPECT_EQ(uiRecentPagesScreen::FirstOffset(15), -9);
  EXPECT_EQ(uiRecentPagesScreen::CardCount(15 + 3 + 1), 10);
  EXPECT_EQ(uiRecentPagesScreen::FirstOffset(2), -2);
  EXPECT_EQ(uiRecentPagesScreen::CardCount(2 + 20 + 1), 10);
  EXPECT_EQ(uiRecentPagesScreen::FirstOffset(9), -9);
  EXPECT_EQ(uiRecentPagesScreen::CardCount(3), 3);
  // A tall picture fills the height, a wide one the width.
  const fwRect area(0, 0, 120, 80);
  EXPECT_EQ(uiScrapbookEntry::FitPicture(area, 60, 120), fwRect(0, 0, 40, 80));
  EXPECT_EQ(uiScrapbookEntry::FitPicture(area, 200, 50), fwRect(0, 0, 120, 30));
  EXPECT_EQ(uiScrapbookEntry::FitPicture(area, 100, 90), fwRect(0, 0, 120, 80)) << "at most the height";
}

// ---- the started library

class HistoryTest : public viewtest::ViewTest {
 protected:
  HistoryTest() { imagePack_ = true; }
  void TearDown() override {
    if (Frame()) Frame()->SetPointerModeFlag(0);
    ViewTest::TearDown();
  }
  uiScreenFactory* Factory() { return Frame()->ScreenFactory(); }
  template <typename T>
  T* WaitSlot(uint32_t slot, int ms = 5000) {
    engine_->host().PumpUntil([&] { return Factory()->Slot(slot) != nullptr; }, ms);
    Pump(80);
    return dynamic_cast<T*>(Factory()->Slot(slot));
  }
  bool WaitGone(uint32_t slot, int ms = 5000) {
    return engine_->host().PumpUntil([&] { return Factory()->Slot(slot) == nullptr; }, ms);
  }
  // The picture once the menu that opened the screen has gone and the page
  // under it is idle (a loaded machine runs both late).
  void CheckPicture(const std::string& name) {
    engine_->host().PumpUntil([&] { uiMenuPopup* menu = Frame()->MenuPopup(); return !menu || !menu->IsVisible(); },
                              5000);
    if (Active()) WaitIdle(Active());
    Settle(300);
    CheckScreenPicture("historyscreens", name, "CORVANE_UPDATE_HISTORY_PICTURES");
  }
  // The centre of a rectangle of a window's client area on the screen.
  static fwPoint Centre(uiWindow* window, const fwRect& r) {
    return ScreenPoint(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Answers the screen's message box with its first button.
  void AnswerYes(uiMessageBox* box) {
    ASSERT_NE(box, nullptr);
    engine_->host().PumpUntil([&] { return box->IsVisible(); }, 2000);
    ASSERT_NE(box->Button1(), nullptr);
    fwRect r;
    box->Button1()->GetClientRect(&r);
    TapAt(Centre(box->Button1(), r));
    Settle(100);
  }
};

// The history folder holds the items of `visits`, newest first (the folder
// keeps them oldest first).
struct Visit {
  const char* title;
  uint32_t date;
};

class DatedHistoryTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    if (HasFatalFailure()) return;
    clock_ = std::make_unique<engine::ManualClock>();
    engine::ManualClock::Advance(kToday - engine::ManualClock::Now());
    ui_PageStorage_DeleteFolder(PAGE_HISTORY_INDEX);
  }
  void TearDown() override {
    clock_.reset();
    HistoryTest::TearDown();
  }
  void Store(const std::vector<Visit>& visits) {
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
      const std::string url = std::string("http://example.com/") + it->title;
      const int32_t item = ui_PageStorage_AddHistory(3, it->title, url.c_str(), 1);
      ASSERT_GT(item, 0);
      ASSERT_EQ(ui_PageStorage_SetDate(item, it->date), PAGE_OK);
    }
  }
  uiHistoryScreen* OpenHistory() {
    TapMenuRow(SCREEN_HISTORY);
    auto* screen = WaitSlot<uiHistoryScreen>(UISLOT_HISTORY);
    if (screen) engine_->host().PumpUntil([&] { return screen->IsVisible(); }, 3000);
    Settle(400);  // the slide
    return screen;
  }
  // The rows as "# heading" and "title" lines.
  static std::vector<std::string> Rows(uiHistoryScreen* screen) {
    std::vector<std::string> rows;
    uiPartListView* list = screen->List();
    for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
      auto* row = dynamic_cast<uiHistoryRow*>(list->GetItem(i));
      if (row) rows.push_back((row->IsHeading() ? "# " : "") + std::string(row->Text() ? row->Text() : ""));
    }
    return rows;
  }
  int32_t RowOf(uiHistoryScreen* screen, const std::string& text) {
    const std::vector<std::string> rows = Rows(screen);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == text) return int32_t(i);
    ADD_FAILURE() << "no row " << text;
    return -1;
  }
  // A row's part on the screen: its body, or its button.
  fwPoint RowPoint(uiHistoryScreen* screen, int32_t index, bool button) {
    uiPartListView* list = screen->List();
    auto* row = dynamic_cast<uiHistoryRow*>(list->GetItem(index));
    engine_->host().Paint();
    int32_t sx = 0, sy = 0;
    list->GetScrollPosition(&sx, &sy);
    fwRect r = button ? row->ButtonRect() : row->Rect();
    r.OffsetRect(-sx, -sy);
    return Centre(list, r);
  }

  std::unique_ptr<engine::ManualClock> clock_;
};

const std::vector<Visit> kWeek = {
    {"future", Packed(2024, 3, 9)},   {"today-a", Packed(2024, 3, 7, 11)}, {"today-b", Packed(2024, 3, 7, 9)},
    {"yesterday", Packed(2024, 3, 6)}, {"today-late", Packed(2024, 3, 7, 1)}, {"six-days", Packed(2024, 3, 1)},
    {"month-13", Packed(2024, 13, 2)}, {"feb29-2009", Packed(2009, 2, 29)}, {"seven-days", Packed(2024, 2, 29)},
    {"after-old", Packed(2024, 3, 6)}, {"feb29-2012", Packed(2012, 2, 29)},
};

TEST_F(DatedHistoryTest, TheMenuRowOpensTheDaysUnderTheirHeadings) {
  ASSERT_NO_FATAL_FAILURE(Store(kWeek));
  uiHistoryScreen* screen = OpenHistory();
  ASSERT_NE(screen, nullptr) << "the menu's History row opens the screen";
  // A day whose items lie apart keeps its first items; "More than 1 week
  // ago" takes every later item whatever its date; invalid dates are left
  // out.
  const std::vector<std::string> expected = {
      "# Saturday, March 9th", "future",     "# Thursday, March 7th", "today-a",       "today-b",
      "today-late",            "# Wednesday, March 6th", "yesterday", "# Friday, March 1st", "six-days",
      "# More than 1 week ago", "seven-days", "after-old",            "feb29-2012"};
  EXPECT_EQ(Rows(screen), expected);
  ASSERT_EQ(screen->GroupCount(), 5u);
  EXPECT_EQ(screen->GroupAt(4)->older, 1);
  // Touch use: "Delete All", nothing, "Close".
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiHistoryScreen::kCommandDeleteAll);
  EXPECT_EQ(bar->ItemAt(1)->commandId, 0);
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);
  CheckPicture("history");

  // A heading's button folds its day and unfolds it again.
  const int32_t heading = RowOf(screen, "# Thursday, March 7th");
  TapAt(RowPoint(screen, heading, true));
  EXPECT_EQ(Rows(screen).size(), expected.size() - 3);
  TapAt(RowPoint(screen, heading, true));
  EXPECT_EQ(Rows(screen), expected);

  // A tap on an entry opens it in the active view and closes the screen.
  const std::string before = UrlOf(Active());
  TapAt(RowPoint(screen, RowOf(screen, "yesterday"), false));
  EXPECT_TRUE(WaitGone(UISLOT_HISTORY));
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()).find("example.com/yesterday") != std::string::npos; },
                                        5000))
      << UrlOf(Active());
  EXPECT_EQ(Frame()->CommandBar()->owner, Active()) << "the view owns its bar again";
}

TEST_F(DatedHistoryTest, DeletingOneEntryAndThenAll) {
  ASSERT_NO_FATAL_FAILURE(Store(kWeek));
  uiHistoryScreen* screen = OpenHistory();
  ASSERT_NE(screen, nullptr);
  // The entry's button asks; Yes deletes it from the history file.
  const int32_t doomed = RowOf(screen, "today-b");
  TapAt(RowPoint(screen, doomed, true));
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->LastMessage().GetString(), "Delete?");
  AnswerYes(screen->Popup());
  ASSERT_EQ(Factory()->Slot(UISLOT_HISTORY), screen) << "the answer's tap opens nothing beneath";
  EXPECT_STREQ(screen->LastMessage().GetString(), "Deleted.");
  // The selection goes on to the next entry row.
  EXPECT_EQ(Rows(screen)[size_t(doomed)], "today-late");
  EXPECT_EQ(screen->List()->CurrentIndex(), doomed);
  std::vector<std::string> titles;
  for (const auto& item : favoritestest::ReadPageList("history_list.xml")) {
    EXPECT_EQ(item.type, "HISTORY");
    titles.push_back(item.title);
  }
  EXPECT_EQ(titles.size(), kWeek.size() - 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "today-b"), 0);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "future"), 1);

  // "Delete All" of the command bar asks and empties the history.
  Settle(2200);  // the notice goes
  TapBarItem(uiHistoryScreen::kCommandDeleteAll);
  ASSERT_NE(screen->Popup(), nullptr);
  EXPECT_STREQ(screen->LastMessage().GetString(), "Delete All?");
  AnswerYes(screen->Popup());
  EXPECT_TRUE(Rows(screen).empty());
  EXPECT_EQ(ui_PageStorage_GetChildCount(PAGE_HISTORY_INDEX), 0);
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  EXPECT_FALSE(fs::exists(folder + "/pagestorage/history_list.xml")) << "an empty list has no file";
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, 0) << "nothing left to delete";
  // Close by its bar item, once the notice went.
  Settle(2200);
  TapBarItem(UI_COMMAND_CLOSE_BACK);
  EXPECT_TRUE(WaitGone(UISLOT_HISTORY));
}

TEST_F(DatedHistoryTest, ARightFlickOf101GoesToFavorites) {
  ASSERT_NO_FATAL_FAILURE(Store(kWeek));
  uiHistoryScreen* screen = OpenHistory();
  ASSERT_NE(screen, nullptr);
  fwEvent slow = {UIEV_FLICK, 0, 100, 0};
  uiWindow::DispatchEvent(screen->List(), &slow);
  Settle(200);
  EXPECT_EQ(Factory()->Slot(UISLOT_HISTORY), screen);
  fwEvent steep = {UIEV_FLICK, 0, 300, 400};
  uiWindow::DispatchEvent(screen->List(), &steep);
  Settle(200);
  EXPECT_EQ(Factory()->Slot(UISLOT_HISTORY), screen);
  fwEvent fast = {UIEV_FLICK, 0, 101, uintptr_t(uint32_t(-50))};
  uiWindow::DispatchEvent(screen->List(), &fast);
  EXPECT_NE(WaitSlot<uiFavoritesScreen>(UISLOT_FAVORITES), nullptr);
  EXPECT_TRUE(WaitGone(UISLOT_HISTORY));
}

TEST_F(DatedHistoryTest, KeyUseOffersOptionsAndOk) {
  ASSERT_NO_FATAL_FAILURE(Store({{"only", Packed(2024, 3, 7)}}));
  Frame()->SetPointerModeFlag(1);
  uiHistoryScreen* screen = OpenHistory();
  ASSERT_NE(screen, nullptr);
  fwEvent refresh = {EV_UI_REFRESH, 0, 1, 0};
  uiWindow::DispatchEvent(screen, &refresh);
  Pump(50);
  uiCommandBar* bar = Frame()->CommandBar();
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiHistoryScreen::kCommandOptions);
  EXPECT_EQ(bar->ItemAt(1)->commandId, uiHistoryScreen::kCommandOk);
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);
  // The left soft key opens the option menu: "Delete" only for an entry.
  fwEvent soft = {EV_KEY_DOWN, 0, KC_SOFT_LEFT, 0};
  uiWindow::DispatchEvent(screen, &soft);
  Pump(50);
  ASSERT_NE(screen->OptionMenu(), nullptr);
  // Delete closes the screen.
  fwEvent del = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  uiWindow::DispatchEvent(screen, &del);
  EXPECT_TRUE(WaitGone(UISLOT_HISTORY));
}

class LandscapeHistoryTest : public DatedHistoryTest {
 protected:
  LandscapeHistoryTest() {
    screenWidth_ = 800;
    screenHeight_ = 480;
  }
};

TEST_F(LandscapeHistoryTest, TheCommandBarsHistoryItemOpensIt) {
  ASSERT_NO_FATAL_FAILURE(Store(kWeek));
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  Active()->SetupCommandBar();
  Pump(50);
  ui_PageStorage_DeleteFolder(PAGE_HISTORY_INDEX);
  ASSERT_NO_FATAL_FAILURE(Store(kWeek));
  TapBarItem(SCREEN_HISTORY);
  auto* screen = WaitSlot<uiHistoryScreen>(UISLOT_HISTORY);
  ASSERT_NE(screen, nullptr);
  Settle(400);
  EXPECT_EQ(screen->GroupCount(), 5u);
  CheckPicture("history");
}

// ---- the recent-pages strip

class StripTest : public HistoryTest {
 protected:
  // Four pages visited, then one step back: offsets -2 .. +1. The pages of
  // the server, or pages of the device root (whose addresses, shown in the
  // title bar, stay the same from run to run).
  void Visit(bool files = false) {
    std::vector<std::string> urls;
    const char* names[4] = {"bare", "untitled", "three", "four"};
    for (int i = 0; i < 4; ++i) {
      if (!files) {
        urls.push_back(Url(i == 0 ? "/bare" : i == 1 ? "/untitled" : "/page/" + std::to_string(i + 1)));
        continue;
      }
      fs::create_directories(fs::path(root_.Path("")) / "pages");
      const std::string title = i == 1 ? "" : std::string("<title>") + (i == 0 ? "Bare" : i == 2 ? "Page 3" : "Page 4") + "</title>";
      std::ofstream(fs::path(root_.Path("")) / "pages" / (std::string(names[i]) + ".html"))
          << "<html><head>" << title << "</head><body><h1>" << names[i] << "</h1><p>A page of the device.</p></body></html>";
      urls.push_back(std::string("file:///pages/") + names[i] + ".html");
    }
    for (const std::string& url : urls) ASSERT_TRUE(Load(Active(), url)) << url;
    Active()->GoToHistoryEntry(-1);
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == urls[2]; }, 5000)) << UrlOf(Active());
    WaitIdle(Active());
  }
  uiRecentPagesScreen* OpenStrip() {
    TapMenuRow(SCREEN_RECENT_PAGES);
    return WaitSlot<uiRecentPagesScreen>(UISLOT_RECENT_PAGES);
  }
  fwPoint CardCentre(uiPageStripScreen* strip, int32_t index) {
    fwRect r = strip->EntryRect(index);
    r.OffsetRect(-strip->ScrollX(), 0);
    return Centre(strip, r);
  }
  size_t Requests(const std::string& path) {
    size_t n = 0;
    for (const std::string& line : server_->Lines()) n += line == "req " + path;
    return n;
  }
};

TEST_F(StripTest, TheRecentPagesRowShowsTheHistoryAroundThePage) {
  ASSERT_NO_FATAL_FAILURE(Visit(true));
  uiRecentPagesScreen* strip = OpenStrip();
  ASSERT_NE(strip, nullptr) << "the menu's Recent Pages row opens the strip";
  ASSERT_EQ(strip->EntryCount(), 4);
  const char* titles[4] = {"Bare", "Untitled", "Page 3", "Page 4"};
  for (int32_t i = 0; i < 4; ++i) {
    auto* card = static_cast<uiRecentPageEntry*>(strip->EntryAt(i));
    EXPECT_EQ(card->Offset(), i - 2);
    EXPECT_STREQ(card->Title(), titles[i]);
    EXPECT_NE(card->Object(), nullptr) << "the thumbnail stored with the visit of " << titles[i];
  }
  EXPECT_EQ(strip->Selected(), 2) << "the current page";
  CheckPicture("recent_pages");

  // A tap on the first card goes back to it.
  TapAt(CardCentre(strip, 0));
  EXPECT_TRUE(WaitGone(UISLOT_RECENT_PAGES));
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()).find("/bare.html") != std::string::npos; }, 5000));
}

TEST_F(StripTest, DragsScrollLiftAndOpen) {
  ASSERT_NO_FATAL_FAILURE(Visit());
  for (int i = 5; i <= 9; ++i) ASSERT_TRUE(Load(Active(), Url("/page/" + std::to_string(i))));
  // Seven back, none forward.
  uiRecentPagesScreen* strip = OpenStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->EntryCount(), 8);
  EXPECT_EQ(strip->EntryAt(0)->Value(), -7);
  // A mostly sideways drag scrolls the strip and lifts nothing.
  const int32_t scrolled = strip->ScrollX();
  ASSERT_GT(scrolled, 0) << "the current page, last, is shown";
  fwPoint p = CardCentre(strip, strip->Selected());
  engine_->host().Press(p.x, p.y);
  for (int step = 1; step <= 6; ++step) engine_->host().Move(p.x + 20 * step, p.y + step);
  EXPECT_EQ(strip->Dragged(), nullptr);
  engine_->host().Release(p.x + 120, p.y + 6);
  Pump(60);
  EXPECT_LT(strip->ScrollX(), scrolled) << "the strip follows the pointer";
  ASSERT_EQ(Factory()->Slot(UISLOT_RECENT_PAGES), strip) << "a scroll opens nothing";

  // A mostly upward drag lifts a card; dropped back, it stays.
  const int32_t target = strip->Selected() - 1;
  p = CardCentre(strip, target);
  engine_->host().Press(p.x, p.y);
  for (int step = 1; step <= 4; ++step) engine_->host().Move(p.x + 1, p.y - 12 * step);
  EXPECT_EQ(strip->Dragged(), strip->EntryAt(target));
  engine_->host().Release(p.x + 1, p.y - 48);
  Pump(60);
  ASSERT_EQ(Factory()->Slot(UISLOT_RECENT_PAGES), strip) << "not above the strip's line";
  EXPECT_EQ(strip->Dragged(), nullptr);

  // Lifted above the line of rectangle 279, it opens.
  const fwRect line = ui_LayoutRect(279);
  p = CardCentre(strip, target);
  const int32_t rise = ScreenPoint(strip, 0, strip->EntryRect(target).top).y - line.top + 40;
  engine_->host().Press(p.x, p.y);
  for (int step = 1; step <= 6; ++step) engine_->host().Move(p.x, p.y - rise * step / 6);
  engine_->host().Release(p.x, p.y - rise);
  EXPECT_TRUE(WaitGone(UISLOT_RECENT_PAGES));
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()).find("/page/8") != std::string::npos; }, 5000))
      << UrlOf(Active());
}

TEST_F(StripTest, KeysMoveTheSelectionAndTheCloseButton) {
  ASSERT_NO_FATAL_FAILURE(Visit());
  Frame()->SetPointerModeFlag(1);
  uiRecentPagesScreen* strip = OpenStrip();
  ASSERT_NE(strip, nullptr);
  auto key = [&](uint32_t id, uint32_t code) {
    fwEvent e = {id, 0, code, 0};
    uiWindow::DispatchEvent(strip->Panel(), &e);
    Pump(20);
  };
  key(EV_CHAR, KC_LEFT);
  EXPECT_EQ(strip->Selected(), 1);
  key(EV_CHAR, KC_LEFT);
  key(EV_CHAR, KC_LEFT);
  EXPECT_EQ(strip->Selected(), 0) << "not below the first";
  key(EV_CHAR, KC_UP);
  EXPECT_EQ(strip->Selected(), -1);
  EXPECT_EQ(strip->PressedButton(), uiPageStripScreen::kCloseButton);
  key(EV_CHAR, KC_DOWN);
  EXPECT_EQ(strip->Selected(), 0) << "the selection comes back";
  key(EV_CHAR, KC_RIGHT);
  const size_t before = Requests("/untitled");
  key(EV_KEY_DOWN, KC_OK);
  EXPECT_TRUE(WaitGone(UISLOT_RECENT_PAGES));
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()).find("/untitled") != std::string::npos; }, 5000));
  WaitIdle(Active());
  // A move in the history takes the stored copy first: the page visited a
  // moment ago is not fetched again.
  EXPECT_EQ(Requests("/untitled"), before) << "the cache answered the history move";
}

// ---- the scrapbook

class ScrapbookTest : public StripTest {
 protected:
  std::string ScrapFile(const std::string& name) { return (fs::path(root_.Path("")) / "scrap" / name).string(); }
  // Ten scrap pictures, one of them unreadable, a tall and a wide one.
  void MakeScraps() {
    fs::create_directories(fs::path(root_.Path("")) / "scrap");
    for (int i = 1; i <= 10; ++i) {
      const std::string file = ScrapFile("scrapimg" + std::to_string(i) + ".png");
      if (i == 4) {
        std::ofstream(file, std::ios::binary) << "not a picture";
        continue;
      }
      const std::string size = i == 2 ? "60x160" : i == 3 ? "200x50" : "120x90";
      const std::string colour = i % 2 ? "gradient:orange-navy" : "gradient:white-seagreen";
      const std::string command = "convert -size " + size + " " + colour + " '" + file + "' 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    Frame()->LoadScrapNames();
    ASSERT_EQ(Frame()->ScrapNameCount(), 10u);
  }
};

TEST_F(ScrapbookTest, TheFirstEightReadablePicturesAndOpeningOne) {
  ASSERT_NO_FATAL_FAILURE(MakeScraps());
  // A page of the device under the strip: its address stays the same.
  std::ofstream(ScrapFile("intro.html")) << "<html><head><title>Scraps</title></head><body><p>Scraps</p></body></html>";
  ASSERT_TRUE(Load(Active(), "file:///scrap/intro.html"));
  TapMenuRow(SCREEN_SCRAPBOOK);
  auto* book = WaitSlot<uiScrapbookScreen>(UISLOT_SCRAPBOOK);
  ASSERT_NE(book, nullptr) << "the menu's Scrapbook row opens it";
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::string name = Frame()->ScrapNameAt(i);
    if (name != "scrap/scrapimg4.png") expected.push_back(name);
  }
  ASSERT_EQ(book->EntryCount(), int32_t(expected.size()));
  for (int32_t i = 0; i < book->EntryCount(); ++i) {
    EXPECT_EQ(book->EntryAt(i)->Title(), expected[size_t(i)]) << "labelled with its path";
    EXPECT_NE(book->EntryAt(i)->Object(), nullptr);
  }
  EXPECT_EQ(book->Selected(), 0);
  CheckPicture("scrapbook");

  // A tap on a picture has the view show it.
  const std::string opened = book->EntryAt(1)->Url();
  TapAt(CardCentre(book, 1));
  EXPECT_TRUE(WaitGone(UISLOT_SCRAPBOOK));
  const std::string page = "file:///" + opened.substr(0, opened.size() - 3) + "html";
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == page; }, 5000)) << UrlOf(Active());
}

TEST_F(ScrapbookTest, WithoutScrapsTheRowOpensNothing) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  fwEvent open = {EV_COMMAND, 0, SCREEN_SCRAPBOOK, 0};
  Frame()->Native()->PostEvent(&open);
  Settle(200);
  EXPECT_EQ(Factory()->Slot(UISLOT_SCRAPBOOK), nullptr);
}

}  // namespace
}  // namespace historytest

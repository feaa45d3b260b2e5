// The sliding popup, the popup menu and the modal background on real
// toolkit windows: the slide's halving steps and its timer, keys swallowed
// while sliding, the list inset beyond six rows, command and sub-menu
// events, the Back key by style, and the background's shade, hole and
// taps through the headless host.
#include <gtest/gtest.h>

#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiMenu.h"

namespace poptest {
namespace {

// GetRect mode 2 gives the rectangle in the coordinates that the slide checks and host taps below
// use.
fwRect ScreenRectOf(uiWindow* w) {
  fwRect r;
  w->Native()->GetRect(2, &r);
  return r;
}

class MenuTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the root would be made on a half-built fixture.
    if (HasFatalFailure()) return;
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  // A created (hidden) menu of `rows` rows at the bottom of the root,
  // `height` pixels high; row i has command 100 + i, sub-menu rows as asked.
  uiMenu* Menu(int rows, int32_t height = 200, uint32_t style = 0, int subMenuRow = -1) {
    auto* menu = Own(new uiMenu());
    const fwRect r(0, 800 - height, 480, 800);
    // An ASSERT macro needs a function returning void; this one returns the menu, so a failed
    // Create is only recorded.
    EXPECT_EQ(menu->Create(root_, &r, 0, style), 1);
    for (int i = 0; i < rows; ++i) {
      auto* item = new listtest::CountingItem(28);
      item->SetText("Row");
      // The row word comes back as param1 of the menu's events, so row 1 reports 101 and row 2
      // reports 102.
      item->SetRowWord(uint32_t(100 + i));
      // This byte makes activation report UIEV_SUBMENU_OPENED instead of UIEV_MENU_COMMAND. The
      // default of -1 matches no row.
      if (i == subMenuRow) item->SetRowByte2(1);
      menu->AddItem(item);
    }
    // All menus of a test report to the same listener, so a test that counts events again must
    // clear it first.
    menu->AddListener(&seen_);
    return menu;
  }
  uiWindow* root_ = nullptr;
  Listener seen_;
};

TEST_F(MenuTest, SlidesInWithHalvingStepsThenStopsAtItsHeight) {
  uiMenu* menu = Menu(3);
  menu->Show(1, 1, 1);
  ASSERT_TRUE(menu->IsSliding());
  EXPECT_EQ(menu->SlideHeight(), 200);
  EXPECT_EQ(menu->SlideOffset(), 0);
  EXPECT_GE(ScreenRectOf(menu).top, 800) << "off screen before the first step";
  // Each step adds half of what remains, truncated, but at least 5: from 175 the remaining 25
  // gives 12, so 187; from 193 the remaining 7 would give 3, so 5 is added, making 198.
  const int32_t offsets[] = {100, 150, 175, 187, 193, 198};
  for (int32_t offset : offsets) {
    menu->SlideStep();
    SCOPED_TRACE(offset);
    EXPECT_EQ(menu->SlideOffset(), offset);
    // The menu's bottom rests at 800, so its top climbs by the offset: 100 puts it at 700, and the
    // full 200 at 600.
    EXPECT_EQ(ScreenRectOf(menu).top, 800 - offset);
    EXPECT_TRUE(menu->IsSliding());
  }
  menu->SlideStep();  // 198 + 5 passes 200
  EXPECT_EQ(menu->SlideOffset(), 200);
  EXPECT_FALSE(menu->IsSliding()) << "the timer ends at the full height";
  EXPECT_EQ(ScreenRectOf(menu), fwRect(0, 600, 480, 800));
}

TEST_F(MenuTest, TheSlideTimerOpensAndClosesThePopup) {
  uiMenu* menu = Menu(3);
  menu->Show(1, 1, 1);
  // The limit of 20 rounds turns a timer that never ends the slide into a failed check instead of
  // an endless loop.
  for (int i = 0; i < 20 && menu->IsSliding(); ++i) Hold(100);
  EXPECT_FALSE(menu->IsSliding());
  EXPECT_EQ(ScreenRectOf(menu), fwRect(0, 600, 480, 800));
  EXPECT_TRUE(menu->IsVisible());

  menu->Show(0, 0, 1);
  EXPECT_TRUE(menu->IsSliding());
  EXPECT_TRUE(menu->IsVisible()) << "visible until the slide ends";
  for (int i = 0; i < 20 && menu->IsSliding(); ++i) Hold(100);
  EXPECT_FALSE(menu->IsSliding());
  // Closing runs the offset back to 0, and the window must be hidden by the time the slide has
  // ended.
  EXPECT_EQ(menu->SlideOffset(), 0);
  EXPECT_FALSE(menu->IsVisible());

  // Hiding a hidden popup with slide does nothing.
  menu->Show(0, 0, 1);
  EXPECT_FALSE(menu->IsSliding());
}

TEST_F(MenuTest, KeysAreSwallowedWhileSliding) {
  uiMenu* menu = Menu(3);
  menu->Show(1, 1, 1);
  // The same key gives UI_NOT_HANDLED at the end of this test, which shows that the slide is what
  // swallows it here.
  EXPECT_EQ(menu->OnKeyDown(KC_UP), UI_HANDLED);
  EXPECT_EQ(menu->OnKeyDown(KC_LEFT), UI_HANDLED);
  EXPECT_TRUE(seen_.Of(UIEV_SUBMENU_CLOSED).empty()) << "a Back key during the slide does nothing";
  // FinishSlide puts the popup at its full height without waiting for the timer; other tests use
  // it to get a settled menu.
  EXPECT_EQ(menu->FinishSlide(0), 1);
  EXPECT_FALSE(menu->IsSliding());
  EXPECT_EQ(ScreenRectOf(menu), fwRect(0, 600, 480, 800));
  EXPECT_EQ(menu->OnKeyDown(KC_UP), UI_NOT_HANDLED);
}

TEST_F(MenuTest, MoreThanSixRowsInsetTheListByThree) {
  struct Case {
    int rows;
    int32_t inset;
  };
  // Six rows is the last count without an inset. With seven, the list runs from 3 to 477 in the
  // 480 pixel wide menu.
  for (const Case c : {Case{6, 0}, Case{7, 3}}) {
    SCOPED_TRACE(c.rows);
    uiMenu* menu = Menu(c.rows, 300);
    menu->Show(1, 1, 1);
    // The inset is read once in mid-slide and again after the finish, since both must lay the list
    // out alike.
    menu->SlideStep();
    fwRect list;
    menu->List()->Native()->GetRect(1, &list);
    EXPECT_EQ(list.left, c.inset);
    EXPECT_EQ(list.right, 480 - c.inset);
    menu->FinishSlide(0);
    menu->List()->Native()->GetRect(1, &list);
    EXPECT_EQ(list.left, c.inset);
    menu->HideAll();
  }
}

TEST_F(MenuTest, ATapOnAPlainRowReportsItsCommandAndHidesAtOnce) {
  uiMenu* menu = Menu(3);
  menu->Show(1, 1, 1);
  menu->FinishSlide(0);
  PaintAll();
  const fwRect list = ScreenRectOf(menu->List());
  const fwRect row = menu->List()->GetItem(1)->Rect();
  // Row rectangles are relative to the list, so the list's screen position is added to hit the
  // middle of row 1.
  Host().Tap(list.left + 40, list.top + row.top + row.Height() / 2);
  Pump();
  const auto commands = seen_.Of(UIEV_MENU_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].param1, 101u);
  // The list takes the tap, but the event must name the menu as its sender.
  EXPECT_EQ(commands[0].window, menu);
  EXPECT_FALSE(menu->IsVisible());
  EXPECT_FALSE(menu->IsSliding()) << "hidden without sliding";
}

TEST_F(MenuTest, SubMenuRowsAndTheBackKeyBySide) {
  uiMenu* menu = Menu(3, 200, 0, 2);
  menu->Show(1, 1, 1);
  // A click on the sub-menu row opens; a click on a missing row is handled
  // and reports nothing.
  EXPECT_EQ(menu->ActivateItem(uiEvent(UIEV_CLICKED, menu->List(), 0, 2)), UI_HANDLED_SUCCESS);
  EXPECT_FALSE(menu->IsSliding()) << "the slide is finished first";
  auto opened = seen_.Of(UIEV_SUBMENU_OPENED);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].param1, 102u);
  EXPECT_EQ(opened[0].param2, 0u);
  EXPECT_TRUE(seen_.Of(UIEV_MENU_COMMAND).empty());
  EXPECT_TRUE(menu->IsVisible());
  EXPECT_EQ(menu->ActivateItem(uiEvent(UIEV_CLICKED, menu->List(), 0, 9)), UI_HANDLED);

  // An open sub-menu is deleted and reported closed before the next opens.
  menu->SetSubMenu(new uiMenu());
  seen_.seen.clear();
  menu->ActivateItem(uiEvent(UIEV_CLICKED, menu->List(), 0, 2));
  ASSERT_EQ(seen_.seen.size(), 2u);
  EXPECT_EQ(seen_.seen[0].id, UIEV_SUBMENU_CLOSED);
  // A sub-menu closed by opening another reports 0 here, while a Back key reports its key code.
  EXPECT_EQ(seen_.seen[0].param1, 0u);
  EXPECT_EQ(seen_.seen[1].id, UIEV_SUBMENU_OPENED);
  // Opening only sends the event. Nothing in this test answers it with a new sub-menu, so the
  // pointer stays null.
  EXPECT_EQ(menu->SubMenu(), nullptr);

  // Keys: with style 0x1b Left is Back; Right opens the current row's menu.
  seen_.seen.clear();
  EXPECT_EQ(menu->OnKeyDown(KC_LEFT), UI_HANDLED);
  auto closed = seen_.Of(UIEV_SUBMENU_CLOSED);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].param1, KC_LEFT);
  EXPECT_EQ(closed[0].param2, reinterpret_cast<uintptr_t>(menu));
  // Right acts on the list's current row, so row 2, the one marked as a sub-menu row, must be
  // selected first.
  menu->List()->SelectItem(2, 1);
  ASSERT_EQ(menu->List()->CurrentIndex(), 2);
  EXPECT_EQ(menu->OnKeyDown(KC_RIGHT), UI_HANDLED);
  ASSERT_EQ(seen_.Of(UIEV_SUBMENU_OPENED).size(), 1u);
  EXPECT_EQ(seen_.Of(UIEV_SUBMENU_OPENED)[0].param1, 102u);

  // This menu is never shown, so no slide can swallow the key.
  uiMenu* mirrored = Menu(3, 200, UIPS_RIGHT_IS_BACK);
  seen_.seen.clear();
  mirrored->OnKeyDown(KC_RIGHT);
  ASSERT_EQ(seen_.Of(UIEV_SUBMENU_CLOSED).size(), 1u);
  EXPECT_EQ(seen_.Of(UIEV_SUBMENU_CLOSED)[0].param1, KC_RIGHT);
}

TEST_F(MenuTest, AMenuSetsItsDefaults) {
  uiMenu* menu = Menu(0);
  EXPECT_EQ(menu->PopupStyle(), 0x1bu);
  EXPECT_EQ(menu->MaxRows(), 6);
  // The inset is kept as a setting even with no rows; it is applied only beyond MaxRows.
  EXPECT_EQ(menu->ListInset(), 3);
  ASSERT_NE(menu->List(), nullptr);
  // 0x22 asked; a list with a buffer of its own drops the see-through bit.
  EXPECT_EQ(menu->List()->Style() & ~UIWS_TRANSPARENT, uint32_t(UIWS_SCROLLBAR));
  EXPECT_TRUE(menu->List()->ListStyle() & UILS_WRAP);
  EXPECT_TRUE(menu->Panel()->InFocusChain(menu->List()));
  EXPECT_FALSE(menu->IsVisible());
  menu->AddItem(nullptr);  // ignored
  EXPECT_EQ(menu->List()->GetItemCount(), 0);
}

// ------------------------------------------------------------ background

class BackgroundTest : public MenuTest {
 protected:
  // A modal top-level frame over part of the screen, shown with the focus.
  uiFrame* ModalFrame() {
    auto* frame = Own(new uiFrame());
    // The points (20, 20) and (470, 790) used below lie outside this rectangle, so they show or
    // hit the background.
    const fwRect r(60, 400, 420, 600);
    EXPECT_EQ(frame->Create(root_, &r, 0, UIWS_ABSOLUTE | UIWS_TOPLEVEL), 1);
    frame->Show(1, 1, 1);
    frame->AddListener(&seen_);
    return frame;
  }
};

TEST_F(BackgroundTest, AModalFrameGetsABackgroundOverTheScreen) {
  ModalFrame();
  auto* background = dynamic_cast<uiModalBackground*>(manager_->ModalBackground());
  ASSERT_NE(background, nullptr);
  EXPECT_TRUE(background->IsVisible());
  const fwSize screen = uiWindowManager::ClientAreaSize();
  EXPECT_EQ(ScreenRectOf(background), fwRect(0, 0, screen.width, screen.height));
  PaintAll();
  const uint32_t shaded = Px(20, 20);
  // The mask takes the lowest colour channel. The two limits accept a range of shades instead of
  // fixing one exact value.
  EXPECT_LT(shaded & 0xff, 0xc0u) << "the page below is darkened";
  EXPECT_GT(shaded & 0xff, 0x40u) << "but still shows through";
  EXPECT_TRUE(Near(Px(470, 790), shaded));
}

TEST_F(BackgroundTest, AHoleIsLeftUntouched) {
  ModalFrame();
  auto* background = static_cast<uiModalBackground*>(manager_->ModalBackground());
  ASSERT_NE(background, nullptr);
  // The hole lies above the frame, which starts at y 400, so the frame cannot cover a probe near
  // the hole.
  background->SetHole(fwRect(100, 100, 300, 200));
  PaintAll();
  const uint32_t white = 0xffffff;
  struct Probe {
    int x, y;
    bool shaded;
  };
  // Right and bottom edges are exclusive: (299, 199) is still in the hole, while x 300 or y 200 is
  // already shaded.
  const Probe probes[] = {{100, 100, false}, {299, 199, false}, {200, 150, false}, {99, 150, true},
                          {300, 150, true},  {200, 99, true},   {200, 200, true},  {10, 700, true}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    if (p.shaded) EXPECT_FALSE(Near(Px(p.x, p.y), white));
    else EXPECT_TRUE(Near(Px(p.x, p.y), white));
  }
}

TEST_F(BackgroundTest, ATapOutsideTheFrameReportsTapThenRelease) {
  uiFrame* frame = ModalFrame();
  uiWindow* background = manager_->ModalBackground();
  ASSERT_NE(background, nullptr);
  // The background reports through the active frame, so the taps below depend on this frame being
  // active.
  ASSERT_EQ(manager_->GetActiveFrame(), frame);
  PaintAll();
  Host().Tap(20, 20);
  Pump();
  std::vector<Listener::Seen> got;
  for (const auto& s : seen_.seen)
    if (s.id == UIEV_BACKGROUND_TAP || s.id == UIEV_BACKGROUND_RELEASE) got.push_back(s);
  ASSERT_EQ(got.size(), 2u);
  // Literal numbers pin the event ids, so a changed constant fails here even if sender and
  // receiver still agree.
  EXPECT_EQ(got[0].id, 0x200012u);
  EXPECT_EQ(got[1].id, 0x200023u);
  // The frame is the sender, and the background that was tapped travels in param1.
  EXPECT_EQ(got[0].window, frame);
  EXPECT_EQ(got[0].param1, reinterpret_cast<uintptr_t>(background));
  EXPECT_EQ(got[1].param1, reinterpret_cast<uintptr_t>(background));
  EXPECT_EQ(UIEV_OUTSIDE_TAP, UIEV_BACKGROUND_RELEASE);
}

TEST_F(BackgroundTest, WithoutAnActiveFrameNothingIsSent) {
  // No modal frame is shown in this test, so this background, made by hand, finds no active frame
  // to report through.
  uiModalBackground background;
  ASSERT_EQ(background.Create(root_), 1);
  background.AddListener(&seen_);
  EXPECT_EQ(background.OnTap(5, 5), UI_NOT_HANDLED);
  EXPECT_EQ(background.OnPointerUp(5, 5), UI_NOT_HANDLED);
  EXPECT_TRUE(seen_.seen.empty());
}

}  // namespace
}  // namespace poptest

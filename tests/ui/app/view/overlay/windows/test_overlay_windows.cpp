// The zoom indicator, the view overlay, the button panel and the scrap
// selector's hint on toolkit windows of the started engine: digits and key
// images in pixels read back from the headless host, the overlay's zones
// and keys, the panel's hide timer and key mode on the driven clock.
#include <gtest/gtest.h>

#include "middleware/windows/mwWindow.h"
#include "tests/ui/app/view/overlay/windows/overlay_fixture.h"
#include "ui/app/frame/uiButtonPanel.h"
#include "ui/app/view/uiScrapSelector.h"
#include "ui/app/view/uiViewOverlay.h"
#include "ui/app/view/uiZoomIndicator.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiPainter.h"

namespace overlaytest {
namespace {

// The window fixtures register one-colour images under the ids their window draws, then create the
// window from a layout row, so a pixel read back after PaintAll tells which image lies there.
// Input arrives through the host's pointer calls or as events given to DispatchEvent, and the
// input byte in State() selects touch or key behaviour. OverlayTest::SetUp resets that state, so a
// test may change it without undoing it. Timer checks advance the clock with Hold. The scrap tests
// build a selector directly and read its last bubble instead of pixels.
constexpr uint32_t kBackgroundLeft = 0x202020, kBackgroundMiddle = 0x404040, kBackgroundRight = 0x606060;
// Full red with no green, which no digit has: digit 0 has no red at all, and red grows only to 180
// at digit 9.
constexpr uint32_t kPercentColour = 0xff00ff;

// Digit d drawn in a colour of its own.
uint32_t DigitColour(int d) { return 0x0000ffu | (uint32_t(d * 25) << 8) | (uint32_t(d * 20) << 16); }

// Puts the indicator in layout row 368 and keeps its screen rectangle, so that the tests can
// address digit places by number.
class ZoomIndicatorTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before root_ and layout_ are used.
    if (HasFatalFailure()) return;
    // The caps are 6 wide, so a probe 2 pixels in from either end lands on a cap. The middle piece
    // shows wherever a digit place is left empty.
    Image(160, 6, 40, kBackgroundLeft);
    Image(161, 4, 40, kBackgroundMiddle);
    Image(162, 6, 40, kBackgroundRight);
    // Digit d is image 163 + d: 0 is image 163 and 9 is image 172, the one whose 16 by 30 size the
    // indicator reports as its digit size.
    for (int d = 0; d < 10; ++d) Image(uint32_t(163 + d), 16, 30, DigitColour(d));
    Image(173, 20, 30, kPercentColour);
    fwRect rect;
    layout_.GetRect(368, &rect);
    indicator_ = Own(new uiZoomIndicator());
    ASSERT_EQ(indicator_->Create(root_, &rect), 1);
    indicator_->Show(1, 0, 1);
    // Native() is dereferenced on the next line, so this check has to be fatal.
    ASSERT_TRUE(indicator_->Native());
    indicator_->Native()->GetRect(2, &screen_);
  }
  // The colour at the middle of digit place p (0 hundreds, 1 tens, 2
  // units, 3 the percent sign).
  uint32_t Place(int p) {
    // Works out to 8, 26, 44 and 60: digits 16 wide with a gap of 2 after the hundreds and after
    // the tens, and none before the percent sign.
    const int32_t lefts[] = {8, 8 + 16 + 2, 8 + 32 + 4, 8 + 48 + 4};
    // The tens place, for example, is read at x = 381 + 26 + 6 = 413 and y = 9 + 15 = 24.
    return Px(screen_.left + lefts[p] + 6, screen_.top + 15);
  }
  // Place reads pixels that are already painted, so a new value needs both the redraw request and
  // the paint before it can be checked.
  void ShowValue(int32_t value) {
    indicator_->SetValue(value);
    indicator_->Redraw();
    PaintAll();
  }
  uiZoomIndicator* indicator_ = nullptr;
  fwRect screen_;
};

TEST_F(ZoomIndicatorTest, DigitsInPixels) {
  EXPECT_EQ(indicator_->DigitWidth(), 16) << "the digit size is image 172's";
  EXPECT_EQ(indicator_->DigitHeight(), 30);
  EXPECT_EQ(screen_, fwRect(381, 9, 472, 72)) << "layout row 368";

  // The zeros after a hundreds digit are drawn as image 163, not left out.
  ShowValue(100);
  EXPECT_TRUE(Near(Place(0), DigitColour(1))) << std::hex << Place(0);
  EXPECT_TRUE(Near(Place(1), DigitColour(0))) << std::hex << Place(1);
  EXPECT_TRUE(Near(Place(2), DigitColour(0))) << std::hex << Place(2);
  EXPECT_TRUE(Near(Place(3), kPercentColour)) << std::hex << Place(3);

  // 5 shows as "05%": the hundreds place keeps the background.
  ShowValue(5);
  EXPECT_TRUE(Near(Place(0), kBackgroundMiddle)) << std::hex << Place(0);
  EXPECT_TRUE(Near(Place(1), DigitColour(0))) << std::hex << Place(1);
  EXPECT_TRUE(Near(Place(2), DigitColour(5))) << std::hex << Place(2);
  EXPECT_TRUE(Near(Place(3), kPercentColour));

  // Painted over the 05% from before: the tens digit changes from 0 to 7 while the units digit
  // stays 5.
  ShowValue(75);
  EXPECT_TRUE(Near(Place(0), kBackgroundMiddle));
  EXPECT_TRUE(Near(Place(1), DigitColour(7)));
  EXPECT_TRUE(Near(Place(2), DigitColour(5)));
  // The caps at their own width.
  EXPECT_TRUE(Near(Px(screen_.left + 2, screen_.top + 35), kBackgroundLeft));
  // Reads x = 472 - 2 = 470, within the 6 pixels of the right cap, and y = 9 + 35 = 44, below the
  // 30-pixel digits.
  EXPECT_TRUE(Near(Px(screen_.right - 2, screen_.top + 35), kBackgroundRight));
}

// Three digit places hold 0 to 999, so 1234 is kept as 999 and -20 as 0. Value() returns the
// clamped number, not the one passed in.
TEST_F(ZoomIndicatorTest, ValuesOutsideTheDigitPlacesAreClamped) {
  ShowValue(1234);
  EXPECT_EQ(indicator_->Value(), 999);
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(Near(Place(p), DigitColour(9))) << p;
  ShowValue(-20);
  EXPECT_EQ(indicator_->Value(), 0);
  EXPECT_TRUE(Near(Place(0), kBackgroundMiddle));
  EXPECT_TRUE(Near(Place(1), DigitColour(0)));
  EXPECT_TRUE(Near(Place(2), DigitColour(0)));
}

// PaintOrder is static, so this needs neither engine nor window. It fills both arrays and returns
// how many entries it used. The digits start at index 3, highest place first, and the percent sign
// comes last: 100 gives 3 + 3 + 1 = 7.
TEST(ZoomIndicatorOrder, ImagesAndPlacesOfAPaint) {
  uint32_t ids[7];
  int32_t lefts[7];
  ASSERT_EQ(uiZoomIndicator::PaintOrder(100, 16, ids, lefts), 7);
  EXPECT_EQ(ids[3], 164u);
  EXPECT_EQ(ids[4], 163u);
  EXPECT_EQ(ids[5], 163u);
  EXPECT_EQ(ids[6], 173u);
  EXPECT_EQ(lefts[3], 8);
  EXPECT_EQ(lefts[4], 8 + 16 + 2);
  EXPECT_EQ(lefts[5], 8 + 32 + 4);
  EXPECT_EQ(lefts[6], 8 + 48 + 4) << "the percent sign follows the units digit";
  // Without the hundreds digit the later entries move down by one: index 3 is now the tens digit 0
  // (image 163) and index 4 the units digit, 163 + 5 = 168.
  ASSERT_EQ(uiZoomIndicator::PaintOrder(5, 16, ids, lefts), 6) << "no hundreds digit below 100";
  EXPECT_EQ(ids[3], 163u);
  EXPECT_EQ(ids[4], 168u);
}

// ------------------------------------------------------------ the overlay

class ViewOverlayTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    if (HasFatalFailure()) return;
    // Image 534 is the strip's background, 189 the button at rest and 190 the button while pressed
    // or selected by key. The button's 49 by 44 size matches its rectangle, 431 to 480 across and
    // 0 to 44 down.
    Image(534, 8, 8, 0x103050);
    Image(189, 49, 44, 0x00c000);
    Image(190, 49, 44, 0xc00000);
    fwRect rect;
    layout_.GetRect(uiViewOverlay::kLayoutStrip, &rect);
    overlay_ = Own(new uiViewOverlay());
    ASSERT_EQ(overlay_->Create(root_, &rect), 1);
    // Left hidden here; a test that paints or sends input calls Show with its own arguments.
    overlay_->Show(0, 0, 1);
  }
  uiViewOverlay* overlay_ = nullptr;
};

// The hit rectangle reaches one button width further left than the drawn button, from 431 to 382,
// and shares its other three edges. It still ends well clear of the text, whose right edge is 239.
TEST_F(ViewOverlayTest, LayoutAndTheWidenedButtonHitRectangle) {
  EXPECT_EQ(overlay_->TextRect(), fwRect(9, 9, 239, 32));
  EXPECT_EQ(overlay_->ButtonRect(), fwRect(431, 0, 480, 44));
  EXPECT_EQ(overlay_->ButtonHitRect(), fwRect(431 - 49, 0, 480, 44));
}

// One pointer story told in order: each step starts from the zone and pressed state that the step
// before left behind.
TEST_F(ViewOverlayTest, PressZonesColoursAndButtonImageInPixels) {
  overlay_->Show(1, 0, 1);
  // Set to 1 so that the release outside can be seen to keep it and the closing tap to clear it.
  overlay_->SetBlockedFlag(1);
  PaintAll();
  EXPECT_TRUE(Near(Px(460, 20), 0x00c000)) << std::hex << Px(460, 20);
  EXPECT_TRUE(Near(Px(300, 40), 0x103050)) << "the strip's background";

  // A press one button-width left of the button is a press on the button.
  Host().Press(400, 20);
  // x = 400 lies left of the drawn button at 431 but inside the hit rectangle, which starts at
  // 382.
  EXPECT_EQ(overlay_->Zone(), uiViewOverlay::kZoneButton);
  EXPECT_EQ(overlay_->ButtonPressed(), 1u);
  PaintAll();
  EXPECT_TRUE(Near(Px(460, 20), 0xc00000)) << "image 190 while pressed";
  // Sliding onto the text changes the zone and the colours.
  Host().Move(100, 20);
  // The pointer is still down, so the zone follows the move. Leaving the button zone also brings
  // image 189 back.
  EXPECT_EQ(overlay_->Zone(), uiViewOverlay::kZoneText);
  EXPECT_EQ(overlay_->TextColour(), 0xffd782u);
  EXPECT_EQ(overlay_->ButtonImage(), 189u);
  // Out of the strip: no zone; a release there does nothing.
  Host().Move(100, 300);
  EXPECT_EQ(overlay_->Zone(), uiViewOverlay::kZoneNone);
  EXPECT_EQ(overlay_->TextColour(), 0xc8c8c8u);
  Host().Release(100, 300);
  // The release ends the pointer-down state even though no zone was under it to act on.
  EXPECT_TRUE(overlay_->IsVisible());
  EXPECT_EQ(overlay_->BlockedFlag(), 1);
  EXPECT_EQ(overlay_->PointerDown(), 0u);

  // A tap on the close button hides the strip and clears the flag.
  Host().Tap(460, 20);
  EXPECT_FALSE(overlay_->IsVisible());
  EXPECT_EQ(overlay_->BlockedFlag(), 0);
  EXPECT_EQ(overlay_->Zone(), uiViewOverlay::kZoneNone);
  EXPECT_TRUE(overlay_->AllowedUrl().IsEmpty());
}

// With the input byte at 1 the look follows the key selection: 0 lights the text, 1 the button. No
// pointer touches the strip here, so the highlight cannot come from a pointer zone.
TEST_F(ViewOverlayTest, KeySelectionDrivesTheLookWithTheInputByte) {
  overlay_->Show(1, 1, 1);
  State().inputByte = 1;
  EXPECT_EQ(overlay_->TextColour(), 0xffd782u) << "the text is selected at first";
  EXPECT_EQ(overlay_->ButtonImage(), 189u);
  fwEvent right = {EV_KEY_DOWN, 0, KC_RIGHT, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(overlay_, &right), UI_HANDLED_SUCCESS);
  EXPECT_EQ(overlay_->KeySelection(), 1u);
  EXPECT_EQ(overlay_->TextColour(), 0xc8c8c8u);
  EXPECT_EQ(overlay_->ButtonImage(), 190u);
  PaintAll();
  EXPECT_TRUE(Near(Px(460, 20), 0xc00000));
  fwEvent left = {EV_KEY_DOWN, 0, KC_LEFT, 0};
  uiWindow::DispatchEvent(overlay_, &left);
  EXPECT_EQ(overlay_->KeySelection(), 0u);
  // Delete on key up closes.
  fwEvent del = {EV_KEY_UP, 0, KC_DELETE, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(overlay_, &del), UI_HANDLED_SUCCESS);
  EXPECT_FALSE(overlay_->IsVisible());
}

// ------------------------------------------------------------ the button panel

class ButtonPanelTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    if (HasFatalFailure()) return;
    // Image 620 + n gets red 16 * n over a fixed blue of 0x40, from 0x100040 for 621 to 0xa00040
    // for 630, so the red alone tells the images apart.
    for (uint32_t id = 621; id <= 630; ++id) Image(id, 40, 30, 0x100000u * (id - 620) + 0x40u);
    fwRect rect;
    layout_.GetRect(uiButtonPanel::kLayoutPanel, &rect);
    panel_ = Own(new uiButtonPanel());
    ASSERT_EQ(panel_->Create(root_, &rect), 1);
  }
  // Looks at the window's own state and counts a null pointer as not shown. A button can be shown
  // in this sense while its panel is hidden, which the hide-timer test below relies on.
  static bool Shown(uiWindow* w) { return w && w->State() == UISTATE_SHOWN; }
  uiButtonPanel* panel_ = nullptr;
};

TEST_F(ButtonPanelTest, ButtonsTheirImagesAndTheHideTimer) {
  ASSERT_NE(panel_->FitWidthButton(), nullptr);
  EXPECT_EQ(panel_->FitWidthButton()->focusedImage, 630u);
  EXPECT_EQ(panel_->FitWidthButton()->normalImage, 629u);
  EXPECT_EQ(panel_->ZoomDownButton()->focusedImage, 628u);
  EXPECT_EQ(panel_->ZoomUpButton()->normalImage, 625u);
  EXPECT_EQ(panel_->ViewModeButton()->focusedImage, 624u);
  EXPECT_EQ(panel_->ViewModeButton()->normalImage, 623u);
  EXPECT_FALSE(Shown(panel_->ViewModeButton())) << "hidden once made";
  EXPECT_EQ(panel_->ControlCount(), 4u);
  EXPECT_EQ(panel_->FocusChainLength(), 0u) << "added as not focusable";

  panel_->Show(1, 0, 1);
  EXPECT_TRUE(Shown(panel_->ViewModeButton()));
  EXPECT_TRUE(Shown(panel_->ZoomUpButton()));
  EXPECT_TRUE(panel_->HideTimerRunning());
  // The two holds add up to 2200 ms and so bracket the 2000 ms limit: 1900 is short of it, the
  // next 300 passes it.
  Hold(1900);
  EXPECT_TRUE(Shown(panel_->FitWidthButton())) << "not before 2000 ms";
  Hold(300);
  EXPECT_FALSE(panel_->HideTimerRunning());
  EXPECT_FALSE(Shown(panel_->FitWidthButton()));
  EXPECT_FALSE(Shown(panel_->ZoomDownButton()));
  EXPECT_FALSE(Shown(panel_->ZoomUpButton()));
  EXPECT_TRUE(Shown(panel_->ViewModeButton())) << "the view-mode button stays";
  EXPECT_TRUE(panel_->IsVisible());
}

TEST_F(ButtonPanelTest, TheHideTimerLeavesAHiddenPanelAlone) {
  panel_->Show(1, 0, 1);
  // The qualified call runs the base class's Show and skips whatever the panel's own does on
  // hiding, so the timer started above can run out while the panel is hidden.
  panel_->uiWindow::Show(0, 0, 1);
  Hold(2200);
  EXPECT_FALSE(panel_->HideTimerRunning());
  EXPECT_TRUE(Shown(panel_->ZoomUpButton())) << "the timer does not hide the buttons of a hidden panel";
}

TEST_F(ButtonPanelTest, KeyModeShowsNoButtonsStartsNoTimerAndPaintsTheKeyImages) {
  State().inputByte = 1;
  // In both directions the input byte is set before the activate event, so the panel finds the new
  // mode when it handles the event.
  fwEvent activate = {UIEV_APP_ACTIVATE, 0, 1, 0};
  uiWindow::DispatchEvent(panel_, &activate);
  fwRect screen;
  panel_->Native()->GetRect(2, &screen);
  EXPECT_EQ(screen, fwRect(0, 763, 480, 800)) << "layout row 90";
  panel_->Show(1, 0, 1);
  EXPECT_FALSE(panel_->HideTimerRunning());
  for (uiWindow* b : {static_cast<uiWindow*>(panel_->ViewModeButton()), static_cast<uiWindow*>(panel_->FitWidthButton()),
                      static_cast<uiWindow*>(panel_->ZoomDownButton()), static_cast<uiWindow*>(panel_->ZoomUpButton())}) {
    EXPECT_FALSE(Shown(b));
  }
  panel_->Redraw();
  PaintAll();
  // The key rectangles are relative to the panel, so the probes add the panel's screen corner and
  // then go 5 pixels inside.
  const fwRect left = panel_->LeftKeyRect(), right = panel_->RightKeyRect();
  EXPECT_TRUE(Near(Px(screen.left + left.left + 5, screen.top + left.top + 5), 0x100000u * 2 + 0x40u))
      << "image 622 at the left key rectangle";
  EXPECT_TRUE(Near(Px(screen.left + right.left + 5, screen.top + right.top + 5), 0x100000u * 1 + 0x40u))
      << "image 621 at the right key rectangle";

  // Back to touch: row 85 and the view-mode button.
  State().inputByte = 0;
  activate.param1 = 0;
  // The panel is still shown from before, so the view-mode button returns with this event and
  // needs no further Show.
  uiWindow::DispatchEvent(panel_, &activate);
  panel_->Native()->GetRect(2, &screen);
  EXPECT_EQ(screen, fwRect(6, 729, 476, 800));
  EXPECT_TRUE(Shown(panel_->ViewModeButton()));
  EXPECT_FALSE(Shown(panel_->ZoomUpButton())) << "the zoom buttons wait for the next show";
}

// SetUp leaves the active view null. The button still handles the press and stops the timer, but
// SetViewMode is not reached, so its call counter stays 0.
TEST_F(ButtonPanelTest, WithoutAnActiveViewButtonPressesDoNothing) {
  panel_->Show(1, 0, 1);
  uiButton* button = panel_->ViewModeButton();
  fwEvent press = {EV_MOUSE_DOWN, 0, 0, ui_PackPoint(5, 5)};
  EXPECT_EQ(uiWindow::DispatchEvent(button, &press), UI_HANDLED_SUCCESS);
  EXPECT_FALSE(panel_->HideTimerRunning()) << "a press stops the hide timer";
  fwEvent release = {EV_MOUSE_UP, 0, 0, ui_PackPoint(5, 5)};
  uiWindow::DispatchEvent(button, &release);
  EXPECT_EQ(State().viewModeCalls, 0);
  EXPECT_TRUE(panel_->IsVisible());
}

// ------------------------------------------------------------ the scrap hint

uiWindow* g_lastHint = nullptr;
// Makes plain hint windows and no dialog.
class HintMaker final : public uiScrapWindowMaker {
 public:
  // A window that fails to create is deleted here and reported as null, so the selector is not
  // handed a half-made hint.
  uiWindow* CreateHint(uiWindow* parent, const fwRect* rect) override {
    auto* hint = new uiWindow();
    if (!hint->Create(parent, rect, 0)) {
      delete hint;
      return nullptr;
    }
    g_lastHint = hint;
    return hint;
  }
  uiWindow* CreateDialog(uiWindow*, const fwRect*, IBase*, int32_t, int32_t) override { return nullptr; }
};

TEST_F(OverlayTest, TheScrapHintGoesAfter2000MsOrNeverComesWithoutItsWindow) {
  {
    // The scopes matter: this selector is gone before a maker is installed, and the second one is
    // gone before the maker is taken away.
    uiScrapSelector selector;
    selector.ShowNotice();
    EXPECT_EQ(selector.NoticeWindow(), nullptr) << "no hint window can be made yet";
    EXPECT_FALSE(selector.NoticeTimerRunning());
  }
  HintMaker maker;
  // The maker is a local passed by address, so it has to outlive the selector in the scope below.
  uiScrapSelector::SetWindowMaker(&maker);
  {
    uiScrapSelector selector;
    selector.ShowNotice();
    ASSERT_NE(selector.NoticeWindow(), nullptr);
    fwRect screen;
    selector.NoticeWindow()->Native()->GetRect(2, &screen);
    EXPECT_EQ(screen, fwRect(0, 0, 480, 56)) << "layout row 421";
    EXPECT_TRUE(selector.NoticeWindow()->IsVisible());
    EXPECT_TRUE(selector.NoticeTimerRunning());
    Hold(1900);
    EXPECT_NE(selector.NoticeWindow(), nullptr);
    Hold(300);
    // Once the timer fires, the selector gives back null, so a hint pointer taken earlier must not
    // be used after the hold.
    EXPECT_EQ(selector.NoticeWindow(), nullptr);
    EXPECT_FALSE(selector.NoticeTimerRunning());
    // A press takes the hint away at once.
    selector.ShowNotice();
    ASSERT_NE(selector.NoticeWindow(), nullptr);
    selector.Press(10, 10);
    EXPECT_EQ(selector.NoticeWindow(), nullptr);
    EXPECT_FALSE(selector.NoticeTimerRunning());
    // The press also leaves a bubble of a single marker image, unlike the size bubble, which has
    // three pieces.
    EXPECT_EQ(selector.LastBubble().count, 1);
    EXPECT_EQ(selector.LastBubble().images[0], uiScrapSelector::kImageMarker);
  }
  // Takes the static pointer back before the local maker goes out of scope; later selectors would
  // otherwise reach a dead object.
  uiScrapSelector::SetWindowMaker(nullptr);
}

}  // namespace
}  // namespace overlaytest

namespace overlaytest {
namespace {

// The size bubble grows away from the selection: left of a pointer at the
// selection's right side (cap 517, middle 518, tail 519 three pixels lower),
// right of a pointer at its left side (tail 514, middle 515, cap 516).
TEST_F(OverlayTest, TheSizeBubbleSidesAndPieces) {
  // Widths run from 10 for image 514 to 15 for 519, so a piece's width also shows which image was
  // measured.
  for (uint32_t id = 514; id <= 519; ++id) Image(id, 10 + int(id - 514), 30, 0x303030);
  uiScrapSelector selector;
  uiPainter painter(root_);
  const fwRect rect(100, 100, 300, 250);
  // The pointer is at the selection's bottom right corner. The text is the selection's size: 300 -
  // 100 by 250 - 100.
  selector.DrawSizeBubble(&painter, 300, 250, &rect);
  const uiScrapSelector::Bubble& left = selector.LastBubble();
  ASSERT_EQ(left.count, 3);
  EXPECT_STREQ(left.text, "200,150");
  EXPECT_EQ(left.images[0], 519u);
  // The tail is centred on the pointer: 15 / 2 is 7 in integers, so its left edge is 293. Its top
  // is 213, three below the middle piece's 210.
  EXPECT_EQ(left.rects[0].left, 300 - 15 / 2);
  EXPECT_EQ(left.rects[0].top, 250 - 37);
  EXPECT_EQ(left.images[1], 518u);
  // Copied by value because left may refer to the bubble that the second draw overwrites.
  const int32_t middle = left.rects[1].Width();
  EXPECT_EQ(left.rects[1].right, 300 - 15 / 2) << "the middle ends at the tail";
  EXPECT_EQ(left.rects[1].top, 250 - 40);
  EXPECT_EQ(left.images[2], 517u);
  EXPECT_EQ(left.rects[2].right, left.rects[1].left) << "the cap ends where the middle starts";
  EXPECT_EQ(left.textRect, fwRect(left.rects[1].left, 210, left.rects[1].right, 210 + 30));

  selector.DrawSizeBubble(&painter, 100, 100, &rect);
  const uiScrapSelector::Bubble& right = selector.LastBubble();
  ASSERT_EQ(right.count, 3);
  EXPECT_EQ(right.images[0], 514u);
  // Image 514 is 10 wide, so centring it on x = 100 gives 95 to 105. This tail is not lowered: its
  // top is 100 - 40 = 60, level with the other pieces.
  EXPECT_EQ(right.rects[0], fwRect(100 - 5, 60, 100 - 5 + 10, 90));
  EXPECT_EQ(right.images[1], 515u);
  EXPECT_EQ(right.rects[1].left, 100 - 5 + 10);
  EXPECT_EQ(right.rects[1].Width(), middle) << "the text's width and 14";
  EXPECT_EQ(right.images[2], 516u);
  EXPECT_EQ(right.rects[2].left, right.rects[1].right);
  EXPECT_EQ(right.rects[2].Width(), 12);
}

}  // namespace
}  // namespace overlaytest

// The overlay windows with the real browser view: the started library with
// the stand-in core on the headless host and the browser view tests' page
// server on 127.0.0.1. An allowed pop-up reloads the page, the button
// panel's pointer table drives the view's zoom, the magnifier shows a
// focused field twice its size, the scrap selector scrolls by itself at an
// edge, and the view dialog hands its answers to the engine view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/fwEngineTables.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_memory.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/frame/uiButtonPanel.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiPageMagnifier.h"
#include "ui/app/view/uiScrapSelector.h"
#include "ui/app/view/uiViewDialog.h"
#include "ui/app/view/uiViewOverlay.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/app/view/uiZoomIndicator.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

using viewtest::ViewTest;

// The main frame's answers with an input byte the test sets.
viewtest::InputByteAnswers g_frameAnswers;

class OverlayViewTest : public viewtest::ActiveViewTest {
 protected:
  void SetUp() override {
    ActiveViewTest::SetUp();
    if (HasFatalFailure()) return;
    g_frameAnswers.inputByte = 0;
    ui_RegisterMainFrame(&g_frameAnswers);
  }
  void TearDown() override {
    while (!mine_.empty()) {
      delete mine_.back();
      mine_.pop_back();
    }
    uiScrapSelector::SetWindowMaker(nullptr);
    uiViewDialog::SetAnswerObserver(nullptr);
    ui_UnregisterMainFrame(&g_frameAnswers);
    ActiveViewTest::TearDown();
  }
  template <class T>
  T* Own(T* window) {
    mine_.push_back(window);
    return window;
  }
  static fwRect Layout(uint32_t id) {
    fwRect rect;
    uiAppContext::LayoutManager()->GetRect(id, &rect);
    return rect;
  }
  int Requests(const std::string& path) {
    const auto& lines = server_->Lines();
    return int(std::count(lines.begin(), lines.end(), "req " + path));
  }
  static fwRect Screen(uiWindow* w) {
    fwRect r;
    w->Native()->GetRect(2, &r);
    return r;
  }
  uint32_t Px(int x, int y) { return engine_->host().Pixel(x, y) & 0xffffffu; }

  std::vector<uiWindow*> mine_;
};

// ------------------------------------------------------------ overlay

class OverlayOnViewTest : public OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Load(view_, Url("/page/1")));
    ASSERT_EQ(Requests("/page/1"), 1);
    const fwRect strip = Layout(uiViewOverlay::kLayoutStrip);
    overlay_ = Own(new uiViewOverlay());
    ASSERT_EQ(overlay_->Create(Frame(), &strip), 1);
    overlay_->Show(0, 0, 1);
    // The view blocked a pop-up: the strip shows.
    overlay_->SetBlockedFlag(1);
    overlay_->Show(1, 1, 1);
  }
  uiViewOverlay* overlay_ = nullptr;
};

TEST_F(OverlayOnViewTest, TappingTheTextAllowsThePopUpsAndReloadsThePage) {
  const fwRect at = Screen(overlay_);
  engine_->host().Tap(at.left + 60, at.top + 20);
  ASSERT_TRUE(WaitIdle(view_));
  EXPECT_EQ(Requests("/page/1"), 2) << "the page was loaded again";
  EXPECT_STREQ(overlay_->AllowedUrl().GetString(), Url("/page/1").c_str());
  EXPECT_FALSE(overlay_->IsVisible());
  EXPECT_EQ(overlay_->BlockedFlag(), 0);
}

TEST_F(OverlayOnViewTest, TheCloseButtonAndOkAfterRightOnlyHide) {
  const fwRect at = Screen(overlay_);
  // One button-width left of the close button counts as the button.
  engine_->host().Tap(at.left + 400, at.top + 20);
  Pump(300);
  EXPECT_FALSE(overlay_->IsVisible());
  EXPECT_TRUE(overlay_->AllowedUrl().IsEmpty());

  overlay_->Show(1, 1, 1);
  fwEvent right = {EV_KEY_DOWN, 0, KC_RIGHT, 0};
  uiWindow::DispatchEvent(overlay_, &right);
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(overlay_, &ok);
  Pump(300);
  EXPECT_FALSE(overlay_->IsVisible());
  EXPECT_TRUE(overlay_->AllowedUrl().IsEmpty());
  EXPECT_EQ(Requests("/page/1"), 1) << "no reload";
}

TEST_F(OverlayOnViewTest, OkWithTheDefaultSelectionOpens) {
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(overlay_, &ok);
  ASSERT_TRUE(WaitIdle(view_));
  EXPECT_EQ(Requests("/page/1"), 2);
  EXPECT_STREQ(overlay_->AllowedUrl().GetString(), Url("/page/1").c_str());
}

// ------------------------------------------------------------ button panel

class PanelOnViewTest : public OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Load(view_, Url("/long")));
    const fwRect rect = Layout(uiButtonPanel::kLayoutPanel);
    panel_ = Own(new uiButtonPanel());
    ASSERT_EQ(panel_->Create(Frame(), &rect), 1);
    panel_->Show(1, 0, 1);
  }
  // A pointer event of a button at (x, y) relative to it.
  void Pointer(uiButton* button, uint32_t id, int32_t x, int32_t y) {
    fwEvent event = {id, 0, 0, ui_PackPoint(x, y)};
    uiWindow::DispatchEvent(button, &event);
  }
  uiButtonPanel* panel_ = nullptr;
};

TEST_F(PanelOnViewTest, TheViewModeButtonHidesThePanelAndChangesTheModeOnlyInside) {
  uiButton* button = panel_->ViewModeButton();
  Frame()->SetViewMode(1);
  Pointer(button, EV_MOUSE_DOWN, 10, 10);
  Pointer(button, EV_MOUSE_UP, 500, 10);  // released outside
  EXPECT_EQ(Frame()->ViewMode(), 1u) << "the mode stays";
  EXPECT_FALSE(panel_->IsVisible()) << "the panel hides all the same";

  panel_->Show(1, 0, 1);
  Pointer(button, EV_MOUSE_DOWN, 10, 10);
  Pointer(button, EV_MOUSE_UP, 10, 10);
  EXPECT_EQ(Frame()->ViewMode(), 0u);
  EXPECT_FALSE(panel_->IsVisible());
}

TEST_F(PanelOnViewTest, FitWidthOnlyWhenReleasedInside) {
  uiWebView* controller = view_->Controller();
  const int32_t fit = controller->GetFitWidthPercent();
  const int32_t zoomed = fit * 2;
  controller->SetZoomPercent(zoomed);
  Pump(300);
  int32_t percent = 0;
  controller->GetZoomPercent(&percent);
  ASSERT_EQ(percent, zoomed);
  uiButton* button = panel_->FitWidthButton();
  Pointer(button, EV_MOUSE_DOWN, 10, 10);
  EXPECT_FALSE(panel_->HideTimerRunning()) << "a press stops the hide timer";
  Pointer(button, EV_MOUSE_UP, -5, 10);
  Pump(1000);
  controller->GetZoomPercent(&percent);
  EXPECT_EQ(percent, zoomed) << "released outside: nothing";
  EXPECT_TRUE(panel_->IsVisible());
  Pointer(button, EV_MOUSE_DOWN, 10, 10);
  Pointer(button, EV_MOUSE_UP, 10, 10);
  Pump(1000);
  controller->GetZoomPercent(&percent);
  EXPECT_EQ(percent, fit) << "fitted to the width";
}

TEST_F(PanelOnViewTest, AZoomButtonZoomsWhileHeldAndSlidingOffEndsIt) {
  for (uiButton* button : {panel_->ZoomUpButton(), panel_->ZoomDownButton()}) {
    Pointer(button, EV_MOUSE_DOWN, 20, 20);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_CENTRE_ZOOM);
    Pointer(button, EV_MOUSE_MOVE, 25, 20);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_CENTRE_ZOOM) << "a move on the button adds a step";
    Pointer(button, EV_MOUSE_MOVE, 25, 300);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE) << "the first move off the button ends the zoom";
    Pointer(button, EV_MOUSE_MOVE, 25, 320);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
    Pointer(button, EV_MOUSE_UP, 25, 320);
    Pump(100);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
    // Held to the release: the zoom indicator shows the percentage.
    Pointer(button, EV_MOUSE_DOWN, 20, 20);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_CENTRE_ZOOM);
    // The zoom steps on until newer pointer input waits: two moves are
    // queued, the first one runs the step, the second one stops it.
    const HWND host = engine_->host().window();
    PostMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PostMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    engine_->host().Pump(1);
    auto* indicator = dynamic_cast<uiZoomIndicator*>(view_->ZoomIndicator());
    ASSERT_NE(indicator, nullptr) << "a zoom step shows the indicator";
    EXPECT_TRUE(indicator->IsVisible());
    EXPECT_GT(indicator->Value(), 0);
    EXPECT_LE(indicator->Value(), 999);
    Pointer(button, EV_MOUSE_UP, 20, 20);
    EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
    EXPECT_EQ(view_->ZoomIndicator(), nullptr) << "the end of the zoom takes the indicator away";
    Pump(200);
  }
}

// ------------------------------------------------------------ magnifier

// With and without the image pack: the lens frame's art is see-through
// inside, so the magnified page shows through it.
class MagnifierTest : public OverlayViewTest, public ::testing::WithParamInterface<bool> {
 protected:
  MagnifierTest() { imagePack_ = GetParam(); }
};

// The stand-in core gives form fields no geometry yet, so the magnifier is
// placed over a link of the page, as the view places it over a
// single-line field.
TEST_P(MagnifierTest, ShowsAnElementOfThePageAtTwiceItsSize) {
  ASSERT_TRUE(Load(view_, Url("/links")));
  uintptr_t input = Element(u"A");
  ASSERT_NE(input, 0u);
  int32_t fx = 0, fy = 0, fw = 0, fh = 0;
  ui_GetElementRect(view_->Controller(), input, 0, &fx, &fy, &fw, &fh);
  ASSERT_GT(fw, 0);
  const fwRect field(fx, fy, fx + fw, fy + fh);
  uiPageMagnifier* magnifier = Own(uiPageMagnifier::CreateForView());
  ASSERT_NE(magnifier, nullptr) << "layout row 320 is not empty";
  EXPECT_FALSE(magnifier->IsVisible()) << "made hidden";
  EXPECT_EQ(magnifier->FramePartCount(), 3);
  EXPECT_EQ(magnifier->FrameImages()[0], 428u);
  EXPECT_EQ(magnifier->FrameImages()[2], 430u);
  const fwSize own = uiAppContext::ImageSize(428);
  EXPECT_EQ(magnifier->FrameSizes()[0].width, own.width * 2) << "scaled by row 322 over row 320";

  // Placed over the link as the view places it.
  const fwRect view = Screen(view_);
  const fwRect row322 = Layout(322), row323 = Layout(323);
  // Far enough from the screen's left edge for the whole window to show.
  const int32_t x = std::min(field.left + 150, field.right - 5), y = field.top + field.Height() / 2;
  ASSERT_GT(x - row322.Width() / 2 + view.left, 0) << "the link is long enough";
  fwRect window, source;
  ASSERT_TRUE(uiBrowser::MagnifierPlacement(x, y, field, true, fwSize(row322.Width(), row322.Height()),
                                            fwSize(row323.Width(), row323.Height()), view.left, view.top, &window,
                                            &source));
  // The page as it is before the magnifier (placed over the element) covers it.
  std::vector<uint32_t> pagePixels;
  for (int32_t py = source.top - 1; py <= source.bottom; ++py) {
    for (int32_t px = source.left - 1; px <= source.right; ++px) pagePixels.push_back(Px(view.left + px, view.top + py));
  }
  auto Page = [&](int32_t sx, int32_t sy) {
    return pagePixels[size_t((sy - source.top + 1) * (source.Width() + 2) + (sx - source.left + 1))];
  };
  magnifier->ShowAt(window, source);
  Pump(100);
  EXPECT_TRUE(magnifier->IsVisible());
  EXPECT_EQ(Screen(magnifier), window);
  // A page pixel of the source shows at twice its offset in the content
  // row. Compare the whole source area, which holds part of the link.
  int same = 0, compared = 0, edges = 0;
  for (int32_t sy = source.top + 1; sy < source.bottom - 1; ++sy) {
    for (int32_t sx = source.left + 1; sx < source.right - 1; ++sx) {
      const uint32_t page = Page(sx, sy);
      const int32_t mx = window.left + row323.left + (sx - source.left) * 2 + 1;
      const int32_t my = window.top + row323.top + (sy - source.top) * 2 + 1;
      const uint32_t shown = Px(mx, my);
      ++compared;
      // Scaled text is sampled to within a page pixel, on either axis (the
      // link's underline is a horizontal edge as its letters' stems are
      // vertical ones).
      if (shown == page || shown == Page(sx - 1, sy) || shown == Page(sx + 1, sy) || shown == Page(sx, sy - 1) ||
          shown == Page(sx, sy + 1)) {
        ++same;
      }
      if (page != Page(sx - 1, sy)) ++edges;
    }
  }
  EXPECT_GT(edges, 10) << "the compared area holds some of the link's text";
  EXPECT_GE(same * 10, compared * 9) << same << " of " << compared << " pixels match the page at twice its size";
}

INSTANTIATE_TEST_SUITE_P(ArtOrNone, MagnifierTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Art" : "NoArt"; });

// ------------------------------------------------------------ scrap selector

uiWindow* g_dialog = nullptr;
IBase* g_dialogImage = nullptr;
int32_t g_dialogSize[2] = {};
// Makes plain dialog windows and no hint.
class DialogMaker final : public uiScrapWindowMaker {
 public:
  uiWindow* CreateHint(uiWindow*, const fwRect*) override { return nullptr; }
  uiWindow* CreateDialog(uiWindow* parent, const fwRect* rect, IBase* image, int32_t w, int32_t h) override {
    auto* dialog = new uiWindow();
    if (!dialog->Create(parent, rect, 0)) {
      delete dialog;
      return nullptr;
    }
    g_dialog = dialog;
    g_dialogImage = image;
    g_dialogSize[0] = w;
    g_dialogSize[1] = h;
    return dialog;
  }
};
DialogMaker g_dialogMaker;

TEST_F(OverlayViewTest, EdgeAutoScrollStartsOnceAndScrollsThePage) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  int32_t dw = 0, dh = 0;
  view_->Controller()->GetDocumentSize(&dw, &dh);
  fwRect client;
  view_->GetClientRect(&client);
  ASSERT_GT(dh, client.Height()) << "a page longer than the view";
  // Scrolled a little first so that the clamp lets steps through both ways.
  view_->Controller()->ScrollBy(0, -400, nullptr, nullptr);
  Pump(100);

  uiScrapSelector selector;
  const int32_t h = client.Height();
  selector.Press(200, h / 2);
  selector.Move(210, h / 2 + 10);
  EXPECT_EQ(selector.EdgeFlagsNow(), 0u);
  EXPECT_EQ(selector.LastPen(), uiScrapSelector::kSelectionPen);
  // Into the bottom zone, moving down: the 10 ms timer starts once.
  selector.Move(220, h - 5);
  EXPECT_EQ(selector.EdgeFlagsNow(), uiScrapSelector::kEdgeBottom);
  EXPECT_TRUE(selector.ScrollTimerRunning());
  EXPECT_EQ(selector.ScrollTimerStarts(), 1u);
  selector.Move(220, h - 4);
  selector.Move(221, h - 3);
  EXPECT_EQ(selector.ScrollTimerStarts(), 1u) << "the same flags do not restart the timer";
  // The previous point stays while the timer runs: resting moves still count
  // as moving toward the edge.
  EXPECT_EQ(selector.Previous(), fwPoint(210, h / 2 + 10));
  const fwPoint anchorBefore = selector.Anchor();
  Pump(300);
  EXPECT_LT(selector.Shift().y, 0) << "the page moved up under the finger";
  EXPECT_EQ(selector.Anchor().y - anchorBefore.y, selector.Shift().y) << "the anchor moves with the page";
  EXPECT_EQ(selector.Shift().y % uiScrapSelector::StepFor(h, dh), 0) << "whole steps of (2 x document) / view";
  // Back out of the zone: the timer stops.
  selector.Move(221, h / 2);
  EXPECT_FALSE(selector.ScrollTimerRunning());
  EXPECT_EQ(selector.PrevEdgeFlags(), 0u);
}

TEST_F(OverlayViewTest, AReleaseCapturesAndOpensTheDialogOrTellsTheRectangleIsUnsuitable) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  {
    // Press and release on one point: 0 x 0 and the notice.
    uiScrapSelector selector;
    selector.Press(100, 100);
    selector.Release(100, 100);
    EXPECT_EQ(selector.CapturedImage(), nullptr);
    ASSERT_NE(selector.MessageBox(), nullptr);
    EXPECT_STREQ(selector.MessageBox()->Text(), "Scrap rectangle is unsuitable.");
    EXPECT_EQ(selector.MessageBox()->Kind(), UI_MSGBOX_TIMED);
    EXPECT_EQ(selector.MessageBox()->AnswerEvent(), EV_ERROR_POPUP_DONE);
    Pump(2300);
    EXPECT_EQ(selector.MessageBox()->Native(), nullptr) << "the notice closed by itself";
  }
  {
    // Too large: 700 x 700 is not captured.
    uiScrapSelector selector;
    selector.Press(0, 0);
    selector.Move(700, 700);
    EXPECT_EQ(selector.LastPen(), uiScrapSelector::kLimitedPen);
    EXPECT_EQ(selector.LastOutline(), fwRect(0, 0, 605, 605));
    selector.Release(700, 700);
    EXPECT_EQ(selector.CapturedImage(), nullptr);
    EXPECT_NE(selector.MessageBox(), nullptr);
  }
  {
    // A good rectangle without the dialog's unit: captured, no dialog.
    uiScrapSelector selector;
    selector.Press(20, 30);
    selector.Move(220, 130);
    selector.Release(220, 130);
    EXPECT_EQ(selector.SelWidth(), 200);
    EXPECT_EQ(selector.SelHeight(), 100);
    EXPECT_NE(selector.CapturedImage(), nullptr);
    EXPECT_EQ(selector.ScrapDialog(), nullptr);
    EXPECT_EQ(selector.MessageBox(), nullptr);
  }
  {
    // With a dialog maker: the dialog gets the image and the size, the frame
    // goes to view mode 0.
    uiScrapSelector::SetWindowMaker(&g_dialogMaker);
    Frame()->SetViewMode(1);
    uiScrapSelector selector;
    selector.Press(220, 130);
    selector.Move(20, 30);
    selector.Release(20, 30);
    ASSERT_NE(selector.ScrapDialog(), nullptr);
    EXPECT_EQ(selector.ScrapDialog(), g_dialog);
    EXPECT_EQ(g_dialogImage, selector.CapturedImage());
    EXPECT_EQ(g_dialogSize[0], 200);
    EXPECT_EQ(g_dialogSize[1], 100);
    EXPECT_EQ(Screen(g_dialog), Layout(uiScrapSelector::kLayoutDialog));
    EXPECT_EQ(Frame()->ViewMode(), 0u);
  }
}

// ------------------------------------------------------------ view dialog

struct SeenAnswer {
  uiWebView* target;
  uiViewAnswer what;
  int32_t value;
  std::string text;
  bool hasText;
};
std::vector<SeenAnswer> g_answers;
int g_done = 0;
void Observe(uiWebView* target, uiViewAnswer what, int32_t value, const char* text) {
  g_answers.push_back({target, what, value, text ? text : "", text != nullptr});
}
void Done(uiBrowser*) { ++g_done; }

class ViewDialogTest : public OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    if (HasFatalFailure()) return;
    g_answers.clear();
    g_done = 0;
    uiViewDialog::SetAnswerObserver(&Observe);
  }
  // A click of a popup button, dispatched on it as the button reports it.
  static void Click(uiButton* button) {
    fwEvent event = {UIEV_CLICKED, 0, 0, 0};
    uiWindow::DispatchEvent(button, &event);
  }
  uiViewDialog dialog_;
};

TEST_F(ViewDialogTest, KindsTextAndTheFailures) {
  struct Case {
    uint32_t request, popup;
  } cases[] = {{1, UI_MSGBOX_OK}, {6, UI_MSGBOX_INPUT}, {2, UI_MSGBOX_YES_NO}, {7, UI_MSGBOX_YES_NO}};
  for (const Case& c : cases) {
    ASSERT_EQ(dialog_.Show(view_->Controller(), c.request, "Sure?", nullptr, &Done), UI_VIEWDIALOG_SHOWN);
    ASSERT_NE(dialog_.Popup(), nullptr);
    EXPECT_EQ(dialog_.Popup()->Kind(), c.popup) << c.request;
    EXPECT_STREQ(dialog_.Popup()->Text(), "Sure?");
  }
  EXPECT_EQ(g_done, 0) << "a replaced request is not done";
  ASSERT_EQ(dialog_.Show(view_->Controller(), 1, "", nullptr, &Done), UI_VIEWDIALOG_SHOWN);
  EXPECT_STREQ(dialog_.Popup()->Text(), "Message");
  EXPECT_EQ(dialog_.Show(view_->Controller(), 1, nullptr, nullptr, &Done), UI_VIEWDIALOG_NO_VIEW);
  dialog_.Close();
  EXPECT_EQ(dialog_.Popup(), nullptr);
  EXPECT_EQ(g_done, 1);
  EXPECT_TRUE(g_answers.empty());
}

TEST_F(ViewDialogTest, APromptAnswersWithTheFieldTextOrWithNone) {
  ASSERT_EQ(dialog_.Show(view_->Controller(), 6, "Name?", "pre \xc3\xa9 filled", &Done), UI_VIEWDIALOG_SHOWN);
  uiViewMessageBox* popup = dialog_.Popup();
  ASSERT_NE(popup->Edit1(), nullptr);
  static_cast<uiWindow*>(popup)->Show(1, 1, 1);
  ASSERT_NE(popup->Button1(), nullptr);
  // The answer closes the popup from inside its own dispatch: the object
  // outlives the dispatch and goes after it.
  Click(popup->Button1());
  EXPECT_EQ(dialog_.Popup(), nullptr);
  EXPECT_EQ(uiDeferredRelease::Count(), 0u) << "deleted once the dispatch ended";
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].what, uiViewAnswer::kPrompt);
  EXPECT_EQ(g_answers[0].target, view_->Controller());
  EXPECT_TRUE(g_answers[0].hasText);
  EXPECT_EQ(g_answers[0].text, "pre \xc3\xa9 filled");
  EXPECT_EQ(g_done, 1);

  ASSERT_EQ(dialog_.Show(view_->Controller(), 6, "Name?", "x", &Done), UI_VIEWDIALOG_SHOWN);
  static_cast<uiWindow*>(dialog_.Popup())->Show(1, 1, 1);
  Click(dialog_.Popup()->Button2());
  ASSERT_EQ(g_answers.size(), 2u);
  EXPECT_EQ(g_answers[1].what, uiViewAnswer::kPrompt);
  EXPECT_FALSE(g_answers[1].hasText) << "No passes no text";
}

TEST_F(ViewDialogTest, AlertAndConfirmAnswers) {
  ASSERT_EQ(dialog_.Show(view_->Controller(), 1, "Hello", nullptr, &Done), UI_VIEWDIALOG_SHOWN);
  static_cast<uiWindow*>(dialog_.Popup())->Show(1, 1, 1);
  Click(dialog_.Popup()->Button1());
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].what, uiViewAnswer::kAlertClosed);

  ASSERT_EQ(dialog_.Show(view_->Controller(), 2, "Leave?", nullptr, &Done), UI_VIEWDIALOG_SHOWN);
  static_cast<uiWindow*>(dialog_.Popup())->Show(1, 1, 1);
  Click(dialog_.Popup()->Button1());
  ASSERT_EQ(g_answers.size(), 2u);
  EXPECT_EQ(g_answers[1].what, uiViewAnswer::kReply);
  EXPECT_EQ(g_answers[1].value, 1);

  ASSERT_EQ(dialog_.Show(view_->Controller(), 2, "Leave?", nullptr, &Done), UI_VIEWDIALOG_SHOWN);
  static_cast<uiWindow*>(dialog_.Popup())->Show(1, 1, 1);
  EXPECT_EQ(dialog_.Popup()->OnButton(UI_ANSWER_CANCEL), uiMessageBox::kConsumed) << "consumed without effect";
  EXPECT_NE(dialog_.Popup(), nullptr);
  EXPECT_EQ(dialog_.Popup()->OnButton(UI_ANSWER_CLOSE), uiMessageBox::kConsumed);
  ASSERT_EQ(g_answers.size(), 3u);
  EXPECT_EQ(g_answers[2].what, uiViewAnswer::kReply);
  EXPECT_EQ(g_answers[2].value, 0);
  EXPECT_EQ(g_done, 3);
}

}  // namespace

// ------------------------------------------------------------ the view's part

namespace {

ICoreStandInRaise* Seam(uiBrowser* view) {
  ICoreStandInRaise* seam = nullptr;
  if (view && view->Controller() && view->Controller()->CoreView()) {
    fw_QueryInterface(view->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, reinterpret_cast<void**>(&seam));
  }
  return seam;
}

void RaiseScriptWindow(uiBrowser* view) {
  ICoreStandInRaise* seam = Seam(view);
  ASSERT_NE(seam, nullptr);
  uintptr_t answer = 0;
  seam->RaiseNewWindow(1, &answer);
  seam->Release();
}

}  // namespace

TEST_F(OverlayViewTest, ABlockedPopUpShowsTheStripAndOnceAllowedGoesThrough) {
  SetInt(KEY_MULTIWINDOW, 1);
  SetInt(KEY_BLOCK_POPUP, 1);
  Corvane_SetAvailableMemoryOverride(uint64_t(1) << 32);
  ASSERT_TRUE(Load(view_, Url("/page/1")));
  uiViewOverlay* overlay = view_->ViewOverlay();
  ASSERT_NE(overlay, nullptr) << "the view makes the strip";
  EXPECT_FALSE(overlay->IsVisible()) << "hidden until a pop-up is blocked";
  EXPECT_EQ(Screen(overlay), Layout(uiViewOverlay::kLayoutStrip));
  ASSERT_NE(view_->PageMagnifier(), nullptr) << "and its magnifier (layout row 320 is not empty)";
  EXPECT_FALSE(view_->PageMagnifier()->IsVisible()) << "hidden until the view shows it";

  view_->SetUserTapped(0);
  RaiseScriptWindow(view_);
  Pump(30);
  EXPECT_EQ(Frame()->WindowCount(), 1u) << "blocked";
  EXPECT_TRUE(overlay->IsVisible());
  EXPECT_EQ(overlay->BlockedFlag(), 1);

  // The user opens it: the page's pop-ups are allowed and the page reloads.
  const fwRect at = Screen(overlay);
  engine_->host().Tap(at.left + 60, at.top + 20);
  ASSERT_TRUE(WaitIdle(view_));
  EXPECT_EQ(Requests("/page/1"), 2);
  EXPECT_FALSE(overlay->IsVisible());
  EXPECT_EQ(view_->Overlay().shown, 0);
  EXPECT_TRUE(view_->PopupsAllowed(fwString(Url("/page/1").c_str())));

  view_->SetUserTapped(0);
  RaiseScriptWindow(view_);
  Pump(30);
  EXPECT_EQ(Frame()->WindowCount(), 2u) << "the page's pop-up went through";
  EXPECT_FALSE(overlay->IsVisible());
}

TEST_F(OverlayViewTest, AScriptDialogShowsTheViewPopupAndItsAnswerClosesIt) {
  ASSERT_TRUE(Load(view_, Url("/page/2")));
  ASSERT_NE(view_->ViewDialog(), nullptr);
  ICoreStandInRaise* seam = Seam(view_);
  ASSERT_NE(seam, nullptr);
  seam->RaiseDialog(0, u"", u"Hello");
  seam->Release();
  Pump(50);
  uiViewMessageBox* popup = view_->ViewDialog()->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsVisible()) << "shown on the view's event";
  EXPECT_STREQ(popup->Text(), "Message");
  EXPECT_EQ(popup->Kind(), UI_MSGBOX_OK);
  EXPECT_EQ(popup->Target(), view_->Controller());
  ASSERT_NE(popup->Button1(), nullptr);
  fwEvent click = {UIEV_CLICKED, 0, 0, 0};
  uiWindow::DispatchEvent(popup->Button1(), &click);
  EXPECT_EQ(view_->ViewDialog()->Popup(), nullptr);
  Pump(50);
}

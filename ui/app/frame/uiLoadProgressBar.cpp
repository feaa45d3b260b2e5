// The main frame's load progress bar (see uiLoadProgressBar.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiLoadProgressBar.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwWrappers.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Moves a percent forward as load records arrive and paints it as a stretched track. The percent
// is stored in the active view, while the toggle, step count and tick here only pace the steps and
// repaints. OnLoadStart seeds the values, OnLoadProgress advances them through ui_StepLoadPercent,
// and OnLoadFinished resets them for the next load. RepaintNow asks the system to redraw the bar's
// area, and OnPaint then reads the percent back from the view.
constexpr fwResult kPainted = UI_HANDLED_SUCCESS;
constexpr int32_t kToggleFrom = 70;   // above this only every other record steps
constexpr int32_t kLastStep = 99;     // the percent a load never passes by steps
constexpr int32_t kRestart = 10;      // a record after the end starts again here

// (started + finished) / requests in double precision; false for a record
// without requests, which carries no ratio.
bool Ratio(uint32_t requests, uint32_t started, uint32_t finished, double* out) {
  // Guards the division; the output is left unset, so callers must test the result first. For 10
  // requests with 6 started and 3 finished the ratio is 0.9, and it can reach 2 once all are
  // started and finished.
  if (requests == 0) return false;
  *out = (double(started) + double(finished)) / double(requests);
  return true;
}

}  // namespace

uiLoadProgressBar::~uiLoadProgressBar() = default;

void uiLoadProgressBar::Destroy() { uiWindow::Destroy(); }

fwResult uiLoadProgressBar::Show(int visible, int focus, int releaseCapture) {
  return uiWindow::Show(visible, focus, releaseCapture);
}

int uiLoadProgressBar::Create(uiWindow* parent, const fwRect* rect) {
  // An empty rectangle stands in when the caller passes none.
  const fwRect none;
  if (!uiWindow::Create(parent, rect ? rect : &none, kCreateStyle)) return 0;
  m_ownRect = rect ? *rect : none;
  ReadParts();
  SetProperty(MW_PROP_ORDER, 1);
  return 1;
}

void uiLoadProgressBar::ReadParts() {
  // The parts are cached for OnPaint, so they have to be read again whenever the layout changes.
  m_left = ui_LayoutRect(kLayoutLeft);
  m_track = ui_LayoutRect(kLayoutTrack);
  m_right = ui_LayoutRect(kLayoutRight);
}

void uiLoadProgressBar::OnLayoutChanged(uint32_t value) {
  const fwRect bar = ui_LayoutRect(kLayoutBar);
  SetRect(&bar, 0);
  SetContentSize(bar.Width(), bar.Height());
  m_ownRect = bar;
  ReadParts();
  uiWindow::OnLayoutChanged(value);
}

uiBrowser* uiLoadProgressBar::ActiveBrowser() {
  uiMainFrame* frame = uiMainFrame::Current();
  return frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
}

// ------------------------------------------------------------ the load

void uiLoadProgressBar::OnLoadStart() {
  uiBrowser* view = ActiveBrowser();
  // Also covers a null view, which makes the write to the view below valid.
  if (!ui_MainFrameLoading(view)) return;
  // Starting at 1 with 5 percent, four steps bring the count to 5 at 9 percent, the first multiple
  // of five.
  m_steps = 1;
  view->loadPercent = kStartPercent;
  // Nothing else shows the bar: in optimization mode it stands in for the
  // hidden title bar, with the frame's stop button, for the whole load.
  if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) {
    Show(1, 0, 0);
    if (uiMainFrame* frame = uiMainFrame::Current()) {
      if (uiWindow* stop = frame->StopButton()) stop->Show(1, 0, 0);
    }
    Redraw();
  }
}

void uiLoadProgressBar::OnLoadProgress(const uiLoadStatus* record) {
  // While the bar is hidden, records do not change the view's percent through this path.
  if (!record || !IsVisible()) return;
  uiBrowser* view = ActiveBrowser();
  if (!ui_MainFrameLoading(view)) return;
  if (ui_StepLoadPercent(view, record, &m_toggle, &m_steps, &m_lastTick)) RepaintNow();
}

bool ui_MainFrameLoading(uiBrowser* view) {
  return view && view->Controller() && view->Controller()->MainFrameLoading() != 0;
}

// A false result does not mean the percent stood still: a step can be stored without a repaint and
// show up at the next one.
bool ui_StepLoadPercent(uiBrowser* view, const uiLoadStatus* record, uint8_t* toggle, int32_t* steps,
                        uint32_t* lastTick) {
  if (!view || !record) return false;
  // An older record (fewer requests under way or done than the view has
  // already seen) does not move the bar back or on.
  const uint32_t* stored = view->StatusWords();
  double before = 0, now = 0;
  // Stored words 1 to 3 are compared as requests, started and finished. If the view has seen 20,
  // 12 and 8 (1.0), a record of 20, 10 and 6 (0.8) is dropped; an equal ratio still steps. Without
  // requests on either side the comparison is skipped and the step goes ahead.
  if (Ratio(stored[1], stored[2], stored[3], &before) && Ratio(record->requests, record->started, record->finished, &now) &&
      before > now) {
    return false;
  }
  const int32_t p = view->loadPercent;
  // Returns before the toggle, count and tick are touched, and asks for no repaint.
  if (p >= 100) {
    view->loadPercent = kRestart;
    return false;
  }
  // The bar waits here until OnLoadFinished takes it to 100.
  if (p == kLastStep) return false;
  // At 71 with the toggle at 0, the first record sets it and changes nothing; the second clears it
  // and steps to 72. At exactly 70 one record is enough.
  if (p > kToggleFrom) {
    *toggle = *toggle ? 0 : 1;
    if (*toggle != 0) return false;
  }
  const int32_t next = p + 1 > kLastStep ? kLastStep : p + 1;
  view->loadPercent = next;
  ++*steps;
  const uint32_t tick = fw_Ticks();
  // The gap is measured from the previous step, not the previous repaint, so steps 100 ms apart
  // ask for none. Unsigned subtraction survives the tick counter wrapping: from 0xFFFFFF00 to
  // 0x200 is 768 ms, which passes.
  const bool repaint =
      (*steps % 5 == 0 || next < 10 || next >= 91) && uint32_t(tick - *lastTick) > uiLoadProgressBar::kRepaintInterval;
  *lastTick = tick;
  return repaint;
}

void uiLoadProgressBar::OnLoadFinished() {
  if (uiBrowser* view = ActiveBrowser()) {
    if (view->loadPercent != 100) {
      // The order matters because OnPaint reads this value: the repaint has to happen while it is
      // 100, and the 0 afterwards makes later paints draw nothing.
      view->loadPercent = 100;
      RepaintNow();
      view->loadPercent = 0;
    }
  }
  // Cleared even without a view, so the next load does not begin halfway through a toggle pair.
  m_toggle = 0;
  m_steps = 0;
  m_lastTick = 0;
}

void uiLoadProgressBar::RepaintNow() {
  ++m_repaints;
  // The bar's own rectangle on the screen.
  fwRect rect;
  GetClientRect(&rect);
  // The redraw goes through the system rather than this window, so the rectangle has to be in
  // screen coordinates.
  ClientToScreen(&rect);
  if (ISystem* system = fw_GetSystem()) system->RedrawRect(&rect);
}

// ------------------------------------------------------------ painting

fwRect uiLoadProgressBar::FillRect(const fwRect& track, int32_t percent) {
  fwRect fill = track;
  // A track starting at 20 and 300 wide has its fill end at 20 + 15 = 35 for 5 percent. The
  // product is taken in 64 bits so that a large width cannot overflow.
  fill.right = track.left + int32_t(int64_t(track.Width()) * percent / 100);
  return fill;
}

fwRect uiLoadProgressBar::EndRect(const fwRect& right, int32_t fillRight) {
  fwRect end = right;
  // With the right part at 320 and the fill ending at 35, the shift is -285 and the image starts
  // at 35.
  end.OffsetRect(fillRight - right.left, 0);
  return end;
}

fwResult uiLoadProgressBar::OnPaint(const fwRect*) {
  uiBrowser* view = ActiveBrowser();
  if (!view || view->loadPercent < 1) return kPainted;
  const int32_t percent = view->loadPercent;
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  // The empty bar is painted in full first; the filled pieces then cover it from the left.
  painter.DrawImageStretched(kImageBackground, client.left, client.top, client.Width(), client.Height(), 255);
  painter.DrawImage(kImageLeft, m_left.left, m_left.top, m_left.Width(), m_left.Height(), 255);
  painter.DrawImageStretched(kImageTrack, m_track.left, m_track.top, m_track.Width(), m_track.Height(), 255);
  painter.DrawImage(kImageRight, m_right.left, m_right.top, m_right.Width(), m_right.Height(), 255);
  painter.DrawImage(kImageFilledLeft, m_left.left, m_left.top, m_left.Width(), m_left.Height(), 255);
  const fwRect fill = FillRect(m_track, percent);
  // Truncation can leave no width, as with 5 percent of a 10 pixel track, and the stretch is then
  // skipped.
  if (fill.Width() > 0) painter.DrawImageStretched(kImageFill, fill.left, fill.top, fill.Width(), fill.Height(), 255);
  const fwRect end = EndRect(m_right, fill.right);
  painter.DrawImage(kImageFillEnd, end.left, end.top, end.Width(), end.Height(), 255);
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return kPainted;
}

// ------------------------------------------------------------ input and events

fwResult uiLoadProgressBar::OnPointerDown(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }

fwResult uiLoadProgressBar::OnPointerUp(int32_t x, int32_t y) {
  m_pressed = 0;
  // The native window and the tracker are each optional, so both are checked.
  if (m_native) m_native->ReleaseCapture();
  if (m_tracker) m_tracker->OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiLoadProgressBar::OnEvent(const uiEvent& event) {
  // Goes through a virtual method, so a derived class can change the answer.
  if (event.Id() == UIEV_CHILD_DESTROYED && event.Window() == this) return IsFrameReady(event.FirstWord());
  return UI_NOT_HANDLED;
}

fwResult uiLoadProgressBar::IsFrameReady(uintptr_t) {
  // The argument is ignored; only the presence of a running main frame counts.
  return ui_RunningMainFrame() ? UI_HANDLED_SUCCESS : UI_HANDLED;
}

// The zoom bar (see uiZoomScreen.h).
#include "ui/screens/uiZoomScreen.h"

#include <cstdio>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Images: close (normal, pressed), bar background, its repeated strip and
// bottom edge, zoom in and out (normal, pressed), the track's top, bottom
// and fill pieces.
constexpr uint32_t kImgClose = 477, kImgClosePressed = 478;
constexpr uint32_t kImgIn = 479, kImgInPressed = 480, kImgOut = 481, kImgOutPressed = 482;
constexpr uint32_t kBarTop = 483, kBarStrip = 484, kBarBottom = 485;
// The colour of the track's caps (images 486 and 487).
constexpr mwColor kSlotColour = 0x0014181Cu;
constexpr uint32_t kTrackTop = 486, kTrackBottom = 487, kFillTop = 488, kFill = 489, kFillBottom = 490;
// The frame: no title area, style 33.
constexpr uint32_t kFrameStyle = 33;

// The active browser is looked up again at each use instead of being stored, so a changed or
// missing view shows at the next call. Callers must be ready for null.
uiWebView* ActiveController() {
  uiBrowser* view = ui_ActiveBrowser();
  return view ? view->Controller() : nullptr;
}

// The minimum is applied last, so it wins should the two limits ever cross.
int32_t Clamp(int32_t value, int32_t minimum, int32_t maximum) {
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

}  // namespace

uiZoomScreen::uiZoomScreen() = default;

// The qualified call runs this class's own teardown before the base destructor. After an earlier
// Destroy the state test inside it skips the screen's part.
uiZoomScreen::~uiZoomScreen() { uiZoomScreen::Destroy(); }

const uiScreenMaker uiZoomScreen::kMaker = {ui_MakeScreen<uiZoomScreen>, nullptr};

// Rounds the current zoom to the nearest multiple of kStep and moves one step from there, so an
// odd zoom set on the track returns to the grid. From 110, q is 122 / 25 = 4: in gives 125, out
// gives 75. From 113, q is 5: in gives 150, out gives 100. The limits are applied last, so the
// result can be off the grid when a limit is.
int32_t uiZoomScreen::StepFrom(int32_t current, bool in, int32_t minimum, int32_t maximum) {
  const int32_t q = (current + kStep / 2) / kStep;
  return Clamp(in ? (q + 1) * kStep : q * kStep - kStep, minimum, maximum);
}

// The scale runs from zero at the bottom to the maximum at the top, inside a margin of 2 pixels at
// both ends; results under the minimum are raised to it. With a track from 100 to 304 and a
// maximum of 300, y = 202 gives (302 - 202) * 300 / 200 = 150. The product is taken in 64 bits so
// that it cannot overflow, and a y beyond the ends is clamped.
int32_t uiZoomScreen::TrackZoom(const fwRect& track, int32_t y, int32_t minimum, int32_t maximum) {
  const int32_t top = track.top + 2, bottom = track.bottom - 2;
  // A track of 4 pixels or less has no usable length, and the division below would be by zero or
  // by a negative number.
  if (bottom <= top) return minimum;
  return Clamp(int32_t(int64_t(bottom - y) * maximum / (bottom - top)), minimum, maximum);
}

int uiZoomScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiFrame::Create(parent, rect, 0, kFrameStyle)) return 0;
  // The panel's pointer events reach OnEvent through this registration.
  if (m_panel) m_panel->AddListener(this);
  ReadZoom();
  LayoutParts();
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  // With the capture held, pointer input beside the bar can come here too; PartAt reports it as
  // kOutside and PassToView hands it on. Destroy gives the capture back.
  if (m_native) m_native->SetCapture();
  uiMainFrame* frame = uiMainFrame::Current();
  // The command bar belongs to this screen while it is open; Destroy hands it on to the active
  // view.
  if (uiCommandBar* bar = frame ? frame->CommandBar() : nullptr) {
    bar->owner = this;
    bar->Redraw();
  }
  return 1;
}

void uiZoomScreen::ReadZoom() {
  uiWebView* controller = ActiveController();
  // Without a web view the last known zoom and limits stay, at first 100 for all three.
  if (!controller) return;
  int32_t zoom = 0;
  controller->GetZoomPercent(&zoom);
  m_current = zoom;
  m_minimum = controller->GetMinZoomPercent();
  m_maximum = controller->GetMaxZoomPercent();
}

void uiZoomScreen::LayoutParts() {
  // Relies on the five part ids being consecutive from kLayoutClose, in the order close,
  // percentage, zoom in, track, zoom out. PartRect finds a part by the same subtraction, so a new
  // id out of sequence would break both.
  for (uint32_t i = 0; i < 5; ++i) m_parts[i] = ui_LayoutRect(kLayoutClose + i);
}

// The parts are tested in the order of the table and the first hit wins, which decides where
// rectangles overlap. The result is never kNone, which is kept for "no press".
int32_t uiZoomScreen::PartAt(int32_t x, int32_t y) const {
  const struct {
    uint32_t layout;
    Part part;
  } order[] = {{kLayoutClose, kClose}, {kLayoutZoomIn, kZoomIn}, {kLayoutZoomOut, kZoomOut},
               {kLayoutTrack, kTrack}, {kLayoutPercent, kPercent}};
  const fwPoint point(x, y);
  for (const auto& o : order) {
    if (PartRect(o.layout).PtInRect(point)) return o.part;
  }
  return kOutside;
}

void uiZoomScreen::Destroy() {
  // The state test keeps the screen's part of the teardown from running again on a destroyed
  // window, as the destructor calls Destroy too. The base's Destroy runs in either case.
  if (m_native && m_state != UISTATE_DESTROYED) {
    // A drag on the track may still be open when the screen goes; the viewport's zoom step is
    // ended first so that it is not left begun.
    if (m_stepping) EndStep();
    m_native->ReleaseCapture();
    uiMainFrame* frame = uiMainFrame::Current();
    uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
    if (bar && frame->ActiveView()) {
      bar->owner = frame->ActiveView();
      bar->Redraw();
    }
    ui_CloseScreenToBrowser();
  }
  uiFrame::Destroy();
}

void uiZoomScreen::Close() {
  Destroy();
}

void uiZoomScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutBar);
  // The bar gets its new rectangle first, then the zoom and the part rectangles are read afresh,
  // so all of them are current when the base class handles the change.
  ui_SetWindowRect(this, &rect);
  ReadZoom();
  LayoutParts();
  uiFrame::OnLayoutChanged(value);
}

// ------------------------------------------------------------ zooming

void uiZoomScreen::BeginStep() {
  uiWebView* controller = ActiveController();
  uiViewport* viewport = controller ? controller->Viewport() : nullptr;
  if (!viewport) return;
  // The zoom is anchored at the middle of the web view, so the centre of the page is the fixed
  // point for buttons, keys and track alike.
  viewport->BeginZoomAt(controller->Width() / 2, controller->Height() / 2);
  // Set only once the viewport has begun, so that Destroy knows whether there is a step to end.
  m_stepping = 1;
}

void uiZoomScreen::EndStep() {
  m_stepping = 0;
  uiWebView* controller = ActiveController();
  if (uiViewport* viewport = controller ? controller->Viewport() : nullptr) viewport->EndPan();
}

// Callers with a viewport wrap this in BeginStep and EndStep: ApplyStep does so for a single
// change, a drag from the press to the release with many changes between. The percentage is not
// clamped here; TrackZoom and ApplyStep have done that.
void uiZoomScreen::ApplyTrack(int32_t percent) {
  uiWebView* controller = ActiveController();
  if (!controller) return;
  if (uiViewport* viewport = controller->Viewport()) {
    viewport->PanTo(0.0f, 0, &percent);
  } else if (percent != 0) {
    controller->SetZoomPercent(percent);
  }
  m_current = percent;
}

void uiZoomScreen::ApplyStep(int32_t percent) {
  percent = Clamp(percent, m_minimum, m_maximum);
  // Nothing is sent when the limits leave the zoom where it is, for example on a step in at the
  // maximum.
  if (percent == m_current) return;
  uiWebView* controller = ActiveController();
  if (controller && controller->Viewport()) {
    BeginStep();
    ApplyTrack(percent);
    EndStep();
    // ApplyTrack has already stored the new zoom in m_current.
    return;
  }
  if (controller && percent != 0) controller->SetZoomPercent(percent);
  // Without a web view the shown zoom still follows the step.
  m_current = percent;
}

void uiZoomScreen::Step(bool in) {
  const int32_t target = StepFrom(m_current, in, m_minimum, m_maximum);
  if (target != m_current) ApplyStep(target);
}

// ------------------------------------------------------------ input

void uiZoomScreen::PassToView(uint32_t id, int32_t x, int32_t y) {
  uiBrowser* view = ui_ActiveBrowser();
  if (!view) return;
  // A rectangle without extent stands for the point, since the coordinate conversions work on
  // rectangles.
  fwRect point(x, y, x, y);
  ClientToScreen(&point);
  // The page's own window takes pointer input where the view has one, as a
  // press there would reach it; else the view.
  uiWebView* controller = view->Controller();
  if (mwWindow* page = controller ? controller->CoreWindow() : nullptr) {
    // The page window's screen position is subtracted by hand to get coordinates relative to that
    // window.
    fwRect screen;
    page->GetRect(2, &screen);
    fwEvent event = {id, 0, 0, ui_PackPoint(point.left - screen.left, point.top - screen.top)};
    page->DispatchEvent(&event, 0);
    return;
  }
  view->ScreenToClient(&point);
  fwEvent event = {id, 0, 0, ui_PackPoint(point.left, point.top)};
  uiWindow::DispatchEvent(view, &event);
}

fwResult uiZoomScreen::OnPointerDown(int32_t x, int32_t y) {
  // The pressed part is remembered until the release; moves and the release are judged against it,
  // and painting shows it pressed.
  m_pressed = PartAt(x, y);
  if (m_pressed == kTrack) {
    // The step stays open for the whole drag and is ended in OnPointerUp. The press itself already
    // sets the zoom of its position.
    BeginStep();
    const int32_t zoom = TrackZoom(PartRect(kLayoutTrack), y, m_minimum, m_maximum);
    if (zoom != m_current) ApplyTrack(zoom);
  } else if (m_pressed == kOutside) {
    PassToView(EV_MOUSE_DOWN, x, y);
  }
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiZoomScreen::OnPointerMove(int32_t x, int32_t y) {
  // Moves count while the pointer is over the part it went down on. A drag that leaves the track
  // keeps the last zoom and goes on when the pointer returns.
  if (m_pressed == kNone || PartAt(x, y) != m_pressed) return UI_HANDLED_SUCCESS;
  if (m_pressed == kTrack) {
    const int32_t zoom = TrackZoom(PartRect(kLayoutTrack), y, m_minimum, m_maximum);
    if (zoom != m_current) {
      ApplyTrack(zoom);
      Redraw();
    }
  } else if (m_pressed == kOutside) {
    PassToView(EV_MOUSE_MOVE, x, y);
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiZoomScreen::OnPointerUp(int32_t x, int32_t y) {
  const int32_t pressed = m_pressed;
  // Cleared before anything else, so that the redraw below shows the buttons released.
  m_pressed = kNone;
  if (pressed == kTrack) EndStep();
  // A button acts on release, and only if the pointer is still over it; sliding off cancels the
  // press.
  if (pressed != kNone && PartAt(x, y) == pressed) {
    switch (pressed) {
      case kZoomIn: Step(true); break;
      case kZoomOut: Step(false); break;
      // Returns at once because the window is destroyed by then, and the focus and redraw steps
      // below must not touch it.
      case kClose: Close(); return UI_HANDLED_SUCCESS;
      default: break;
    }
  }
  // Sent even when the release is over one of the parts, so that a page that got the press also
  // gets its release.
  if (pressed == kOutside) PassToView(EV_MOUSE_UP, x, y);
  // The keys stay with the bar whatever the press focused.
  if (m_panel) m_panel->SetFocus(1, 0);
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiZoomScreen::OnKey(uint32_t key) {
  switch (key) {
    case KC_ZOOM_IN:
    case KC_ZOOM_OUT:
      Step(key == KC_ZOOM_IN);
      Show(1, 1, 0);
      Redraw();
      return UI_HANDLED_SUCCESS;
    case KC_OK: Close(); return UI_HANDLED_SUCCESS;
    default: return UI_NOT_HANDLED;
  }
}

fwResult uiZoomScreen::OnEvent(const uiEvent& event) {
  // Keys reach the bar or its panel, whichever has the focus.
  if (event.Id() == EV_KEY_DOWN && event.Window() && (event.Window() == this || event.Window() == m_panel)) return OnKey(event.Key());
  // Pointer events count only from the panel; those of other windows are left to their own
  // handlers.
  if (!m_panel || event.Window() != m_panel) return UI_NOT_HANDLED;
  const int32_t x = event.X(), y = event.Y();
  switch (event.Id()) {
    case EV_MOUSE_DOWN: return OnPointerDown(x, y);
    case EV_MOUSE_MOVE: return OnPointerMove(x, y);
    case EV_MOUSE_UP: return OnPointerUp(x, y);
    default: return UI_NOT_HANDLED;
  }
}

// ------------------------------------------------------------ painting

fwResult uiZoomScreen::OnPaint(const fwRect*) {
  // The pieces are painted back to front: bar, close part, buttons, track, fill and text. The bar
  // is opaque, so a piece drawn before it would be covered.
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const fwRect& close = PartRect(kLayoutClose);
  const fwRect& percent = PartRect(kLayoutPercent);
  const fwRect& in = PartRect(kLayoutZoomIn);
  const fwRect& track = PartRect(kLayoutTrack);
  const fwRect& out = PartRect(kLayoutZoomOut);
  // The bar: its top piece down to the percentage, the strip repeated
  // below it and the bottom edge, each as wide as the bar (the layout widens
  // the bar on a screen wider than the layout's own, the art keeps its size:
  // the ground covers the page behind the percentage and the buttons).
  const fwSize top = uiAppContext::ImageSize(kBarTop);
  const fwSize strip = uiAppContext::ImageSize(kBarStrip);
  const fwSize edge = uiAppContext::ImageSize(kBarBottom);
  // Placed so that the lower edge of the top piece meets the lower edge of the percentage.
  painter.DrawImageStretched(kBarTop, 0, percent.bottom - top.height, client.Width(), top.height, 255);
  if (strip.height > 0) {
    for (int32_t y = percent.bottom; y <= client.bottom - 6; y += strip.height)
      painter.DrawImageStretched(kBarTop, 0, y, client.Width(), strip.height, 255);
  }
  painter.DrawImageStretched(kBarBottom, 0, client.bottom - edge.height, client.Width(), edge.height, 255);
  // The close part, over the bar.
  painter.DrawImage(m_pressed == kClose ? kImgClosePressed : kImgClose, close.left, close.top, 0, 0, 255);
  // The buttons, at the size of the zoom-in rectangle.
  painter.DrawImageStretched(m_pressed == kZoomIn ? kImgInPressed : kImgIn, in.left, in.top, in.Width(), in.Height(),
                             255);
  painter.DrawImageStretched(m_pressed == kZoomOut ? kImgOutPressed : kImgOut, out.left, out.top, in.Width(),
                             in.Height(), 255);
  // The track.
  const fwSize trackTop = uiAppContext::ImageSize(kTrackTop);
  const fwSize trackBottom = uiAppContext::ImageSize(kTrackBottom);
  const fwSize fillBottom = uiAppContext::ImageSize(kFillBottom);
  const fwSize fill = uiAppContext::ImageSize(kFill);
  painter.DrawImage(kTrackTop, track.left, track.top, 0, 0, 255);
  // Between its caps the slot is a plain band of the caps' colour: the bar's
  // ground is opaque, so drawing the ground again there would leave no slot.
  const fwRect slot{track.left, track.top + trackTop.height, track.left + trackTop.width,
                    track.bottom - trackBottom.height};
  // Skipped when the two caps already fill the track's height.
  if (slot.bottom > slot.top) painter.FillRect(&slot, kSlotColour);
  painter.DrawImage(kTrackBottom, track.right - trackBottom.width, track.bottom - trackBottom.height, 0, 0, 255);
  const int32_t bottomPiece = track.bottom - fillBottom.height - 2;
  // The bottom piece of the fill is drawn at any zoom, so the fill is never quite empty.
  painter.DrawImage(kFillBottom, track.left + 2, bottomPiece, 0, 0, 255);
  // The fill, up to the level of the current zoom.
  const int32_t topLimit = track.top + fillBottom.height + 2;
  // The inverse of TrackZoom, so the fill ends where a press for this zoom would be. With a track
  // from 100 to 304 and a maximum of 300, a zoom of 150 gives 304 - 200 * 150 / 300 - 2 = 202. A
  // maximum of 0 would divide by zero; the level then is the track's bottom and no fill is drawn
  // above the bottom piece.
  int32_t level = m_maximum > 0 ? int32_t(track.bottom - int64_t(track.Height() - 4) * m_current / m_maximum - 2)
                                : track.bottom;
  // At the maximum the level works out to track.top + 2, above the limit. It is held at the limit,
  // which is also the condition for drawing the top piece below.
  if (level < topLimit) level = topLimit;
  // A fill piece without height would never move y on, and the loop would not end.
  if (fill.height > 0 && level < bottomPiece) {
    // Whole pieces are stacked upward from the bottom piece, and one that would pass the level is
    // left out. With pieces of 10, a bottom piece at 290 and a level of 202, they are drawn at 280
    // down to 210, and 200 is skipped.
    for (int32_t y = bottomPiece - fill.height; y >= level; y -= fill.height)
      painter.DrawImage(kFill, track.left + 2, y, 0, 0, 255);
  }
  if (level <= topLimit) painter.DrawImage(kFillTop, track.left + 2, track.top + 2, 0, 0, 255);
  // The zoom.
  std::snprintf(m_percentText, sizeof m_percentText, "%d%%", int(m_current));
  painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  painter.DrawTextAligned(&percent, m_percentText, kPercentColour, 1);
  return UI_HANDLED_SUCCESS;
}

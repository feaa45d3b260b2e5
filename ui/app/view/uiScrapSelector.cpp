// The scrap selector's road (press, move with edge auto-scroll, release),
// its arithmetic (edge flags, step and clamp, area limit), its feedback
// (outline pens, size bubble) and the windows it opens. Also the web view's
// capture of a page area, which the selector hands to the scrap dialog.
#include "ui/app/view/uiScrapSelector.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr uint32_t kOpaque = 255;
constexpr int32_t kBubbleFontHeight = 28;
// Added once to the measured text width, so centred text gets about 7 pixels on either side.
constexpr int32_t kBubblePadding = 14;
// The bubble's top edge lies this far above the point it belongs to.
constexpr int32_t kBubbleRise = 40;
constexpr int32_t kTailDrop = 3;
// Bubble pieces: tail, middle and cap for a bubble right of the point;
// cap, middle and tail for one left of it.
constexpr uint32_t kRightTail = 514, kRightMiddle = 515, kRightCap = 516;
constexpr uint32_t kLeftCap = 517, kLeftMiddle = 518, kLeftTail = 519;
// 1 / kMaxArea, as the limit's scale is computed.
constexpr double kInverseMaxArea = 2.7247837611607143e-6;

// While this is null neither the hint nor the scrap dialog can be made; the message box does not
// go through it.
uiScrapWindowMaker* g_maker = nullptr;

// Clears the caller's pointer before the window is torn down, so code that runs during Destroy
// finds null instead of a dying window. A null window is accepted and does nothing.
void DestroyWindow(uiWindow** window) {
  if (!*window) return;
  uiWindow* w = *window;
  *window = nullptr;
  w->Destroy();
  delete w;
}

}  // namespace

void uiScrapSelector::SetWindowMaker(uiScrapWindowMaker* maker) { g_maker = maker; }

// The surface origin serves as the "no earlier point" mark: Move compares the previous point with
// it and, while they are equal, takes the current point as the previous one.
uiScrapSelector::uiScrapSelector() {
  uiViewHost* frame = uiViewHost::Current();
  if (uiViewport* surface = frame ? frame->Surface() : nullptr) {
    m_startX = surface->SurfaceOriginX();
    m_startY = surface->SurfaceOriginY();
  }
  m_prevX = m_startX;
  m_prevY = m_startY;
}

// The dialog goes before the captured image is released, because a scrap bar only borrows that
// image. Both timers carry this object as their context, so they must be stopped before it is
// gone.
uiScrapSelector::~uiScrapSelector() {
  ReleaseOverlays();
  // The owner stops the timers first; whatever is left goes with the object.
  HideNotice();
  StopAutoScroll();
  if (m_capturedImage) {
    m_capturedImage->Release();
    m_capturedImage = nullptr;
  }
}

// Looks the view up on each call instead of keeping a pointer, so a view that has closed in the
// middle of a drag comes back as null. Callers have to handle that.
uiBrowser* uiScrapSelector::ActiveView() const {
  auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView());
  return view && uiBrowser::IsLive(view) ? view : nullptr;
}

// Without a live view all four sizes are zero, and without a controller the document sizes stay
// zero. EdgeFlags then reports no edge and StepFor or ClampAxis gives no step, so no scrolling
// happens.
void uiScrapSelector::Sizes(int32_t* w, int32_t* h, int32_t* docW, int32_t* docH) const {
  *w = *h = *docW = *docH = 0;
  uiBrowser* view = ActiveView();
  if (!view) return;
  fwRect client;
  view->GetClientRect(&client);
  *w = client.Width();
  *h = client.Height();
  if (uiWebView* controller = view->Controller()) controller->GetDocumentSize(docW, docH);
}

// ------------------------------------------------------------ windows

void uiScrapSelector::ReleaseOverlays() {
  DestroyWindow(&m_scrapDialog);
  if (m_messageBox) {
    uiWindow* box = m_messageBox;
    m_messageBox = nullptr;
    DestroyWindow(&box);
  }
}

void uiScrapSelector::ShowNotice() {
  if (!g_maker) return;
  const fwRect rect = ui_LayoutRect(kLayoutHint);
  uiWindow* hint = g_maker->CreateHint(uiAppContext::MainFrame(), &rect);
  if (!hint) return;
  // The window is stored before the timer starts, since the timer routine acts only when it finds
  // a window here.
  m_noticeWindow = hint;
  hint->Show(1, 1, 1);
  StartNoticeTimer();
}

void uiScrapSelector::StartNoticeTimer() { m_noticeTimer.Start(kNoticeMs, &uiScrapSelector::OnNoticeTimer, this, 0); }

fwResult uiScrapSelector::OnNoticeTimer(void* context) {
  auto* selector = static_cast<uiScrapSelector*>(context);
  if (selector && selector->m_noticeWindow) selector->HideNotice();
  return FW_OK;
}

// Reached from the timer, from a press and from the destructor, whichever comes first; a second
// call finds a null window and changes nothing.
void uiScrapSelector::HideNotice() {
  m_noticeTimer.Stop();
  DestroyWindow(&m_noticeWindow);
}

void uiScrapSelector::StartAutoScroll() {
  // Counts only the starts that the timer accepted.
  if (m_scrollTimer.Start(kScrollMs, &uiScrapSelector::OnAutoScrollTimer, this, 0)) ++m_scrollStarts;
}

void uiScrapSelector::StopAutoScroll() { m_scrollTimer.Stop(); }

// ------------------------------------------------------------ arithmetic

uint32_t uiScrapSelector::EdgeFlags(int32_t x, int32_t y, int32_t prevX, int32_t prevY, int32_t w, int32_t h,
                                    int32_t docW, int32_t docH) {
  // The margin is the outer tenth of the view. With a view 480 wide the margin is 48, so x = 440
  // sets the right flag if the previous x was smaller and the document is wider than 480. Being in
  // the margin is not enough: the point must also lie further out than the previous one.
  const int32_t mX = w / 10, mY = h / 10;
  uint32_t flags = 0;
  if (x > w - mX && x > prevX && docW > w) flags |= kEdgeRight;
  if (x < mX && x < prevX && docW > w) flags |= kEdgeLeft;
  if (y > h - mY && y > prevY && docH > h) flags |= kEdgeBottom;
  if (y < mY && y < prevY && docH > h) flags |= kEdgeTop;
  return flags;
}

void uiScrapSelector::UpdateEdgeScroll(int32_t x, int32_t y) {
  int32_t w, h, docW, docH;
  Sizes(&w, &h, &docW, &docH);
  m_edgeFlags = EdgeFlags(x, y, m_prevX, m_prevY, w, h, docW, docH);
  // Forgetting the old flags lets a later return to the same edge count as a change, which is what
  // makes Move start the timer again.
  if (!m_edgeFlags) m_prevEdgeFlags = 0;
}

int32_t uiScrapSelector::StepFor(int32_t view, int32_t document) {
  // An empty view has no edge to scroll toward (and the step divides by it).
  if (view <= 0) return 0;
  // About two pixels of travel on a scroll indicator as long as the view, turned into document
  // pixels: a view of 480 and a document of 1920 give 2 * 1920 / 480 = 8.
  return int32_t(2 * int64_t(document) / view);
}

// A positive step scrolls back toward the start, so it is subtracted from the scroll position. The
// step is taken whole or refused, never shortened; a refusal returns 0 and leaves the position as
// it was.
int32_t uiScrapSelector::ClampAxis(int32_t view, int32_t document, int32_t* scroll, int32_t step) {
  if (document == 0 || view >= document || view <= 0) return 0;
  const int64_t candidate = int64_t(*scroll) - step;
  // Position and thumb are measured on an indicator as long as the view. With view 480, document
  // 1920, scroll 100 and step 8, the candidate is 92, the thumb 120 and the position 23; 23 + 120
  // is below 480, so the step is taken. From scroll 10 the candidate 2 gives position 0 and is
  // refused.
  const int64_t thumb = int64_t(view) * view / document;
  const int64_t pos = candidate * view / document;
  if (pos >= 1 && thumb != 0 && view > pos + thumb) {
    *scroll = int32_t(candidate);
    return step;
  }
  return 0;
}

void uiScrapSelector::ClampScrollStep(int32_t* stepX, int32_t* stepY) {
  int32_t w, h, docW, docH;
  Sizes(&w, &h, &docW, &docH);
  // A document size of zero on either axis stops the scroll on both.
  if (docW == 0 || docH == 0) {
    *stepX = 0;
    *stepY = 0;
    return;
  }
  *stepX = ClampAxis(w, docW, &m_scrollX, *stepX);
  *stepY = ClampAxis(h, docH, &m_scrollY, *stepY);
}

bool uiScrapSelector::IsAreaTooLarge(int32_t width, int32_t height) {
  // Widened to 64 bits before multiplying, so large sides cannot overflow. The limit is about
  // 367,000 pixels: 600 by 600 (360,000) passes, 700 by 600 (420,000) does not.
  const int64_t area = std::llabs(int64_t(width)) * std::llabs(int64_t(height));
  return double(area) > kMaxArea;
}

// Orders the corners, so a drag in any direction gives a width and height that are not negative.
fwRect uiScrapSelector::Span(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return fwRect(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
}

fwPoint uiScrapSelector::LimitRect(fwRect* rect, int32_t anchorX, int32_t anchorY, int32_t curX, int32_t curY) {
  fwPoint point(0, 0);
  const double w = rect->Width(), h = rect->Height();
  const double product = w * h * kInverseMaxArea;
  // A rectangle without width or height stays unchanged and answers (0, 0); this also keeps the
  // division below away from zero.
  if (!(product > 0)) return point;
  // The square root spreads the reduction over both sides and so keeps the proportions. For 1000
  // by 800 the product is about 2.18 and k about 0.677, giving 677 by 541, just under the limit. A
  // rectangle already below the limit would be enlarged to it, as k is then above 1.
  const double k = 1.0 / std::pow(product, 0.5);
  const int32_t w2 = int32_t(k * w), h2 = int32_t(k * h);
  // On each axis the side at the anchor stays fixed and the side toward the pointer moves. The
  // returned point is the moved corner, where the callers place the size bubble.
  if (anchorX > curX) {
    rect->left = rect->right - w2;
    point.x = rect->left;
  }
  if (anchorY < curY) {
    rect->bottom = rect->top + h2;
    point.y = rect->bottom;
  }
  if (anchorX < curX) {
    rect->right = rect->left + w2;
    point.x = rect->right;
  }
  if (anchorY > curY) {
    rect->top = rect->bottom - h2;
    point.y = rect->top;
  }
  return point;
}

// Uses the stored current point, so m_curX and m_curY must be up to date before the call.
fwPoint uiScrapSelector::LimitArea(fwRect* rect) const { return LimitRect(rect, m_anchorX, m_anchorY, m_curX, m_curY); }

// ------------------------------------------------------------ feedback

void uiScrapSelector::DrawOutline(uiPainter* painter, const fwRect& rect, uint32_t pen) {
  // The coloured line is drawn over the under pen's line, so the order of these two calls matters.
  painter->DrawRect(&rect, kUnderPen, kUnderPenWidth);
  painter->DrawRect(&rect, pen, kSelectionPenWidth);
  m_lastPen = pen;
  m_lastOutline = rect;
}

// Without a rectangle only the marker image is placed, centred on the point. Without a painter
// nothing is drawn, but m_bubble still records the pieces and their places, with a text width of
// zero.
void uiScrapSelector::DrawSizeBubble(uiPainter* painter, int32_t x, int32_t y, const fwRect* rect) {
  m_bubble = Bubble();
  if (!rect) {
    const fwSize marker = uiAppContext::ImageSize(kImageMarker);
    const fwRect at(x - marker.width / 2, y - marker.height / 2, x - marker.width / 2 + marker.width,
                    y - marker.height / 2 + marker.height);
    if (painter) painter->DrawImage(kImageMarker, at.left, at.top, marker.width, marker.height, kOpaque);
    m_bubble.count = 1;
    m_bubble.images[0] = kImageMarker;
    m_bubble.rects[0] = at;
    return;
  }
  std::snprintf(m_bubble.text, sizeof m_bubble.text, "%d,%d", int(std::abs(rect->Width())),
                int(std::abs(rect->Height())));
  uiFont font;
  // The painter's own font is put back at the end, because the one set here is a local that ends
  // with this method.
  uiFont* saved = painter ? painter->Font() : nullptr;
  font.Set(ui_ScaledFontHeight(kBubbleFontHeight), 0);
  int32_t tw = 0;
  if (painter) {
    painter->SetFont(&font);
    painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
    fwSize measured;
    painter->MeasureText(m_bubble.text, &measured);
    tw = measured.width;
  }
  const int32_t middleWidth = tw + kBubblePadding;
  const int32_t top = y - kBubbleRise;
  int32_t m = 0;
  uint32_t middleId = 0;
  // Draws one piece and records it in m_bubble, so the record matches what was painted. The height
  // comes from the image itself; only the stretched middle piece takes a width other than its
  // image's.
  auto piece = [&](uint32_t id, int32_t left, int32_t pieceTop, int32_t width, bool stretch) {
    const fwSize own = uiAppContext::ImageSize(id);
    const fwRect at(left, pieceTop, left + width, pieceTop + own.height);
    if (painter) {
      if (stretch) painter->DrawImageStretched(id, at.left, at.top, width, own.height, kOpaque);
      else painter->DrawImage(id, at.left, at.top, own.width, own.height, kOpaque);
    }
    m_bubble.images[m_bubble.count] = id;
    m_bubble.rects[m_bubble.count] = at;
    ++m_bubble.count;
  };
  // The side depends on whether the point lies on the selection's left edge. For x = 300, a tail
  // 20 wide and a middle 80 wide, the left bubble has its tail at 290 and its middle from 210 to
  // 290; the right bubble has its middle from 310 to 390.
  if (rect->left != x) {
    // The pointer is at the right side of the selection: the bubble lies
    // to the left of it, the tail a little lower than the bubble's top.
    const fwSize tail = uiAppContext::ImageSize(kLeftTail);
    const fwSize cap = uiAppContext::ImageSize(kLeftCap);
    m = x - tail.width / 2 - middleWidth;
    piece(kLeftTail, x - tail.width / 2, y - kBubbleRise + kTailDrop, tail.width, false);
    piece(kLeftMiddle, m, top, middleWidth, true);
    piece(kLeftCap, m - cap.width, top, cap.width, false);
    middleId = kLeftMiddle;
  } else {
    const fwSize tail = uiAppContext::ImageSize(kRightTail);
    m = x - tail.width / 2 + tail.width;
    piece(kRightTail, x - tail.width / 2, top, tail.width, false);
    piece(kRightMiddle, m, top, middleWidth, true);
    piece(kRightCap, m + middleWidth, top, uiAppContext::ImageSize(kRightCap).width, false);
    middleId = kRightMiddle;
  }
  // The text is centred in the middle piece alone; tail and cap stay free of it.
  m_bubble.textRect = fwRect(m, top, m + middleWidth, top + uiAppContext::ImageSize(middleId).height);
  if (painter) {
    painter->DrawTextAligned(&m_bubble.textRect, m_bubble.text, kBubbleTextColour, 1);
    painter->SetFont(saved);
  }
}

// ------------------------------------------------------------ the road

void uiScrapSelector::Press(int32_t x, int32_t y) {
  uiBrowser* view = ActiveView();
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (controller) {
    if (uiViewport* viewport = controller->Viewport()) {
      // Finished before the scroll position is read at the end of this method, as that value is
      // the base for the whole drag.
      if (viewport->State() == 1) viewport->FinishZoomAnimation();
    }
    controller->ScrollBy(0, 0, nullptr, nullptr);
  }
  if (m_noticeWindow) HideNotice();
  {
    uiPainter painter(view);
    DrawSizeBubble(view ? &painter : nullptr, x, y, nullptr);
  }
  // Anchor and current point start out equal, so a release at the same spot makes an empty
  // selection and ends in the notice popup.
  m_anchorX = x;
  m_anchorY = y;
  m_curX = x;
  m_curY = y;
  // Read once per press; from here ClampAxis carries the position forward by the steps it accepts.
  if (controller) controller->GetScrollPosition(&m_scrollX, &m_scrollY, 0);
}

void uiScrapSelector::Move(int32_t x, int32_t y) {
  m_curX = x;
  m_curY = y;
  // On the first move there is no direction yet, so the previous point becomes this one and no
  // edge flag can be set.
  if (m_prevX == m_startX) m_prevX = x;
  if (m_prevY == m_startY) m_prevY = y;
  UpdateEdgeScroll(x, y);
  if (m_edgeFlags) {
    // Only a change of edges starts the timer, so a run of moves inside the same margin does not
    // keep restarting it.
    if (m_edgeFlags != m_prevEdgeFlags) {
      m_prevEdgeFlags = m_edgeFlags;
      StartAutoScroll();
    }
    // Leaving here keeps the previous point at the last one outside the margin. If that was 420
    // and the pointer goes to 440 and back to 436 in a view 480 wide, 436 still counts as moving
    // outward and the scroll goes on.
    return;
  }
  StopAutoScroll();
  uiBrowser* view = ActiveView();
  fwRect rect = Span(m_anchorX, m_anchorY, x, y);
  if (view && view->Controller()) view->Controller()->ScrollBy(0, 0, nullptr, nullptr);
  if (view) view->DrawScrollIndicators();
  uiPainter painter(view);
  uiPainter* p = view ? &painter : nullptr;
  if (IsAreaTooLarge(rect.Width(), rect.Height())) {
    // Shrinks the rectangle in place; the bubble then follows the limited corner, not the pointer.
    const fwPoint point = LimitArea(&rect);
    if (p) DrawOutline(p, rect, kLimitedPen);
    else m_lastPen = kLimitedPen, m_lastOutline = rect;
    DrawSizeBubble(p, point.x, point.y, &rect);
  } else {
    if (p) DrawOutline(p, rect, kSelectionPen);
    else m_lastPen = kSelectionPen, m_lastOutline = rect;
    DrawSizeBubble(p, x, y, &rect);
  }
  m_prevX = x;
  m_prevY = y;
}

fwResult uiScrapSelector::OnAutoScrollTimer(void* context) {
  if (auto* selector = static_cast<uiScrapSelector*>(context)) selector->AutoScrollStep();
  return FW_OK;
}

void uiScrapSelector::AutoScrollStep() {
  uiBrowser* view = ActiveView();
  uiPainter painter(view);
  uiPainter* p = view ? &painter : nullptr;
  int32_t w, h, docW, docH;
  Sizes(&w, &h, &docW, &docH);
  const int32_t stepX = StepFor(w, docW), stepY = StepFor(h, docH);
  // Scrolling toward the left or top gives a positive step, toward the right or bottom a negative
  // one, matching the sign that ClampAxis expects.
  int32_t sx = (m_edgeFlags & kEdgeLeft) ? stepX : (m_edgeFlags & kEdgeRight) ? -stepX : 0;
  int32_t sy = (m_edgeFlags & kEdgeTop) ? stepY : (m_edgeFlags & kEdgeBottom) ? -stepY : 0;
  ClampScrollStep(&sx, &sy);
  // The anchor is kept in view positions, so it has to travel with the page while the pointer
  // stays. With the anchor at 100, the pointer at 450 and a step of -8, the anchor becomes 92 and
  // the selection grows from 350 to 358.
  m_anchorX += sx;
  m_anchorY += sy;
  uiWebView* controller = view ? view->Controller() : nullptr;
  // The grown area is tested before the page is scrolled, so a step that would pass the limit
  // never reaches the page.
  const int64_t area = std::llabs(int64_t(m_curX) - m_anchorX) * std::llabs(int64_t(m_curY) - m_anchorY);
  if (double(area) <= kMaxArea) {
    const fwRect rect = Span(m_anchorX, m_anchorY, m_curX, m_curY);
    m_shiftX += sx;
    m_shiftY += sy;
    if (controller) controller->ScrollBy(sx, sy, nullptr, nullptr);
    if (view) view->DrawScrollIndicators();
    if (p) DrawOutline(p, rect, kSelectionPen);
    DrawSizeBubble(p, m_curX, m_curY, &rect);
  } else {
    // The page does not scroll in this branch, so the anchor goes back to the page point it was
    // set on.
    m_anchorX -= sx;
    m_anchorY -= sy;
    fwRect rect = Span(m_anchorX, m_anchorY, m_curX, m_curY);
    if (controller) controller->ScrollBy(0, 0, nullptr, nullptr);
    if (view) view->DrawScrollIndicators();
    const fwPoint point = LimitArea(&rect);
    if (p) DrawOutline(p, rect, kLimitedPen);
    DrawSizeBubble(p, point.x, point.y, &rect);
  }
}

// Ends the drag without capturing or opening anything; Release builds on it for the selection
// size.
void uiScrapSelector::Abandon(int32_t x, int32_t y) {
  StopAutoScroll();
  const fwRect rect = Span(m_anchorX, m_anchorY, x, y);
  m_selWidth = rect.Width();
  m_selHeight = rect.Height();
}

void uiScrapSelector::Release(int32_t x, int32_t y) {
  Abandon(x, y);
  const fwRect rect = Span(m_anchorX, m_anchorY, x, y);
  // The size tested is that of the raw points, not the one reduced for display, so a drag past the
  // limit ends in the popup even though a limited outline was shown.
  if (!IsAreaTooLarge(m_selWidth, m_selHeight) && m_selWidth > 0 && m_selHeight > 0) {
    // The capture comes first because the dialog is handed m_capturedImage when it is made.
    CaptureArea(rect);
    ShowScrapDialog();
  } else {
    ShowPopup(uiAppContext::Text(kTextUnsuitable, "Scrap rectangle is unsuitable."), UI_POPUP_NOTICE,
              EV_ERROR_POPUP_DONE);
  }
}

void uiScrapSelector::CaptureArea(const fwRect& rect) {
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w < 1 || h < 1) return;
  uiBrowser* view = ActiveView();
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller) return;
  // The auto-scroll moved the anchor with the page, so the rectangle is in
  // view positions of the page as it lies now, which is what the capture
  // reads: the scroll it took is not taken off a second time.
  controller->CaptureArea(rect.left, rect.top, w, h, &m_capturedImage);
}

int uiScrapSelector::ShowScrapDialog() {
  // A scrap bar sets the mode back to 1 when Save or Cancel returns to the view.
  ui_MainFrame::SetViewMode(0);
  DestroyWindow(&m_scrapDialog);
  if (!g_maker) return 0;
  const fwRect rect = ui_LayoutRect(kLayoutDialog);
  uiWindow* frame = uiAppContext::MainFrame();
  uiWindow* dialog = g_maker->CreateDialog(frame, &rect, m_capturedImage, m_selWidth, m_selHeight);
  if (!dialog) return 0;
  m_scrapDialog = dialog;
  if (frame) dialog->AddListener(frame);
  ui_BeginTransition();
  dialog->Show(1, 1, 1);
  auto* mainFrame = dynamic_cast<uiViewHost*>(frame);
  uiWindow* bar = mainFrame ? reinterpret_cast<uiWindow*>(mainFrame->CommandBar()) : nullptr;
  const int barQueued = bar ? ui_AddSlideTransition(bar, 0, 0, UITRANSITION_MS) : 0;
  const int dialogQueued = ui_AddSlideTransition(dialog, 0, 0, UITRANSITION_MS);
  // The transition runs only when both slides were queued; the dialog is shown and 1 returned
  // either way.
  if (barQueued && dialogQueued) ui_RunTransition(1);
  return 1;
}

void uiScrapSelector::ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent) {
  if (!text) return;
  // At most one message box is held: a newer one replaces the older.
  if (m_messageBox) {
    uiWindow* old = m_messageBox;
    m_messageBox = nullptr;
    DestroyWindow(&old);
  }
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  uiWindow* frame = uiAppContext::MainFrame();
  // A box that cannot be shown is freed here and never stored, so m_messageBox holds only boxes
  // that were made.
  if (!box->Show(frame, text, kind, answerEvent, 0)) {
    delete box;
    return;
  }
  m_messageBox = box;
  // The answer reaches the main frame.
  if (frame) box->AddListener(frame);
  // The cast picks the window's three-argument Show, as opposed to the five-argument one called
  // above.
  static_cast<uiWindow*>(box)->Show(1, 1, 1);
}

// ------------------------------------------------------------ the web view's capture

bool uiWebView::PaintViewArea(mwCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!canvas || !m_coreView || width < 0 || height < 0) return false;
  // The page rectangle is where the view positions lie on the page now.
  int32_t scrollX = 0, scrollY = 0;
  GetScrollPosition(&scrollX, &scrollY, 0);
  // View position plus scroll gives the page position: x = 20 with the page scrolled by 300 is
  // page x 320. The sum is made in 64 bits so that the range check can refuse it before it is
  // narrowed for the rectangle.
  const int64_t left = int64_t(x) + scrollX, top = int64_t(y) + scrollY;
  if (left < INT32_MIN || top < INT32_MIN || left + width > INT32_MAX || top + height > INT32_MAX) return false;
  const fwRect page(int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height));
  auto* target = static_cast<ICanvas*>(canvas);
  target->AddRef();  // the core paints through a reference of its own
  const fwResult painted = m_coreView->PaintRect(target, &page, 0, 0);
  target->Release();
  return fw_Succeeded(painted);
}

int uiWebView::CaptureArea(int32_t x, int32_t y, int32_t width, int32_t height, IBase** out) {
  // The former capture is dropped first, even when the arguments are then refused.
  ReleaseCapture();
  if (!out || width < 1 || height < 1 || !m_coreView) return 0;
  // The picture's sizes are even: an odd one grows by a pixel.
  if (width & 1) ++width;
  // A 101 by 80 area becomes 102 by 80, so the picture can be one pixel larger than the selection
  // on either axis.
  if (height & 1) ++height;
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return 0;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  if (!itf) return 0;
  // The query's reference and the one taken by the holder make two; releasing one leaves the
  // holder as the owner, and each early return below then frees the snapshot.
  fwRef held(static_cast<IBase*>(itf));
  static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  const fwSize size(width, height);
  if (fw_Failed(snapshot->Create(&size, 0))) return 0;
  mwCanvas* canvas = nullptr;
  snapshot->GetCanvas(&canvas);
  if (!canvas) return 0;
  // The core paints the page itself into the snapshot's canvas: the picture
  // holds the page even where it is scrolled away or covered on the screen.
  if (!PaintViewArea(canvas, x, y, width, height)) return 0;
  IBase* image = nullptr;
  snapshot->GetImage(&image);
  if (!image) return 0;
  // The controller keeps the capture; the caller gets a reference of its own.
  m_captureSnapshot = held.Detach();
  m_captureImage = image;
  image->AddRef();
  // On entry the caller's pointer must be null or own a reference, which is released here. On a
  // failed capture it is left untouched.
  if (*out) (*out)->Release();
  *out = image;
  return 1;
}

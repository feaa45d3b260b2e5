/*
 * Turns invalid window areas into pixels on the display. PaintWindow runs PaintArea, which
 * collects windows from the tree, drops the covered ones and calls PaintOne for the rest from back
 * to front; PaintOne either refreshes and copies a window's own buffer or sends EV_PAINT through
 * the hook and DispatchEvent. m_accumulated gathers the changed screen area across these calls
 * until PaintWindow flushes and empties it. PaintAll and PaintForCapture reuse PaintOne for a
 * given area. While m_painting is set, PaintWindow refuses to start.
 */
#include "middleware/windows/mwPaintCycle.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwCaret.h"
#include "middleware/windows/mwPaintCanvas.h"
#include "middleware/windows/mwPaintCover.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);
constexpr uint32_t kPassDefault = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);

// Root-painted windows count as see-through, so they are never recorded as covers and windows
// behind them still paint.
bool Opaque(const mwWindow* w) { return !(w->Style() & (MWS_TRANSPARENT | MWS_ROOTPAINTED)); }

int32_t ParentLeftBorder(const mwWindow* w) {
  mwWindow* parent = w->Parent();
  int32_t width = 0;
  if (parent) parent->GetLeftBorderWidth(&width);
  return width;
}

// What the canvas asks of the paint layer.
class mwPaintCycleLayer final : public mwPaintLayer {
 public:
  IBase* CapturingImage(mwWindow* window, fwRect* area) override {
    if (area) area->SetRectEmpty();
    mwWindowSnapshot* snapshot = window ? window->CapturingSnapshot() : nullptr;
    if (!snapshot) return nullptr;
    fwPoint origin = snapshot->CaptureOrigin();
    // The area is filled in only for a capture that starts away from 0, 0; an image returned with
    // an empty area is one whose origin is 0, 0.
    if (area && (origin.x || origin.y)) {
      fwSize size = snapshot->Size();
      *area = fwRect(origin.x, origin.y, origin.x + size.width, origin.y + size.height);
    }
    return snapshot->ImageSurface();
  }

  IBase* BufferImage(mwWindow* window, fwRect* area) override {
    if (area) area->SetRectEmpty();
    if (!window || !window->OwnsOffscreen() || window->OffscreenFrozen()) return nullptr;
    return window->OffscreenBuffer()->ImageSurface();
  }

  void InvalidateAbove(mwWindow* painted, const fwRect* area) override {
    if (!painted || !area) return;
    mwWindow* root = painted;
    while (root->Parent()) root = root->Parent();
    mwWindow::InvalidateAbove(root, painted, *area);
  }

  void SetPaintArea(mwEventManager* eventManager, const fwRect* area) override {
    if (eventManager && area) {
      fwRect grown = eventManager->AccumulatedArea();
      grown.UnionWith(*area);
      eventManager->SetAccumulatedArea(grown);
    }
  }

  // A paint pass that draws nothing.
  fwResult PaintArea(mwEventManager* eventManager, mwWindow* window) override {
    if (!eventManager || !window) return MW_FAIL;
    // With paintNow 0 the windows are collected and their invalid areas dropped, but HandlePaint
    // returns before it takes a canvas.
    eventManager->PaintArea(window, nullptr, 0, 1, 1, nullptr);
    return MW_OK;
  }
};

mwPaintCycleLayer g_paintCycleLayer;

}  // namespace

void mw_InstallPaintLayer() {
  mw_SetPaintLayer(&g_paintCycleLayer);
}

// ------------------------------------------------------------ seams

bool mw_PaintPointerMoved(mwPointer* pointer) { return pointer->image && pointer->MovedSinceDrawn(); }
fwRect mw_PaintPointerRect(mwPointer* pointer) { return pointer->ImageRect(); }
void mw_PaintPointerErase(mwPointer* pointer, fwRect* grow) { pointer->Erase(grow, 0); }
void mw_PaintPointerDraw(mwPointer* pointer, fwRect* grow) { pointer->Draw(grow); }
bool mw_PaintCaretDraw(void* caret, fwRect* grow) { return caret && static_cast<mwCaret*>(caret)->Draw(grow); }

// ------------------------------------------------------------ the cycle

void mwEventManager::FlushToDisplay(const fwRect& area) {
  if (area.IsRectEmpty()) return;
  ++m_flushes;
  mw_PaintFlushScreen(area);
}

fwResult mwEventManager::PaintWindow(mwPointer* pointer) {
  if (m_painting) return MW_FAIL;
  mwHold<mwEventManager> self(this);
  bool moved = pointer && mw_PaintPointerMoved(pointer);
  if (m_paintRequested) {
    for (int pass = 0; pass < kMaxPaintPasses && m_paintRequested; ++pass) {
      // Cleared before the pass, not after it, so that a request raised by a handler during the
      // pass survives and brings another round.
      m_paintRequested = 0;
      m_painting = 1;
      PaintArea(nullptr, pointer, 1, 0, 0, nullptr);
      m_painting = 0;
    }
  } else if (moved) {
    mw_PaintPointerErase(pointer, &m_accumulated);
  }
  // A pointer that moved must be drawn again even when erasing it added nothing to the accumulated
  // area.
  if (!m_accumulated.IsRectEmpty() || moved) {
    // Drawing the pointer grows only this copy, so the flush includes its image while
    // m_accumulated is emptied for the next cycle.
    fwRect copy = m_accumulated;
    if (pointer) mw_PaintPointerDraw(pointer, &copy);
    m_accumulated.SetRectEmpty();
    FlushToDisplay(copy);
  }
  if (m_caret && m_pointerMode != MW_POINTER_SHOWN) {
    fwRect caretArea;
    if (mw_PaintCaretDraw(m_caret, &caretArea)) FlushToDisplay(caretArea);
  }
  return MW_OK;
}

mwWindow* mwEventManager::PaintArea(mwWindow* window, mwPointer* pointer, int paintNow, int nested, int full,
                                    fwRect* out) {
  if (!window) window = m_root;
  if (!window) return nullptr;
  // The window's invalid area, in screen positions.
  fwRect area = window->InvalidArea();
  fwTypedList<mwWindow> list;
  window->CollectPaintList(&area, &list, nested, full);
  if (full) area = window->ScreenRect();
  if (out) *out = area;
  m_accumulated.UnionWith(area);
  if (m_accumulated.IsRectEmpty()) return nullptr;
  if (pointer) {
    fwRect image = mw_PaintPointerRect(pointer);
    // An image wholly inside the repainted area needs no erasing, because the windows paint over
    // it. With an area of 0, 0 to 100, 100, an image from 90, 90 to 110, 110 sticks out and would
    // leave its outer part behind.
    if (!image.IsRectEmpty() && !m_accumulated.ContainsRect(image)) mw_PaintPointerErase(pointer, &m_accumulated);
  }

  // Front to back: a window wholly behind one opaque window in front of it
  // drops out (a buffered one stays: its buffer is copied all the same).
  fwTypedList<mwWindow> paint;
  {
    mwPaintCoverList covers;
    for (mwWindow* w = list.GetLast(); w; w = list.GetPrev()) {
      // AddCover has to run first for each window, buffered or not, since the call also records
      // the window as a cover for those behind it.
      if (!covers.AddCover(w->GetPaintArea(), Opaque(w)) && !w->OwnsOffscreen()) {
        w->DropInvalid();
        continue;
      }
      // The walk starts at the front and adds at the head, so the order is turned back: A, B, C is
      // met as C, B, A and ends as A, B, C.
      paint.AddHead(w);
    }
  }
  list.RemoveAll();

  // Back to front.
  mwWindow* underPointer = nullptr;
  while (mwWindow* w = paint.RemoveAt(0)) {
    // A handler run for an earlier window may have removed this one, so it is looked up before it
    // is used.
    if (!IsRegistered(w)) continue;
    mwHold<mwWindow> hold(w);
    fwEvent event = {EV_PAINT, 0, 0, 0};
    PaintOne(w, &event, full, paintNow);
    // Windows further in front come later, so the last match is the one the pointer is seen over.
    if (pointer && w->Visible() && w->ScreenRect().PtInRect(fwPoint(pointer->x, pointer->y))) underPointer = w;
  }
  return underPointer;
}

fwResult mwEventManager::PaintOne(mwWindow* window, fwEvent* event, int full, int paintNow) {
  if (!window || !event) return MW_E_INVALID_PARAMETER;
  // The nested pass below runs with full 1, which skips this branch when it reaches the same
  // window again; without that the calls would never end.
  if (full == 0 && window->OwnsOffscreen()) {
    fwRect painted;
    // A clean buffer gets paintNow 0: nothing is drawn into it, but the area is still worked out
    // for the clip and the copy that follow.
    PaintArea(window, nullptr, window->BufferDirty() ? 1 : 0, 1, 1, &painted);
    window->ClipOffscreenArea(painted);
    window->FlushOffscreen(&m_accumulated);
    window->SetBufferDirty(false);
    return MW_OK;
  }
  fwResult answer = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (m_filterHook) {
    uintptr_t context = window->PaintHookContext() ? window->PaintHookContext() : window->UserData();
    answer = m_filterHook(event, m_hookContext, context);
  }
  uint32_t part = fw_ErrorPart(answer);
  if (part == kProcessDefault || part == kPassDefault) return window->DispatchEvent(event, paintNow);
  return answer;  // the hook painted the window
}

int mwEventManager::PaintAll(const fwRect* rect) {
  if (!rect || rect->IsRectEmpty()) return 0;
  mwHold<mwEventManager> self(this);
  // The old value is put back at the end, because this may run inside a cycle that has already set
  // the flag.
  uint8_t wasPainting = m_painting;
  m_painting = 1;
  fwTypedList<mwWindow> list;  // front to back
  if (m_root) m_root->CollectCovering(*rect, &list);
  // Noted now, because the loop below empties the list.
  bool collected = !list.IsEmpty();
  fwTypedList<mwWindow> paint;  // back to front
  {
    mwPaintCoverList covers;
    while (mwWindow* w = list.RemoveAt(0)) {
      if (!covers.AddCover(w->GetPaintArea(), Opaque(w)) && !w->OwnsOffscreen()) {
        // CollectCovering replaced this window's invalid area with its part of the rectangle. A
        // window that is not painted gets its former area back, so a pending repaint of it is not
        // lost.
        w->RestoreSavedInvalid();
        continue;
      }
      paint.AddHead(w);
    }
  }
  while (mwWindow* w = paint.RemoveAt(0)) {
    if (!IsRegistered(w)) continue;
    mwHold<mwWindow> hold(w);
    fwEvent event = {EV_PAINT, 0, 0, 0};
    PaintOne(w, &event, 0, 1);
  }
  m_painting = wasPainting;
  if (!collected) return 0;
  FlushToDisplay(*rect);
  return 1;
}

fwResult mwEventManager::PaintForCapture(mwWindow* window, int32_t width, int32_t height) {
  if (!window) return MW_E_INVALID_PARAMETER;
  mwHold<mwEventManager> self(this);
  fwRect area(0, 0, width, height);
  fwTypedList<mwWindow> list;
  window->CollectPaintList(&area, &list, 0, 0);
  m_accumulated.UnionWith(area);
  fwTypedList<mwWindow> paint;
  {
    mwPaintCoverList covers;
    for (mwWindow* w = list.GetLast(); w; w = list.GetPrev()) {
      fwRect part = w->GetPaintArea();
      if (w->Kind() != MW_KIND_SCROLL_BAR) {
        // The parent's border is taken off before the cover test. With a border of 2, a part from
        // 10, 10 to 50, 40 is tested as 12, 12 to 48, 38.
        int32_t border = ParentLeftBorder(w);
        part.DeflateRect(border, border);
      }
      // Unlike Opaque, this test looks at MWS_TRANSPARENT alone, so a root-painted window does
      // count as a cover in a capture.
      if (!covers.AddCover(part, !(w->Style() & MWS_TRANSPARENT)) && !w->OwnsOffscreen()) {
        w->DropInvalid();
        continue;
      }
      paint.AddHead(w);
    }
  }
  list.RemoveAll();
  while (mwWindow* w = paint.RemoveAt(0)) {
    if (!IsRegistered(w)) continue;
    mwHold<mwWindow> hold(w);
    if (w->OwnsOffscreen() && !w->BufferDirty()) {
      // A clean buffer already holds the picture: its invalid part is
      // copied from there.
      fwRect part = w->InvalidArea();
      // The invalid area is in screen positions and the buffer starts at the window's origin. With
      // an origin of 100, 50, the part 110, 60 to 130, 80 is read from 10, 10 to 30, 30.
      fwPoint origin = w->Origin();
      part.OffsetRect(-origin.x, -origin.y);
      w->CopyOffscreenRect(part);
      w->DropInvalid();
    } else if (w->OwnsOffscreen()) {
      fwRect painted;
      PaintArea(w, nullptr, 1, 1, 1, &painted);
    } else {
      fwEvent event = {EV_PAINT, 0, 0, 0};
      PaintOne(w, &event, 0, 1);
    }
  }
  return MW_OK;
}

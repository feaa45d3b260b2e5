/*
 * Records which part of a window is out of date and carries out its repaint. InvalidateRect
 * gathers screen positions in m_invalid, Update hands EV_PAINT to the manager, CollectPaintList
 * picks the windows for the cycle, and HandlePaint paints one of them. It brackets the user
 * handler or OnPaint with BeginPaint and EndPaint, which share m_canvas. Handlers get content
 * positions, which differ from screen positions by origin and scroll offset. CollectCovering and
 * InvalidateAbove walk the same tree for a given rectangle.
 */
#include "middleware/windows/mwPaintWindow.h"

#include <initializer_list>

#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPaintCanvas.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);
// A paint handler that keeps its canvas (it goes on painting later).
constexpr uint32_t kKeepPainting = fw_ErrorPart(MW_KEEP_PAINTING);

// True when `a` and `b` share a point or an edge (edges inclusive).
bool Touches(const fwRect& a, const fwRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

fwRect SavedRect() {
  fwRect saved;
  if (mwManager* manager = mw_PeekManager()) manager->GetSavedRect(&saved);
  return saved;
}

}  // namespace

uint32_t mw_PaintCornerColor() {
  mwTheme* theme = mwTheme::GetInstance();
  return theme ? theme->Color(7, 0) : 0;
}

fwRect mwWindow::GetPaintArea() const { return m_screenRect.Intersect(m_invalid); }

fwResult mwWindow::InvalidateRect(const fwRect* rect, int erase) {
  if (!Visible()) return MW_FAIL;
  // Set before the checks that can fail, so that Update can tell an invalidation clipped to
  // nothing from a call made without one.
  m_state |= MWF_PAINTPENDING;
  fwRect saved = SavedRect();
  if (rect) {
    fwRect area = *rect;
    // Content to screen positions: with an origin of 100 and a scroll offset of 20, a left edge of
    // 30 becomes 110.
    area.OffsetRect(fw_geometry::Sub(m_originX, m_scrollX), fw_geometry::Sub(m_originY, m_scrollY));
    area.IntersectWith(m_screenRect);
    if (!saved.IsRectEmpty()) area.IntersectWith(saved);
    if (area.IsRectEmpty() || !Touches(area, m_screenRect)) return MW_FAIL;
    if (m_invalid.IsRectNull()) m_invalid = area;
    else m_invalid.UnionWith(area);
  } else {
    if (HasOverlayLook()) return MW_FAIL;
    fwRect area = m_screenRect;
    if (!saved.IsRectEmpty()) area.IntersectWith(saved);
    if (area.IsRectEmpty() || !Touches(area, m_screenRect)) return MW_FAIL;
    // Without a rectangle the area is replaced, not grown.
    m_invalid = area;
  }
  // The latest successful call decides about erasing; a call without the bit takes back an earlier
  // request.
  if (erase & 1) m_state |= MWF_ERASE;
  else m_state &= ~MWF_ERASE;
  // The nearest window with a buffer, this one included, shows this content, so its buffer is out
  // of date. Buffers further up are not marked.
  for (mwWindow* w = this; w; w = w->m_parent) {
    if (w->m_offscreen) {
      w->m_bufferDirty = 1;
      break;
    }
  }
  return MW_OK;
}

fwResult mwWindow::GetUpdateRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (m_invalid.IsRectNull()) {
    out->SetRectEmpty();
    return MW_OK;
  }
  *out = m_invalid;
  // Relative to the window's own corner, without the scroll offset: an area starting at 110 in a
  // window at 100 is reported from 10.
  out->OffsetRect(fw_geometry::Sub(0, m_screenRect.left), fw_geometry::Sub(0, m_screenRect.top));
  return MW_OK;
}

fwResult mwWindow::Update() {
  bool pending = (m_state & MWF_PAINTPENDING) != 0;
  m_state &= ~MWF_PAINTPENDING;
  bool rootPainted = false;
  for (mwWindow* w = this; w; w = w->m_parent) {
    if (!w->Visible()) {
      // A hidden window or ancestor means there is nothing to show, so the area is dropped instead
      // of waiting.
      m_invalid.SetRectEmpty();
      return MW_FAIL;
    }
    if (w->m_style & MWS_ROOTPAINTED) rootPainted = true;
  }
  if (rootPainted) {
    mwEventManager* shell = Shell();
    mwWindow* root = shell ? shell->RootWindow() : nullptr;
    // The test against this keeps the root from calling its own Update without end.
    if (root && root != this) {
      fwRect area = m_screenRect;
      area.OffsetRect(fw_geometry::Sub(0, root->m_screenRect.left), fw_geometry::Sub(0, root->m_screenRect.top));
      root->InvalidateRect(&area, 0);
      root->Update();
    }
  }
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_E_NO_SHELL;
  if (m_invalid.IsRectNull()) {
    // An invalidation was asked for but left no area, so nothing is painted. Without such a
    // request, or for a scroll bar, the whole window is taken instead.
    if (pending && m_kind != MW_KIND_SCROLL_BAR) return MW_E_NO_SHELL;
    m_invalid = m_screenRect;
  } else {
    m_invalid.IntersectWith(m_screenRect);
  }
  if (m_invalid.IsRectEmpty()) return MW_FAIL;
  fwEvent paint = {EV_PAINT, 0, 0, 0};
  return manager->HandleEvent(nullptr, &paint);
}

fwResult mwWindow::HandlePaint(fwEvent* event, int paintNow) {
  if (!Visible()) return MW_FAIL;
  fwResult result = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (m_invalid.IsRectNull()) return result;
  mwHold<mwWindow> hold(this);
  // A copy in content positions, because m_invalid is dropped before the handler runs. With an
  // origin of 100 and a scroll offset of 20, a left edge of 110 becomes 30.
  fwRect update = m_invalid;
  update.OffsetRect(fw_geometry::Sub(m_scrollX, m_originX), fw_geometry::Sub(m_scrollY, m_originY));
  if (update.left < 0) update.left = 0;
  if (update.top < 0) update.top = 0;
  for (mwWindow* w = this; w; w = w->m_parent) {
    if (!w->OwnsOffscreen()) continue;
    if (!w->OffscreenFrozen()) {
      // The part of the buffer this paint changes, relative to the buffer
      // window's origin (content positions less its scroll position).
      fwRect part = m_invalid;
      part.OffsetRect(fw_geometry::Sub(0, w->m_originX), fw_geometry::Sub(0, w->m_originY));
      w->AddOffscreenArea(&part);
    }
    // The search ends at the first window that owns a buffer, even a frozen one, since the paint
    // goes no further up than that buffer.
    break;
  }
  if (!paintNow) {
    DropInvalid();
    return MW_FAIL;
  }
  // Points at a local variable, so it is set back to 0 before returning and must not be kept by a
  // handler.
  event->param2 = reinterpret_cast<uintptr_t>(&update);
  // What this paint covers is valid from now on: an invalidation made by
  // the handler itself stays for the next pass of the cycle.
  DropInvalid();
  BeginPaint();
  if (HasUserHandler()) result = CallUserHandler(event);
  // The result starts as the default code, so OnPaint runs when there is no user handler as well
  // as when the handler asks for it.
  if (fw_ErrorPart(result) == kProcessDefault) result = OnPaint(&update);
  if (fw_ErrorPart(result) != kKeepPainting) result = EndPaint();
  event->param2 = 0;
  return result;
}

fwResult mwWindow::BeginPaint() {
  // A canvas can be left over from a handler that kept painting or from a buffered paint that was
  // not flushed; it is finished before a new one is taken.
  mw_PaintFinish(&m_canvas);
  m_canvas = mw_PaintTakeCanvas();
  if (!m_canvas) return MW_FAIL;
  fwResult result = mw_PaintBegin(m_canvas, this, 0, 0);
  if (m_state & MWF_ERASE) {
    // Erasing fills with the empty brush: nothing is drawn for it.
    m_state &= ~MWF_ERASE;
    // The window's rectangle in content positions: 200 by 100 scrolled down by 20 is 0, 20 to 200,
    // 120.
    fwRect all(m_scrollX, m_scrollY, fw_geometry::Add(m_scrollX, m_rect.Width()),
               fw_geometry::Add(m_scrollY, m_rect.Height()));
    mw_PaintFill(m_canvas, 0xff000000u, all);
  }
  return result;
}

fwResult mwWindow::EndPaint() {
  if (!m_canvas) return MW_FAIL;
  fwRect all(m_scrollX, m_scrollY, fw_geometry::Add(m_scrollX, m_rect.Width()),
             fw_geometry::Add(m_scrollY, m_rect.Height()));
  if (m_kind == MW_KIND_CORNER && !(m_parent && m_parent->HasOverlayLook())) {
    mw_PaintFill(m_canvas, mw_PaintCornerColor(), all);
  }
  // Drawn after the content, so that the borders lie on top of it.
  if (!(m_style & MWS_BORDERSINCONTENT)) mw_PaintBorders(m_canvas, m_borders, all);
  // A window painting into its own buffer keeps the canvas: FlushOffscreen
  // ends it when the buffer is copied.
  if (OwnsOffscreen() && !OffscreenFrozen()) return MW_OK;
  mw_PaintFinish(&m_canvas);
  return MW_OK;
}

// ------------------------------------------------------------ collection

void mwWindow::CollectPaintList(fwRect* area, fwTypedList<mwWindow>* list, int nested, int full) {
  if (!Visible()) return;
  // The style spreads from parent to child as the walk goes down, so a whole subtree is treated as
  // root-painted.
  if (m_parent && (m_parent->m_style & MWS_ROOTPAINTED)) m_style |= MWS_ROOTPAINTED;
  bool wasPainted = (m_state & MWF_PAINTED) != 0;
  bool appended = false;

  // The part of `area` this window must paint, with its own invalid area.
  auto take = [&]() -> bool {
    // With an area of 0, 0 to 50, 50, a window at 40, 40 to 80, 80 and its invalid area at 60, 60
    // to 70, 70, the part becomes 40, 40 to 70, 70 and the area grows to 0, 0 to 70, 70. Windows
    // collected later are tested against the grown area.
    fwRect part = m_screenRect.Intersect(*area);
    if (part.IsRectEmpty()) part = m_invalid;
    else if (!m_invalid.IsRectEmpty()) part.UnionWith(m_invalid);
    if (part.IsRectEmpty()) return false;
    m_invalid = part;
    if (m_kind != MW_KIND_SCROLL_BAR && m_parent) {
      // The part is kept inside the parent's border, so that a child does not paint over it.
      int32_t border = m_parent->m_borders[0] ? m_parent->m_borders[0]->width : 0;
      if (border > 0) {
        fwRect inner = m_parent->m_screenRect;
        inner.DeflateRect(border, border);
        m_invalid.IntersectWith(inner);
      }
    }
    if (area->IsRectEmpty()) *area = m_invalid;
    else area->UnionWith(m_invalid);
    return true;
  };

  if (m_style & MWS_ROOTPAINTED) {
    take();
    fwTypedList<mwWindow> later;
    bool ownChildren = nested == 1 || !m_offscreen;
    if (ownChildren) {
      for (mwWindow* child : m_children) child->CollectPaintList(area, &later, nested, full);
    }
    if (nested == 0 || ownChildren) {
      for (mwWindow* child : m_topLayer) child->CollectPaintList(area, &later, nested, full);
    }
    // Taken a second time, because the children may have grown the area. The window still goes
    // into the list ahead of them, as it must be painted first.
    if (take() && list->AddTail(this)) appended = true;
    while (mwWindow* w = later.RemoveAt(0)) list->AddTail(w);
  } else {
    if (take() && list->AddTail(this)) appended = true;
    // Outside a nested pass the children of a buffered window are collected only for their areas.
    // PaintOne paints them later, in a nested pass into the buffer.
    bool divert = nested != 1 && OwnsOffscreen();
    fwTypedList<mwWindow> thrown;
    fwTypedList<mwWindow>* into = divert ? &thrown : list;
    for (mwWindow* child : m_children) child->CollectPaintList(area, into, nested, full);
    for (mwWindow* child : m_topLayer) child->CollectPaintList(area, into, nested, full);
    thrown.RemoveAll();
    if (!appended && nested == 0 && OwnsOffscreen() && take() && list->AddTail(this)) appended = true;
  }
  if (full == 0 && OwnsOffscreen() && m_offArea.width > 0 && m_offArea.height > 0) {
    // Changes waiting in the buffer count as part of the area in screen positions, even if nothing
    // here is invalid.
    fwRect pending(m_offArea.x, m_offArea.y, m_offArea.x + m_offArea.width, m_offArea.y + m_offArea.height);
    pending.OffsetRect(m_originX, m_originY);
    area->UnionWith(pending);
  }
  if (appended) {
    m_state |= MWF_PAINTED;
  } else if (wasPainted) {
    m_state &= ~MWF_PAINTED;
    // Sent only when the window goes from listed to not listed, not on each later pass that leaves
    // it out.
    if (HasUserHandler()) {
      fwEvent notPainted = {EV_NOT_PAINTED, 0, 0, 0};
      CallUserHandler(&notPainted);
    }
  }
}

bool mwWindow::CollectCovering(const fwRect& rect, fwTypedList<mwWindow>* list) {
  // True means an opaque window fills the whole rectangle, so the callers stop and nothing behind
  // it is collected.
  if (!Visible()) return false;
  // Children front to back: the top layer from its last, then the others.
  for (fwTypedList<mwWindow>* children : {&m_topLayer, &m_children}) {
    // The buffer already holds these children, so the window stands for them; its top layer is
    // still walked.
    if (children == &m_children && OwnsOffscreen()) continue;
    // The cursor of this list is ours while the walk runs: a child's own
    // walk moves only the cursors of its lists.
    for (mwWindow* child = children->GetLast(); child; child = children->GetPrev()) {
      if (child->CollectCovering(rect, list)) return true;
    }
  }
  fwRect part = m_screenRect.Intersect(rect);
  if (part.IsRectEmpty()) return false;
  // Kept so that PaintAll can restore it if the window turns out to be covered.
  m_savedInvalid = m_invalid;
  m_invalid = part;
  list->AddTail(this);
  // Root-painted windows never end the walk.
  if (m_style & (MWS_TRANSPARENT | MWS_ROOTPAINTED)) return false;
  return part == rect;
}

void mwWindow::InvalidateAbove(mwWindow* start, mwWindow* window, const fwRect& rect) {
  if (!start || !window) return;
  // Shared by reference through the whole recursion. The walk visits a parent, its children and
  // then its top layer, so windows met after the painted one, its own children included, are
  // marked.
  bool after = false;
  struct Walk {
    static void Run(mwWindow* w, mwWindow* window, const fwRect& rect, bool& after) {
      if (!w->Visible()) return;
      if (after) {
        fwRect part = rect.Intersect(w->m_screenRect);
        if (!part.IsRectEmpty()) {
          if (w->m_invalid.IsRectNull()) w->m_invalid = part;
          else w->m_invalid.UnionWith(part);
        }
      }
      // Set after the marking step, so the painted window itself is not invalidated.
      if (w == window) after = true;
      for (mwWindow* c : w->m_children) Run(c, window, rect, after);
      for (mwWindow* c : w->m_topLayer) Run(c, window, rect, after);
    }
  };
  Walk::Run(start, window, rect, after);
}

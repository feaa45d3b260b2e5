// The window's geometry: placement on the screen (Relayout), moving and
// resizing with the repaint of what a move uncovers, the client area left
// by borders and scroll bars, the bars a window makes, places, feeds and
// removes by itself, the corner between two bars, the scroll position with
// its clamping, the default reaction to bar notifications and the scroll
// look record. UI thread only.
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwBarPlacement.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwScrollBarLook.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

// The largest int32_t value, so no sibling in a window's child list can have a higher order than
// the bars and the corner.
constexpr int32_t kBarOrder = 0x7fffffff;
// The two tags travel in the created and removed events, so one user handler can tell which bar an
// event is about.
constexpr uintptr_t kVerticalBarTag = 0x1024;
constexpr uintptr_t kHorizontalBarTag = 0x1025;
constexpr int32_t kLineFontSize = 13;

// The move of `from` to `to` (screen positions): the part of `from` that
// `to` no longer covers when the move is along one axis with overlap, else
// all of `from`.
fwRect UncoveredStrip(const fwRect& from, const fwRect& to) {
  // Equal top and bottom mean a horizontal move. From (0,0,100,50) to (30,0,130,50) leaves the
  // strip (0,0,30,50) uncovered.
  if (from.top == to.top && from.bottom == to.bottom) {
    // Both edges must move the same way and the rectangles must still overlap. A change of one
    // edge alone is a resize and falls through to the full rectangle.
    if (to.left > from.left && to.right > from.right && to.left < from.right)
      return fwRect(from.left, from.top, to.left, from.bottom);
    if (to.left < from.left && to.right < from.right && to.right > from.left)
      return fwRect(to.right, from.top, from.right, from.bottom);
  }
  if (from.left == to.left && from.right == to.right) {
    if (to.top > from.top && to.bottom > from.bottom && to.top < from.bottom)
      return fwRect(from.left, from.top, from.right, to.top);
    if (to.top < from.top && to.bottom < from.bottom && to.bottom > from.top)
      return fwRect(from.left, to.bottom, from.right, from.bottom);
  }
  // Diagonal moves, resizes and moves without overlap end here. The result may then include pixels
  // that `to` still covers, which costs extra painting but leaves no stale ones.
  return from;
}

}  // namespace

// ------------------------------------------------------------ helpers

int32_t mwWindow::BorderWidth(int side) const {
  // Sides are 0 left, 1 top, 2 right, 3 bottom. With the style set the borders count as part of
  // the content, so the geometry here takes no room for them, though the records still hold their
  // widths.
  if (m_style & MWS_BORDERSINCONTENT) return 0;
  return m_borders[side] ? m_borders[side]->width : 0;
}

// Overlay bars lie over the content. The bar rectangles are then reported empty, so the client
// area loses nothing to them, and the look places the bars instead of MoveWindow.
bool mwWindow::HasOverlayLook() const { return m_scrollLook && m_scrollLook->Overlay(); }

// Starts with the window itself, so one hidden window anywhere on the way to the top is enough.
bool mwWindow::HiddenInTree() const {
  for (const mwWindow* w = this; w; w = w->m_parent) {
    if (!w->Visible()) return true;
  }
  return false;
}

// The renderer's width serves as the thickness of either orientation. Only a bar without a
// renderer is measured by its current rectangle, across its length.
int32_t mwWindow::BarThickness(IBase* bar, bool vertical) const {
  if (mwScrollBar* scrollBar = mw_ScrollBarOf(bar)) {
    if (mwScrollRenderer* renderer = scrollBar->Renderer()) return renderer->GetBarWidth();
  }
  mwWindow* w = mw_WindowOf(bar);
  if (!w) return 0;
  return vertical ? w->m_rect.Width() : w->m_rect.Height();
}

// A bar counts as shown when it is, or when its window is hidden: the bars
// show with their window.
bool mwWindow::BarShown(IBase* bar) const {
  mwWindow* w = mw_WindowOf(bar);
  // CreateBar does not show a bar while the window is hidden. Without the second test such a bar
  // would get no room, and the two bars would overlap once the window appears.
  return w && (w->Visible() || !Visible());
}

// ------------------------------------------------------------ placement

void mwWindow::UpdatePlacement() {
  // The parent goes first, because each child computes its place from the parent's origin, scroll
  // position and screen rectangle. Unlike Relayout, this leaves the pending paint area alone and
  // sends no event.
  UpdatePlacementSelf();
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    for (mwWindow* child : *list) child->UpdatePlacement();
  }
}

void mwWindow::UpdatePlacementSelf() {
  // These values stand as they are for a window without a parent, a top-layer window and a window
  // being captured.
  m_originX = m_rect.left;
  m_originY = m_rect.top;
  m_screenRect = m_rect;
  // Top-layer windows, and a window while a snapshot captures it, lie where
  // their rectangle says on the screen.
  if (!(m_style & MWS_TOPLAYER) && m_parent && !m_capturing) {
    int32_t dx = m_parent->m_originX;
    int32_t dy = m_parent->m_originY;
    // A window's own bars and corner do not scroll with its content.
    if (m_kind != MW_KIND_SCROLL_BAR && m_kind != MW_KIND_CORNER) {
      // With the parent's origin at y 100 and its content scrolled by 40, a child whose top is 10
      // gets its origin at 70.
      dx = fw_geometry::Sub(dx, m_parent->m_scrollX);
      dy = fw_geometry::Sub(dy, m_parent->m_scrollY);
    }
    // The origin stays unclipped while the screen rectangle is cut to the parent below.
    // GetWindowRect uses the difference to find how much of a border is hidden.
    m_originX = fw_geometry::Add(m_rect.left, dx);
    m_originY = fw_geometry::Add(m_rect.top, dy);
    m_screenRect.OffsetRect(dx, dy);
    if (!(m_style & MWS_NOCLIP)) m_screenRect.IntersectWith(m_parent->m_screenRect);
  }
}

// Recomputes the placement of the window and its whole subtree from the stored rectangles and
// scroll positions. Call it after changing either; the old screen values are kept first to tell
// what really moved.
fwResult mwWindow::Relayout(int keepInvalid, int moved) {
  const fwRect oldScreen = m_screenRect;
  const int32_t oldX = m_originX, oldY = m_originY;
  UpdatePlacementSelf();
  if (!keepInvalid || !moved) {
    // What waits to be painted stays inside the window; the paint of a
    // moved window is asked for by whoever moved it.
    if (m_screenRect != oldScreen) m_invalid.IntersectWith(m_screenRect);
  } else if (!m_invalid.IsRectEmpty()) {
    // Only with both flags set does the pending paint area travel with the window, by the shift of
    // its visible top-left corner.
    m_invalid.OffsetRect(m_screenRect.left - oldScreen.left, m_screenRect.top - oldScreen.top);
  }
  // Children of both lists; the bars and the corner are children too.
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    for (mwWindow* child : *list) child->Relayout(keepInvalid, moved);
  }
  // The user handler hears when the content origin left the rectangle's
  // top-left (it moved with an ancestor).
  if (!m_capturing && HasUserHandler() && (m_originX != m_rect.left || m_originY != m_rect.top) &&
      (m_originX != oldX || m_originY != oldY)) {
    // Sent after the children are laid out, so a handler that asks for their geometry gets the new
    // values.
    fwEvent event = {EV_ORIGIN_MOVED, 0, 0, 0};
    CallUserHandler(&event);
  }
  return MW_OK;
}

// Stores the rectangle first, then settles scroll position, bars and corner, then screen
// placement, events, buffer and painting. The order matters, since each step reads what the
// earlier ones wrote.
fwResult mwWindow::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  if (width < 0 || height < 0) return MW_E_INVALID_PARAMETER;
  const fwRect target(x, y, fw_geometry::Add(x, width), fw_geometry::Add(y, height));
  // An unchanged rectangle sends no EV_SIZE and paints nothing.
  if (target == m_rect) return MW_OK;
  // Bar removal, events and painting below can run handlers, and members are still read after
  // them, so the window is held until return.
  mwHold<mwWindow> hold(this);
  // A zero width or height counts as a resize even when the size is the same. Moving a 0 by 20
  // window therefore still goes through the bar and range updates.
  const bool resized = !(width && height && width == m_rect.Width() && height == m_rect.Height());
  const fwRect oldScreen = m_screenRect;
  m_rect = target;
  // The clamp reads the new m_rect, so it has to follow the assignment. A window that grew may
  // have to scroll back to keep its content filling it.
  if (resized) ClampScrollPos(repaint);
  if (!(m_style & (MWS_VSCROLL | MWS_AUTOVSCROLL))) {
    RemoveVScrollBar();
  } else if (resized) {
    // An automatic bar goes once the content fits: content 300 high gets a bar at height 200 and
    // loses it at 300. With MWS_VSCROLL the bar stays; creating one that exists does nothing.
    if (m_contentHeight <= height && !(m_style & MWS_VSCROLL)) RemoveVScrollBar();
    else CreateVScrollBar();
  }
  if (!(m_style & (MWS_HSCROLL | MWS_AUTOHSCROLL))) {
    RemoveHScrollBar();
  } else if (resized) {
    if (m_contentWidth <= width && !(m_style & MWS_HSCROLL)) RemoveHScrollBar();
    else CreateHScrollBar();
  }
  // Runs after both bars are decided, because the length of each depends on whether the other is
  // there.
  PlaceBars(repaint);
  // A window narrower than its bars grows to hold them.
  if (m_vbar) {
    const int32_t w = BarThickness(m_vbar, true);
    // With a bar 17 thick and a requested width of 10, the right edge becomes left + 17.
    if (m_rect.Width() < w) m_rect.right = m_rect.left + w;
  }
  if (m_hbar) {
    const int32_t h = BarThickness(m_hbar, false);
    if (m_rect.Height() < h) m_rect.bottom = m_rect.top + h;
  }
  // CreateBar gives a new bar neither range nor position, so both are fed here once the bars are
  // settled.
  if (resized) {
    if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) {
      bar->SetRange(uint32_t(m_contentHeight));
      bar->SetPosition(uint32_t(m_scrollY));
    }
    if (mwScrollBar* bar = mw_ScrollBarOf(m_hbar)) {
      bar->SetRange(uint32_t(m_contentWidth));
      bar->SetPosition(uint32_t(m_scrollX));
    }
  }
  if (m_vbar && m_hbar) {
    const fwRect v = mw_WindowOf(m_vbar)->m_rect;
    const fwRect h = mw_WindowOf(m_hbar)->m_rect;
    // The corner takes the columns of the vertical bar and the rows of the horizontal one. In a
    // 200 by 100 window with bars 17 thick, that is (183,83,200,100). CreateCorner drops the
    // previous corner, so it is rebuilt on every move.
    CreateCorner(fwRect(v.left, h.top, v.right, h.bottom));
  }
  // The painting below compares the new screen rectangle with the saved one, so placement must be
  // current by now.
  Relayout(0, 0);
  if (!m_capturing) {
    // Width goes in the low 16 bits and height in the high 16, so 800 by 600 is sent as
    // 0x02580320. Larger values are cut to 16 bits.
    fwEvent size = {EV_SIZE, 0, 0, uintptr_t((uint32_t(width) & 0xffffu) | (uint32_t(height) << 16))};
    DispatchEvent(&size, 1);
  }
  if (OwnsOffscreen() && width > 0 && height > 0) {
    bool captured = false;
    // While this window or an ancestor is being captured, the buffer keeps its size.
    for (mwWindow* w = this; w; w = w->m_parent) captured = captured || w->m_capturing;
    if (!captured) {
      // The buffer's pixels never grow: a window that grew past them gets a
      // new buffer of its new size (else everything drawn below or right of
      // the old size is cut away).
      const fwSize size(width, height);
      if (fw_Failed(m_offscreen->Resize(&size))) SetOffscreen(1);
    }
  }
  // MW_FAIL here means only that nothing was painted. The rectangle, bars, placement and EV_SIZE
  // are already done, so a caller must not take it as a refused move.
  if (HiddenInTree()) {
    m_invalid.SetRectEmpty();
    return MW_FAIL;
  }
  if (!repaint) return MW_OK;
  // The visible part can stay the same although the rectangle changed, for instance when the
  // parent clips the difference. Nothing is uncovered then, and repainting the window itself is
  // enough.
  if (m_screenRect == oldScreen) {
    InvalidateRect(nullptr, repaint);
    Update();
    return MW_OK;
  }
  mwEventManager* shell = Shell();
  mwWindow* root = shell ? shell->RootWindow() : nullptr;
  bool rootPainted = false;
  // The style counts on the window itself or on any ancestor. The root then repaints the old area
  // instead of the window repainting itself.
  for (mwWindow* w = this; w; w = w->m_parent) rootPainted = rootPainted || (w->m_style & MWS_ROOTPAINTED);
  if (rootPainted && root) {
    fwRect area = oldScreen;
    // The saved area is in screen coordinates, and the root is given positions relative to its own
    // top-left.
    area.OffsetRect(-root->m_screenRect.left, -root->m_screenRect.top);
    root->InvalidateRect(&area, 0);
    root->Update();
  } else {
    InvalidateRect(nullptr, repaint);
    Update();
  }
  // An empty old rectangle covered nothing, so there is nothing to restore. Otherwise the root
  // repaints what the move left bare.
  if (root && !oldScreen.IsRectEmpty()) {
    fwRect strip = UncoveredStrip(oldScreen, m_screenRect);
    strip.OffsetRect(-root->m_screenRect.left, -root->m_screenRect.top);
    root->InvalidateRect(&strip, repaint);
    root->Update();
  }
  return MW_OK;
}

// ------------------------------------------------------------ client area

fwResult mwWindow::GetRect(int kind, fwRect* out) {
  // Kinds 0 and 1 are in the parent's coordinates, 2 is on the screen, 3 and 4 are relative to the
  // window. An unknown kind leaves the output untouched and still returns MW_OK.
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (kind) {
    case 0: {
      fwRect client;
      GetClientRect(&client);
      client.OffsetRect(m_rect.left, m_rect.top);
      *out = client;
      break;
    }
    case 1: *out = m_rect; break;
    case 2: *out = m_screenRect; break;
    case 3: return GetVScrollBarRect(out);
    case 4: return GetHScrollBarRect(out);
    default: break;
  }
  return MW_OK;
}

fwResult mwWindow::GetClientWidth(int kind, int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  fwRect bar;
  GetVScrollBarRect(&bar);
  // A window 200 wide with side borders of 2 and a bar of 17 has 179 left. The result can be
  // negative in a very narrow window; GetClientRect and GetWindowRect turn that into 0.
  if (kind == 0) *out = m_rect.Width() - BorderWidth(0) - BorderWidth(2) - bar.Width();
  else if (kind == 3) *out = bar.Width();
  else *out = m_rect.Width();
  return MW_OK;
}

fwResult mwWindow::GetClientHeight(int kind, int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  fwRect vbar, hbar;
  GetVScrollBarRect(&vbar);
  GetHScrollBarRect(&hbar);
  if (kind == 0) *out = m_rect.Height() - BorderWidth(1) - BorderWidth(3) - hbar.Height();
  else if (kind == 3) *out = vbar.Width();
  else *out = m_rect.Height();
  return MW_OK;
}

// The result is relative to the window's own top-left, so it starts at the borders and not at 0.
fwResult mwWindow::GetClientRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  int32_t width = 0, height = 0;
  GetClientWidth(0, &width);
  GetClientHeight(0, &height);
  int32_t left = BorderWidth(0);
  const int32_t top = BorderWidth(1);
  if (m_style & MWS_LEFTSCROLLBAR) {
    fwRect bar;
    GetVScrollBarRect(&bar);
    // A bar on the left pushes the client area right: border 2 and bar 17 put the left edge at 19.
    left += bar.Width();
  }
  out->SetRect(left, top, left + (width > 0 ? width : 0), top + (height > 0 ? height : 0));
  return MW_OK;
}

// Gives the client area in screen coordinates. It starts from the visible top-left and steps
// inside the left bar and the borders; the size is that of the full client area, not cut to the
// parent.
fwResult mwWindow::GetWindowRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  fwRect r = m_screenRect;
  if ((m_style & MWS_LEFTSCROLLBAR) && m_vbar) {
    fwRect bar;
    GetVScrollBarRect(&bar);
    r.left += bar.Width();
  }
  const fwRect parentScreen = m_parent ? m_parent->m_screenRect : m_screenRect;
  // A border partly left of the parent counts only with what is visible.
  if (const int32_t left = BorderWidth(0); left > 0) {
    // The screen rectangle is already clipped, so the hidden part of the border must not be added
    // again. With a border of 5 and an origin 3 left of the parent, only 2 is added.
    int32_t hidden = parentScreen.left - m_originX;
    int32_t add = left - (hidden > 0 ? hidden : 0);
    r.left += add > 0 ? add : 0;
  }
  if (const int32_t top = BorderWidth(1); top > 0) {
    int32_t hidden = parentScreen.top - m_originY;
    int32_t add = top - (hidden > 0 ? hidden : 0);
    r.top += add > 0 ? add : 0;
  }
  int32_t width = 0, height = 0;
  GetClientWidth(0, &width);
  GetClientHeight(0, &height);
  r.right = r.left + (width > 0 ? width : 0);
  r.bottom = r.top + (height > 0 ? height : 0);
  *out = r;
  return MW_OK;
}

fwResult mwWindow::GetVScrollBarRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwWindow* bar = mw_WindowOf(m_vbar);
  // The client size calculations subtract this rectangle, so an empty one means the bar takes no
  // room.
  if (!bar || HasOverlayLook()) out->SetRectEmpty();
  else *out = bar->m_rect;
  return MW_OK;
}

fwResult mwWindow::GetHScrollBarRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwWindow* bar = mw_WindowOf(m_hbar);
  if (!bar || HasOverlayLook()) out->SetRectEmpty();
  else *out = bar->m_rect;
  return MW_OK;
}

// Works in the parent's coordinates and shifts at the end, since bars are placed relative to their
// window. With w 17 in a 200 by 100 window without borders and the other bar shown, the result is
// (183,0,200,83).
fwRect mwWindow::GetVScrollBarPlacement(int32_t w) const {
  fwRect r(m_rect.left + BorderWidth(0), m_rect.top + BorderWidth(1), m_rect.right - BorderWidth(2),
           m_rect.bottom - BorderWidth(3));
  if (m_style & MWS_LEFTSCROLLBAR) r.right = r.left + w;
  else r.left = r.right - w;
  // The room for the horizontal bar is taken as this bar's own thickness, so the calculation
  // assumes both bars are equally thick.
  if (BarShown(m_hbar)) r.bottom -= w;
  r.OffsetRect(-m_rect.left, -m_rect.top);
  return r;
}

fwRect mwWindow::GetHScrollBarPlacement(int32_t h) const {
  fwRect r(m_rect.left + BorderWidth(0), m_rect.bottom - BorderWidth(3) - h, m_rect.right - BorderWidth(2),
           m_rect.bottom - BorderWidth(3));
  // The end where the vertical bar stands is left free, at the left or at the right depending on
  // MWS_LEFTSCROLLBAR.
  if (BarShown(m_vbar)) {
    if (m_style & MWS_LEFTSCROLLBAR) r.left += h;
    else r.right -= h;
  }
  r.OffsetRect(-m_rect.left, -m_rect.top);
  return r;
}

// ------------------------------------------------------------ bars

void mwWindow::PlaceBars(int repaint) {
  mwWindow* v = mw_WindowOf(m_vbar);
  mwWindow* h = mw_WindowOf(m_hbar);
  if (!v && !h) return;
  // Both places are computed before either bar moves, so a thickness read from a bar's rectangle
  // is still the old one.
  const fwRect vr = v ? GetVScrollBarPlacement(BarThickness(m_vbar, true)) : fwRect();
  const fwRect hr = h ? GetHScrollBarPlacement(BarThickness(m_hbar, false)) : fwRect();
  if (HasOverlayLook()) {
    m_scrollLook->PlaceBars(m_rect, mw_ScrollBarOf(m_vbar), mw_ScrollBarOf(m_hbar), vr, hr);
    return;
  }
  if (v) v->MoveWindow(vr.left, vr.top, vr.Width(), vr.Height(), repaint);
  if (h) h->MoveWindow(hr.left, hr.top, hr.Width(), hr.Height(), repaint);
}

// Used after a border change: the bars shift inwards or outwards, and the whole window is
// repainted since the client area changed with them.
void mwWindow::RelayoutScrollBars() {
  PlaceBars(1);
  InvalidateRect(nullptr, 0);
  Update();
}

// Without a bar this returns before any event, so callers may ask for removal freely. With
// `notify` false the user handler hears nothing, and the other bar and the corner are left as they
// are.
void mwWindow::RemoveBar(int orientation, bool notify) {
  IBase*& field = orientation == 2 ? m_hbar : m_vbar;
  IBase* bar = field;
  if (!bar) return;
  // Cleared before anything else runs, so calls that come back during the removal find no bar, and
  // the placement below gives its room to the other one.
  field = nullptr;
  // The next bar gets the handler and user data of this one back.
  mwWindow* barWindow = mw_WindowOf(bar);
  if (mwScrollBar* scrollBar = mw_ScrollBarOf(bar)) {
    (orientation == 2 ? m_savedHHandler : m_savedVHandler) = scrollBar->NotifyHandler();
    m_savedBarUserData = scrollBar->UserData();
    scrollBar->ForgetLook(m_scrollLook);
  }
  // Only a bar that was attached has a manager and needs destroying. The hold keeps it alive
  // through Destroy.
  if (barWindow && barWindow->m_manager) {
    mwHold<mwWindow> hold(barWindow);
    barWindow->Destroy();
  }
  // Gives back the reference taken in AttachScrollBar.
  bar->Release();
  if (notify && HasUserHandler()) {
    // Only the user handler hears of it, with the content size.
    fwEvent removed = {EV_SCROLLBAR_REMOVED, 0, orientation == 2 ? kHorizontalBarTag : kVerticalBarTag,
                       uintptr_t((uint32_t(m_contentWidth) & 0xFFFFu) | (uint32_t(m_contentHeight) << 16))};
    CallUserHandler(&removed);
  }
  if (!notify) return;
  // The remaining bar stretches over the freed square, and a corner makes sense only between two
  // bars.
  PlaceBars(1);
  DestroyCorner();
}

void mwWindow::RemoveVScrollBar() { RemoveBar(1, true); }
void mwWindow::RemoveHScrollBar() { RemoveBar(2, true); }

void mwWindow::RemoveBars() {
  RemoveBar(1, false);
  RemoveBar(2, false);
}

fwResult mwWindow::CreateVScrollBar() { return CreateBar(1); }
fwResult mwWindow::CreateHScrollBar() { return CreateBar(2); }

// Makes the bar object, prepares it, lets its Create attach it to this window, then makes room
// beside the other bar. An existing bar counts as success.
fwResult mwWindow::CreateBar(int orientation) {
  const bool vertical = orientation != 2;
  IBase*& field = vertical ? m_vbar : m_hbar;
  if (field) return MW_OK;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (cm) cm->CreateInstance(vertical ? CLSID_VSCROLLBAR : CLSID_HSCROLLBAR, &object);
  mwScrollBar* bar = mw_ScrollBarOf(object);
  if (!bar) {
    if (object) object->Release();
    return MW_E_NO_CLASS;
  }
  // Width and look are set before the thickness is measured, because the placement rectangle
  // depends on them.
  if (vertical && m_vbarWidth != 0) bar->SetBarWidth(m_vbarWidth);
  if (m_scrollLook) bar->SetLook(m_scrollLook);
  // At this point the bar is not yet in the window's field, so a handler cannot reach it through
  // the window.
  if (HasUserHandler()) {
    fwEvent created = {EV_SCROLLBAR_CREATED, 0, vertical ? kVerticalBarTag : kHorizontalBarTag, 0};
    CallUserHandler(&created);
  }
  const int32_t thickness = BarThickness(object, vertical);
  const fwRect place = vertical ? GetVScrollBarPlacement(thickness) : GetHScrollBarPlacement(thickness);
  const fwResult result = bar->Create(&place, this, 0);
  // Success also requires that the attach stored this very object. On failure up to two references
  // are given back: the one held by the field, if it still points here, and the creation
  // reference.
  if (fw_Failed(result) || field != object) {
    if (field == object) {
      field = nullptr;
      object->Release();
    }
    object->Release();
    return MW_FAIL;
  }
  object->Release();  // the window holds the reference the bar attached with
  if (Visible()) bar->Show(1, 0);
  bar->SetProperty(MW_PROP_ORDER, uintptr_t(kBarOrder));
  const mwEventHandler saved = vertical ? m_savedVHandler : m_savedHHandler;
  // A handler the new bar already has wins. Otherwise it inherits the one saved when the last bar
  // of this orientation was removed.
  if (!bar->NotifyHandler() && saved) {
    bar->SetNotifyHandler(saved);
    bar->SetUserData(m_savedBarUserData);
  }
  // The other bar makes room, and the corner fills the square between.
  IBase* otherObject = vertical ? m_hbar : m_vbar;
  mwWindow* other = mw_WindowOf(otherObject);
  if (!other) return MW_OK;
  const int32_t otherThickness = BarThickness(otherObject, !vertical);
  const fwRect otherPlace =
      vertical ? GetHScrollBarPlacement(otherThickness) : GetVScrollBarPlacement(otherThickness);
  if (HasOverlayLook()) {
    mwScrollBar* otherBar = mw_ScrollBarOf(otherObject);
    // The new bar and its rectangle are passed as null and empty, so that only the other bar is
    // given a place.
    m_scrollLook->PlaceBars(m_rect, vertical ? nullptr : otherBar, vertical ? otherBar : nullptr,
                            vertical ? fwRect() : otherPlace, vertical ? otherPlace : fwRect());
  } else {
    other->MoveWindow(otherPlace.left, otherPlace.top, otherPlace.Width(), otherPlace.Height(), 1);
  }
  // An existing corner is kept here; MoveWindow is what rebuilds it for a new size.
  if (!m_corner) {
    const fwRect v = vertical ? bar->Rect() : other->m_rect;
    const fwRect h = vertical ? other->m_rect : bar->Rect();
    CreateCorner(fwRect(v.left, h.top, v.right, h.bottom));
  }
  return MW_OK;
}

fwResult mwWindow::AttachScrollBar(mwWindow* bar, int orientation, IBase* barObject) {
  if (!bar || !barObject) return MW_E_INVALID_PARAMETER;
  mwEventManager* manager = Shell();
  if (!manager) return MW_E_NO_SHELL;
  IBase*& field = orientation == 2 ? m_hbar : m_vbar;
  // The reference is taken before any is released. A different old bar loses its reference, and
  // attaching the same bar again drops the extra one, so the field holds exactly one.
  barObject->AddRef();
  if (field && field != barObject) field->Release();
  else if (field) barObject->Release();
  field = barObject;
  // The bar leaves its old parent first, then gets parent and manager, and is sorted in and laid
  // out before it is registered and receives EV_CREATE.
  bar->UnlinkFromParent();
  bar->m_parent = this;
  bar->m_manager = manager;
  bar->SortIntoParent();
  bar->Relayout(0, 0);
  manager->RegisterWindow(bar);
  fwEvent create = {EV_CREATE, 0, 0, 0};
  // The answer to EV_CREATE is the result of the attach. On failure the field stays set, and
  // CreateBar clears it.
  return manager->SendEvent(bar, &create);
}

void mwWindow::ForgetScrollBar(IBase* barObject, int orientation) {
  IBase*& field = orientation == 2 ? m_hbar : m_vbar;
  // The comparison keeps a late call from an old bar from clearing its successor. No reference is
  // released here.
  if (field == barObject) field = nullptr;
}

fwResult mwWindow::CreateCorner(const fwRect& square) {
  DestroyCorner();
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (cm) cm->CreateInstance(CLSID_WINDOW, &object);
  mwWindow* corner = mw_WindowOf(object);
  if (!corner) {
    if (object) object->Release();
    return MW_E_NO_CLASS;
  }
  // The kind must be set before the corner is placed, since UpdatePlacementSelf uses it to keep
  // the corner from scrolling with the content.
  corner->m_kind = MW_KIND_CORNER;
  corner->m_order = kBarOrder;
  if (fw_Failed(corner->Create(0, &square, this, 0))) {
    object->Release();
    return MW_FAIL;
  }
  m_corner = corner;  // the creation reference
  corner->Show(1, 0);
  return MW_OK;
}

void mwWindow::DestroyCorner() {
  mwWindow* corner = m_corner;
  if (!corner) return;
  // Cleared first, so a call that comes back during Destroy does not destroy the corner twice.
  m_corner = nullptr;
  corner->Destroy();
  corner->Release();
}

// ------------------------------------------------------------ borders

void mwWindow::TakeBordersOffContent() {
  if (m_style & MWS_BORDERSINCONTENT) return;
  auto width = [this](int side) { return m_borders[side] ? m_borders[side]->width : 0; };
  // Content 300 wide with left and right borders of 2 becomes 296. The size stops at 0 when the
  // borders are wider than the content.
  m_contentWidth -= width(0) + width(2);
  m_contentHeight -= width(1) + width(3);
  if (m_contentWidth < 0) m_contentWidth = 0;
  if (m_contentHeight < 0) m_contentHeight = 0;
}

fwResult mwWindow::SetBorder(const mwBorderSide* side) {
  if (!side) return MW_E_INVALID_PARAMETER;
  // All four sides get a copy of the same record, allocated on first use. If an allocation fails,
  // the sides already written keep their new values.
  for (mwBorderSide*& record : m_borders) {
    if (!record) {
      record = static_cast<mwBorderSide*>(fw_Alloc(sizeof(mwBorderSide)));
      if (!record) return MW_FAIL;
    }
    *record = *side;
  }
  RelayoutScrollBars();
  TakeBordersOffContent();
  return MW_OK;
}

fwResult mwWindow::SetBorders(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                              const mwBorderSide* bottom) {
  if (!left) return MW_E_INVALID_PARAMETER;
  mwBorderSide sides[4];
  sides[0] = *left;
  // A missing top or right side becomes a border of width 0 with the left side's color and style.
  // A missing bottom takes these from the top, which may itself have come from the left.
  sides[1] = top ? *top : mwBorderSide{left->color, 0, left->style};
  sides[2] = right ? *right : mwBorderSide{left->color, 0, left->style};
  sides[3] = bottom ? *bottom : mwBorderSide{sides[1].color, 0, sides[1].style};
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    if (!m_borders[i]) {
      m_borders[i] = static_cast<mwBorderSide*>(fw_Alloc(sizeof(mwBorderSide)));
      if (!m_borders[i]) return MW_FAIL;
      *m_borders[i] = mwBorderSide{0, 0, 0};
      // A record made for the first time counts as a change, even when the new border is all zero.
      changed = true;
    }
    if (std::memcmp(m_borders[i], &sides[i], sizeof(mwBorderSide)) != 0) changed = true;
    *m_borders[i] = sides[i];
  }
  TakeBordersOffContent();
  if (changed) RelayoutScrollBars();
  return MW_OK;
}

fwResult mwWindow::GetBorders(mwBorderSide* left, mwBorderSide* top, mwBorderSide* right, mwBorderSide* bottom) {
  mwBorderSide* outs[4] = {left, top, right, bottom};
  for (int i = 0; i < 4; ++i) {
    // A side that was never set leaves the caller's value untouched, so callers should fill in
    // defaults beforehand.
    if (outs[i] && m_borders[i]) *outs[i] = *m_borders[i];
  }
  return MW_OK;
}

fwResult mwWindow::GetLeftBorderWidth(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_borders[0] ? m_borders[0]->width : 0;
  return MW_OK;
}

fwResult mwWindow::GetTopBorderWidth(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_borders[1] ? m_borders[1]->width : 0;
  return MW_OK;
}

// ------------------------------------------------------------ content and scrolling

fwResult mwWindow::SetContentSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return MW_E_INVALID_PARAMETER;
  if (width == m_contentWidth && height == m_contentHeight) return MW_OK;
  m_contentWidth = width;
  m_contentHeight = height;
  fwResult result = MW_OK;
  if (m_style & (MWS_VSCROLL | MWS_AUTOVSCROLL)) {
    // The content is compared with the whole window rectangle, not the client area. In a window
    // 200 high, content of 200 gets no automatic bar and content of 201 does.
    if (height > m_rect.Height() || (m_style & MWS_VSCROLL)) result = CreateVScrollBar();
    else RemoveVScrollBar();
  } else {
    RemoveVScrollBar();
  }
  if (fw_Failed(result)) return result;
  if (m_style & (MWS_HSCROLL | MWS_AUTOHSCROLL)) {
    if (width > m_rect.Width() || (m_style & MWS_HSCROLL)) result = CreateHScrollBar();
    else RemoveHScrollBar();
  } else {
    RemoveHScrollBar();
  }
  if (fw_Failed(result)) return result;
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) {
    bar->SetRange(uint32_t(height));
    bar->SetPosition(uint32_t(m_scrollY));
  }
  if (mwScrollBar* bar = mw_ScrollBarOf(m_hbar)) {
    bar->SetRange(uint32_t(width));
    bar->SetPosition(uint32_t(m_scrollX));
  }
  // Shrunken content can leave the position past its end, so the clamp comes after the new size is
  // stored.
  ClampScrollPos(1);
  return MW_OK;
}

fwResult mwWindow::GetContentSize(int32_t* width, int32_t* height) {
  if (width) *width = m_contentWidth;
  if (height) *height = m_contentHeight;
  return MW_OK;
}

fwResult mwWindow::ClampScrollPos(int repaint) {
  int32_t x = m_scrollX, y = m_scrollY;
  if (x <= 0) x = 0;
  else if (int64_t(x) + m_rect.Width() > m_contentWidth) x = m_contentWidth - m_rect.Width();
  if (y <= 0) y = 0;
  else if (int64_t(y) + m_rect.Height() > m_contentHeight) y = m_contentHeight - m_rect.Height();
  if (x == m_scrollX && y == m_scrollY) return MW_OK;
  return SetScrollPos(x, y, 0, repaint);
}

// Forced, so events go out and the window repaints even when the position is already the requested
// one.
fwResult mwWindow::ScrollTo(int32_t x, int32_t y) { return SetScrollPos(x, y, 1, 1); }

fwResult mwWindow::GetScrollPos(int32_t* x, int32_t* y) {
  if (x) *x = m_scrollX;
  if (y) *y = m_scrollY;
  return MW_OK;
}

void mwWindow::PostScrollEvents() {
  // Posts one event for each bar present: two bars give two equal events, and a window without
  // bars posts none.
  for (IBase* bar : {m_vbar, m_hbar}) {
    if (!bar) continue;
    fwEvent scroll = {EV_SCROLL, 0, 0, 0};
    PostEvent(&scroll);
  }
}

// Limits the position only at 0. The upper end is the business of ClampScrollPos or of the caller.
fwResult mwWindow::SetScrollPos(int32_t x, int32_t y, int force, int repaint) {
  if (!force && x == m_scrollX && y == m_scrollY) return MW_OK;
  m_prevScrollX = m_scrollX;
  m_prevScrollY = m_scrollY;
  fwRect client;
  GetClientRect(&client);
  // Both visible rectangles are in content coordinates, that is, the client area shifted by the
  // scroll position before and after the change.
  fwRect oldVisible = client;
  oldVisible.OffsetRect(m_scrollX, m_scrollY);
  m_scrollX = x < 0 ? 0 : x;
  m_scrollY = y < 0 ? 0 : y;
  fwRect newVisible = client;
  newVisible.OffsetRect(m_scrollX, m_scrollY);
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) bar->SetPosition(uint32_t(m_scrollY));
  if (mwScrollBar* bar = mw_ScrollBarOf(m_hbar)) bar->SetPosition(uint32_t(m_scrollX));
  PostScrollEvents();
  // The caret and the on-screen pointer redraw with the caret and pointer
  // units once they follow scrolls; nothing to mark before.
  Relayout(OwnsOffscreen() ? 1 : 0, 1);
  m_laidScrollX = m_scrollX;
  m_laidScrollY = m_scrollY;
  if (HiddenInTree()) {
    m_invalid.SetRectEmpty();
    return MW_OK;
  }
  if (!repaint) return MW_OK;
  // With a usable buffer the scroll is handed to ScrollOffscreen along with both rectangles.
  // Otherwise the whole visible part is repainted.
  if (m_offscreen && !OffscreenFrozen()) return ScrollOffscreen(oldVisible, newVisible);
  InvalidateRect(&newVisible, 0);
  Update();
  return MW_OK;
}

// The step is the height of the letter "p" in the fixed font size, measured anew on each call. Any
// failure on the way leads to the fallback of 1, so callers can divide by the result.
int32_t mwWindow::ScrollLineStep() {
  int32_t step = 0;
  mwControlFontOps* ops = mw_GetControlFontOps();
  mwManager* manager = mw_PeekManager();
  mwCanvas* canvas = (ops && manager) ? manager->AllocCanvas() : nullptr;
  if (canvas) {
    canvas->AddRef();  // its Release gives it back to the pool
    fwRef font;
    if (fw_CreateInstance(&font, CLSID_FONT) && fw_Succeeded(ops->Create(font.Get(), kLineFontSize, 0)) &&
        fw_Succeeded(canvas->BeginPaint(this, 0))) {
      fwSize size;
      if (fw_Succeeded(canvas->MeasureText(font.Get(), "p", 0, 1, &size))) step = size.height;
      canvas->EndPaint();
    }
    canvas->Release();
  }
  // Without a font to measure with, lines are one pixel.
  return step > 0 ? step : 1;
}

fwResult mwWindow::OnScroll(mwScrollInput input) {
  const int64_t s = ScrollLineStep();
  fwRect client;
  GetClientRect(&client);
  const int64_t x = m_scrollX, y = m_scrollY;
  // Everything is counted in whole lines, which also snaps positions to lines. At position 45 with
  // a step of 20 the line is 2, so a line down goes to 60 and a line up to 20.
  const int64_t yl = y / s, xl = x / s;
  const int64_t page = client.Height() / s, pagex = client.Width() / s;
  const int64_t rows = m_contentHeight / s, cols = m_contentWidth / s;
  int64_t nx = x, ny = y;
  auto pageForward = [](int64_t pg, int64_t line, int64_t count, int64_t cur, int64_t step) {
    if (pg + line == count) return cur;
    return (pg < count - pg - line ? pg + line : count - pg) * step;
  };
  switch (input.request) {
    case MW_SB_LINE_UP: if (yl > 0) ny = (yl - 1) * s; break;
    // Stops once the last whole line is in view.
    case MW_SB_LINE_DOWN: if (page + yl < rows) ny = (yl + 1) * s; break;
    case MW_SB_PAGE_UP: if (yl != 0) ny = page < yl ? (yl - page) * s : 0; break;
    case MW_SB_PAGE_DOWN: ny = pageForward(page, yl, rows, y, s); break;
    case MW_SB_LINE_LEFT: if (xl > 0) nx = (xl - 1) * s; break;
    case MW_SB_LINE_RIGHT: if (pagex + xl < cols) nx = (xl + 1) * s; break;
    case MW_SB_PAGE_LEFT: if (xl != 0) nx = pagex < xl ? (xl - pagex) * s : 0; break;
    case MW_SB_PAGE_RIGHT: nx = pageForward(pagex, xl, cols, x, s); break;
    case MW_SB_THUMB: {
      // The thumb's place on the track, turned back into content.
      mwScrollBar* bar = mw_ScrollBarOf(m_vbar);
      if (!bar) break;
      const int64_t thumb = input.y;
      const int64_t arrow = bar->ArrowLength();
      const int64_t range = bar->Range();
      // The track is the bar without its two arrows. Leaving when nothing remains also avoids a
      // division by zero.
      const int64_t track = int64_t(bar->Length()) - 2 * arrow;
      if (track <= 0) break;
      // With length 200, arrows of 20 and range 1000, a thumb at 100 gives 80 * 1000 / 160 = 500.
      ny = (thumb - arrow) * range / track;
      // A thumb at the very end would put the end of the content at the top, so the position goes
      // back by one client height to show the last page.
      if (ny == range) ny = range - client.Height();
      break;
    }
    case MW_SBN_VPRESS:
    case MW_SBN_HPRESS:
      // The press point is what the next drag event is measured against.
      m_dragX = input.x;
      m_dragY = input.y;
      break;
    case MW_SBN_HDRAG: {
      const int32_t px = input.x;
      const int32_t d = px - m_dragX;
      // Each drag event moves one column at most, however far the pointer went. The reference
      // point then follows the pointer, so the next event counts only new movement.
      if (d > 0 && pagex + xl < cols) nx = (xl + 1) * s;
      else if (d < 0 && xl > 0) nx = (xl - 1) * s;
      if (d != 0) {
        m_dragX = px;
        m_dragY = input.y;
      }
      break;
    }
    default: break;
  }
  // ScrollTo always posts events and repaints, so it is called only when the position really
  // changes.
  if (nx != x || ny != y) ScrollTo(int32_t(nx), int32_t(ny));
  Update();
  return MW_OK;
}

// ------------------------------------------------------------ scroll look

fwResult mwWindow::SetScrollLook(const void* look) {
  if (!look) return MW_E_INVALID_PARAMETER;
  // The window owns this copy, so the caller's data is needed only during the call.
  auto* record = new (std::nothrow) mwScrollLook(static_cast<const uint32_t*>(look));
  if (!record) return MW_FAIL;
  mwScrollLook* old = m_scrollLook;
  const bool bothOverlay = old && old->Overlay() && record->Overlay();
  m_scrollLook = record;
  for (IBase* bar : {m_vbar, m_hbar}) {
    if (mwScrollBar* scrollBar = mw_ScrollBarOf(bar)) scrollBar->SetLook(record);
  }
  // The old record is deleted only after both bars have switched to the new one, since until then
  // they may still use it.
  delete old;
  // When both looks are overlays, the new one places the bars at once, from thicknesses measured
  // with it.
  if (bothOverlay) {
    const fwRect vr = m_vbar ? GetVScrollBarPlacement(BarThickness(m_vbar, true)) : fwRect();
    const fwRect hr = m_hbar ? GetHScrollBarPlacement(BarThickness(m_hbar, false)) : fwRect();
    record->PlaceBars(m_rect, mw_ScrollBarOf(m_vbar), mw_ScrollBarOf(m_hbar), vr, hr);
  }
  return MW_OK;
}

fwResult mwWindow::ApplyScrollLook(uintptr_t value) {
  // Without a look record of its own, the window passes nothing on to its bars.
  if (!m_scrollLook) return MW_OK;
  for (IBase* bar : {m_vbar, m_hbar}) {
    if (mwWindow* w = mw_WindowOf(bar)) w->ApplyScrollLook(value);
  }
  return MW_OK;
}

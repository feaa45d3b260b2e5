/*
 * Carries a window through its life, its place in the tree, visibility, focus, point searches and
 * event delivery. Create links the window under a parent, applies the style, lays it out and
 * registers it before EV_CREATE goes out; Destroy unlinks it, takes its bars away and resets the
 * fields only once EV_DESTROY has been accepted. Events enter through DispatchEvent, which asks
 * the user handler or receiver first and falls back to the virtual On functions when there is none
 * or it wants the default. The two child lists tie the rest together: SortIntoParent orders them,
 * and the searches and sibling walks take their answers from that order.
 */
#include "middleware/windows/mwWindow.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwBarPlacement.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPaintCanvas.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "platform/win32/win32.h"

namespace {

// Only the error part is kept, because DispatchEvent compares just that part of a handler's
// result.
constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);

// DispatchEvent holds its window through one.
using mwRefHolder = mwHold<mwWindow>;

// The range test depends on the numeric order of the event ids: an id placed between
// EV_MOUSE_DBLCLK and EV_MOUSE_WHEEL is withheld from disabled windows too.
bool IsKeyOrPointerEvent(uint32_t id) {
  return id == EV_KEY_DOWN || id == EV_KEY_UP || id == EV_MOUSE_DOWN || id == EV_MOUSE_UP ||
         (id >= EV_MOUSE_DBLCLK && id <= EV_MOUSE_WHEEL);
}

// x in the low, y in the high 16 bits, both signed.
int32_t PointX(uintptr_t word) { return int16_t(uint16_t(word & 0xFFFFu)); }
// The cast to int16_t keeps negative positions: 0xFFF60014 gives x = 0x0014 = 20 and y = 0xFFF6 =
// -10.
int32_t PointY(uintptr_t word) { return int16_t(uint16_t((word >> 16) & 0xFFFFu)); }

// Gives 0 when there is no manager, so a rectangle built from it is then empty.
int32_t SystemValue(uint32_t id) {
  uintptr_t value = 0;
  if (mwManager* manager = mw_PeekManager()) manager->GetSystemValue(id, &value);
  return int32_t(intptr_t(value));
}

// Writes the output even when the window is null, so the caller reads null along with MW_FAIL. On
// success the caller owns one reference and must release it.
template <class T>
fwResult GiveWithReference(T* window, T** out) {
  *out = window;
  if (!window) return MW_FAIL;
  window->AddRef();
  return MW_OK;
}

}  // namespace

// The cast from void* holds only because IID_BASE_OBJECT yields a pointer stored as mwWindow*, as
// mwWindow::QueryInterface does. That function adds no reference, so a window obtained here is
// borrowed.
mwWindow* mw_WindowOf(IBase* object) {
  if (!object) return nullptr;
  void* base = nullptr;
  if (fw_Failed(object->QueryInterface(IID_BASE_OBJECT, &base))) return nullptr;
  return static_cast<mwWindow*>(base);
}

// ------------------------------------------------------------ life cycle

mwWindow::mwWindow() = default;

// By now the derived part is gone, so virtual calls such as Show, and OnShow through it, run
// mwWindow's own versions. Hiding needs the event manager and the screen rectangle, so it comes
// before the unlinking and Reset.
mwWindow::~mwWindow() {
  fw_Free(m_name);
  m_name = nullptr;
  mw_PaintFinish(&m_canvas);
  // The bars use the look record: they go first.
  RemoveBars();
  delete m_scrollLook;
  m_scrollLook = nullptr;
  if (mwWindow* corner = m_corner) {
    // The field is emptied before the corner is torn down, so nothing called from there finds it
    // through this window.
    m_corner = nullptr;
    corner->Destroy();
    corner->Release();
  }
  Show(0, 1);
  if (mwEventManager* manager = m_manager) {
    // The focus is given up here as well, because Show returns at once for a window that was
    // already hidden and then never reaches its own focus step.
    if ((m_state & MWF_FOCUSED) && manager->FocusWindow() == this) manager->SetFocusWindow(nullptr);
    for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
      while (mwWindow* child = list->RemoveAt(0)) {
        child->m_parent = nullptr;
        // A child the manager does not know is only detached; Destroy and its EV_DESTROY are for
        // registered ones.
        if (manager->IsRegistered(child)) {
          mwRefHolder hold(child);
          // A null parent means the root window, so the child moves there first and Destroy then
          // unlinks it from the root.
          child->SetParent(nullptr);
          child->Destroy();
        }
      }
    }
  }
  // Detaches what is still listed, above all the children of a window without an event manager,
  // for which the block above does not run. No child keeps a pointer to this window.
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    while (mwWindow* child = list->RemoveAt(0)) child->m_parent = nullptr;
  }
  UnlinkFromParent();
  Reset();
  m_state &= ~MWF_BORROWED;
  // Reset leaves m_manager alone, which is why the manager can still be told here, as the last
  // step.
  if (mwEventManager* manager = m_manager) manager->ForgetWindow(this);
  m_manager = nullptr;
}

// Used by both Destroy and the destructor. It sets m_parent to null without touching the parent's
// lists, so the caller must call UnlinkFromParent first. The name, the event manager and the
// scroll look stay until the destructor.
void mwWindow::Reset() {
  for (mwBorderSide*& side : m_borders) {
    fw_Free(side);
    side = nullptr;
  }
  m_state &= ~(MWF_VISIBLE | MWF_ERASE | MWF_FROZEN);
  m_originX = m_originY = 0;
  m_rect.SetRectEmpty();
  m_invalid.SetRectEmpty();
  m_scrollX = m_scrollY = 0;
  m_contentWidth = m_contentHeight = 0;
  m_handler = nullptr;
  m_receiver = nullptr;
  m_parent = nullptr;
  m_userData = 0;
  m_style = 0;
  m_zoom = 100;
  m_capturing = nullptr;
  m_offArea = {};
  m_savedInvalid.SetRectEmpty();
  if (m_offscreen) {
    // An own buffer and a borrowed one alike hold one reference here.
    mwWindowSnapshot* buffer = m_offscreen;
    // Emptied before Release, so code run by the release does not meet a buffer that is going
    // away.
    m_offscreen = nullptr;
    buffer->Release();
  }
}

mwEventManager* mwWindow::Shell() const {
  if (m_manager) return m_manager;
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Shell() : nullptr;
}

// The pointers handed out carry no added reference: callers borrow the window or bar and must not
// release it on account of this call.
fwResult mwWindow::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case IID_BASE_OBJECT:
    case CLSID_WINDOW:
      *out = this;
      return MW_OK;
    case CLSID_VSCROLLBAR:
    case CLSID_HSCROLLBAR: {
      IBase* bar = localId == CLSID_VSCROLLBAR ? m_vbar : m_hbar;
      *out = bar;
      // Without a bar the output is null and the call fails, so callers can test either one.
      return bar ? MW_OK : MW_E_INVALID_PARAMETER;
    }
    default:
      *out = nullptr;
      return MW_FAIL;
  }
}

fwResult mwWindow::SetEventHandler(mwEventHandler handler) {
  m_handler = handler;
  m_receiver = nullptr;
  return MW_OK;
}

// The order of steps matters: the manager and parent are set before the style is applied, since
// SetStyle uses both, and the layout is done before the window is registered and EV_CREATE can
// reach a handler.
fwResult mwWindow::Create(uint32_t style, const fwRect* rect, IBase* parentInterface, uintptr_t userData) {
  mwManager* mw = mw_PeekManager();
  mwEventManager* shell = mw ? mw->Shell() : nullptr;
  if (!shell) return MW_E_MISSING_OBJECT;
  mwWindow* parent = mw_WindowOf(parentInterface);
  if (rect) {
    m_rect = *rect;
  } else if (parent) {
    fwRect client;
    parent->GetClientRect(&client);
    // Without a rectangle the window starts at the parent's client corner and takes the parent's
    // content size, which may be larger than the visible client area.
    m_rect = fwRect(client.TopLeft(), fwSize(parent->m_contentWidth, parent->m_contentHeight));
  } else {
    m_rect.SetRect(0, 0, SystemValue(SYSVAL_CLIENT_WIDTH), SystemValue(SYSVAL_CLIENT_HEIGHT));
  }
  mwWindow* root = shell->RootWindow();
  // A window created without a parent goes under the root; only the root itself stays without one.
  if (!parent && root != this) parent = root;
  if (parent == this) parent = nullptr;
  m_manager = shell;
  if (parent) {
    UnlinkFromParent();
    m_parent = parent;
    // This still sorts by the style held before the call. SetStyle below sorts again, which is
    // what brings a window with MWS_TOPLAYER into the top layer list.
    SortIntoParent();
  }
  m_userData = userData;
  SetStyle(style);
  // The content starts as large as the window, so at first there is nothing to scroll.
  m_contentWidth = m_rect.Width();
  m_contentHeight = m_rect.Height();
  Relayout(0, 0);
  if (!shell->RegisterWindow(this)) {
    UnlinkFromParent();
    m_parent = nullptr;
    return MW_FAIL;
  }
  if ((m_style & MWS_BROADCAST) && !shell->AddBroadcast(this)) return MW_FAIL;
  fwEvent create = {EV_CREATE, 0, 0, 0};
  // The answer to EV_CREATE becomes the result of Create, so a handler can make the creation fail.
  return shell->SendEvent(this, &create);
}

fwResult mwWindow::Destroy() {
  // Only a created window has an event manager to leave.
  mwEventManager* manager = m_manager;
  if (!manager) return MW_E_MISSING_OBJECT;
  // The handler may drop the last outside reference during EV_DESTROY, yet the fields are still
  // used after it returns.
  mwRefHolder hold(this);
  Show(0, 1);
  UnlinkFromParent();
  while (mwWindow* child = m_children.RemoveAt(0)) {
    child->m_parent = nullptr;
    // A child that is no longer registered has already been detached by the line above and needs
    // nothing more.
    if (!manager->IsRegistered(child)) continue;
    mwRefHolder holdChild(child);
    child->SetParent(nullptr);
    child->Destroy();
  }
  RemoveBars();
  // Does nothing while the window is still hidden, as Show returns when the state is unchanged. It
  // matters when code run by the teardown of children or bars has shown the window again.
  Show(0, 1);
  if (manager->CaptureWindow() == this) manager->ReleaseCaptureWindow(this);
  if (m_style & MWS_BROADCAST) manager->RemoveBroadcast(this);
  fwEvent destroy = {EV_DESTROY, 0, 0, 0};
  fwResult result = manager->SendEvent(this, &destroy);
  // A refused EV_DESTROY ends here, before Reset, so the window keeps its handler, user data and
  // style, though it is already hidden, unlinked and without bars.
  if (fw_Failed(result)) return result;
  Reset();
  return MW_OK;
}

fwResult mwWindow::PostEvent(const fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_FAIL;
  fwResult result = manager->HandleEvent(this, event);
  if (fw_Failed(result) || manager->IsDraining()) return result;
  // Outside a drain nothing would deliver the event before the host's next
  // message: give the host loop a turn. A timer message that names no timer
  // reaches the queue, drains it and is dropped there.
  HWND host = nullptr;
  if (fw_Succeeded(manager->GetHostWindow(&host)) && host) PostMessageW(host, WM_TIMER, 0, 0);
  return result;
}

fwResult mwWindow::SendEvent(fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_FAIL;
  return manager->DispatchEvent(this, event);
}

// ------------------------------------------------------------ style

fwResult mwWindow::GetStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_style;
  return MW_OK;
}

// Bars follow changes of the style bits, so the old word must be kept for comparison before the
// new one is stored.
fwResult mwWindow::SetStyle(uint32_t style) {
  uint32_t old = m_style;
  m_style = style;
  constexpr uint32_t kH = MWS_HSCROLL | MWS_AUTOHSCROLL;
  constexpr uint32_t kV = MWS_VSCROLL | MWS_AUTOVSCROLL;
  // A change of either bit counts, but only MWS_HSCROLL asks for a bar. Going from 0x40 to 0x80
  // differs in 0xC0 and removes the bar; going from 0x40 to 0xC0 differs in 0x80 and calls
  // CreateBar again.
  if ((old ^ style) & kH) {
    if (style & MWS_HSCROLL) CreateBar(2);
    else RemoveBar(2, true);
  }
  if ((old ^ style) & kV) {
    if (style & MWS_VSCROLL) CreateBar(1);
    else RemoveBar(1, true);
  }
  if (m_style & MWS_TOPLAYER) Relayout(0, 0);
  // While m_transparency is 2, a style without MWS_TRANSPARENT gets the bit back: SetStyle(0)
  // leaves m_style at 0x2. In the other cases the field follows the bit as 1 or 0.
  if (!(m_style & MWS_TRANSPARENT) && m_transparency == 2) m_style |= MWS_TRANSPARENT;
  else m_transparency = (m_style & MWS_TRANSPARENT) ? 1 : 0;
  // MWS_TOPLAYER decides which of the parent's lists holds the window, so a new style may mean a
  // move.
  if (m_parent) SortIntoParent();
  // FindFocusCandidate passes over disabled windows, so the focus may have to go elsewhere.
  if (m_manager && (m_style & MWS_DISABLED)) m_manager->RecheckFocus();
  return MW_OK;
}

fwResult mwWindow::SetBordersInContent(int flag) {
  if (flag) m_style |= MWS_BORDERSINCONTENT;
  else m_style &= ~MWS_BORDERSINCONTENT;
  return MW_OK;
}

fwResult mwWindow::GetBordersInContent(uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = (m_style & MWS_BORDERSINCONTENT) ? 1 : 0;
  return MW_OK;
}

// ------------------------------------------------------------ visibility

fwResult mwWindow::Show(int visible, int repaint) {
  bool show = visible != 0;
  // Repeated calls end here, with no OnShow, no repaint and no change of stacking.
  if (show == Visible()) return MW_OK;
  if (show) m_state |= MWF_VISIBLE;
  else m_state &= ~MWF_VISIBLE;
  // The bars are windows of their own and must follow their owner. A missing bar is null and
  // mw_WindowOf turns it into null again.
  for (IBase* bar : {m_vbar, m_hbar}) {
    if (mwWindow* w = mw_WindowOf(bar)) w->Show(visible, 1);
  }
  // Called after the flag has changed, so an override already sees the new state. Its result is
  // ignored.
  OnShow(show ? 1 : 0);
  if (!show) {
    // A hidden window must not keep an area waiting for paint.
    m_invalid.SetRectEmpty();
    mwEventManager* manager = m_manager ? m_manager : Shell();
    if (!manager) return MW_E_MISSING_OBJECT;
    if (repaint) {
      if (mwWindow* root = manager->RootWindow(); root && root != this) {
        fwRect area = m_screenRect;
        // Turns the screen rectangle into one relative to the root. With the root at (100, 50), a
        // window at (130, 70)-(230, 120) becomes (30, 20)-(130, 70), and the root repaints what
        // the window covered.
        area.OffsetRect(-root->m_screenRect.left, -root->m_screenRect.top);
        root->InvalidateRect(&area, 0);
        root->Update();
      }
    }
    if (manager->FocusWindow() == this) manager->SetFocusWindow(nullptr);
    manager->RecheckFocus();
    return MW_OK;
  }
  // Sorting again places the window after its siblings of equal order, so showing it brings it in
  // front of them.
  if (m_parent) SortIntoParent();
  if (repaint) {
    for (IBase* bar : {m_vbar, m_hbar}) {
      if (mwWindow* w = mw_WindowOf(bar)) w->InvalidateRect(nullptr, 0);
    }
    if (m_corner) m_corner->InvalidateRect(nullptr, 0);
    InvalidateRect(nullptr, 0);
    Update();
  }
  return MW_OK;
}

fwResult mwWindow::IsVisible(uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = Visible() ? 1 : 0;
  return MW_OK;
}

fwResult mwWindow::Enable(int flag) {
  if (flag) m_style &= ~MWS_DISABLED;
  else m_style |= MWS_DISABLED;
  // Only disabling can take the focus from a window, so enabling asks for no check.
  if (!flag && m_manager) m_manager->RecheckFocus();
  return MW_OK;
}

fwResult mwWindow::IsEnabled(uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = Enabled() ? 1 : 0;
  return MW_OK;
}

// Geometry, borders, scroll bars and scrolling: mwWindowGeometry.cpp.

// ------------------------------------------------------------ properties

fwResult mwWindow::SetProperty(uint32_t id, uintptr_t value) {
  switch (id) {
    case MW_PROP_HANDLER:
      m_handler = reinterpret_cast<mwEventHandler>(value);
      m_receiver = nullptr;
      return MW_OK;
    case MW_PROP_ORDER:
      // The way through intptr_t keeps the sign, so a negative order passed as uintptr_t arrives
      // unchanged and sorts before 0.
      m_order = int32_t(intptr_t(value));
      if (m_parent) SortIntoParent();
      return MW_OK;
    case MW_PROP_USER_DATA: m_userData = value; return MW_OK;
    // The value is ignored here: the property makes this very window the main one.
    case MW_PROP_MAIN_WINDOW: {
      mwEventManager* manager = Shell();
      if (!manager) return MW_E_MISSING_OBJECT;
      return manager->SetMainWindow(this);
    }
    default: return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwWindow::GetProperty(uint32_t id, uintptr_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (id) {
    case MW_PROP_HANDLER: *out = reinterpret_cast<uintptr_t>(m_handler); return MW_OK;
    case MW_PROP_ORDER: *out = uintptr_t(intptr_t(m_order)); return MW_OK;
    case MW_PROP_USER_DATA: *out = m_userData; return MW_OK;
    default: return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwWindow::MapPoint(IBase* targetInterface, fwPoint* point) {
  if (!point) return MW_E_INVALID_PARAMETER;
  mwWindow* target = mw_WindowOf(targetInterface);
  // A target that is null or has no window behind it stands for the root. If there is no root
  // either, the point is left in screen positions.
  if (!target) {
    mwEventManager* manager = Shell();
    target = manager ? manager->RootWindow() : nullptr;
  }
  // Goes from this window's content to the screen and from there into the target's content. With
  // origin (100, 50) and scroll (0, 30), point (5, 40) is at (105, 60) on the screen; a target
  // with origin (20, 10) and scroll (0, 5) sees it at (85, 55).
  point->Offset(fw_geometry::Sub(m_originX, m_scrollX), fw_geometry::Sub(m_originY, m_scrollY));
  if (target) point->Offset(fw_geometry::Sub(target->m_scrollX, target->m_originX),
                            fw_geometry::Sub(target->m_scrollY, target->m_originY));
  return MW_OK;
}

fwResult mwWindow::SetCapture() {
  mwEventManager* manager = Shell();
  if (!manager) return MW_E_MISSING_OBJECT;
  manager->SetCaptureWindow(this);
  return MW_OK;
}

fwResult mwWindow::ReleaseCapture() {
  mwEventManager* manager = Shell();
  if (!manager) return MW_E_MISSING_OBJECT;
  manager->ReleaseCaptureWindow(this);
  return MW_OK;
}

fwResult mwWindow::SetName(const char* text) {
  fw_Free(m_name);
  m_name = nullptr;
  // The old name is gone by now, so null or empty text removes the name, and the result is MW_FAIL
  // all the same.
  if (!text || !*text) return MW_FAIL;
  size_t n = std::strlen(text);
  m_name = static_cast<char*>(fw_Alloc(n + 1));
  if (!m_name) return MW_FAIL;
  // Copies the terminating zero too: "abc" takes 4 bytes.
  std::memcpy(m_name, text, n + 1);
  return MW_OK;
}

fwResult mwWindow::GetNameLength(int32_t* out) {
  if (!out) return MW_FAIL;
  // A window without a name has a name of length 0.
  *out = m_name ? int32_t(std::strlen(m_name)) : 0;
  return MW_OK;
}

fwResult mwWindow::GetName(uintptr_t, const char** out) {
  // The text stays the window's own. The pointer handed out is good only until the next SetName or
  // the end of the window.
  if (!out || !m_name) return MW_FAIL;
  *out = m_name;
  return MW_OK;
}

fwResult mwWindow::IsSelfOrDescendant(IBase* windowInterface, uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = 0;
  // Walks up from the given window, so the cost is its depth and not the size of this subtree. A
  // null window gives 0 with MW_OK.
  for (mwWindow* w = mw_WindowOf(windowInterface); w; w = w->m_parent) {
    if (w == this) {
      *out = 1;
      break;
    }
  }
  return MW_OK;
}

fwResult mwWindow::IsSameWindow(IBase* windowInterface) {
  if (!windowInterface) return MW_E_INVALID_PARAMETER;
  // Compares the windows behind the interfaces, because one window can be reached through
  // different interface pointers. MW_FAIL here simply means a different window.
  return mw_WindowOf(windowInterface) == this ? MW_OK : MW_FAIL;
}

fwResult mwWindow::ChildFromPoint(mwWindow** out, int32_t x, int32_t y) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // The search starts with this window, so the answer can be the window itself and not just a
  // child.
  return GiveWithReference(FindWindowAt(x, y), out);
}

fwResult mwWindow::GetFocus(mwWindow** out) {
  mwEventManager* manager = Shell();
  if (!manager) return MW_E_MISSING_OBJECT;
  if (!out) return MW_E_INVALID_PARAMETER;
  if (mwWindow* focus = manager->FocusWindow()) GiveWithReference(focus, out);
  return MW_OK;
}

fwResult mwWindow::GetParent(mwWindow** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  return GiveWithReference(m_parent, out);
}

fwResult mwWindow::GetFirstChild(mwWindow** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwWindow* first = m_children.PeekFirst();
  // Ordinary children come first and the top layer after them, the same order FindNextSibling
  // follows. Together they let a caller visit each child once, with MW_FAIL marking the end.
  if (!first) first = m_topLayer.PeekFirst();
  return GiveWithReference(first, out);
}

fwResult mwWindow::GetNextSibling(mwWindow** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  return GiveWithReference(FindNextSibling(), out);
}

mwWindow* mwWindow::FindNextSibling() const {
  if (!m_parent) return nullptr;
  bool seen = false;
  for (mwWindow* w : m_parent->m_children) {
    if (seen) return w;
    if (w == this) seen = true;
  }
  // This window was the last ordinary child, so the walk goes on with the first of the top layer,
  // or ends with null when that is empty.
  if (seen) return m_parent->m_topLayer.PeekFirst();
  for (mwWindow* w : m_parent->m_topLayer) {
    if (seen) return w;
    if (w == this) seen = true;
  }
  return nullptr;
}

fwResult mwWindow::SetParent(IBase* parentInterface) {
  mwWindow* parent = mw_WindowOf(parentInterface);
  if (!parent) {
    mwEventManager* manager = Shell();
    mwWindow* root = manager ? manager->RootWindow() : nullptr;
    // The root keeps a null parent; any other window without a given parent falls to the root.
    if (root != this) parent = root;
  }
  if (parent == this) return MW_E_INVALID_PARAMETER;
  // Ends before the sorting, so naming the present parent again does not change the stacking.
  if (parent == m_parent) return MW_OK;
  // A window never goes below itself.
  for (mwWindow* w = parent; w; w = w->m_parent) {
    if (w == this) return MW_E_INVALID_PARAMETER;
  }
  UnlinkFromParent();
  m_parent = parent;
  if (m_parent) SortIntoParent();
  Relayout(0, 0);
  // The new ancestors may be hidden or disabled, which changes who can hold the focus.
  if (m_manager) m_manager->RecheckFocus();
  return MW_OK;
}

// Out of the parent's lists, and no longer pointing at it: a window whose
// destroy stops half-way (its handler refused EV_DESTROY) may outlive the
// parent it left.
void mwWindow::UnlinkFromParent() {
  if (!m_parent) return;
  m_parent->m_children.Remove(this);
  m_parent->m_topLayer.Remove(this);
  m_parent = nullptr;
}

void mwWindow::SortIntoParent() {
  if (!m_parent) return;
  // Both lists are tried because the style may have changed since the window was listed, so it
  // does not tell where the window is now.
  m_parent->m_children.Remove(this);
  m_parent->m_topLayer.Remove(this);
  fwTypedList<mwWindow>& list = (m_style & MWS_TOPLAYER) ? m_parent->m_topLayer : m_parent->m_children;
  int32_t position = 0;
  for (mwWindow* w : list) {
    // The strict comparison puts the window behind equals: among orders 0, 0, 5 a new 0 goes to
    // position 2. The loop must end right after the insertion, since the list it walks has
    // changed.
    if (w->m_order > m_order) {
      list.InsertAt(this, position);
      return;
    }
    ++position;
  }
  list.AddTail(this);
}

// ------------------------------------------------------------ off-screen

fwResult mwWindow::SetStyle400Recursive(int flag) {
  // A flag other than 0 or 1 changes no bits, though the walk still visits the whole subtree.
  if (flag == 1) m_style &= ~MWS_NODITHER;
  else if (flag == 0) m_style |= MWS_NODITHER;
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    for (mwWindow* child : *list) child->SetStyle400Recursive(flag);
  }
  return MW_OK;
}

// ------------------------------------------------------------ focus

fwResult mwWindow::SetFocus() {
  mwEventManager* manager = Shell();
  if (!manager) return MW_E_MISSING_OBJECT;
  mwWindow* f = manager->FocusWindow();
  if (f) {
    // An active modal owner (a message box) keeps the focus among its own:
    // the box itself and the windows inside it. Any other window asking
    // for it leaves the focus where it is, so keys keep reaching the box.
    mwWindow* owner = f;
    while (owner && !owner->IsModalOwner()) owner = owner->m_parent;
    if (owner) {
      bool inside = false;
      // Climbs from the asking window; meeting the owner on the way means it is the box or lies
      // within it. Otherwise the call reports MW_OK without moving the focus.
      for (const mwWindow* w = this; w && !inside; w = w->m_parent) inside = (w == owner);
      if (!inside) return MW_OK;
    }
  }
  m_state |= MWF_FOCUSED;
  if (m_parent) {
    // The descendants give the mark up.
    fwTypedList<mwWindow>* lists[] = {&m_children, &m_topLayer};
    // FindFocusCandidate lets a marked descendant win over its ancestor, so a mark left below
    // would take the focus away from this window at the next search.
    for (fwTypedList<mwWindow>* list : lists) {
      for (mwWindow* child : *list) {
        struct Clear {
          static void Run(mwWindow* w) {
            w->m_state &= ~MWF_FOCUSED;
            for (mwWindow* c : w->m_children) Run(c);
            for (mwWindow* c : w->m_topLayer) Run(c);
          }
        };
        Clear::Run(child);
      }
    }
    // Siblings keep their marks. Moving this window behind its equals in the list makes it the
    // later one found, so it wins over them, and it also comes to the front.
    SortIntoParent();
  }
  return manager->SetFocusWindow(this);
}

// ------------------------------------------------------------ searches

bool mwWindow::HitTest(int32_t x, int32_t y) const { return Visible() && m_screenRect.PtInRect(fwPoint(x, y)); }

mwWindow* mwWindow::FindWindowAt(int32_t x, int32_t y) {
  if (!Visible()) return nullptr;
  // MWS_NOHITTEST excludes only the window itself; its children are still searched below.
  mwWindow* found = (!(m_style & MWS_NOHITTEST) && HitTest(x, y)) ? this : nullptr;
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    for (mwWindow* child : *list) {
      // Each later hit replaces the earlier one. Lists run from back to front with the top layer
      // last, so the frontmost window remains. Children are asked even where the point lies
      // outside this window.
      if (mwWindow* hit = child->FindWindowAt(x, y)) found = hit;
    }
  }
  return found;
}

bool mwWindow::IsPointerOutside() {
  mwEventManager* shell = Shell();
  if (!shell || !mw_PeekManager()) return false;
  const fwEvent& last = mw_PeekManager()->LastInputEvent();
  // After a key, for example, the position is unknown, so the answer is no rather than outside.
  if (!mwPointerInput::IsPointerEvent(last)) return false;
  for (mwWindow* w = shell->WindowUnderLastPointer(); w; w = w->m_parent) {
    if (w == this) return false;
  }
  return true;
}

mwWindow* mwWindow::FindScrollTargetAt(int32_t x, int32_t y) {
  if (!Visible()) return nullptr;
  struct Search {
    static mwWindow* Below(mwWindow* w, int32_t x, int32_t y) {
      mwWindow* found = nullptr;
      for (fwTypedList<mwWindow>* list : {&w->m_children, &w->m_topLayer}) {
        for (mwWindow* child : *list) {
          // Leaves out the whole subtree, as nothing inside a hidden window can be seen.
          if (!child->Visible()) continue;
          if ((child->m_style & MWS_POINTERTARGET) && !(child->m_style & MWS_NOHITTEST) && child->HitTest(x, y)) {
            found = child;
          }
          // Runs for a child that did not match as well, so a target nested in a window without
          // MWS_POINTERTARGET is still found.
          if (mwWindow* hit = Below(child, x, y)) found = hit;
        }
      }
      return found;
    }
  };
  // The starting window needs no MWS_POINTERTARGET: it is the fallback when no marked window lies
  // under the point.
  mwWindow* found = (!(m_style & MWS_NOHITTEST) && HitTest(x, y)) ? this : nullptr;
  if (mwWindow* hit = Search::Below(this, x, y)) found = hit;
  return found;
}

mwWindow* mwWindow::FindFocusCandidate() {
  if (!Visible() || !Enabled()) return nullptr;
  mwWindow* found = (m_state & MWF_FOCUSED) ? this : nullptr;
  for (fwTypedList<mwWindow>* list : {&m_children, &m_topLayer}) {
    for (mwWindow* child : *list) {
      if (mwWindow* candidate = child->FindFocusCandidate()) found = candidate;
    }
  }
  return found;
}

// ------------------------------------------------------------ delivery

fwResult mwWindow::DispatchEvent(fwEvent* event, int paintNow) {
  if (!event) return MW_E_INVALID_PARAMETER;
  // Paint leaves before the check for disabled windows, so those are still drawn.
  if (event->id == EV_PAINT) return HandlePaint(event, paintNow);
  mwRefHolder hold(this);
  // Neither the user handler nor the window's own functions see the event. The sender gets the
  // same code as for an event nobody handled.
  if (!Enabled() && IsKeyOrPointerEvent(event->id)) return FW_E_EVT_PROCESS_DEF_HANDLER;
  fwResult result = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (HasUserHandler()) result = CallUserHandler(event);
  // A window without a user handler still has the initial default code here and goes on to its own
  // functions. Any other answer, success or failure, is final.
  if (fw_ErrorPart(result) != kProcessDefault) return result;
  int32_t x = PointX(event->param2);
  int32_t y = PointY(event->param2);
  switch (event->id) {
    case EV_CREATE: return OnCreate();
    case EV_DESTROY: return OnDestroy();
    case EV_SET_FOCUS: return OnSetFocus();
    case EV_KILL_FOCUS: return OnKillFocus();
    case EV_SIZE: {
      // Width and height are read without a sign, unlike points: 0x02580320 is 800 wide and 600
      // high.
      fwSize size(int32_t(event->param2 & 0xFFFFu), int32_t((event->param2 >> 16) & 0xFFFFu));
      return OnSize(&size);
    }
    case EV_SCROLL: return OnScroll(mwScrollInput::Of(*event));
    case EV_KEY_DOWN: return OnKeyDown(mwKeyInput::Of(*event));
    case EV_KEY_UP: return OnKeyUp(mwKeyInput::Of(*event));
    case EV_MOUSE_DOWN: return OnMouseDown(mwPointerInput::Of(*event));
    case EV_MOUSE_UP: return OnMouseUp(mwPointerInput::Of(*event));
    case EV_MOUSE_DBLCLK: return OnMouseDoubleClick(x, y);
    case EV_LBUTTON_SPARE: return OnLButtonSpare(x, y);
    case EV_RBUTTON_DOWN: return OnRButtonDown(x, y);
    case EV_RBUTTON_UP: return OnRButtonUp(x, y);
    case EV_RBUTTON_DBLCLK: return OnRButtonDoubleClick(x, y);
    case EV_RBUTTON_SPARE: return OnRButtonSpare(x, y);
    case EV_MOUSE_MOVE: {
      fwResult r = OnMouseMove(x, y);
      // Writes into the sender's event: a list box (kind 5) sets param1 to 1, while a plain window
      // (0) or a scroll bar (8) leaves it as it came.
      if (m_kind != MW_KIND_WINDOW && m_kind != MW_KIND_SCROLL_BAR) event->param1 = 1;
      return r;
    }
    case EV_MOUSE_WHEEL: return OnMouseWheel(mwWheelInput::Of(*event));
    case EV_POINTER_SCROLL: return OnPointerScroll(mwPointerScroll::Of(*event));
    case EV_POINTER_STATE: return OnPointerState(mwPointerState::Of(*event));
    default: return result;  // the user handler's only
  }
}

// ------------------------------------------------------------ defaults

fwResult mwWindow::OnCommand() { return MW_FAIL; }

fwResult mwWindow::GetExtra(int32_t* out) {
  if (out) *out = m_zoom;
  return MW_FAIL;
}

fwResult mwWindow::OnKeyDown(mwKeyInput) { return MW_KEY_NOT_USED; }
// SetFocus asks this of the focused window and its ancestors. A class that answers nonzero keeps
// the focus within itself while it holds it.
int mwWindow::IsModalOwner() { return 0; }
void mwWindow::OnPressStart() {}

fwResult mwWindow::OnCreate() {
  // Makes up for a bar that SetStyle did not create, as when the scroll bits were already set and
  // so did not change. The check for m_vbar prevents a second one.
  if ((m_style & MWS_VSCROLL) && !m_vbar) CreateBar(1);
  return MW_OK;
}

fwResult mwWindow::OnDestroy() { return MW_OK; }

fwResult mwWindow::OnPaint(const fwRect*) {
  mwWindow* bar = mw_WindowOf(m_vbar);
  if (!bar) return MW_OK;
  // A bar already waiting for its paint is left alone, and MW_FAIL tells this apart from a bar
  // invalidated just now.
  if (bar->IsInvalid()) return MW_FAIL;
  bar->InvalidateRect(nullptr, 1);
  return MW_OK;
}

fwResult mwWindow::OnKeyUp(mwKeyInput) { return MW_OK; }
fwResult mwWindow::OnSetFocus() { return MW_OK; }
fwResult mwWindow::OnSize(const fwSize*) { return MW_OK; }
fwResult mwWindow::OnShow(int) { return MW_OK; }

// The pointer defaults answer MW_E_NOT_IMPLEMENTED and not MW_OK, so a sender can tell an unused
// pointer event from a handled one.
fwResult mwWindow::OnMouseDown(mwPointerInput) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnMouseUp(mwPointerInput) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnMouseDoubleClick(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnLButtonSpare(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnRButtonDown(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnRButtonUp(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnRButtonDoubleClick(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnRButtonSpare(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnMouseMove(int32_t, int32_t) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnMouseWheel(mwWheelInput) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnPointerScroll(mwPointerScroll) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnPointerState(mwPointerState) { return MW_E_NOT_IMPLEMENTED; }
fwResult mwWindow::OnKillFocus() { return MW_OK; }

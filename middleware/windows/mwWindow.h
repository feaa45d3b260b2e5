// The middleware's window: a rectangle in the tree of windows that an event
// manager knows, with a style word, visibility, focus and capture, an invalid
// area (screen positions) that the paint pass turns into paint events, a
// scrollable content area, borders, optional scroll bars and off-screen
// buffer, and one user event handler. Every form control derives from it.
// Runs on the host's UI thread; nothing here locks.
//
// The virtual functions below are the IWindow table in its slot order (the
// outside core calls them by number): slots 6-39, from SetEventHandler to
// GetProperty, are the interface IWindow (framework/engine/mwWindowTables.h),
// the rest follow in the order written here. Derived classes append after
// OnKillFocus.
#pragma once

#include <cstdint>

#include "framework/engine/mwWindowTables.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "middleware/windows/mwEventReceiver.h"
#include "middleware/windows/mwInput.h"
#include "middleware/windows/mwPaintOffscreen.h"

class mwCanvas;
class mwEventManager;
class mwScrollLook;
class mwWindow;
class mwWindowSnapshot;

// Style bits.
constexpr uint32_t MWS_DISABLED = 0x1;
constexpr uint32_t MWS_TRANSPARENT = 0x2;
constexpr uint32_t MWS_TOPLAYER = 0x4;
constexpr uint32_t MWS_NOHITTEST = 0x8;
constexpr uint32_t MWS_VSCROLL = 0x10;
constexpr uint32_t MWS_AUTOVSCROLL = 0x20;
constexpr uint32_t MWS_HSCROLL = 0x40;
constexpr uint32_t MWS_AUTOHSCROLL = 0x80;
constexpr uint32_t MWS_BORDERSINCONTENT = 0x100;
constexpr uint32_t MWS_LEFTSCROLLBAR = 0x200;
constexpr uint32_t MWS_NODITHER = 0x400;
constexpr uint32_t MWS_BROADCAST = 0x20000;
constexpr uint32_t MWS_POINTERTARGET = 0x80000;
constexpr uint32_t MWS_ROOTPAINTED = 0x100000;
constexpr uint32_t MWS_NOCLIP = 0x200000;

// State flags (upper half of the state word).
constexpr uint32_t MWF_FOCUSED = 0x10000;
constexpr uint32_t MWF_ERASE = 0x20000;
constexpr uint32_t MWF_FROZEN = 0x40000;
constexpr uint32_t MWF_BORROWED = 0x80000;
constexpr uint32_t MWF_VISIBLE = 0x100000;
constexpr uint32_t MWF_PAINTED = 0x200000;
constexpr uint32_t MWF_PAINTPENDING = 0x800000;

// Window kinds (the kind field); 1-10 are the form controls.
constexpr int32_t MW_KIND_WINDOW = 0;
constexpr int32_t MW_KIND_COMBO_BOX = 4;
constexpr int32_t MW_KIND_LIST_BOX = 5;
constexpr int32_t MW_KIND_TEXT_INPUT = 7;
constexpr int32_t MW_KIND_SCROLL_BAR = 8;
constexpr int32_t MW_KIND_CORNER = 11;

class mwWindow : public IWindow {
 public:
  mwWindow();
  ~mwWindow() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult SetEventHandler(mwEventHandler handler) override;
  fwResult Create(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult Destroy() override;
  fwResult PostEvent(const fwEvent* event) override;
  fwResult SendEvent(fwEvent* event) override;
  fwResult GetStyle(uint32_t* out) override;
  fwResult SetStyle(uint32_t style) override;
  fwResult SetBordersInContent(int flag) override;
  fwResult GetBordersInContent(uint8_t* out) override;
  fwResult Show(int visible, int repaint) override;
  fwResult IsVisible(uint8_t* out) override;
  fwResult Enable(int flag) override;
  fwResult IsEnabled(uint8_t* out) override;
  fwResult Update() override;
  fwResult InvalidateRect(const fwRect* rect, int erase) override;
  fwResult GetUpdateRect(fwRect* out) override;
  fwResult SetFocus() override;
  fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) override;
  fwResult GetRect(int kind, fwRect* out) override;
  fwResult GetClientWidth(int kind, int32_t* out) override;
  fwResult GetClientHeight(int kind, int32_t* out) override;
  fwResult GetClientRect(fwRect* out) override;
  fwResult ScrollTo(int32_t x, int32_t y) override;
  fwResult GetScrollPos(int32_t* x, int32_t* y) override;
  fwResult GetOffscreenBuffer(IBase** out) override;
  fwResult SetContentSize(int32_t width, int32_t height) override;
  fwResult GetContentSize(int32_t* width, int32_t* height) override;
  fwResult SetBorder(const mwBorderSide* side) override;
  fwResult SetBorders(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                      const mwBorderSide* bottom) override;
  fwResult GetBorders(mwBorderSide* left, mwBorderSide* top, mwBorderSide* right, mwBorderSide* bottom) override;
  fwResult GetLeftBorderWidth(int32_t* out) override;
  fwResult GetTopBorderWidth(int32_t* out) override;
  fwResult SetProperty(uint32_t id, uintptr_t value) override;
  fwResult GetProperty(uint32_t id, uintptr_t* out) override;
  // The table goes on from slot 40.
  virtual fwResult MapPoint(IBase* target, fwPoint* point);
  virtual fwResult SetCapture();
  virtual fwResult ReleaseCapture();
  virtual fwResult SetName(const char* text);
  virtual fwResult GetNameLength(int32_t* out);
  virtual fwResult GetName(uintptr_t reserved, const char** out);
  virtual fwResult IsSelfOrDescendant(IBase* window, uint8_t* out);
  virtual fwResult GetWindowRect(fwRect* out);
  virtual fwResult GetVScrollBarRect(fwRect* out);
  virtual fwResult GetHScrollBarRect(fwRect* out);
  virtual fwResult SetScrollLook(const void* look);
  virtual fwResult ApplyScrollLook(uintptr_t value);
  virtual fwResult IsSameWindow(IBase* window);
  virtual fwResult ChildFromPoint(mwWindow** out, int32_t x, int32_t y);
  virtual fwResult GetFocus(mwWindow** out);
  virtual fwResult GetParent(mwWindow** out);
  virtual fwResult GetFirstChild(mwWindow** out);
  virtual fwResult GetNextSibling(mwWindow** out);
  virtual fwResult SetParent(IBase* parent);
  virtual fwResult SetOffscreen(int flag);
  virtual fwResult ShareOffscreen(IBase* window);
  virtual fwResult AddOffscreenArea(const fwRect* rect);
  virtual fwResult SetOffscreenFrozen(int flag);
  virtual fwResult IsOffscreenFrozen(uint8_t* out);
  virtual fwResult SetStyle400Recursive(int flag);
  virtual fwResult OnCommand();
  virtual fwResult GetExtra(int32_t* out);
  virtual fwResult OnKeyDown(mwKeyInput input);
  virtual int IsModalOwner();
  virtual fwResult Relayout(int keepInvalid, int moved);
  virtual void OnPressStart();
  virtual fwResult OnCreate();
  virtual fwResult OnDestroy();
  virtual fwResult OnPaint(const fwRect* update);
  virtual fwResult OnKeyUp(mwKeyInput input);
  virtual fwResult OnSetFocus();
  virtual fwResult OnSize(const fwSize* size);
  virtual fwResult OnShow(int visible);
  virtual fwResult OnScroll(mwScrollInput input);
  virtual fwResult OnMouseDown(mwPointerInput input);
  virtual fwResult OnMouseUp(mwPointerInput input);
  virtual fwResult OnMouseDoubleClick(int32_t x, int32_t y);
  virtual fwResult OnLButtonSpare(int32_t x, int32_t y);
  virtual fwResult OnRButtonDown(int32_t x, int32_t y);
  virtual fwResult OnRButtonUp(int32_t x, int32_t y);
  virtual fwResult OnRButtonDoubleClick(int32_t x, int32_t y);
  virtual fwResult OnRButtonSpare(int32_t x, int32_t y);
  virtual fwResult OnMouseMove(int32_t x, int32_t y);
  virtual fwResult OnMouseWheel(mwWheelInput input);
  virtual fwResult OnPointerScroll(mwPointerScroll scroll);
  virtual fwResult OnPointerState(mwPointerState pointer);
  virtual fwResult OnKillFocus();

  // ------------------------------------------------- outside the table
  // Delivers one event to this window: paint to the paint path; key and
  // pointer events of a disabled window are dropped; the user handler
  // first, the own handler only when it asks for the default.
  fwResult DispatchEvent(fwEvent* event, int paintNow);
  // The paint path (mwPaintWindow.cpp): the invalid area, in content
  // positions, goes to the user handler (param2 holds its address) and to
  // OnPaint between BeginPaint and EndPaint; without paint-now it only
  // becomes buffer area to be copied.
  fwResult HandlePaint(fwEvent* event, int paintNow);
  // Binds a pooled canvas to the window for its paint (into the serving
  // off-screen buffer when there is one), and lets it go again: borders and
  // the corner fill are drawn, a window with an unfrozen buffer of its own
  // keeps the canvas until its buffer is copied.
  fwResult BeginPaint();
  fwResult EndPaint();
  // The paint cycle's building blocks (mwPaintWindow.cpp). `area` is in
  // screen positions and grows by what is collected; the list is in paint
  // order (back to front).
  void CollectPaintList(fwRect* area, fwTypedList<mwWindow>* list, int nested, int full);
  // Front to back: windows that meet `rect` (screen positions) take that
  // part as their invalid area (the old one saved); stops at the first
  // opaque window that covers all of it. True when the walk stopped.
  bool CollectCovering(const fwRect& rect, fwTypedList<mwWindow>* list);
  // Screen rectangle cut by the invalid rectangle.
  fwRect GetPaintArea() const;
  // After `window` drew straight to the screen: every visible window after
  // it in paint order below `start` takes the part of `rect` (screen
  // positions) that meets it into its invalid area.
  static void InvalidateAbove(mwWindow* start, mwWindow* window, const fwRect& rect);
  void RestoreSavedInvalid() { m_invalid = m_savedInvalid; }
  void DropInvalid() {
    m_invalid.SetRectEmpty();
    m_state &= ~MWF_PAINTPENDING;
  }

  // Off-screen buffer (mwPaintOffscreen.cpp). The area waiting to be copied
  // is x, y, width, height relative to the window's origin.
  fwResult ClipOffscreenArea(const fwRect& screenRect);
  fwResult FlushOffscreen(fwRect* grow);
  fwResult CopyOffscreenRect(const fwRect& rect);
  fwResult ScrollOffscreen(const fwRect& oldVisible, const fwRect& newVisible);
  fwResult GetSnapshotCanvas(mwCanvas** out);
  mwWindowSnapshot* OffscreenBuffer() const { return m_offscreen; }
  // A buffer of the window's own (not borrowed).
  bool OwnsOffscreen() const { return m_offscreen && !(m_state & MWF_BORROWED); }
  bool OffscreenFrozen() const { return (m_state & MWF_FROZEN) != 0; }
  bool BufferDirty() const { return m_bufferDirty != 0; }
  void SetBufferDirty(bool dirty) { m_bufferDirty = dirty ? 1 : 0; }
  const mwOffscreenArea& OffscreenArea() const { return m_offArea; }
  // The snapshot painting this window while it captures it (not owned).
  mwWindowSnapshot* CapturingSnapshot() const { return m_capturing; }
  void SetCapturingSnapshot(mwWindowSnapshot* snapshot) {
    m_capturing = snapshot;
    UpdatePlacement();
  }
  // The canvas of the paint in progress (or kept by a buffered window).
  mwCanvas* HeldCanvas() const { return m_canvas; }
  // Whether the scroll look record makes the bars float over the content.
  bool HasOverlayLook() const;
  // Lets a scroll bar register itself with its owner (orientation 2
  // horizontal, any other vertical): the window holds a reference of the
  // bar object, the bar becomes its child and receives EV_CREATE.
  fwResult AttachScrollBar(mwWindow* bar, int orientation, IBase* barObject);
  // A bar going away clears the window's reference to it (not counted).
  void ForgetScrollBar(IBase* barObject, int orientation);
  // The scroll look record (null when the window has none).
  const mwScrollLook* ScrollLookRecord() const { return m_scrollLook; }

  // Geometry of the bars (mwWindowGeometry.cpp). The ordinary place of a
  // vertical bar of width `w` and of a horizontal bar of height `h`,
  // relative to the window rectangle's top-left.
  fwRect GetVScrollBarPlacement(int32_t w) const;
  fwRect GetHScrollBarPlacement(int32_t h) const;
  // Moves each bar to its place (an overlaid look places them itself),
  // then invalidates the window without erase and updates it.
  void RelayoutScrollBars();
  // Bars made and removed by style and content size. Removal keeps the
  // bar's notification handler and user data for the next bar.
  fwResult CreateVScrollBar();
  fwResult CreateHScrollBar();
  void RemoveVScrollBar();
  void RemoveHScrollBar();
  // The corner window over `square` (window positions), replacing one.
  fwResult CreateCorner(const fwRect& square);
  void DestroyCorner();
  mwWindow* Corner() const { return m_corner; }
  // Keeps the scroll position inside the content; scrolls with `repaint`
  // when it changed.
  fwResult ClampScrollPos(int repaint);
  // Scrolls to (x, y) (negative values count as 0). Without `force` the
  // same position does nothing; without `repaint` nothing is invalidated.
  fwResult SetScrollPos(int32_t x, int32_t y, int force, int repaint);
  // One EV_SCROLL to itself per bar.
  void PostScrollEvents();
  // The height of "p" in the font of size 13: the step of OnScroll's lines
  // (1 when no font can measure it).
  int32_t ScrollLineStep();
  uint32_t VScrollBarWidth() const { return uint32_t(m_vbarWidth); }
  void SetVScrollBarWidth(int32_t width) { m_vbarWidth = width; }

  // Point searches in screen positions.
  bool HitTest(int32_t x, int32_t y) const;
  mwWindow* FindWindowAt(int32_t x, int32_t y);
  mwWindow* FindScrollTargetAt(int32_t x, int32_t y);
  // The last window in tree order (this one included) that is visible,
  // enabled, carries MWF_FOCUSED and has only visible, enabled ancestors
  // up to this window.
  mwWindow* FindFocusCandidate();
  // Whether the middleware's last input event is a pointer event whose
  // point lies on neither this window nor one below it.
  bool IsPointerOutside();
  // Moves this child into the right list of its parent at the place of its
  // stacking order (after every sibling of equal order).
  void SortIntoParent();
  // The next window in the parent's lists (children, then top layer).
  mwWindow* FindNextSibling() const;

  // Fields for the window system.
  mwWindow* Parent() const { return m_parent; }
  fwTypedList<mwWindow>& Children() { return m_children; }
  fwTypedList<mwWindow>& TopLayer() { return m_topLayer; }
  uint32_t Style() const { return m_style; }
  uint32_t State() const { return m_state; }
  bool Visible() const { return (m_state & MWF_VISIBLE) != 0; }
  bool IsVisible() const { return Visible(); }
  bool Enabled() const { return (m_style & MWS_DISABLED) == 0; }
  int32_t Kind() const { return m_kind; }
  int32_t Order() const { return m_order; }
  uintptr_t UserData() const { return m_userData; }
  void SetUserData(uintptr_t data) { m_userData = data; }
  uintptr_t PaintHookContext() const { return m_paintHookContext; }
  void SetPaintHookContext(uintptr_t context) { m_paintHookContext = context; }
  mwEventHandler EventHandler() const { return m_handler; }
  // Installs a receiver in place of the user event handler (null: none);
  // setting a handler in turn drops the receiver. Not owned: the receiver
  // leaves (sets null) before it goes.
  void SetEventReceiver(mwEventReceiver* receiver) {
    m_receiver = receiver;
    m_handler = nullptr;
  }
  mwEventReceiver* EventReceiver() const { return m_receiver; }
  // The window this one drops down from (a combo box's list box holds its
  // combo box's window; not referenced: the list box is the combo box's
  // child and goes first). Null for every other window.
  mwWindow* DropDown() const { return m_dropDown; }
  // Marks the window as the drop-down of `owner` (before Create).
  void SetDropDown(mwWindow* owner) { m_dropDown = owner; }
  const fwRect& Rect() const { return m_rect; }
  const fwRect& ScreenRect() const { return m_screenRect; }
  fwPoint Origin() const { return {m_originX, m_originY}; }
  fwPoint Scroll() const { return {m_scrollX, m_scrollY}; }
  // The invalid area in screen positions (empty when nothing waits).
  const fwRect& InvalidArea() const { return m_invalid; }
  bool IsInvalid() const { return !m_invalid.IsRectEmpty(); }
  void Validate() { m_invalid.SetRectEmpty(); }
  const char* Name() const { return m_name; }
  IBase* VerticalBar() const { return m_vbar; }
  IBase* HorizontalBar() const { return m_hbar; }
  // The event manager that registered the window (null before Create and
  // after its event manager went).
  mwEventManager* EventManager() const { return m_manager; }
  void SetEventManager(mwEventManager* manager) { m_manager = manager; }

 protected:
  // The user event handler or the receiver in its place.
  bool HasUserHandler() const { return m_receiver || m_handler; }
  fwResult CallUserHandler(fwEvent* event) {
    return m_receiver ? m_receiver->OnWindowEvent(event) : m_handler(event, m_userData);
  }
  // Clears the fields a destroyed window gives up.
  void Reset();
  // The window system of the window: the event manager that registered it,
  // else the active one.
  mwEventManager* Shell() const;
  // Recomputes origin and screen rectangle from the parent, and those of
  // every child below.
  void UpdatePlacement();
  // Origin and screen rectangle of this window alone.
  void UpdatePlacementSelf();
  void RemoveBars();
  // Orientation 1 vertical, 2 horizontal; `notify` tells the user handler
  // (EV_SCROLLBAR_REMOVED).
  void RemoveBar(int orientation, bool notify);
  fwResult CreateBar(int orientation);
  void UnlinkFromParent();
  int32_t BorderWidth(int side) const;
  // The thickness of a bar (its renderer's width, or its window's).
  int32_t BarThickness(IBase* bar, bool vertical) const;
  // Moves the bars to their places with `repaint` (without invalidating
  // this window).
  void PlaceBars(int repaint);
  bool BarShown(IBase* bar) const;
  // Whether this window or an ancestor is hidden.
  bool HiddenInTree() const;
  // Takes the border widths off the content size (unless the borders lie
  // in the content).
  void TakeBordersOffContent();

  mwEventManager* m_manager = nullptr;
  mwWindow* m_parent = nullptr;
  IBase* m_vbar = nullptr;  // one reference
  IBase* m_hbar = nullptr;  // one reference
  int32_t m_kind = MW_KIND_WINDOW;
  int32_t m_transparency = 0;
  uintptr_t m_paintHookContext = 0;
  uintptr_t m_userData = 0;
  uint32_t m_style = 0;
  fwRect m_rect;
  int32_t m_dragX = -1;
  int32_t m_dragY = -1;
  int32_t m_originX = 0;
  int32_t m_originY = 0;
  fwRect m_screenRect;
  int32_t m_zoom = 100;
  mwWindowSnapshot* m_capturing = nullptr;  // not owned
  mwWindowSnapshot* m_offscreen = nullptr;  // owned unless MWF_BORROWED
  mwOffscreenArea m_offArea = {};
  int32_t m_prevScrollX = 0;
  int32_t m_prevScrollY = 0;
  int32_t m_laidScrollX = 0;
  int32_t m_laidScrollY = 0;
  uint8_t m_bufferDirty = 0;
  mwCanvas* m_canvas = nullptr;  // one reference
  uint32_t m_state = 0;
  int32_t m_vbarWidth = 0;
  fwTypedList<mwWindow> m_children;
  fwTypedList<mwWindow> m_topLayer;
  mwBorderSide* m_borders[4] = {};
  mwEventHandler m_handler = nullptr;
  mwEventReceiver* m_receiver = nullptr;  // not owned; in place of m_handler
  fwRect m_invalid;
  fwRect m_savedInvalid;
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  int32_t m_contentWidth = 0;
  int32_t m_contentHeight = 0;
  char* m_name = nullptr;
  int32_t m_order = 0;
  mwWindow* m_dropDown = nullptr;  // not owned
  mwWindow* m_corner = nullptr;  // one reference
  mwScrollLook* m_scrollLook = nullptr;  // owned
  // Notification handlers of removed bars and the last one's user data.
  mwEventHandler m_savedVHandler = nullptr;
  mwEventHandler m_savedHHandler = nullptr;
  uintptr_t m_savedBarUserData = 0;
};

// Holds a counted object for the length of a call that may drop its last
// other reference (a handler that releases it); an object nobody counts is
// left alone.
template <class T>
class mwHold {
 public:
  explicit mwHold(T* p) : m_p(p && p->RefCount() > 0 ? p : nullptr) {
    if (m_p) m_p->AddRef();
  }
  ~mwHold() {
    if (m_p) m_p->Release();
  }
  mwHold(const mwHold&) = delete;
  mwHold& operator=(const mwHold&) = delete;

 private:
  T* m_p;
};

// The window behind an interface: its base object (4097), or null.
mwWindow* mw_WindowOf(IBase* object);

// The toolkit's base window: every frame, panel, dialog, list, edit, popup and
// the browser view is a uiWindow. Each wraps exactly one middleware window
// (class 4105) and turns its events into calls of the virtual operations
// below: a listener list sees every event first, then OnEvent, then the
// handler of the event id. The events reach it through an mwEventReceiver
// that Create installs on the native window (mwWindow::SetEventReceiver, in
// the place of the window's user event handler) and Destroy removes before
// the native window goes; FromNative finds a native window's toolkit window
// through it. It maps the toolkit's style word onto the middleware's, owns
// the window's font, background colour and (once the scroll bar control is
// installed) its vertical bar, and leaves every listener list when it is
// destroyed. UI thread only.
//
// The virtual operations are declared in their slot order (0-39); derived
// classes add theirs from slot 40 on.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwTypes.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/windows/mwEventReceiver.h"
#include "ui/toolkit/uiEvent.h"
#include "ui/toolkit/uiKineticScroll.h"

class IBase;
class mwWindow;
class ICanvas;
class uiFont;
class uiGestureTracker;
class uiWindow;

// Toolkit style bits (UIWS_TOPLEVEL, 0x100, is with the event ids).
constexpr uint32_t UIWS_ABSOLUTE = 0x1;
constexpr uint32_t UIWS_SCROLLBAR = 0x2;
constexpr uint32_t UIWS_SCROLLBAR_FIXED = 0x4;
constexpr uint32_t UIWS_SCROLLBAR_AUTOHIDE = 0x8;
constexpr uint32_t UIWS_TRANSPARENT = 0x20;
constexpr uint32_t UIWS_VISIBLE = 0x40;
constexpr uint32_t UIWS_OVERSCROLL = 0x80;
constexpr uint32_t UIWS_OFFSCREEN = 0x200;
constexpr uint32_t UIWS_NOHIT = 0x400;
constexpr uint32_t UIWS_ANY_SCROLLBAR = UIWS_SCROLLBAR | UIWS_SCROLLBAR_FIXED | UIWS_SCROLLBAR_AUTOHIDE;

// Window kinds (GetKind).
constexpr int32_t UIKIND_WINDOW = 0;
constexpr int32_t UIKIND_FRAME = 1;
constexpr int32_t UIKIND_PANEL = 2;
constexpr int32_t UIKIND_CONTROL = 3;

// Window states.
constexpr uint32_t UISTATE_CONSTRUCTED = 0;
constexpr uint32_t UISTATE_CREATED = 1;
constexpr uint32_t UISTATE_SHOWN = 2;
constexpr uint32_t UISTATE_HIDDEN = 3;
constexpr uint32_t UISTATE_DESTROYED = 4;

// Handler answers (UI_NOT_HANDLED, UI_HANDLED, UI_HANDLED_SUCCESS, UI_DONE)
// are result codes: any result with 0x60101 in its low 20 bits stops the
// route.
constexpr bool ui_StopsRoute(fwResult r) { return fw_ErrorPart(r) == fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER); }

// The middleware style word of a toolkit style (UIWS_OFFSCREEN drops
// UIWS_TRANSPARENT). UIWS_VISIBLE maps to no bit here: the middleware's
// 0x100000 is its root-painted bit, so Create shows the window instead.
uint32_t ui_MapStyle(uint32_t style);
// The flags value of the scroll bar a style asks for: 8 for UIWS_SCROLLBAR,
// else 2 for UIWS_SCROLLBAR_AUTOHIDE, else 4 for UIWS_SCROLLBAR_FIXED, else 0.
int32_t ui_ScrollBarFlags(uint32_t style);

// What a window asks of the application's window manager. The manager
// installs one when it starts; until then there is none: windows keep id 0,
// are listed nowhere and no modal background follows top-level frames.
class uiWindowRegistry {
 public:
  virtual uint32_t AddWindow(uiWindow* window) = 0;  // appends it; the window's id
  virtual void RemoveWindow(uiWindow* window) = 0;
  virtual void ShowModalBackground(uiWindow* frame) = 0;
  virtual void UpdateModalBackground() = 0;  // after a top-level frame went
  virtual uiWindow* ModalBackground() = 0;   // null when there is none

 protected:
  ~uiWindowRegistry() = default;
};
// The registry the windows use from now on (null: no window manager); not
// owned, it must outlive its installation.
void ui_SetWindowRegistry(uiWindowRegistry* registry);

// What a window asks of the scroll bar control. The control installs it;
// until then no bar can be made and windows go on without one, as when the
// bar's allocation fails.
class uiScrollBarControl {
 public:
  // A created bar over `rect` (orientation 2, the flags value) whose owner is
  // `owner` and whose scroll callback is uiWindow::OnScrollBarNotify; null
  // when it cannot be made.
  virtual uiWindow* Create(uiWindow* owner, const fwRect* rect, int32_t flags) = 0;
  // Range start and end; recomputes the thumb and redraws the bar.
  virtual void SetRange(uiWindow* bar, int32_t start, int32_t end) = 0;
  virtual int32_t GetPosition(uiWindow* bar) = 0;
  // Position clamped to the range; thumb, hide timer and redraw follow.
  virtual void SetPosition(uiWindow* bar, int32_t position) = 0;

 protected:
  ~uiScrollBarControl() = default;
};
// Not owned (null: no scroll bar control).
void ui_SetScrollBarControl(uiScrollBarControl* control);

class uiWindow {
 public:
  uiWindow();

  virtual ~uiWindow();                                                         // 0
  virtual void Destroy();                                                      // 1
  virtual fwResult Show(int visible, int focus, int releaseCapture);           // 2
  virtual fwResult SetFocus(int focus, int redraw);                            // 3
  virtual int HasFocus();                                                      // 4
  virtual fwResult Redraw();                                                   // 5
  virtual fwResult SetRect(const fwRect* rect, int repaint);                   // 6
  virtual fwResult ScrollTo(int32_t x, int32_t y);                             // 7
  virtual int32_t GetKind();                                                   // 8
  virtual void OnLayoutChanged(uint32_t value);                               // 9
  virtual void UpdateScrollBarPosition();                                      // 10
  virtual void ShowScrollBar(int visible);                                     // 11
  virtual int CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style);  // 12
  // The update rectangle of the paint in progress; null when a window paints
  // itself outside the event.
  virtual fwResult OnPaint(const fwRect* update);                              // 13
  virtual fwResult OnSetFocus();                                               // 14
  virtual fwResult OnKillFocus();                                              // 15
  virtual fwResult OnSize(int32_t width, int32_t height);                      // 16
  virtual fwResult OnKeyDown(uint32_t key);                                   // 17
  virtual fwResult OnChar(uint32_t key);                                      // 18
  virtual fwResult OnKeyUp(uint32_t key);                                     // 19
  virtual fwResult OnPointerDown(int32_t x, int32_t y);                        // 20
  virtual fwResult OnPointerMove(int32_t x, int32_t y);                        // 21
  virtual fwResult OnPointerUp(int32_t x, int32_t y);                          // 22
  virtual fwResult OnDrag(int32_t dx, int32_t dy);                             // 23
  virtual fwResult OnFlick(int32_t vx, int32_t vy);                        // 24
  virtual fwResult OnTap(int32_t x, int32_t y);                                // 25
  virtual fwResult OnDoubleTap(int32_t x, int32_t y);                          // 26
  // Reached by direct calls only: no event is routed to it.
  virtual fwResult OnReserved27(uint32_t key);                                // 27
  virtual fwResult OnCommandKey(uint32_t key);                                // 28
  // Every event of the route, before the handler of its id.
  virtual fwResult OnEvent(const uiEvent& event);  // 29
  // The two words are 0 for a step the window posts itself; a pointer press
  // that arrived while a step was deferred hands on its event's words.
  virtual fwResult OnScrollStep(uintptr_t pressWord, uintptr_t pressPosition);  // 30
  virtual fwResult OnScrollEnd();                                              // 31
  virtual fwResult OnLongPress(int32_t x, int32_t y);                          // 32
  // No toolkit part sends the gesture-begin event; its word is passed on as it came.
  virtual fwResult OnGestureBegin(uintptr_t parameter, int32_t x, int32_t y);  // 33
  virtual fwResult OnGesturePoint(int32_t x, int32_t y);                   // 34
  // The stroke text so far ("U", "D", "L" and "R"); the tracker owns it.
  virtual fwResult OnGestureEnd(const char* stroke);                           // 35
  virtual fwResult OnGestureStroke(const char* stroke);                        // 36
  virtual int FocusPrevControl();                                              // 37
  virtual int FocusNextControl();                                              // 38
  virtual void ResetScrollParameters();                                        // 39

  uiWindow(const uiWindow&) = delete;
  uiWindow& operator=(const uiWindow&) = delete;

  // Creates the native window under the parent's (or the root) with the
  // mapped style and installs the routing; 1, or 0 when the native window
  // cannot be made.
  int Create(uiWindow* parent, const fwRect* rect, uint32_t style);

  // Queues {id, 0, source, parameter} on the target's native window;
  // FW_FAIL when the target has none.
  static fwResult PostEvent(uiWindow* target, uint32_t id, uiWindow* source, uiEventParameter parameter = {});
  // Routes an event through the window's listeners and handlers at once.
  static fwResult DispatchEvent(uiWindow* window, fwEvent* event);
  // The scroll bar's notification: bar kind 2 only; codes 0 and 2 move the
  // focus back, 1 and 3 on, 4 scrolls to the thumb value. Always 1.
  static int OnScrollBarNotify(uiWindow* window, int32_t barKind, int32_t value, int32_t code);
  // A pointer press that arrived while a kinetic scroll was deferred: for an
  // EV_MOUSE_DOWN record, dispatches UIEV_SCROLL_STEP with the record's
  // parameters to the window (a uiWindow). FW_OK.
  static fwResult OnPointerDuringScroll(void* record, void* window);

  // Appends a listener (a window may be listed twice and then sees events
  // twice); false when the list cannot be made or grown.
  bool AddListener(uiWindow* listener);
  uint32_t ListenerCount() const;

  void GetClientRect(fwRect* out);
  int IsVisible();
  void ScreenToClient(fwRect* rect);
  void ClientToScreen(fwRect* rect);
  void ClientToScreenPoint(fwPoint* point);
  fwResult InvalidateRect(const fwRect* rect);
  void SetContentSize(int32_t width, int32_t height);
  void GetContentSize(int32_t* width, int32_t* height);
  void GetScrollPosition(int32_t* x, int32_t* y);
  void SetStyle(uint32_t style);
  int SetProperty(uint32_t id, uintptr_t value);
  fwResult SetFont(int32_t height, int32_t style);
  // The toolkit windows of the native window's first child and next
  // sibling; native windows that are not toolkit windows give null.
  uiWindow* GetFirstChild();
  uiWindow* GetNextSibling();
  // A picture of the client area into *image (the reference it held is
  // released); a hidden window is shown for the capture and hidden again.
  int CaptureImage(IBase** image);
  int CreateScrollBar();
  void UpdateScrollBar();
  // Fills the rectangle, moved by the scroll position, with the background
  // colour through the canvas of the paint in progress.
  void PaintBackground(ICanvas* canvas, const fwRect* rect);

  // The toolkit window behind a native window (its user data when its
  // handler is the toolkit's), or null.
  static uiWindow* FromNative(mwWindow* native);

  // Called when the parent's native window goes: no child-destroyed event
  // is posted to it any more.
  void ForgetParent() { m_parent = nullptr; }
  // Sets the toolkit parent field only (the window manager moves the modal
  // background between parents and re-parents its native window itself).
  void SetParentWindow(uiWindow* parent) { m_parent = parent; }

  mwWindow* Native() const { return m_native; }
  uiWindow* Parent() const { return m_parent; }
  uiFont* Font() const { return m_font; }
  uint32_t Style() const { return m_style; }
  uint32_t State() const { return m_state; }
  uint32_t WindowId() const { return m_windowId; }
  uint32_t BackgroundColor() const { return m_backgroundColor; }
  void SetBackgroundColor(uint32_t colour) { m_backgroundColor = colour; }
  uiWindow* ScrollBar() const { return m_scrollBar; }
  bool ContentExceedsView() const { return m_contentExceedsView != 0; }
  bool HasOwnBuffer() const { return m_ownBuffer != 0; }
  int32_t OverscrollOffset() const { return m_overscroll; }
  uint32_t ScrollMode() const { return m_scrollMode; }
  uiKineticScroll& KineticScroll() { return m_kinetic; }
  uiGestureTracker* GestureTracker() const { return m_tracker; }
  bool IsPressed() const { return m_pressed != 0; }

 protected:
  // The bar's position follows the rectangle's top (steps 6 and 7 of the
  // geometry operations).
  void FollowScrollPosition(const fwRect& moved);
  void DeleteScrollBar();

  mwWindow* m_native = nullptr;  // one reference
  uiWindow* m_parent = nullptr;  // not owned
  uiFont* m_font = nullptr;      // owned
  uint8_t m_focus = 0;
  uint32_t m_style = 0;
  uint32_t m_state = UISTATE_CONSTRUCTED;
  uint32_t m_color0 = 0;
  uint32_t m_backgroundColor = 0xffffff;
  uint32_t m_color2 = 0;
  uint32_t m_color3 = 0xdfdfdf;
  uiWindow* m_scrollBar = nullptr;  // owned
  uint32_t m_windowId = 0;
  uint32_t m_scrollMode = 0;  // 1 kinetic scrolling, 2 back from overscroll
  uiKineticScroll m_kinetic = {};
  fwTypedList<uiWindow>* m_listeners = nullptr;  // owned list, windows not owned
  uiGestureTracker* m_tracker = nullptr;         // owned
  uint8_t m_contentExceedsView = 0;
  uint8_t m_pressed = 0;
  int32_t m_overscroll = 0;
  uint8_t m_ownBuffer = 0;

 private:
  // Installed on the native window: its events take the window's route.
  class NativeEvents final : public mwEventReceiver {
   public:
    explicit NativeEvents(uiWindow* window) : m_window(window) {}
    fwResult OnWindowEvent(fwEvent* event) override { return DispatchEvent(m_window, event); }
    uiWindow* Window() const { return m_window; }

   private:
    uiWindow* m_window;
  };
  NativeEvents m_events{this};
};

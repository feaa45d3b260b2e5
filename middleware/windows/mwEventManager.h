// The event manager: the window system of one application and, once it is
// activated, the middleware manager's shell. It owns the root window, knows
// every window of its tree (the registry), keeps the focus, capture, main,
// key-down and pressed windows, turns pointer input into content positions
// for the window under the point, routes each event by id and delivers it
// through the target's DispatchEvent, runs the paint pass, tells hooks about
// idle periods of input and relays pointer, dithering and custom-draw
// settings. Runs on the host's UI thread; there are no locks.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwInput.h"

class mwWindow;
class mwCaret;
class mwPointer;

// Pointer modes: the on-screen pointer in use, or not.
constexpr int32_t MW_POINTER_SHOWN = 1;
constexpr int32_t MW_POINTER_HIDDEN = 2;

// Idle-hook kinds: input has gone idle, input started.
constexpr int32_t MW_INPUT_IDLE = 1;
constexpr int32_t MW_INPUT_STARTED = 2;

// The idle period after the last input activity.
constexpr uint32_t MW_IDLE_MILLISECONDS = 1500;

// Data words of a scroll look record.
constexpr int kScrollLookWords = 45;

// Sees every event of SendEvent and every paint before delivery: (event,
// the object given with Activate or SetFilterHookWithContext, the target's
// paint-hook context or else its user data). The window's word is the one its
// maker stored, the core engine's among them, so it stays a word. The low 20
// bits of the hook's answer steer the delivery (see SendEvent).
typedef fwResult (*mwFilterHook)(fwEvent* event, void* hookContext, uintptr_t windowContext);

// A hook on the periods of input: called with (kind, the object it was added
// with). A hook is known by the pair; the object is never null.
typedef void (*mwInputHook)(int32_t kind, void* context);

// A custom-draw entry: controls of a class id with a key draw through it.
struct mwCustomDraw {
  uint32_t classId;
  uint32_t key;
  uintptr_t words[3];
};

// The window registry: a search tree keyed by the window's address, ordered
// by std::less over a bijective mix of the whole address (an address
// difference has no sign to trust on 64 bits, and rising addresses would
// make the unbalanced tree a list).
class mwWindowRegistry {
 public:
  mwWindowRegistry() = default;
  ~mwWindowRegistry();
  mwWindowRegistry(const mwWindowRegistry&) = delete;
  mwWindowRegistry& operator=(const mwWindowRegistry&) = delete;

  // False when the window is already there or no node could be made.
  bool Insert(mwWindow* window);
  bool Remove(mwWindow* window);
  bool Contains(const mwWindow* window) const;
  uint32_t Count() const { return m_count; }
  // Calls visit(window) in the registry's order (rising OrderKey).
  template <class Visit>
  void ForEach(Visit visit) const {
    ForEachWith(&VisitThunk<Visit>, &visit);
  }
  void ForEachWith(void (*visit)(void* context, mwWindow* window), void* context) const;
  static uint64_t OrderKey(const mwWindow* window);

 private:
  template <class Visit>
  static void VisitThunk(void* context, mwWindow* window) {
    (*static_cast<Visit*>(context))(window);
  }

  fwTree m_tree;
  uint32_t m_count = 0;
};

class mwEventManager : public fwRefObject {
 public:
  mwEventManager();
  ~mwEventManager() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  virtual fwResult SetFilterHook(mwFilterHook hook);  // 6
  virtual fwResult SendEvent(mwWindow* target, fwEvent* event);
  virtual fwResult Activate(uintptr_t reserved, void* hookContext);
  virtual fwResult Deactivate();
  virtual fwResult SetFilterDuringEdit(int flag);
  virtual fwResult EnableCustomDraw(int flag);
  virtual fwResult AddCustomDraw(uint32_t classId, uint32_t key, uintptr_t a, uintptr_t b, uintptr_t c);
  virtual fwResult Reserved13();
  virtual fwResult SetOptionWord1(uint32_t value);
  virtual fwResult SetOptionWords23(int kind, uint32_t value);
  virtual fwResult SetOptionWord3(uintptr_t reserved, int kind, uint32_t value);
  virtual fwResult CheckOptionOut(uintptr_t reserved, uint32_t* out);
  virtual fwResult GetOptionWord3(uint32_t flags, int kind, uint32_t* out);
  virtual fwResult GetRootAtPoint(mwWindow** out, int32_t x, int32_t y);
  virtual fwResult SetFilterHookWithContext(mwFilterHook hook, void* hookContext);
  virtual fwResult AddHook(mwInputHook hook, void* context);
  virtual fwResult RemoveHook(mwInputHook hook, void* context);
  virtual fwResult GetControlTexts(void** out);
  virtual fwResult SetDefaultScrollBarWidth(int32_t width);
  virtual fwResult GetDefaultScrollBarWidth(int32_t* out);
  virtual fwResult SetDefaultScrollLook(const uint32_t* words);
  virtual fwResult SetPointerMode(int32_t mode);
  virtual fwResult GetPointerMode(int32_t* out);
  virtual fwResult SetPointerStep(int32_t pixels);
  virtual fwResult MovePointerTo(int32_t x, int32_t y);
  virtual fwResult GetPointerPosition(fwPoint* out);
  virtual fwResult SetPointerInterval(int32_t hundredths);
  virtual fwResult SetPointerShape(int flag);
  virtual fwResult SetPointerParameter(int32_t milliseconds);
  virtual fwResult QueryDitherMode();
  virtual fwResult SetDithering(int flag, IBase* window);
  virtual fwResult SetIdleDetection(int flag);
  virtual fwResult OnAppActivated(mwWindow* target, fwEvent* event);
  virtual fwResult OnAppDeactivated(mwWindow* target, fwEvent* event);
  virtual fwResult RouteCreate(mwWindow* target, fwEvent* event);
  virtual fwResult RouteDestroy(mwWindow* target, fwEvent* event);
  virtual fwResult RouteKeyUp(mwWindow* target, fwEvent* event);
  virtual fwResult RouteKeyDown(mwWindow* target, fwEvent* event);
  virtual fwResult RouteNotification(mwWindow* target, fwEvent* event);
  virtual fwResult RouteSetFocus(mwWindow* target, fwEvent* event);
  virtual fwResult RouteKillFocus(mwWindow* target, fwEvent* event);
  virtual fwResult RouteScroll(mwWindow* target, fwEvent* event);
  virtual fwResult RouteMouseDown(mwWindow* target, fwEvent* event);
  virtual fwResult RouteMouseUp(mwWindow* target, fwEvent* event);
  virtual fwResult RoutePressCancel(mwWindow* window);
  virtual fwResult RouteDoubleClick(mwWindow* target, fwEvent* event);
  virtual fwResult RouteLButtonSpare(mwWindow* target, fwEvent* event);
  virtual fwResult RouteRButtonDown(mwWindow* target, fwEvent* event);
  virtual fwResult RouteRButtonUp(mwWindow* target, fwEvent* event);
  virtual fwResult RouteRButtonDoubleClick(mwWindow* target, fwEvent* event);
  virtual fwResult RouteRButtonSpare(mwWindow* target, fwEvent* event);
  virtual fwResult RouteMouseMove(mwWindow* target, fwEvent* event);
  virtual fwResult RouteMouseWheel(mwWindow* target, fwEvent* event);
  virtual fwResult RoutePointerScroll(mwWindow* target, fwEvent* event);
  virtual fwResult RoutePointerState(mwWindow* target, fwEvent* event);
  virtual fwResult PreprocessInput(fwEvent* event);

  // ------------------------------------------------- outside the table
  fwResult RouteEvent(mwWindow* target, fwEvent* event);
  // False only when the window is not registered and no node could be made.
  bool RegisterWindow(mwWindow* window);
  // The window leaves the registry and every role it held.
  void ForgetWindow(mwWindow* window);
  bool IsRegistered(const mwWindow* window) const { return m_registry.Contains(window); }
  const mwWindowRegistry& Registry() const { return m_registry; }
  fwResult SetFocusWindow(mwWindow* window);
  // The window under the point of the last pointer input (null when the last
  // input was no pointer event or nothing is there).
  mwWindow* WindowUnderLastPointer();
  // After a window was hidden, disabled or moved: a focus window that can no
  // longer take keys (it, or a window between it and the root, is hidden or
  // disabled) gives the focus to the focus candidate, or, without one, gives
  // it up (it receives EV_KILL_FOCUS).
  void RecheckFocus();
  bool IsFocusable(const mwWindow* window) const;
  mwWindow* FindWindowAt(int32_t x, int32_t y, uint32_t key);
  mwWindow* FindScrollTarget(int32_t x, int32_t y, uint32_t key);
  mwWindow* GetTargetWindow();
  int FindCustomDraw(uint32_t classId, uint32_t key, uintptr_t* a, uintptr_t* b, uintptr_t* c);
  fwResult SetDitheringFor(int flag, mwWindow* window);
  fwResult ShowRoot();
  fwResult HideRoot();
  // Broadcast list of MWS_BROADCAST windows (created on first use).
  bool AddBroadcast(mwWindow* window);
  void RemoveBroadcast(mwWindow* window);
  uint32_t BroadcastCount() const { return m_broadcast ? m_broadcast->GetCount() : 0; }

  // The paint pass: every visible window with an invalid area, in paint
  // order, receives EV_PAINT (through the filter hook) with that area.
  // MW_FAIL while a pass is already running.
  fwResult PaintWindow(mwPointer* pointer);
  // Whether a paint pass of this event manager is running.
  bool InPaintPass() const { return m_painting != 0; }
  // EV_PAINT to every visible window that meets the rectangle (screen
  // positions); nonzero when something was painted.
  int PaintAll(const fwRect* rect);
  // The paint cycle's parts (mwPaintCycle.cpp). PaintArea paints what is
  // invalid in the window's subtree (null: the root) back to front after
  // dropping covered windows, grows the accumulated area, and answers the
  // front-most painted window under the pointer; `out` gets the area.
  mwWindow* PaintArea(mwWindow* window, mwPointer* pointer, int paintNow, int nested, int full, fwRect* out);
  // One window of a cycle: a buffered window's subtree into its buffer and
  // the buffer to the screen, or EV_PAINT through the filter hook.
  fwResult PaintOne(mwWindow* window, fwEvent* event, int full, int paintNow);
  // Paints the window and its children into the snapshot capturing it, for
  // the area {0, 0, width, height}.
  fwResult PaintForCapture(mwWindow* window, int32_t width, int32_t height);
  // The area painted since the last copy to the display (screen
  // positions); the canvas sets it after drawing straight to the screen.
  const fwRect& AccumulatedArea() const { return m_accumulated; }
  void SetAccumulatedArea(const fwRect& area) { m_accumulated = area; }
  // How many copies to the display the paint cycle made (for checks).
  uint32_t FlushCount() const { return m_flushes; }

  // The root window, created on first use (null without memory).
  mwWindow* RootWindow();
  mwWindow* FocusWindow() const { return m_focus; }
  mwWindow* CaptureWindow() const { return m_capture; }
  mwWindow* MainWindow() const { return m_main; }
  mwWindow* KeyDownWindow() const { return m_keyDown; }
  mwWindow* PressedWindow() const { return m_pressed; }
  mwWindow* PressedAgainWindow() const { return m_pressedAgain; }
  // Capture: set only when none is set; cleared only by its holder.
  bool SetCaptureWindow(mwWindow* window);
  bool ReleaseCaptureWindow(mwWindow* window);
  fwResult SetMainWindow(mwWindow* window);
  // The optional extra window (one reference), released and destroyed with
  // the event manager.
  void SetExtraWindow(mwWindow* window);
  void SetCurrentMessageBox(void* box) { m_messageBox = box; }
  // The open message box (its IMessageBox table), null when none is open.
  void* CurrentMessageBox() const { return m_messageBox; }
  // The caret (owned; made by the middleware manager's option 1). A new one
  // replaces and destroys the old.
  mwCaret* Caret() const { return m_caret; }
  void SetCaret(mwCaret* caret);

  uint32_t HookCount() const { return m_hooks.GetCount(); }
  int32_t CustomDrawCount() const { return m_customDraw ? m_customDraw->GetCount() : 0; }
  bool PaintRequested() const { return m_paintRequested != 0; }
  void RequestPaint() { m_paintRequested = 1; }
  bool KeyIgnored() const { return m_keyIgnored != 0; }
  uint8_t Dithering() const { return m_dithering; }
  uint32_t OptionWord1() const { return m_optionWord1; }
  // The default scroll look (kScrollLookWords words; null until set) and
  // whether the default bar width was set explicitly.
  const uint32_t* DefaultScrollLook() const { return m_scrollLook; }
  bool ScrollBarWidthSet() const { return m_widthSet != 0; }
  bool IdleTimerRunning() const;

  // Input activity (a press, an arrow key): idle hooks and their timer.
  void NoteInputActivity();

 private:
  struct HookNode {
    mwInputHook hook;
    void* context;
  };
  HookNode* FindHook(mwInputHook hook, void* context) const;
  static fwResult OnIdleTimer(void* context);
  // The filter hook (when `filter` and one is set), then the delivery its
  // answer asks for.
  fwResult Deliver(mwWindow* target, fwEvent* event, bool filter);
  fwResult Broadcast(fwEvent* event);
  void EndKeyRule(const fwEvent* event);
  uint8_t TextEditPosition() const;
  fwResult DeliverTo(mwWindow* target, fwEvent* event);
  void TellCaretAboutPress(mwWindow* target, const mwPointerInput& input);
  // The typed routes of keys and presses; `event` is delivered as it is.
  fwResult KeyDown(mwWindow* target, const mwKeyInput& input, fwEvent* event);
  fwResult Press(mwWindow* target, const mwPointerInput& input, fwEvent* event);
  fwResult PressEnd(mwWindow* target, mwPointerInput input, fwEvent* event);
  fwResult DoublePress(mwWindow* target, const mwPointerInput& input, fwEvent* event);
  fwResult Preprocess(mwPointerInput input, fwEvent* event);
  void ScreenSizeChanged();
  // Replaces a held window reference.
  static void HoldField(mwWindow** field, mwWindow* window);
  // Copies a screen area to the display (once per cycle).
  void FlushToDisplay(const fwRect& area);

  mwFilterHook m_filterHook = nullptr;
  fwTypedList<HookNode> m_hooks;  // nodes from the engine heap
  mwWindow* m_root = nullptr;     // one reference
  mwWindow* m_focus = nullptr;    // one reference
  mwWindow* m_main = nullptr;     // one reference
  mwWindow* m_keyDown = nullptr;
  mwWindow* m_pressed = nullptr;
  mwWindow* m_pressedAgain = nullptr;
  mwWindow* m_extra = nullptr;  // one reference
  void* m_controlTexts = nullptr;
  mwWindowRegistry m_registry;
  fwTypedArray<mwCustomDraw>* m_customDraw = nullptr;
  void* m_hookContext = nullptr;
  uint8_t m_paintRequested = 0;
  uint8_t m_painting = 0;
  uint8_t m_filterDuringEdit = 0;
  uint8_t m_customDrawEnabled = 0;
  fwRect m_accumulated;
  mwTimerHandle m_idleTimer;
  int32_t m_scrollBarWidth = 8;
  uint32_t* m_scrollLook = nullptr;  // kScrollLookWords words, engine heap
  mwCaret* m_caret = nullptr;  // owned
  int32_t m_pointerMode = MW_POINTER_HIDDEN;
  uint8_t m_widthSet = 0;
  uint8_t m_keyIgnored = 0;
  uint32_t m_optionWord2 = 0;
  uint32_t m_optionWord3 = 0;
  uint32_t m_optionWord1 = 0;
  fwTypedList<mwWindow>* m_broadcast = nullptr;
  mwWindow* m_capture = nullptr;
  void* m_messageBox = nullptr;
  uint8_t m_idleDetection = 1;
  uint8_t m_dithering = 0;
  uint8_t m_dying = 0;  // in the destructor: no new root
  uint32_t m_flushes = 0;
};

// The event manager: the window system of one application and, once it is
// activated, the middleware manager's shell. It keeps the root window and the
// windows it accepts as targets, delivers events (through the application's
// filter hook first), routes pointer input to the window under the point and
// runs the paint pass. The full window system extends this class.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class mwWindow;
class mwPointer;


// Pointer modes: the on-screen pointer in use, or not.
constexpr int32_t MW_POINTER_SHOWN = 1;
constexpr int32_t MW_POINTER_HIDDEN = 2;

// Sees every event before delivery: (event, hook context, the target's user
// data). Its answer decides the delivery: the error part of
// FW_E_EVT_PROCESS_DEF_HANDLER routes the event by id, that of
// FW_E_EVT_PASS_DEF_HANDLER hands it to the target window at once, anything
// else is the result and nothing is delivered.
typedef fwResult (*mwFilterHook)(fwEvent* event, uintptr_t hookContext, uintptr_t windowContext);

// A hook on the periods of input: called with (kind, its context), kind 2
// when input starts and 1 when it has gone idle.
typedef void (*mwInputHook)(int32_t kind, uintptr_t context);


class mwEventManager : public fwRefObject {
 public:
  mwEventManager() = default;
  ~mwEventManager() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  virtual fwResult SetFilterHook(mwFilterHook hook);
  virtual fwResult SendEvent(mwWindow* target, fwEvent* event);
  // Makes this event manager the middleware manager's shell.
  virtual fwResult Activate(uintptr_t reserved, uintptr_t hookContext);
  virtual fwResult SetFilterHookWithContext(mwFilterHook hook, uintptr_t hookContext);
  // 21: registers a (hook, context) pair; MW_FAIL when either is null. A pair
  // already registered is kept once (MW_OK).
  virtual fwResult AddHook(mwInputHook hook, uintptr_t context);
  // 22: removes a registered pair; MW_FAIL when either is null or the pair
  // is not registered.
  virtual fwResult RemoveHook(mwInputHook hook, uintptr_t context);
  virtual fwResult GetPointerMode(int32_t* out);
  virtual fwResult OnAppActivated(mwWindow* target, fwEvent* event);    // EV_APP_ACTIVATED
  virtual fwResult OnAppDeactivated(mwWindow* target, fwEvent* event);  // EV_APP_DEACTIVATED
  // Entry of pointer events: the window under the point gets the event with
  // its point in window positions.
  virtual fwResult PreprocessInput(fwEvent* event, int flag);

  // One paint pass: every window with an invalid area receives EV_PAINT with
  // that area. MW_FAIL while a pass is already running.
  fwResult PaintWindow(mwPointer* pointer);
  // EV_PAINT to every window that meets the rectangle (screen positions);
  // nonzero when something was painted.
  int PaintAll(const fwRect* rect);

  // The full-screen root window, created on first use (null without memory).
  mwWindow* RootWindow();
  fwResult SetFocusWindow(mwWindow* window);
  // Windows this event manager accepts as targets.
  bool RegisterWindow(mwWindow* window);
  void UnregisterWindow(mwWindow* window);
  bool IsRegistered(mwWindow* window) const;
  mwWindow* FindWindowAt(int32_t x, int32_t y);

  uint32_t HookCount() const { return m_hooks.GetCount(); }
  bool PaintRequested() const { return m_paintRequested != 0; }
  void RequestPaint() { m_paintRequested = 1; }

 private:
  fwResult Deliver(mwWindow* target, fwEvent* event);
  fwResult RouteEvent(mwWindow* target, fwEvent* event);
  // One paint pass: every visible window that `due` picks now receives
  // EV_PAINT with the area `areaOf` gives it, unless it left meanwhile.
  // Handlers may invalidate or register windows while they paint, so the
  // pass walks a snapshot. Answers the number of windows painted.
  template <class Due, class AreaOf>
  int PaintPass(Due due, AreaOf areaOf);

  struct HookNode {
    mwInputHook hook;
    uintptr_t context;
  };
  HookNode* FindHook(mwInputHook hook, uintptr_t context) const;

  mwFilterHook m_filterHook = nullptr;
  fwTypedList<HookNode> m_hooks;  // nodes from the engine heap
  uintptr_t m_hookContext = 0;
  mwWindow* m_root = nullptr;   // one reference
  mwWindow* m_focus = nullptr;  // one reference
  fwTypedList<mwWindow> m_windows;  // registered windows, oldest first
  int32_t m_pointerMode = MW_POINTER_HIDDEN;
  uint8_t m_paintRequested = 0;
  uint8_t m_painting = 0;
};

// The window layer as far as the middleware itself needs it: a window with a
// rectangle, an invalid area, an event entry with a user handler, creation
// and destruction through the shell, and events posted to it through the
// middleware's queue. The full window system (children, focus rules,
// controls) builds on this class.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class mwEventManager;

// The user event handler: sees every event delivered to the window, with the
// window's user data, before the window's own handling. Its answer is the
// delivery's result unless its low 20 bits are those of
// FW_E_EVT_PROCESS_DEF_HANDLER (which MW_OK shares): then the window's
// OnEvent runs and its answer is the result.
typedef fwResult (*mwEventHandler)(fwEvent* event, uintptr_t userData);

class mwWindow : public fwRefObject {
 public:
  mwWindow() = default;
  ~mwWindow() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // 6: installs the user handler; null removes it. MW_OK.
  virtual fwResult SetEventHandler(mwEventHandler handler);
  // Registers the window with the active event manager (the shell), stores
  // the user data and the style, and sends it EV_CREATE, whose result is the
  // answer. The rectangle defaults to the whole screen; the window stays
  // hidden until it is shown. A parent window is refused (bad argument):
  // windows of this layer have none. No shell: MW_E_MISSING_OBJECT.
  virtual fwResult Create(uint32_t style, const fwRect* rect, mwWindow* parent, uintptr_t userData);
  // Hides the window and sends it EV_DESTROY through its event manager; when
  // that succeeds the handler, user data, style and areas are reset and the
  // answer is MW_OK, otherwise the delivery's failure is the answer and the
  // window keeps its fields. No event manager: MW_E_MISSING_OBJECT. The
  // window stays registered until its last reference goes.
  virtual fwResult Destroy();
  // Queues the event for this window on the middleware manager's event
  // queue; it is delivered from the event loop, after the caller returned
  // (an identical queued event is not queued twice). MW_FAIL without a
  // manager or memory; MW_E_INVALID_PARAMETER for no event.
  virtual fwResult PostEvent(const fwEvent* event);

  // Delivers an event to the window. EV_PAINT carries the area to paint (an
  // fwRect*) in param2 and validates it. Every event then goes to the user
  // handler, and to OnEvent when there is none or it asks for the default.
  virtual fwResult DispatchEvent(fwEvent* event, int paintNow);
  // The window's own handling; the base accepts EV_CREATE and EV_DESTROY
  // (MW_OK) and answers "process the default handler"
  // (FW_E_EVT_PROCESS_DEF_HANDLER) for every other event.
  virtual fwResult OnEvent(fwEvent* event);

  // Paints the invalid area now (through the event manager's paint pass).
  virtual fwResult Update(mwWindow* target, int flag);
  // Adds a rectangle (null: the whole window) to the invalid area.
  virtual fwResult InvalidateRect(const fwRect* rect, int erase);
  virtual fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint);

  const fwRect& Rect() const { return m_rect; }
  const fwRect& InvalidArea() const { return m_invalid; }
  bool IsInvalid() const { return !m_invalid.IsRectEmpty(); }
  void Validate() { m_invalid.SetRectEmpty(); }
  bool IsVisible() const { return m_visible != 0; }
  void Show(bool visible) { m_visible = visible ? 1 : 0; }

  mwEventManager* EventManager() const { return m_eventManager; }
  // Set by the event manager that registers the window (null when it goes).
  void SetEventManager(mwEventManager* manager) { m_eventManager = manager; }
  uintptr_t UserData() const { return m_userData; }
  mwEventHandler EventHandler() const { return m_handler; }
  uint32_t Style() const { return m_style; }
  void SetUserData(uintptr_t data) { m_userData = data; }

 protected:
  fwRect m_rect;
  fwRect m_invalid;
  mwEventManager* m_eventManager = nullptr;
  uintptr_t m_userData = 0;
  mwEventHandler m_handler = nullptr;
  uint32_t m_style = 0;
  uint8_t m_visible = 1;
};

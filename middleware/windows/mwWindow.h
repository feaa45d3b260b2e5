// The window layer as far as the middleware itself needs it: a window with a
// rectangle, an invalid area and an event entry. The full window system
// (children, focus rules, controls) builds on this class.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class mwEventManager;


class mwWindow : public fwRefObject {
 public:
  mwWindow() = default;
  ~mwWindow() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // Delivers an event to the window. EV_PAINT carries the area to paint (an
  // fwRect*) in param2 and validates it; every event then goes to OnEvent.
  virtual fwResult DispatchEvent(fwEvent* event, int paintNow);
  // The window's own handling; the base answers "process the default
  // handler" (FW_E_EVT_PROCESS_DEF_HANDLER) for every event.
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
  void SetUserData(uintptr_t data) { m_userData = data; }

 protected:
  fwRect m_rect;
  fwRect m_invalid;
  mwEventManager* m_eventManager = nullptr;
  uintptr_t m_userData = 0;
  uint8_t m_visible = 1;
};

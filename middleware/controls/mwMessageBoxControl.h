// The message box control (form-control kind 6, class 4131): the modal
// window and protocol of IMessageBox. What is inside the box is done by one
// part object (mwMessageBoxParts.h) made from the description record; a hook
// taken from the theme sees layout, painting, keys and pointer releases
// first and may take them over. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/windows/mwControl.h"
#include "middleware/windows/mwMessageBox.h"

class mwMessageBoxPart;
class IControlTexts;

// Hook events (id, param1, param2).
constexpr uint32_t MSGBOX_HOOK_LAYOUT = 0x1000;
constexpr uint32_t MSGBOX_HOOK_LINE_HEIGHT = 0x1001;
constexpr uint32_t MSGBOX_HOOK_WRAP = 0x1002;
constexpr uint32_t MSGBOX_HOOK_BUTTONS = 0x1003;
constexpr uint32_t MSGBOX_HOOK_INPUT = 0x1004;
constexpr uint32_t MSGBOX_HOOK_PAINT = 0x2000;
constexpr uint32_t MSGBOX_HOOK_BACKGROUND = 0x2004;
constexpr uint32_t MSGBOX_HOOK_FRAME = 0x2005;
constexpr uint32_t MSGBOX_HOOK_KEY = 0x3000;
constexpr uint32_t MSGBOX_HOOK_POINTER_UP = 0x3003;
constexpr uint32_t MSGBOX_HOOK_DESTROYED = 0x5001;

// The answer that has no control text table to take defaults from.
// The window style bit the box is made with besides MWS_TOPLAYER.
constexpr uint32_t MSGBOX_WINDOW_STYLE = 0x40000;

class mwMessageBox final : public mwTabledControl<IMessageBox> {
 public:
  mwMessageBox();
  ~mwMessageBox() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IMessageBox
  using mwWindow::Create;
  fwResult Create(const mwMessageBoxDesc* desc, uintptr_t unused1, uintptr_t unused2,
                  uintptr_t userData) override;
  fwResult GetResult(mwMessageBoxResult* out) override;
  fwResult SetNotifyHandler(mwMessageBoxNotify handler) override;
  fwResult SetBoxRect(const fwRect* rect) override;
  fwResult SetHook(mwMessageBoxHook hook, uintptr_t context) override;
  fwResult SetField(uint32_t id, uintptr_t value) override;
  fwResult GetField(uint32_t id, uintptr_t* out) override;
  fwResult Command(uint32_t command, uintptr_t argument) override;
  using mwWindow::Relayout;
  fwResult Relayout(int mode) override;

  // --- window handlers replaced
  fwResult OnKeyDown(mwKeyInput input) override;
  int IsModalOwner() override { return m_active; }
  fwResult OnCreate() override;
  fwResult OnDestroy() override;
  fwResult OnSetFocus() override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnKillFocus() override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // --- used by the parts
  // Calls the hook with {id, param1, param2}; true when it took the work
  // (low 20 bits 0x60101).
  bool CallHook(uint32_t id, uintptr_t param1, uintptr_t param2);
  // Answer: the active flag goes, 0x4602; cancel: 0x4603 only.
  void Answered();
  void Cancelled();
  fwRect& BoxRect() { return m_boxRect; }
  uint32_t Flags() const { return m_flags; }
  void AddFlags(uint32_t flags) { m_flags |= flags; }
  bool Active() const { return m_active != 0; }
  mwMessageBoxPart* Part() const { return m_part; }
  IMessageBox* Table() { return static_cast<IMessageBox*>(this); }

 private:
  // Sends a notification {id, 0, the box, 0} to the handler with the user
  // data of Create.
  void NotifyOwner(uint32_t id);
  IControlTexts* ControlTexts() const;
  // The initial box rectangle; false without root window.
  bool InitialRect();
  // Measures and lays the part out; false when the line height is 0.
  bool LayoutBox();

  mwMessageBoxHook m_hook = nullptr;
  uintptr_t m_hookContext = 0;
  mwMessageBoxPart* m_part = nullptr;  // owned
  uintptr_t m_boxUserData = 0;
  fwRect m_boxRect;
  uint8_t m_active = 0;
  uint32_t m_flags = 0;
  uint8_t m_rectFixed = 0;
};

mwMessageBox* mw_MessageBoxOf(IBase* object);

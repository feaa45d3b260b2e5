// The panel: the scrollable container of a screen's controls. It keeps them
// in a child list and, apart, a focus chain of those that take the focus;
// routes keys to the active control; moves the focus with the arrow keys
// while scrolling the content so that the focused control shows; and tells
// its parent when the focus would leave its first or last control
// (UIEV_FOCUS_EXIT_*). Screens add controls through IControlContainer,
// which frames implement too (they forward to their client panel). The
// panel never destroys its controls: their owners do. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/toolkit/uiWindow.h"

// How screens put controls into a frame or a panel; each answers 1 on
// success, else 0.
class IControlContainer {
 public:
  virtual int AddControl(uiWindow* control, int focusable) = 0;         // 0
  virtual int RemoveControl(uiWindow* control, uint32_t windowId) = 0;  // 1
  virtual int RemoveAllControls() = 0;                                  // 2

 protected:
  virtual ~IControlContainer() = default;
};

class uiPanel : public uiWindow, public IControlContainer {
 public:
  static constexpr int32_t kRowStep = 28;

  uiPanel() = default;
  ~uiPanel() override;                                                    // 0
  void Destroy() override;                                                // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;     // 2
  fwResult SetRect(const fwRect* rect, int repaint) override;             // 6
  fwResult ScrollTo(int32_t x, int32_t y) override;                       // 7
  int32_t GetKind() override;                                             // 8
  void OnLayoutChanged(uint32_t value) override;                         // 9
  int CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style) override;  // 12
  fwResult OnSetFocus() override;                                         // 14
  fwResult OnKillFocus() override;                                        // 15
  fwResult OnKeyDown(uint32_t key) override;                             // 17
  fwResult OnChar(uint32_t key) override;                                // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                  // 20
  fwResult OnCommandKey(uint32_t key) override;                          // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29
  int FocusPrevControl() override;                                        // 37
  int FocusNextControl() override;                                        // 38
  // Makes the control active without any focus call (when the focus chain
  // is not empty); UI_HANDLED_SUCCESS.
  virtual fwResult SetActiveControlNoScroll(uiWindow* control);          // 40

  // IControlContainer.
  // 0 for a null control or one listed already.
  int AddControl(uiWindow* control, int focusable) override;
  // Removes the listed control (found by its pointer; by the window id only
  // when no control is named). When it was active, the next control of the
  // chain becomes active, or the one before it when it was the last. 0 when
  // it is not a child.
  int RemoveControl(uiWindow* control, uint32_t windowId) override;
  int RemoveAllControls() override;

  // Makes a control of the focus chain active (focus moves from the old to
  // the new one) and scrolls down when it ends below the view; it never
  // scrolls up.
  void SetActiveControl(uiWindow* control);
  // The active control; the first of the chain becomes active when none
  // is. Null with an empty chain.
  uiWindow* GetActiveControl();
  uiWindow* ActiveControl() const { return m_active; }
  int FocusLeftControl();
  int FocusRightControl();
  // Content = the children's extent, at least the client area; back to the
  // top when the children end above the client bottom.
  void UpdateContentSize();

  // The part of the content shown (content positions).
  const fwRect& VisibleRect() const { return m_visible; }
  void SetVisibleRect(const fwRect& rect) { m_visible = rect; }
  void SetWrapAround(bool on) { m_wrapAround = on ? 1 : 0; }
  void SetSkipOne(bool on) { m_skipOne = on ? 1 : 0; }
  bool SkipOne() const { return m_skipOne != 0; }
  void SetRowStep(int32_t step) { m_rowStep = step; }
  int32_t RowStep() const { return m_rowStep; }
  uint32_t ControlCount() const { return m_controls.GetCount(); }
  uint32_t FocusChainLength() const { return m_focusChain.GetCount(); }
  bool HasControl(uiWindow* control) const { return m_controls.Contains(control); }
  bool InFocusChain(uiWindow* control) const { return m_focusChain.Contains(control); }

 protected:
  // One step along the focus chain: +1 on, -1 back.
  void ActivateInChain(int32_t step);

  fwTypedList<uiWindow> m_controls;    // not owned, in adding order
  fwTypedList<uiWindow> m_focusChain;  // not owned, in adding order
  uiWindow* m_active = nullptr;
  fwRect m_visible;
  uint8_t m_wrapAround = 0;
  int32_t m_rowStep = kRowStep;
  uint8_t m_skipOne = 0;

 private:
  // The control the keys go to: the active one, or the first of the chain
  // (which then becomes active); null with an empty chain.
  uiWindow* KeyTarget();
  // Makes `next` active: focus off the old active control, on the new one.
  void Activate(uiWindow* next);
  // The focus moves down (right) and up (left) along one axis.
  int FocusForward(bool horizontal);
  int FocusBackward(bool horizontal);
};

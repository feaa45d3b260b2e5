// The popup window: a frame holding a list that slides up from the bottom
// edge of its parent on a 50 ms timer (each step half the last one, at least
// 5 pixels) and slides down again when it closes; keys are swallowed while
// it slides. uiMenu (uiMenu.h) is the popup menu built on it. UI thread only.
//
// The third argument of Show is the slide switch here (not a capture
// release): Show (visible, focus, 1) slides, Show (visible, focus, 0) shows
// or hides at once.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiFrame.h"

class uiListItem;
class uiListView;

// Popup style bits.
constexpr uint32_t UIPS_ITEMS_HOOK = 0x10;      // OnItemsAdded after items are added and before showing
constexpr uint32_t UIPS_RIGHT_IS_BACK = 0x20;   // Right goes back, Left forward (else the reverse)
constexpr uint32_t UIPS_MODAL = 0x40;           // a modal top-level frame

class uiPopupWindow : public uiFrame {
 public:
  static constexpr uint32_t kSlideIntervalMs = 50;
  static constexpr int32_t kMinStep = 5;

  uiPopupWindow() = default;
  ~uiPopupWindow() override;                                                  // 0
  void Destroy() override;                                                    // 1
  fwResult Show(int visible, int focus, int slide) override;                  // 2
  fwResult OnKeyDown(uint32_t key) override;                                 // 17
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // popup style |= style; creates the frame (style 1, or 0x101 for a modal
  // popup) when it does not exist yet. 0 when that fails, else 1.
  virtual int Create(uiWindow* parent, const fwRect* rect, uintptr_t unused, uint32_t style);  // 41
  virtual void OnItemsAdded();                                                // 42
  virtual void HideAll();                                                     // 43
  // Appends the item to the list (the list takes it); null is ignored.
  virtual void AddItem(uiListItem* item);                                     // 44
  virtual void RemoveAllItems();                                              // 45
  // Ends a running slide with the popup open. The id is not used. 1.
  virtual int FinishSlide(uint32_t commandId);                                // 46

  // One step of the slide (the timer's work).
  void SlideStep();
  // As FinishSlide.
  int SnapToFinalPosition();

  uiListView* List() const { return m_list; }
  uiPopupWindow* SubMenu() const { return m_subMenu; }
  // Takes the sub-menu popup (a previous one is deleted).
  void SetSubMenu(uiPopupWindow* popup);
  uint32_t PopupStyle() const { return m_popupStyle; }
  int32_t MaxRows() const { return m_maxRows; }
  int32_t ListInset() const { return m_listInset; }
  int32_t SlideOffset() const { return m_slideOffset; }
  int32_t SlideStepSize() const { return m_slideStep; }
  int32_t SlideHeight() const { return m_slideHeight; }
  bool HasItems() const { return m_hasItems != 0; }
  bool IsSliding() const { return m_slideTimer.IsRunning(); }
  bool IsOpening() const { return m_opening != 0; }

 protected:
  static fwResult OnSlideTimer(void* popup);
  void StartSlideTimer();
  void StopSlideTimer();
  // The list over the client area, inset left and right when it holds more
  // rows than the maximum. A popup that places its list elsewhere replaces
  // it.
  virtual void PlaceList();
  // Dispatches {id, param1, param2} to the popup itself at once.
  fwResult Report(uint32_t id, uintptr_t param1, uintptr_t param2);
  fwRect ParentScreenRect();

  uiListView* m_list = nullptr;         // owned
  uiPopupWindow* m_subMenu = nullptr;   // owned
  uint8_t m_reservedByte = 0;
  uintptr_t m_reservedWord = 0;
  int32_t m_maxRows = 0;
  uint32_t m_reserved[4] = {0, 0, 0, 0};
  uint32_t m_popupStyle = 0;
  int32_t m_listInset = 0;
  int32_t m_slideOffset = 0;
  int32_t m_slideStep = 0;
  int32_t m_slideHeight = 0;
  uint8_t m_hasItems = 0;
  mwTimerHandle m_slideTimer;
  uint8_t m_opening = 1;
};

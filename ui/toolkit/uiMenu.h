// The popup menu: a popup window (uiPopupWindow.h) whose list holds menu
// rows. A row's word is its command id and its second row byte marks a row
// that opens a sub-menu. A tap or OK on a plain row reports
// UIEV_MENU_COMMAND {command id} and hides the menu at once; on a sub-menu
// row it reports UIEV_SUBMENU_OPENED {command id, sub-menu}; the Back key
// reports UIEV_SUBMENU_CLOSED {key, popup}. Every event is dispatched to the
// menu itself, so its listeners and a derived menu's OnEvent see it. The
// browser's main menu and option windows derive from it. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiPopupWindow.h"

class uiMenu : public uiPopupWindow {
 public:
  static constexpr uint32_t kStyle = 0x1b;
  static constexpr int32_t kMaxRows = 6;
  static constexpr int32_t kListInset = 3;
  static constexpr uint32_t kItemTextColour = 0x00c4c4c4;

  uiMenu();
  ~uiMenu() override;
  fwResult OnSize(int32_t width, int32_t height) override;                   // 16
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // As the popup's, then the list; always 1.
  int Create(uiWindow* parent, const fwRect* rect, uintptr_t unused, uint32_t style) override;  // 41
  void AddItem(uiListItem* item) override;                                   // 44
  // The menu's list in the client panel (wrap-around, focusable), with the
  // menu as its listener. 1, or 0 when it cannot be made.
  virtual int CreateList();                                                  // 47

  // Activates the item at the index of a UIEV_CLICKED of the list.
  fwResult ActivateItem(const uiEvent& event);
};

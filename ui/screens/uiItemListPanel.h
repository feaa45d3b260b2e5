// The item list panel: the small framed popup list that a screen opens over
// itself to offer a few commands (the options and context panels of the
// favorites, history, windows and saved-login screens). A modal popup menu
// whose rows (uiIconTextRow and the like) each carry a command id; it draws
// its frame from eight images (312 311 313 along the top, 309 and 310 the
// sides, 307 306 308 along the bottom) around a fill of 0xE6F5EFE5, and
// reports a chosen row to its owner as EV_COMMAND {command id, the panel}:
// a tap or UIEV_MENU_COMMAND always, OK only in key mode, by the queue;
// Delete at once as command 0. A tap outside goes to the owner as
// UIEV_OUTSIDE_TAP, which decides whether to close the panel; a refresh
// tells the owner EV_LIST_EVENT_58. The panel never acts on a command and
// only its owner destroys it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiMenu.h"

class uiItemListPanel : public uiMenu {
 public:
  // The frame images in the order of the sizes: top-left, top edge,
  // top-right, left edge, right edge, bottom-left, bottom edge,
  // bottom-right.
  static constexpr uint32_t kFrameImages[8] = {312, 311, 313, 309, 310, 307, 306, 308};
  static constexpr uint32_t kFillColour = 0xE6F5EFE5u;
  static constexpr uint32_t kListInsetLayout = 426;
  static constexpr uint32_t kSeparatorColour = 0xF5EFE5;
  static constexpr uint32_t kTextColour = 0x191919;

  uiItemListPanel();
  ~uiItemListPanel() override;
  fwResult Show(int visible, int focus, int flag) override;                    // 2
  fwResult OnPaint(const fwRect* update) override;                              // 13
  fwResult OnSize(int32_t width, int32_t height) override;                     // 16
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // The popup frame over `rect` in the owner (always modal: `flags` has no
  // effect), its frame image sizes and its list. 1.
  int Create(uiWindow* owner, const fwRect* rect, uintptr_t flags, uint32_t style) override;  // 41
  int Create(uiWindow* owner, const fwRect* rect, uintptr_t flags = 0) { return Create(owner, rect, flags, 0); }
  // BuildList: the list view inside the frame, inset by layout rectangle
  // 426. 1, or 0 when it cannot be made (the panel then has no rows).
  int CreateList() override;                                                   // 47

  fwResult HandleEvent(const uiEvent& event);
  // In key mode: the first selectable row becomes current and is scrolled
  // into view (nothing when no row after the first is selectable either).
  void SelectFirstItem();

  uiWindow* Owner() const { return m_owner; }
  const fwSize& FrameImageSize(int i) const { return m_frameSizes[i & 7]; }
  const fwRect& ListRect() const { return m_listRect; }

 protected:
  void PlaceList() override;

 private:
  fwRect InsetListRect();
  // EV_COMMAND {command id of the current row, the panel} posted to the
  // owner; false without a current row.
  bool PostCurrentCommand();

  fwSize m_frameSizes[8];
  uiWindow* m_owner = nullptr;  // not owned
  fwRect m_listRect;
};

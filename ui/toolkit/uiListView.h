// The toolkit's vertical list control. It owns an ordered list of items
// (uiListItem and its kinds), stacks them from top to bottom in its content,
// paints only the items that meet the update rectangle, keeps a current item
// that the arrow keys move (with optional wrap-around) and scroll into view,
// turns a press and release on one item into UIEV_CLICKED {list, index}
// (sent to itself, so its listeners see it), and after a flick glides the
// view to an item boundary. Every list of the browser's screens, popups and
// menus is a uiListView or a class derived from it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "ui/toolkit/uiControl.h"

class uiListItem;
class uiPainter;

// List style bits.
constexpr uint32_t UILS_BORDER = 0x1;
constexpr uint32_t UILS_WRAP = 0x2;

class uiListView : public uiControl {
 public:
  uiListView();
  ~uiListView() override;

  // Deletes the items and the item list (the list cannot be filled again),
  // then goes as every control does.
  void Destroy() override;                                                 // 1
  // Stores the focus; on taking it tells the parent (UIEV_FOCUSED, at
  // once). Redraws when `redraw` is set.
  fwResult SetFocus(int focus, int redraw) override;                      // 3
  fwResult SetRect(const fwRect* rect, int repaint) override;             // 6
  fwResult OnPaint(const fwRect* updateRect) override;                        // 13
  fwResult OnKeyDown(uint32_t key) override;                             // 17
  fwResult OnChar(uint32_t key) override;                                // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                   // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22
  fwResult OnDrag(int32_t dx, int32_t dy) override;                        // 23
  fwResult OnFlick(int32_t vx, int32_t vy) override;                   // 24
  fwResult OnDoubleTap(int32_t x, int32_t y) override;                     // 26
  fwResult OnCommandKey(uint32_t key) override;                           // 28
  fwResult OnScrollEnd() override;                                         // 31

  // Appends the item below the last one (the list takes it); 0 for a null
  // item or a destroyed list (the caller then keeps the item).
  virtual int AddItem(uiListItem* item);                                   // 40
  virtual int SelectPrevItem();                                            // 41
  virtual int SelectNextItem();                                            // 42
  virtual void DrawItemRange(uiPainter* painter, int32_t first, int32_t last);  // 43
  virtual void DrawFocusFrame(uiPainter* painter);                         // 44

  // 1, or 0 when the window exists already or cannot be made.
  int Create(uiWindow* parent, const fwRect* rect);
  // Puts the item before the first one and moves the others down (no
  // repaint); 0 for a null item or a destroyed list.
  int InsertFirstItem(uiListItem* item);
  void RemoveItem(int32_t index);
  void RemoveAllItems();
  void DeleteItems();
  int32_t GetItemCount() const;
  uiListItem* GetItem(int32_t index) const;
  int SetItemSelected(int32_t index, int select);
  int SelectItem(int32_t index, int state);
  int SelectVisibleItem();
  void SetItemBorderColour(uint32_t colour);
  void SetItemTextColour(uint32_t colour);
  void SetItemSelectedTextColour(uint32_t colour);
  bool IsCurrentItemHidden();
  int32_t FindNextSelectable(int32_t index, int wrap);
  int32_t FindPrevSelectable(int32_t index, int wrap);
  int32_t FindItemAtScrollPosition();
  void ScrollToCurrent(const fwRect* viewRect);
  void Layout();
  // The first selectable item of the list (the one after it when it
  // straddles the top of the view) becomes current.
  void SelectFirstSelectable();
  // What a popup list does when it opens in key mode: row 0 becomes current
  // when it is selectable, else the next selectable row after it (with
  // wrap-around; nothing when that gives no row past the first), scrolled
  // into `area` and laid out.
  void SelectFirstForKeys(const fwRect* area);

  // Set by the screens after creation.
  void SetMargin(int32_t margin) { m_margin = margin; }
  void SetRowGap(int32_t gap) { m_rowGap = gap; }
  void SetLeftIndent(int32_t indent) { m_leftIndent = indent; }
  void SetBorderColour(uint32_t colour) { m_borderColour = colour; }
  void SetListStyle(uint32_t style) { m_listStyle = style; }
  void SetListBackgroundColour(uint32_t colour) { m_listBackground = colour; }
  void SetFocusFrame(const fwRect& rect, uint32_t colour, uint32_t enabled) {
    m_focusFrame = rect;
    m_focusFrameColour = colour;
    m_focusFrameSwitch = enabled;
  }

  int32_t Margin() const { return m_margin; }
  int32_t RowGap() const { return m_rowGap; }
  uint32_t ListStyle() const { return m_listStyle; }
  uint32_t ListBackgroundColour() const { return m_listBackground; }
  int32_t ContentHeight() const { return m_contentHeight; }
  int32_t CurrentIndex() const { return m_current; }
  int32_t PreviousIndex() const { return m_previous; }
  int32_t FirstVisibleIndex() const { return m_firstVisible; }
  int32_t LastVisibleIndex() const { return m_lastVisible; }
  uiListItem* PressedItem() const { return m_pressedItem; }
  bool CurrentTracked() const { return m_currentTracked != 0; }
  uint32_t FlickDirection() const { return m_flickDirection; }
  bool HasItemList() const { return m_hasList; }
  const fwRect& LayoutCursor() const { return m_cursor; }
  int32_t RequestedWidth() const { return m_requestedWidth; }
  int32_t RequestedHeight() const { return m_requestedHeight; }

 private:
  bool InsertAt(int32_t index, uiListItem* item);
  uiListItem* TakeAt(int32_t index);
  void FreeItems();
  void Adopt(uiListItem* item);
  void SetCursorSides();
  void UpdateWindowContentHeight();
  void RefreshScrollPosition();
  bool IndexInVisibleRange(int32_t index) const {
    return index >= m_firstVisible && index <= m_lastVisible;
  }
  int32_t ItemIndexAt(int32_t x, int32_t y) const;
  void ApplyToItems(void (*apply)(uiListItem*, uint32_t), uint32_t colour);
  fwResult MoveTo(int32_t target);

  fwRect m_focusFrame;
  fwRect m_cursor;  // left, top, right, bottom of the last placed item
  int32_t m_requestedHeight = 0;
  int32_t m_requestedWidth = 0;
  uint32_t m_itemSeparatorColour = 0x00ffffff;
  uint32_t m_itemSelectionColour = 0x00040fe0;
  uint32_t m_itemTextColour = 0;
  uint32_t m_itemSelectedTextColour = 0x00ffffff;
  uint32_t m_borderColour = 0x00565656;
  int32_t m_rowGap = 0;
  int32_t m_cachedScrollX = 0;
  int32_t m_cachedScrollY = 0;
  uint32_t m_focusFrameSwitch = 3;
  uint32_t m_focusFrameColour = 0xffffffff;
  uiListItem* m_pressedItem = nullptr;  // not owned
  uint8_t m_currentTracked = 0;
  uint32_t m_flickDirection = 0;  // 0 none, 1 negative vertical velocity, 2 positive
  uint32_t m_listBackground = 0x00f6f6f6;
  int32_t m_previous = -1;
  int32_t m_current = -1;
  int32_t m_firstVisible = -1;
  int32_t m_lastVisible = -1;
  int32_t m_leftIndent = 0;
  int32_t m_margin = 0;
  uint32_t m_listStyle = UILS_BORDER | UILS_WRAP;
  int32_t m_contentHeight = 0;
  // The item list: owned items in display order (engine heap).
  bool m_hasList = true;
  uiListItem** m_items = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

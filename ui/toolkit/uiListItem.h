// The items of a list view: uiListItem is the base of every row a list
// holds (plain items such as the URL suggestions, and uiListEntry with the
// screens' rows derived from it). An item knows its place in the list's
// content, its colours and text, whether it is selected, selectable and
// visible to navigation, and draws itself. The list that takes an item owns
// it and deletes it through the virtual destructor. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class uiListView;
class uiPainter;

// Item flags.
constexpr uint32_t UILI_SELECTABLE = 0x4;

class uiListItem {
 public:
  uiListItem() = default;
  virtual ~uiListItem();                                                                      // 0
  // Draws the item into its rectangle (left, top, right, bottom, in the
  // list's content); `pressed` shows the pressed look.
  virtual void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int pressed);                                                            // 1
  virtual void SetSelected(int flag);                                                        // 2
  virtual int IsSelected();                                                                  // 3
  // Copies the text with every line feed replaced by a blank; a null text
  // keeps the old one, a failed allocation leaves the item without text.
  virtual void SetText(const char* text);                                                    // 4

  uiListItem(const uiListItem&) = delete;
  uiListItem& operator=(const uiListItem&) = delete;

  const char* Text() const { return m_text; }
  uiListView* Owner() const { return m_owner; }
  void SetOwner(uiListView* owner) { m_owner = owner; }

  int32_t Height() const { return m_height; }
  void SetHeight(int32_t height) { m_height = height; }
  uint32_t Flags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }
  bool IsSelectable() const { return (m_flags & UILI_SELECTABLE) != 0; }
  bool IsVisible() const { return m_visible != 0; }
  void SetVisible(int visible) { m_visible = visible ? 1 : 0; }

  const fwRect& Rect() const { return m_rect; }
  void SetRect(const fwRect& rect) { m_rect = rect; }
  const fwRect& HitRect() const { return m_hitRect; }
  void SetHitRect(const fwRect& rect) { m_hitRect = rect; }

  uint32_t SeparatorColour() const { return m_separatorColour; }
  void SetSeparatorColour(uint32_t colour) { m_separatorColour = colour; }
  uint32_t TextColour() const { return m_textColour; }
  void SetTextColour(uint32_t colour) { m_textColour = colour; }
  uint32_t SelectedTextColour() const { return m_selectedTextColour; }
  void SetSelectedTextColour(uint32_t colour) { m_selectedTextColour = colour; }
  uint32_t SelectionColour() const { return m_selectionColour; }
  void SetSelectionColour(uint32_t colour) { m_selectionColour = colour; }
  uint32_t PressedColour() const { return m_pressedColour; }
  void SetPressedColour(uint32_t colour) { m_pressedColour = colour; }

  // A background tiled from a resource image along the item's bottom edge
  // (the item then draws nothing else).
  void SetTile(uint32_t imageId, int32_t tileHeight) {
    m_tileImageId = imageId;
    m_tileHeight = tileHeight;
    m_tileFlag = imageId ? 1 : 0;
  }
  bool IsTiled() const { return m_tileFlag != 0; }

  // Words the rows keep here.
  int32_t WidthShare() const { return m_widthShare; }
  void SetWidthShare(int32_t share) { m_widthShare = share; }
  uint8_t RowByte() const { return m_rowByte; }
  void SetRowByte(uint8_t value) { m_rowByte = value; }
  uint32_t RowWord() const { return m_rowWord; }
  void SetRowWord(uint32_t value) { m_rowWord = value; }
  uint8_t RowByte2() const { return m_rowByte2; }
  void SetRowByte2(uint8_t value) { m_rowByte2 = value; }
  int32_t RowIndex() const { return m_rowIndex; }
  void SetRowIndex(int32_t index) { m_rowIndex = index; }

  // The pressed bytes of the item's parts (0 body, 1-4 the item's own parts,
  // two spare), set and cleared by a part list view.
  static constexpr int32_t kPressedParts = 7;
  bool IsPartPressedByte(int32_t part) const {
    return part >= 0 && part < kPressedParts && m_pressedParts[part] != 0;
  }
  void SetPartPressedByte(int32_t part) {
    if (part >= 0 && part < kPressedParts) m_pressedParts[part] = 1;
  }
  void ClearPressedParts() {
    for (uint8_t& b : m_pressedParts) b = 0;
  }

 protected:
  int32_t m_widthShare = 100;
  int32_t m_tileHeight = 0;
  uint32_t m_tileImageId = 0;
  uint8_t m_tileFlag = 0;
  char* m_text = nullptr;          // owned, engine heap
  uiListView* m_owner = nullptr;   // not owned
  uint8_t m_selected = 0;
  int32_t m_height = 36;
  uint32_t m_flags = 5;
  uint8_t m_rowByte = 1;
  uint32_t m_separatorColour = 0x0bb1b1b1;
  uint32_t m_textColour = 0;
  uint32_t m_selectedTextColour = 0x00ffffff;
  uint32_t m_selectionColour = 0x00040fe0;
  fwRect m_hitRect;
  fwRect m_rect;
  uint32_t m_pressedColour = 0x960000ff;
  uint32_t m_rowWord = 0;
  uint8_t m_rowByte2 = 0;
  uint8_t m_visible = 1;
  int32_t m_rowIndex = -1;
  uint8_t m_pressedParts[kPressedParts] = {0, 0, 0, 0, 0, 0, 0};
};

// An item with a hit rectangle of its own: the base of the screens' rows.
class uiListEntry : public uiListItem {
 public:
  uiListEntry() = default;
  ~uiListEntry() override;
  // 0 (the body) when the point lies in the hit rectangle, or in the
  // entry's rectangle when it has no hit rectangle; -1 otherwise.
  virtual int HitTest(int32_t x, int32_t y);                                                 // 5

  // What the rows keep here.
  fwRect& EntryRect() { return m_entryRect; }
  uintptr_t UserWord() const { return m_userWord; }
  void SetUserWord(uintptr_t value) { m_userWord = value; }

 protected:
  fwRect m_entryRect;
  uintptr_t m_userWord = 0;  // may carry a pointer
  uintptr_t m_entryWord = 0;
  int16_t m_entryShort = 0;
  uint8_t m_entryByte = 0;
  uint32_t m_entryWord2 = 1;
  uint8_t m_entryFlags[4] = {0, 0, 1, 0};
};

// The suggestion popup of a text field (uiHeaderBar): while the user types it
// lists the earlier entries of the recent-input store that contain the typed
// text, newest first, and for the address field a last row that searches the
// web for it. Choosing a row dispatches EV_URL_INPUT_DONE {row text} on the
// popup, whose owning field listens; a row asking to be removed
// (EV_ROW_EVENT_30) leaves the store at once and the file with the next save.
// The list hangs under its anchor (or above it, growing upwards, with style
// bit 0x1). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiPanel.h"

class uiAutoFillData;
class uiListItem;
class uiListView;
class uiPartListView;

// List style bits.
constexpr uint32_t UIURL_ABOVE = 0x1;       // opens above the anchor, newest match next to it
constexpr uint32_t UIURL_ROW_OPTION = 0x2;  // passed to every row
constexpr uint32_t UIURL_ROW_OPTION2 = 0x4;  // passed to every row
constexpr uint32_t UIURL_SEARCH_ROW = 0x8;  // a last row searching the web

class uiUrlInputPopup : public uiPanel {
 public:
  static constexpr uint32_t kBackground = 0x836941;
  static constexpr uint32_t kRowLayout = 37;
  static constexpr uint32_t kMaxRowsMetric = 63;
  static constexpr uint32_t kSearchTextId = 678;
  static constexpr uint32_t kRowImages[3] = {279, 278, 280};
  static constexpr uint32_t kRowFlag = 8;

  uiUrlInputPopup() = default;
  ~uiUrlInputPopup() override;
  void Destroy() override;                                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnPaint(const fwRect* update) override;                                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // Builds the popup as a child of the owning field at the anchor (screen
  // positions), its store holder and its list. 1, or 0 on failure.
  int Create(uiWindow* owner, const fwRect* anchor, const char* listName, uint32_t style);
  // Fills the list for a text and shows the popup when it has rows (hidden
  // otherwise). The caller empties the list first (Hide). 1.
  int UpdateSuggestions(const char* text);
  // Empties the list and hides the popup.
  void Hide();
  // Adds a text to the store list (the "History" list is written at once).
  // 1 when added, 0 for a null text or a failed add.
  int RememberUrl(const char* text);
  void LayoutList();
  void SetAnchorRect(const fwRect* rect);
  // The rectangle for the rows the list holds (the anchor without rows).
  void ComputeRect(fwRect* out);
  void GetListRect(fwRect* out);

  // Set by the owning field.
  void SetListName(const char* name) { m_listName = name ? name : ""; }
  void SetStyle(uint32_t style) { m_listStyle = style; }
  void SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_insets = fwRect(left, top, right, bottom);
  }
  void SetColours(uint32_t separator, uint32_t text, uint32_t selectedText);
  // Stores the font height and sets it on the list.
  void SetFontHeight(int32_t height);

  uiListView* List() const;
  uiAutoFillData* AutoFill() const { return m_autoFill; }
  const char* ListName() const { return m_listName.GetString(); }
  uint32_t ListStyle() const { return m_listStyle; }
  int32_t MaxRows() const { return m_maxRows; }
  int32_t RowHeight() const { return m_rowHeight; }
  int32_t FontHeight() const { return m_fontHeight; }
  const fwRect& Anchor() const { return m_anchor; }
  // The search row's text for a typed text: text 678 and the text in
  // double quotation marks.
  static fwString SearchRowText(const char* typed);

 private:
  int CreateList();
  uiListItem* MakeRow(const char* text, int32_t index);
  void PlaceAfterChange(int repaint);
  void DeleteCurrentEntry();

  uiAutoFillData* m_autoFill = nullptr;  // owned
  uiPartListView* m_list = nullptr;      // owned
  fwRect m_anchor;
  int32_t m_maxRows = 0;
  fwString m_listName;
  fwRect m_insets;  // left, top, right, bottom margins around the list
  uint32_t m_listStyle = 0;
  int32_t m_rowHeight = 20;
  int32_t m_fontHeight = 18;
  uint32_t m_separatorColour = 0x322a26;
  uint32_t m_textColour = 0x191919;
  uint32_t m_selectedTextColour = 0xffffff;
  fwRect m_client;
};

// A row of the history screen: either a day heading (built without an
// address) with an expand/collapse button, or a page entry with its favicon
// (or a page thumbnail the owner attaches), its title, its address on a
// second line and an action button shown only in touch use (while the main
// frame's key-mode flag is clear). The row reports which part lies under a
// point (HitTest): 0 the body, 2 an entry's button, 4 a heading's button;
// -1 outside. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListRow.h"

class IBase;

// The parts of a history row (HitTest).
constexpr int32_t UIHR_PART_NONE = -1;
constexpr int32_t UIHR_PART_BODY = 0;
constexpr int32_t UIHR_PART_ENTRY_BUTTON = 2;
constexpr int32_t UIHR_PART_HEADING_BUTTON = 4;

// The row kind word the history rows carry (uiListItem::RowWord).
constexpr uint32_t UIHR_ROW_KIND = 2;

class uiHistoryRow : public uiListRow {
 public:
  // A heading when the address is null (the owners pass -1 as its user
  // data), else an entry, which asks the favicon cache for the address's
  // icon.
  uiHistoryRow(const char* title, const char* address, uintptr_t userData);
  // Releases the thumbnail and the favicon.
  ~uiHistoryRow() override;                                                       // 0
  int HitTest(int32_t x, int32_t y) override;                                     // 5
  void DrawText(uiPainter* painter) override;                                     // 6
  // The row's background (drawn by the row's drawing as its decoration).
  void DrawBackground(uiPainter* painter) override;                               // 7
  void DrawDecoration(uiPainter* painter) override;                               // 8
  void DrawIcon(uiPainter* painter) override;                                     // 10
  // Lays out the parts at the row's rectangle before each drawing.
  void PrepareDraw(uiPainter* painter) override;                                  // 12

  // The part rectangles at the row's rectangle (layout rectangles 140-148).
  void Layout();

  bool IsHeading() const { return m_heading != 0; }
  const char* Address() const { return m_address.GetString(); }
  // Takes one reference of a page-storage image (null: none), given back
  // with ui_PageStorage_ReleaseObject when replaced or with the row.
  void SetThumbnail(IBase* thumbnail);
  IBase* Thumbnail() const { return m_thumbnail; }
  IBase* Favicon() const { return m_favicon; }
  bool Expanded() const { return m_expanded != 0; }
  void SetExpanded(int expanded) { m_expanded = expanded ? 1 : 0; }
  bool HasButton() const { return m_hasButton != 0; }
  void SetHasButton(int hasButton) { m_hasButton = hasButton ? 1 : 0; }
  bool UnderlinesAddress() const { return m_underline != 0; }
  void SetUnderlineAddress(int on) { m_underline = on ? 1 : 0; }
  uint32_t AddressColour() const { return m_addressColour; }
  uint32_t SelectedAddressColour() const { return m_selectedAddressColour; }
  void SetBackgroundImages(uint32_t left, uint32_t middle, uint32_t right) {
    m_backgroundImages[0] = left;
    m_backgroundImages[1] = middle;
    m_backgroundImages[2] = right;
  }
  const fwRect& AddressRect() const { return m_addressRect; }
  const fwRect& ButtonRect() const { return m_buttonRect; }
  // The button image the last drawing showed (0 none).
  uint32_t DrawnButton() const { return m_drawnButton; }
  // The address as the last drawing showed it (after shortening).
  const char* DrawnAddress() const { return m_drawnAddress.GetString(); }

 private:
  // Whether the row is drawn selected (a heading only while the key-mode
  // flag is set).
  bool ShowsSelected() const;

  fwString m_address;
  fwRect m_addressRect;
  uint32_t m_backgroundImages[3] = {246, 247, 254};
  IBase* m_thumbnail = nullptr;  // one page-storage reference
  IBase* m_favicon = nullptr;    // one use of the favicon cache
  uint32_t m_selectedAddressColour = 0xffffff;
  uint32_t m_addressColour = 0x787878;
  uint8_t m_underline = 0;
  uint8_t m_hasButton = 1;
  fwRect m_buttonRect;
  uint8_t m_heading = 0;
  uint8_t m_expanded = 1;
  uint32_t m_drawnButton = 0;
  fwString m_drawnAddress;
};

// Two small popups of the main frame: the browser's main menu (uiMenuPopup),
// a framed list of up to fourteen rows that open screens or run commands,
// rows that make no sense for the current page shown but not selectable;
// and the bar that asks whether a login just sent is to be saved
// (uiSaveLoginPopup, also known as uiMenuButtonPopup). The menu posts its
// commands to the main frame as EV_COMMAND {command id}; the bar answers
// with EV_MENU_POPUP_CLOSED {EV_MENU_POPUP_ANSWER, 18 or 19}. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiMenu.h"

class uiButton;
class uiListItem;
class uiMenuRow;
class uiPainter;

// The page the menu marks as a saved scrap.
constexpr const char* UI_SCRAP_PAGE_MARK = "file:///scrap/scrapimg";

class uiMenuPopup : public uiMenu {
 public:
  // Layout rows: the menu window and the list inside it.
  static constexpr uint32_t kLayoutMenu = 55;
  static constexpr uint32_t kLayoutList = 56;
  // Flags the main frame creates the menu with.
  static constexpr uint32_t kCreateFlags = 0x60;
  static constexpr uint32_t kInnerFill = 0xf4ede2;
  static constexpr uint32_t kRowTextColour = 0x50320f;

  uiMenuPopup();
  ~uiMenuPopup() override;
  void OnLayoutChanged(uint32_t value) override;                                        // 9
  fwResult OnPaint(const fwRect* update) override;                                        // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Frame (style 257 with flag 0x40, else 1), list and rows, built with
  // image style 1. Always 1.
  int Create(uiWindow* parent, const fwRect* rect, uintptr_t unused, uint32_t flags) override;  // 41
  // Numbers (the first ten rows: 1-9, then 0) and appends a menu row.
  void AddItem(uiListItem* item) override;                                               // 44
  int CreateList() override;                                                             // 47

  int Create(uiWindow* parent, const fwRect* rect, uint32_t flags) { return Create(parent, rect, 0, flags); }
  void AddRow(uiMenuRow* row);
  // Fills the list by the screen's orientation and the active page.
  void BuildRows();

  const fwSize& FrameImageSize(int i) const { return m_frameImageSizes[i & 7]; }
  const fwRect& ListRect() const { return m_listRect; }

 private:
  // Posts EV_COMMAND {command, 0} to the main frame.
  static void PostCommand(uint32_t command);

  fwSize m_frameImageSizes[8];
  fwRect m_listRect;
};

class uiSaveLoginPopup : public uiFrame {
 public:
  static constexpr uint32_t kLayoutBar = 307;
  static constexpr uint32_t kLayoutText = 308;
  static constexpr uint32_t kLayoutOk = 309;
  static constexpr uint32_t kLayoutClose = 310;
  static constexpr uint32_t kQuestionTextId = 605;
  static constexpr uint32_t kTextColour = 0xf0e1c8;
  static constexpr int32_t kFontHeight = 28;
  static constexpr int32_t kNarrowFontHeight = 24;

  uiSaveLoginPopup() = default;
  ~uiSaveLoginPopup() override;
  void Destroy() override;                                                               // 1
  void OnLayoutChanged(uint32_t value) override;                                        // 9
  fwResult OnPaint(const fwRect* update) override;                                        // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // Image sizes and the rectangles of the text and the two buttons.
  void LoadLayout();
  // The OK and the close button (after the frame was created).
  void CreateButtons();

  uiButton* OkButton() const { return m_okButton; }
  uiButton* CloseButton() const { return m_closeButton; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& OkRect() const { return m_okRect; }
  const fwRect& CloseRect() const { return m_closeRect; }
  // The font height the question was last drawn with (0 before a paint).
  int32_t DrawnTextHeight() const { return m_drawnTextHeight; }

 private:
  fwSize m_capSizes[3];
  fwRect m_textRect;
  fwRect m_okRect;
  fwRect m_closeRect;
  uiButton* m_okButton = nullptr;     // owned
  uiButton* m_closeButton = nullptr;  // owned
  int32_t m_drawnTextHeight = 0;
  int32_t m_fontHeight = 0;  // unscaled height of the window's font, 0 before the first paint
};

// The main frame's name for the save-login bar.
using uiMenuButtonPopup = uiSaveLoginPopup;

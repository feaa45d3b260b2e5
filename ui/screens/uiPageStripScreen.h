// What the recent-pages strip and the scrapbook share: an overlay frame
// over the browser view with a horizontal strip of page cards (a picture
// with a frame and the title in at most two lines under it), a close button
// and two scroll arrows. A tap on a card's picture, or a card dragged
// upwards above the strip's line, opens the card; a sideways drag scrolls
// the strip; in key use Left and Right move the selection, Up and Down move
// the focus to the close button and back, OK opens and Delete closes. The
// derived screen loads the cards, names its layout rectangles and opens a
// card (uiRecentPagesScreen, uiScrapbookScreen).
//
// Owned by the screen factory. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiPageCard.h"

// A card of the strip. Its parts: the frame rectangle (part 0), the picture
// rectangle (1, the frame shrunk by 4) and the title rectangle (3, 6 to 54
// pixels below the frame).
class uiStripCard : public uiPageCard {
 public:
  static constexpr int32_t kFontHeight = 24;
  static constexpr uint32_t kTextColour = 0xffffff;
  static constexpr uint32_t kSelectedBorder = 0xffc878;
  static constexpr uint32_t kBorder = 0xcecac4;

  // The picture (null: none) is taken over and released through page
  // storage.
  uiStripCard(const char* title, const char* url, IBase* picture, int32_t value);
  void Draw(uiPainter* painter) override;                 // 1: at full opacity
  void Layout(const fwRect& rect) override;               // 3
  int HitTest(int32_t x, int32_t y) override;             // 4: 0 on the picture

  // The picture, or the placeholder images 350 and 200, at opacity `alpha`
  // (255 opaque), and the 3-pixel border.
  void DrawPicture(uiPainter* painter, uint32_t alpha, bool selected);
  const fwRect& FrameRect() const { return m_rects[0]; }
  const fwRect& PictureRect() const { return m_rects[1]; }
  // The history offset of a recent page; the list position of a scrap.
  int32_t Value() const { return m_value; }

 protected:
  // Draws the picture into the picture rectangle.
  virtual void DrawImage(uiPainter* painter, uint32_t alpha) = 0;

 private:
  int32_t m_value;
};

class uiPageStripScreen : public uiFrame {
 public:
  // Commands.
  static constexpr int32_t kCommandOpen = 1;
  static constexpr int32_t kCommandClose = 6;
  // The pressed button: none, the close button.
  static constexpr int32_t kNoButton = -1;
  static constexpr int32_t kCloseButton = 0;
  // Moves sampled before a press becomes a drag or a scroll.
  static constexpr int32_t kSamples = 3;
  static constexpr uint32_t kDragOpacity = 153;

  uiPageStripScreen();
  ~uiPageStripScreen() override;
  void Destroy() override;                                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnPaint(const fwRect* update) override;                                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  virtual fwResult OnStripKeyDown(uint32_t key);
  virtual fwResult OnStripChar(uint32_t key);
  virtual fwResult OnStripPointerDown(int32_t x, int32_t y);
  virtual fwResult OnStripPointerMove(int32_t x, int32_t y);
  virtual fwResult OnStripPointerUp(int32_t x, int32_t y);
  virtual fwResult OnStripTap(int32_t x, int32_t y);
  virtual fwResult OnCommand(int32_t command);

  // The frame over `rect` without title area (style 33), listening to its
  // client panel; then the cards are loaded (the loader's answer when it
  // fails), laid out and the content sized. 1 when ready.
  int CreateStrip(uiWindow* parent, const fwRect* rect, uint32_t style);
  // Fills the cards: 1, FW_FAIL when there is nothing to show, 0
  // without an active view.
  virtual int LoadEntries() = 0;
  // The card rectangles, the buttons, the press area and the scroll that
  // shows the selected card.
  void LayoutEntries();
  // Widens the client panel's content when the cards do not fit.
  void UpdateContentSize();

  int32_t EntryCount() const { return int32_t(m_entries.GetCount()); }
  uiStripCard* EntryAt(int32_t index) const;
  const fwRect& EntryRect(int32_t index) const { return m_rects[index < 0 ? 0 : index % kMaxSlots]; }
  int32_t Selected() const { return m_selected; }
  int32_t PressedButton() const { return m_pressedButton; }
  uiStripCard* Dragged() const { return m_dragged; }
  const fwRect& CloseRect() const { return m_closeRect; }
  const fwRect& PressArea() const { return m_pressArea; }
  int32_t PerScreen() const { return m_perScreen; }
  int32_t ScrollX() const;

 protected:
  static constexpr int32_t kMaxSlots = 10;
  // The layout ids: close button, left and right arrows, the first card;
  // the line a dragged card must rise above; the whole strip.
  virtual uint32_t FirstLayoutId() const = 0;
  virtual uint32_t DropLineLayout() const = 0;
  virtual uint32_t StripLayout() const = 0;
  virtual int32_t EntryGap() const = 0;
  virtual int32_t MaxEntries() const = 0;
  // The close button's press area.
  virtual fwRect ClosePressArea() const = 0;
  // Opens a card in the active view.
  virtual void OpenEntry(uiStripCard* entry) = 0;

  // Appends a card (deleted with the screen); false when it was not kept.
  bool AddEntry(uiStripCard* entry);
  void FreeEntries();
  void SetSelected(int32_t index) { m_selected = index; }
  static bool KeyMode();
  // Back to browser-view mode and gone.
  void Close();
  void OpenSelected();

 private:
  int32_t EntryAtPoint(int32_t x, int32_t y) const;
  void ResetPress();
  void ScrollSelectedIntoView();
  void ScrollBy(int32_t dx);

  fwTypedList<uiStripCard> m_entries;
  fwRect m_rects[kMaxSlots];
  fwRect m_closeRect, m_leftRect, m_rightRect, m_pressArea, m_client;
  int32_t m_gap = 0;
  int32_t m_perScreen = 1;
  int32_t m_pressedButton = kNoButton;
  uint8_t m_entryPressed = 0;
  int32_t m_selected = -1;
  int32_t m_savedSelection = -1;
  uiStripCard* m_dragged = nullptr;
  int32_t m_downX = 0, m_downY = 0;
  int32_t m_lastX = 0;
  int32_t m_dragX = 0, m_dragY = 0;
  int32_t m_sampleX[kSamples] = {}, m_sampleY[kSamples] = {};
  int32_t m_sampleCount = 0;
};

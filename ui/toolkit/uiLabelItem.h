// The row of the URL suggestion list: one line of text with a page icon (the
// page's favicon, the search icon for a "search in web" row, else a default
// icon), an optional button at the right end (part 2 of its hit test, shown
// only while the main frame's screen mode is 0), a highlighted run of bytes
// of the text and a three-part background while selected. A text wider than
// its room is shortened with ".."; with a scroll timer attached
// (StartScroll) a selected row scrolls two copies of it, 16 pixels apart, 12
// pixels to the left per tick. Put into a uiPartListView. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiListItem.h"

class IBase;
class uiPainter;

// The parts of a label row (HitTest).
constexpr int UILABEL_PART_BODY = 0;
constexpr int UILABEL_PART_BUTTON = 2;

// Answered by a scroll step of a row that is not selected: the timer's owner
// stops the timer on it.
constexpr fwResult UILABEL_STOP_SCROLL = UI_NOT_HANDLED;

class uiLabelItem : public uiListEntry {
 public:
  // The text (line feeds become blanks), whether the row shows an icon,
  // whether a row with icon draws its separator line above, and whether it
  // shows the button. A row with icon takes the favicon of its text (a URL).
  uiLabelItem(const char* text, int hasIcon, int separatorAbove, int hasButton);
  // Gives back the favicon, stops and releases the scroll timer, clears the
  // pressed bytes.
  ~uiLabelItem() override;                                                          // 0
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;                                                  // 1
  // 2 on the button (screen mode 0 only), 0 in the last drawn rectangle,
  // else -1.
  int HitTest(int32_t x, int32_t y) override;                                       // 5
  virtual void DrawText(uiPainter* painter);                                        // 6
  virtual void DrawBackground(uiPainter* painter);                                  // 7
  // One tick of the scroll timer: UILABEL_STOP_SCROLL for a row that is not
  // selected, else moves the copies (once scrolling) and redraws the list.
  virtual fwResult ScrollStep();                                                    // 8

  // Draws the button (image 343, 344 while part 2 is pressed) and narrows
  // the text rectangle to its left.
  void DrawButton(uiPainter* painter);
  // Draws one copy of the text in its rectangle with the highlight run.
  void DrawTextRun(uiPainter* painter, const char* text, const fwRect& rect);
  // Gives back the favicon and takes the one of the text (none for a
  // "search in web" row).
  void LoadFavicon();
  // Starts a repeating scroll timer of the interval (the row owns it); 1, or
  // 0 when no timer can be made.
  int StartScroll(uint32_t intervalMs);
  void StopScroll();

  // The left cap, middle tile and right cap of the selected background (0:
  // none).
  void SetBackgroundImages(uint32_t left, uint32_t middle, uint32_t right) {
    m_background[0] = left;
    m_background[1] = middle;
    m_background[2] = right;
  }
  uint32_t BackgroundImage(int index) const { return index >= 0 && index < 3 ? m_background[index] : 0; }
  // Bytes [start, start + length) of the text drawn in the highlight colour.
  void SetHighlight(int32_t start, int32_t length) {
    m_highlightStart = start;
    m_highlightLength = length;
  }
  int32_t HighlightStart() const { return m_highlightStart; }
  int32_t HighlightLength() const { return m_highlightLength; }
  // Whether the run lies inside the text.
  bool HasValidHighlight() const;
  uint32_t HighlightColour() const { return m_highlightColour; }
  void SetHighlightColour(uint32_t colour) { m_highlightColour = colour; }
  uint8_t SeparatorAbove() const { return m_separatorAbove; }
  void SetSeparatorAbove(uint8_t value) { m_separatorAbove = value; }
  bool HasIcon() const { return m_hasIcon != 0; }
  bool HasButton() const { return m_hasButton != 0; }
  bool IsScrolling() const { return m_scrolling != 0; }
  bool HasScrollTimer() const { return m_scrollTimer.IsRunning(); }
  IBase* Favicon() const { return m_favicon; }
  int32_t ClipPercent() const { return m_clipPercent; }

  const fwRect& ItemRect() const { return m_itemRect; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& ScrollRect(int index) const { return m_scroll[index & 1]; }
  const fwRect& IconRect() const { return m_iconRect; }
  const fwRect& ButtonRect() const { return m_buttonRect; }
  // The icon image DrawBackground drew last: 129, 258, or 0 for the favicon
  // (and before any drawing).
  uint32_t DrawnIconImage() const { return m_drawnIcon; }
  // Whether the text begins with the "search in web" text.
  bool IsSearchRow() const;

 private:
  static fwResult OnScrollTimer(void* item);

  fwRect m_itemRect;  // the last rectangle given to Draw
  fwRect m_textRect;
  fwRect m_scroll[2];
  fwRect m_iconRect;
  uint32_t m_background[3] = {0, 0, 0};
  int32_t m_highlightLength = 0;
  int32_t m_highlightStart = -1;
  uint8_t m_scrolling = 0;
  mwTimerHandle m_scrollTimer;
  int32_t m_clipPercent = 100;
  IBase* m_favicon = nullptr;  // one use of the favicon cache's image
  uint32_t m_highlightColour = 0x50320f;
  uint8_t m_separatorAbove = 0;
  uint8_t m_hasIcon = 0;
  uint8_t m_hasButton = 0;
  fwRect m_buttonRect;
  uint32_t m_drawnIcon = 0;
};

// What the label row and the favorite row (uiFavoriteItem) draw alike.

// Whether the text begins with UI text `id` (false for a null text).
bool ui_TextStartsWithUiText(const char* text, uint32_t id);
// Whether bytes [start, start + length) form a run inside the text.
bool ui_IsValidHighlight(const char* text, int32_t start, int32_t length);
// The left cap (at its own width), the middle tile repeated from the cap's
// end while left of the right cap, and the right cap flush with the right
// edge, all at the rectangle's height; id 0 draws nothing.
void ui_DrawCappedBackground(uiPainter* painter, const fwRect& rect, const uint32_t images[3]);
// Image 358 stretched to the rectangle's width at its own height, on the
// top or the bottom edge.
void ui_DrawItemSeparator(uiPainter* painter, const fwRect& rect, bool top);
// The top of a text of that height centred in the rectangle (half the free
// height rounded up, never above the rectangle's top).
int32_t ui_CentredTextTop(const fwRect& rect, int32_t textHeight);
// Still copies: the first at the text rectangle's left edge, as wide as the
// text but no further than the rectangle's right edge; the second 16 pixels
// after the first copy's natural end.
void ui_PlaceScrollCopies(fwRect copies[2], const fwRect& textRect, int32_t textWidth);
// A copy that has left the text rectangle on the left goes 16 pixels after
// the other one (the first copy is tested first).
void ui_WrapScrollCopies(fwRect copies[2], const fwRect& textRect);
// One scroll tick of a row: nothing while the application stops or while
// the row has no visible list; UILABEL_STOP_SCROLL when it is not selected;
// else both copies 12 pixels to the left (once scrolling), the row marked as
// scrolling and its list redrawn.
fwResult ui_ScrollItemStep(uiListItem* item, fwRect copies[2], uint8_t* scrolling);
// Draws one copy of a text: all in the selected colour for a selected row;
// else the run [start, start + length) in the highlight colour between the
// rest in the text colour (without a valid run, all in the text colour).
void ui_DrawHighlightedRun(uiPainter* painter, const char* text, const fwRect& rect, bool selected,
                           int32_t start, int32_t length, uint32_t textColour, uint32_t highlightColour,
                           uint32_t selectedColour);
// A row's text in its text rectangle, clipped to it, left-aligned, its top
// centred by the text's height. A text that fits calls `stop` first (the row
// stops scrolling, so `*scrolling` becomes 0). A still row draws one copy
// where ui_PlaceScrollCopies puts it, shortened with two dots to that copy's
// width when `shortenStill`; a scrolling row wraps both copies and draws
// both. `drawRun` draws one copy of a text in a rectangle.
void ui_DrawRowText(uiPainter* painter, const char* text, const fwRect& textRect, fwRect copies[2],
                    const uint8_t* scrolling, bool shortenStill, const std::function<void()>& stop,
                    const std::function<void(const char*, const fwRect&)>& drawRun);
// The row's scroll timer: started (made on first use) to call back every
// interval; 1, or 0 when no timer can be made. Stopping releases it.

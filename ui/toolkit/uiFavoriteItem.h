// The row of the favorites popup: a favorite's title with its favicon (the
// default favorite icon when the cache has none). With style bit 0x10 the
// title is shortened with ".." to its room; a scroll timer attached with
// StartScroll lets a selected row scroll two copies of a long title. A plain
// list item (no hit test): not for a uiPartListView. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiListItem.h"

class IBase;
class uiPainter;

// Text style bit: shorten the title with an ellipsis.
constexpr uint32_t UIFAV_ELLIPSIZE = 0x10;

class uiFavoriteItem : public uiListItem {
 public:
  // The title (line feeds become blanks) and the page's URL (copied; may be
  // null); takes the URL's favicon when the cache has one.
  uiFavoriteItem(const char* title, const char* url);
  // Gives back the favicon, stops and releases the scroll timer, frees the
  // URL, clears the pressed bytes.
  ~uiFavoriteItem() override;                                                       // 0
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;                                                  // 1
  virtual void DrawText(uiPainter* painter);                                        // 5
  virtual void DrawBackground(uiPainter* painter);                                  // 6
  virtual fwResult ScrollStep();                                                    // 7

  void DrawTextRun(uiPainter* painter, const char* text, const fwRect& rect);
  int StartScroll(uint32_t intervalMs);
  void StopScroll();

  const char* Url() const { return m_url; }
  IBase* Favicon() const { return m_favicon; }
  uint32_t TextStyle() const { return m_textStyle; }
  void SetTextStyle(uint32_t style) { m_textStyle = style; }
  uint8_t NoSeparator() const { return m_noSeparator; }
  void SetNoSeparator(uint8_t value) { m_noSeparator = value; }
  void SetBackgroundImages(uint32_t left, uint32_t middle, uint32_t right) {
    m_background[0] = left;
    m_background[1] = middle;
    m_background[2] = right;
  }
  void SetHighlight(int32_t start, int32_t length) {
    m_highlightStart = start;
    m_highlightLength = length;
  }
  bool IsScrolling() const { return m_scrolling != 0; }
  bool HasScrollTimer() const { return m_scrollTimer.IsRunning(); }
  int32_t ClipPercent() const { return m_clipPercent; }
  const fwRect& ItemRect() const { return m_itemRect; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& ScrollRect(int index) const { return m_scroll[index & 1]; }
  const fwRect& IconRect() const { return m_iconRect; }
  // The title as the last paint drew it (shortened with style bit 0x10).
  const char* DrawnText() const { return m_drawn.GetString(); }
  // The icon image DrawBackground drew last: 110, or 0 for the favicon.
  uint32_t DrawnIconImage() const { return m_drawnIcon; }

 private:
  static fwResult OnScrollTimer(void* item);

  fwRect m_itemRect;
  fwRect m_textRect;
  fwRect m_scroll[2];
  fwRect m_iconRect;
  uint32_t m_background[3] = {0, 0, 0};
  int32_t m_highlightLength = 0;
  int32_t m_highlightStart = 0;
  uint8_t m_scrolling = 0;
  mwTimerHandle m_scrollTimer;
  int32_t m_clipPercent = 100;
  IBase* m_favicon = nullptr;  // one use of the favicon cache's image
  char* m_url = nullptr;       // owned, engine heap
  uint8_t m_noSeparator = 0;
  uint32_t m_textStyle = 1;
  fwString m_drawn;
  uint32_t m_drawnIcon = 0;
};

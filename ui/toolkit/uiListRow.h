// The rows that the screens' list views stack: uiListRow, the common row
// with a text, up to three icons, an ellipsis or a filter highlight for its
// text, and a marquee for a selected row whose text does not fit;
// uiCheckRow, a row with a check box or radio button; uiMenuRow, a main-menu
// row with an icon, a resource text and a number badge. Geometry comes from
// the layout table relative to the rectangle the list hands to Draw. UI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiListItem.h"

class uiPainter;

// Row flags (the item flag word).
constexpr uint32_t UIROW_TRAILING_ICON = 0x2;
constexpr uint32_t UIROW_DECORATION = 0x8;
constexpr uint32_t UIROW_DECORATION_ROOM = 0x10;
constexpr uint32_t UIROW_UNSHORTENED = 0x20;
constexpr uint32_t UIROW_PLAIN_UNSELECTED = 0x40;

class uiListRow : public uiListEntry {
 public:
  // The size of the filter field: 511 bytes of text and a zero byte.
  static constexpr size_t kFilterSize = 512;

  // A plain row: flags 0x39 and selectable, left margin 12, the text (line
  // feeds become blanks) and the screen's word.
  uiListRow(const char* text, uintptr_t userWord);
  ~uiListRow() override;                                                                 // 0
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;                                                       // 1
  void SetSelected(int flag) override;                                                   // 2
  virtual void DrawText(uiPainter* painter);                                             // 6
  virtual void DrawBackground(uiPainter* painter);                                       // 7
  virtual void DrawDecoration(uiPainter* painter);                                       // 8
  virtual void DrawFocusFrame(uiPainter* painter);                                       // 9
  virtual void DrawIcon(uiPainter* painter);                                             // 10
  // One step of the marquee of a selected row whose text does not fit.
  virtual fwResult OnMarqueeTick();                                                      // 11
  virtual void PrepareDraw(uiPainter* painter);                                          // 12

  void InitDefaults();
  void ApplyTextColour(uiPainter* painter);
  // Stops and releases the marquee timer and clears the running flag.
  void StopMarquee();
  // The filter text drawn highlighted (bounded copy: at most 511 bytes, cut
  // between characters); null or "" clears it.
  void SetFilter(const char* filter);
  const char* Filter() const { return m_filter; }
  void SetIcons(uint32_t icon, uint32_t selected, uint32_t disabled) {
    m_icon = icon;
    m_selectedIcon = selected;
    m_disabledIcon = disabled;
  }
  // The image DrawIcon draws (0 none).
  uint32_t CurrentIcon() const;
  void SetIconRect(const fwRect& rect) { m_iconRect = rect; }
  void SetTextRect(const fwRect& rect) { m_textRect = rect; }
  const fwRect& IconRect() const { return m_iconRect; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& ScrollRect(int i) const { return m_scroll[i & 1]; }
  bool MarqueeRunning() const { return m_marqueeRunning != 0; }
  // Whether the marquee timer is started: a selected row starts it when its
  // text was drawn cut, every SetSelected and a text that fits stop it.
  bool MarqueeTimerStarted() const { return m_marqueeTimer.IsRunning(); }
  // The marquee period in milliseconds.
  static constexpr uint32_t kMarqueePeriod = 300;
  uint32_t Pen() const { return m_pen; }
  int32_t CommandId() const { return int32_t(m_rowWord); }
  void SetCommandId(int32_t id) { m_rowWord = uint32_t(id); }
  uint32_t BackgroundColour() const { return m_background; }
  void SetBackgroundColour(uint32_t colour) { m_background = colour; }
  // The text as the last paint drew it (after shortening).
  const char* DrawnText() const { return m_drawn.GetString(); }

 protected:
  uiListRow();  // the defaults, no text
  // Puts the row's font (height before scaling, style) into the painter;
  // the painter's previous font comes back with RestoreFont.
  uiFont* UseFont(uiPainter* painter, int32_t height, int32_t style);
  void RestoreFont(uiPainter* painter);
  void DrawHighlightedText(uiPainter* painter, const fwRect& rect);
  void DrawShortened(uiPainter* painter, const fwRect& rect, int32_t room);
  // The row's text as one line in its text rectangle (ui_DrawRowRun) with
  // `colour` as the pen; the row's drawn text is what it showed.
  void DrawTextRun(uiPainter* painter, uint32_t colour);
  static fwResult OnMarqueeTimer(void* row);

  uint32_t m_icon = 0;
  uint32_t m_selectedIcon = 0;
  uint32_t m_disabledIcon = 0;
  fwRect m_iconRect;
  fwRect m_textRect;
  fwRect m_scroll[2];
  int32_t m_leftMargin = 0;
  char m_filter[kFilterSize] = {};
  uint8_t m_marqueeRunning = 0;
  mwTimerHandle m_marqueeTimer;
  int32_t m_clipWidth = 100;
  uint32_t m_background = 0xffffff;
  uint32_t m_pen = 0;
  uiFont m_rowFont;
  uiFont* m_savedFont = nullptr;
  fwString m_drawn;
};

class uiCheckRow : public uiListRow {
 public:
  // kind 0: single choice (radio images 243/244/245; a label row has none
  // and cannot be selected); any other kind: multiple choice (235/236/234).
  uiCheckRow(const char* text, int label, int32_t kind, int disabled, int ticked, int indented, int wide);
  ~uiCheckRow() override;
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;
  void DrawText(uiPainter* painter) override;
  void DrawDecoration(uiPainter* painter) override;
  void DrawIcon(uiPainter* painter) override;

  void SetTicked(int ticked) { m_ticked = ticked ? 1 : 0; }
  bool IsTicked() const { return m_ticked != 0; }
  uint32_t BoxImage() const { return m_boxImage; }
  uint32_t SelectedBoxImage() const { return m_selectedBoxImage; }
  uint32_t MarkImage() const { return m_markImage; }
  const fwRect& BoxRect() const { return m_boxRect; }

 private:
  uint8_t m_ticked = 0;
  uint8_t m_indented = 0;
  uint8_t m_wide = 0;
  uint32_t m_selectedBackground[3] = {362, 363, 364};
  uint32_t m_boxImage = 0;
  uint32_t m_selectedBoxImage = 0;
  uint32_t m_markImage = 0;
  fwRect m_boxRect;
};

class uiMenuRow : public uiListRow {
 public:
  uiMenuRow(int32_t commandId, uint32_t icon, uint32_t selectedIcon, uint32_t disabledIcon, uint32_t textId,
            int separator);
  ~uiMenuRow() override;
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;
  void DrawText(uiPainter* painter) override;
  void DrawDecoration(uiPainter* painter) override;
  // The number badge (583 + n, 573 + n when selected) while the main
  // frame's pointer-mode flag is set.
  virtual void DrawBadge(uiPainter* painter);                                            // 13

  void SetBadge(int32_t number) { m_rowIndex = number; }
  int32_t Badge() const { return m_rowIndex; }
  // The badge image the last paint drew (0 none).
  uint32_t DrawnBadge() const { return m_drawnBadge; }

 private:
  uint32_t m_drawnBadge = 0;
};

// A popup menu row of the favorites screens: a command, a resource text, an
// optional separator along its top and, in key mode, a shortcut number.
class uiIconTextRow : public uiListRow {
 public:
  uiIconTextRow(int32_t commandId, uint32_t textId, int separator);
  ~uiIconTextRow() override;
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;
  void DrawText(uiPainter* painter) override;
  void DrawBackground(uiPainter* painter) override;
  virtual void DrawShortcutNumber(uiPainter* painter);

  void SetShortcut(int32_t index) { m_rowIndex = index; }
  uint32_t DrawnShortcut() const { return m_drawnShortcut; }

 private:
  uint8_t m_separator = 0;
  uint32_t m_drawnShortcut = 0;
};

// The pointer-mode flag of the application's main frame (0 without one).
int ui_MainFramePointerMode();

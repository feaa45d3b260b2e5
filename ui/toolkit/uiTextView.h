// The toolkit's read-only text control (kind UIKIND_CONTROL). In wrapping
// mode it breaks a UTF-8 text into lines no wider than the window (at any
// character, or after blanks), keeps the byte offset at which each line
// starts, draws the lines one below the other and can grow its window or its
// scrollable content to the lines' height. In single-line mode it draws the
// text on one line and, while focused, can scroll a text wider than the view
// from right to left as a marquee (10 pixels every 300 ms) that re-enters
// from the right after a gap of 30 % of the view. The text is drawn with the
// window's font in the text colour (the window's colour word 0). UI thread
// only; the marquee timer calls back on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiControl.h"


// Style bits of uiTextView::style (set by the creating screen before SetText).
constexpr uint32_t UITV_WRAP = 0x1;               // break the text into lines
constexpr uint32_t UITV_MARQUEE = 0x10;           // single line: scroll while focused
constexpr uint32_t UITV_GROW_WINDOW = 0x200;      // the window grows to the lines' height
constexpr uint32_t UITV_GROW_CONTENT = 0x400;     // the content height follows the lines
constexpr uint32_t UITV_BREAK_AT_BLANKS = 0x1000;  // lines break after the last blank

class uiTextView : public uiControl {
 public:
  // Marquee step and period, and the gap before the text re-enters (percent
  // of the client width).
  static constexpr int32_t kMarqueeStep = 10;
  static constexpr uint32_t kMarqueePeriod = 300;
  static constexpr int32_t kMarqueeGapPercent = 30;

  uiTextView();
  // Frees the text and the line starts and stops the marquee.
  ~uiTextView() override;                                  // 0
  // Frees the text and stops the marquee, then goes as a control does.
  void Destroy() override;                                 // 1
  // With style UITV_MARQUEE, focus 1 starts the marquee and any other value
  // stops it; then the control's SetFocus.
  fwResult SetFocus(int focus, int redraw) override;       // 3
  // Background, then the lines (wrapping) or the single line with the
  // marquee copy; UI_HANDLED_SUCCESS.
  fwResult OnPaint(const fwRect* update) override;          // 13
  // The window's size event: SetWrapLimits (width, height).
  fwResult OnSize(int32_t width, int32_t height) override;  // 16

  // Replaces the text by a heap copy (null: no text); with UITV_WRAP lays
  // the lines out again. No repaint.
  void SetText(const char* text);
  // The text ("" when none).
  const char* Text() const { return m_text ? m_text : ""; }
  // Stores the wrap width and the height limit; UI_DONE.
  fwResult SetWrapLimits(uint32_t width, uint32_t height);
  // Line starts again from the text, then the window or the content grows
  // when the lines are taller than the height limit (UITV_GROW_WINDOW, else
  // UITV_GROW_CONTENT). 1.
  int Relayout();
  // Breaks the text into lines against the wrap width (line starts and line
  // count; the caller has reset them).
  void ComputeLines();
  // Takes `count` whole UTF-8 characters from the text (never past its end
  // or its first zero byte), measures them with the window's font into
  // *width and answers the bytes taken.
  uint32_t MeasureChars(const char* text, uint32_t count, int32_t* width);

  // The marquee: starts only with UITV_MARQUEE and a text wider than the
  // wrap width (restarting a running one); a step moves the text 10 pixels
  // to the left, or brings the trailing copy into the leading place, and
  // redraws; stopping puts the text back at offset 0.
  void StartMarquee();
  void MarqueeStep();
  void StopMarquee();
  static fwResult OnMarqueeTimer(void* view);

  uint32_t LineCount() const { return m_lineCount; }
  // The byte offset at which line `index` starts (0 past the last line).
  uint32_t LineStart(uint32_t index) const;
  uint32_t WrapWidth() const { return m_wrapWidth; }
  uint32_t HeightLimit() const { return m_heightLimit; }
  int32_t MarqueeOffset() const { return m_marqueeOffset; }
  bool MarqueeRunning() const { return m_timer.IsRunning(); }
  uint32_t TextColour() const { return m_color0; }
  void SetTextColour(uint32_t colour) { m_color0 = colour; }
  // The text alignment of the control's drawing (horizontal UIALIGN_LEFT,
  // CENTER or RIGHT; vertical TOP, MIDDLE or BOTTOM).
  void SetTextAlignment(int32_t horizontal, int32_t vertical) {
    m_textHorizontal = horizontal;
    m_textVertical = vertical;
  }

  uint32_t style = 0;

 private:
  // The width of the bytes [from, to) of the text in the window's font.
  int32_t MeasureRange(uint32_t from, uint32_t to);
  int32_t TextWidth();
  void FreeText();

  char* m_text = nullptr;                 // engine heap
  fwPtrArray m_lineStarts{5};             // byte offsets of the line starts
  uint32_t m_lineCount = 1;
  uint32_t m_wrapWidth = 0;
  uint32_t m_heightLimit = 0;
  mwTimerHandle m_timer;
  int32_t m_marqueeOffset = 0;
};

// The toolkit's text input control: the URL field of the header, the search
// and form fields of the screens and the text boxes of dialogs. The text is a
// list of character cells, each holding one character (a code point: one
// UTF-16 unit, or a surrogate pair) and its rectangle in the text layout, so
// that hit testing, caret placement, selection and drawing work cell by cell;
// one end cell (a space) follows the text. Single-line edits centre the text
// vertically and scroll sideways in jumps of a third of the width; multi-line
// edits wrap at the width and after newlines and may grow line by line.
// Every change of the text is dispatched at once to the edit itself as
// UIEV_TEXT_CHANGED (parameter 1 = the edit). UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiControl.h"

class uiAutoCompletePopup;
class uiEditFormat;
class uiPainter;

// Edit flags.
constexpr uint32_t UIEDIT_SINGLELINE = 0x1;
constexpr uint32_t UIEDIT_MULTILINE = 0x2;
constexpr uint32_t UIEDIT_AUTOHEIGHT = 0x10;
constexpr uint32_t UIEDIT_GROWSCROLL = 0x20;
constexpr uint32_t UIEDIT_PASSWORD = 0x100;
constexpr uint32_t UIEDIT_SUGGESTIONS = 0x1000;

constexpr int32_t UIEDIT_MAX_LENGTH = 2048;
// Colours of the caret and of selected cells.
constexpr uint32_t UIEDIT_CARET_COLOUR = 0x50320f;
constexpr uint32_t UIEDIT_SELECTED_TEXT = 0xf0e1c8;

struct uiEditCell {
  char16_t units[4] = {0, 0, 0, 0};  // unused units are 0
  fwRect rect;                       // layout position, before scrolling
  int32_t Units() const {
    int32_t n = 0;
    while (n < 4 && units[n]) ++n;
    return n;
  }
  bool IsNewline() const { return units[0] == u'\n' && units[1] == 0; }
};

class uiEdit : public uiControl {
 public:
  uiEdit();
  ~uiEdit() override;                                    // 0

  void Destroy() override;                               // 1
  fwResult OnPaint(const fwRect* update) override;        // 13
  fwResult OnSize(int32_t width, int32_t height) override;  // 16
  fwResult OnKeyDown(uint32_t key) override;            // 17
  fwResult OnPointerDown(int32_t x, int32_t y) override;  // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;  // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;   // 22
  fwResult OnDrag(int32_t dx, int32_t dy) override;      // 23
  fwResult OnTap(int32_t x, int32_t y) override;         // 25
  fwResult OnDoubleTap(int32_t x, int32_t y) override;   // 26
  // While editing, KC_DELETE empties the whole text.
  fwResult OnReserved27(uint32_t key) override;         // 27
  // Fills the rectangle, moved by the scroll position, with the background.
  virtual fwResult DrawContent(uiPainter* painter, const fwRect* rect);  // 40

  // Creates the window (style UIWS_SCROLLBAR) and lays the text out; the
  // text (UTF-8, may be null) is set when no pending text waits. 1, or 0.
  int Create(uiWindow* parent, const fwRect* rect, const char* text);
  // Replaces the text (UTF-8); before Create it waits as the pending text.
  void SetText(const char* text);
  // The text as UTF-8 into a buffer of `capacity` bytes, always ended with
  // a zero byte and cut at a character boundary when it does not fit. 1, or
  // 0 for a null buffer, no room, or an edit that was never laid out.
  int GetText(char* buffer, size_t capacity);
  // The bytes GetText needs for the whole text (the zero byte included).
  size_t TextBytes() const;
  void SetActive(int on);
  void SetSelection(int32_t start, int32_t end);
  void ScrollToCaret(int32_t offset);
  int32_t GetCaretOffset() const;
  int DeleteSelection();
  int DeleteCharAt(int32_t index);
  int AppendChar(const char16_t* text);
  void LayoutText(int32_t from);
  void SetInputMode(uint32_t mode);
  int InsertChar(const char16_t* text, int32_t index);
  int ReplaceCharAt(const char16_t* text, int32_t index);
  int Backspace();
  int MoveCaret(uint32_t key);
  int32_t HitTest(int32_t x, int32_t y);
  fwResult ClearCells();
  int Clear();
  // Attaches an input format (owned from now on; the previous one is freed).
  void SetFormat(uiEditFormat* format);

  void SetFlags(uint32_t flags);
  uint32_t Flags() const { return m_flags; }
  void SetHintText(const char* text) { m_hint = text ? text : ""; }
  // The hint's colour (by default the text's).
  void SetHintColour(uint32_t colour) {
    m_hintColour = colour;
    m_hintColoured = 1;
  }
  void SetMaxLength(int32_t length);
  int32_t MaxLength() const { return m_maxLength; }
  void SetTextColour(uint32_t colour) { m_textColour = colour; }
  // The window's first spare colour word: unselected password stars.
  void SetStarColour(uint32_t colour) { m_color0 = colour; }
  void SetReplaceMode(uint32_t mode) { m_replaceMode = mode; }
  uint32_t ReplaceMode() const { return m_replaceMode; }
  void SetAllowedModes(uint32_t modes) { m_allowedModes = modes; }
  uint32_t AllowedModes() const { return m_allowedModes; }
  uint32_t InputMode() const { return m_inputMode; }
  const std::vector<uint32_t>& InputModes() const { return m_inputModes; }
  void SetListActive(int on) { m_listActive = on ? 1 : 0; }
  // Attaches the URL suggestion popup (once); SetFlags with
  // UIEDIT_SUGGESTIONS calls it for a created edit.
  void OpenAutoComplete();
  uiAutoCompletePopup* SuggestionPopup() const { return m_suggestions; }

  bool IsEditing() const { return m_editing != 0; }
  bool IsCaretVisible() const { return m_caretVisible != 0; }
  int32_t Caret() const { return m_caret; }
  int32_t CaretX() const { return m_caretX; }
  int32_t CaretY() const { return m_caretY; }
  int32_t SelectionStart() const { return m_selStart; }
  int32_t SelectionEnd() const { return m_selEnd; }
  int32_t CellCount() const { return int32_t(m_cells.size()); }
  int32_t CharacterCount() const { return m_cells.empty() ? 0 : int32_t(m_cells.size()) - 1; }
  int32_t Capacity() const { return m_capacity; }
  int32_t TextLength() const { return m_textLength; }
  int32_t TextWidth() const { return m_textWidth; }
  int32_t LineCount() const { return m_lineCount; }
  int32_t ContentHeight() const { return m_contentHeight; }
  int32_t OffsetX() const { return m_offsetX; }
  int32_t OffsetY() const { return m_offsetY; }
  int32_t UsableWidth() const { return m_usableW; }
  int32_t UsableHeight() const { return m_usableH; }
  fwSize ReferenceSize() const { return fwSize(m_refW, m_refH); }
  const uiEditCell* CellAt(int32_t index) const {
    return index >= 0 && index < int32_t(m_cells.size()) ? &m_cells[size_t(index)] : nullptr;
  }
  const fwRect& TextArea() const { return m_textArea; }
  uint8_t Grown() const { return m_grown; }
  // Keeps the text clear of the field's last `pixels` on the right, where
  // a skin draws its end piece over the field: the text is cut and
  // scrolled there instead of at the field's edge.
  void SetRightInset(int32_t pixels);

  // The margins between the text area and the text, kMargin* unless set.
  static constexpr int32_t kMarginLeft = 3, kMarginTop = 1, kMarginRight = 2, kMarginBottom = 1;
  const fwRect& Margins() const { return m_margins; }
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

 protected:
  // Offered a key in the current input mode; 1 when the mode converted or
  // swallowed it, 0 when the key code is to be inserted as it is.
  int InsertKey(uint32_t key);
  void KeepCaretVisible();
  void AdjustHeight();
  void GrowScroll();
  void ShrinkScroll();
  // The rectangle the text is drawn in: the text area less the margins and
  // the right inset.
  fwRect TextClip() const;
  // The text's characters, or with `mask` that text once per character
  // (in cells of the reference size, in the masked colour).
  void DrawCells(uiPainter& painter, const char* mask);
  void DrawCell(uiPainter& painter, fwRect box, const char* text, int32_t index, uint32_t colour);

 private:
  friend class uiEditFormat;
  void InitLayout();
  // Measures a cell (as "*" in password mode) and places it after `prev`.
  void PutCell(uiEditCell* cell, const uiEditCell* prev);
  void Measure(const uiEditCell& cell, int32_t* w, int32_t* h);
  bool Reserve();  // room for one more cell; false when full
  void UpdateContentHeight();
  void Notify();
  void StartCaretTimer();
  void StopTimers();
  static fwResult OnCaretTick(void* context);
  static fwResult OnDragTick(void* context);
  int32_t CellOfOffset(int32_t offset) const;
  bool FlagsExactlyOne() const { return m_flags == UIEDIT_SINGLELINE; }
  bool SingleLine() const { return (m_flags & UIEDIT_SINGLELINE) != 0; }
  bool MultiLine() const { return (m_flags & UIEDIT_MULTILINE) != 0 && !SingleLine(); }
  int32_t LineHeight() const { return m_refH > 0 ? m_refH : 1; }
  void Invalidate();

  uint32_t m_flags = 1;
  uint8_t m_editing = 0;
  int32_t m_maxLength = UIEDIT_MAX_LENGTH;
  int32_t m_selStart = -1, m_selEnd = -1;
  uint8_t m_pressedInSel = 0;
  fwRect m_textArea;
  std::vector<uiEditCell> m_cells;  // the text, then the end cell
  mwTimerHandle m_caretTimer;
  mwTimerHandle m_dragTimer;
  uint8_t m_caretVisible = 0;
  uint8_t m_listActive = 0;
  uint8_t m_laidOut = 0;
  uint8_t m_grown = 0;
  int32_t m_textLength = 0;  // UTF-16 units
  int32_t m_usableW = 0, m_usableH = 0;
  int32_t m_contentHeight = 0;
  uint32_t m_inputMode = 2;
  int32_t m_caret = 0;
  int32_t m_insetRight = 0;
  fwRect m_margins{kMarginLeft, kMarginTop, kMarginRight, kMarginBottom};
  int32_t m_caretX = kMarginLeft, m_caretY = kMarginTop;
  int32_t m_capacity = 32;
  int32_t m_textWidth = 0;
  int32_t m_offsetX = 0, m_offsetY = 0;
  int32_t m_lineCount = 0;
  int32_t m_refW = 0, m_refH = 0;
  std::vector<uint32_t> m_inputModes;
  uint32_t m_allowedModes = 0xffffffffu;
  fwRect m_refRect;
  uiEditFormat* m_format = nullptr;  // owned
  uiAutoCompletePopup* m_suggestions = nullptr;  // owned
  uint32_t m_replaceMode = 0;
  fwString m_pending;
  bool m_hasPending = false;
  uint32_t m_textColour = 0x191919;
  fwString m_hint;
  uint32_t m_hintColour = 0;
  uint8_t m_hintColoured = 0;
  int32_t m_lastX = 0, m_lastY = 0;
  int32_t m_lastTapCell = 0;
  uiPainter* m_measurer = nullptr;  // the painter of the operation in progress
};

// Text-line layout: breaks a UTF-16 text into lines no wider than a limit in
// pixels, measuring with a canvas and a font, either between characters or
// between words. The form controls lay out their captions, items and
// messages with it. Also the measure of the ellipsis appended to cut texts.
// Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWString.h"

class ICanvas;
class ICanvasText;

class mwTextLines {
 public:
  mwTextLines() = default;
  // Stores and references canvas and font, copies the text; marked dirty.
  mwTextLines(ICanvas* canvas, IBase* font, uint32_t widthLimit, const char16_t* text);
  virtual ~mwTextLines();
  mwTextLines(const mwTextLines&) = delete;
  mwTextLines& operator=(const mwTextLines&) = delete;

  // A text that is not empty and differs from the current one replaces it
  // and asks for a new layout; an empty or equal text keeps the lines.
  void SetText(const char16_t* text);
  // Releases the held canvas and font and references the new ones (either
  // may be null); the lines stay.
  void SetCanvasAndFont(ICanvas* canvas, IBase* font);
  // Lays the text out once per change: 0 when the lines are current or the
  // text did not change, else the answer of the breaking (1: lines made).
  int Layout();
  // The next line (null when the array is shorter than the count) and 1;
  // after the last line null and 0, and the walk starts again.
  int NextLine(const char16_t** out);
  // Appends an owned copy of `length` characters (0: up to the closing 0)
  // plus a closing 0; a null text or a failed copy adds nothing.
  void AddLine(const char16_t* text, uint32_t length);

  // The two strategies (Layout picks one by wordWrap).
  int LayoutByChars();
  int LayoutByWords();

  uint32_t LineCount() const { return m_lineCount; }
  // The line at an index (null beyond the array).
  const char16_t* LineAt(uint32_t index) const {
    return reinterpret_cast<const char16_t*>(m_lines.GetAt(index));
  }
  const fwWString& Text() const { return m_text; }
  bool LaidOut() const { return m_laidOut != 0; }
  bool Dirty() const { return m_dirty != 0; }
  // How many times the text was broken into lines (for checks).
  uint32_t LayoutRuns() const { return m_layoutRuns; }

  // Set by the owner before Layout.
  uint32_t widthLimit = 0;
  uint8_t wordWrap = 0;        // 1: between words; 0: between characters
  uint8_t collapseSpaces = 0;  // word wrap: each white run counts as one space
  int32_t charSpacing = 0;     // character breaking: added to every character
  int32_t spaceSpacing = 0;    // character breaking: added to every space (32)

 private:
  // A growable UTF-16 block with a closing 0.
  struct LineBuffer {
    char16_t* chars = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    ~LineBuffer();
    // n = 0: up to the closing 0. False when memory ran out.
    bool Append(const char16_t* text, uint32_t n);
    // Drops trailing white space, never past the first cell.
    void Trim();
    void Clear() { length = 0; if (chars) chars[0] = 0; }
  };

  void FreeLines();
  // Width of a piece of the text (white-space mode 3), 0 when unmeasured.
  int32_t Measure(ICanvasText* text, const char16_t* piece, int32_t length) const;
  int CharBreak(ICanvasText* text);
  int WordBreak(ICanvasText* text);

  ICanvas* m_canvas = nullptr;  // one reference
  IBase* m_font = nullptr;      // one reference
  fwWString m_text;
  nwPtrArray m_lines;  // owned zero-ended blocks
  uint32_t m_lineCount = 0;
  uint32_t m_cursor = 0;
  uint8_t m_laidOut = 0;
  uint8_t m_dirty = 0;
  uint32_t m_layoutRuns = 0;
};

// The ellipsis of a cut text and its measure.
struct mwEllipsis {
  const char* text;
  int32_t length;
  fwSize size;
};

// Kind 0 "...", kind 1 "..", other kinds keep the record's text; the record
// gets the text's length and its size measured by the canvas. The answer is
// the canvas's MeasureText answer.
fwResult mw_MeasureEllipsis(int kind, ICanvas* canvas, IBase* font, mwEllipsis* out);

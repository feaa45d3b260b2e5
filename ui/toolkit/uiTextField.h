// A read-only text display window. It draws a coloured background with a
// border, or a three-part image background (left cap, stretched middle,
// right cap; the caps shrink in proportion when they do not fit), then its
// text in one of three display modes: 0 a one-line or multi-line text (with
// a position marker image under it when there is an image background), 1
// one large line, 2 four characters of the wide text around a centre bar
// with a highlighted range. The title bar's loupe, the command bar's label
// bubble and the keyboard's key preview are text fields. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "ui/toolkit/uiWindow.h"

class uiPainter;

struct uiImagePiece {
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A size "scaled" for the text field and its neighbours: the base size when
// the layout manager has chosen an orientation (the base size also without
// a layout manager), 0 before it has, times the vertical scale factor when
// that is not 1.0, truncated toward zero.
int32_t ui_ScaledSize(int32_t base);

class uiTextField : public uiWindow {
 public:
  static constexpr uint32_t kStyle = 0x421;  // screen positions, see-through, not hit
  static constexpr uint32_t kMode2Fill = 0x20e1e1e1;
  static constexpr uint32_t kMode2Bar = 0x0050320f;
  static constexpr uint32_t kMode2HighlightText = 0x00e8e5d8;
  static constexpr int32_t kMode2BarWidth = 4;

  uiTextField() = default;
  ~uiTextField() override;
  void Destroy() override;
  fwResult OnPaint(const fwRect* update) override;                            // 13
  // Creates the window (style 0x421, hidden until shown) on top of its
  // siblings with a font 24 high (scaled). 1, or 0 when it cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);                 // 40

  // Creates the window with no style bits (hidden until shown, hit by the
  // pointer); the command bar's bubble. 1, or 0 when it cannot be made.
  int CreateField(uiWindow* parent, const fwRect* rect);

  // Stores the text (null: empty). With wrap mode 0 the text is wrapped to
  // the text rectangle's width; with 1 it keeps its own line feeds. No
  // repaint.
  void SetText(const char* text);
  const char* Text() const { return m_text.GetString(); }
  bool IsMultiLine() const { return m_multiLine != 0; }

  // Left, middle and right images with the sizes they are drawn in; the
  // field then has an image background (a left id of 0: none).
  void SetBackgroundImages(const uiImagePiece& left, const uiImagePiece& middle, const uiImagePiece& right);
  void SetPieces(const uiImagePiece& left, const uiImagePiece& middle, const uiImagePiece& right) {
    SetBackgroundImages(left, middle, right);
  }
  const uiImagePiece& Piece(int i) const { return m_pieces[i]; }
  int32_t ImageCount() const { return m_imageCount; }

  // A rectangle of the field's client size placed inside `rect`
  // horizontally by `alignment` (0 left, 1 centred, 2 right) and ending at
  // rect's top.
  void GetTextRect(fwRect* out, const fwRect* rect, uintptr_t unused, int32_t alignment);

  // The text wrapped every n characters, n from the measured width of the
  // whole text (averaged over its characters other than line feeds, times
  // 0.9) and the text rectangle's width. The text comes back as it is when
  // n comes out as 0. Sets the multi-line flag when the result has line
  // breaks.
  fwString WrapText(const char* text);
  // The rule of WrapText for a measured width (for callers and tests).
  static fwString WrapMeasured(const char* text, int32_t measuredWidth, int32_t rectWidth, bool* multiLine);

  void SetTextColour(uint32_t colour) { textColour = colour; }
  uint32_t TextColour() const { return textColour; }
  void SetTextRect(const fwRect& rect) { textRect = rect; }
  const fwRect& TextRect() const { return textRect; }

  // Set directly by the title bar and the keyboard panel.
  fwWString wideText;
  uint32_t textColour = 0x0050320f;
  fwRect textRect;
  int32_t topMargin = 0;
  int32_t bottomMargin = 0;
  uint32_t wrapMode = 1;
  uint32_t backgroundColour = 0x96adf2f8;
  uint32_t borderColour = 0x96000000;
  int32_t markerIndex = 0;
  uint32_t displayMode = 0;
  int32_t highlightStart = 0;
  int32_t highlightEnd = 0;

 protected:
  void DrawBackgroundImages(uiPainter* painter, const fwRect& client);
  void DrawMarker(uiPainter* painter, const fwRect& client);
  void DrawSingleLine(uiPainter* painter);
  void DrawLines(uiPainter* painter);
  void DrawFourCharacters(uiPainter* painter);

  uiImagePiece m_pieces[3];
  int32_t m_imageCount = 0;
  fwString m_text;
  uint8_t m_multiLine = 0;
};

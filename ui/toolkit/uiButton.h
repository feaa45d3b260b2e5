// The toolkit's push button: a control window with a background (one
// stretched image or a three-part image), an optional centred icon with a
// state overlay, an optional caption, an optional decoration and, while the
// main frame's input byte is set, a digit badge. It reports activation with
// UIEV_CLICKED {0, the button, 0}, dispatched at once on the button itself
// so that its listeners see it first. Owners configure the public fields
// after creation. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiControl.h"

class IBase;
class uiPainter;

// Style bits of uiButton::style.
constexpr uint32_t UIBS_THREE_PART = 0x2;    // background from three pieces
constexpr uint32_t UIBS_IMAGE = 0x4;         // no caption: the state image centred
constexpr uint32_t UIBS_TRANSPARENT = 0x8;   // the parent repaints before a tap or flick
constexpr uint32_t UIBS_ELLIPSIZE = 0x10;    // caption shortened with ".." to fit

// The caption's background in the plain look.
constexpr uint32_t UIBUTTON_PLAIN_FILL = 0x6a240a;

class uiButton : public uiControl {
 public:
  // The caller's buffer of GetText.
  static constexpr size_t kTextBufferSize = 256;

  uiButton() = default;
  ~uiButton() override;                                                  // 0
  void Destroy() override;                                               // 1
  fwResult SetFocus(int focus, int redraw) override;                     // 3
  fwResult OnPaint(const fwRect* update) override;                        // 13
  fwResult OnFlick(int32_t vx, int32_t vy) override;                 // 24
  fwResult OnTap(int32_t x, int32_t y) override;                         // 25
  fwResult OnCommandKey(uint32_t key) override;                         // 28

  // 0 without a parent; else the caption becomes "", the images and the
  // rectangle are kept, the look is framed, the window is made and the
  // caption centred and middle: 1 (0 when the window cannot be made).
  // `reserved` is not used. Callers that name a (normal, pressed) pair pass
  // the pressed image as the focused one.
  int Create(uiWindow* parent, const fwRect* rect, uintptr_t reserved, uint32_t focusedImage,
             uint32_t normalImage);
  // The same with a caption (kept when given) and no icon.
  int CreateWithText(uiWindow* parent, const fwRect* rect, const char* text);
  // Keeps a heap copy of the caption (null: no caption).
  void SetText(const char* text);
  // Copies the caption into a buffer of kTextBufferSize bytes, cut to fit
  // with its terminator at a whole UTF-8 character; the buffer is left
  // alone when there is no caption.
  void GetText(char* buffer);
  const char* Text() const { return m_text; }

  // Dispatches UIEV_CLICKED on the button; the dispatch's answer.
  fwResult Click();

  // Shared drawing helpers of the toolkit's bars and buttons.
  // Three pieces {left cap, stretched middle, right cap} over `rect`, each
  // piece at the rectangle's height, opaque. The caps take the given widths
  // unless they do not fit together: then each becomes width x cap /
  // (left + right).
  static void DrawThreePart(uiPainter& painter, const fwRect& rect, const uint32_t ids[3], int32_t leftWidth,
                            int32_t rightWidth);
  // Shortens `text` (UTF-8, in a buffer of `size` bytes) by whole
  // characters and ends it in ".." until it fits `width` pixels in the
  // painter's font; text that fits stays as it is.
  static void EllipsizeText(uiPainter& painter, char* text, size_t size, int32_t width);
  // The length of the longest prefix of `text` of at most `limit` bytes that
  // ends on a character boundary.
  static size_t Utf8Prefix(const char* text, size_t limit);

  // Caption alignments: UIALIGN_LEFT, _CENTER or _RIGHT; _TOP, _MIDDLE or
  // _BOTTOM.
  void SetAlignment(int32_t horizontal, int32_t vertical) {
    m_textHorizontal = horizontal;
    m_textVertical = vertical;
  }

  // Public properties (the initial values are the constructor's).
  uint32_t icon = 0;
  uint32_t focusedImage = 0;
  uint32_t normalImage = 0;
  fwRect rect;
  uint32_t style = 1;
  uint32_t focusedPieces[3] = {0, 0, 0};
  uint32_t normalPieces[3] = {0, 0, 0};
  uint32_t normalTextColour = 0x080c08;
  uint32_t focusedTextColour = 0xffffff;
  uint32_t flatTextColour = 0;
  int32_t insetLeft = 0, insetRight = 0, insetTop = 0, insetBottom = 0;
  IBase* decorationBitmap = nullptr;  // not owned
  fwRect decorationRect;
  int32_t overlayX = 0, overlayY = 0;
  int32_t badgeIndex = -1;
  uint32_t decorationImage = 0;
  uint8_t framed = 0;
  uint8_t focusLook = 1;

 private:
  bool ShowsFocused() const { return focusLook && m_hasFocus; }
  bool IsTransparent() const;
  void RedrawParentIfTransparent();
  void DrawCaption(uiPainter& painter, const fwRect& client, bool fill);

  char* m_text = nullptr;  // engine heap
};

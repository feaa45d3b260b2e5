// The font object (class id 4109): a text style (size, face, weight, style
// flags) resolved to a shared entry of the font service, with its metrics,
// the per-entry table of character widths measured through a canvas, and a
// companion font at 80 percent of the size for small capitals. Its table,
// IFont, and the font descriptor that callers fill are declared where the
// core engine's library sees them too (framework/engine/gxGraphicsTables.h).
// Also the canvas's text operations that fonts and text labels reach. UI
// thread.
#pragma once

#include <cstdint>

#include "framework/engine/gxGraphicsTables.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"

class fwWString;
class gxFont;
class gxTypefaceHolder;
class mwCanvas;
struct gxFontEntry;

// The style-flag byte of a font. Strike-through, underline and 32 belong to
// the font object only: fonts that differ only in them share one entry.
enum gxFontFlags : uint8_t {
  GX_FONT_STYLE1 = 1,
  GX_FONT_SMALL_CAPS = 2,
  GX_FONT_ITALIC = 4,
  GX_FONT_STRIKE_THROUGH = 8,
  GX_FONT_UNDERLINE = 16,
  GX_FONT_STYLE32 = 32,
};

constexpr int32_t GX_CHARSET_UNICODE = 45;

// The canvas's text operations as fonts and text labels use them (its
// character measuring, its string measuring and slot 6 of its text table).
// The drawing canvas installs them with its text; until then none is set:
// a character cannot be measured (its width reads 0 and nothing is kept),
// a label measures {0, 0} and draws nothing.
struct gxCanvasTextOps {
  // Width and height of one character of the font, converted to the font's
  // charset unless it is Unicode; false when it cannot be measured.
  bool (*measureChar)(mwCanvas* canvas, gxFont* font, uint16_t character, fwSize* size);
  // Width and height of a text in the font; {0, 0} for an empty text.
  fwSize (*measureString)(mwCanvas* canvas, gxFont* font, const fwWString& text);
  // Draws `length` units from `start` inside the rectangle.
  fwResult (*drawText)(mwCanvas* canvas, gxFont* font, const char16_t* text, int32_t start, int32_t length,
                       const fwRect* rect, uint32_t alignment, int32_t extra);
};
// Copies the operations (null clears them).
void gx_SetCanvasTextOps(const gxCanvasTextOps* ops);
const gxCanvasTextOps& gx_CanvasTextOps();

class gxFont final : public IFont {
 public:
  gxFont() = default;
  ~gxFont() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;  // 3
  // 1 keeps the entry in the service for sharing, 0 makes a private one.
  // GX_E_FONT_NOT_CREATED when no entry could be had (the font then has
  // none and its metrics are unchanged).
  fwResult Create(gxFontDesc* desc, int keep) override;
  fwResult GetDescriptor(gxFontDesc* out) override;
  fwResult GetAscent(uint16_t* out) override;
  fwResult GetDescent(uint16_t* out) override;
  fwResult GetSize(int16_t* out) override;
  fwResult GetSizeUnsigned(int16_t* out) override;
  // The entry's size one step smaller (-1) or larger (1) among 11, 12..15
  // and 16; FW_PORT_FAIL for a null out.
  fwResult GetSteppedSize(int32_t step, int32_t* out) override;
  fwResult SetColors(const uint32_t colors[GX_FONT_COLOR_WORDS]) override;
  fwResult GetColors(uint32_t colors[GX_FONT_COLOR_WORDS]) override;
  fwResult Reserved15() override;
  fwResult Matches(const gxFontDesc* desc) override;
  // 0 the weight; 1 underline, 2 strike-through, 3 flag 32 (on when the
  // value's low byte is not 0).
  fwResult SetAttribute(int32_t attribute, float value) override;
  fwResult Reserved18(int16_t* out) override;
  fwResult SetStyleFlag2(int on) override;

  // The entry's typeface holder, null without an entry.
  gxTypefaceHolder* GetTypeface() const;
  // The advance of a character in pixels, measured through the canvas the
  // first time; never below the smaller of its width and 3 whatever the
  // extra spacing.
  int32_t GetCharWidth(uint16_t character, int32_t extraSpacing, mwCanvas* canvas);
  // Makes the small-capitals companion when there is none; 1.
  int CreateSmallCapsFont();
  uint16_t GetLineHeight() const { return lineHeight; }

  // Fields the canvas reads directly.
  gxFont* smallCaps = nullptr;
  IBase* attached = nullptr;  // released with the font; set by other layers
  gxFontEntry* entry = nullptr;
  int32_t charset = GX_CHARSET_UNICODE;
  int16_t size = 0;
  uint16_t lineHeight = 0;
  uint8_t weight = 0;
  uint8_t flags = 0;
  // Opaque until SetColors; 0 until then.
  uint32_t colors[GX_FONT_COLOR_WORDS] = {};
  // The typeface's metrics at text size 2000; 0 until a Create succeeds.
  int32_t ascentAt2000 = 0;
  int32_t descentAt2000 = 0;

 private:
  void DropEntry();
  // The width of a character of this font's entry (no small capitals).
  int32_t MeasuredWidth(uint16_t character, mwCanvas* canvas);
  // The canvas's measure of a character, raising the line height.
  bool Measure(uint16_t character, mwCanvas* canvas, int32_t* width);
};

// The middleware factory's maker of class 4109: a font of charset 45 with
// one reference; null without memory.
IBase* gx_CreateFontObject();

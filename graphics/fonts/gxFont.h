// The font object (class id 4109): a text style (size, face, weight, style
// flags) resolved to a shared entry of the font service, with its metrics,
// the per-entry table of character widths measured through a canvas, and a
// companion font at 80 percent of the size for small capitals. Also the
// font descriptor that callers fill, and the canvas's text operations that
// fonts and text labels reach. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"

class fwWString;
class gxFont;
class gxTypefaceHolder;
class mwCanvas;
struct gxFontEntry;

// The wanted font, zeroed by the caller first. Only the value 1 counts as
// set in the six style bytes (bytes 16-21 of the device's 32-byte record,
// here named fields: the face-name pointer is wider on 64-bit).
struct gxFontDesc {
  uint32_t selector = 0;  // only the low byte takes part in matching
  int32_t size = 0;       // pixels; the service clamps 200 and more to 199
  const char* faceName = nullptr;  // null reads as the empty string
  int32_t weight = 0;     // 1..9 (0 default); 6 and above is bold
  uint8_t italic = 0;         // 16: flag 4
  uint8_t strikeThrough = 0;  // 17: flag 8
  uint8_t style18 = 0;        // 18: flag 1
  uint8_t smallCaps = 0;      // 19: flag 2
  uint8_t underline = 0;      // 20: flag 16
  uint8_t style21 = 0;        // 21: flag 32
  uint8_t unread[2] = {0, 0};
  float scale = 0.0f;  // compared for equality when entries are matched
  uint32_t spare = 0;  // copied into the entry, never compared

  // Bytes 20-23 as one little-endian word: the graphics context underlines
  // when it is not 0.
  uint32_t UnderlineWord() const {
    return uint32_t(underline) | (uint32_t(style21) << 8) | (uint32_t(unread[0]) << 16) | (uint32_t(unread[1]) << 24);
  }
};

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
constexpr int32_t GX_FONT_COLOR_WORDS = 6;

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

// IFont: slots 0-5 of IBase, then these.
class IFont : public fwRefObject {
 public:
  virtual fwResult Create(gxFontDesc* desc, int keep) = 0;              // 6
  virtual fwResult GetDescriptor(gxFontDesc* out) = 0;                  // 7
  virtual fwResult GetAscent(uint16_t* out) = 0;                        // 8
  virtual fwResult GetDescent(uint16_t* out) = 0;                       // 9
  virtual fwResult GetSize(int16_t* out) = 0;                           // 10
  virtual fwResult GetSizeUnsigned(int16_t* out) = 0;                   // 11
  virtual fwResult GetSteppedSize(int32_t step, int32_t* out) = 0;      // 12
  virtual fwResult SetColors(const uint32_t colors[GX_FONT_COLOR_WORDS]) = 0;  // 13
  virtual fwResult GetColors(uint32_t colors[GX_FONT_COLOR_WORDS]) = 0;        // 14
  virtual fwResult Reserved15() = 0;                                    // 15
  virtual fwResult Matches(const gxFontDesc* desc) = 0;                 // 16
  virtual fwResult SetAttribute(int32_t attribute, float value) = 0;    // 17
  virtual fwResult Reserved18(int16_t* out) = 0;                        // 18
  virtual fwResult SetStyleFlag2(int on) = 0;                           // 19
};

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

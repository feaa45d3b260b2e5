// The toolkit's paint context: made on the stack for one paint (or one
// measurement) of a window, it binds a middleware canvas to the window, takes
// the window's font and offers lines, rectangles, text measured and placed in
// a rectangle by two alignments, middleware images and the UI's resource
// images by id (through the application's resource manager). Every drawing
// operation puts back the pen or brush it changed. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/windows/mwCanvas.h"

class IBase;
class uiFont;
class uiWindow;

// Horizontal and vertical text alignments.
constexpr int32_t UIALIGN_LEFT = 0;
constexpr int32_t UIALIGN_CENTER = 1;
constexpr int32_t UIALIGN_RIGHT = 2;
constexpr int32_t UIALIGN_TOP = 3;
constexpr int32_t UIALIGN_MIDDLE = 4;
constexpr int32_t UIALIGN_BOTTOM = 5;

// Where a text of width w and height h starts in a rectangle. Right and
// bottom alignment compare with the rectangle's right and bottom edges (not
// its width and height): in a rectangle that does not start at 0, a text a
// little wider than the rectangle is still right-aligned and runs out on the
// left. Screens lay out against this, so it stays.
fwPoint ui_PlaceText(const fwRect& rect, int32_t width, int32_t height, int32_t horizontal, int32_t vertical);

class uiPainter {
 public:
  // Starts painting the window with pen {0, 1}, brush 0xffffff, the
  // window's font and alignments left and top. A null window (or one
  // without a native window) gives a painter that draws nothing.
  explicit uiPainter(uiWindow* window);
  // Ends the paint and releases the canvas.
  virtual ~uiPainter();
  uiPainter(const uiPainter&) = delete;
  uiPainter& operator=(const uiPainter&) = delete;

  void DrawLine(const fwPoint* p1, const fwPoint* p2, mwColor colour, uint16_t width);
  // The outline.
  void DrawRect(const fwRect* rect, mwColor colour, uint16_t width);
  void FillRect(const fwRect* rect, mwColor colour);

  // The size of an 8-bit (UTF-8) text in the painter's font; {0, 0} without
  // a text, a font or a canvas.
  void MeasureText(const char* text, fwSize* out);
  // The text with its top-left corner at the point.
  void DrawTextAt(const fwPoint* point, const char* text, mwColor colour);
  // Placed by the painter's alignments, drawn with the current pen.
  void DrawText(const fwRect* rect, const char* text);
  // Placed the same way and drawn with the pen {colour, width}.
  void DrawTextAligned(const fwRect* rect, const char* text, mwColor colour, uint16_t penWidth);

  // A middleware image (IImage) at a position in a size (repeated when the
  // size is larger than the image).
  void DrawBitmap(IBase* image, const fwPoint* position, const fwSize* size);
  void StretchBitmap(IBase* image, const fwPoint* position, const fwSize* size);
  void DrawImagePart(IBase* image, const fwPoint* position, const fwSize* size, float angle);

  // A resource image by id with opacity `alpha` (low 8 bits, 255 opaque),
  // which goes back to 255 afterwards. DrawImage draws in width x height, or
  // in the image's own size when both are 0; DrawImageStretched scales to
  // width x height. Id 0 or no resource manager: 0. An id without an image:
  // 0 for DrawImage, 1 for DrawImageStretched. Drawn: 1.
  int DrawImage(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alpha);
  int DrawImageStretched(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alpha);

  void SetAlignment(int32_t horizontal, int32_t vertical) {
    m_horizontal = horizontal;
    m_vertical = vertical;
  }
  int32_t HorizontalAlignment() const { return m_horizontal; }
  int32_t VerticalAlignment() const { return m_vertical; }
  void SetFont(uiFont* font) { m_font = font; }
  uiFont* Font() const { return m_font; }
  ICanvas* Canvas() const { return m_canvas; }
  uiWindow* Window() const { return m_window; }

 private:
  // Measures, places and draws; the pen is the caller's business.
  void PlaceAndDraw(const fwRect* rect, const char* text);
  int DrawResource(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alpha, bool stretch);
  IBase* FontObject() const;

  uiWindow* m_window = nullptr;  // not owned
  uiFont* m_font = nullptr;      // not owned
  ICanvas* m_canvas = nullptr;   // one reference
  int32_t m_horizontal = UIALIGN_LEFT;
  int32_t m_vertical = UIALIGN_TOP;
};

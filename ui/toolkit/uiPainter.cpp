// The toolkit's painter (see uiPainter.h).
#include "ui/toolkit/uiPainter.h"

#include <cstring>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// Draws on a window through one middleware canvas whose paint lasts as long as the painter: the
// constructor creates the canvas, begins the paint and sets the default pen and brush, and the
// destructor ends it. Shapes and coloured text swap their pen or brush in, draw, and put the old
// one back. Aligned text is measured, placed by ui_PlaceText and then drawn, while resource images
// are looked up by id, given an opacity and passed to the bitmap calls. A null canvas marks a
// painter that draws nothing.
constexpr uint32_t kOpaque = 255;

// A new canvas (class 4106) with one reference, or null.
ICanvas* NewCanvas() {
  // Holds the creation reference only until return, so the caller is left with just the one from
  // the query.
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_CANVAS)) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_CANVAS, &itf);  // the reference we keep
  return static_cast<ICanvas*>(static_cast<IBase*>(itf));
}

int32_t Length(const char* text) { return int32_t(std::strlen(text)); }

}  // namespace

// Each axis starts at the left or top edge and moves only if its guard holds. With a rectangle
// from x 10 to 110, a text 40 wide starts at 40 centred and at 70 right-aligned; one 105 wide
// stays at 10 centred but starts at 5 right-aligned.
fwPoint ui_PlaceText(const fwRect& rect, int32_t width, int32_t height, int32_t horizontal, int32_t vertical) {
  fwPoint at(rect.left, rect.top);
  const int32_t spanX = rect.right - rect.left;
  const int32_t spanY = rect.bottom - rect.top;
  if (horizontal == UIALIGN_CENTER) {
    if (spanX >= width) at.x = rect.left + (spanX - width) / 2;
  } else if (horizontal == UIALIGN_RIGHT) {
    if (rect.right >= width) at.x = rect.right - width;
  }
  if (vertical == UIALIGN_MIDDLE) {
    if (spanY >= height) at.y = rect.top + (spanY - height) / 2;
  } else if (vertical == UIALIGN_BOTTOM) {
    if (rect.bottom >= height) at.y = rect.bottom - height;
  }
  return at;
}

uiPainter::uiPainter(uiWindow* window) : m_window(window) {
  // Returning early leaves the canvas and font null, which the drawing methods test for.
  if (!window || !window->Native()) return;
  m_canvas = NewCanvas();
  if (!m_canvas) return;
  m_canvas->BeginPaint(window->Native(), 0);
  const mwPen pen = {0, 1};
  m_canvas->SetPen(&pen, nullptr);
  const mwColor brush = 0xffffff;
  m_canvas->SetBrushColor(&brush, nullptr);
  m_font = window->Font();
}

uiPainter::~uiPainter() {
  if (ICanvas* canvas = m_canvas) {
    // Cleared before the paint ends, so a call reaching this painter meanwhile finds no canvas.
    // EndPaint must precede Release, which may drop the last reference.
    m_canvas = nullptr;
    canvas->EndPaint();
    canvas->Release();
  }
}

IBase* uiPainter::FontObject() const { return m_font ? m_font->Object() : nullptr; }

void uiPainter::DrawLine(const fwPoint* p1, const fwPoint* p2, mwColor colour, uint16_t width) {
  if (!m_canvas || !p1 || !p2) return;
  const mwPen pen = {colour, width};
  mwPen old = {0, 1};
  m_canvas->SetPen(&pen, &old);
  m_canvas->DrawLine(p1, p2);
  m_canvas->SetPen(&old, nullptr);
}

void uiPainter::DrawRect(const fwRect* rect, mwColor colour, uint16_t width) {
  if (!m_canvas || !rect) return;
  const mwPen pen = {colour, width};
  mwPen old = {0, 1};
  m_canvas->SetPen(&pen, &old);
  m_canvas->DrawRect(rect);
  m_canvas->SetPen(&old, nullptr);
}

void uiPainter::FillRect(const fwRect* rect, mwColor colour) {
  if (!m_canvas || !rect) return;
  mwColor old = 0;
  m_canvas->SetBrushColor(&colour, &old);
  m_canvas->FillRect(rect);
  m_canvas->SetBrushColor(&old, nullptr);
}

void uiPainter::MeasureText(const char* text, fwSize* out) {
  if (!out) return;
  *out = fwSize(0, 0);
  IBase* font = FontObject();
  if (!m_canvas || !text || !font) return;
  m_canvas->MeasureText(font, text, 0, Length(text), out);
}

void uiPainter::DrawTextAt(const fwPoint* point, const char* text, mwColor colour) {
  if (!m_canvas || !point || !text) return;
  fwSize size;
  MeasureText(text, &size);
  // The box is exactly the measured size and ignores the alignments: point (5, 7) with a 40 x 12
  // text gives 5, 7, 45, 19.
  const fwRect rect(point->x, point->y, point->x + size.width, point->y + size.height);
  const mwPen pen = {colour, 1};
  mwPen old = {0, 1};
  m_canvas->SetPen(&pen, &old);
  m_canvas->DrawText(FontObject(), text, 0, Length(text), &rect);
  m_canvas->SetPen(&old, nullptr);
}

// Callers must have checked the canvas, rectangle and text, as nothing here does.
void uiPainter::PlaceAndDraw(const fwRect* rect, const char* text) {
  fwSize size;
  MeasureText(text, &size);
  int32_t height = m_font ? m_font->GetHeight() : 0;
  // A negative height would pass the guards in ui_PlaceText and push the text down: -10 in a span
  // of 20 would start the middle at 15.
  if (height < 0) height = 0;
  const fwPoint at = ui_PlaceText(*rect, size.width, height, m_horizontal, m_vertical);
  // Only the start moves; the right and bottom edges stay those of the caller's rectangle.
  const fwRect target(at.x, at.y, rect->right, rect->bottom);
  m_canvas->DrawText(FontObject(), text, 0, Length(text), &target);
}

void uiPainter::DrawText(const fwRect* rect, const char* text) {
  if (!m_canvas || !rect || !text) return;
  PlaceAndDraw(rect, text);
}

void uiPainter::DrawTextAligned(const fwRect* rect, const char* text, mwColor colour, uint16_t penWidth) {
  if (!m_canvas || !rect || !text) return;
  const mwPen pen = {colour, penWidth};
  mwPen old = {0, 1};
  m_canvas->SetPen(&pen, &old);
  PlaceAndDraw(rect, text);
  m_canvas->SetPen(&old, nullptr);
}

void uiPainter::DrawBitmap(IBase* image, const fwPoint* position, const fwSize* size) {
  if (!m_canvas || !m_window || !image || !position || !size) return;
  m_canvas->DrawImage(image, position, size, nullptr, nullptr, 0, 0);
}

void uiPainter::StretchBitmap(IBase* image, const fwPoint* position, const fwSize* size) {
  if (!m_canvas || !image || !position || !size) return;
  m_canvas->DrawImageScaled(image, position, size, size, nullptr, nullptr, 0, 0, 0);
}

void uiPainter::DrawImagePart(IBase* image, const fwPoint* position, const fwSize* size, float angle) {
  if (!m_canvas || !image || !position || !size) return;
  m_canvas->DrawImagePart(image, position, size, angle, size, nullptr, size, 0, 0);
}

int uiPainter::DrawResource(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alpha,
                            bool stretch) {
  if (id == 0) return 0;
  IResourceManager* resources = uiAppContext::ResourceManager();
  if (!resources) return 0;
  fwSize own;
  IImage* image = nullptr;
  if (!resources->GetImage(id, &own, &image) || !image) return stretch ? 1 : 0;
  // Set on the shared cached image, hence the reset after drawing. The mask wraps instead of
  // clamping: 300 becomes 44.
  image->SetOpacity(alpha & 0xffu);
  const fwPoint at(x, y);
  if (stretch) {
    const fwSize size(width, height);
    StretchBitmap(image, &at, &size);
  } else {
    // The image's own size needs both values at 0; a width of 0 with a height of 20 is passed on
    // as given.
    const fwSize size = (width == 0 && height == 0) ? own : fwSize(width, height);
    DrawBitmap(image, &at, &size);
  }
  // The image stays in the manager's cache: not released here.
  image->SetOpacity(kOpaque);
  return 1;
}

int uiPainter::DrawImage(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t alpha) {
  return DrawResource(id, x, y, width, height, alpha, false);
}

int uiPainter::DrawImageStretched(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t alpha) {
  return DrawResource(id, x, y, width, height, alpha, true);
}

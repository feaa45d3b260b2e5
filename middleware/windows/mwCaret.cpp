/*
 * Draws the caret image straight onto the screen and takes it away again by putting back the
 * pixels saved from beneath it. SetPosition erases the old caret, works out the new screen
 * position and asks for drawing; Draw uses up that request, saves the pixels and paints the image;
 * Erase restores them and drops the copy. The free functions wrap the graphics port for this:
 * loading images, binding a context to the screen, reading pixels and drawing within a clip. Over
 * list boxes, message boxes and text inputs Draw paints no caret and only clears away what is left
 * of the old one.
 */
#include "middleware/windows/mwCaret.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwFactory.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwFile.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "middleware/windows/mwWindow.h"

namespace {
// The message box control's window kind.
constexpr int32_t kMessageBoxKind = 6;
}  // namespace

// ------------------------------------------------------------ shared helpers

namespace {

// A new image object by class id (one reference), as the port reaches it;
// null without the graphics layer or memory.
IBase* NewImage(mwGraphicsPort* port) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!port || !cm || fw_Failed(cm->CreateInstance(CLSID_IMAGE, &object)) || !object) return nullptr;
  // An object the port cannot use as an image is given back at once, so callers may pass the
  // result to ImageObject without a further check.
  if (!port->ImageObject(object)) {
    object->Release();
    return nullptr;
  }
  return object;
}

}  // namespace

IBase* mw_LoadImageFile(const char* name) {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  if (!name || !port) return nullptr;
  size_t size = 0;
  char* data = mwFile::ReadWholeFile(name, &size, "rb");
  if (!data) return nullptr;
  IBase* image = NewImage(port);
  if (image && fw_Failed(port->LoadImageMemory(port->ImageObject(image), reinterpret_cast<uint8_t*>(data),
                                                int32_t(size)))) {
    image->Release();
    image = nullptr;
  }
  fw_Free(data);
  return image;
}

mwGraphicsContext* mw_NewScreenContext() {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  mwGraphicsContext* context = port ? port->CreateContext() : nullptr;
  // A failed binding is not reported here. The caret binds its context again before each drawing
  // or erasing.
  mw_BindScreen(context);
  return context;
}

bool mw_BindScreen(mwGraphicsContext* context) {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  return context && port && port->BindScreen(context);
}

bool mw_ImageSize(IBase* image, fwSize* out) {
  *out = fwSize(0, 0);
  mwGraphicsPort* port = mw_GetGraphicsPort();
  IBase* target = image && port ? port->ImageObject(image) : nullptr;
  // The port may have written to *out before failing, so the size is set to zero again below.
  if (target && fw_Succeeded(port->ImageSize(target, out))) return true;
  *out = fwSize(0, 0);
  return false;
}

IBase* mw_NewBackground(int32_t width, int32_t height, mwMemoryStreamEx** pixels) {
  *pixels = nullptr;
  mwGraphicsPort* port = mw_GetGraphicsPort();
  IBase* image = NewImage(port);
  if (!image) return nullptr;
  mwMemoryStreamEx* raster = nullptr;
  // On success the caller owns two references, one on the image and one on its pixel buffer, and
  // must release both. On failure it owns none and *pixels stays null.
  if (fw_Failed(port->CreateEmptyImage(port->ImageObject(image), width, height, &raster)) || !raster) {
    image->Release();
    return nullptr;
  }
  *pixels = raster;
  return image;
}

void mw_SaveScreen(mwGraphicsContext* context, const fwRect& rect, mwMemoryStreamEx* pixels) {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  if (!context || !port || !pixels) return;
  fwRect read = rect;
  port->ReadPixels(context, &read, pixels);
}

fwRect mw_DrawClipped(mwGraphicsContext* context, IBase* image, const fwRect& clip, const fwPoint& at) {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  fwRect popped;
  if (!context || !port) return popped;
  IBase* target = image ? port->ImageObject(image) : nullptr;
  fwSize size(0, 0);
  if (target) port->ImageSize(target, &size);
  fwRect pushed = clip;
  // Push and pop are paired even when there is no image to draw, so the caller still gets the
  // popped rectangle.
  context->PushClipRect(&pushed);
  if (target) port->DrawImageFrame(target, context, &at, &size, nullptr, nullptr, 0, 0);
  context->PopClipRect(&popped);
  return popped;
}

bool mw_NativeEditActive(mwWindow* window) {
  if (!window || window->Kind() != MW_KIND_TEXT_INPUT) return false;
  void* textInput = nullptr;
  if (fw_Failed(window->QueryInterface(CLSID_TEXT_INPUT, &textInput)) || !textInput) return false;
  mwManager* manager = mw_PeekManager();
  // Being a text input is not enough: the window's object must also be listed with the manager.
  return manager && manager->TextInputIndex(textInput, nullptr) >= 0;
}

fwRect mw_BarTrimmedRect(mwWindow* window, const fwRect& rect) {
  fwRect s = rect;
  if (mwWindow* parent = window ? window->Parent() : nullptr) {
    // The parent's rectangle 3 takes its width off the right edge when it starts left of that
    // edge. With the edge at 200 and a bar from 184 to 200, the result ends at 184.
    fwRect bar;
    if (fw_Succeeded(parent->GetRect(3, &bar)) && bar.right != 0 && bar.left < s.right) s.right -= bar.Width();
  }
  return s;
}

// ------------------------------------------------------------ the caret

mwCaret::mwCaret() {
  m_graphics = mw_NewScreenContext();
}

mwCaret::~mwCaret() {
  // This only releases the saved pixels; it does not put them back on the screen.
  DropBackground();
  if (m_image) m_image->Release();
  m_image = nullptr;
  delete m_graphics;
  m_graphics = nullptr;
}

void mwCaret::DropBackground() {
  // The pixel buffer came with a reference of its own.
  if (m_backgroundBitmap) m_backgroundBitmap->Release();
  m_backgroundBitmap = nullptr;
  if (m_background) m_background->Release();
  m_background = nullptr;
}

void mwCaret::SetPosition(const fwPoint& point, mwWindow* window) {
  // The window is remembered even when it is a scroll bar, although position and saved background
  // then stay as they were.
  m_window = window;
  if (window && window->Kind() == MW_KIND_SCROLL_BAR) {
    m_needsDrawing = 0;
    return;
  }
  m_needsDrawing = 1;
  // Erasing has to come before x and y change, since Erase puts the background back at the current
  // position. The suppressed flag is cleared only at the end, so it still governs this erase.
  if (m_background) Erase(&m_caretRect);
  const fwPoint scroll = window ? window->Scroll() : fwPoint(0, 0);
  const fwPoint origin = window ? window->Origin() : fwPoint(0, 0);
  // The point is in the window's content: 50 with a scroll of 20 and an origin of 100 lands on
  // screen at 130.
  x = point.x - scroll.x + origin.x;
  y = point.y - scroll.y + origin.y;
  m_suppressed = 0;
}

void mwCaret::FieldRule() {
  fwSize size(0, 0);
  // The size is that of the saved background, the area to be restored. Without one the rectangle
  // is empty.
  if (m_background) mw_ImageSize(m_background, &size);
  m_fieldRect = fwRect(x, y, x + size.width, y + size.height);
  mwWindow* w = m_window;
  if (!w) return;
  // A dropped-down list box stands for the window it drops down from,
  // which becomes the caret's window.
  if (w->Kind() == MW_KIND_LIST_BOX && w->DropDown()) m_window = w = w->DropDown();
  const fwRect s = mw_BarTrimmedRect(w, w->ScreenRect());
  // The rectangle is cut so that Erase restores only what lies outside the window. If the caret
  // starts inside at y 90, is 16 high and the window ends at 100, only 101 to 106 remains. If just
  // its lower right corner is inside, the part above the window remains.
  if (w->HitTest(x, y)) {
    if (mw_NativeEditActive(w)) {
      // With this set, Erase drops the saved pixels without painting over the active edit field.
      m_suppressed = 1;
      return;
    }
    m_fieldRect.top = s.bottom + 1;
  } else if (w->HitTest(x + size.width, y + size.height)) {
    m_fieldRect.bottom = s.top - 1;
  }
}

bool mwCaret::Draw(fwRect* area) {
  if (!m_needsDrawing || m_suppressed) return false;
  m_needsDrawing = 0;
  if (m_window) {
    const int32_t kind = m_window->Kind();
    if (kind == MW_KIND_LIST_BOX || kind == kMessageBoxKind || kind == MW_KIND_TEXT_INPUT) {
      FieldRule();
      Erase(&m_fieldRect);
      return false;
    }
  }
  if (!m_image) m_image = LoadImage(kImageFile);
  if (!m_image) return false;  // tried again at the next draw
  fwSize size(0, 0);
  if (!mw_ImageSize(m_image, &size) || size.width <= 0 || size.height <= 0) return false;
  if (!mw_BindScreen(m_graphics)) return false;
  m_caretRect = fwRect(x, y, x + size.width, y + size.height);
  // The pixels must be saved before the image is drawn, or the caret itself would be restored
  // later. A background already held is kept for the same reason.
  if (!m_background && !m_suppressed) {
    m_background = mw_NewBackground(size.width, size.height, &m_backgroundBitmap);
    if (m_background) mw_SaveScreen(m_graphics, m_caretRect, m_backgroundBitmap);
  }
  if (area) {
    // A null rectangle is replaced, not joined, so that its coordinates do not stretch the area.
    if (area->IsRectNull()) *area = m_caretRect;
    else area->UnionWith(m_caretRect);
  }
  // What is kept is the rectangle the clip gave back, and the next Erase restores just that.
  m_caretRect = mw_DrawClipped(m_graphics, m_image, m_caretRect, fwPoint(x, y));
  return true;
}

void mwCaret::Erase(const fwRect* rect) {
  if (!m_background) return;
  // If painting is suppressed or the screen cannot be bound, the background is still dropped, so
  // the next Draw saves a fresh one.
  if (!m_suppressed && mw_BindScreen(m_graphics)) {
    const fwRect popped = mw_DrawClipped(m_graphics, m_background, rect ? *rect : m_caretRect, fwPoint(x, y));
    mwCanvas::FlushScreenRect(&popped);
  }
  DropBackground();
}

// SurfaceView: a platform window's pixels and input in a Qt widget. UI thread.
#include "host/hsSurfaceView.h"

#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/win32/win32_memory.h"

namespace {

constexpr WPARAM kVkPrior = 0x21;  // page up
constexpr WPARAM kVkNext = 0x22;   // page down
// The numeric pad's "+" and "-": the library's zoom keys.
constexpr WPARAM kVkAdd = 0x6B;
constexpr WPARAM kVkSubtract = 0x6D;

// The zoom keys: "+" and "-" of the numeric pad, and Ctrl with "+" (or
// "=", the same key without Shift) and "-". 0 for every other key.
WPARAM ZoomKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool pad = modifiers & Qt::KeypadModifier;
  const bool control = modifiers & Qt::ControlModifier;
  if (key == Qt::Key_Plus && (pad || control)) return kVkAdd;
  if (key == Qt::Key_Equal && control && !pad) return kVkAdd;
  if (key == Qt::Key_Minus && (pad || control)) return kVkSubtract;
  return 0;
}

// The history keys: Alt with Left and Right, and a keyboard's own Back and
// Forward keys (VK_BROWSER_BACK and VK_BROWSER_FORWARD). 0 for every other key.
WPARAM HistoryKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool alt = modifiers & Qt::AltModifier;
  if (key == Qt::Key_Back || (alt && key == Qt::Key_Left)) return 0xA6;
  if (key == Qt::Key_Forward || (alt && key == Qt::Key_Right)) return 0xA7;
  return 0;
}

// The virtual keys of Qt's keys that have no text.
WPARAM VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_Space: return VK_SPACE;
    default: break;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WPARAM>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WPARAM>('0' + (key - Qt::Key_0));
  return 0;
}

}  // namespace

SurfaceView::SurfaceView(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  corvane::win32::SetSurfaceListener(window_, OnSurfaceChanged, this);
}

SurfaceView::~SurfaceView() {
  if (IsWindow(window_)) corvane::win32::SetSurfaceListener(window_, nullptr, nullptr);
}

void SurfaceView::OnSurfaceChanged(void* self, HWND, const RECT& r) {
  auto* view = static_cast<SurfaceView*>(self);
  view->update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void SurfaceView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  corvane::win32::WindowSurface s;
  if (!IsWindow(window_) || !corvane::win32::GetWindowSurface(window_, &s)) {
    painter.fillRect(event->rect(), Qt::white);
    return;
  }
  const QImage image(reinterpret_cast<const uchar*>(s.pixels), s.width, s.height, s.stride * 4, QImage::Format_RGB32);
  MapNewBackingStore();
  painter.drawImage(event->rect().topLeft(), image, event->rect());
}

void SurfaceView::MapNewBackingStore() {
  QBackingStore* store = window()->backingStore();
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return;
  const auto* pixels = static_cast<const QImage*>(device);
  const uchar* bits = pixels->constBits();
  const size_t bytes = size_t(pixels->sizeInBytes());
  if (bits == mappedBits_ && bytes == mappedBytes_) return;
  mappedBits_ = bits;
  mappedBytes_ = bytes;
  corvane::win32::MapPagesForWriting(const_cast<uchar*>(bits), bytes);
}

void SurfaceView::PostPointer(UINT message, QMouseEvent* event, WPARAM keys) {
  const int x = event->pos().x();
  const int y = event->pos().y();
  PostMessageW(window_, message, keys, MAKELPARAM(x, y));
}

void SurfaceView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostPointer(WM_LBUTTONDOWN, event, MK_LBUTTON);
}

void SurfaceView::mouseMoveEvent(QMouseEvent* event) {
  PostPointer(WM_MOUSEMOVE, event, (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0);
}

void SurfaceView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostPointer(WM_LBUTTONUP, event, 0);
}

void SurfaceView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PostPointer(WM_LBUTTONDBLCLK, event, MK_LBUTTON);
}

void SurfaceView::wheelEvent(QWheelEvent* event) {
  // The turn in the high word of wParam (120 a notch, away from the user
  // positive), the point in client positions as the other pointer messages.
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  const QPoint at = event->position().toPoint();
  PostMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<int16_t>(delta))),
               MAKELPARAM(at.x(), at.y()));
}

void SurfaceView::keyPressEvent(QKeyEvent* event) {
  if (WPARAM history = HistoryKey(event->key(), event->modifiers())) {
    PostMessageW(window_, WM_KEYDOWN, history, 1);
    return;
  }
  if (WPARAM zoom = ZoomKey(event->key(), event->modifiers())) {
    PostMessageW(window_, WM_KEYDOWN, zoom, 1);
    // A Ctrl combination types nothing; the pad's signs still do.
    if (event->modifiers() & Qt::ControlModifier) return;
  } else if (WPARAM vk = VirtualKey(event->key())) {
    PostMessageW(window_, WM_KEYDOWN, vk, 1);
  }
  for (QChar c : event->text()) {
    if (c.unicode() >= 0x20 || c == QLatin1Char('\r') || c == QLatin1Char('\b')) {
      PostMessageW(window_, WM_CHAR, c.unicode(), 1);
    }
  }
}

void SurfaceView::keyReleaseEvent(QKeyEvent* event) {
  WPARAM vk = HistoryKey(event->key(), event->modifiers());
  if (!vk) vk = ZoomKey(event->key(), event->modifiers());
  if (!vk) vk = VirtualKey(event->key());
  if (vk) PostMessageW(window_, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

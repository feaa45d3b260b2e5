// The modal background (see uiModalBackground.h).
#include "ui/toolkit/uiModalBackground.h"

#include <new>

#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

// Every window manager of the program makes its background through this
// unit once it is part of the program.
struct Installer {
  // Constructing g_installer hands Make to the window manager during static initialisation, so the
  // manager can build backgrounds without knowing this class. Make returns either a fully created
  // window or null, never a half-made one.
  Installer() { uiWindowManager::SetModalBackgroundMaker(&uiModalBackground::Make); }
} g_installer;

fwRect ScreenRect() {
  const fwSize size = uiWindowManager::ClientAreaSize();
  return fwRect(0, 0, size.width, size.height);
}

}  // namespace

uiModalBackground::~uiModalBackground() = default;

int uiModalBackground::Create(uiWindow* parent) {
  const fwRect screen = ScreenRect();
  return uiWindow::Create(parent, &screen, UIWS_ABSOLUTE | UIWS_TRANSPARENT);
}

uiWindow* uiModalBackground::Make(uiWindow* parent) {
  auto* background = new (std::nothrow) uiModalBackground();
  if (!background) return nullptr;
  if (!background->Create(parent)) {
    delete background;
    return nullptr;
  }
  return background;
}

void uiModalBackground::OnLayoutChanged(uint32_t) {
  const fwRect screen = ScreenRect();
  SetRect(&screen, 1);
  SetContentSize(screen.Width(), screen.Height());
}

fwResult uiModalBackground::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  // Only four zeros mean no hole. A hole that starts at the origin, such as (0, 0, 50, 50), still
  // takes the path with bands.
  if (m_hole.left == 0 && m_hole.top == 0 && m_hole.right == 0 && m_hole.bottom == 0) {
    painter.FillRect(&client, kShade);
    return UI_NOT_HANDLED;
  }
  // The four bands around the hole; the hole keeps what lies below.
  const fwRect bands[4] = {
      fwRect(0, 0, client.right, m_hole.top),
      fwRect(0, m_hole.top, m_hole.left, m_hole.bottom),
      fwRect(m_hole.right, m_hole.top, client.right, m_hole.bottom),
      fwRect(0, m_hole.bottom, client.right, client.bottom),
  };
  // With a 320 by 480 client and the hole (20, 100, 300, 400), the bands are 320x100, 20x300,
  // 20x300 and 320x80. They do not overlap, which matters because a half-transparent shade painted
  // twice would be darker. A hole that touches an edge gives an empty band, which is skipped.
  for (const fwRect& band : bands) {
    if (band.right > band.left && band.bottom > band.top) painter.FillRect(&band, kShade);
  }
  return UI_NOT_HANDLED;
}

void uiModalBackground::TellActiveFrame(uint32_t id) {
  uiWindowManager* manager = uiAppContext::WindowManager();
  if (!manager) return;
  // Looked up afresh for each event, so when handling the tap changes the active frame, the
  // release that follows goes to the new one.
  uiWindow* frame = manager->GetActiveFrame();
  if (!frame) return;
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(this), 0};
  uiWindow::DispatchEvent(frame, &event);
}

fwResult uiModalBackground::OnPointerUp(int32_t x, int32_t y) {
  // The pressed state and the capture are cleared before the tracker and the frame are called, so
  // their handlers do not run with the pointer still held.
  m_pressed = 0;
  if (m_native) m_native->ReleaseCapture();
  // The tracker may report the tap first (at once); then the release.
  if (m_tracker) m_tracker->OnPointerUp(x, y);
  TellActiveFrame(UIEV_BACKGROUND_RELEASE);
  return UI_NOT_HANDLED;
}

fwResult uiModalBackground::OnTap(int32_t, int32_t) {
  TellActiveFrame(UIEV_BACKGROUND_TAP);
  return UI_NOT_HANDLED;
}

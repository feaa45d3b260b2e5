// LMessagePump: the platform queue inside Qt's event loop. UI thread.
#include "standins/lcommon/lcMessagePump.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

namespace {
// The application object owns the pump. The QPointer turns null when the pump is deleted, so
// instance() never returns a dangling pointer.
QPointer<LMessagePump> g_pump;
}  // namespace

MSG LMakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

LMessagePump* LMessagePump::instance() {
  if (!g_pump) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    g_pump = new LMessagePump(app);
  }
  return g_pump;
}

LMessagePump::LMessagePump(QObject* parent) : QObject(parent) {
  const int fd = corvane::win32::GetMessageQueueFd();
  // Without a queue descriptor there is no notifier, and messages move only when drain is called
  // directly.
  if (fd >= 0) {
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
  }
}

LMessagePump::~LMessagePump() = default;

int LMessagePump::drain(int limit) {
  int taken = 0;
  MSG msg;
  // The limit is tested before PeekMessageW, so no message is removed and then left undelivered.
  while (taken < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++taken;
    // A message the filter consumed still counts towards the limit and the result.
    if (filter_ && filter_(&msg)) continue;
    DispatchMessageW(&msg);
  }
  return taken;
}

// BrowserApplication: the message filter. UI thread.
#include "host/hsApplication.h"

#include <QDebug>

#include "platform/lcommon/lcMessagePump.h"

BrowserApplication::BrowserApplication(int& argc, char** argv) : QApplication(argc, argv) {
  if (LMessagePump* pump = LMessagePump::instance()) {
    pump->setFilter([this](MSG* m) { return winEventFilter(m); });
  }
}

BrowserApplication::~BrowserApplication() {
  if (LMessagePump* pump = LMessagePump::instance()) pump->setFilter(nullptr);
}

void CharReposter::Filter(const MSG& m) {
  if (m.message != WM_CHAR) return;
  for (auto it = reposted_.begin(); it != reposted_.end(); ++it) {
    if (it->hwnd == m.hwnd && it->wParam == m.wParam && it->lParam == m.lParam) {
      reposted_.erase(it);
      return;  // our own copy: it passes once
    }
  }
  qDebug() << "BrowserApplication::winEventFilter" << m.wParam;
  HWND focus = GetFocus();
  if (focus && PostMessageW(focus, WM_CHAR, m.wParam, m.lParam)) {
    MSG copy = m;
    copy.hwnd = focus;
    reposted_.push_back(copy);
  }
}

bool BrowserApplication::winEventFilter(MSG* m) {
  if (m) reposter_.Filter(*m);
  return false;
}

// BrowserApplication: the message filter. UI thread.
#include "host/hsApplication.h"

#include <QDebug>

#include "standins/lcommon/lcMessagePump.h"

BrowserApplication::BrowserApplication(int& argc, char** argv) : QApplication(argc, argv) {
  if (LMessagePump* pump = LMessagePump::instance()) {
    pump->setFilter([this](MSG* m) { return winEventFilter(m); });
  }
}

BrowserApplication::~BrowserApplication() {
  if (LMessagePump* pump = LMessagePump::instance()) pump->setFilter(nullptr);
}

namespace {

const char* CharacterClass(WPARAM c) {
  if (c < 0x20 || c == 0x7F) return "control";
  if (c == ' ') return "space";
  if (c >= '0' && c <= '9') return "digit";
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) return "letter";
  return "sign";
}

}  // namespace

void CharReposter::Filter(const MSG& m) {
  if (m.message != WM_CHAR) return;
  for (auto it = reposted_.begin(); it != reposted_.end(); ++it) {
    if (it->hwnd == m.hwnd && it->wParam == m.wParam && it->lParam == m.lParam) {
      reposted_.erase(it);
      return;  // our own copy: it passes once
    }
  }
  HWND focus = GetFocus();
  // The log names the kind of character only: what is typed (a password
  // among it) never reaches the log, and nothing at all is logged for a
  // password field.
  if (!focus || !(GetWindowLongW(focus, GWL_STYLE) & ES_PASSWORD)) {
    qDebug() << "BrowserApplication::winEventFilter" << CharacterClass(m.wParam);
  }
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

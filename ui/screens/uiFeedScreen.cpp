// The feed screens' base (see uiFeedScreen.h).
#include "ui/screens/uiFeedScreen.h"

uiFeedScreen::uiFeedScreen() = default;

uiFeedScreen::~uiFeedScreen() {
  // A derived screen's parts are gone here: only the dialog's windows go.
  if (!m_closing) {
    m_closing = 1;
    uiDialog::Destroy();
  }
}

void uiFeedScreen::Destroy() {
  if (m_closing) return;
  m_closing = 1;
  if (HasSubScreen()) {
    // Its close ends by running this screen's Close.
    DestroySubScreen();
    return;
  }
  Close();
}

void uiFeedScreen::Close() {
  uiDialog::Destroy();
  if (m_owner && m_owner->IsClosing()) m_owner->Close();
}

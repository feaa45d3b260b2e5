// The base of the news-feed screens (channel list, item list, feed
// selection): full-screen dialogs that open one another in a chain. Closing
// runs from the innermost screen outward: a screen with an open sub-screen
// destroys that one first, and only when the sub-screen's own close has
// ended does the opener run its Close; so each screen saves its state and
// releases its RSS client objects before its opener goes. A screen opened
// alone (its owner not closing) leaves its owner open. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiDialog.h"

class uiFeedScreen : public uiDialog {
 public:
  uiFeedScreen();
  ~uiFeedScreen() override;
  // The close protocol (see above); also run by the destructor when the
  // screen was not closed before.
  void Destroy() override;
  // The screen's own closing work; the base destroys the dialog's windows
  // and then, when the owner is closing, runs the owner's Close. A derived
  // screen does its work and ends with uiFeedScreen::Close.
  virtual void Close();
  // Destroys the feed screen this one has open.
  virtual void DestroySubScreen() = 0;
  // True while a feed screen opened by this one still has its window.
  virtual int HasSubScreen() = 0;
  virtual int Query() { return 0; }

  // Set by the opener after creation.
  void SetOwnerScreen(uiFeedScreen* owner) { m_owner = owner; }
  uiFeedScreen* OwnerScreen() const { return m_owner; }
  bool IsClosing() const { return m_closing != 0; }

 private:
  uiFeedScreen* m_owner = nullptr;  // not owned
  uint8_t m_closing = 0;
};

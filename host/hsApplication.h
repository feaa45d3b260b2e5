// BrowserApplication: the host program's application object. Its filter sees
// every message the platform pump takes from the queue (as winEventFilter
// did) and re-posts character messages to the focus window. UI thread.
#pragma once

#include <QApplication>

#include <deque>

#include "platform/win32/win32.h"

class BrowserApplication : public QApplication {
  Q_OBJECT

 public:
  BrowserApplication(int& argc, char** argv);
  ~BrowserApplication() override;

  // Answers false: the message is still dispatched.
  virtual bool winEventFilter(MSG* message);

 private:
  // Character messages this filter posted itself, in order: they pass
  // without being posted again.
  std::deque<MSG> reposted_;
};

// BrowserApplication: the host program's application object. Its filter sees
// every message the platform pump takes from the queue (as winEventFilter
// did) and re-posts character messages to the focus window. UI thread.
#pragma once

#include <QApplication>

#include <deque>

#include "platform/win32/win32.h"

// Re-posts character messages to the focus window, once: a character message
// it posted itself passes without being posted again (else a message for the
// focus window would be posted to itself without end).
class CharReposter {
 public:
  void Filter(const MSG& message);
  size_t pending() const { return reposted_.size(); }

 private:
  std::deque<MSG> reposted_;  // posted by this filter, not yet seen again
};

class BrowserApplication : public QApplication {
  Q_OBJECT

 public:
  BrowserApplication(int& argc, char** argv);
  ~BrowserApplication() override;

  // Answers false: the message is still dispatched.
  virtual bool winEventFilter(MSG* message);

 private:
  CharReposter reposter_;
};

// LMessagePump: the platform's message queue pumped inside Qt's event loop.
// A socket notifier watches the UI thread's queue descriptor; what waits is
// drained with PeekMessageW and dispatched to the platform windows' procedures
// (LMainWindow::winEvent among them). A filter sees every message first, as
// an application's native event filter does. UI thread only.
#pragma once

#include <QObject>

#include <functional>

#include "platform/win32/win32.h"

class QSocketNotifier;

// The record of a message that a window procedure received, as a native
// event filter or winEvent takes it.
MSG LMakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure of a native window whose user data is a widget of
// type W with winEvent(MSG*, long*): what winEvent does not consume goes to
// the platform's default handling.
template <class W>
LRESULT CALLBACK LWinEventProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* self = reinterpret_cast<W*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    MSG m = LMakeMessage(hwnd, message, wParam, lParam);
    long result = 0;
    if (self->winEvent(&m, &result)) return static_cast<LRESULT>(result);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class LMessagePump : public QObject {
  Q_OBJECT

 public:
  // Answers true when it consumed the message (then it is not dispatched).
  using Filter = std::function<bool(MSG* message)>;

  // The pump of the calling thread's queue, made on first use as a child of
  // the application object. Null before the application object exists.
  static LMessagePump* instance();

  void setFilter(Filter filter) { filter_ = std::move(filter); }

  // Dispatches what waits now, at most `limit` messages; answers how many
  // were taken from the queue.
  int drain(int limit = 1000);

 private:
  explicit LMessagePump(QObject* parent);
  ~LMessagePump() override;

  QSocketNotifier* notifier_ = nullptr;
  Filter filter_;
};

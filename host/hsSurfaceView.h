// SurfaceView: shows the pixels of a platform window inside a Qt widget and
// turns Qt's pointer and key input on it into the window messages the
// platform delivers (posted to that window). Repaints follow the window's
// surface changes. UI thread.
#pragma once

#include <QWidget>

#include "platform/win32/win32.h"

class SurfaceView : public QWidget {
  Q_OBJECT

 public:
  SurfaceView(HWND window, QWidget* parent);
  ~SurfaceView() override;

 protected:
  // Shows the window's surface as it is. The library keeps drawing into it
  // while the widget is hidden (the window stays visible to the platform),
  // so a widget shown again shows the library's last drawing without asking
  // it to paint anew.
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  static void OnSurfaceChanged(void* self, HWND window, const RECT& changed);
  void PostPointer(UINT message, QMouseEvent* event, WPARAM keys);
  // The window's backing store is made anew at its first paint and on
  // resizes, and this view's paint writes most of it: its pages are mapped
  // together before, once for each new store.
  void MapNewBackingStore();

  HWND window_;
  const uchar* mappedBits_ = nullptr;
  size_t mappedBytes_ = 0;
};

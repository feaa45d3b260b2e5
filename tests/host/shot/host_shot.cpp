// Shows the browser frame for the page type of argument 2 on the X screen,
// lets the library start, and writes a picture of the whole screen to the PNG
// file of argument 1. Exit 0 when the picture was written.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>

#include "host/hsBrowser.h"
#include "host/hsBrowserFrame.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString out = QString::fromLocal8Bit(argv[1]);
  // The frame reads its page type from argument 1 of the application.
  char* args[] = {argv[0], argv[2], nullptr};
  int count = 2;
  QApplication app(count, args);
  BrowserFrame frame;
  QPalette palette = frame.palette();
  palette.setColor(QPalette::Window, QColor(41, 50, 61));
  frame.setPalette(palette);
  frame.setAutoFillBackground(true);
  frame.move(0, 0);
  frame.show();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 1500) app.processEvents(QEventLoop::AllEvents, 20);
  if (!frame.browser()->engine()) return 3;
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return shot.save(out, "PNG") ? 0 : 4;
}

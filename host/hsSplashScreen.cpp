// LSplashScreen. UI thread.
#include "host/hsSplashScreen.h"

#include <QPainter>

namespace {
QPixmap Background() {
  QPixmap screen(1024, 600);
  screen.fill(Qt::white);
  return screen;
}
}  // namespace

// The bundle is linked from a static library: its registration is pulled in
// by name (outside any namespace, as the registration function is global).
static void LoadBundle() { Q_INIT_RESOURCE(CorvaneBrowser); }

LSplashScreen::LSplashScreen() : QSplashScreen(Background()), timeLine_(2000) {
  LoadBundle();
  image_ = QPixmap(":/CorvaneBrowser/Resources/1.png");
  connect(&timeLine_, SIGNAL(valueChanged(qreal)), this, SLOT(timeValueChanged(qreal)));
}

void LSplashScreen::timeValueChanged(qreal value) {
  angle_ = 360.0 * value;
  repaint();
}

void LSplashScreen::showEvent(QShowEvent* event) {
  QSplashScreen::showEvent(event);
  timeLine_.stop();
  timeLine_.setCurrentTime(0);
  timeLine_.start();
}

void LSplashScreen::drawContents(QPainter* painter) {
  painter->save();
  painter->translate(512, 300);
  painter->rotate(angle_);
  painter->drawPixmap(-image_.width() / 2, -image_.height() / 2, image_);
  painter->restore();
  QSplashScreen::drawContents(painter);
}

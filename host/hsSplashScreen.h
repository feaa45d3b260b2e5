// LSplashScreen: the host program's splash screen, a 1024x600 white screen
// on which the bundle's image "1.png" turns once about the point (512, 300)
// while its 2000 ms time line runs. The program never makes one. UI thread.
#pragma once

#include <QPixmap>
#include <QSplashScreen>
#include <QTimeLine>

class LSplashScreen : public QSplashScreen {
  Q_OBJECT

 public:
  LSplashScreen();

  // The image's rotation in degrees, clockwise on the screen.
  qreal angle() const { return angle_; }
  QTimeLine* timeLine() { return &timeLine_; }

 public slots:
  // Sets the rotation to 360 degrees times the time line's value and
  // repaints.
  void timeValueChanged(qreal value);

 protected:
  // The time line starts each time the splash is shown.
  void showEvent(QShowEvent* event) override;
  void drawContents(QPainter* painter) override;

 private:
  QTimeLine timeLine_;
  QPixmap image_;
  qreal angle_ = 0;
};

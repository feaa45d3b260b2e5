// The two classes of the program that it never makes itself: the keyboard
// object with its one slot, and the splash screen whose time line turns the
// bundle's image about the screen's centre. In this process (offscreen).
#include <gtest/gtest.h>

#include <QImage>
#include <QMetaMethod>
#include <QTimer>

#include <string>
#include <vector>

#include "host/hsKeyBoard.h"
#include "host/hsSplashScreen.h"
#include "tests/host/cases/host_support.h"

namespace {

// The signatures of the methods a class adds to its base (qreal as the
// meta-object writes it, double).
std::vector<std::string> OwnMethods(const QMetaObject& mo) {
  std::vector<std::string> names;
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    names.push_back(mo.method(i).methodSignature().toStdString());
  }
  return names;
}

TEST(KeyBoard, HasOnlyItsShowSlot) {
  hosttest::App();
  const QMetaObject& mo = LKeyBoard::staticMetaObject;
  EXPECT_STREQ(mo.className(), "LKeyBoard");
  EXPECT_STREQ(mo.superClass()->className(), "QObject");
  EXPECT_EQ(OwnMethods(mo), std::vector<std::string>{"showKeyboard()"});
  EXPECT_EQ(mo.method(mo.methodOffset()).methodType(), QMetaMethod::Slot);
  LKeyBoard keyboard;
  QTimer timer;
  EXPECT_TRUE(QObject::connect(&timer, SIGNAL(timeout()), &keyboard, SLOT(showKeyboard())));
  EXPECT_TRUE(QMetaObject::invokeMethod(&keyboard, "showKeyboard"));
}

// The colours of the image "1.png": its left half blue, its right half
// orange, on the white screen.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0x1f, 0x5f, 0xbf);
const QRgb kOrange = qRgb(0xf0, 0x8c, 0x1e);

TEST(SplashScreen, TurnsTheImageAboutTheCentre) {
  hosttest::App();
  const QMetaObject& mo = LSplashScreen::staticMetaObject;
  EXPECT_STREQ(mo.className(), "LSplashScreen");
  EXPECT_STREQ(mo.superClass()->className(), "QSplashScreen");
  EXPECT_EQ(OwnMethods(mo), std::vector<std::string>{"timeValueChanged(double)"});

  LSplashScreen splash;
  EXPECT_EQ(splash.size(), QSize(1024, 600));
  EXPECT_EQ(splash.timeLine()->duration(), 2000);

  // Points 80 pixels right of, below, left of and above (512, 300): the
  // orange half turns clockwise through them as the angle grows.
  const QPoint points[] = {{592, 300}, {512, 380}, {432, 300}, {512, 220}};
  struct Case {
    qreal value;
    qreal angle;
    QRgb at[4];
  };
  const Case cases[] = {
      {0.0, 0, {kOrange, kWhite, kBlue, kWhite}},
      {0.25, 90, {kWhite, kOrange, kWhite, kBlue}},
      {0.5, 180, {kBlue, kWhite, kOrange, kWhite}},
      {0.75, 270, {kWhite, kBlue, kWhite, kOrange}},
      {1.0, 360, {kOrange, kWhite, kBlue, kWhite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    splash.timeValueChanged(c.value);
    EXPECT_DOUBLE_EQ(splash.angle(), c.angle);
    const QImage screen = splash.grab().toImage();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(screen.pixel(points[i]) & 0xFFFFFF, c.at[i] & 0xFFFFFF) << "point " << i;
    }
  }

  // The time line drives the slot: its value at each time sets the angle.
  for (int ms : {500, 1000, 2000}) {
    splash.timeLine()->setCurrentTime(ms);
    EXPECT_NEAR(splash.angle(), 360.0 * splash.timeLine()->valueForTime(ms), 1e-9) << ms;
  }
  EXPECT_NEAR(splash.angle(), 360.0, 1e-9);

  // Shown, the splash runs its time line from the start to the full turn.
  splash.timeValueChanged(0);
  splash.show();
  EXPECT_EQ(splash.timeLine()->state(), QTimeLine::Running);
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(20000);
  while (splash.timeLine()->state() == QTimeLine::Running && guard.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_EQ(splash.timeLine()->state(), QTimeLine::NotRunning);
  EXPECT_NEAR(splash.angle(), 360.0, 1e-9);
  splash.hide();
}

}  // namespace

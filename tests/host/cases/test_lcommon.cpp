// The suite helper library stand-in: the main-window base and its native
// window fed by the platform's message pump, the frame base, the database
// connection, the system language and the translations.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "standins/lcommon/lcCommon.h"
#include "standins/lcommon/lcMainFrame.h"
#include "standins/lcommon/lcMainWindow.h"
#include "standins/lcommon/lcMessagePump.h"
#include "tests/host/cases/host_support.h"

namespace {

// Sets or clears an environment variable for the object's life.
class EnvValue {
 public:
  EnvValue(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvValue() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A main window that records what reaches winEvent.
class RecordingWindow : public LMainWindow {
 public:
  bool winEvent(MSG* message, long* result) override {
    seen.push_back(message->message);
    return LMainWindow::winEvent(message, result);
  }
  std::vector<UINT> seen;
};

TEST(LMainWindowTest, SuiteMessageIsRegisteredUnderOneName) {
  hosttest::App();
  LMainWindow a;
  LMainWindow b;
  EXPECT_NE(a.suiteMessage, 0u);
  EXPECT_GE(a.suiteMessage, 0xC000u);
  EXPECT_EQ(a.suiteMessage, b.suiteMessage);
  EXPECT_EQ(a.suiteMessage, RegisterWindowMessageW(kSuiteMessageName));
}

// The suite's requests by the high half of lParam; what the base does not
// know goes on to the platform's default handling.
TEST(LMainWindowTest, SuiteRequestsRunTheVirtualOperations) {
  hosttest::App();
  RecordingWindow w;
  HWND native = w.createNativeWindow("LMainWindowTestClass");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(w.nativeWindow(), native);
  char16_t className[64] = {};
  GetClassNameW(native, className, 64);
  EXPECT_EQ(std::u16string(className), u"LMainWindowTestClass");
  QSignalSpy phone(&w, &LMainWindow::phoneRequested);
  QSignalSpy check(&w, &LMainWindow::checkRequested);
  QSignalSpy emergency(&w, &LMainWindow::emergencyRequested);
  struct Case {
    int high;
    bool hidden;
    int phone, check, emergency;
  } cases[] = {
      {1, true, 0, 0, 0}, {7, false, 1, 0, 0}, {8, false, 0, 1, 0}, {9, false, 0, 0, 1}, {3, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    w.show();
    phone.clear();
    check.clear();
    emergency.clear();
    SendMessageW(native, w.suiteMessage, 100, static_cast<LPARAM>(c.high) << 16 | 5);
    EXPECT_EQ(w.isHidden(), c.hidden);
    EXPECT_EQ(phone.count(), c.phone);
    EXPECT_EQ(check.count(), c.check);
    EXPECT_EQ(emergency.count(), c.emergency);
  }
  // Other messages are not consumed: the default handling answers them.
  SetWindowTextW(native, u"caption");
  char16_t text[16] = {};
  EXPECT_EQ(GetWindowTextW(native, text, 16), 7);
  w.hide();
}

// Posted messages reach winEvent through the pump inside Qt's event loop, and
// the pump's filter sees each one first.
TEST(LMainWindowTest, PostedMessagesArriveThroughThePump) {
  QApplication* app = hosttest::App();
  RecordingWindow w;
  HWND native = w.createNativeWindow("LMainWindowPumpClass");
  ASSERT_NE(native, nullptr);
  std::vector<UINT> filtered;
  LMessagePump::instance()->setFilter([&](MSG* m) {
    filtered.push_back(m->message);
    return m->message == WM_USER + 9;  // consumed by the filter
  });
  w.show();
  PostMessageW(native, WM_USER + 7, 1, 2);
  PostMessageW(native, WM_USER + 9, 0, 0);
  PostMessageW(native, w.suiteMessage, 100, 1 << 16);
  for (int i = 0; i < 100 && w.isVisible(); ++i) app->processEvents(QEventLoop::AllEvents, 10);
  LMessagePump::instance()->setFilter(nullptr);
  EXPECT_TRUE(w.isHidden());
  EXPECT_NE(std::find(w.seen.begin(), w.seen.end(), WM_USER + 7), w.seen.end());
  EXPECT_EQ(std::find(w.seen.begin(), w.seen.end(), WM_USER + 9), w.seen.end());
  EXPECT_NE(std::find(filtered.begin(), filtered.end(), WM_USER + 9), filtered.end());
  EXPECT_NE(std::find(filtered.begin(), filtered.end(), WM_USER + 7), filtered.end());
}

TEST(LMainFrameTest, CaptionAndKeyboardRequest) {
  hosttest::App();
  LMainFrame frame;
  EXPECT_TRUE(frame.caption().isEmpty());
  frame.setCaption("Sorvin");
  EXPECT_EQ(frame.caption(), "Sorvin");
  QSignalSpy spy(&frame, &LMainFrame::keyboardRequested);
  frame.OnKeyboardRequested(QPoint(3, 4), true, KEYPAD_MODE_NUMBER);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toPoint(), QPoint(3, 4));
  EXPECT_EQ(spy[0][1].toBool(), true);
  EXPECT_EQ(spy[0][2].toInt(), int(KEYPAD_MODE_NUMBER));
  // The caption is drawn along the bottom edge.
  frame.resize(300, 100);
  frame.setStyleSheet("");
  QPalette p = frame.palette();
  p.setColor(QPalette::Window, Qt::black);
  frame.setPalette(p);
  frame.setAutoFillBackground(true);
  frame.setCaption(QString(8, QChar(0x2588)));  // full blocks: light pixels for sure
  QImage shot = frame.grab().toImage();
  int light = 0;
  for (int y = 76; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) light += qGray(shot.pixel(x, y)) > 128;
  }
  int lightAbove = 0;
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 300; ++x) lightAbove += qGray(shot.pixel(x, y)) > 128;
  }
  EXPECT_GT(light, 20);
  EXPECT_EQ(lightAbove, 0);
}

TEST(LCommonTest, SqlConnectionsByName) {
  hosttest::App();
  QSqlDatabase a = getSqlDataBase(QString());
  EXPECT_EQ(a.connectionName(), QString::fromLatin1(QSqlDatabase::defaultConnection));
  EXPECT_EQ(a.driverName(), "QSQLITE");
  QSqlDatabase b = getSqlDataBase("suite");
  EXPECT_EQ(b.connectionName(), "suite");
  peer::TempDir dir;
  b.setDatabaseName(QString::fromStdString(dir.path() + "/x.db3"));
  ASSERT_TRUE(b.open());
  EXPECT_TRUE(getSqlDataBase("suite").isOpen());  // the same connection again
  b.close();
  EXPECT_FALSE(getSqlDataBase("suite").isOpen());
}

TEST(LCommonTest, SystemLanguageIsAFolderName) {
  struct Case {
    const char* lang;
    const char* expected;
  } cases[] = {
      {"ko_KR.UTF-8", "ko"}, {"en_US", "en"},  {"de", "de"}, {"zh_CN.GB2312", "zh"}, {"KO_kr", "ko"},
      {"fil_PH", "fil"},     {"C", "en"},      {"POSIX", "en"}, {"", "en"},          {nullptr, "en"},
      {"../etc", "en"},      {"k/o_KR", "en"}, {"sr@latin", "sr"},
  };
  for (const Case& c : cases) {
    EnvValue lang("LANG", c.lang);
    EXPECT_EQ(getSysLocale(), c.expected) << (c.lang ? c.lang : "(unset)");
  }
}

// A .qm file made by lrelease from a .ts file is installed when the language
// has one, and nothing is installed when it has none.
TEST(LCommonTest, TranslationsOfTheLanguageAreInstalled) {
  QApplication* app = hosttest::App();
  peer::TempDir dir;
  const std::string base = dir.path() + "/" + QCoreApplication::applicationName().toStdString() + "_ko";
  std::ofstream(base + ".ts") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<!DOCTYPE TS><TS version=\"2.1\" language=\"ko\"><context><name>LCommonTest</name>"
                                 "<message><source>Help</source><translation>\xEB\x8F\x84\xEC\x9B\x80\xEB\xA7\x90"
                                 "</translation></message></context></TS>\n";
  const std::string command = "/usr/lib/qt5/bin/lrelease -silent '" + base + ".ts' -qm '" + base + ".qm'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EnvValue folder("LCOMMON_TRANSLATIONS", dir.path().c_str());
  {
    EnvValue lang("LANG", "de_DE.UTF-8");  // no file for this language
    EXPECT_FALSE(setTranslationFile(app));
    EXPECT_EQ(QCoreApplication::translate("LCommonTest", "Help"), "Help");
  }
  EnvValue lang("LANG", "ko_KR.UTF-8");
  EXPECT_FALSE(setTranslationFile(nullptr));
  ASSERT_TRUE(setTranslationFile(app));
  EXPECT_EQ(QCoreApplication::translate("LCommonTest", "Help"), QString::fromUtf8("\xEB\x8F\x84\xEC\x9B\x80\xEB\xA7\x90"));
  // Leave no translation behind for the other tests.
  for (QTranslator* t : app->findChildren<QTranslator*>()) QCoreApplication::removeTranslator(t);
}

}  // namespace

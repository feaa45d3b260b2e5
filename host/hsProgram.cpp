// The window side of the program CorvaneBrowser, loaded by its launcher
// (host/corvanebrowser.cpp) for a first start: sets the application font,
// makes the application object with its message filter, installs the
// suite's translations, creates the main window, shows it maximized and
// hides it at once, and runs the event loop until the window is closed or
// the library has shut itself down, or SIGTERM or SIGINT came; then it
// finalizes the library.
// fontconfig's configuration is loaded on a thread of its own while the
// application object is made (host/hsFontWarmup.h). UI thread, but for that
// warm-up.
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "host/binding/hsEngineLibrary.h"
#include "host/hsApplication.h"
#include "host/hsBrowser.h"
#include "host/hsBrowserFrame.h"
#include "host/hsFontWarmup.h"
#include "host/hsMainWindow.h"
#include "standins/lcommon/lcCommon.h"

namespace {

// Notes the first paint of the main window or of a widget inside it.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(QWidget* window) : QObject(window), window_(window) {}
  bool painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint && target->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(target);
      painted_ = window_->isVisible() && (widget == window_ || window_->isAncestorOf(widget));
    }
    return false;
  }

 private:
  QWidget* window_;
  bool painted_ = false;
};

// SIGTERM and SIGINT (a system shutdown, a service manager, Ctrl+C) end the
// program as a closed window does: the event loop ends and the library is
// finalized, which runs its Exit, so that what Exit keeps is kept. The
// handler only writes a byte into a pipe; the loop reads it through a socket
// notifier. A signal before the loop runs waits in the pipe.
class EndSignals : public QObject {
 public:
  explicit EndSignals(QCoreApplication* app) : QObject(app) {
    if (pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      s_pipe[0] = s_pipe[1] = -1;
      return;
    }
    auto* notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] {
      char bytes[16];
      while (read(s_pipe[0], bytes, sizeof bytes) > 0) {
      }
      app->quit();
    });
    struct sigaction action = {};
    action.sa_handler = &EndSignals::OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }
  ~EndSignals() override {
    // From here on the two signals end the program at once again.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    for (int& fd : s_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

 private:
  static void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (s_pipe[1] >= 0) {
      [[maybe_unused]] const ssize_t n = write(s_pipe[1], &byte, 1);
    }
    errno = saved;
  }
  static inline int s_pipe[2] = {-1, -1};
};

// With CORVANE_RUN_PNG set (./run.sh on a screen of its own), the program
// writes a picture of the screen once the main window has been shown and has
// painted, CORVANE_RUN_SECONDS (default 3) after its first paint, and ends;
// it ends with a picture too when no start shows it within a minute.
void ArrangePicture(BrowserApplication* app, CorvaneBrowser* window) {
  const QByteArray png = qgetenv("CORVANE_RUN_PNG");
  if (png.isEmpty()) return;
  int seconds = qEnvironmentVariableIntValue("CORVANE_RUN_SECONDS");
  if (seconds <= 0) seconds = 3;
  auto* watch = new FirstPaintWatch(window);
  app->installEventFilter(watch);
  auto* timer = new QTimer(app);
  auto* shown = new QElapsedTimer;
  auto* total = new QElapsedTimer;
  total->start();
  QObject::connect(timer, &QTimer::timeout, app, [=] {
    if (window->isVisible() && watch->painted() && !shown->isValid()) shown->start();
    const bool done = (shown->isValid() && shown->elapsed() >= seconds * 1000) || total->elapsed() >= 60000;
    if (!done) return;
    timer->stop();
    app->removeEventFilter(watch);
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(QString::fromLocal8Bit(png), "PNG");
    delete shown;
    delete total;
    app->quit();
  });
  timer->start(100);
}

// Qt's accessibility bridge asks for the session bus when the first window
// is made and waits for the answer. Where no bus can be reached (no address
// in the environment, no bus socket in the runtime folder, no dbus-launch to
// start one), that answer is a failure found by forking the program and
// trying each folder of the path: a named address that cannot connect gives
// the same failure at once. Where a bus can be reached, nothing changes.
void SkipUnreachableSessionBus() {
  if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && access((runtime + "/bus").constData(), F_OK) == 0) return;
  if (!QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty()) return;
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session-bus");
}

int RunBrowser(int argc, char** argv) {
  // The environment is set while this is the process's only thread: adding a
  // variable may move and free the array that getenv walks on another thread
  // (fontconfig reads its settings there on the font warm-up's thread).
  // The window shows the library's screen through a raster painter and never
  // uses OpenGL: Qt's X platform is kept from loading a GL driver at start
  // (Mesa's software one brings LLVM, about half the program's memory and a
  // third of its start). A setting in the environment still wins.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  SkipUnreachableSessionBus();
  // Qt's X platform, loaded by the application object, brings fontconfig;
  // the main window's first font lookups then find its configuration loaded.
  hsFontWarmup fonts;
  QFont font;
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferQuality | QFont::PreferAntialias));  // 192
  font.setFamily("Trebuchet MS");
  QApplication::setFont(font);
  BrowserApplication app(argc, argv);
  QCoreApplication::setApplicationName("Lumvex Web Browser");
  QCoreApplication::setApplicationVersion("1.0.0.1");
  setTranslationFile(&app);
  auto* window = new CorvaneBrowser(nullptr, Qt::WindowFlags());
  window->setWindowFlags(Qt::WindowFlags(0x800 | 0x4000000));  // frameless, stays on bottom
  window->showMaximized();
  window->hide();
  ArrangePicture(&app, window);
  // A library that shut itself down (the user chose Exit) ends the program:
  // a window it no longer draws must not stay behind it, nor take the next
  // start's hand-off.
  QBrowser* browser = window->frame()->browser();
  browser->setEngineClosedHandler([&app] { QTimer::singleShot(0, &app, &QCoreApplication::quit); });
  auto* endSignals = new EndSignals(&app);
  const int rc = app.exec();
  browser->setEngineClosedHandler(nullptr);

  // The library is finalized, so that what it keeps until its shutdown (the
  // history among it) is saved; its closing message is awaited a while.
  if (cbi_Browser_Finalize(browser->nativeWindow())) {
    QElapsedTimer waited;
    waited.start();
    while (!browser->engineClosed() && waited.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 20);
  }
  delete endSignals;
  delete window;
  return rc;
}

}  // namespace

// The launcher's entry into this side.
extern "C" __attribute__((visibility("default"))) int hs_RunProgram(int argc, char** argv) {
  return RunBrowser(argc, argv);
}

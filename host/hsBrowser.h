// QBrowser: the widget whose native window the browser library draws into.
// It starts the library on its first show (or the frame's timer), opens its
// page type, turns the library's window messages into its signals, hands
// video links to the suite's player, frees the library on request and passes
// every other native message to the library. The native window is a
// top-level platform window whose procedure is winEvent; its pixels are shown
// on a child surface. UI thread.
#pragma once

#include <QString>
#include <QTextEdit>

#include <functional>
#include <QUrl>

#include "framework/fwTypes.h"
#include "platform/win32/win32.h"

class SurfaceView;

class QBrowser : public QTextEdit {
  Q_OBJECT

 public:
  explicit QBrowser(QWidget* parent = nullptr);
  QBrowser(QWidget* parent, const QString& pageType);
  ~QBrowser() override;

  void startEngine();
  void load(const QUrl& url);
  void openType(const QString& type);
  void loadUserName();

  // Every message of the native window; true when handled here (then
  // *result is the answer), false to let the default handling run.
  virtual bool winEvent(MSG* message, long* result);

  HWND nativeWindow() const { return native_; }
  fwBrowserHandle* engine() const { return engineHandle; }
  const QString& currentUserName() const { return userName; }
  const QString& type() const { return pageType; }
  // Whether the library said it has shut down (message 3028).
  bool engineClosed() const { return engineClosed_; }
  // Called once when the library says it has shut down (the user's Exit, the
  // End key or the finalize at the program's end); the program ends on it.
  void setEngineClosedHandler(std::function<void()> handler) { engineClosedHandler_ = std::move(handler); }

  // Where the pages and the player are.
  static const char* const kBlankPage;
  // The text that shows the library's offline favorites screen.
  static const char* const kOfflineFavorites;
  static const char16_t* const kPlayer;
  static const char* const kUserDatabase;

 signals:
  void loginChanged(const QString& userName);
  void navigationStart();
  void navigationComplete();
  void navigationProgress(int percent);
  void setCaption(QString caption);

 public slots:
  void goHome();
  void stop();
  bool canGoBak();
  void goBack();
  bool canGoForward();
  void goForward();
  void refresh();
  void urlReceived(const QString& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Construct(const QString& type);
  // The file name of a video link (the last path segment ending in "wmv"
  // in any case, "%20" turned into blanks); false for any other link.
  static bool VideoName(const char* url, QByteArray* name);
  // Starts the suite's player with the name in double quotes.
  static void StartPlayer(const QByteArray& name);
  void NavigateUtf8(const QByteArray& url);
  static LRESULT CALLBACK NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  fwBrowserHandle* engineHandle = nullptr;
  QString userName;
  QString pageType;
  QTextEdit* inner_ = nullptr;
  SurfaceView* surface_ = nullptr;
  HWND native_ = nullptr;
  bool freed_ = false;  // the library was freed on request: never started again
  bool engineClosed_ = false;
  std::function<void()> engineClosedHandler_;
};

// The care portal's start address: the host setting "CarePortalURL" (a text
// value under HKEY_LOCAL_MACHINE\SOFTWARE\QM730), else the built-in address.
QString hs_CarePortalAddress();
// The current user's id: "UserID" under HKEY_LOCAL_MACHINE\SOFTWARE\QM730; 0
// when it is missing or not a number.
int hs_CurrentUserId();

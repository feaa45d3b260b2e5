// QBrowser: the browser widget, its native window and the library's
// messages; page types, hand-off texts and the current user. UI thread.
#include "host/hsBrowser.h"

#include <QDebug>
#include <QResizeEvent>
#include <QShowEvent>

#include <climits>
#include <cstring>
#include <string>

#include "framework/ids/fwMessages.h"
#include "host/binding/hsEngineLibrary.h"
#include "host/hsSurfaceView.h"
#include "host/hsUserDataBase.h"
#include "standins/lcommon/lcCommon.h"
#include "standins/lcommon/lcMessagePump.h"
#include "platform/win32/win32_strings.h"

const char* const QBrowser::kBlankPage = "file:////NANDFlash/CorvaneWM/blank.html";
const char* const QBrowser::kOfflineFavorites = "offline:favorite";
const char16_t* const QBrowser::kPlayer = u"\\NANDFlash\\QM730\\Renvale.exe";
const char* const QBrowser::kUserDatabase = "/NANDFlash/QM730/data/QM730.db3";

namespace {

// The user name seen by the last openType, process-wide.
QString& PreviousUserName() {
  static QString name;
  return name;
}

constexpr const char16_t* kWindowClass = u"QBrowser";
constexpr const char16_t* kSuiteKey = u"SOFTWARE\\QM730";
constexpr const char* kDefaultCarePortal = "http://care.vemora.example/";

// A text or number value of the suite's key; false when it is missing.
bool SuiteValue(const char16_t* name, QString* text, uint32_t* number, bool* isNumber) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSuiteKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  bool found = false;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::u16string buffer(size / 2 + 1, u'\0');
    DWORD room = size;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &room) == ERROR_SUCCESS) {
      found = true;
      *isNumber = type == REG_DWORD;
      if (type == REG_DWORD) {
        uint32_t v = 0;
        std::memcpy(&v, buffer.data(), 4);
        *number = v;
      } else {
        *text = QString::fromUtf16(buffer.c_str());
      }
    }
  }
  RegCloseKey(key);
  return found;
}

// Percent of wParam (unsigned) over lParam (signed 32 bits), in single
// precision, truncated; 0 when lParam is not positive.
int ProgressPercent(WPARAM wParam, LPARAM lParam) {
  const uint32_t done = static_cast<uint32_t>(wParam);
  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(lParam));
  if (total <= 0) return 0;
  const float percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
  if (percent >= 2147483520.0f) return INT_MAX;  // the largest float below 2^31
  return static_cast<int>(percent);
}

}  // namespace

int hs_CurrentUserId() {
  QString text;
  uint32_t number = 0;
  bool isNumber = false;
  if (!SuiteValue(u"UserID", &text, &number, &isNumber)) return 0;
  if (isNumber) return static_cast<int>(number);
  bool ok = false;
  int id = text.trimmed().toInt(&ok);
  return ok ? id : 0;
}

QString hs_CarePortalAddress() {
  QString text;
  uint32_t number = 0;
  bool isNumber = false;
  if (SuiteValue(u"CarePortalURL", &text, &number, &isNumber) && !isNumber && !text.isEmpty()) return text;
  return QString::fromLatin1(kDefaultCarePortal);
}

QBrowser::QBrowser(QWidget* parent) : QTextEdit(parent) { Construct(QString()); }

QBrowser::QBrowser(QWidget* parent, const QString& type) : QTextEdit(parent) { Construct(type); }

void QBrowser::Construct(const QString& type) {
  pageType = type;
  // The toolkit paints nothing of the text edit. Its viewport's updates are
  // off; the widget's own stay on, since in Qt 5 a widget without updates
  // shows none of its children either, and the library's pixels are shown
  // on a child (paintEvent paints nothing itself).
  viewport()->setUpdatesEnabled(false);
  // The native window: a platform window whose procedure is winEvent.
  LMessagePump::instance();
  WNDCLASSW wc{};
  wc.lpfnWndProc = NativeProc;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // registered once per process; later calls find it
  native_ = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, qMax(width(), 1), qMax(height(), 1), nullptr, nullptr,
                            nullptr, nullptr);
  if (native_) {
    SetWindowLongPtrW(native_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowTextW(native_, u"QBrowser");
  }
  inner_ = new QTextEdit(this);
  inner_->setFocusPolicy(Qt::StrongFocus);
  // The library's pixels cover the widget.
  surface_ = new SurfaceView(native_, this);
  surface_->setGeometry(rect());
  surface_->raise();
}

QBrowser::~QBrowser() {
  // The library is neither stopped nor freed; its window goes.
  delete surface_;
  surface_ = nullptr;
  if (native_) {
    SetWindowLongPtrW(native_, GWLP_USERDATA, 0);
    DestroyWindow(native_);
  }
}

void QBrowser::startEngine() {
  if (engineHandle || freed_) return;
  if (native_) corvane::win32::SetScreenSize(qMax(width(), 1), qMax(height(), 1));
  if (cbi_Browser_Initilize(native_, native_, "", &engineHandle) != CBI_STARTED) engineHandle = nullptr;
  cbi_SetFlag(engineHandle, 0);
  if (pageType.isEmpty()) pageType = QString::fromLatin1(kBlankPage);
  if (pageType.startsWith("http://") || pageType.startsWith("https://") || pageType.startsWith("file://")) {
    load(QUrl(pageType));
  } else {
    openType(pageType);
  }
}

void QBrowser::NavigateUtf8(const QByteArray& url) { cbi_Navigate(engineHandle, url.constData()); }

void QBrowser::load(const QUrl& url) { NavigateUtf8(url.toString(QUrl::None).toUtf8()); }

void QBrowser::openType(const QString& type) {
  qDebug() << "type: " << type;
  loadUserName();
  QString address;
  if (type == "help") {
    emit setCaption(tr("도움말"));
    address = QString("file:////NANDFlash/QM730/Help/%1/main.htm").arg(getSysLocale());
    qDebug() << QString("type = %1\r\n").arg(address);
  } else if (type == "sense") {
    emit setCaption(tr("건강상식"));
    address = QString("file:////NANDFlash/HealthInfo/Commonsense/%1/main.htm").arg(getSysLocale());
  } else if (type == "lumvex") {
    emit setCaption(tr("Vemora"));
    address = hs_CarePortalAddress();
  } else {
    address = type;
  }
  qDebug() << address;
  NavigateUtf8(address.toUtf8());
  QString& previous = PreviousUserName();
  if (previous != userName) emit loginChanged(userName);
  previous = userName;
}

void QBrowser::loadUserName() {
  const int id = hs_CurrentUserId();
  UserRecord record;
  std::string path;
  if (Corvane_MapDevicePath(kUserDatabase, path)) {
    UserDataBase db;
    if (db.openDataBase(QString::fromStdString(path), QString())) db.getUser(id, &record);
  }
  userName = record.name;
}

void QBrowser::urlReceived(const QString& url) {
  if (url.isEmpty()) {
    NavigateUtf8(QByteArray(kBlankPage));
    return;
  }
  if (url == "main" || url == "graph" || url == "msg" || url.startsWith("result") || url == "lumvex") {
    openType(url);
    return;
  }
  for (const char* scheme : {"http://", "https://", "file://", "about"}) {
    if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
      NavigateUtf8(url.toUtf8());
      return;
    }
  }
  if (url == "help" || url == "sense") openType(url);
  // The offline favorites: the library opens its screen for this text.
  if (url == QLatin1String(kOfflineFavorites)) NavigateUtf8(url.toUtf8());
  // Any other text ("show" among them) changes nothing.
}

void QBrowser::goHome() { openType("main"); }
void QBrowser::stop() { cbi_Stop(engineHandle); }
bool QBrowser::canGoBak() { return cbi_CanGoBack(engineHandle) != 0; }
void QBrowser::goBack() { cbi_GoBack(engineHandle); }
bool QBrowser::canGoForward() { return cbi_CanGoForward(engineHandle) != 0; }
void QBrowser::goForward() { cbi_GoForward(engineHandle); }
void QBrowser::refresh() { cbi_Reload(engineHandle); }

void QBrowser::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void QBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!engineHandle) startEngine();
}

void QBrowser::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  if (native_) MoveWindow(native_, 0, 0, qMax(width(), 1), qMax(height(), 1), TRUE);
  if (surface_) surface_->setGeometry(rect());
}

bool QBrowser::VideoName(const char* url, QByteArray* out) {
  if (!url) return false;
  const QByteArray whole(url);
  QByteArray name = whole.mid(whole.lastIndexOf('/') + 1);
  if (name.size() < 3 || name.right(3).toLower() != "wmv") return false;
  name.replace("%20", " ");
  // The name comes from a remote address: a quote or a control character
  // could add arguments of its own, so such a name is not handed off.
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '"' || b < 0x20 || b == 0x7F) return false;
  }
  *out = name;
  return true;
}

void QBrowser::StartPlayer(const QByteArray& name) {
  const std::u16string parameters = (QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"')).toStdU16String();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = kPlayer;
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) qDebug() << "QBrowser: the video player did not start" << GetLastError();
  if (info.hProcess) CloseHandle(info.hProcess);  // nothing waits for the player
}

bool QBrowser::winEvent(MSG* m, long* result) {
  switch (m->message) {
    case WM_CB_NAVIGATION_COMPLETE:
      qDebug() << "WM_CB_NAVIGATION_COMPLETE";
      emit navigationComplete();
      return false;
    case WM_CB_UNLOAD_ENGINE:
      cbi_FreeEngineLibrary();
      freed_ = true;
      return false;
    case WM_CB_RESERVED_2029:
      return false;
    case WM_CB_NAVIGATION_PROGRESS:
      qDebug() << "WM_CB_NAVIGATION_PROGRESS";
      emit navigationProgress(ProgressPercent(m->wParam, m->lParam));
      return false;
    case WM_KILLFOCUS:
      qDebug() << "QBrowser::winEvent" << "WM_KILLFOCUS";
      return false;
    case WM_ERASEBKGND:
    case WM_LBUTTONDBLCLK:
      if (result) *result = 0;
      return true;
    case WM_CB_BEFORE_NAVIGATION: {
      QByteArray name;
      if (VideoName(reinterpret_cast<const char*>(m->wParam), &name)) {
        cbi_Stop(engineHandle);
        StartPlayer(name);
        cbi_Reload(engineHandle);
      } else {
        qDebug() << "WM_CB_BEFORE_NAVIGATION";
        emit navigationStart();
      }
      return false;
    }
    // The library's callbacks drive the host too, then go on to the library.
    case WM_CB_HOST_QUERY: {
      QByteArray name;
      if (VideoName(reinterpret_cast<const char*>(m->wParam), &name)) {
        // The library cancels the load itself when the answer is 1.
        StartPlayer(name);
        if (m->lParam) *reinterpret_cast<intptr_t*>(m->lParam) = 1;
      } else {
        qDebug() << "WM_CB_BEFORE_NAVIGATION";
        emit navigationStart();
      }
      break;
    }
    case WM_CB_HOST_NOTIFY:
      emit navigationProgress(ProgressPercent(m->wParam, m->lParam));
      break;
    case WM_CB_HOST_REQUEST:
      emit navigationComplete();
      break;
    case WM_CB_ENGINE_CLOSED:
      if (!engineClosed_ && engineClosedHandler_) engineClosedHandler_();
      engineClosed_ = true;
      break;
    default:
      break;
  }
  cbi_Browser_OnEvent(m->hwnd, m->message, m->wParam, m->lParam);
  return false;
}

LRESULT CALLBACK QBrowser::NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return LWinEventProc<QBrowser>(hwnd, msg, wParam, lParam);
}

// CorvaneBrowser: the main window. UI thread.
#include "host/hsMainWindow.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QWindow>

#include <string>

#include "host/hsBrowser.h"
#include "host/hsBrowserFrame.h"
#include "host/hsInstance.h"
#include "standins/valuespace/vsSubscriber.h"
#include "platform/win32/win32_strings.h"

const char* const CorvaneBrowser::kBlankText = "<html><head><title></title></head><body></body></html>";

QString CorvaneBrowser::BlankPagePath() {
  char16_t module[261] = {};
  const DWORD n = GetModuleFileNameW(nullptr, module, 260);
  std::u16string program(module, n);
  const size_t cut = program.find_last_of(u"\\/");
  const std::u16string folder = cut == std::u16string::npos ? std::u16string() : program.substr(0, cut);
  std::string host;
  if (!Corvane_MapDevicePath(folder.c_str(), host)) return QString();
  return QString::fromStdString(host) + "/blank.html";
}

CorvaneBrowser::CorvaneBrowser(QWidget* parent, Qt::WindowFlags flags) : LMainWindow(parent, flags) {
  if (objectName().isEmpty()) setObjectName("CorvaneBrowserClass");
  resize(1000, 600);
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  policy.setHorizontalStretch(0);
  policy.setVerticalStretch(0);
  policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
  setSizePolicy(policy);
  QPalette palette;
  const QBrush white(QColor(255, 255, 255), Qt::SolidPattern);
  const QBrush slate(QColor(41, 50, 61), Qt::SolidPattern);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setBrush(group, QPalette::Base, white);
    palette.setBrush(group, QPalette::Window, slate);
  }
  palette.setBrush(QPalette::Disabled, QPalette::Base, slate);
  palette.setBrush(QPalette::Disabled, QPalette::Window, slate);
  setPalette(palette);
  QFont font;
  font.setFamily("Trebuchet MS");
  setFont(font);
  setWindowTitle("CorvaneBrowser");
  contentsWidget = new BrowserFrame(this);
  contentsWidget->setObjectName("contentsWidget");
  contentsWidget->setGeometry(QRect(0, 0, 1024, 516));
  contentsWidget->setProperty("icon", QVariant(QString(":/CorvaneBrowser/Resources/title_icon.png")));
  QMetaObject::connectSlotsByName(this);

  // The frame is laid out for 1024 pixels; in a narrower window it takes the
  // window's width, so that the page and the library's bars are not cut off
  // at the right.
  contentsWidget->setGeometry(0, 60, qMin(1024, width()), 540);
  contentsWidget->fitWidth();
  qDebug() << "start CorvaneBrowser";

  // The blank page, written once and never rewritten.
  const QString blank = BlankPagePath();
  if (!blank.isEmpty() && !QFileInfo::exists(blank)) {
    QFile file(blank);
    if (file.open(QIODevice::ReadWrite)) {
      file.write(kBlankText);
      file.close();
    }
  }

  networkSubscriber = new QValueSpaceSubscriber(QUuid("{8e29561c-a0f0-4e89-ba56-080664abc017}"),
                                                "/System/Network", this);
  connect(networkSubscriber.data(), &QValueSpaceSubscriber::contentsChanged, this,
          &CorvaneBrowser::OnNetworkChanged);

  // The native window that a second start finds by its class name.
  createNativeWindow(hs_InstanceWindowClass());
}

CorvaneBrowser::~CorvaneBrowser() {
  qDebug() << "End CorvaneBrowser";
  networkSubscriber.clear();
}

void CorvaneBrowser::OnCloseClicked() { close(); }

void CorvaneBrowser::OnNetworkChanged() {}

void CorvaneBrowser::OnHideRequested() { hide(); }

// The window asks for the focus once X shows it: X refuses the focus of a
// window that is not viewable (BadMatch), and the program's first show is
// followed at once by a hide, before X has mapped the window, so that a
// request made at the show would reach X after the window was gone again.
void CorvaneBrowser::showEvent(QShowEvent* event) {
  activateWhenExposed = true;
  if (QWindow* native = windowHandle()) {
    if (!watchingExposure) {
      native->installEventFilter(this);
      watchingExposure = true;
    }
    if (native->isExposed()) ActivateIfPending();
  }
  QDialog::showEvent(event);
}

bool CorvaneBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
    ActivateIfPending();
  }
  return LMainWindow::eventFilter(watched, event);
}

void CorvaneBrowser::ActivateIfPending() {
  if (!activateWhenExposed || !isVisible()) return;
  activateWhenExposed = false;
  activateWindow();
}

void CorvaneBrowser::hideEvent(QHideEvent* event) {
  activateWhenExposed = false;
  if (firstHide) {
    firstHide = false;
  } else {
    contentsWidget->load(QString::fromLatin1(QBrowser::kBlankPage));
  }
  QWidget::hideEvent(event);
}

bool CorvaneBrowser::winEvent(MSG* message, long* result) {
  if (message->message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message->lParam);
    QByteArray bytes;
    if (data && data->lpData) bytes = QByteArray(static_cast<const char*>(data->lpData), static_cast<int>(data->cbData));
    bytes = bytes.trimmed();
    contentsWidget->urlReceived(QString::fromUtf8(bytes));
    qDebug() << __FILE__ << "CorvaneBrowser::winEvent" << bytes;
    show();
    return LMainWindow::winEvent(message, result);
  }
  if (message->message == suiteMessage) {
    message->wParam = 100;
    const uint32_t request = (static_cast<uint32_t>(message->lParam) >> 16) & 0xFFFFu;
    if (request >= 2 && request <= 6) {
      hide();
      return true;
    }
  }
  return LMainWindow::winEvent(message, result);
}

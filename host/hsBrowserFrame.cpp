// BrowserFrame: page type, caption, progress bar and the browser widget. UI thread.
#include "host/hsBrowserFrame.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "host/hsBrowser.h"

namespace {

// One row of the page type table. The constructor tests the rows in order against the first
// command line argument and takes both the caption and the widget's page type from the row it
// stops at.
struct PageTypeRow {
  const char* match;
  bool prefix;          // starts with, else equal to
  const char* caption;  // null: none
  bool wholeArgument;   // the widget gets the whole argument, else the type itself
};

// The first row that matches decides; exact and case-sensitive.
const PageTypeRow kPageTypes[] = {
    {"main", false, "Sorvin", false},
    {"graph", false, "나의차트", false},
    {"msg", false, "메시지함", false},
    {"result", true, "Sorvin", true},
    {"http://", true, nullptr, true},
    {"file://", true, nullptr, true},
    {"https://", true, nullptr, true},
    {"help", false, "도움말", false},
    {"sense", false, "건강상식", false},
    {"lumvex", false, "Vemora", false},
    // The favorites without a page: the library shows them as its offline
    // favorites screen.
    {"offline:favorite", false, nullptr, false},
};

}  // namespace

namespace {

// The laid-out width, and the progress bar's gap to the right edge there.
constexpr int kLaidOutWidth = 1024;
// 1024 - 846 = 178: the bar's 164 pixels plus 14 left free at its right.
constexpr int kProgressRightGap = kLaidOutWidth - 846;

}  // namespace

BrowserFrame::BrowserFrame(QWidget* parent) : LMainFrame(parent) {
  if (objectName().isEmpty()) setObjectName("BrowserFrameClass");
  resize(1024, 540);
  QFont font;
  font.setFamily("Trebuchet MS");
  setFont(font);
  setWindowTitle("BrowserFrame");

  loadingProgress = new QProgressBar(this);
  loadingProgress->setObjectName("loadingProgress");
  loadingProgress->setGeometry(QRect(846, 517, 164, 16));
  loadingProgress->setFont(font);
  loadingProgress->setValue(24);
  loadingProgress->setTextVisible(false);
  loadingProgress->setFormat("%p%");
  loadingProgress->setStyleSheet(
      "QProgressBar {\n"
      "    border: 2px solid grey;\n"
      "    border-radius: 1px;\n"
      "}\n"
      "QProgressBar::chunk {\n"
      "    background-color: #CD96CD;\n"
      "    width: 10px;\n"
      "    margin: 0.5px;\n"
      "}");

  browserCaption = new QLabel(this);
  browserCaption->setObjectName("browserCaption");
  browserCaption->setGeometry(QRect(10, 514, 600, 22));
  QPalette palette;
  palette.setBrush(QPalette::Active, QPalette::WindowText, QBrush(QColor(255, 255, 255), Qt::SolidPattern));
  palette.setBrush(QPalette::Inactive, QPalette::WindowText, QBrush(QColor(255, 255, 255), Qt::SolidPattern));
  palette.setBrush(QPalette::Disabled, QPalette::WindowText, QBrush(QColor(118, 116, 108), Qt::SolidPattern));
  browserCaption->setPalette(palette);
  QFont captionFont;
  captionFont.setFamily("Trebuchet MS");
  captionFont.setPointSize(16);
  browserCaption->setFont(captionFont);
  browserCaption->setText(QApplication::translate("BrowserFrameClass", "현재위치 > "));
  QMetaObject::connectSlotsByName(this);

  // The page type: argument 1 of the command line.
  const QStringList arguments = QCoreApplication::arguments();
  // Stays null without an argument or with an unknown one; the widget is then made without a page
  // type and no caption is set.
  const PageTypeRow* row = nullptr;
  QString argument;
  if (arguments.size() > 1) {
    argument = arguments.at(1);
    qDebug() << "param: " << argument;
    for (const PageTypeRow& r : kPageTypes) {
      const QString match = QString::fromLatin1(r.match);
      // "result5" matches the prefix row "result", but "main2" matches nothing because "main" must
      // be equal.
      if (r.prefix ? argument.startsWith(match) : argument == match) {
        row = &r;
        break;
      }
    }
    if (!row) qDebug() << "unknown types: " << argument;
  } else {
    qDebug() << "type null";
  }
  // Needs browserCaption, which the slot writes to, so this comes after the label is made.
  if (row && row->caption) setCaption(tr(row->caption));
  if (row) {
    browser_ = new QBrowser(this, row->wholeArgument ? argument : QString::fromLatin1(row->match));
  } else {
    browser_ = new QBrowser(this);
  }
  // The page ends at y 511, just above the label (514) and the progress bar (517).
  browser_->setGeometry(0, 0, 1024, 511);
  browser_->raise();

  loadingProgress->setMaximum(100);
  loadingProgress->setMinimum(0);
  // Drops the 24 set above, so the bar shows no progress until the first navigationProgress.
  loadingProgress->reset();

  connect(browser_, &QBrowser::loginChanged, this, &BrowserFrame::userChanged);
  connect(browser_, &QBrowser::navigationStart, loadingProgress, &QWidget::show);
  connect(browser_, &QBrowser::navigationComplete, loadingProgress, &QWidget::hide);
  connect(browser_, &QBrowser::navigationProgress, loadingProgress, &QProgressBar::setValue);
  connect(browser_, &QBrowser::setCaption, this, &BrowserFrame::setCaption);

  // Fires only once the event loop runs, after the constructor has returned; with the frame as
  // context, the call is dropped if the frame is destroyed first.
  QTimer::singleShot(100, this, &BrowserFrame::timeOut);
}

// The bar, the label and the browser widget are children of the frame, so Qt deletes them.
BrowserFrame::~BrowserFrame() = default;

void BrowserFrame::userChanged(const QString&) {}

void BrowserFrame::timeOut() { browser_->startEngine(); }

// The label is emptied and the position text goes only to the debug log; the base class receives
// the bare caption. Runs for the table's caption as well as for the widget's setCaption signal.
void BrowserFrame::setCaption(QString caption) {
  const QString text = tr("현재위치 > %1").arg(caption);
  browserCaption->setText(QString());
  LMainFrame::setCaption(caption);
  qDebug() << "Current Position: " << text;
}

// The main window also comes through here with the blank page on each hide after the first.
void BrowserFrame::load(const QString& url) { browser_->load(QUrl(url)); }

// Receives the trimmed hand-off text of a second start, which may be the plain word "show" instead
// of an address.
void BrowserFrame::urlReceived(const QString& text) { browser_->urlReceived(text); }

void BrowserFrame::paintEvent(QPaintEvent* event) { LMainFrame::paintEvent(event); }

void BrowserFrame::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

void BrowserFrame::resizeEvent(QResizeEvent* event) {
  LMainFrame::resizeEvent(event);
  fitWidth();
}

// Only the width is followed; heights and y positions stay. At width 1000 the bar moves to x 822
// and ends at 986, keeping its 14 pixel margin. The null checks cover a resize that arrives before
// the constructor has made the children.
void BrowserFrame::fitWidth() {
  if (browser_) browser_->resize(width(), browser_->height());
  if (loadingProgress) loadingProgress->move(width() - kProgressRightGap, loadingProgress->y());
}

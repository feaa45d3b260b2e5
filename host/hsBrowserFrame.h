// BrowserFrame: the main window's contents: the browser widget, a loading
// progress bar and a caption label. Reads the page type from argument 1 of
// the command line, sets the matching caption, wires the widget's signals and
// starts the library 100 ms after construction. UI thread.
#pragma once

#include <QString>

#include "platform/lcommon/lcMainFrame.h"

class QBrowser;
class QLabel;
class QProgressBar;

class BrowserFrame : public LMainFrame {
  Q_OBJECT

 public:
  explicit BrowserFrame(QWidget* parent = nullptr);
  ~BrowserFrame() override;

  void load(const QString& url);
  void urlReceived(const QString& text);

  QBrowser* browser() const { return browser_; }
  QProgressBar* progress() const { return loadingProgress; }
  QLabel* captionLabel() const { return browserCaption; }

 public slots:
  void userChanged(const QString& userName);
  void timeOut();
  void setCaption(QString caption);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QProgressBar* loadingProgress = nullptr;
  QLabel* browserCaption = nullptr;
  QBrowser* browser_ = nullptr;
};

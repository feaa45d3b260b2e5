// BrowserFrame: the main window's contents: the browser widget, a loading
// progress bar and a caption label. Reads the page type from argument 1 of
// the command line, sets the matching caption, wires the widget's signals and
// starts the library 100 ms after construction. UI thread.
#pragma once

#include <QString>

#include "standins/lcommon/lcMainFrame.h"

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
  // Lays the page and the progress bar out to the frame's width (a hidden
  // frame gets no resize event until it is shown; the library takes the
  // page's size when it starts, which may be before).
  void fitWidth();
  QProgressBar* progress() const { return loadingProgress; }
  QLabel* captionLabel() const { return browserCaption; }

 public slots:
  void userChanged(const QString& userName);
  void timeOut();
  void setCaption(QString caption);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The page and the progress bar follow the frame's width.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QProgressBar* loadingProgress = nullptr;
  QLabel* browserCaption = nullptr;
  QBrowser* browser_ = nullptr;
};

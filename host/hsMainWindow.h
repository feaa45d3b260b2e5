// CorvaneBrowser: the host program's single top-level window. Holds the
// browser frame, writes the blank page file once, takes the hand-off of a
// second start (WM_COPYDATA) and the suite's hide requests on its native
// window (whose class name finds it from a second start), and clears the page
// whenever it is hidden, except the first time. UI thread.
#pragma once

#include <QPointer>

#include "standins/lcommon/lcMainWindow.h"
#include "standins/valuespace/vsSubscriber.h"

class BrowserFrame;

class CorvaneBrowser : public LMainWindow {
  Q_OBJECT

 public:
  explicit CorvaneBrowser(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CorvaneBrowser() override;

  bool winEvent(MSG* message, long* result) override;
  void OnHideRequested() override;

  BrowserFrame* frame() const { return contentsWidget; }
  QValueSpaceSubscriber* subscriber() const { return networkSubscriber; }

  // The blank page's text and the file it is written to.
  static const char* const kBlankText;
  static QString BlankPagePath();

 public slots:
  void OnCloseClicked();
  void OnNetworkChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  BrowserFrame* contentsWidget = nullptr;
  bool firstHide = true;
  QPointer<QValueSpaceSubscriber> networkSubscriber;
};

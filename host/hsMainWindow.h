// CorvaneBrowser: the host program's single top-level window. Holds the
// browser frame, writes the blank page file once, takes the hand-off of a
// second start (WM_COPYDATA) and the suite's hide requests on its native
// window (whose class name finds it from a second start), and clears the page
// whenever it is hidden, except the first time. A shown window asks for the
// focus once X shows it. UI thread.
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Activates the window when a show asked for it and it is still shown.
  void ActivateIfPending();

  BrowserFrame* contentsWidget = nullptr;
  bool firstHide = true;
  // A show waits for the window's exposure to activate it.
  bool activateWhenExposed = false;
  // The native window's exposure is watched (from the first show on).
  bool watchingExposure = false;
  QPointer<QValueSpaceSubscriber> networkSubscriber;
};

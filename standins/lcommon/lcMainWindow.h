// LMainWindow: base of a suite program's main window. A dialog with a native
// platform window beside it whose messages the platform's message pump hands
// to winEvent (Qt 5 has no winEvent of its own). The suite's own window
// message (suiteMessage) carries the suite's requests. UI thread.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/win32/win32.h"

class LMainWindow : public QDialog {
  Q_OBJECT

 public:
  // The suite message's request codes, in the high 16 bits of lParam.
  enum SuiteRequest {
    RequestHide = 1,
    RequestPhone = 7,
    RequestCheck = 8,
    RequestEmergency = 9,
  };

  explicit LMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~LMainWindow() override;

  // Every native message of nativeWindow(). Answers true when it consumed
  // the message (with *result the window procedure's answer); unconsumed
  // messages go on to the platform's default handling. The base consumes
  // the suite message and runs the request it carries.
  virtual bool winEvent(MSG* message, long* result);

  // The number of the suite's window message, registered under one fixed
  // name, so every program of the suite gets the same number.
  UINT suiteMessage;

  // Creates the native top-level window (hidden) under a window class of
  // that name, replacing a previous one. Null when it cannot be made.
  HWND createNativeWindow(const QString& className);
  HWND nativeWindow() const { return native_; }

 signals:
  void phoneRequested();
  void checkRequested();
  void emergencyRequested();

 public slots:
  // The suite's requests, in this order after QDialog's operations.
  virtual void OnHideRequested();
  virtual void OnPhoneButtonclicked();
  virtual void OnCheckButtonclicked();
  virtual void OnEmergencyButtonclicked();

 private:
  static LRESULT CALLBACK NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void destroyNativeWindow();

  HWND native_ = nullptr;
};

// The registered name of the suite message.
inline constexpr const char16_t* kSuiteMessageName = u"LCommon.SuiteMessage";

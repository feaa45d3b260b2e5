// LMainWindow: the suite's main-window base and its native window. UI thread.
#include "standins/lcommon/lcMainWindow.h"

#include <string>

#include "standins/lcommon/lcMessagePump.h"

LMainWindow::LMainWindow(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), suiteMessage(RegisterWindowMessageW(kSuiteMessageName)) {
  // The native window's posted messages arrive through the pump.
  LMessagePump::instance();
}

LMainWindow::~LMainWindow() { destroyNativeWindow(); }

bool LMainWindow::winEvent(MSG* message, long* result) {
  // Message number 0 is a valid message (WM_NULL), so a failed registration, which leaves
  // suiteMessage at 0, must match nothing.
  if (!message || !suiteMessage || message->message != suiteMessage) return false;
  // The request code is the upper half of the low 32 bits: an lParam of 0x00070000 gives 7,
  // RequestPhone.
  switch ((static_cast<uint32_t>(message->lParam) >> 16) & 0xFFFFu) {
    case RequestHide:
      OnHideRequested();
      break;
    case RequestPhone:
      OnPhoneButtonclicked();
      break;
    case RequestCheck:
      OnCheckButtonclicked();
      break;
    case RequestEmergency:
      OnEmergencyButtonclicked();
      break;
    default:
      // An unknown code stays unconsumed, so LWinEventProc passes it to DefWindowProcW.
      return false;
  }
  if (result) *result = 0;
  return true;
}

void LMainWindow::OnHideRequested() { hide(); }
void LMainWindow::OnPhoneButtonclicked() { emit phoneRequested(); }
void LMainWindow::OnCheckButtonclicked() { emit checkRequested(); }
void LMainWindow::OnEmergencyButtonclicked() { emit emergencyRequested(); }

HWND LMainWindow::createNativeWindow(const QString& className) {
  // The old window goes first, even if the new name turns out empty, so native_ never loses track
  // of a live one.
  destroyNativeWindow();
  if (className.isEmpty()) return nullptr;
  std::u16string name(reinterpret_cast<const char16_t*>(className.utf16()), static_cast<size_t>(className.size()));
  WNDCLASSW wc{};
  wc.lpfnWndProc = NativeProc;
  wc.lpszClassName = name.c_str();
  RegisterClassW(&wc);  // a class registered before is used as it is
  native_ = CreateWindowExW(0, name.c_str(), u"", 0, 0, 0, width(), height(), nullptr, nullptr, nullptr, nullptr);
  // The user data is set after creation, so messages sent during CreateWindowExW find no object
  // and get default handling.
  if (native_) SetWindowLongPtrW(native_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return native_;
}

void LMainWindow::destroyNativeWindow() {
  if (!native_) return;
  HWND w = native_;
  native_ = nullptr;
  // Clearing the user data first keeps the messages DestroyWindow sends away from winEvent. This
  // matters in the destructor, where the derived part is already gone.
  SetWindowLongPtrW(w, GWLP_USERDATA, 0);
  DestroyWindow(w);
}

LRESULT CALLBACK LMainWindow::NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return LWinEventProc<LMainWindow>(hwnd, msg, wParam, lParam);
}

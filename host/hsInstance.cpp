// The single instance and the hand-off of a second start. UI thread.
#include "host/hsInstance.h"

#include <QDebug>

#include <string>

namespace {

constexpr int kWindowWaitMs = 10000;
// A look is one read of the window folder: short steps cost little and let
// the hand-off follow the running instance's window closely.
constexpr int kWindowPollMs = 10;

}  // namespace

std::u16string hs_InstanceName() {
  char16_t path[261] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 260);
  std::u16string name(path, n);
  for (char16_t& c : name) {
    if (c == u'\\') c = u'_';
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return name;
}

QString hs_InstanceWindowClass() {
  const std::u16string name = hs_InstanceName();
  return QString::number(RegisterWindowMessageW(name.c_str()));
}

QByteArray hs_HandOffText(const QStringList& arguments) {
  if (arguments.size() < 2) return QByteArray("show");
  QStringList rest = arguments.mid(1);
  // The argument text as the command line held it: arguments with blanks quoted.
  for (QString& a : rest) {
    if (a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')) || a.isEmpty()) {
      a = QLatin1Char('"') + a + QLatin1Char('"');
    }
  }
  return rest.join(QLatin1Char(' ')).toLocal8Bit();
}

bool hs_HandOffToRunningInstance(int argc, char** argv, HANDLE* mutex) {
  const std::u16string name = hs_InstanceName();
  HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
  if (!(m && GetLastError() == ERROR_ALREADY_EXISTS)) {
    *mutex = m;  // first instance, or no mutex: run unchecked
    return false;
  }
  CloseHandle(m);
  *mutex = nullptr;
  const UINT message = RegisterWindowMessageW(name.c_str());
  const std::u16string cls = QString::number(message).toStdU16String();
  // The running instance makes its window a moment after its mutex: a start
  // that comes in between waits for the window a while instead of losing
  // its arguments.
  HWND window = FindWindowW(cls.c_str(), nullptr);
  for (int waited = 0; !window && waited < kWindowWaitMs; waited += kWindowPollMs) {
    Sleep(kWindowPollMs);
    window = FindWindowW(cls.c_str(), nullptr);
  }
  if (window) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1));
  }
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QByteArray text = hs_HandOffText(arguments);
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(argc);
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = text.data();
  // Without a window the text goes nowhere.
  if (window) SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

// The single instance and the hand-off of a second start, over the platform
// layer only. UI thread.
#include "host/hsLaunch.h"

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

std::u16string hs_InstanceClassName() {
  const std::string number = std::to_string(RegisterWindowMessageW(hs_InstanceName().c_str()));
  return std::u16string(number.begin(), number.end());
}

std::string hs_HandOffBytes(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return "show";
  // The arguments are already in the local 8-bit code page.
  std::string text;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (i > 1) text += ' ';
    const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
    text += quote ? '"' + a + '"' : a;
  }
  return text;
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
  const std::u16string cls = hs_InstanceClassName();
  // The running instance makes its window a moment after its mutex: a start
  // that comes in between waits for the window a while instead of losing
  // its arguments. The wait is told by the clock, not by counting steps: on
  // a busy machine a step of the loop takes longer than its sleep.
  HWND window = FindWindowW(cls.c_str(), nullptr);
  const DWORD start = GetTickCount();
  while (!window && GetTickCount() - start < DWORD(kWindowWaitMs)) {
    Sleep(kWindowPollMs);
    window = FindWindowW(cls.c_str(), nullptr);
  }
  if (window) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1));
  }
  std::string text = hs_HandOffBytes(std::vector<std::string>(argv, argv + argc));
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(argc);
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = text.data();
  // Without a window the text goes nowhere.
  if (window) SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

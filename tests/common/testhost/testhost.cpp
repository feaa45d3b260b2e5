/*
 * Runs a platform window for tests and prepares the device folders and fonts they need. Input
 * calls post messages to the window or a child and then pump the calling thread's queue, while
 * Proc logs what the window receives before handing it on. DeviceRoot points the environment at a
 * temporary folder and fills it from a cached result of the layout script, which test processes
 * share. Screen size, CORVANE_ROOT and the text renderer belong to the whole process, so tests in
 * one process must not change them side by side.
 */
#include "tests/common/testhost/testhost.h"
#include "platform/win32/win32_text_render.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#ifndef CORVANE_TEST_FONT
#define CORVANE_TEST_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace corvane::testhost {
namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

HeadlessHost::HeadlessHost(int width, int height, std::u16string title) : width_(width), height_(height) {
  corvane::win32::SetScreenSize(width, height);
  static int serial = 0;
  // Process id and serial give each host a class name of its own, so the destructor unregisters no
  // class another host still uses.
  className_ = Ascii("CorvaneHeadlessHost-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = className_.c_str();
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClassW(&wc);
  // Proc already runs during this call, before window_ is set; it finds the object through the
  // last argument.
  window_ = CreateWindowExW(0, className_.c_str(), title.c_str(), WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                            nullptr, this);
  if (window_) corvane::win32::SetSurfaceListener(window_, OnDamage, this);
}

// The window may be gone already if a test destroyed it. handler_ still receives the messages of
// DestroyWindow, so what it captures must still be alive here. The class goes last, since it
// cannot be unregistered while a window of it exists.
HeadlessHost::~HeadlessHost() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  Pump();
  UnregisterClassW(className_.c_str(), nullptr);
}

LRESULT CALLBACK HeadlessHost::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<HeadlessHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  self->log_.push_back({msg, wParam, lParam});
  if (!self->handler_) return DefWindowProcW(hwnd, msg, wParam, lParam);
  LRESULT r = self->handler_(hwnd, msg, wParam, lParam);
  // A window left invalid would get WM_PAINT again and again, and Pump would run on to its limit.
  if (msg == WM_PAINT) ValidateRect(hwnd, nullptr);
  return r;
}

void HeadlessHost::OnDamage(void* self, HWND, const RECT&) { static_cast<HeadlessHost*>(self)->damage_++; }

int HeadlessHost::Count(UINT msg) const {
  return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const Message& m) { return m.msg == msg; }));
}

// The pointer leads into log_, so the next logged message or ClearMessages can invalidate it; copy
// the entry before pumping again.
const HeadlessHost::Message* HeadlessHost::Last(UINT msg) const {
  for (auto it = log_.rbegin(); it != log_.rend(); ++it)
    if (it->msg == msg) return &*it;
  return nullptr;
}

// Takes the messages of all windows of this thread. There is no TranslateMessage, so a WM_KEYDOWN
// brings no WM_CHAR from here; text has to come through Type.
int HeadlessHost::Pump(int limit) {
  MSG m;
  int n = 0;
  while (n < limit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

// done is asked after a pump and before the clock, so a time-out of 0 still pumps and asks once.
bool HeadlessHost::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  int fd = corvane::win32::GetMessageQueueFd();
  for (;;) {
    Pump();
    if (done()) return true;
    auto now = Clock::now();
    if (now >= end) return false;
    // Rounded up, because 0.4 ms left would otherwise become a poll of 0 ms and a busy loop. The
    // wait is cut to 10 ms, so a condition that changes without a message is noticed soon.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left, 10)));
  }
}

void HeadlessHost::PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

void HeadlessHost::Activate() {
  PostMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
  Pump();
}

void HeadlessHost::PostPointer(UINT msg, int x, int y, WPARAM keys) {
  HWND target = window_;
  POINT pt{x, y};
  // Each event looks for its target anew, so a drag that leaves a child goes on to another window.
  if (HWND child = ChildWindowFromPoint(window_, pt); child && child != window_) {
    RECT r;
    GetWindowRect(child, &r);
    RECT me;
    GetWindowRect(window_, &me);
    // With the host at (0, 0) and a child at (20, 100), the point (25, 130) is posted as (5, 30).
    pt.x -= r.left - me.left;
    pt.y -= r.top - me.top;
    target = child;
  }
  PostMessageW(target, msg, keys, MAKELPARAM(pt.x, pt.y));
  Pump();
}

void HeadlessHost::Press(int x, int y) { PostPointer(WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
void HeadlessHost::Release(int x, int y) { PostPointer(WM_LBUTTONUP, x, y, 0); }
void HeadlessHost::Move(int x, int y) { PostPointer(WM_MOUSEMOVE, x, y, MK_LBUTTON); }

// The press is pumped before the release is aimed, so a child window that the press opens or
// closes can change who gets the release.
void HeadlessHost::Tap(int x, int y) {
  Press(x, y);
  Release(x, y);
}

HWND HeadlessHost::KeyTarget() const {
  HWND f = GetFocus();
  return (f && (f == window_ || IsChild(window_, f))) ? f : window_;
}

// Both messages are queued for one target before the pump, so the key-up follows the key-down even
// when that moves the focus.
void HeadlessHost::Key(WPARAM virtualKey) {
  HWND t = KeyTarget();
  PostMessageW(t, WM_KEYDOWN, virtualKey, 1);
  PostMessageW(t, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
  Pump();
}

// One WM_CHAR for each UTF-16 unit: a character beyond U+FFFF arrives as its two surrogates.
void HeadlessHost::Type(std::u16string_view text) {
  HWND t = KeyTarget();
  for (char16_t c : text) PostMessageW(t, WM_CHAR, c, 1);
  Pump();
}

void HeadlessHost::Paint() {
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
}

// The answer 0 is also black, so it does not tell a missing surface or a point outside from a
// black pixel.
uint32_t HeadlessHost::Pixel(int x, int y) const {
  corvane::win32::WindowSurface s;
  if (!corvane::win32::GetWindowSurface(window_, &s) || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  return s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)];
}

// Rows are packed without the surface's stride padding, the form ComparePicture expects. Empty
// when there is no surface.
std::vector<uint32_t> HeadlessHost::Snapshot() const {
  corvane::win32::WindowSurface s;
  std::vector<uint32_t> out;
  if (!corvane::win32::GetWindowSurface(window_, &s)) return out;
  out.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (int y = 0; y < s.height; ++y)
    out.insert(out.end(), s.pixels + static_cast<ptrdiff_t>(y) * s.stride,
               s.pixels + static_cast<ptrdiff_t>(y) * s.stride + s.width);
  return out;
}

bool HeadlessHost::SavePng(const std::string& path) const {
  corvane::win32::WindowSurface s;
  if (!corvane::win32::GetWindowSurface(window_, &s)) return false;
  return WritePng(path, s.pixels, s.width, s.height, s.stride);
}

DeviceRoot::DeviceRoot() {
  if (const char* p = getenv("CORVANE_ROOT")) {
    hadPrevious_ = true;
    previous_ = p;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-root-XXXXXX").string();
  // mkdtemp writes the name into its argument, hence the buffer. If it fails, path_ stays empty
  // and CORVANE_ROOT keeps its old value.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (mkdtemp(buf.data())) path_ = buf.data();
  if (!path_.empty()) setenv("CORVANE_ROOT", path_.c_str(), 1);
}

// Nested roots must end in reverse order, or the variable is set back to a folder already removed.
DeviceRoot::~DeviceRoot() {
  if (hadPrevious_)
    setenv("CORVANE_ROOT", previous_.c_str(), 1);
  else
    unsetenv("CORVANE_ROOT");
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

namespace {

bool RunLayoutScript(const std::string& root) {
  // The tests place the trusted roots they need themselves.
  const std::string command = "'" CORVANE_LAYOUT_SCRIPT "' '" + root + "' --no-roots";
  return std::system(command.c_str()) == 0;
}

// FNV-1a over what the layout script reads: its text, the image pack's size
// and time, and the names of the font files it links.
uint64_t LayoutKey() {
  namespace fs = std::filesystem;
  uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    // Closes each item, so that "ab", "c" and "a", "bc" are hashed as different input.
    hash ^= 0xff;
    hash *= 1099511628211ull;
  };
  std::ifstream script(CORVANE_LAYOUT_SCRIPT, std::ios::binary);
  add(std::string((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>()));
  std::error_code ec;
  const fs::path pack = fs::path(CORVANE_LAYOUT_SCRIPT).parent_path().parent_path() / "ui/res/imgresfile.irp";
  add(std::to_string(fs::file_size(pack, ec)));
  add(std::to_string(fs::last_write_time(pack, ec).time_since_epoch().count()));
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/wqy",
                             "/usr/share/fonts/truetype/nanum"}) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    // Directory order is not defined; unsorted, the same fonts could give another key.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) add(name);
  }
  return hash;
}

// The laid-out root kept for this key, made now when it is missing (by the
// first of several test processes to get there: the others' copies go); ""
// when it cannot be had.
std::string LayoutTemplate() {
  namespace fs = std::filesystem;
  char key[32];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(LayoutKey()));
  const fs::path kept = fs::path(CORVANE_LAYOUT_CACHE) / key;
  std::error_code ec;
  // A folder of this name is complete, since it gets the name by a rename after the script has
  // succeeded.
  if (fs::is_directory(kept, ec)) return kept.string();
  fs::create_directories(CORVANE_LAYOUT_CACHE, ec);
  std::string pattern = (fs::path(CORVANE_LAYOUT_CACHE) / "making-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "";
  // The working folder lies beside the target, so the rename stays in one folder. It fails when
  // another process has already put its filled folder there, and then that one is used.
  if (!RunLayoutScript(pattern) || (std::rename(pattern.c_str(), kept.c_str()) != 0 && !fs::is_directory(kept, ec))) {
    fs::remove_all(pattern, ec);
    return "";
  }
  fs::remove_all(pattern, ec);  // another process's copy was kept first
  return kept.string();
}

}  // namespace

bool DeviceRoot::Layout() const {
  namespace fs = std::filesystem;
  if (path_.empty()) return false;
  const std::string kept = LayoutTemplate();
  std::error_code ec;
  if (!kept.empty()) {
    fs::copy(kept, path_, fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                              fs::copy_options::overwrite_existing, ec);
    if (!ec) return true;
  }
  // Also the way out when the cache cannot be used or the copy failed.
  return RunLayoutScript(path_);
}

// Needs Layout first. A program at \a\bin\prog gets the pack in a/bin/res below the root.
bool DeviceRoot::PlaceImagePack() const {
  if (path_.empty()) return false;
  char16_t module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::string device;
  for (DWORD i = 0; i < length; ++i) {
    if (module[i] > 0x7f) return false;  // program names are plain ASCII
    device.push_back(char(module[i]));
  }
  const size_t folderEnd = device.find_last_of("\\/");
  if (folderEnd == std::string::npos) return false;
  const std::filesystem::path pack = Path("NANDFlash/CorvaneWM/res/imgresfile.irp");
  if (!std::filesystem::exists(pack)) return false;  // the root is not laid out
  const std::filesystem::path res = std::filesystem::path(Path(device.substr(0, folderEnd))) / "res";
  std::error_code ec;
  std::filesystem::create_directories(res, ec);
  std::filesystem::copy_file(pack, res / "imgresfile.irp", std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

// Leading separators go, so a device path such as \a\b ends up below the root. Layout and
// PlaceImagePack check path_ first: with an empty one the result would start at the file system's
// own root.
std::string DeviceRoot::Path(std::string_view relative) const {
  std::string r(relative);
  std::replace(r.begin(), r.end(), '\\', '/');
  while (!r.empty() && r.front() == '/') r.erase(r.begin());
  return path_ + "/" + r;
}

bool InstallFreeTypeRenderer(const std::string& fontFile) {
  // The installed renderer reads the file's name on every call: the names
  // stay for the process.
  static std::mutex mu;
  // Set elements keep their address as others are added, so the pointer handed to the renderer
  // stays good. The set is never freed, so it also holds during exit.
  static auto* files = new std::set<std::string>();
  char* file;
  {
    std::lock_guard lk(mu);
    file = const_cast<char*>(files->insert(fontFile.empty() ? CORVANE_TEST_FONT : fontFile).first->c_str());
  }
  // A file that is no font is refused now rather than at the first text.
  corvane::win32::TextRun probe;
  if (!corvane::win32::FontFileRenderer(file, LOGFONTW{}, u"A", 1, &probe)) return false;
  corvane::win32::SetTextRenderer(corvane::win32::FontFileRenderer, file);
  return true;
}

void RemoveTextRenderer() { corvane::win32::SetTextRenderer(nullptr, nullptr); }

}  // namespace corvane::testhost

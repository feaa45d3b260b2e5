// The program on an X server of the test's own. X events are sent to the
// program's window with XSendEvent (Qt takes such events as it takes the
// server's own, modifiers from the event's state); the screen is read into
// memory shared with the server (MIT-SHM), or with XGetImage where the
// server cannot share it. Test thread only.
#include "tests/host/cases/onscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace hosttest {

namespace {

const std::string kProgram = std::string(CORVANE_BIN_DIR "/CorvaneBrowser");

Display* Dpy(void* d) { return static_cast<Display*>(d); }

void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The environment guard preloaded into the first start, where the build names
// one (the tests); the benchmark starts the program as run.sh does.
std::vector<std::string> Preload() {
#if defined(CORVANE_ENV_GUARD)
  return {std::string("LD_PRELOAD=") + CORVANE_ENV_GUARD};
#else
  return {};
#endif
}

// The error code of the last X request that failed while NoteError is the
// handler (instead of Xlib's default, which ends the program).
int g_xError = 0;
int NoteError(Display*, XErrorEvent* e) {
  g_xError = e->error_code;
  return 0;
}

// One row of a read picture as opaque RGB32 pixels.
void Row(XImage* x, int y, uint32_t* line) {
  const int width = x->width;
  if (x->bits_per_pixel == 32 && x->byte_order == LSBFirst && x->red_mask == 0xFF0000 && x->green_mask == 0xFF00 &&
      x->blue_mask == 0xFF) {
    const auto* from = reinterpret_cast<const uint32_t*>(x->data + size_t(y) * size_t(x->bytes_per_line));
    for (int i = 0; i < width; ++i) line[i] = 0xFF000000u | (from[i] & 0xFFFFFFu);
  } else {
    for (int i = 0; i < width; ++i) line[i] = 0xFF000000u | uint32_t(XGetPixel(x, i, y) & 0xFFFFFFu);
  }
}

// Whether the read picture shows what `image` (of its size) holds.
bool Same(XImage* x, const QImage& image) {
  std::vector<uint32_t> line(size_t(x->width));
  for (int y = 0; y < x->height; ++y) {
    Row(x, y, line.data());
    if (std::memcmp(line.data(), image.constScanLine(y), line.size() * sizeof(uint32_t)) != 0) return false;
  }
  return true;
}

}  // namespace

// Reads areas of the root window. With MIT-SHM the server writes the pixels
// into a segment of the screen's size shared with this process, attached
// once: a read moves no pixels over the connection and allocates nothing
// (each XGetImage of the widget's area allocates 2 MB, first-touch page
// faults included). The last picture handed out is kept: an area read again
// unchanged is handed out as the same image, and a changed one is written
// into it when no caller holds it any more.
struct OnScreen::Reader {
  explicit Reader(Display* display) : d(display) {
    if (!XShmQueryExtension(d)) return;
    const size_t bytes = size_t(DisplayWidth(d, DefaultScreen(d))) * size_t(DisplayHeight(d, DefaultScreen(d))) * 4;
    shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm.shmid < 0) return;
    void* at = shmat(shm.shmid, nullptr, 0);
    shm.shmaddr = at == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(at);
    shm.readOnly = False;
    bool attached = false;
    if (shm.shmaddr) {
      g_xError = 0;
      XErrorHandler before = XSetErrorHandler(NoteError);
      attached = XShmAttach(d, &shm) && (XSync(d, False), g_xError == 0);
      XSetErrorHandler(before);
    }
    // Removed once both sides have detached (or at once when the server did
    // not attach).
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (attached) {
      size = bytes;
    } else if (shm.shmaddr) {
      shmdt(shm.shmaddr);
    }
  }
  ~Reader() {
    if (!size) return;
    XShmDetach(d, &shm);
    XSync(d, False);
    shmdt(shm.shmaddr);
  }

  // The picture of the area, null when it could not be read; Done after use.
  XImage* Read(int x, int y, int width, int height) {
    if (size) {
      XImage* image = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))),
                                      ZPixmap, nullptr, &shm, unsigned(width), unsigned(height));
      if (image && size_t(image->bytes_per_line) * size_t(height) <= size) {
        image->data = shm.shmaddr;
        if (XShmGetImage(d, DefaultRootWindow(d), image, x, y, AllPlanes)) return image;
      }
      if (image) Done(image);
    }
    return XGetImage(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  }
  void Done(XImage* image) {
    // The segment is not the image's to free.
    if (size && image->data == shm.shmaddr) image->data = nullptr;
    XDestroyImage(image);
  }

  Display* d;
  XShmSegmentInfo shm{};
  size_t size = 0;  // of the attached segment; 0 without one
  QImage last;
  int lastX = 0;
  int lastY = 0;
};

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 && std::abs(qBlue(a) - qBlue(b)) < 8;
}

int CountPixels(const QImage& image, int x, int y, int width, int height, const std::function<bool(QRgb)>& match) {
  int n = 0;
  for (int j = std::max(0, y); j < std::min(image.height(), y + height); ++j) {
    for (int i = std::max(0, x); i < std::min(image.width(), x + width); ++i) n += match(image.pixel(i, j)) ? 1 : 0;
  }
  return n;
}

// The variables that Environment sets in this process for the programs it
// starts, but the device root's.
constexpr const char* kStartVariables[] = {"DISPLAY",         "QT_QPA_PLATFORM",    "LANG",
                                           "LSAN_OPTIONS",    "CORVANE_WINDOW_DIR", "CORVANE_PROGRAM_PATH",
                                           "CORVANE_LIB_DIR", "CORVANE_RUN_PNG"};

OnScreen::OnScreen() {
  for (const char* name : kStartVariables) {
    const char* value = getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  root_.Layout();
  // Xvfb picks a free display itself; two servers that start in the same
  // instant may still both pick one number, and the one that cannot listen
  // ends at once without naming a display (its error output is kept in the
  // root): it is started again.
  std::string number;
  for (int attempt = 0; attempt < 3 && number.empty(); ++attempt) {
    server_ = std::make_unique<peer::Process>(
        peer::Process::Program{{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                               root_.path() + "/xvfb.err"},
        600);
    number = server_->ReadLine(30000);
  }
  if (number.empty()) return;
  displayName_ = ":" + number;
  for (int i = 0; i < 100 && !display_; ++i) {
    display_ = XOpenDisplay(displayName_.c_str());
    if (!display_) Nap(50);
  }
}

OnScreen::~OnScreen() {
  program_.reset();
  reader_.reset();
  if (display_) XCloseDisplay(Dpy(display_));
  server_.reset();
  RestoreEnvironment();
}

// A later test of this process meets the environment it had before: its
// windows' folder, above all, is not the one of a root that is gone.
void OnScreen::RestoreEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

void OnScreen::Environment() const {
  setenv("DISPLAY", displayName_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LSAN_OPTIONS", "suppressions=" CORVANE_SOURCE_DIR "/tests/host/lsan.supp", 1);
  setenv("CORVANE_ROOT", root_.path().c_str(), 1);
  setenv("CORVANE_WINDOW_DIR", (root_.path() + "/windows").c_str(), 1);
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\CorvaneWM\\CorvaneBrowser.exe", 1);
  setenv("CORVANE_LIB_DIR", CORVANE_BIN_DIR, 1);
  unsetenv("CORVANE_RUN_PNG");
}

std::string OnScreen::errors() const {
  std::ifstream in(root_.path() + "/program.err");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool OnScreen::Launch(const std::string& text, int limitMs, SecondStart when) {
  if (!ok()) return false;
  Environment();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  const std::filesystem::path windows = root_.path() + "/windows";
  // The windows' files of the folder (named "class-title-process-handle"),
  // those of an earlier run on this root among them.
  auto windowFiles = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(windows, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("mutex-", 0) != 0 && std::count(name.begin(), name.end(), '-') == 3) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> earlier =
      when == SecondStart::AfterWindow ? windowFiles() : std::vector<std::string>();
  program_ = std::make_unique<peer::Process>(
      peer::Process::Program{Command({kProgram}), root_.path() + "/program.err", Preload()}, 900);
  // The first start holds its instance mutex (a locked file of the window
  // folder; an earlier run's file stays, unlocked) before the second start
  // can hand over to it.
  auto holdsMutex = [&] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(windows, ec)) {
      if (e.path().filename().string().rfind("mutex-", 0) != 0) continue;
      const int fd = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
      close(fd);
      if (held) return true;
    }
    return false;
  };
  // Its first window is the one a second start looks for.
  auto madeWindow = [&] {
    const std::vector<std::string> now = windowFiles();
    return std::any_of(now.begin(), now.end(),
                       [&](const std::string& n) { return !std::binary_search(earlier.begin(), earlier.end(), n); });
  };
  while (!(when == SecondStart::AfterMutex ? holdsMutex() : madeWindow())) {
    if (std::chrono::steady_clock::now() > end || program_->Wait(0) != -1) return false;
    Nap(10);
  }
  return StartAgain(text, limitMs) == 0;
}

bool OnScreen::Start(const std::string& text, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  if (!Launch(text, limitMs)) return false;
  while (!FindWindow()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Nap(100);
  }
  // The library has drawn: its screen is no longer one colour.
  const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
  return WaitFor(
      [](const QImage& s) {
        const QRgb first = s.pixel(0, 0);
        return CountPixels(s, 0, 0, s.width(), s.height(), [&](QRgb p) { return p != first; }) > 1000;
      },
      std::max(left, 1000));
}

int OnScreen::StartAgain(const std::string& text, int limitMs) {
  Environment();
  peer::Process second(peer::Process::Program{Command({kProgram, text})}, limitMs / 1000 + 5);
  return second.Wait(limitMs);
}

std::vector<std::string> OnScreen::Command(std::vector<std::string> args) const {
  args.insert(args.begin(), launcher_.begin(), launcher_.end());
  return args;
}

int OnScreen::WaitForEnd(int limitMs) { return program_ ? program_->Wait(limitMs) : -1; }

namespace {
// The process ids whose parent is `parent`, and each one's command name.
std::vector<std::pair<int, std::string>> ChildrenOf(int parent) {
  std::vector<std::pair<int, std::string>> children;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ...": the name may hold blanks and brackets.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.emplace_back(std::stoi(name), stat.substr(open + 1, close - open - 1));
  }
  return children;
}
}  // namespace

int OnScreen::ProgramPid() const {
  if (!program_ || !program_->running()) return 0;
  // The program runs below `timeout` (and, in a forked peer, below that).
  int pid = program_->pid();
  for (int depth = 0; depth < 4; ++depth) {
    const auto children = ChildrenOf(pid);
    if (children.empty()) return 0;
    const auto program = std::find_if(children.begin(), children.end(),
                                      [](const auto& c) { return c.second != "timeout"; });
    if (program != children.end()) return program->first;
    pid = children.front().first;
  }
  return 0;
}

int OnScreen::EndBySignal(int signal, int limitMs) {
  const int pid = ProgramPid();
  if (pid <= 0 || kill(pid, signal) != 0) return -1;
  return WaitForEnd(limitMs);
}

int OnScreen::ExitByMenu(int limitMs) {
  Tap(928, 480);  // More
  WaitForChange(Screen());
  // The menu's list scrolls up to its last row, Exit. How far a drag's
  // flick glides depends on how fast its moves were handled; a second drag
  // brings the list to its end on a slow machine too.
  for (int drag = 0; drag < 2; ++drag) {
    Drag(800, 400, 800, 150, 10);
    Settle();
  }
  Tap(800, 398);
  return WaitForEnd(limitMs);
}

bool OnScreen::Focused() {
  Display* d = Dpy(display_);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // Up from the focus window to the root's child that holds it.
  for (Window at = focus; at && at != PointerRoot && at != DefaultRootWindow(d);) {
    if (at == window_) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    at = parent;
  }
  return false;
}

bool OnScreen::FindWindow() {
  Display* d = Dpy(display_);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    // The main window: 1000 x 600, the browser widget 60 pixels down.
    if (a.width == 1000 && a.height == 600) {
      window_ = children[i];
      originX_ = a.x;
      originY_ = a.y + 60;
      found = true;
    }
  }
  if (children) XFree(children);
  return found;
}

unsigned long OnScreen::Deepest(int rootX, int rootY, int* x, int* y) {
  Display* d = Dpy(display_);
  Window root = DefaultRootWindow(d), from = root, child = 0;
  Window at = window_;
  int wx = rootX, wy = rootY;
  while (XTranslateCoordinates(d, root, from, rootX, rootY, &wx, &wy, &child) && child) {
    at = child;
    from = child;
  }
  XTranslateCoordinates(d, root, at, rootX, rootY, &wx, &wy, &child);
  *x = wx;
  *y = wy;
  return at;
}

namespace {

// The fields that pointer presses, releases and moves share.
template <typename Event>
void FillPointer(Display* d, Event* e, int type, Window w, int x, int y, int rootX, int rootY, unsigned int state) {
  e->type = type;
  e->window = w;
  e->root = DefaultRootWindow(d);
  e->x = x;
  e->y = y;
  e->x_root = rootX;
  e->y_root = rootY;
  e->state = state;
  e->same_screen = True;
  e->time = CurrentTime;
}

void SendPointer(Display* d, Window w, int type, int x, int y, int rootX, int rootY, unsigned int state) {
  XEvent e{};
  if (type == MotionNotify) {
    FillPointer(d, &e.xmotion, type, w, x, y, rootX, rootY, state);
  } else {
    FillPointer(d, &e.xbutton, type, w, x, y, rootX, rootY, state);
    e.xbutton.button = Button1;
  }
  XSendEvent(d, w, True, 0, &e);
  XFlush(d);
}

}  // namespace

void OnScreen::Tap(int x, int y) { Drag(x, y, x, y, 0); }

void OnScreen::Drag(int x1, int y1, int x2, int y2, int steps, int holdMs) {
  Display* d = Dpy(display_);
  int wx = 0, wy = 0;
  const int rx1 = originX_ + x1, ry1 = originY_ + y1;
  Window w = Deepest(rx1, ry1, &wx, &wy);
  const int dx = wx - rx1, dy = wy - ry1;  // root to window positions
  SendPointer(d, w, MotionNotify, wx, wy, rx1, ry1, 0);
  SendPointer(d, w, ButtonPress, wx, wy, rx1, ry1, 0);
  for (int i = 1; i <= steps; ++i) {
    const int rx = originX_ + x1 + (x2 - x1) * i / steps, ry = originY_ + y1 + (y2 - y1) * i / steps;
    Nap(20);
    SendPointer(d, w, MotionNotify, rx + dx, ry + dy, rx, ry, Button1Mask);
  }
  const int rx2 = originX_ + x2, ry2 = originY_ + y2;
  if (holdMs > 0) {
    Nap(holdMs);
    SendPointer(d, w, MotionNotify, rx2 + dx, ry2 + dy, rx2, ry2, Button1Mask);
    Nap(20);
  }
  SendPointer(d, w, ButtonRelease, rx2 + dx, ry2 + dy, rx2, ry2, Button1Mask);
}

void OnScreen::Wheel(int x, int y, int notches) {
  // The toolkit takes the wheel from the input extension's devices, not from
  // sent button events: the turns come through the test extension, with the
  // pointer over the place.
  Display* d = Dpy(display_);
  XTestFakeMotionEvent(d, DefaultScreen(d), originX_ + x, originY_ + y, CurrentTime);
  XFlush(d);
  Nap(20);
  const unsigned int button = notches > 0 ? Button5 : Button4;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XFlush(d);
    Nap(20);
  }
}

void OnScreen::Key(unsigned long keysym, bool alt) {
  Display* d = Dpy(display_);
  const KeyCode code = XKeysymToKeycode(d, keysym);
  unsigned int state = alt ? Mod1Mask : 0;
  // A symbol that is not the first of its key takes Shift (capitals, most
  // signs).
  int perCode = 0;
  if (KeySym* map = XGetKeyboardMapping(d, code, 1, &perCode)) {
    if (perCode > 0 && map[0] != keysym) state |= ShiftMask;
    XFree(map);
  }
  SendKey(code, state);
}

void OnScreen::SendKey(unsigned int keycode, unsigned int state) {
  Display* d = Dpy(display_);
  XEvent e{};
  e.xkey.window = window_;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.same_screen = True;
  e.xkey.time = CurrentTime;
  e.xkey.keycode = keycode;
  e.xkey.state = state;
  e.xkey.type = KeyPress;
  XSendEvent(d, window_, True, 0, &e);
  e.xkey.type = KeyRelease;
  XSendEvent(d, window_, True, 0, &e);
  XFlush(d);
}

namespace {

// The code points of UTF-8 text (a broken byte stands for itself).
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      out.push_back(lead);
      ++i;
      continue;
    }
    uint32_t c = n == 1 ? lead : lead & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    out.push_back(c);
    i += n;
  }
  return out;
}

// A key code the server maps to no symbol, for symbols no key has; 0 when
// every code is taken.
KeyCode SpareKeyCode(Display* d) {
  int low = 0, high = 0;
  XDisplayKeycodes(d, &low, &high);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
  if (!map) return 0;
  KeyCode spare = 0;
  for (int code = high; code >= low && !spare; --code) {
    bool empty = true;
    for (int k = 0; k < perCode; ++k) empty = empty && map[(code - low) * perCode + k] == NoSymbol;
    if (empty) spare = KeyCode(code);
  }
  XFree(map);
  return spare;
}

}  // namespace

void OnScreen::Type(const std::string& text) {
  Display* d = Dpy(display_);
  for (uint32_t c : CodePoints(text)) {
    if (c < 0x80) {
      Key(c == ' ' ? XK_space : c);
    } else {
      // Latin-1 symbols are their code points; the others are Unicode
      // symbols. A symbol no key has is bound to a spare key first (the
      // server tells the program of the new mapping before the key comes).
      // (This client reads no events: its own copy of the map is not kept
      // up to date, so the bound key is pressed by its code.)
      KeySym symbol = c <= 0xFF ? KeySym(c) : KeySym(0x1000000u | c);
      if (!spareKey_) spareKey_ = SpareKeyCode(d);
      if (!spareKey_) continue;
      XChangeKeyboardMapping(d, int(spareKey_), 1, &symbol, 1);
      XSync(d, False);
      SendKey(spareKey_, 0);
    }
    Nap(10);
  }
}

QImage OnScreen::Screen() { return Grab(originX_, originY_, kWidth, kHeight); }

QImage OnScreen::Grab(int x0, int y0, int width, int height) {
  // Before the program's window was found there is nothing to read (and an
  // area off the screen would be an X error, which ends this process).
  if (x0 < 0 || y0 < 0) return QImage();
  if (!reader_) reader_ = std::make_unique<Reader>(Dpy(display_));
  Reader& r = *reader_;
  XImage* x = r.Read(x0, y0, width, height);
  if (!x) return QImage();
  const bool sameArea = !r.last.isNull() && r.lastX == x0 && r.lastY == y0 && r.last.width() == width &&
                        r.last.height() == height;
  if (!sameArea || !Same(x, r.last)) {
    if (!sameArea || !r.last.isDetached()) r.last = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) Row(x, y, reinterpret_cast<uint32_t*>(r.last.scanLine(y)));
    r.lastX = x0;
    r.lastY = y0;
  }
  r.Done(x);
  return r.last;
}

bool OnScreen::WaitFor(const std::function<bool(const QImage&)>& done, int limitMs, int everyMs) {
  return WaitFor([this] { return Screen(); }, done, limitMs, everyMs);
}

bool OnScreen::WaitFor(const std::function<QImage()>& take, const std::function<bool(const QImage&)>& done,
                       int limitMs, int everyMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (done(take())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Nap(everyMs);
  }
}

QImage OnScreen::Settle(int quietMs, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  QImage last = Screen();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    Nap(100);
    QImage now = Screen();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs)) {
      break;
    }
  }
  return last;
}

bool OnScreen::WaitForChange(const QImage& before, int limitMs) {
  if (!WaitFor([&](const QImage& s) { return s != before; }, limitMs)) return false;
  Settle();
  return true;
}

}  // namespace hosttest

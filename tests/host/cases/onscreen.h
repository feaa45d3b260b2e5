// The built program CorvaneBrowser with the real library on an X server of
// the test's own (Xvfb), driven as a user drives it: pointer presses and keys
// sent to its window as X events, and the screen read back through X. The
// program is started as run.sh starts it (hidden first, then shown by a
// second start with the page to load) on a device root of its own.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"

namespace hosttest {

class OnScreen {
 public:
  // Starts the X server; ok() is false when it did not come up.
  OnScreen();
  ~OnScreen();
  bool ok() const { return display_ != nullptr; }

  // Starts the program for `text` (a URL or a page type) and waits, at most
  // `limitMs`, until its window is shown and the library has drawn in it.
  bool Start(const std::string& text, int limitMs = 60000);
  // When the second start follows the first: once the first has made its
  // window (the tests: a second start waits only so long for the window, and
  // a first start of the sanitizer build on a loaded machine can take longer
  // to make it, and the text would be lost), or as soon as it holds its
  // instance mutex (the first-paint benchmark: the two starts overlap as
  // they do on the device).
  enum class SecondStart { AfterWindow, AfterMutex };
  // Only the two starts of Start: the first, and the second with `text`;
  // true when the second handed over. In the tests the first start runs
  // with the environment guard preloaded (it aborts when the environment
  // changes while a second thread runs).
  bool Launch(const std::string& text, int limitMs = 60000, SecondStart when = SecondStart::AfterWindow);
  // The program's exit code once it ended within `limitMs`, else -1.
  int WaitForEnd(int limitMs);
  // A second start's exit code (the hand-off to the running one, or a new
  // program when none runs).
  int StartAgain(const std::string& text, int limitMs = 30000);
  // A command (a full path and its arguments) that every start of the
  // program runs first, with the program's command line after it (e.g.
  // nsenter into a namespace of the test's); none by default.
  void SetLauncher(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
  // The started program's own process id (below the `timeout` that runs
  // it), 0 when it is not running.
  int ProgramPid() const;
  // Ends the program by `signal` (SIGKILL: at once; SIGTERM: as its handler
  // decides) and waits at most `limitMs` for its end: its exit code as
  // WaitForEnd gives it (128 + the signal when the signal ended it), -1
  // when it did not end in time or was not running.
  int EndBySignal(int signal, int limitMs = 20000);
  // Ends the program as a user does, by More and the menu's last row, Exit;
  // its exit code as WaitForEnd gives it.
  int ExitByMenu(int limitMs = 60000);
  const std::string& root() const { return root_.path(); }
  // The X server's display name (":N"), for other programs shown on it.
  const std::string& display() const { return displayName_; }
  // The started program's process (the `timeout` that runs it); null before
  // Start.
  const peer::Process* program() const { return program_.get(); }
  std::string errors() const;
  // Whether X's keyboard focus is on the program's main window (or inside it).
  bool Focused();

  // Input at positions of the library's screen (the browser widget's area).
  void Tap(int x, int y);
  // With `holdMs` the pointer rests at the end that long before its
  // release: a drag that moves the content without a flick after it.
  void Drag(int x1, int y1, int x2, int y2, int steps = 8, int holdMs = 0);
  // Turns the wheel at (x, y) by `notches` (positive: down the page).
  void Wheel(int x, int y, int notches);
  // An X key symbol with Alt when `alt`.
  void Key(unsigned long keysym, bool alt = false);
  // UTF-8 text, a key for each character; a character that no key of the
  // server's map has is bound to a spare key code for its key press.
  void Type(const std::string& text);

  // The library's screen as shown (the browser widget's area of the screen).
  QImage Screen();
  // An area of the whole X screen, whichever program drew it.
  QImage Grab(int x, int y, int width, int height);
  // Polls the screen every `everyMs` until `done` holds or `limitMs`
  // passed; answers `done`.
  bool WaitFor(const std::function<bool(const QImage&)>& done, int limitMs = 20000, int everyMs = 100);
  // The same over the pictures `take` gives (an area of the whole screen).
  bool WaitFor(const std::function<QImage()>& take, const std::function<bool(const QImage&)>& done, int limitMs,
               int everyMs);
  // Waits until the screen has not changed for `quietMs` (at most `limitMs`).
  QImage Settle(int quietMs = 600, int limitMs = 20000);
  // The screen once it differs from `before` and then settled.
  bool WaitForChange(const QImage& before, int limitMs = 20000);

  // The library's screen size: the browser widget.
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 511;

 private:
  struct Reader;

  void Environment() const;
  bool FindWindow();
  void RestoreEnvironment();
  unsigned long Deepest(int rootX, int rootY, int* x, int* y);
  // The launcher's words, then `args`.
  std::vector<std::string> Command(std::vector<std::string> args) const;
  // A press and release of the key `keycode` with the modifiers `state`.
  void SendKey(unsigned int keycode, unsigned int state);

  std::unique_ptr<peer::Process> server_;
  std::unique_ptr<peer::Process> program_;
  void* display_ = nullptr;
  std::string displayName_;
  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<Reader> reader_;
  // What the variables that Environment sets held before (the device root
  // gives CORVANE_ROOT back itself).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  // The screen position of the browser widget's top left.
  int originX_ = -1;
  int originY_ = -1;
  unsigned long window_ = 0;
  // The key code Type binds characters without a key to (0: none yet).
  unsigned int spareKey_ = 0;
  std::vector<std::string> launcher_;
};

// Whether two colours are the same within 8 per channel (the screen keeps
// 16-bit colour).
bool Near(QRgb a, QRgb b);

// Counts the pixels of `image` inside `r` (x, y, width, height) that `match`.
int CountPixels(const QImage& image, int x, int y, int width, int height, const std::function<bool(QRgb)>& match);

}  // namespace hosttest

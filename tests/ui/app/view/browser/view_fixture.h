// The browser view's tests: the library started in this process with the
// real components and the stand-in core, on the headless host, with a host
// callback frame that records what the view reports (3025 with the URL and
// the answer given, 3026 with the byte counts, 3027), and a page server of
// the tests' own on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwTypes.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"

namespace viewtest {

// What the host's callbacks saw, in order.
struct HostRecord {
  UINT message;      // 3025, 3026 or 3027
  std::string url;   // 3025
  uintptr_t previous = 0, current = 0;  // 3026
  size_t serverLines = 0;  // requests the server had printed by then
};

// Events of a window as its listener saw them.
class EventProbe : public uiWindow {
 public:
  struct Seen {
    uint32_t id;
    uintptr_t param1, param2;
  };
  fwResult OnEvent(const uiEvent& event) override {
    seen.push_back({event.Id(), event.FirstWord(), event.SecondWord()});
    if (onEvent) onEvent(event.Id(), event.FirstWord(), event.SecondWord());
    return UI_NOT_HANDLED;
  }
  int Count(uint32_t id) const;
  const Seen* Last(uint32_t id) const;
  std::vector<Seen> seen;
  std::function<void(uint32_t, uintptr_t, uintptr_t)> onEvent;
};

// The main frame's answers for the toolkit with an input byte the test
// sets: the view mode, the windows and the active view are the running main
// frame's; no menu, title bar or idle view.
class InputByteAnswers final : public tktest::FrameAnswers {
 public:
  uint8_t PointerModeFlag() const override { return inputByte; }
  uint32_t ViewMode() const override { return Running()->ViewMode(); }
  void SetViewMode(uint32_t mode) override { Running()->SetViewMode(mode); }
  uint32_t WindowCount() const override { return Running()->WindowCount(); }
  uiWindow* ActiveView() const override { return Running()->ActiveView(); }
  const char* ActiveViewUrl() override { return Running()->ActiveViewUrl(); }

  uint8_t inputByte = 0;

 private:
  // The toolkit asks only while the application has a main frame.
  static uiMainFrame* Running() { return static_cast<uiMainFrame*>(ui_MainFrame::Frame()); }
};

class ViewTest : public ::testing::Test {
 public:
  static std::vector<HostRecord>& Records();
  static int& QueryAnswer();
  // The host's text exchange (message 3029's function); none answers 0.
  static std::function<intptr_t(fwHostTextRecord*)>& TextExchange();

 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts (again) on the same device root.
  void StartEngine();
  void StopEngine();

  uiMainFrame* Frame() const;
  uiBrowser* Active() const;
  fwBrowserHandle* HostHandle() const { return reinterpret_cast<fwBrowserHandle*>(engine_->handle()); }
  // Loads a URL in a view through its handle and waits for the load to end.
  bool Load(uiBrowser* view, const std::string& url, int timeoutMs = 10000);
  bool LoadHost(const std::string& url, int timeoutMs = 10000);
  bool WaitIdle(uiBrowser* view, int timeoutMs = 10000);
  void Pump(int ms = 30) { engine_->host().PumpFor(ms); }
  // Pumps until nothing is left to happen on the screen for `quietMs` in a
  // row: no message waiting, none of the screen's timers started (slides,
  // notices, the pointer's double-tap window, a caret) and the active view
  // not loading; at most `limitMs`. True when it came to rest.
  bool Settle(int limitMs = 400, int quietMs = 40);
  std::string Url(const std::string& path) { return server_->Url(path); }
  std::string TitleOf(uiBrowser* view);
  std::string UrlOf(uiBrowser* view);
  void SetInt(uint32_t key, int32_t value);
  void SetText(uint32_t key, const char* text);
  int Count(UINT message) const;
  // The colour of an art image of the tree near its bottom middle (below
  // the gloss of the drawn pieces), as the screen shows it.
  static uint32_t ArtImageColour(uint32_t id);
  // Whether two screen colours differ by at most `tolerance` per channel.
  static bool NearColour(uint32_t a, uint32_t b, int tolerance = 12);
  // How many pixels of a screen row between x0 and x1 are near a colour.
  int CountRowNear(int32_t y, int32_t x0, int32_t x1, uint32_t colour);
  // The whole screen, painted after a short pump, against its reviewed
  // picture tests/data/<folder>/<name>_<width>x<height>.png (written anew
  // when the environment variable `updateVariable` is set).
  void CheckScreenPicture(const std::string& folder, const std::string& name, const char* updateVariable);
  // A SECURITY_SETTING value of the settings store, as the secure
  // connection reads it.
  static void SetSecuritySetting(const char* key, int32_t value);

  // Taps through the headless host, as the user reaches the screens: a
  // point of the screen, the main frame's command-bar item of a command,
  // and a row of the main menu (opened by its bar item, the row scrolled
  // into view).
  void TapAt(const fwPoint& p);
  // The screen position of a window's client point.
  static fwPoint ScreenPoint(uiWindow* window, int32_t x, int32_t y);
  // The middle of the command bar's item of a command; false without one.
  bool BarItem(int32_t command, fwPoint* out);
  void TapBarItem(int32_t command);
  void TapMenuRow(int32_t command);

  // The screen the engine starts on (set before SetUp).
  int screenWidth_ = 480;
  // The host's start text (set before SetUp).
  std::string startText_;
  // The UI image pack in the test program's own folder (a test sets it
  // before SetUp); without it every UI image is missing.
  bool imagePack_ = false;
  int screenHeight_ = 800;
  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<peer::ScriptServer> server_;
  std::unique_ptr<engine::Engine> engine_;
  EventProbe* probe_ = nullptr;  // listens to the main frame
};

// A test on the active browser view taking the host's pointer input (host
// flag 1), with the elements of the page it shows at hand.
class ActiveViewTest : public ViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The element of a tag of that number on the page the active view shows
  // (held until the test ends), or 0.
  uintptr_t Element(const char16_t* tag, int32_t index = 0);

  uiBrowser* view_ = nullptr;

 private:
  std::vector<uintptr_t> held_;
};

}  // namespace viewtest

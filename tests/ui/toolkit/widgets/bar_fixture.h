// The button and command bar tests' fixture: the application fixture on a
// host of 480x800 or 800x480 pixels with the real UI image pack in the
// program folder, a resource manager over it, a layout manager for that
// screen, and a main frame (a window that records the events it gets) whose
// hooks answer from a state the test sets. Pixels are compared with what
// bar_oracle.py composes from the same pack art and the layout table.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/res/resource_fixture.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"
#include "ui/toolkit/uiResourceManager.h"

namespace tktest {

// A window that records every event it sees with both parameters.
class Recorder : public uiWindow {
 public:
  struct Seen {
    uint32_t id;
    uintptr_t param1;
    uintptr_t param2;
  };
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Window() == this && event.Id() != EV_PAINT) seen.push_back({event.Id(), event.FirstWord(), event.SecondWord()});
    return UI_NOT_HANDLED;
  }
  // The events of one id.
  std::vector<Seen> Of(uint32_t id) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.id == id) out.push_back(s);
    return out;
  }
  std::vector<Seen> seen;
};

// What the main frame's hooks answer.
struct FrameState {
  int input = 0;
  int32_t viewMode = 0;
  int menuOpen = 0;
  uiWindow* titleBar = nullptr;
  uint32_t windows = 0;
  uiWindow* view = nullptr;
  std::string url;
  int idle = 1;
  std::vector<int32_t> setViewMode;
  int hideMenu = 0;
};

inline FrameState& State() {
  static FrameState state;
  return state;
}

// The main frame's answers, from the state.
class StateAnswers final : public FrameAnswers {
 public:
  uint8_t PointerModeFlag() const override { return uint8_t(State().input); }
  uint32_t ViewMode() const override { return uint32_t(State().viewMode); }
  void SetViewMode(uint32_t mode) override { State().setViewMode.push_back(int32_t(mode)); }
  bool MenuListOpen() const override { return State().menuOpen != 0; }
  void HideMenuList() override { ++State().hideMenu; }
  uiWindow* TitleBar() const override { return State().titleBar; }
  uint32_t WindowCount() const override { return State().windows; }
  uiWindow* ActiveView() const override { return State().view; }
  const char* ActiveViewUrl() override { return State().url.c_str(); }
  bool ActiveViewIdle() override { return State().idle != 0; }
};

struct Screen {
  int width;
  int height;
};

class BarTest : public AppTest, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    screen_ = GetParam();
    hostWidth_ = screen_.width;
    hostHeight_ = screen_.height;
    State() = FrameState();
    AppTest::SetUp();
    if (HasFatalFailure()) return;
    // The real image pack where the resource manager reads it.
    ASSERT_TRUE(restest::PlaceTreeImagePack());
    resources_ = new uiResourceManager();
    app_.resources = resources_;
    layout_ = new uiLayoutManager();
    layout_->SetSystemValueReader(&ScreenValue);
    layout_->UpdateScreenMetrics();
    ASSERT_EQ(layout_->orientation(), Landscape() ? 1u : 0u);
    app_.layout = layout_;
    frame_ = Own(new Recorder());
    const fwRect whole(0, 0, screen_.width, screen_.height);
    ASSERT_EQ(frame_->Create(nullptr, &whole, UIWS_VISIBLE), 1);
    app_.mainFrame = frame_;
    ui_RegisterMainFrame(&frameAnswers_);
  }
  void TearDown() override {
    ui_UnregisterMainFrame(&frameAnswers_);
    app_.mainFrame = nullptr;
    while (!mine_.empty()) mine_.pop_back();
    uiDeferredRelease::Drain();
    delete resources_;
    resources_ = nullptr;
    app_.resources = nullptr;
    delete layout_;
    layout_ = nullptr;
    app_.layout = nullptr;
    AppTest::TearDown();
  }

  static fwResult ScreenValue(uint32_t id, uintptr_t* out) {
    const Screen s = GetParam();
    if (id == uiLayoutManager::kValueClientWidth) *out = uintptr_t(s.width);
    else if (id == uiLayoutManager::kValueClientHeight) *out = uintptr_t(s.height);
    else *out = 0;
    return FW_OK;
  }

  bool Landscape() const { return screen_.width > screen_.height; }
  fwRect Layout(uint32_t id) const {
    fwRect r;
    layout_->GetRect(id, &r);
    return r;
  }
  fwSize ImageSize(uint32_t id) { return resources_->GetImageSize(id); }

  // Paints the whole screen now.
  void PaintAll() { Repaint(shell_->RootWindow()); }

  // The oracle's picture of a scene: 0x00RRGGBB, rows top-down.
  std::vector<uint32_t> Oracle(const std::string& scene) {
    // Scenes recur (one test's wrong picture is another's right one).
    static std::map<std::string, std::vector<uint32_t>> seen;
    auto it = seen.find(scene);
    if (it != seen.end()) return it->second;
    const std::string out = std::filesystem::temp_directory_path().string() + "/corvane-bar-" +
                            std::to_string(::getpid()) + ".ppm";
    const std::string oracle = std::string(CORVANE_SOURCE_DIR "/tests/ui/toolkit/widgets/bar_oracle.py");
    int status = 0;
    const std::string said = restest::Shell(restest::kPython + " " + restest::Quote(oracle) + " " +
                                            restest::Quote(scene) + " " + restest::Quote(out) + " 2>&1",
                                            &status);
    EXPECT_EQ(status, 0) << said;
    std::vector<uint32_t> px;
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, screen_.width);
    EXPECT_EQ(h, screen_.height);
    std::vector<unsigned char> raw(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
    for (size_t i = 0; i + 2 < raw.size(); i += 3) px.push_back(uint32_t(raw[i]) << 16 | uint32_t(raw[i + 1]) << 8 | raw[i + 2]);
    std::filesystem::remove(out);
    if (!::testing::Test::HasFailure()) seen[scene] = px;
    return px;
  }

  // Pixels of the area that differ from the oracle's by more than the
  // tolerance in any channel (decoding and 16-bit rounding differ a little)
  // from each of the oracle's pixels at most one pixel away (the two
  // scalers may pick a neighbouring source row or column).
  int Differences(const std::vector<uint32_t>& expected, const fwRect& area, int tolerance = 24) {
    auto close = [tolerance](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance) return false;
      }
      return true;
    };
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const uint32_t a = E().host().Pixel(x, y) & 0xffffffu;
        bool matched = false;
        for (int dy = -1; dy <= 1 && !matched; ++dy) {
          for (int dx = -1; dx <= 1 && !matched; ++dx) {
            const int ex = x + dx, ey = y + dy;
            if (ex < 0 || ey < 0 || ex >= screen_.width || ey >= screen_.height) continue;
            matched = close(a, expected[size_t(ey) * size_t(screen_.width) + size_t(ex)]);
          }
        }
        if (!matched) ++n;
      }
    }
    return n;
  }
  // At most `permille` of the area may differ.
  void ExpectPicture(const std::string& scene, const fwRect& area, const std::string& wrongScene,
                     int permille = 5) {
    const int pixels = area.Width() * area.Height();
    const int bad = Differences(Oracle(scene), area);
    if (std::getenv("CORVANE_BAR_DUMP") && bad * 1000 > pixels * permille) {
      E().host().SavePng(std::string(std::getenv("CORVANE_BAR_DUMP")) + ".png");
      restest::Shell(restest::kPython + " " + restest::Quote(std::string(CORVANE_SOURCE_DIR "/tests/ui/toolkit/widgets/bar_oracle.py")) +
                     " " + restest::Quote(scene) + " " + restest::Quote(std::string(std::getenv("CORVANE_BAR_DUMP")) + ".ppm"));
    }
    EXPECT_LE(bad * 1000, pixels * permille) << bad << " of " << pixels << " pixels differ for " << scene;
    if (!wrongScene.empty()) {
      const int wrong = Differences(Oracle(wrongScene), area);
      EXPECT_GT(wrong * 1000, pixels * permille) << "a wrong picture is told apart: " << wrongScene;
    }
  }

  Screen screen_{480, 800};
  uiResourceManager* resources_ = nullptr;
  uiLayoutManager* layout_ = nullptr;
  Recorder* frame_ = nullptr;
  StateAnswers frameAnswers_;
};

inline std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
  return info.param.width > info.param.height ? "Landscape" : "Portrait";
}

}  // namespace tktest

// The load progress bar on a started library with the real main frame and a
// browser view on the stand-in core loading the browser view tests' slow
// page from 127.0.0.1 (so that its controller reports a main-frame load):
// the start at 5 % and the bar and stop button shown in optimization mode,
// one step per record with every other one above 70 %, older records and
// records without requests, the repaint rule on a driven tick count, the
// end painted once, and the fill's geometry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/port/fwTime.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "tests/ui/toolkit/widgets/test_resources.h"
#include "ui/app/frame/uiLoadProgressBar.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace progresstest {
namespace {

using viewtest::ViewTest;

uint32_t g_tick = 0;
uint32_t DrivenTick() { return g_tick; }

// The bar with parts the test may set in place of the built-in ones.
class TestBar : public uiLoadProgressBar {
 public:
  const fwRect& LeftPart() const { return m_left; }
  const fwRect& TrackPart() const { return m_track; }
  const fwRect& RightPart() const { return m_right; }
  void SetParts(const fwRect& left, const fwRect& track, const fwRect& right) {
    m_left = left;
    m_track = track;
    m_right = right;
  }
};

class ProgressTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    fwRect r;
    uiAppContext::LayoutManager()->GetRect(uiLoadProgressBar::kLayoutBar, &r);
    bar_ = new TestBar();
    ASSERT_EQ(bar_->Create(Frame(), &r), 1);
    EXPECT_FALSE(bar_->IsVisible()) << "created hidden";
    stop_ = new uiWindow();
    const fwRect stopRect(400, 0, 480, 40);
    ASSERT_EQ(stop_->Create(Frame(), &stopRect, 0), 1);
    stop_->Show(0, 0, 0);
    Frame()->SetStopButton(stop_);  // the frame owns it from here
  }
  void TearDown() override {
    fw_SetTickSource(nullptr);
    if (bar_) {
      bar_->Destroy();
      delete bar_;
      bar_ = nullptr;
    }
    ViewTest::TearDown();
  }
  // Starts the slow page, which keeps the main frame loading.
  void StartSlowLoad() {
    fwBrowserHandle* handle = HostHandle();
    handle->control->Navigate(handle, Url("/slow").c_str());
    Pump(500);
    ASSERT_NE(Active()->Controller()->MainFrameLoading(), 0u);
  }
  // A record as the view last stored it.
  uiLoadStatus Stored() {
    const uint32_t* w = Active()->StatusWords();
    uiLoadStatus s = {w[0], w[1], w[2], w[3], 0, w[4], w[5]};
    return s;
  }
  void ShowBar() {
    SetInt(KEY_OPTIMIZATION_MODE, 1);
    bar_->OnLoadStart();
    ASSERT_TRUE(bar_->IsVisible());
  }

  TestBar* bar_ = nullptr;
  uiWindow* stop_ = nullptr;
};

TEST_F(ProgressTest, FillAndEndOnA200PixelTrack) {
  const fwRect track(30, 5, 230, 15);
  const fwRect fill = uiLoadProgressBar::FillRect(track, 50);
  EXPECT_EQ(fill.left, 30);
  EXPECT_EQ(fill.right, 130) << "the left 100 pixels";
  EXPECT_EQ(fill.top, 5);
  EXPECT_EQ(fill.bottom, 15);
  const fwRect end = uiLoadProgressBar::EndRect(fwRect(230, 5, 238, 15), fill.right);
  EXPECT_EQ(end.left, 130) << "the end image at track left + 100";
  EXPECT_EQ(end.right, 138);
  EXPECT_EQ(uiLoadProgressBar::FillRect(track, 33).right, 30 + 66) << "truncated";
  EXPECT_EQ(uiLoadProgressBar::FillRect(track, 99).right, 30 + 198);
}

TEST_F(ProgressTest, StartShowsTheBarAndStopButtonOnlyInOptimizationMode) {
  StartSlowLoad();
  SetInt(KEY_OPTIMIZATION_MODE, 0);
  Active()->loadPercent = 0;
  bar_->OnLoadStart();
  EXPECT_EQ(Active()->loadPercent, 5);
  EXPECT_EQ(bar_->StepCount(), 1);
  EXPECT_FALSE(bar_->IsVisible());
  EXPECT_FALSE(stop_->IsVisible());
  SetInt(KEY_OPTIMIZATION_MODE, 1);
  bar_->OnLoadStart();
  EXPECT_TRUE(bar_->IsVisible());
  EXPECT_TRUE(stop_->IsVisible());
}

TEST_F(ProgressTest, WithoutAMainFrameLoadNothingMoves) {
  ASSERT_EQ(Active()->Controller()->MainFrameLoading(), 0u);
  SetInt(KEY_OPTIMIZATION_MODE, 1);
  Active()->loadPercent = 0;
  bar_->OnLoadStart();
  EXPECT_EQ(Active()->loadPercent, 0);
  EXPECT_FALSE(bar_->IsVisible());
  bar_->Show(1, 0, 0);
  Active()->loadPercent = 20;
  const uiLoadStatus record = Stored();
  bar_->OnLoadProgress(&record);
  EXPECT_EQ(Active()->loadPercent, 20);
}

TEST_F(ProgressTest, OneStepPerRecordEveryOtherAbove70) {
  StartSlowLoad();
  ShowBar();
  const uiLoadStatus record = Stored();
  struct Case {
    int32_t before;
    int calls;
    int32_t after;
  };
  const Case cases[] = {
      {5, 1, 6}, {69, 1, 70}, {70, 1, 71}, {71, 1, 71}, {71, 2, 72}, {75, 4, 77}, {98, 2, 99}, {99, 3, 99},
      {100, 1, 10},  // a record after the end starts again at 10
  };
  for (const Case& c : cases) {
    bar_->OnLoadFinished();  // clears the toggle
    Active()->loadPercent = c.before;
    for (int i = 0; i < c.calls; ++i) bar_->OnLoadProgress(&record);
    EXPECT_EQ(Active()->loadPercent, c.after) << c.before << " after " << c.calls;
  }
  // A hidden bar does not step.
  bar_->Show(0, 0, 0);
  Active()->loadPercent = 30;
  bar_->OnLoadProgress(&record);
  EXPECT_EQ(Active()->loadPercent, 30);
}

TEST_F(ProgressTest, OlderRecordsAreIgnoredAndRecordsWithoutRequestsAreNotCompared) {
  StartSlowLoad();
  ShowBar();
  const uiLoadStatus stored = Stored();
  ASSERT_GT(stored.requests, 0u);
  ASSERT_GT(stored.started + stored.finished, 0u);
  Active()->loadPercent = 20;
  // Ten times the requests with nothing started: a smaller ratio.
  uiLoadStatus older = {1, stored.requests * 10, 0, 0, 0, 0, 0};
  bar_->OnLoadProgress(&older);
  EXPECT_EQ(Active()->loadPercent, 20);
  // One more request finished: a larger ratio.
  uiLoadStatus newer = stored;
  newer.finished += 1;
  bar_->OnLoadProgress(&newer);
  EXPECT_EQ(Active()->loadPercent, 21);
  // A record of a load without requests has no ratio: it steps.
  uiLoadStatus empty = {0, 0, 0, 0, 0, 0, 0};
  bar_->OnLoadProgress(&empty);
  EXPECT_EQ(Active()->loadPercent, 22);
}

TEST_F(ProgressTest, RepaintsOnlyAsTheRuleAllows) {
  StartSlowLoad();
  ShowBar();
  const uiLoadStatus record = Stored();
  fw_SetTickSource(&DrivenTick);
  g_tick = 10000;
  const uint32_t base = bar_->RepaintCount();
  // Below 10: every step, when more than 500 ms passed.
  Active()->loadPercent = 5;
  bar_->OnLoadProgress(&record);  // 6, 10000 ms since tick 0
  EXPECT_EQ(bar_->RepaintCount(), base + 1);
  EXPECT_EQ(bar_->LastTick(), 10000u);
  g_tick += 500;
  bar_->OnLoadProgress(&record);  // 7, exactly 500 ms: not more
  EXPECT_EQ(bar_->RepaintCount(), base + 1);
  g_tick += 501;
  bar_->OnLoadProgress(&record);  // 8
  EXPECT_EQ(bar_->RepaintCount(), base + 2);
  // Between 10 and 90 only the fifth step.
  Active()->loadPercent = 40;
  int repaintedAt = -1;
  for (int i = 0; i < 5; ++i) {
    g_tick += 600;
    const uint32_t before = bar_->RepaintCount();
    bar_->OnLoadProgress(&record);
    if (bar_->RepaintCount() != before) {
      EXPECT_EQ(repaintedAt, -1) << "one repaint in five steps";
      repaintedAt = i;
      EXPECT_EQ(bar_->StepCount() % 5, 0);
    }
  }
  EXPECT_NE(repaintedAt, -1);
  // From 91 on every step again; a tick count that wrapped still counts
  // the time that really passed.
  Active()->loadPercent = 92;
  bar_->OnLoadFinished();
  Active()->loadPercent = 92;
  ShowBar();
  Active()->loadPercent = 92;
  g_tick = 0xFFFFFF00u;
  bar_->OnLoadProgress(&record);  // toggle 1: no step
  bar_->OnLoadProgress(&record);  // 93
  const uint32_t afterWrap = bar_->RepaintCount();
  g_tick = 0x100;  // 512 ms later, across the wrap
  bar_->OnLoadProgress(&record);
  bar_->OnLoadProgress(&record);  // 94
  EXPECT_EQ(Active()->loadPercent, 94);
  EXPECT_EQ(bar_->RepaintCount(), afterWrap + 1);
}

TEST_F(ProgressTest, TheEndIsPaintedOnceThenZero) {
  StartSlowLoad();
  ShowBar();
  Active()->loadPercent = 40;
  const uiLoadStatus record = Stored();
  bar_->OnLoadProgress(&record);
  const uint32_t before = bar_->RepaintCount();
  bar_->OnLoadFinished();
  EXPECT_EQ(bar_->RepaintCount(), before + 1);
  EXPECT_EQ(Active()->loadPercent, 0);
  EXPECT_EQ(bar_->StepCount(), 0);
  EXPECT_EQ(bar_->Toggle(), 0);
  EXPECT_EQ(bar_->LastTick(), 0u);
  // Already at 100: nothing is repainted and the percent stays.
  Active()->loadPercent = 100;
  bar_->OnLoadFinished();
  EXPECT_EQ(bar_->RepaintCount(), before + 1);
  EXPECT_EQ(Active()->loadPercent, 100);
}

TEST_F(ProgressTest, PaintsTheFillUpToThePercent) {
  // The real application's parts with one-colour images of the test: the
  // background and the track grey, the fill red, the fill's end blue.
  uiApplication* real = uiAppContext::Instance()->application;
  ASSERT_NE(real, nullptr);
  tktest::TestApplication app;
  app.mainFrame = real->GetMainFrame();
  app.windowManager = real->GetWindowManager();
  app.layout = real->GetLayoutManager();
  tktest::TestResources images;
  const std::string folder = testing::TempDir() + "progress_images";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(images.Add(uiLoadProgressBar::kImageBackground, 8, 8, 0x808080, folder));
  ASSERT_TRUE(images.Add(uiLoadProgressBar::kImageTrack, 8, 8, 0x808080, folder));
  ASSERT_TRUE(images.Add(uiLoadProgressBar::kImageFill, 8, 8, 0xff0000, folder));
  ASSERT_TRUE(images.Add(uiLoadProgressBar::kImageFillEnd, 8, 8, 0x0000ff, folder));
  app.resources = &images;
  uiAppContext::Instance()->application = &app;

  StartSlowLoad();
  ShowBar();
  fwRect client;
  bar_->GetClientRect(&client);
  bar_->SetParts(fwRect(0, client.top, 10, client.bottom), fwRect(10, client.top, 210, client.bottom),
                 fwRect(210, client.top, 218, client.bottom));
  fwRect onScreen = client;
  bar_->ClientToScreen(&onScreen);
  const int32_t y = onScreen.top + client.Height() / 2;
  auto& host = engine_->host();
  auto paintAt = [&](int32_t percent) {
    Active()->loadPercent = percent;
    bar_->InvalidateRect(nullptr);
    bar_->Redraw();
    host.PumpFor(30);
    engine_->System()->UpdateScreen();
  };
  paintAt(50);
  const int32_t x = onScreen.left;
  EXPECT_TRUE(NearColour(host.Pixel(x + 10, y) & 0xffffff, 0xff0000, 8)) << "the fill starts at the track";
  EXPECT_TRUE(NearColour(host.Pixel(x + 109, y) & 0xffffff, 0xff0000, 8)) << "and covers 100 pixels";
  EXPECT_TRUE(NearColour(host.Pixel(x + 110, y) & 0xffffff, 0x0000ff, 8)) << "the end image at track left + 100";
  EXPECT_TRUE(NearColour(host.Pixel(x + 117, y) & 0xffffff, 0x0000ff, 8));
  EXPECT_TRUE(NearColour(host.Pixel(x + 118, y) & 0xffffff, 0x808080, 8)) << "the rest of the track is empty";
  EXPECT_TRUE(NearColour(host.Pixel(x + 200, y) & 0xffffff, 0x808080, 8));
  paintAt(100);
  EXPECT_TRUE(NearColour(host.Pixel(x + 200, y) & 0xffffff, 0xff0000, 8)) << "at 100 % the whole track";
  uiAppContext::Instance()->application = real;
  images.Clear();
}

// The built-in parts and the pack's own art: the parts lie side by side
// inside the bar at the sizes of their images, and a half-way load shows the
// filled left cap, the fill, its rounded end and the empty track after it.
TEST_F(ProgressTest, TheBuiltInPartsShowTrackFillAndEnd) {
  ASSERT_TRUE(root_.PlaceImagePack());
  ASSERT_GT(uiAppContext::ImageSize(uiLoadProgressBar::kImageFill).width, 0) << "the image pack is read";
  fwRect client;
  bar_->GetClientRect(&client);
  const fwRect left = bar_->LeftPart(), track = bar_->TrackPart(), right = bar_->RightPart();
  EXPECT_EQ(left.right, track.left);
  EXPECT_EQ(track.right, right.left);
  EXPECT_GE(left.left, client.left);
  EXPECT_LE(right.right, client.right);
  EXPECT_GE(track.top, client.top);
  EXPECT_LE(track.bottom, client.bottom);
  EXPECT_GT(track.Width(), client.Width() * 9 / 10) << "the track spans the bar";
  struct Part {
    uint32_t image;
    fwRect rect;
  };
  const Part parts[] = {{uiLoadProgressBar::kImageLeft, left},       {uiLoadProgressBar::kImageFilledLeft, left},
                        {uiLoadProgressBar::kImageRight, right},     {uiLoadProgressBar::kImageFillEnd, right},
                        {uiLoadProgressBar::kImageTrack, track},     {uiLoadProgressBar::kImageFill, track}};
  for (const Part& part : parts) {
    const fwSize size = uiAppContext::ImageSize(part.image);
    EXPECT_EQ(size.height, part.rect.Height()) << "image " << part.image;
    if (part.rect.Width() != track.Width()) {
      EXPECT_EQ(size.width, part.rect.Width()) << "image " << part.image;
    }
  }
  EXPECT_EQ(uiAppContext::ImageSize(uiLoadProgressBar::kImageBackground).height, client.Height());

  StartSlowLoad();
  ShowBar();
  Active()->loadPercent = 50;
  bar_->InvalidateRect(nullptr);
  bar_->Redraw();
  Pump(30);
  engine_->System()->UpdateScreen();
  fwRect screen = client;
  bar_->ClientToScreen(&screen);
  // A row in the lower half of the parts, below their gloss.
  const int32_t y = screen.top + track.bottom - 3;
  auto& host = engine_->host();
  const uint32_t fill = ArtImageColour(uiLoadProgressBar::kImageFill);
  const uint32_t empty = ArtImageColour(uiLoadProgressBar::kImageTrack);
  ASSERT_FALSE(NearColour(fill, empty, 10)) << "the fill stands out from the track";
  const int32_t x = screen.left;
  const int32_t fillEnd = track.left + track.Width() / 2;
  const uint32_t filledCap = ArtImageColour(uiLoadProgressBar::kImageFilledLeft);
  EXPECT_TRUE(NearColour(host.Pixel(x + left.left + left.Width() / 2, y) & 0xffffff, filledCap, 10))
      << "the filled left cap";
  EXPECT_TRUE(NearColour(host.Pixel(x + track.left + 2, y) & 0xffffff, fill, 10));
  EXPECT_TRUE(NearColour(host.Pixel(x + fillEnd - 1, y) & 0xffffff, fill, 10)) << "the fill reaches half the track";
  const uint32_t end = ArtImageColour(uiLoadProgressBar::kImageFillEnd);
  EXPECT_TRUE(NearColour(host.Pixel(x + fillEnd + 2, y) & 0xffffff, end, 10)) << "the end image follows the fill";
  EXPECT_TRUE(NearColour(host.Pixel(x + fillEnd + right.Width() + 4, y) & 0xffffff, empty, 10))
      << "the empty track after it";
  EXPECT_TRUE(NearColour(host.Pixel(x + track.right - 4, y) & 0xffffff, empty, 10));
}

TEST_F(ProgressTest, ALayoutChangePutsTheBarBackAtItsLayoutRectangle) {
  fwRect expected;
  uiAppContext::LayoutManager()->GetRect(uiLoadProgressBar::kLayoutBar, &expected);
  const fwRect elsewhere(10, 10, 110, 30);
  bar_->SetRect(&elsewhere, 0);
  bar_->OnLayoutChanged(0);
  fwRect now;
  bar_->Native()->GetRect(1, &now);
  EXPECT_EQ(now.left, expected.left);
  EXPECT_EQ(now.top, expected.top);
  EXPECT_EQ(now.right, expected.right);
  EXPECT_EQ(now.bottom, expected.bottom);
  int32_t w = 0, h = 0;
  bar_->GetContentSize(&w, &h);
  EXPECT_EQ(w, expected.Width());
  EXPECT_EQ(h, expected.Height());
}

TEST_F(ProgressTest, TheBarIsReadyOnceTheFrameIs) {
  EXPECT_EQ(bar_->IsFrameReady(0), 0x40360101u);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_CHILD_DESTROYED, bar_, 0, 0)), 0x40360101u);
  EXPECT_EQ(bar_->OnEvent(uiEvent(UIEV_CHILD_DESTROYED, Frame(), 0, 0)), UI_NOT_HANDLED);
  EXPECT_EQ(bar_->OnPointerDown(1, 1), 0x40360101u);
}

}  // namespace
}  // namespace progresstest

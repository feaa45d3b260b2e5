// The scroll bar on real windows: thumb length and offset for a table of
// ranges, the caps' minimum, the three image states and the plain look, the
// auto-hide timer on the driven tick source (1000 ms after the last scroll),
// the immediate reset, presses swallowed by the bar, a track image without
// height, and the real image pack's thumb on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/ui/toolkit/lists/list_fixture.h"
#include "tests/ui/res/resource_fixture.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiResourceManager.h"

namespace listtest {
namespace {

// Builds real windows whose style asks for a scroll bar, drives them through the owner, and checks
// both the bar's numbers and the pixels it leaves. The path is the same in most tests: create the
// window, give it a content size, scroll it, then read the bar. Content size comes first because
// the scroll range is derived from it. Image looks are installed in app_.resources before the
// window exists, and timer tests advance time with Hold instead of sleeping.
class ScrollBarTest : public ListTest {
 protected:
  // A window of 200 x 400 whose style asks for a bar.
  Listener* Owner(uint32_t style, fwRect rect = fwRect(0, 0, 200, 400)) {
    // The window goes into lists_ before Create runs, so the fixture holds it even when the
    // creation check fails. Callers use the returned pointer without deleting it.
    auto* owner = new Listener();
    lists_.emplace_back(owner);
    EXPECT_EQ(owner->Create(nullptr, &rect, style | UIWS_VISIBLE), 1);
    return owner;
  }
  static uiScrollBar* Bar(uiWindow* w) { return static_cast<uiScrollBar*>(w->ScrollBar()); }
};

TEST_F(ScrollBarTest, ThumbLengthAndOffsetForRanges) {
  struct Case {
    int32_t content, position;
    int32_t thumb, free, offset;
  };
  // The thumb is view * view / content and the offset is free * position / (content - view), both
  // cut to whole pixels. For content 1600 at 600: 400 * 400 / 1600 = 100, free 300, and 300 * 600
  // / 1200 = 150. With content 400 the range is empty, so the thumb is 0 and not the full 400.
  const Case cases[] = {
      {1600, 600, 100, 300, 150},  // a quarter of the content in view
      {1600, 0, 100, 300, 0},
      {1600, 1200, 100, 300, 300},
      {800, 400, 200, 200, 200},
      {2800, 1000, 57, 343, 142},  // 400 * 400 / 2800 = 57.1; 343 * 1000 / 2400 = 142.9
      {401, 1, 399, 1, 1},
      {400, 0, 0, 400, 0},  // exactly as tall as the view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Listener* owner = Owner(UIWS_SCROLLBAR_FIXED);
    uiScrollBar* bar = Bar(owner);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Thickness(), 10) << "no look";
    EXPECT_EQ(bar->Flags(), UISB_ALWAYS_DRAWN | UISB_CREATED);
    // The rectangle is in the bar's own coordinates: it starts at x 0 although the bar sits at the
    // owner's right edge.
    EXPECT_EQ(bar->TrackRect(), fwRect(0, 0, 10, 400));
    owner->SetContentSize(200, c.content);
    // The range ends where the last page begins, so content 1600 in a 400 view ends at 1200.
    EXPECT_EQ(bar->RangeEnd(), c.content - 400);
    owner->ScrollTo(0, c.position);
    EXPECT_EQ(bar->Position(), c.position);
    EXPECT_EQ(bar->ThumbLength(), c.thumb);
    EXPECT_EQ(bar->FreeTrackLength(), c.free);
    EXPECT_EQ(bar->ThumbOffset(), c.offset);
    EXPECT_EQ(bar->ThumbRect(), fwRect(0, c.offset, 10, c.offset + c.thumb));
  }
}

TEST_F(ScrollBarTest, ABarThatDoesNotHideShowsOnlyWithAThumb) {
  Listener* owner = Owner(UIWS_SCROLLBAR);
  uiScrollBar* bar = Bar(owner);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Flags(), UISB_PLAIN_OWNER | UISB_CREATED);
  owner->SetContentSize(200, 1600);
  EXPECT_TRUE(bar->Shown());
  EXPECT_TRUE(bar->IsVisible());
  owner->SetContentSize(200, 400);
  EXPECT_FALSE(bar->IsVisible()) << "content as tall as the view";
  // The bar's own numbers, as the owner writes them.
  bar->SetRange(0, 0);
  // Driving the bar directly takes two steps: the range is set, then the length is worked out from
  // it. An empty range must give no thumb, and with no thumb this bar is not shown.
  bar->ComputeThumbLength();
  EXPECT_EQ(bar->ThumbLength(), 0);
  EXPECT_FALSE(bar->Shown());
}

TEST_F(ScrollBarTest, CapsMakeTheThumbAtLeastTheirHeight) {
  LookSizes& look = look_;
  look.Thumbs(6);
  // This has to precede Owner, since the bar is expected to have its look and thickness right
  // after creation. The look is a fixture member, so the pointer outlives the test body.
  app_.resources = &look;
  Listener* owner = Owner(UIWS_SCROLLBAR_FIXED);
  uiScrollBar* bar = Bar(owner);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->Look(), nullptr);
  EXPECT_EQ(bar->Thickness(), 6) << "the middle image's width";
  EXPECT_EQ(bar->TrackRect(), fwRect(0, 0, 6, 400));
  owner->SetContentSize(200, 20000);  // 400 * 400 / 20000 = 8 pixels
  // The computed 8 is raised to 12, and the free track follows the raised value: 400 - 12 = 388.
  EXPECT_EQ(bar->ThumbLength(), 12);
  EXPECT_EQ(bar->FreeTrackLength(), 388);
  owner->SetContentSize(200, 4000);  // 40 pixels: long enough
  EXPECT_EQ(bar->ThumbLength(), 40);
}

TEST_F(ScrollBarTest, TheThreeImageStates) {
  LookSizes& look = look_;
  look.Thumbs(6);
  app_.resources = &look;
  struct Case {
    const char* name;
    uint32_t style;
    bool pressed;
    std::vector<uint32_t> ids;
  };
  const Case cases[] = {
      {"normal", UIWS_SCROLLBAR_FIXED, false, {108, 110, 109}},
      {"pressed", UIWS_SCROLLBAR_FIXED, true, {111, 113, 112}},
      {"auto-hiding", UIWS_SCROLLBAR_AUTOHIDE, false, {114, 116, 115}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener* owner = Owner(c.style);
    uiScrollBar* bar = Bar(owner);
    ASSERT_NE(bar, nullptr);
    owner->SetContentSize(200, 1600);
    // For the auto-hiding style the scroll is also what brings the bar up, so that there is a
    // thumb to paint.
    owner->ScrollTo(0, 300);
    bar->SetThumbPressed(c.pressed);
    // Requests made while creating and scrolling are dropped, because the comparison below covers
    // the whole list, in order.
    look.asked.clear();
    bar->InvalidateRect(nullptr);
    bar->OnPaint(0);
    EXPECT_EQ(look.asked, c.ids) << "top cap, bottom cap, middle";
  }
}

TEST_F(ScrollBarTest, ATrackMiddleImageWithoutHeightEndsTheDrawing) {
  LookSizes& look = look_;
  look.Thumbs(6);
  // Slot 2 is the repeated middle of the track; slots 1 and 3 are its two ends, each 4 high.
  look.ids[1] = 201;
  look.ids[2] = 202;
  look.ids[3] = 203;
  look.sizes[201] = fwSize(6, 4);
  look.sizes[202] = fwSize(6, 0);
  look.sizes[203] = fwSize(6, 4);
  app_.resources = &look;
  Listener* owner = Owner(UIWS_SCROLLBAR_FIXED);
  uiScrollBar* bar = Bar(owner);
  ASSERT_NE(bar, nullptr);
  owner->SetContentSize(200, 1600);
  look.asked.clear();
  bar->OnPaint(0);
  // With height 0 no number of copies could fill the track, so the middle is not requested at all,
  // while each end is still drawn once.
  EXPECT_EQ(std::count(look.asked.begin(), look.asked.end(), 202u), 0);
  EXPECT_EQ(std::count(look.asked.begin(), look.asked.end(), 201u), 1);
  EXPECT_EQ(std::count(look.asked.begin(), look.asked.end(), 203u), 1);
  // With a height the middle is repeated down the track: (400 - 4 - 4) / 8.
  look.sizes[202] = fwSize(6, 8);
  // A new window makes sure the bar is set up with the changed height.
  Listener* second = Owner(UIWS_SCROLLBAR_FIXED);
  second->SetContentSize(200, 1600);
  look.asked.clear();
  Bar(second)->OnPaint(0);
  // The ends leave 392 pixels, and 392 / 8 is exactly 49 copies with no remainder.
  EXPECT_EQ(std::count(look.asked.begin(), look.asked.end(), 202u), 49);
}

TEST_F(ScrollBarTest, AnAutoHidingBarHides1000MsAfterTheLastScroll) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  Fill(list, 50);
  uiScrollBar* bar = Bar(list);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Flags(), UISB_AUTOHIDE | UISB_CREATED);
  EXPECT_FALSE(bar->Shown()) << "hidden until the list scrolls";
  list->ScrollTo(0, 100);
  EXPECT_TRUE(bar->Shown());
  EXPECT_TRUE(bar->HideTimerRunning());
  Hold(600);
  // The second scroll must restart the countdown. If the first one still counted, the bar would be
  // gone at 1000 ms, before the check at 1500.
  list->ScrollTo(0, 200);
  Hold(900);
  EXPECT_TRUE(bar->Shown()) << "1500 ms after the first scroll, 900 after the second";
  // Now 1100 ms have passed since the second scroll, just over the limit.
  Hold(200);
  EXPECT_FALSE(bar->Shown());
  EXPECT_FALSE(bar->HideTimerRunning());
  // A reset hides at once, without waiting.
  list->ScrollTo(0, 300);
  ASSERT_TRUE(bar->Shown());
  list->UpdateScrollBarPosition();
  EXPECT_FALSE(bar->Shown());
  EXPECT_FALSE(bar->HideTimerRunning());
  // Waiting past a full hide period shows that nothing left over from the stopped timer brings the
  // bar back.
  Hold(1500);
  EXPECT_FALSE(bar->Shown());
}

TEST_F(ScrollBarTest, TheBarOfAWindowWithItsOwnBufferHidesAndShowsWithIt) {
  for (const uint32_t style : {UIWS_SCROLLBAR_FIXED, UIWS_SCROLLBAR_AUTOHIDE}) {
    SCOPED_TRACE(style);
    Listener* owner = Owner(style | UIWS_OFFSCREEN);
    ASSERT_TRUE(owner->HasOwnBuffer());
    uiScrollBar* bar = Bar(owner);
    ASSERT_NE(bar, nullptr);
    owner->SetContentSize(200, 1600);
    // Both styles are visible here without any scroll, so the change below comes from hiding the
    // owner alone.
    ASSERT_TRUE(bar->IsVisible());
    owner->Show(0, 0, 1);
    EXPECT_FALSE(bar->IsVisible()) << "no strip is left where the window was";
    owner->Show(1, 0, 1);
    EXPECT_TRUE(bar->IsVisible());
  }
}

TEST_F(ScrollBarTest, PressesOnTheBarDoNotReachTheList) {
  uiListView* list = List(fwRect(0, 100, 480, 500));
  Fill(list, 50);
  uiScrollBar* bar = Bar(list);
  ASSERT_NE(bar, nullptr);
  // Scrolling brings the auto-hiding bar up before the press lands on it, and moves the rows by
  // one height of 36.
  list->ScrollTo(0, 36);
  Host().Press(475, 150);
  Host().Release(475, 150);
  EXPECT_EQ(list->CurrentIndex(), -1) << "the bar took the press";
  EXPECT_EQ(bar->OnPointerDown(1, 1), UI_HANDLED_SUCCESS);
  Host().Press(100, 150);
  Host().Release(100, 150);
  // The list starts at y 100, so the press is 50 below its top; with the scroll of 36 that is
  // content y 86, and 86 / 36 gives row 2.
  EXPECT_EQ(list->CurrentIndex(), 2) << "beside the bar the list takes it";
}

// ------------------------------------------------------------ on the screen

TEST_F(ScrollBarTest, AHiddenChildBarShowsTheOwnersContent) {
  Listener* owner = Owner(UIWS_SCROLLBAR_AUTOHIDE, fwRect(0, 0, 200, 400));
  owner->SetBackgroundColor(0xffffff);
  uiScrollBar* bar = Bar(owner);
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(owner->HasOwnBuffer());
  owner->SetContentSize(200, 1600);
  PaintAll();
  owner->ScrollTo(0, 600);
  PaintAll();
  ASSERT_TRUE(bar->Shown());
  // At position 600 the thumb covers y 150 to 250, so this point lies inside it.
  EXPECT_FALSE(Near(Px(195, 200), 0xffffff)) << std::hex << Px(195, 200) << " the thumb";
  Hold(1100);
  ASSERT_FALSE(bar->Shown());
  // Checked before the next PaintAll on purpose: hiding the bar must itself get the uncovered
  // strip repainted.
  EXPECT_TRUE(Near(Px(195, 200), 0xffffff)) << std::hex << Px(195, 200) << " the page where the thumb was";
  PaintAll();
  EXPECT_TRUE(Near(Px(195, 200), 0xffffff)) << std::hex << Px(195, 200) << " after a whole paint too";
}

TEST_F(ScrollBarTest, ThePlainLookShadesTheThumbOverATranslucentTrack) {
  Listener* owner = Owner(UIWS_SCROLLBAR_FIXED, fwRect(0, 0, 200, 400));
  owner->SetBackgroundColor(0xffffff);
  uiScrollBar* bar = Bar(owner);
  ASSERT_NE(bar, nullptr);
  owner->SetContentSize(200, 1600);
  owner->ScrollTo(0, 600);
  PaintAll();
  ASSERT_EQ(bar->ThumbRect(), fwRect(0, 150, 10, 250));
  // The samples are the page left of the bar, the track above the thumb, and the thumb near its
  // left and right edges; the bar covers x 190 to 200.
  const uint32_t page = Px(100, 50), track = Px(195, 50), light = Px(191, 200), dark = Px(198, 200);
  EXPECT_TRUE(Near(page, 0xffffff)) << std::hex << page;
  EXPECT_FALSE(Near(track, page)) << std::hex << track << " the track is drawn";
  // An opaque 0x404040 track would fail here, even with the wider tolerance.
  EXPECT_FALSE(Near(track, 0x404040, 0x20)) << std::hex << track << " and lets the page show through";
  EXPECT_FALSE(Near(light, track)) << std::hex << light << " the thumb is drawn over it";
  // One channel is enough to compare the brightness of greys.
  const auto grey = [](uint32_t c) { return int(c & 0xff); };
  EXPECT_GT(grey(light), grey(dark)) << std::hex << light << " " << dark << " lighter on the left";
  // Repainting the bar alone paints the page under it first: the
  // translucent colours do not pile up.
  for (int i = 0; i < 5; ++i) owner->ScrollTo(0, 600 + (i % 2));
  // The position ends where the samples were taken, so the colours can be compared exactly,
  // without Near.
  owner->ScrollTo(0, 600);
  Cycle();
  EXPECT_EQ(Px(195, 50), track);
  EXPECT_EQ(Px(191, 200), light);
}

class PackedBar : public ScrollBarTest {
 protected:
  void SetUp() override {
    ScrollBarTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(restest::PlaceTreeImagePack());
    resources_ = std::make_unique<uiResourceManager>();
    app_.resources = resources_.get();
  }
  void TearDown() override {
    while (!lists_.empty()) lists_.pop_back();
    // Windows whose release was deferred must go while the resource manager still exists; only
    // then is the pointer cleared and the manager destroyed.
    uiDeferredRelease::Drain();
    app_.resources = nullptr;
    resources_.reset();
    ScrollBarTest::TearDown();
  }
  std::unique_ptr<uiResourceManager> resources_;
};

TEST_F(PackedBar, TheThumbShowsWhileScrollingAndGoesWithTheBar) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  list->SetListStyle(0);
  Fill(list, 50);
  uiScrollBar* bar = Bar(list);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->Look(), nullptr);
  const fwSize middle = resources_->GetImageSize(resources_->GetScrollBarImageId(9));
  EXPECT_EQ(bar->Thickness(), middle.width);
  PaintAll();
  // A column in the middle of the bar: a thickness of 6 would give 480 - 3 - 1 = 476.
  const int x = 480 - bar->Thickness() / 2 - 1;
  const uint32_t row = Px(x, 20);
  list->ScrollTo(0, 36 * 20);
  PaintAll();
  ASSERT_TRUE(bar->Shown());
  // The list's top is at screen y 0, so the bar's own y values serve as screen coordinates.
  const int thumbMiddle = (bar->ThumbRect().top + bar->ThumbRect().bottom) / 2;
  const uint32_t thumb = Px(x, thumbMiddle);
  EXPECT_FALSE(Near(thumb, Px(x - 20, thumbMiddle))) << std::hex << thumb << " the thumb is drawn over the rows";
  Hold(1100);
  PaintAll();
  EXPECT_FALSE(bar->Shown());
  EXPECT_TRUE(Near(Px(x, thumbMiddle), Px(x - 20, thumbMiddle)))
      << std::hex << Px(x, thumbMiddle) << " the rows show where the thumb was";
  (void)row;
}

}  // namespace
}  // namespace listtest
